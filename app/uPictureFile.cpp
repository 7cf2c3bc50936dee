#include "uPictureFile.h"

#include <QFileInfo>

#ifdef ORBEL_HAVE_IMAGING
#include "uFMXBitmapEx.h"
#endif

namespace {

QString NameWithoutFolder(const QString& fileName) {
  return QString::fromStdString(ExtractFileName(fileName.toStdString()));
}

// A picture with any pixel that is not opaque keeps its alpha in a TGA.
[[maybe_unused]] bool HasTransparency(const QImage& image) {
  if (!image.hasAlphaChannel()) return false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return true;
  }
  return false;
}

#ifndef ORBEL_HAVE_IMAGING
// The extension folded to lower case (ASCII only, so no locale changes it).
QString LowerExtension(const QString& fileName) {
  const qsizetype nameStart = fileName.lastIndexOf(u'/') + 1;
  const qsizetype dot = fileName.lastIndexOf(u'.');
  QString extension = dot >= nameStart ? fileName.mid(dot) : QString();
  for (QChar& c : extension)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return extension;
}

bool IsCodecFile(const QString& fileName) {
  const QString extension = LowerExtension(fileName);
  return extension == u".jpg" || extension == u".jpeg" || extension == u".png" || extension == u".bmp";
}
#endif

}  // namespace

TExtType GetFileKind(const QString& fileName) {
  return QFileInfo(fileName).isFile() ? GetExtType(fileName.toStdString()) : TExtType::NotSupport;
}

#ifdef ORBEL_HAVE_IMAGING

bool LoadPictureFile(const QString& fileName, TBitmap& picture) {
  TFMXBitmapEx bitmap;
  if (!bitmap.LoadFromFileEx(fileName, 0)) return false;
  picture.Assign(bitmap);
  return true;
}

bool CanSavePictureFile(const QString& fileName) {
  const uint8_t kind = GetImageKind(fileName);
  return kind == ImageKindCodec || kind == ImageKindPSD || kind == ImageKindTGA;
}

bool SavePictureFile(const QString& fileName, const TBitmap& picture, int quality) {
  if (!CanSavePictureFile(fileName) || picture.IsEmpty()) return false;
  TFMXBitmapEx bitmap;  // shares the pixels; no copy
  bitmap.Assign(picture);
  bitmap.hasAlpha = HasTransparency(picture.Image());
  return bitmap.SaveToFileEx(fileName, quality);
}

#else  // Qt's codecs only, until the imaging library is built in

bool LoadPictureFile(const QString& fileName, TBitmap& picture) {
  return IsCodecFile(fileName) && picture.LoadFromFile(fileName);
}

bool CanSavePictureFile(const QString& fileName) { return IsCodecFile(fileName); }

bool SavePictureFile(const QString& fileName, const TBitmap& picture, int quality) {
  return CanSavePictureFile(fileName) && picture.SaveToFile(fileName, quality);
}

#endif

QString CantOpenText(const QString& fileName) {
  return QStringLiteral("Orbel can't open \"") + NameWithoutFolder(fileName) + QStringLiteral("\".");
}

QString CantSaveText(const QString& fileName) {
  return QStringLiteral("Orbel can't save \"") + NameWithoutFolder(fileName) + QStringLiteral("\".");
}
