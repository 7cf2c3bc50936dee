#pragma once
// What the decoding helper does before its confinement, because it needs
// calls the confinement forbids (opening Qt's image plugins, starting
// OpenEXR's threads), and the hook the test build has.

#include "uFMXProc.h"

#include <cstdint>

// The largest picture any reader makes, in bytes.
inline constexpr uint64_t kLargestPicture = uint64_t(kMaxPixels) * 4;

void PrepareReaders();

// The test build's helper misbehaves on request, after its confinement: an
// input that begins with "orbel-decoder-test:" and a word (null, open,
// loop, allocate) dereferences null, opens a file, loops forever or
// allocates past its limits. The helper that ships does nothing here.
void TestHook(int input);

// Confinement layers the test build leaves off on request (the TLayer bits
// in ORBEL_DECODER_TEST_LEAVE_OFF, read before confinement); none in the
// helper that ships.
uint32_t TestLayersLeftOff();
