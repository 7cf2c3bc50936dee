#pragma once
// Where a picture file keeps its XMP packet: the JPEG APP1 segments (the
// standard packet, any more of them, and the extended chain that phones use
// for large ones), the PNG iTXt chunk before or after the image data, TIFF
// tag 700 and the PSD/PSB image resource 1060.
// Only the headers are walked, every read is bounded, and the pixels are
// never touched. Any thread.

#include "uFMXPSDHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest packet read, standard or extended.
inline constexpr size_t kMaxXMPPacket = size_t{16} << 20;

// One APP1 segment of a JPEG's extended XMP: where its bytes lie in the file
// and where they go in the whole extended packet.
struct TXMPChunk {
  std::string Guid;        // 32 hexadecimal digits
  uint32_t FullLength = 0;  // of the whole extended packet
  uint32_t Offset = 0;      // of this chunk in it
  uint64_t At = 0;          // of this chunk's bytes in the file
  uint32_t Size = 0;
};

struct TXMPFound {
  std::string Packet;              // the standard packet; empty when none
  std::vector<TXMPChunk> Extended;  // JPEG only: every extension chunk seen
  // JPEG only: standard packets after the first (some writers add their own
  // instead of merging), together at most kMaxXMPPacket bytes: those from
  // the first that would pass it on are left out.
  std::vector<std::string> Later;
  size_t LaterBytes = 0;
};

// The packet of a JPEG, PNG, TIFF or PSD/PSB, told by its first bytes;
// nothing for any other file or one whose headers do not hold together.
TXMPFound FindXMP(const TByteSource& source);

// The extended packet of the chunks whose GUID is guid, in offset order.
// Empty when a chunk is missing, two overlap, their full lengths disagree or
// the packet would be larger than kMaxXMPPacket.
std::string AssembleExtendedXMP(const TByteSource& source, const std::vector<TXMPChunk>& chunks, std::string_view guid);
