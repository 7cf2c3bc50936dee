#include "uParallelRows.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

int ReaderThreads() {
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxReaderThreads)));
}

void ForRowRanges(int count, int minimum, const std::function<void(int begin, int end)>& work) {
  if (count <= 0) return;
  const int parts = std::clamp(count / std::max(minimum, 1), 1, ReaderThreads());
  const auto bound = [&](int i) { return int(int64_t(count) * i / parts); };
  std::vector<std::jthread> helpers;
  for (int i = 1; i < parts; ++i) {
    try {
      helpers.emplace_back(work, bound(i), bound(i + 1));
    } catch (const std::system_error&) {
      work(bound(i), bound(i + 1));  // no thread to be had: this one does it
    }
  }
  work(0, bound(1));
}  // the helpers join here

void RunWorkers(int threads, const std::function<void(int thread)>& worker) {
  threads = std::clamp(threads, 1, ReaderThreads());
  std::vector<std::jthread> helpers;
  try {
    for (int t = 1; t < threads; ++t) helpers.emplace_back(worker, t);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there share the work.
  }
  worker(0);
}  // the helpers join here
