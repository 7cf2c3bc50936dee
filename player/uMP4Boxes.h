#pragma once
// A small bounded walker over the boxes of an MP4 or QuickTime file. Boxes
// are walked where they lie, in a buffer or in the file itself (box headers
// read one at a time, so a large movie box is never read whole); each box
// must lie inside its parent. Any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace MP4 {

// A movie box larger than this is not read whole (real ones are a few MiB at most).
inline constexpr uint64_t kMaxMovieBox = 64ull << 20;

constexpr uint32_t Fourcc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// bytes (at most 8) of big-endian number at p.
uint64_t ReadBig(const uint8_t* p, int bytes);

// One box: its type and payload, as offsets into the buffer or the file.
struct TBox {
  uint32_t type = 0;
  uint64_t payload = 0;
  uint64_t end = 0;
  uint64_t Size() const { return end - payload; }
};

// Where the boxes' bytes come from: a buffer, or a file read in place by
// its descriptor (which the caller keeps open).
class TBoxBytes {
 public:
  explicit TBoxBytes(const std::vector<uint8_t>& data) : FData(data.data()), FSize(data.size()) {}
  TBoxBytes(int fd, uint64_t size) : FFd(fd), FSize(size) {}
  uint64_t Size() const { return FSize; }
  // Exactly count bytes at offset, or false.
  bool Read(uint64_t offset, void* dst, size_t count) const;

 private:
  const uint8_t* FData = nullptr;
  int FFd = -1;
  uint64_t FSize = 0;
};

// The children of the payload [begin, end), in order; stops at the first
// header that does not fit, and after a few thousand boxes. 64-bit sizes are
// read; size 0 runs to end.
std::vector<TBox> Children(const TBoxBytes& bytes, uint64_t begin, uint64_t end);
std::vector<TBox> Children(const std::vector<uint8_t>& data, uint64_t begin, uint64_t end);

// The first of boxes of that type, by value: boxes is often a temporary.
std::optional<TBox> Child(const std::vector<TBox>& boxes, uint32_t type);

// A box's payload, skipping its first skip bytes; empty when it is larger
// than limit or cannot be read.
std::vector<uint8_t> ReadPayload(const TBoxBytes& bytes, const TBox& box, uint64_t limit, uint64_t skip = 0);

// The movie box of the file (header included, so that Children(moov, 0,
// size) yields it) and its offset in the file; false when there is none to
// read, it lies past the end of the file or is larger than kMaxMovieBox.
bool ReadMovieBox(const TBoxBytes& file, std::vector<uint8_t>& moov, uint64_t& offset);

}  // namespace MP4
