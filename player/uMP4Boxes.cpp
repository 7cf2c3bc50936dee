/*
 * Implements the box walker. Children and ReadMovieBox read each header through TBoxBytes::Read,
 * from a buffer or by pread on a descriptor, and decode its size and type with ReadBig.
 * ReadMovieBox copies only the movie box into memory. Child and ReadPayload then pick a box out of
 * a list and copy its payload under a size limit.
 */
#include "uMP4Boxes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace MP4 {

namespace {

// Top-level boxes, or children of one box, looked at before giving up.
constexpr int MaxTopLevelBoxes = 4096;
constexpr size_t MaxChildren = 4096;

}  // namespace

uint64_t ReadBig(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  // Shifts in one byte at a time, most significant first: bytes 00 00 01 10 give 0x110, or 272.
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

bool TBoxBytes::Read(uint64_t offset, void* dst, size_t count) const {
  // Tested as count > FSize - offset rather than offset + count > FSize, so a huge count cannot
  // wrap the sum past the check.
  if (offset > FSize || count > FSize - offset) return false;
  if (count == 0) return true;  // an empty box's payload: no buffer to copy to
  if (FData) {
    std::memcpy(dst, FData + offset, count);
    return true;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(FFd, static_cast<uint8_t*>(dst) + done, count - done, off_t(offset + done));
    // A read interrupted by a signal is retried from the same position.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or a file that shrank meanwhile
    done += size_t(got);
  }
  return true;
}

std::vector<TBox> Children(const TBoxBytes& bytes, uint64_t begin, uint64_t end) {
  std::vector<TBox> boxes;
  end = std::min(end, bytes.Size());
  uint64_t at = begin;
  while (at < end && end - at >= 8 && boxes.size() < MaxChildren) {
    uint8_t head[16];
    if (!bytes.Read(at, head, 8)) break;
    uint64_t size = ReadBig(head, 4);
    uint64_t header = 8;
    // Size 1 means a 64-bit size follows the type, making the header 16 bytes. Size 0 means the
    // box runs to the end of the range.
    if (size == 1) {
      if (end - at < 16 || !bytes.Read(at + 8, head + 8, 8)) break;
      size = ReadBig(head + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    // A size smaller than its own header would never advance at, and one past end would leave the
    // parent. Both end the walk, keeping the boxes found so far.
    if (size < header || size > end - at) break;
    boxes.push_back({static_cast<uint32_t>(ReadBig(head + 4, 4)), at + header, at + size});
    at += size;
  }
  return boxes;
}

std::vector<TBox> Children(const std::vector<uint8_t>& data, uint64_t begin, uint64_t end) {
  return Children(TBoxBytes(data), begin, end);
}

std::vector<uint8_t> ReadPayload(const TBoxBytes& bytes, const TBox& box, uint64_t limit, uint64_t skip) {
  if (box.Size() < skip || box.Size() - skip > limit) return {};
  std::vector<uint8_t> payload(static_cast<size_t>(box.Size() - skip));
  if (!bytes.Read(box.payload + skip, payload.data(), payload.size())) return {};
  return payload;
}

std::optional<TBox> Child(const std::vector<TBox>& boxes, uint32_t type) {
  for (const TBox& box : boxes)
    if (box.type == type) return box;
  return std::nullopt;
}

bool ReadMovieBox(const TBoxBytes& file, std::vector<uint8_t>& moov, uint64_t& offset) {
  const uint64_t fileSize = file.Size();
  uint64_t at = 0;
  for (int n = 0; n < MaxTopLevelBoxes && at + 8 <= fileSize; ++n) {
    uint8_t head[16];
    if (!file.Read(at, head, 8)) return false;
    uint64_t size = ReadBig(head, 4);
    const uint32_t type = static_cast<uint32_t>(ReadBig(head + 4, 4));
    if (size == 1) {
      if (!file.Read(at + 8, head + 8, 8)) return false;
      size = ReadBig(head + 8, 8);
    } else if (size == 0) {
      size = fileSize - at;
    }
    // Unlike Children, a bad header here fails the whole search instead of returning what came
    // before it.
    if (size < 8 || size > fileSize - at) return false;
    if (type == Fourcc("moov")) {
      if (size > kMaxMovieBox) return false;
      moov.resize(static_cast<size_t>(size));
      offset = at;
      return file.Read(at, moov.data(), moov.size());
    }
    at += size;
  }
  return false;
}

}  // namespace MP4
