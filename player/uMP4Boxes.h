#pragma once
// A small bounded walker over the boxes of an MP4 or QuickTime file: the
// movie box is read whole (its size is capped) and its children are walked
// in memory, each box checked to lie inside its parent. Any thread.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

namespace MP4 {

// A movie box larger than this is not read (real ones are a few MiB at most).
inline constexpr uint64_t kMaxMovieBox = 64ull << 20;

constexpr uint32_t Fourcc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// bytes (at most 8) of big-endian number at p.
uint64_t ReadBig(const uint8_t* p, int bytes);

// One box inside a buffer: its type and payload, as offsets into the buffer.
struct TBox {
  uint32_t type = 0;
  size_t payload = 0;
  size_t end = 0;
  size_t Size() const { return end - payload; }
};

// The children of the payload [begin, end) of data, in order; stops at the
// first header that does not fit. 64-bit sizes are read; size 0 runs to end.
std::vector<TBox> Children(const std::vector<uint8_t>& data, size_t begin, size_t end);

// The first of boxes of that type, or null.
const TBox* Child(const std::vector<TBox>& boxes, uint32_t type);

// The movie box of the file (header included, so that Children(moov, 0,
// size) yields it) and its offset in the file; false when there is none to
// read, it lies past the end of the file or is larger than kMaxMovieBox.
bool ReadMovieBox(std::ifstream& file, std::vector<uint8_t>& moov, uint64_t& offset);

}  // namespace MP4
