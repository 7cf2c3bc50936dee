// The peak memory of a reader alone: one LoadFromFileEx, then the process's
// peak resident size before and after, in KiB. The peer of the whole
// `orbel --convert`, to tell the reader's share from the writer's.
#include "uFMXBitmapEx.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>

namespace {

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const long before = MaxRssKiB();
  TFMXBitmapEx bitmap;
  bool loaded = false;
  try {
    loaded = bitmap.LoadFromFileEx(QString::fromLocal8Bit(argv[1]));
  } catch (...) {
  }
  if (!loaded) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%ld %ld\n", before, MaxRssKiB());
  return 0;
}
