// Reads the input as a Radiance HDR file; every pixel it gives is opaque.
#include "fuzz_limits.h"
#include "uFMXHDR.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap;
  ReadHDR(data, size, bitmap, kFuzzMaxPixels);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(bitmap.Image().constScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x)
      if (p[x] >> 24 != 0xFF) std::abort();
  }
  return 0;
}
