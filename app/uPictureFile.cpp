#include "uPictureFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "uFMXBitmapEx.h"
#include "uFileName.h"

namespace {

// A picture with any pixel that is not opaque keeps its alpha in a TGA.
bool HasTransparency(const QImage& image) {
  if (!image.hasAlphaChannel()) return false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return true;
  }
  return false;
}

}  // namespace

TExtType GetFileKind(const QString& fileName) {
  return IsRegularFile(fileName) ? GetExtType(FileNameToBytes(fileName)) : TExtType::NotSupport;
}

bool LoadPictureFile(const QString& fileName, TBitmap& picture) {
  TFMXBitmapEx bitmap;
  if (!bitmap.LoadFromFileEx(fileName, 0)) return false;
  picture.Assign(bitmap);
  return true;
}

QSize PeekPictureSize(const QString& fileName) {
  if (GetImageKind(fileName) != ImageKindCodec) return {};
  QFile file;
  if (!OpenFileForReading(file, fileName)) return {};
  QImageReader reader(&file, FileNameSuffix(fileName));
  reader.setAutoTransform(false);
  return reader.size();
}

bool CanSavePictureFile(const QString& fileName) {
  const uint8_t kind = GetImageKind(fileName);
  return kind == ImageKindCodec || kind == ImageKindPSD || kind == ImageKindTGA;
}

bool SavePictureFile(const QString& fileName, const TBitmap& picture, int quality) {
  if (!CanSavePictureFile(fileName) || picture.IsEmpty()) return false;
  const uint8_t kind = GetImageKind(fileName);
  if (kind == ImageKindCodec) {
    QString error;
    return WriteImageFile(fileName, picture.Image(), quality, error);
  }
  // The PSD and TGA writers build the whole file in memory and write it in one go.
  TFMXBitmapEx bitmap;  // shares the pixels; no copy
  bitmap.Assign(picture);
  if (kind == ImageKindTGA) bitmap.hasAlpha = HasTransparency(picture.Image());
  return bitmap.SaveToFileEx(fileName, quality);
}

bool WriteImageFile(const QString& fileName, const QImage& image, int quality, QString& error) {
  const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  QImageWriter writer(&file, format);
  writer.setQuality(quality);  // JPEG only; the other formats ignore it
  // JPEG and BMP have no alpha: they get the colour as shown, opaque.
  const bool opaque = format == "jpg" || format == "jpeg" || format == "bmp";
  if (!writer.write(opaque ? image.convertToFormat(QImage::Format_RGB32) : image)) {
    error = writer.errorString();
    return false;  // the unfinished file is discarded, an existing one stays
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

QString NameWithoutFolder(const QString& fileName) {
  return FileNameForDisplay(fileName.mid(fileName.lastIndexOf(u'/') + 1));
}

QString CantOpenText(const QString& fileName) {
  return QStringLiteral("Orbel can't open \"") + NameWithoutFolder(fileName) + QStringLiteral("\".");
}

QString CantNameOutputText(const QString& fileName) {
  return CantSaveText(fileName) + QStringLiteral("\nOutput file names must be valid UTF-8.");
}

QString CantSaveText(const QString& fileName) {
  return QStringLiteral("Orbel can't save \"") + NameWithoutFolder(fileName) + QStringLiteral("\".");
}
