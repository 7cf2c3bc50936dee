#include "uBitmap.h"

#include "uFileName.h"
#include "uFileFormats.h"
#include "uOrientation.h"
#include "uReadFailure.h"
#include "uReaderSeams.h"
#include "uSaveFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// No picture decoded through Qt may be larger than this many bytes; Qt's
// own default (256 MiB) would refuse an 8K panorama's 128 MiB only barely.
constexpr int kAllocationLimitMiB = 2048;

void ConfigureReader(QImageReader& reader) {
  reader.setAutoTransform(false);
  reader.setAllocationLimit(kAllocationLimitMiB);
}

// A cleared picture from calloc, whose large blocks come from the system
// already zero and untouched: a new 8K frame buffer costs no page faults on
// the GUI thread until something is drawn into it. Null when it cannot be had.
QImage ClearedImage(int width, int height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  if (stride / 4 != static_cast<size_t>(width) || static_cast<size_t>(height) > SIZE_MAX / stride) return {};
  void* bits = std::calloc(stride * static_cast<size_t>(height), 1);
  if (!bits) return {};
  QImage image(static_cast<uchar*>(bits), width, height, static_cast<qsizetype>(stride), QImage::Format_ARGB32,
               std::free, bits);
  if (image.isNull()) std::free(bits);
  return image;
}

// Reads into an image laid where the allocator says, when the codec tells
// its size and a format of 32 bits a pixel before decoding; any other image
// the codec makes itself. The picture comes out upright, as its EXIF
// orientation says (Qt's own turn is off: it would make a second picture
// after the laid one); the laid one has the upright size, and a picture
// stored on its side is decoded beside it first.
bool ReadImage(QImageReader& reader, QImage& image) {
  const QImage::Format format = reader.imageFormat();
  const QSize size = reader.size();
  const int orientation = OrientationOf(reader.transformation());
  const bool sideways = SwapsSides(orientation);
  QImage upright;
  if (size.isValid() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
    const QSize shown = TurnedSize(size, orientation);
    upright = AllocatePicture(shown.width(), shown.height(), sideways ? QImage::Format_ARGB32 : format);
  }
  if (!sideways) image = std::move(upright);  // the only holder: the reader writes into the laid pixels
  if (!reader.read(&image)) {
    if (reader.error() == QImageReader::DeviceError) return NoteReadFailure({TReadFailureKind::ReadFailed});
    return NoteDamaged({});  // Qt's codecs say no more than that the data is wrong
  }
  // Qt's codecs store RGB32 with an alpha byte of 255: the bytes of opaque
  // ARGB32 already, so no conversion pass (nor a copy of the laid pixels).
  if (image.format() == QImage::Format_RGB32) image.reinterpretAsFormat(QImage::Format_ARGB32);
  if (!sideways) {
    TurnInPlace(image, orientation);
    return true;
  }
  if (image.format() != QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32);
  const QSize shown = TurnedSize(image.size(), orientation);
  if (upright.size() != shown) upright = QImage(shown, QImage::Format_ARGB32);
  if (image.isNull() || upright.isNull()) throw std::bad_alloc();
  TurnInto(image, upright, orientation);
  image = std::move(upright);
  return true;
}

}  // namespace

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

void TBitmap::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    FImage = QImage();
  } else if (width != FImage.width() || height != FImage.height()) {
    QImage image = ClearedImage(width, height);
    if (image.isNull()) throw std::bad_alloc();
    FImage = std::move(image);
  }
  Changed();
}

void TBitmap::Clear(TAlphaColor color) {
  if (FImage.isNull()) return;
  FImage.fill(color);
  Changed();
}

bool TBitmap::Map(TMapAccess access, TBitmapData& data) {
  if (FImage.isNull()) return false;
  // bits() on a non-const image detaches shared data, so writers never touch
  // a copy that another bitmap still holds.
  data.Data = access == TMapAccess::Read ? const_cast<uint8_t*>(std::as_const(FImage).constBits())
                                         : FImage.bits();
  data.Pitch = static_cast<int>(FImage.bytesPerLine());
  data.Width = FImage.width();
  data.Height = FImage.height();
  data.Access = access;
  return data.Data != nullptr;
}

void TBitmap::Unmap(TBitmapData& data) {
  const bool wrote = data.Access != TMapAccess::Read && data.Data != nullptr;
  data = TBitmapData{};
  if (wrote) Changed();
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  FImage = source.FImage;  // implicitly shared; a later Map for writing detaches
  Changed();
}

bool TBitmap::LoadFromFile(const QString& fileName) {
  QFile file;
  if (!OpenFileForReading(file, fileName)) return false;
  // The suffix chooses the codec first, as QImageReader does for a file it
  // opens by name itself.
  QImageReader reader(&file, FileNameSuffix(fileName));
  ConfigureReader(reader);
  QImage image;
  if (!ReadImage(reader, image)) return false;
  SetImage(std::move(image));
  return true;
}

bool TBitmap::LoadFromData(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  ConfigureReader(reader);
  QImage image;
  if (!ReadImage(reader, image)) return false;
  SetImage(std::move(image));
  return true;
}

bool TBitmap::SaveToFile(const QString& fileName, int quality) const {
  QString error;
  return WriteImageFile(fileName, FImage, quality, error);
}

void TBitmap::Rotate(float degrees) {
  if (FImage.isNull()) return;
  QTransform turn;
  turn.rotate(degrees);
  SetImage(FImage.transformed(turn, Qt::SmoothTransformation));
}

void TBitmap::SetImage(QImage image) {
  const bool hadPixels = !image.isNull();
  if (image.format() != QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32);
  if (hadPixels && image.isNull()) throw std::bad_alloc();
  FImage = std::move(image);
  Changed();
}

int TBitmap::AddChangeListener(Listener listener) {
  const int id = FNextListenerId++;
  FListeners.emplace_back(id, std::move(listener));
  return id;
}

void TBitmap::RemoveChangeListener(int id) {
  std::erase_if(FListeners, [id](const auto& entry) { return entry.first == id; });
}

void TBitmap::Changed() {
  // A listener may remove itself while we call it: walk a copy.
  const auto listeners = FListeners;
  for (const auto& [id, listener] : listeners) listener();
}

bool WriteImageFile(const QString& fileName, const QImage& image, int quality, QString& error) {
  const QByteArray name = fileName.toUtf8();
  const TFileFormat* format = FindFileFormat(std::string_view(name.constData(), size_t(name.size())));
  if (!format || format->Kind != TFormatKind::Codec || !format->Writable) {
    error = QStringLiteral("No picture format is written under this name.");
    return false;
  }
  if (image.isNull()) {
    error = QStringLiteral("The picture is empty.");
    return false;
  }
  // An opaque format gets the colour bytes as they are: ARGB32 read as RGB32
  // ignores the alpha byte, so the same pixels serve without a second copy.
  QImage source = image;
  if (!format->KeepsAlpha && image.hasAlphaChannel()) {
    if (image.format() == QImage::Format_ARGB32)
      source = QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
    else
      source = image.convertToFormat(QImage::Format_RGB32);
  }
  const QByteArray codec = QByteArray(format->Ext.data() + 1, qsizetype(format->Ext.size() - 1));
  return SaveFileAtomically(
      fileName,
      [&](QIODevice& device) {
        QImageWriter writer(&device, codec);
        writer.setQuality(quality);  // JPEG only; the other formats ignore it
        if (writer.write(source)) return true;
        error = writer.errorString();
        return false;
      },
      error);
}
