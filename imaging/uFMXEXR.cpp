#include "uFMXEXR.h"

#include "uFileName.h"

#include "uFMXHDR.h"
#include "uFMXHDRTone.h"
#include "uReadFailure.h"


#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <Iex.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// The Radiance reader's gamma when a file names none.
constexpr double kGamma = THDRHeader{}.Gamma;
// Rows decoded at a time: a band of 8192 x 64 floats x 3 is 6 MiB.
constexpr int kBandRows = 64;
// The library refuses larger headers before it allocates anything for them.
constexpr int kMaxSide = 1 << 18;
constexpr int kMaxTileSide = 1 << 14;

// The file or the bytes the library reads, by position.
class TStream : public Imf::IStream {
 public:
  TStream(const uint8_t* data, uint64_t size) : Imf::IStream("picture"), FData(data), FSize(size) {}
  TStream(int fd, uint64_t size) : Imf::IStream("picture"), FFd(fd), FSize(size) {}

  bool read(char c[], int n) override {
    if (n < 0 || FPosition > FSize || uint64_t(n) > FSize - FPosition) throw Iex::InputExc("The file is cut short.");
    if (FFd >= 0) {
      for (int done = 0; done < n;) {
        const ssize_t got = ::pread(FFd, c + done, size_t(n - done), off_t(FPosition + uint64_t(done)));
        if (got <= 0) throw Iex::InputExc("The file cannot be read.");
        done += int(got);
      }
    } else {
      std::memcpy(c, FData + FPosition, size_t(n));
    }
    FPosition += uint64_t(n);
    return FPosition < FSize;
  }
  uint64_t tellg() override { return FPosition; }
  void seekg(uint64_t position) override { FPosition = position; }

 private:
  const uint8_t* FData = nullptr;
  int FFd = -1;
  uint64_t FSize = 0;
  uint64_t FPosition = 0;
};

void SetLibraryLimits() {
  static std::once_flag once;
  std::call_once(once, [] {
    Imf::Header::setMaxImageSize(kMaxSide, kMaxSide);
    Imf::Header::setMaxTileSize(kMaxTileSide, kMaxTileSide);
    Imf::setGlobalThreadCount(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
  });
}

// Negative, infinite and NaN values carry no light.
inline float Light(float c) { return std::isfinite(c) && c > 0 ? c : 0.0f; }

// HDRToneByte for one scale and gamma, without a power per channel: the byte
// grows with the value, so the smallest value of each byte is found once
// (bisecting over the bits of positive floats, which order as integers) and
// a channel's byte is the number of those steps at or below it.
class TToneSteps {
 public:
  TToneSteps(double scale, double gamma) : FScale(scale), FGamma(gamma) {
    constexpr uint32_t kMaxFinite = 0x7F7FFFFF;
    uint32_t low = 0;
    for (int k = 1; k < 256; ++k) {
      if (Byte(kMaxFinite) < k) {
        FFirst[size_t(k - 1)] = UINT32_MAX;  // never reached
        continue;
      }
      uint32_t high = kMaxFinite;
      while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (Byte(mid) >= k)
          high = mid;
        else
          low = mid + 1;
      }
      FFirst[size_t(k - 1)] = low;
    }
  }

  uint8_t operator()(float c) const {
    const uint32_t bits = std::bit_cast<uint32_t>(Light(c));
    return uint8_t(std::upper_bound(FFirst.begin(), FFirst.end(), bits) - FFirst.begin());
  }

 private:
  int Byte(uint32_t bits) const { return HDRToneByte(double(std::bit_cast<float>(bits)), FScale, FGamma); }

  double FScale, FGamma;
  std::array<uint32_t, 255> FFirst{};  // FFirst[k - 1]: the smallest value whose byte is k or more
};

