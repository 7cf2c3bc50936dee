#pragma once
// Work split among threads for the picture readers: one budget of threads
// (one a core, at most kMaxReaderThreads) that every reader, the libraries
// they drive and the decoder helper's CPU-time bound follow.

#include <functional>

inline constexpr int kMaxReaderThreads = 8;

// The threads one picture may be read on: the cores, 1 to kMaxReaderThreads.
int ReaderThreads();

// Runs work(begin, end) over [0, count) cut into one range per thread of the
// budget, each at least minimum long, the caller's thread taking the first;
// returns when all are done. For passes over rows that do not depend on each
// other. work must not throw.
void ForRowRanges(int count, int minimum, const std::function<void(int begin, int end)>& work);

// Runs worker(thread) on threads threads (at most the budget), the caller's
// thread being thread 0, for workers that take their items from a shared
// counter themselves; returns when all are done. A thread that cannot be
// started leaves its share to the others. worker must not throw.
void RunWorkers(int threads, const std::function<void(int thread)>& worker);
