// Replays the fuzzing seed corpus, crashers included, through every reader.
#include "uFMXHDR.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(FuzzCorpus, EveryFileReplaysThroughEveryReader) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ORBEL_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().string());
    constexpr int64_t kLimit = int64_t{1} << 20;  // as in the fuzz targets: small and fast
    TBitmap bitmap;
    TTGAParamsVals params;
    ReadTGA(data.data(), data.size(), bitmap, params, kLimit);
    ReadPSD(data.data(), data.size(), bitmap, kLimit);
    ReadHDR(data.data(), data.size(), bitmap, kLimit);
    ++files;
  }
  EXPECT_GT(files, 0u) << "corpus missing at " << ORBEL_FUZZ_CORPUS;
}
