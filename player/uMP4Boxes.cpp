#include "uMP4Boxes.h"

#include <algorithm>

namespace MP4 {

namespace {

// Top-level boxes looked at before giving up.
constexpr int MaxTopLevelBoxes = 4096;

}  // namespace

uint64_t ReadBig(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

std::vector<TBox> Children(const std::vector<uint8_t>& data, size_t begin, size_t end) {
  std::vector<TBox> boxes;
  end = std::min(end, data.size());
  size_t at = begin;
  while (at < end && end - at >= 8) {
    uint64_t size = ReadBig(&data[at], 4);
    size_t header = 8;
    if (size == 1) {
      if (end - at < 16) break;
      size = ReadBig(&data[at + 8], 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at) break;
    boxes.push_back({static_cast<uint32_t>(ReadBig(&data[at + 4], 4)), at + header, at + static_cast<size_t>(size)});
    at += static_cast<size_t>(size);
  }
  return boxes;
}

const TBox* Child(const std::vector<TBox>& boxes, uint32_t type) {
  for (const TBox& box : boxes)
    if (box.type == type) return &box;
  return nullptr;
}

bool ReadMovieBox(std::ifstream& file, std::vector<uint8_t>& moov, uint64_t& offset) {
  file.seekg(0, std::ios::end);
  const auto end = file.tellg();
  if (end < 0) return false;
  const auto fileSize = static_cast<uint64_t>(end);
  uint64_t at = 0;
  for (int n = 0; n < MaxTopLevelBoxes && at + 8 <= fileSize; ++n) {
    uint8_t head[16];
    file.seekg(static_cast<std::streamoff>(at));
    if (!file.read(reinterpret_cast<char*>(head), 8)) return false;
    uint64_t size = ReadBig(head, 4);
    const uint32_t type = static_cast<uint32_t>(ReadBig(head + 4, 4));
    if (size == 1) {
      if (!file.read(reinterpret_cast<char*>(head + 8), 8)) return false;
      size = ReadBig(head + 8, 8);
    } else if (size == 0) {
      size = fileSize - at;
    }
    if (size < 8 || size > fileSize - at) return false;
    if (type == Fourcc("moov")) {
      if (size > kMaxMovieBox) return false;
      moov.resize(static_cast<size_t>(size));
      file.seekg(static_cast<std::streamoff>(at));
      offset = at;
      return static_cast<bool>(file.read(reinterpret_cast<char*>(moov.data()), static_cast<std::streamsize>(size)));
    }
    at += size;
  }
  return false;
}

}  // namespace MP4