// Decodes the picture band by band and hands each band (R, G, B floats,
// rows top first) to use.
template <typename Use>
void ForEachBand(Imf::InputFile& file, bool grey, int64_t width, std::vector<float>& band, Use use) {
  const Imath::Box2i window = file.header().dataWindow();
  const size_t xStride = 3 * sizeof(float), yStride = xStride * size_t(width);
  for (int y0 = window.min.y; y0 <= window.max.y;) {
    const int y1 = int(std::min<int64_t>(int64_t(y0) + kBandRows - 1, window.max.y));
    // The library addresses pixel (x, y) at base + x * xStride + y * yStride.
    char* base = reinterpret_cast<char*>(band.data()) - int64_t(window.min.x) * int64_t(xStride) -
                 int64_t(y0) * int64_t(yStride);
    Imf::FrameBuffer frame;
    if (grey) {
      frame.insert("Y", Imf::Slice(Imf::FLOAT, base, xStride, yStride));
    } else {
      frame.insert("R", Imf::Slice(Imf::FLOAT, base, xStride, yStride));
      frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), xStride, yStride));
      frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), xStride, yStride));
    }
    file.setFrameBuffer(frame);
    file.readPixels(y0, y1);
    const size_t count = size_t(width) * size_t(y1 - y0 + 1);
    if (grey)
      for (size_t i = 0; i < count; ++i) band[3 * i + 1] = band[3 * i + 2] = band[3 * i];
    use(y0 - window.min.y, y1 - y0 + 1);
    if (y1 == window.max.y) break;
    y0 = y1 + 1;
  }
}

bool Read(Imf::IStream& stream, TBitmap& bitmap, int64_t maxPixels) {
  SetLibraryLimits();
  try {
    Imf::InputFile file(stream);
    const Imf::Header& header = file.header();
    const Imath::Box2i window = header.dataWindow();
    const int64_t width = int64_t(window.max.x) - window.min.x + 1;
    const int64_t height = int64_t(window.max.y) - window.min.y + 1;
    if (!PictureSizeAllowed(width, height, maxPixels)) return false;

    // Colour from R, G, B, or grey from Y; every channel used at full resolution.
    const Imf::ChannelList& channels = header.channels();
    const bool colour = channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B");
    const bool grey = !colour && channels.findChannel("Y");
    if (!colour && !grey) return NoteNotSupported("OpenEXR without R, G, B or Y channels");
    for (const char* name : {"R", "G", "B", "Y"})
      if (const Imf::Channel* channel = channels.findChannel(name))
        if (channel->xSampling != 1 || channel->ySampling != 1) return NoteNotSupported("OpenEXR subsampled channels");

    QImage image = NewPicture(int(width), int(height));
    std::vector<float> band(size_t(width) * kBandRows * 3);

    double sum = 0;  // in pixel order, as the Radiance reader sums
    ForEachBand(file, grey, width, band, [&](int, int rows) {
      const size_t count = size_t(width) * size_t(rows);
      for (size_t i = 0; i < count; ++i)
        sum += HDRLuminance(Light(band[3 * i]), Light(band[3 * i + 1]), Light(band[3 * i + 2]));
    });
    if (!(sum > 0)) {
      image.fill(0xFF000000u);  // no light at all: black, opaque
    } else {
      const TToneSteps tone(double(width) * 0.18 * double(height) / sum, kGamma);
      ForEachBand(file, grey, width, band, [&](int top, int rows) {
        for (int r = 0; r < rows; ++r) {
          const float* from = band.data() + size_t(r) * size_t(width) * 3;
          auto* to = reinterpret_cast<uint32_t*>(image.scanLine(top + r));
          for (int64_t x = 0; x < width; ++x, from += 3)
            to[x] = uint32_t(tone(from[2])) | uint32_t(tone(from[1])) << 8 | uint32_t(tone(from[0])) << 16 |
                    0xFF000000u;
        }
      });
    }
    bitmap.SetImage(std::move(image));
    return true;
  } catch (const std::bad_alloc&) {
    return NoteReadFailure({TReadFailureKind::OutOfMemory});
  } catch (const std::exception& error) {
    return NoteDamaged(error.what());  // the library's refusals and cut-short files
  }
}

}  // namespace

bool ReadEXR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  TStream stream(data, size);
  return Read(stream, bitmap, maxPixels);
}

bool LoadEXR(const QString& fileName, TBitmap& bitmap, int64_t maxPixels) {
  const TReadOnlyFile file(fileName);
  if (!file.IsOpen()) return false;
  TStream stream(file.Fd(), file.Size());
  return Read(stream, bitmap, maxPixels);
}
