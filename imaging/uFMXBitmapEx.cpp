#include "uFMXBitmapEx.h"

#include "uFMXHDR.h"
#include "uFMXProc.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"
#include "uFileList.h"

#include <string_view>

namespace {

struct TKindOfExt {
  std::string_view Ext;
  uint8_t Kind;
};

constexpr TKindOfExt kKinds[] = {
    {".jpg", ImageKindCodec}, {".jpeg", ImageKindCodec}, {".png", ImageKindCodec}, {".bmp", ImageKindCodec},
    {".psd", ImageKindPSD},   {".tga", ImageKindTGA},    {".hdr", ImageKindHDR},
};

}  // namespace

uint8_t GetImageKind(const QString& fileName) {
  const QByteArray name = fileName.toUtf8();
  const std::string_view ext = ExtractFileExt(std::string_view(name.constData(), size_t(name.size())));
  for (const TKindOfExt& entry : kKinds)
    if (EqualsIgnoringAsciiCase(ext, entry.Ext)) return entry.Kind;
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
