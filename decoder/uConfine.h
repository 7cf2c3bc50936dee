#pragma once
// The decoding helper's confinement, put on once its input is open and
// before the first byte of it is parsed. After it the process can read what
// it holds, manage its memory and threads, answer on its channel and exit;
// any other system call kills it (seccomp). No layer can be taken off again.

#include <cstdint>

struct TConfinement {
  uint64_t AddressSpace = 0;  // bytes; 0 leaves it as it is
  uint32_t CpuSeconds = 0;    // 0 leaves it as it is
  int ChannelFd = -1;         // the only descriptor it may send on
  // Decoder::TLayer bits left off as if the kernel refused them (EPERM):
  // the test build's way to show how a missing layer is told.
  uint32_t LeaveOff = 0;
};

// Puts every layer on that the kernel allows; returns the Decoder::TLayer bits
// of those it refused and, in error, the errno of the first refusal.
uint32_t Confine(const TConfinement& confinement, int& error);
