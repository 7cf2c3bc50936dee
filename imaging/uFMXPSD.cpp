#include "uFMXPSD.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHeaderSize = 26;

enum TColorMode : uint16_t { ModeBitmap = 0, ModeGrey = 1, ModeRGB = 3 };

// Where channel index i goes in a B, G, R, A pixel; channels 4 and above are
// not read.
constexpr int kSlotOfChannel[4] = {2, 1, 0, 3};

// Stores the first `produced` bytes of a row into its picture row.
void StoreRow(const uint8_t* src, size_t produced, uint8_t* dst, int width, uint16_t mode, int slot) {
  if (mode == ModeBitmap) {
    const size_t pixels = std::min<size_t>(size_t(width), produced * 8);
    for (size_t x = 0; x < pixels; ++x) {
      const uint8_t v = (src[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;  // set bits are black
      dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
    }
    return;
  }
  const size_t pixels = std::min<size_t>(size_t(width), produced);
  if (mode == ModeGrey && slot != 3) {
    for (size_t x = 0; x < pixels; ++x) dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = src[x];
    return;
  }
  uint8_t* d = dst + slot;
  for (size_t x = 0; x < pixels; ++x) d[4 * x] = src[x];
}

}  // namespace

size_t PackBitsDecode(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity) {
  size_t in = 0, out = 0;
  while (in < count) {
    const uint8_t header = src[in++];
    if (header < 128) {  // a literal of header + 1 bytes
      const size_t take = std::min<size_t>(header + 1u, count - in);
      const size_t put = std::min(take, capacity - out);
      std::memcpy(dst + out, src + in, put);
      out += put;
      in += take;
    } else if (header > 128) {  // one byte repeated 257 - header times
      if (in >= count) break;
      const size_t put = std::min<size_t>(257u - header, capacity - out);
      std::memset(dst + out, src[in++], put);
      out += put;
    }  // 128 is no operation
  }
  return out;
}

bool ReadPSD(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  if (size < kHeaderSize) return false;
  if (std::memcmp(data, "8BPS", 4) != 0) return false;
  const uint16_t version = GetBE16(data + 4);  // 2 is a large document
  const uint16_t channels = GetBE16(data + 12);
  const auto height = static_cast<int32_t>(GetBE32(data + 14));
  const auto width = static_cast<int32_t>(GetBE32(data + 18));
  const uint16_t depth = GetBE16(data + 22);
  const uint16_t mode = GetBE16(data + 24);
  if (version != 1 || (depth != 1 && depth != 8)) return false;
  if (mode != ModeBitmap && mode != ModeGrey && mode != ModeRGB) return false;
  if (channels == 0) return false;  // nothing to read: a few bytes would ask for a white picture of any size

  // Section lengths; the file must reach the image data's compression code.
  uint64_t pos = kHeaderSize;
  const auto length = [&](uint32_t& value) {
    if (pos + 4 > size) return false;
    value = GetBE32(data + pos);
    pos += 4;
    return true;
  };
  uint32_t colorModeLength, resourcesLength, layersLength;
  if (!length(colorModeLength) || colorModeLength != 0) return false;  // indexed, duotone
  if (!length(resourcesLength)) return false;
  pos += resourcesLength;
  if (!length(layersLength)) return false;
  if (layersLength >= 6) pos += layersLength;  // shorter lengths leave their bytes in place
  if (pos + 2 > size) return false;
  const uint16_t compression = GetBE16(data + pos);  // 0 raw, 1 PackBits, 2 and 3 zip
  pos += 2;
  if (compression > 1) return false;
  if (!PictureSizeAllowed(width, height, maxPixels)) return false;

  const uint64_t rowLength = (uint64_t(width) * depth + 7) / 8;
  const int readChannels = std::min<int>(channels, 4);
  // The least the file must hold before the picture is allocated: raw rows
  // in full; packed rows their byte-count table (one count per row of every
  // channel) and, at PackBits' best of 128 bytes from 2, one byte for every
  // 64 of the channels read. Packed data that ends later leaves the rest white.
  const uint64_t channelBytes = uint64_t(readChannels) * uint64_t(height) * rowLength;
  const uint64_t tableBytes = compression == 1 ? 2 * uint64_t(channels) * uint64_t(height) : 0;
  const uint64_t least = compression == 1 ? tableBytes + (channelBytes + 63) / 64 : channelBytes;
  if (least > size - pos) return false;

  QImage image;
  std::vector<uint8_t> row;
  try {
    image = NewPicture(width, height);
    row.assign(rowLength, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }

  // Rows are stored channel after channel; each channel keeps its own read
  // position so that a picture row is built from all its channels at once.
  const uint64_t table = pos;
  uint64_t cursor[4] = {pos + tableBytes, 0, 0, 0};
  for (int c = 1; c < readChannels; ++c) {
    cursor[c] = cursor[c - 1] + (compression == 1 ? 0 : uint64_t(height) * rowLength);
    if (compression == 1)
      for (int y = 0; y < height; ++y)
        cursor[c] += GetBE16(data + table + 2 * (uint64_t(c - 1) * uint64_t(height) + uint64_t(y)));
  }

  for (int y = 0; y < height; ++y) {
    uint8_t* out = image.scanLine(y);
    std::fill_n(reinterpret_cast<uint32_t*>(out), width, 0xFFFFFFFFu);  // what the data does not reach stays white
    for (int c = 0; c < readChannels; ++c) {
      const uint64_t n =
          compression == 1 ? GetBE16(data + table + 2 * (uint64_t(c) * uint64_t(height) + uint64_t(y))) : rowLength;
      const uint64_t start = cursor[c];
      cursor[c] += n;
      if (start >= size) continue;
      const uint64_t available = std::min<uint64_t>(n, size - start);
      if (compression == 1) {
        const size_t produced = PackBitsDecode(data + start, size_t(available), row.data(), row.size());
        StoreRow(row.data(), produced, out, width, mode, kSlotOfChannel[c]);
      } else {
        StoreRow(data + start, size_t(available), out, width, mode, kSlotOfChannel[c]);
      }
    }
  }
  bitmap.SetImage(std::move(image));
  return true;
}

bool LoadPSD(const QString& fileName, TBitmap& bitmap) {
  const TFileBytes file = ReadWholeFile(fileName);
  return ReadPSD(file.Data(), file.Size, bitmap);
}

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
  sink.PutBE16(ModeRGB);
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
