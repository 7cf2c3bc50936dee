/*
 * Test hooks for the helper that ships: misbehaves on no request and leaves no confinement layer
 * off.
 */
#include "uPrepareReaders.h"

void TestHook(int) {}
// Zero sets no TLayer bit, so no layer is left off.
uint32_t TestLayersLeftOff() { return 0; }
