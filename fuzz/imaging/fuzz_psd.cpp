// Reads the input as a PSD file; a picture that loads must survive a save
// and read back to the same R, G, B bytes.
#include "fuzz_limits.h"
#include "uFMXPSD.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap;
  if (!ReadPSD(data, size, bitmap, kFuzzMaxPixels)) return 0;
  std::vector<uint8_t> bytes;
  if (!WritePSD(bitmap, bytes)) return 0;  // rows too wide for 16-bit counts
  TBitmap again;
  if (!ReadPSD(bytes.data(), bytes.size(), again, kFuzzMaxPixels)) std::abort();
  if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height()) std::abort();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(bitmap.Image().constScanLine(y));
    const auto* q = reinterpret_cast<const uint32_t*>(again.Image().constScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x)
      if ((p[x] | 0xFF000000u) != q[x]) std::abort();
  }
  return 0;
}
