// Reads the input as a TGA file, from memory and through a small buffer with
// the same result; a picture that loads must survive a save in both forms
// and read back to the same pixels.
#include "fuzz_cache.h"
#include "fuzz_limits.h"
#include "uFMXTGA.h"

#include <cstdlib>
#include <cstring>

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b, bool alpha) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(a.Image().constScanLine(y));
    const auto* q = reinterpret_cast<const uint32_t*>(b.Image().constScanLine(y));
    const uint32_t mask = alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (int x = 0; x < a.Width(); ++x)
      if ((p[x] & mask) != (q[x] & mask)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap, buffered;
  TTGAParamsVals params, bufferedParams;
  const bool loaded = ReadTGA(data, size, bitmap, params, kFuzzMaxPixels);
  TByteCursor cache = SmallBufferCache(data, size);
  if (ReadTGA(cache, buffered, bufferedParams, kFuzzMaxPixels) != loaded || !SameBitmaps(bitmap, buffered))
    std::abort();
  if (!loaded) return 0;
  for (const bool alpha : {false, true}) {
    TTGAParamsVals out;
    out.AlphaUsed = alpha;
    out.TGA_Compressed = !alpha;
    out.TGA_Author = params.TGA_Author;
    std::vector<uint8_t> bytes;
    if (!WriteTGA(bitmap, out, bytes)) std::abort();
    TBitmap again;
    TTGAParamsVals back;
    if (!ReadTGA(bytes.data(), bytes.size(), again, back, kFuzzMaxPixels)) std::abort();
    if (!SamePixels(bitmap, again, alpha) || back.TGA_Author != params.TGA_Author.substr(0, 40)) std::abort();
  }
  return 0;
}
