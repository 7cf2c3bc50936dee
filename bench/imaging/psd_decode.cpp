// Orbel's PSD/PSB reader alone, as psd_convert.sh's third column: the
// fastest of N loads in milliseconds, and the process's peak resident KiB.
#include "uFMXPSD.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psd_decode FILE RUNS\n");
    return 2;
  }
  double best = 1e300;
  for (int i = 0; i < std::atoi(argv[2]); ++i) {
    const auto start = std::chrono::steady_clock::now();
    TBitmap bitmap;
    if (!LoadPSD(QString::fromLocal8Bit(argv[1]), bitmap)) return 1;
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld\n", best, usage.ru_maxrss);
  return 0;
}
