#include "uXMPPacket.h"

#include "uFMXProc.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Segments, chunks or resources looked at before giving up: real files have
// a few dozen before their pixels.
constexpr int kMaxBlocks = 4096;

std::string ReadString(const TByteSource& source, uint64_t at, size_t count) {
  if (at > source.Size() || count > source.Size() - at) return {};  // before allocating
  std::string bytes(count, '\0');
  if (!source.ReadExactly(at, bytes.data(), count)) return {};
  return bytes;
}

// --- JPEG ---------------------------------------------------------------

constexpr std::string_view kStandardXMP{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExtendedXMP{"http://ns.adobe.com/xmp/extension/\0", 35};
// After the extension's name: the GUID, the full length and this chunk's offset.
constexpr size_t kExtendedHeader = 32 + 4 + 4;
constexpr size_t kMaxExtendedChunks = 1024;

void ReadApp1(const TByteSource& source, uint64_t payload, uint32_t size, TXMPFound& found) {
  char name[35];
  const size_t nameBytes = std::min<size_t>(size, sizeof name);
  if (!source.ReadExactly(payload, name, nameBytes)) return;
  const std::string_view head(name, nameBytes);
  if (head.starts_with(kStandardXMP)) {
    const size_t bytes = size - kStandardXMP.size();
    if (found.Packet.empty()) {
      found.Packet = ReadString(source, payload + kStandardXMP.size(), bytes);
    } else if (bytes <= kMaxXMPPacket - found.LaterBytes) {
      found.Later.push_back(ReadString(source, payload + kStandardXMP.size(), bytes));
      found.LaterBytes += bytes;
    } else {
      found.LaterBytes = kMaxXMPPacket;  // full: none after the first that does not fit
    }
  } else if (head == kExtendedXMP && size >= kExtendedXMP.size() + kExtendedHeader &&
             found.Extended.size() < kMaxExtendedChunks) {
    uint8_t header[kExtendedHeader];
    if (!source.ReadExactly(payload + kExtendedXMP.size(), header, sizeof header)) return;
    TXMPChunk chunk;
    chunk.Guid.assign(reinterpret_cast<const char*>(header), 32);
    chunk.FullLength = GetBE32(header + 32);
    chunk.Offset = GetBE32(header + 36);
    chunk.At = payload + kExtendedXMP.size() + kExtendedHeader;
    chunk.Size = static_cast<uint32_t>(size - kExtendedXMP.size() - kExtendedHeader);
    found.Extended.push_back(std::move(chunk));
  }
}

// The markers up to the start of the scan; the entropy-coded data is never read.
TXMPFound FindInJPEG(const TByteSource& source) {
  TXMPFound found;
  uint64_t pos = 2;
  for (int n = 0; n < kMaxBlocks; ++n) {
    uint8_t head[4];
    if (!source.ReadExactly(pos, head, 2) || head[0] != 0xFF) break;
    const uint8_t marker = head[1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // start of scan, end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (!source.ReadExactly(pos + 2, head + 2, 2)) break;
    const uint16_t length = GetBE16(head + 2);  // counts itself
    const uint64_t payload = pos + 4;
    if (length < 2 || length - 2u > source.Size() - std::min(payload, source.Size())) break;
    if (marker == 0xE1) ReadApp1(source, payload, length - 2u, found);
    pos = payload + (length - 2u);
  }
  return found;
}

// --- PNG ----------------------------------------------------------------

constexpr std::string_view kPNGKeyword{"XML:com.adobe.xmp\0", 18};

// The text of a zlib stream, or empty when it is broken or longer than kMaxXMPPacket.
std::string Inflate(std::string_view compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  std::string text;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    const size_t done = text.size();
    if (done >= kMaxXMPPacket) break;
    const size_t grow = std::min<size_t>(std::max<size_t>(done, 64 << 10), kMaxXMPPacket - done);
    text.resize(done + grow);
    stream.next_out = reinterpret_cast<Bytef*>(text.data() + done);
    stream.avail_out = static_cast<uInt>(grow);
    status = inflate(&stream, Z_NO_FLUSH);
    text.resize(done + grow - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? text : std::string();
}

// The text of an iTXt chunk's data past its keyword.
std::string ITXtText(std::string_view data) {
  if (data.size() < 2) return {};
  const bool compressed = data[0] == 1;
  if (compressed && data[1] != 0) return {};  // the only method is zlib
  data.remove_prefix(2);
  for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
    const size_t end = data.find('\0');
    if (end == std::string_view::npos) return {};
    data.remove_prefix(end + 1);
  }
  return compressed ? Inflate(data) : std::string(data);
}

// Image data chunks stepped over: writers cut the data into chunks of 8 to
// 64 KiB, so this many cover at least 2 GiB of it.
constexpr int kMaxImageChunks = 1 << 18;

// The chunks up to the end: PNG allows the packet after the image data, only
// their headers are read on the way.
TXMPFound FindInPNG(const TByteSource& source) {
  TXMPFound found;
  uint64_t pos = 8;
  for (int n = 0, images = 0; n < kMaxBlocks && images < kMaxImageChunks;) {
    uint8_t head[8];
    if (!source.ReadExactly(pos, head, sizeof head)) break;
    const uint32_t length = GetBE32(head);
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (length > 0x7FFFFFFFu || uint64_t{length} + 12 > source.Size() - pos) break;
    if (type == "IEND") break;
    if (type == "IDAT")
      ++images;
    else
      ++n;
    if (type == "iTXt" && length >= kPNGKeyword.size() && length <= kMaxXMPPacket + 1024 &&
        ReadString(source, pos + 8, kPNGKeyword.size()) == kPNGKeyword) {
      const std::string data = ReadString(source, pos + 8 + kPNGKeyword.size(), length - kPNGKeyword.size());
      found.Packet = ITXtText(data);
      break;
    }
    pos += uint64_t{length} + 12;
  }
  return found;
}

// --- TIFF ---------------------------------------------------------------

constexpr uint16_t kXMPTag = 700;

struct TTiffReader {
  const TByteSource& Source;
  bool Little;
  bool Number(uint64_t at, unsigned bytes, uint64_t& value) const {
    uint8_t b[8];
    if (!Source.ReadExactly(at, b, bytes)) return false;
    value = 0;
    for (unsigned i = 0; i < bytes; ++i) value |= uint64_t{b[Little ? i : bytes - 1 - i]} << (8 * i);
    return true;
  }
};

// Tag 700 of the first directory, classic or BigTIFF.
TXMPFound FindInTIFF(const TByteSource& source, bool little, bool big) {
  const TTiffReader tiff{source, little};
  const unsigned offsetBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  uint64_t directory = 0, entries = 0;
  if (big) {
    uint64_t offsetSize = 0;
    if (!tiff.Number(4, 2, offsetSize) || offsetSize != 8) return {};
  }
  if (!tiff.Number(big ? 8 : 4, offsetBytes, directory) || !tiff.Number(directory, countBytes, entries)) return {};
  if (entries > kMaxBlocks) return {};
  const uint64_t first = directory + countBytes;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t entry = first + i * entryBytes;
    uint64_t tag = 0, type = 0, count = 0;
    if (!tiff.Number(entry, 2, tag) || !tiff.Number(entry + 2, 2, type)) return {};
    if (tag != kXMPTag) continue;
    // Bytes (1), text (2) or undefined (7): one byte per count.
    if ((type != 1 && type != 2 && type != 7) || !tiff.Number(entry + 4, offsetBytes, count)) return {};
    if (count > kMaxXMPPacket) return {};
    uint64_t at = entry + 4 + offsetBytes;  // held in the entry itself when it fits
    if (count > offsetBytes && !tiff.Number(at, offsetBytes, at)) return {};
    TXMPFound found;
    found.Packet = ReadString(source, at, static_cast<size_t>(count));
    return found;
  }
  return {};
}

// --- PSD ----------------------------------------------------------------

constexpr uint16_t kXMPResource = 1060;

TXMPFound FindInPSD(const TByteSource& source) {
  TPSDLayout layout;
  if (!ReadPSDLayout(source, layout)) return {};
  uint64_t pos = layout.ResourcesStart;
  const uint64_t end = layout.ResourcesStart + layout.ResourcesLength;  // checked against the file
  for (int n = 0; n < kMaxBlocks && pos < end; ++n) {
    // signature, id, a Pascal name padded to an even length, the data's length
    uint8_t head[7];
    if (end - pos < sizeof head || !source.ReadExactly(pos, head, sizeof head)) break;
    const uint16_t id = GetBE16(head + 4);
    const uint64_t nameBytes = (1u + head[6] + 1u) & ~1u;
    uint8_t sizeBytes[4];
    if (end - pos < 6 + nameBytes + 4 || !source.ReadExactly(pos + 6 + nameBytes, sizeBytes, 4)) break;
    const uint64_t data = pos + 6 + nameBytes + 4;
    const uint32_t size = GetBE32(sizeBytes);
    if (size > end - data) break;
    if (id == kXMPResource) {
      TXMPFound found;
      if (size <= kMaxXMPPacket) found.Packet = ReadString(source, data, size);
      return found;
    }
    pos = data + ((uint64_t{size} + 1) & ~uint64_t{1});
  }
  return {};
}

}  // namespace

