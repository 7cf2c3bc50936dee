#pragma once
// Movie times, durations and skips are signed counts of 100 ns, from the
// player to the track bar's text.

#include <cstdint>

constexpr int64_t kHnsPerSecond = 10'000'000;
