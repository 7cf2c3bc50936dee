// Reads the input as a Radiance HDR file, from memory and through a small
// buffer with the same result; every pixel it gives is opaque.
#include "fuzz_cache.h"
#include "fuzz_limits.h"
#include "uFMXHDR.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap, buffered;
  const bool loaded = ReadHDR(data, size, bitmap, kFuzzMaxPixels);
  TByteCursor cache = SmallBufferCache(data, size);
  if (ReadHDR(cache, buffered, kFuzzMaxPixels) != loaded || !SameBitmaps(bitmap, buffered)) std::abort();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(bitmap.Image().constScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x)
      if (p[x] >> 24 != 0xFF) std::abort();
  }
  return 0;
}
