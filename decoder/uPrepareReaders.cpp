#include "uPrepareReaders.h"

#include "uFMXEXR.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

void PrepareReaders() {
  // Qt loads an image plugin at its first use: one tiny picture through
  // each codec the format table sends to Qt.
  const QImage pixel(1, 1, QImage::Format_ARGB32);
  for (const char* format : {"jpg", "png", "bmp"}) {
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    QImageWriter(&file, format).write(pixel);
    file.seek(0);
    QImageReader(&file, format).read();
  }
  // The local time zone, read from its file once: the TGA reader dates a
  // file that carries no date with today.
  QDate::currentDate();
  // OpenEXR sets its limits and starts its thread pool at its first file.
  const uint8_t nothing[4] = {};
  TBitmap bitmap;
  ReadEXR(nothing, sizeof nothing, bitmap);
}
