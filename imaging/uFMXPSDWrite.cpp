// The PSD writer, apart from the reader: the viewer writes PSD files
// (--convert) but reads pictures only through its decoding helper.
#include "uFMXPSD.h"
#include "uFMXPSDHeader.h"

#include <cstring>

void PackBitsEncode(const uint8_t* row, size_t count, std::vector<uint8_t>& out) {
  const auto literal = [&](size_t from, size_t to) {
    if (to == from) return;
    out.push_back(static_cast<uint8_t>(to - from - 1));
    out.insert(out.end(), row + from, row + to);
  };
  size_t p = 0, s = 0;  // s: start of the pending literal bytes
  while (p < count) {
    size_t r = 1;
    while (r < 128 && p + r < count && row[p + r] == row[p]) ++r;
    if (r >= 4) {  // shorter repeats stay inside literals
      literal(s, p);
      out.push_back(static_cast<uint8_t>(257 - r));
      out.push_back(row[p]);
      p += r;
      s = p;
    } else if (p - s == 128) {
      literal(s, p);
      s = p;
    } else {
      ++p;
    }
  }
  literal(s, count);
}

bool WritePSD(const TBitmap& bitmap, std::vector<uint8_t>& out) {
  const int width = bitmap.Width(), height = bitmap.Height();
  TByteSink sink;
  sink.Bytes = std::move(out);
  sink.Bytes.clear();
  sink.Put("8BPS", 4);
  sink.PutBE16(1);  // version
  sink.PutZeros(6);
  sink.PutBE16(3);  // channels R, G, B
  sink.PutBE32(static_cast<uint32_t>(height));
  sink.PutBE32(static_cast<uint32_t>(width));
  sink.PutBE16(8);  // depth
  sink.PutBE16(PSDModeRGB);
  sink.PutBE32(0);  // no colour-mode data

  // Image resources: one resolution block, 300 pixels per inch both ways.
  const size_t resources = sink.Position();
  sink.PutBE32(0);
  if (sink.Position() % 2) sink.Put8(0);
  sink.Put("8BIM", 4);
  sink.PutBE16(1005);
  sink.PutBE16(0);  // empty name and its pad byte
  sink.PutBE32(16);
  for (int i = 0; i < 2; ++i) {
    sink.PutBE32(300u << 16);  // 16.16 fixed point
    sink.PutBE16(1);           // pixels per inch
    sink.PutBE16(1);           // inches
  }
  if (sink.Position() % 2) sink.Put8(0);
  sink.SetBE32At(resources, static_cast<uint32_t>(sink.Position() - resources - 4));

  sink.PutBE32(6);  // layer and mask information: no layers, no mask
  sink.PutBE16(0);
  sink.PutBE32(0);

  sink.PutBE16(1);  // PackBits
  const size_t table = sink.Position();
  sink.PutZeros(size_t(3) * size_t(height) * 2);
  const QImage& image = bitmap.Image();
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int c = 0; c < 3; ++c) {
    const int slot = 2 - c;  // R, G, B
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = image.constScanLine(y) + slot;
      for (int x = 0; x < width; ++x) row[size_t(x)] = src[4 * size_t(x)];
      const size_t before = sink.Position();
      PackBitsEncode(row.data(), row.size(), sink.Bytes);
      const size_t packed = sink.Position() - before;
      if (packed > 0xFFFF) return false;
      sink.SetBE16At(table + 2 * (size_t(c) * size_t(height) + size_t(y)), static_cast<uint32_t>(packed));
    }
  }
  out = std::move(sink.Bytes);
  return true;
}

bool SavePSD(const QString& fileName, const TBitmap& bitmap) {
  std::vector<uint8_t> bytes;
  if (!WritePSD(bitmap, bytes)) return false;
  return WriteWholeFile(fileName, bytes);
}