TXMPFound FindXMP(const TByteSource& source) {
  uint8_t magic[8] = {};
  if (!source.ReadExactly(0, magic, std::min<uint64_t>(sizeof magic, source.Size()))) return {};
  if (magic[0] == 0xFF && magic[1] == 0xD8) return FindInJPEG(source);
  if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) return FindInPNG(source);
  if (std::memcmp(magic, "II*\0", 4) == 0) return FindInTIFF(source, true, false);
  if (std::memcmp(magic, "MM\0*", 4) == 0) return FindInTIFF(source, false, false);
  if (std::memcmp(magic, "II+\0", 4) == 0) return FindInTIFF(source, true, true);
  if (std::memcmp(magic, "MM\0+", 4) == 0) return FindInTIFF(source, false, true);
  if (std::memcmp(magic, "8BPS", 4) == 0) return FindInPSD(source);
  return {};
}

std::string AssembleExtendedXMP(const TByteSource& source, const std::vector<TXMPChunk>& chunks,
                                std::string_view guid) {
  std::vector<const TXMPChunk*> mine;
  for (const TXMPChunk& chunk : chunks)
    if (chunk.Guid == guid) mine.push_back(&chunk);
  if (mine.empty()) return {};
  const uint32_t fullLength = mine.front()->FullLength;
  if (fullLength == 0 || fullLength > kMaxXMPPacket) return {};
  std::sort(mine.begin(), mine.end(), [](const TXMPChunk* a, const TXMPChunk* b) { return a->Offset < b->Offset; });
  // The chunks must tile the packet exactly: no gap, no overlap.
  uint64_t next = 0;
  for (const TXMPChunk* chunk : mine) {
    if (chunk->FullLength != fullLength || chunk->Offset != next || chunk->Size > fullLength - next) return {};
    next += chunk->Size;
  }
  if (next != fullLength) return {};
  std::string packet(fullLength, '\0');
  for (const TXMPChunk* chunk : mine)
    if (!source.ReadExactly(chunk->At, packet.data() + chunk->Offset, chunk->Size)) return {};
  return packet;
}
