// Replays the fuzzing seed corpus: each seed loads with the reader its folder
// names, and every reader survives every file, crashers included.
#include "fuzz_limits.h"
#include "uFMXHDR.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using TReader = std::function<bool(const std::vector<uint8_t>&, TBitmap&)>;

// Maps each corpus folder name to a reader with one shared signature, each capped at
// kFuzzMaxPixels. The function-local static builds the map once, on the first call, and every
// later call returns that same map.
const std::map<std::string, TReader>& Readers() {
  static const std::map<std::string, TReader> readers = {
      {"tga",
       [](const std::vector<uint8_t>& d, TBitmap& b) {
         TTGAParamsVals params;
         return ReadTGA(d.data(), d.size(), b, params, kFuzzMaxPixels);
       }},
      {"psd", [](const std::vector<uint8_t>& d, TBitmap& b) { return ReadPSD(d.data(), d.size(), b, kFuzzMaxPixels); }},
      {"hdr", [](const std::vector<uint8_t>& d, TBitmap& b) { return ReadHDR(d.data(), d.size(), b, kFuzzMaxPixels); }},
  };
  return readers;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Sizes the buffer from the file's size on disk, so the single read below takes the whole file;
  // an empty file gives an empty vector.
  std::vector<uint8_t> data(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  return data;
}

}  // namespace

TEST(FuzzCorpus, SeedsLoadWithTheirReaderAndEveryReaderSurvivesEveryFile) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ORBEL_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> data = ReadAll(entry.path());
    SCOPED_TRACE(entry.path().string());
    // The name of the directory that holds the file picks the reader that must succeed: for
    // example, a path ending in hdr/seed1 gives "hdr".
    const std::string folder = entry.path().parent_path().filename().string();
    for (const auto& [format, read] : Readers()) {
      TBitmap bitmap;
      // Every reader runs before the folder check, so each file goes through all three formats.
      // The readers whose folder does not match only have to return, whatever they answer.
      const bool loaded = read(data, bitmap);
      if (format != folder) continue;  // other formats: only no crash
      EXPECT_TRUE(loaded);
      EXPECT_FALSE(bitmap.IsEmpty());
      ++seeds;
    }
  }
  EXPECT_GT(seeds, 0u) << "corpus missing at " << ORBEL_FUZZ_CORPUS;
}
