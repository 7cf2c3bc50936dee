/*
 * Turns a Photoshop composite's zip data into picture rows. TPSDInflater reads the source in fixed
 * chunks and inflates one zlib stream, or several in a row, at most one row per call.
 * PSDUndoPrediction then undoes the row's prediction in place. TPSDRowStore converts each channel
 * row to bytes and writes them into the B, G, R, A slot that PSDChannelRole picks. For 32-bit
 * data, TPSDLightSums gathers per-channel light, and the tone steps built from it are what the
 * store applies to colour samples.
 */
#include "uFMXPSDRows.h"

#include "uFMXProc.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Size of each compressed read from the source: 256 KiB, refilled by Fill whenever zlib has used
// up its input.
constexpr size_t kInflateInput = size_t(256) << 10;

// Alpha is clipped, not tone mapped: values above 1 give 255, and the rest scale with rounding,
// e.g. 0.5 gives 0.5*255+0.5 = 128.
uint8_t AlphaByte(float value) { return uint8_t(std::min(value, 1.0f) * 255 + 0.5f); }

}  // namespace

// Roles follow channel position. Indexes past the mode's list, and any unlisted mode, get None,
// which Store ignores.
TPSDRole PSDChannelRole(uint16_t mode, int c) {
  using R = TPSDRole;
  static constexpr R kGrey[] = {R::Grey, R::Alpha};
  static constexpr R kRGB[] = {R::Red, R::Green, R::Blue, R::Alpha};
  static constexpr R kCMYK[] = {R::Cyan, R::Magenta, R::Yellow, R::Black, R::Alpha};
  switch (mode) {
    case PSDModeBitmap:
      return c < 4 ? R::Bits : R::None;
    case PSDModeGrey:
      return c < 2 ? kGrey[c] : R::None;  // further channels are spot colours
    case PSDModeRGB:
      return c < 4 ? kRGB[c] : R::None;
    case PSDModeCMYK:
      return c < 5 ? kCMYK[c] : R::None;
    default:
      return R::None;
  }
}

// The float is read from its bit pattern. Negative infinity fails the sign test first, so only
// positive infinity reaches FLT_MAX.
float PSDSampleValue(const uint8_t* bigEndian) {
  const float value = std::bit_cast<float>(GetBE32(bigEndian));
  if (std::isnan(value) || value < 0) return 0.0f;
  return std::isinf(value) ? FLT_MAX : value;
}

TPSDRowStore::TPSDRowStore(const TPSDLayout& layout, const THDRToneSteps* tone)
    : FWidth(int(layout.Width)), FDepth(layout.Depth), FTone(tone) {
  // Only samples deeper than 8 bits need the one-byte-per-pixel buffer; 8-bit rows are stored
  // straight from src.
  if (FDepth > 8) FBytes.resize(size_t(FWidth));
}

