#include "uFMXProc.h"

#include <QFile>

#include <cstring>
#include <new>

bool PictureSizeAllowed(int64_t width, int64_t height, int64_t maxPixels) {
  if (width <= 0 || height <= 0) return false;
  if (width > maxPixels || height > maxPixels) return false;
  return width * height <= maxPixels;  // both at most 2^29: no overflow
}

QImage NewPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) throw std::bad_alloc();
  return image;
}

EImageFileError::EImageFileError(const QString& fileName)
    : std::runtime_error(QStringLiteral("Cannot read the file \"%1\".").arg(fileName).toStdString()) {}

TFileBytes ReadWholeFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw EImageFileError(fileName);
  TFileBytes bytes;
  const qint64 size = file.size();
  if (size < 0) throw EImageFileError(fileName);
  bytes.Data.reset(new uint8_t[static_cast<size_t>(size) + 1]);  // left uninitialised on purpose
  qint64 done = 0;
  while (done < size) {
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.Data.get()) + done, size - done);
    if (got < 0) throw EImageFileError(fileName);
    if (got == 0) break;  // the file shrank meanwhile: take what is there
    done += got;
  }
  bytes.Size = static_cast<size_t>(done);
  return bytes;
}

bool WriteWholeFile(const QString& fileName, const std::vector<uint8_t>& bytes) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) return false;
  return file.flush();
}

QString ExtractFileExt(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(u'/');
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0 || dot < slash) return {};
  return fileName.mid(dot);
}

void TByteSink::PutLE16(uint32_t v) {
  Put8(static_cast<uint8_t>(v));
  Put8(static_cast<uint8_t>(v >> 8));
}

void TByteSink::PutLE32(uint32_t v) {
  PutLE16(v & 0xFFFF);
  PutLE16(v >> 16);
}

void TByteSink::PutBE16(uint32_t v) {
  Put8(static_cast<uint8_t>(v >> 8));
  Put8(static_cast<uint8_t>(v));
}

void TByteSink::PutBE32(uint32_t v) {
  PutBE16(v >> 16);
  PutBE16(v & 0xFFFF);
}

void TByteSink::Put(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  Bytes.insert(Bytes.end(), p, p + size);
}

void TByteSink::SetBE16At(size_t pos, uint32_t v) {
  Bytes[pos] = static_cast<uint8_t>(v >> 8);
  Bytes[pos + 1] = static_cast<uint8_t>(v);
}

void TByteSink::SetBE32At(size_t pos, uint32_t v) {
  SetBE16At(pos, v >> 16);
  SetBE16At(pos + 2, v & 0xFFFF);
}

void TByteSink::SetLE16At(size_t pos, uint32_t v) {
  Bytes[pos] = static_cast<uint8_t>(v);
  Bytes[pos + 1] = static_cast<uint8_t>(v >> 8);
}
