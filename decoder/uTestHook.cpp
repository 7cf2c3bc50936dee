// Built into the test helper only: misbehaviour on request, to show that the
// confinement and the viewer's handling of a stopped helper work for real.
#include "uPrepareReaders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

void TestHook(int input) {
  char head[64] = {};
  const ssize_t got = pread(input, head, sizeof head - 1, 0);
  constexpr std::string_view kTag = "orbel-decoder-test:";
  if (got <= 0 || std::string_view(head).substr(0, kTag.size()) != kTag) return;
  const std::string_view word = std::string_view(head).substr(kTag.size());
  if (word.starts_with("null")) {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (word.starts_with("open")) {
    close(open("/etc/hostname", O_RDONLY));
  } else if (word.starts_with("loop")) {
    for (;;) asm volatile("" ::: "memory");  // a loop the compiler may not remove
  } else if (word.starts_with("allocate")) {
    // Untouched blocks: the address-space limit throws long before memory is used.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) blocks.emplace_back(new char[size_t{64} << 20]);
  }
}

uint32_t TestLayersLeftOff() {
  const char* bits = std::getenv("ORBEL_DECODER_TEST_LEAVE_OFF");
  return bits ? uint32_t(std::strtoul(bits, nullptr, 10)) : 0;
}