void TPSDRowStore::Store(TPSDRole role, const uint8_t* src, size_t produced, uint8_t* dst) {
  const auto width = size_t(FWidth);
  if (role == TPSDRole::Bits) {
    // Each packed byte holds 8 pixels, so delivered bytes bound the count, e.g. width 10 with 1
    // byte delivered stores only pixels 0 to 7.
    const size_t pixels = std::min(width, produced * 8);
    for (size_t x = 0; x < pixels; ++x) {
      // The most significant bit is the leftmost pixel.
      const uint8_t v = (src[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;  // set bits are black
      dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
    }
    return;
  }

  // Samples to bytes.
  const uint8_t* v = src;
  size_t count = std::min(width, produced);
  if (FDepth == 16) {
    count = std::min(width, produced / 2);
    // Rescales 0..65535 to 0..255, rounding to nearest: 32768 gives (32768*255+32767)/65535 = 128.
    for (size_t x = 0; x < count; ++x) FBytes[x] = uint8_t((uint32_t(GetBE16(src + 2 * x)) * 255 + 32767) / 65535);
    v = FBytes.data();
  } else if (FDepth == 32) {
    count = std::min(width, produced / 4);
    for (size_t x = 0; x < count; ++x) {
      const float value = PSDSampleValue(src + 4 * x);
      // FTone must be set whenever 32-bit rows other than alpha are stored.
      FBytes[x] = role == TPSDRole::Alpha ? AlphaByte(value) : (*FTone)(value);
    }
    v = FBytes.data();
  }

  int slot = 0;  // B, G, R, A
  switch (role) {
    case TPSDRole::Grey:
      // Grey fills all three colour slots and leaves alpha untouched.
      for (size_t x = 0; x < count; ++x) dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v[x];
      return;
    // Black multiplies what the slots already hold, so it gives this result only when Cyan,
    // Magenta and Yellow were stored into the row first. For example, 200 under a stored 128 gives
    // (200*128+127)/255 = 100.
    case TPSDRole::Black:  // the stored bytes are 255 - ink: R = C' x K' / 255, rounded
      for (size_t x = 0; x < count; ++x)
        for (int s = 0; s < 3; ++s) dst[4 * x + s] = uint8_t((unsigned(dst[4 * x + s]) * v[x] + 127) / 255);
      return;
    case TPSDRole::Red:
    case TPSDRole::Cyan:
      slot = 2;
      break;
    case TPSDRole::Green:
    case TPSDRole::Magenta:
      slot = 1;
      break;
    case TPSDRole::Blue:
    case TPSDRole::Yellow:
      slot = 0;
      break;
    case TPSDRole::Alpha:
      slot = 3;
      break;
    default:
      return;
  }
  uint8_t* d = dst + slot;
  for (size_t x = 0; x < count; ++x) d[4 * x] = v[x];
}

void TPSDLightSums::Add(TPSDRole role, const uint8_t* src, size_t produced, int width) {
  // Only 32-bit samples are summed: produced bytes are read four at a time, up to width samples.
  const size_t count = std::min(size_t(width), produced / 4);
  double sum = 0;
  for (size_t x = 0; x < count; ++x) sum += PSDSampleValue(src + 4 * x);
  switch (role) {
    case TPSDRole::Grey:
      // Grey light counts equally in all three sums, so the luminance sees a neutral value.
      Red += sum, Green += sum, Blue += sum;
      break;
    case TPSDRole::Red:
      Red += sum;
      break;
    case TPSDRole::Green:
      Green += sum;
      break;
    case TPSDRole::Blue:
      Blue += sum;
      break;
    // Alpha and CMYK channels add no light.
    default:
      break;
  }
}

// Merges sums gathered separately, such as on different threads.
TPSDLightSums& TPSDLightSums::operator+=(const TPSDLightSums& other) {
  Red += other.Red, Green += other.Green, Blue += other.Blue;
  return *this;
}

THDRToneSteps TPSDLightSums::Tone(int64_t width, int64_t height) const {
  const double light = HDRLuminance(Red, Green, Blue);
  // With no positive luminance the scale is 0, which gives the all-black tone; otherwise
  // HDRMeanScale derives it from width, height and the light.
  return THDRToneSteps(light > 0 ? HDRMeanScale(width, height, light) : 0.0, kHDRGamma);
}

void PSDUndoPrediction(uint8_t* row, size_t rowLength, uint16_t depth, int width, uint8_t* scratch) {
  if (depth == 16) {
    // Each big-endian sample is a difference from the one before, summed modulo 65536 and written
    // back big-endian. For example, 00 05 FF FF becomes 00 05 00 04. A trailing odd byte is left
    // as it is.
    uint16_t previous = 0;
    for (size_t i = 0; i + 1 < rowLength; i += 2) {
      previous = uint16_t(previous + GetBE16(row + i));
      row[i] = uint8_t(previous >> 8);
      row[i + 1] = uint8_t(previous);
    }
    return;
  }
  // For 8- and 32-bit rows this is a running byte sum, modulo 256, over the whole row.
  for (size_t i = 1; i < rowLength; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
  // Pixel x's k-th byte sits at k*width+x, e.g. width 3 puts pixel 1's bytes at 1, 4, 7 and 10.
  if (depth == 32) {  // planes of first bytes, second bytes, ... back to big-endian samples
    const auto w = size_t(width);
    for (size_t x = 0; x < w; ++x)
      for (size_t k = 0; k < 4; ++k) scratch[4 * x + k] = row[k * w + x];
    std::memcpy(row, scratch, 4 * w);
  }
}

TPSDInflater::TPSDInflater(const TByteSource& source, uint64_t start, size_t rowLength)
    : FSource(source), FPosition(start), FRowLength(rowLength), FInput(kInflateInput) {
  // FStream is zeroed by its initialiser, so zlib uses its default allocators.
  if (inflateInit(&FStream) != Z_OK) throw std::bad_alloc();
}

TPSDInflater::~TPSDInflater() { inflateEnd(&FStream); }

// Returns false when the source gives nothing more at FPosition, which ends the data.
bool TPSDInflater::Fill() {
  const size_t got = FSource.ReadAt(FPosition, FInput.data(), FInput.size());
  FPosition += got;
  FStream.next_in = FInput.data();
  FStream.avail_in = uInt(got);
  return got > 0;
}

// Inflates until want bytes are made or the input runs out. An ended stream is reset, so output
// runs on across the channels' streams.
TPSDInflater::TResult TPSDInflater::Produce(uint8_t* dst, size_t want, size_t& produced) {
  produced = 0;
  while (produced < want) {
    if (FStreamEnded) {  // another stream may follow: one per channel
      if (FStream.avail_in == 0 && !Fill()) break;
      inflateReset(&FStream);
      FStreamEnded = false;
      FStreamOutput = 0;
      FFollowing = true;
    }
    if (FStream.avail_in == 0 && !Fill()) break;
    FStream.next_out = dst + produced;
    FStream.avail_out = uInt(want - produced);
    // Z_BUF_ERROR is not a failure here; the next turn refills the input.
    const int status = inflate(&FStream, Z_NO_FLUSH);
    const size_t made = (want - produced) - FStream.avail_out;
    produced += made;
    FStreamOutput += made;
    if (status == Z_STREAM_END) {
      FStreamEnded = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      // Bytes after a complete stream that start no stream are padding.
      if (FFollowing && FStreamOutput == 0) {
        // Drops the buffered input and moves to the source's end, so later reads find nothing.
        FStream.avail_in = 0;
        FPosition = FSource.Size();
        break;
      }
      return Broken;
    }
  }
  // Data cut off mid-row still gives Row with fewer bytes; End comes only when nothing was made.
  return produced > 0 ? Row : End;
}

TPSDInflater::TResult TPSDInflater::Next(uint8_t* row, size_t& produced) { return Produce(row, FRowLength, produced); }

bool TPSDInflater::HasMore() {
  uint8_t byte;
  size_t produced = 0;
  // The probe byte is inflated and discarded, so a row read after a true result starts one byte
  // late.
  return Produce(&byte, 1, produced) == Row;
}
