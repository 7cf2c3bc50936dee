#pragma once
// Photoshop composite rows: undoing zip and its prediction, and storing one
// channel's row into the B, G, R, A pixels of a picture row.

#include "uFMXHDRTone.h"
#include "uFMXPSDHeader.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a channel of the composite becomes in the picture.
enum class TPSDRole : uint8_t { None, Bits, Grey, Red, Green, Blue, Alpha, Cyan, Magenta, Yellow, Black };

// The role of channel index c in the colour mode. Bitmap mode keeps the
// first reader's rule: each of the first four channels draws its bits.
TPSDRole PSDChannelRole(uint16_t mode, int c);

// Negative and NaN samples count as 0, infinity as the largest float.
float PSDSampleValue(const uint8_t* bigEndian);

// Turns one channel's row of samples into bytes and stores them by the
// channel's role. One per thread: it owns its conversion buffer.
class TPSDRowStore {
 public:
  // tone maps 32-bit samples (gamma 2.2) and is needed for those only; it
  // must outlive the store.
  TPSDRowStore(const TPSDLayout& layout, const THDRToneSteps* tone);

  // src holds `produced` bytes of the row (the rest was not delivered and
  // leaves the picture's bytes as they are). dst is the picture row, already
  // white where no channel was stored yet.
  void Store(TPSDRole role, const uint8_t* src, size_t produced, uint8_t* dst);

 private:
  int FWidth;
  uint16_t FDepth;
  const THDRToneSteps* FTone;
  std::vector<uint8_t> FBytes;
};

// Luminance sums of 32-bit rows for the tone mapping's scale.
struct TPSDLightSums {
  double Red = 0, Green = 0, Blue = 0;
  void Add(TPSDRole role, const uint8_t* src, size_t produced, int width);
  TPSDLightSums& operator+=(const TPSDLightSums& other);
  // The tone mapping for a picture of width x height with these sums; all
  // black when there is no light.
  THDRToneSteps Tone(int64_t width, int64_t height) const;
};

// Prediction of zip code 3, undone in place on a whole row of rowLength
// bytes: byte or 16-bit differences; 32-bit rows are byte differences over
// the row's four byte planes. scratch is rowLength bytes.
void PSDUndoPrediction(uint8_t* row, size_t rowLength, uint16_t depth, int width, uint8_t* scratch);

// Inflates the composite's zip data row by row from the source: one zlib
// stream, or one after another (a stream per channel), to at most the given
// number of rows. Never inflates more than a row at a time.
class TPSDInflater {
 public:
  enum TResult { Row, End, Broken };

  TPSDInflater(const TByteSource& source, uint64_t start, size_t rowLength);  // throws std::bad_alloc
  ~TPSDInflater();
  TPSDInflater(const TPSDInflater&) = delete;
  TPSDInflater& operator=(const TPSDInflater&) = delete;

  // Row: row() holds `produced` bytes, rowLength unless the data ended in the
  // row. End: no more data. Broken: the stream is corrupt.
  TResult Next(uint8_t* row, size_t& produced);
  // Whether the data holds more output after the rows taken.
  bool HasMore();

 private:
  bool Fill();
  TResult Produce(uint8_t* dst, size_t want, size_t& produced);

  const TByteSource& FSource;
  uint64_t FPosition;
  size_t FRowLength;
  z_stream FStream{};
  bool FStreamEnded = false;
  bool FFollowing = false;  // in a stream after the first
  size_t FStreamOutput = 0;
  std::vector<uint8_t> FInput;
};
