/*
 * Reads and writes picture files by their extension and builds the viewer's "can't open" and
 * "can't save" messages. Loading goes through the decoding helper and hands its image to the
 * bitmap only on success. Saving first checks the format table, then picks Qt's codec or the PSD
 * or TGA writer. No state is kept between calls.
 */
#include "uPictureFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "uFMXPSD.h"
#include "uFMXTGA.h"
#include "uFileName.h"


namespace {

// A picture with any pixel that is not opaque keeps its alpha in a TGA.
bool HasTransparency(const QImage& image) {
  // Without an alpha channel the picture is opaque without a scan; otherwise the first pixel below
  // full alpha ends it.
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
  // A name with no regular file behind it is NotSupport before its extension is looked at.
  return IsRegularFile(fileName) ? GetExtType(FileNameToBytes(fileName)) : TExtType::NotSupport;
}

bool LoadPictureFile(const QString& fileName, TBitmap& picture, QString* reason) {
  TDecoded decoded = DecodeInHelper(fileName);
  // Set before the outcome is checked, so the caller gets the helper's reason on success too.
  if (reason) *reason = decoded.Reason;
  if (decoded.Outcome != TDecoded::TOutcome::Picture) return false;
  picture.SetImage(std::move(decoded.Picture));
  return true;
}

bool CanSavePictureFile(const QString& fileName) {
  const TFileFormat* format = FindFileFormat(fileName);
  return format && format->Writable;
}

bool SavePictureFile(const QString& fileName, const TBitmap& picture, int quality) {
  // An empty picture or an unwritable extension is refused before any file is touched.
  if (!CanSavePictureFile(fileName) || picture.IsEmpty()) return false;
  // Qt's codecs write straight from the picture; the PSD and TGA writers
  // build the whole file in memory and write it in one go.
  switch (GetImageKind(fileName)) {
    case TFormatKind::Codec:
      return picture.SaveToFile(fileName, quality);
    case TFormatKind::PSD:
      return SavePSD(fileName, picture);
    case TFormatKind::TGA:
      // The TGA keeps an alpha channel only when some pixel is not fully opaque.
      return SaveTGA(fileName, picture, QString(), HasTransparency(picture.Image()));
    default:
      return false;
  }
}

QString NameWithoutFolder(const QString& fileName) {
  // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole name; "/a/b.jpg" gives "b.jpg".
  return FileNameForDisplay(fileName.mid(fileName.lastIndexOf(u'/') + 1));
}

QString CantOpenText(const QString& fileName, const QString& reason) {
  const QString text = QCoreApplication::translate("Orbel", "Orbel can't open \"%1\".").arg(NameWithoutFolder(fileName));
  // An empty reason adds no trailing line.
  return reason.isEmpty() ? text : text + u'\n' + reason;
}

QString CantNameOutputText(const QString& fileName) {
  return CantSaveText(fileName) + QStringLiteral("\nOutput file names must be valid UTF-8.");
}

QString CantSaveText(const QString& fileName) {
  return QCoreApplication::translate("Orbel", "Orbel can't save \"%1\".").arg(NameWithoutFolder(fileName));
}
