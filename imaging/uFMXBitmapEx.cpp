#include "uFMXBitmapEx.h"

#include "uFMXHDR.h"
#include "uFMXProc.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"

uint8_t GetImageKind(const QString& fileName) {
  QString ext = ExtractFileExt(fileName);
  for (QChar& c : ext)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() - u'A' + u'a');
  if (ext == u".jpg" || ext == u".jpeg" || ext == u".png" || ext == u".bmp") return ImageKindCodec;
  if (ext == u".psd") return ImageKindPSD;
  if (ext == u".tga") return ImageKindTGA;
  if (ext == u".hdr") return ImageKindHDR;
  return ImageKindNone;
}

TFMXBitmapEx::TFMXBitmapEx(int width, int height)
    : TBitmap(width, height), Author(QStringLiteral("MIRELO PROJECT")), hasAlpha(true) {}

bool TFMXBitmapEx::LoadFromFileEx(const QString& fileName, float rotate) {
  bool result = false;
  switch (GetImageKind(fileName)) {
    case ImageKindCodec:
      try {
        result = LoadFromFile(fileName);
      } catch (...) {
        result = false;
      }
      break;
    case ImageKindPSD:
      result = LoadPSD(fileName, *this);
      break;
    case ImageKindTGA:
      try {
        result = LoadTGA(fileName, *this, Author);
      } catch (...) {
        result = false;
      }
      break;
    case ImageKindHDR:
      result = LoadHDR(fileName, *this);
      break;
    default:
      return false;
  }
  if (result && rotate != 0.0f) Rotate(rotate);  // a NaN angle turns too
  return result;
}

bool TFMXBitmapEx::SaveToFileEx(const QString& fileName, int quality) {
  switch (GetImageKind(fileName)) {
    case ImageKindCodec:
      return SaveToFile(fileName, quality);
    case ImageKindPSD:
      return SavePSD(fileName, *this);
    case ImageKindTGA:
      return SaveTGA(fileName, *this, Author, hasAlpha);
    default:
      return false;  // nothing is written
  }
}
