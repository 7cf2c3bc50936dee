#pragma once
// Fuzzing keeps pictures small so that each input runs fast; the size
// refusal itself is exercised all the same.
#include <cstdint>

inline constexpr int64_t kFuzzMaxPixels = int64_t{1} << 20;
