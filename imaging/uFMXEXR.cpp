#include "uFMXEXR.h"

#include "uByteSource.h"

#include "uFMXEXRChannels.h"
#include "uFMXHDR.h"
#include "uFMXHDRTone.h"
#include "uParallelRows.h"
#include "uReadFailure.h"


#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
#include <Iex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Rows decoded at a time: a band of 8192 x 64 floats x 3 is 6 MiB.
constexpr int kBandRows = 64;
// The library refuses larger headers before it allocates anything for them.
constexpr int kMaxSide = 1 << 18;
constexpr int kMaxTileSide = 1 << 14;

// The library's view of a byte source: a position and reads from it.
class TSourceStream : public Imf::IStream {
 public:
  explicit TSourceStream(const TByteSource& source) : Imf::IStream("picture"), FSource(source) {}

  bool read(char c[], int n) override {
    const uint64_t size = FSource.Size();
    if (n < 0 || FPosition > size || uint64_t(n) > size - FPosition) throw Iex::InputExc("The file is cut short.");
    if (!FSource.ReadExactly(FPosition, c, size_t(n))) throw Iex::InputExc("The file cannot be read.");
    FPosition += uint64_t(n);
    return FPosition < size;
  }
  uint64_t tellg() override { return FPosition; }
  void seekg(uint64_t position) override { FPosition = position; }

 private:
  const TByteSource& FSource;
  uint64_t FPosition = 0;
};

void SetLibraryLimits() {
  static std::once_flag once;
  std::call_once(once, [] {
    Imf::Header::setMaxImageSize(kMaxSide, kMaxSide);
    Imf::Header::setMaxTileSize(kMaxTileSide, kMaxTileSide);
    Imf::setGlobalThreadCount(ReaderThreads());
  });
}

// Fills band with rows y0..y1 of the data window as R, G, B floats.
using TBandFill = std::function<void(int y0, int y1, float* band)>;

// The chosen channels through the general interface, as floats.
TBandFill ChannelsFill(Imf::InputFile& file, const TEXRColour& colour, int64_t width) {
  return [&file, names = colour.Names(), width](int y0, int y1, float* band) {
    const Imath::Box2i window = file.header().dataWindow();
    const size_t xStride = 3 * sizeof(float), yStride = xStride * size_t(width);
    // The library addresses pixel (x, y) at base + x * xStride + y * yStride.
    char* base = reinterpret_cast<char*>(band) - int64_t(window.min.x) * int64_t(xStride) -
                 int64_t(y0) * int64_t(yStride);
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < names.size(); ++c)
      frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride));
    file.setFrameBuffer(frame);
    file.readPixels(y0, y1);
    if (names.size() == 1) {
      const size_t count = size_t(width) * size_t(y1 - y0 + 1);
      for (size_t i = 0; i < count; ++i) band[3 * i + 1] = band[3 * i + 2] = band[3 * i];
    }
  };
}

// Luminance and chroma through the library's RGBA interface, which turns
// them into R, G, B (half floats) by the file's chromaticities.
TBandFill ChromaFill(Imf::RgbaInputFile& file, int64_t width) {
  return [&file, width, rgba = std::vector<Imf::Rgba>()](int y0, int y1, float* band) mutable {
    const Imath::Box2i window = file.dataWindow();
    const size_t count = size_t(width) * size_t(y1 - y0 + 1);
    rgba.resize(count);
    file.setFrameBuffer(rgba.data() - window.min.x - int64_t(y0) * width, 1, size_t(width));
    file.readPixels(y0, y1);
    for (size_t i = 0; i < count; ++i) {
      band[3 * i] = float(rgba[i].r);
      band[3 * i + 1] = float(rgba[i].g);
      band[3 * i + 2] = float(rgba[i].b);
    }
  };
}

// Decodes the picture band by band and hands each band (R, G, B floats,
// rows top first) to use.
template <typename Use>
void ForEachBand(const Imath::Box2i& window, const TBandFill& fill, std::vector<float>& band, Use use) {
  for (int y0 = window.min.y; y0 <= window.max.y;) {
    const int y1 = int(std::min<int64_t>(int64_t(y0) + kBandRows - 1, window.max.y));
    fill(y0, y1, band.data());
    use(y0 - window.min.y, y1 - y0 + 1);
    if (y1 == window.max.y) break;
    y0 = y1 + 1;
  }
}

// Where a data window inside a larger display window lies on it: the
// picture is that part of the whole canvas.
std::optional<TPanoCrop> CanvasOf(const Imf::Header& header) {
  const Imath::Box2i data = header.dataWindow(), display = header.displayWindow();
  if (data == display || !display.intersects(data.min) || !display.intersects(data.max)) return std::nullopt;
  const auto side = [](int low, int high) { return int64_t(high) - low + 1; };
  return TPanoCrop{side(display.min.x, display.max.x), side(display.min.y, display.max.y),
                   side(data.min.x, data.max.x),       side(data.min.y, data.max.y),
                   int64_t(data.min.x) - display.min.x, int64_t(data.min.y) - display.min.y};
}

bool Read(Imf::IStream& stream, TBitmap& bitmap, int64_t maxPixels, std::optional<TPanoCrop>* canvas) {
  SetLibraryLimits();
  try {
    Imf::InputFile file(stream);
    const Imf::Header& header = file.header();
    const Imath::Box2i window = header.dataWindow();
    const int64_t width = int64_t(window.max.x) - window.min.x + 1;
    const int64_t height = int64_t(window.max.y) - window.min.y + 1;
    if (!PictureSizeAllowed(width, height, maxPixels)) return false;

    const Imf::ChannelList& channels = header.channels();
    const std::optional<TEXRColour> colour = ChooseEXRColour(channels);
    if (!colour) return NoteNotSupported("OpenEXR without R, G, B, Y or chroma channels");
    // Channels read through the general interface must be at full resolution.
    if (colour->Kind != TEXRColour::Chroma)
      for (const std::string& name : colour->Names())
        if (const Imf::Channel* channel = channels.findChannel(name))
          if (channel->xSampling != 1 || channel->ySampling != 1) return NoteNotSupported("OpenEXR subsampled channels");

    std::unique_ptr<Imf::RgbaInputFile> chroma;
    if (colour->Kind == TEXRColour::Chroma) {
      stream.seekg(0);  // the RGBA interface reads the header again
      chroma = std::make_unique<Imf::RgbaInputFile>(stream);
    }
    const TBandFill fill = chroma ? ChromaFill(*chroma, width) : ChannelsFill(file, *colour, width);

    QImage image = NewPicture(int(width), int(height));
    std::vector<float> band(size_t(width) * kBandRows * 3);

    double sum = 0;  // in pixel order, as the Radiance reader sums
    ForEachBand(window, fill, band, [&](int, int rows) {
      const size_t count = size_t(width) * size_t(rows);
      for (size_t i = 0; i < count; ++i)
        sum += HDRLuminance(HDRLight(band[3 * i]), HDRLight(band[3 * i + 1]), HDRLight(band[3 * i + 2]));
    });
    if (!(sum > 0)) {
      image.fill(0xFF000000u);  // no light at all: black, opaque
    } else {
      const THDRToneSteps tone(HDRMeanScale(width, height, sum), kHDRGamma);
      ForEachBand(window, fill, band, [&](int top, int rows) {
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
    if (canvas) *canvas = CanvasOf(header);
    return true;
  } catch (const std::bad_alloc&) {
    return NoteReadFailure({TReadFailureKind::OutOfMemory});
  } catch (const std::exception& error) {
    return NoteDamaged(error.what());  // the library's refusals and cut-short files
  }
}

}  // namespace

bool ReadEXR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  const TMemorySource source(data, size);
  TSourceStream stream(source);
  return Read(stream, bitmap, maxPixels, nullptr);
}

bool LoadEXR(const QString& fileName, TBitmap& bitmap, int64_t maxPixels, std::optional<TPanoCrop>* canvas) {
  const std::unique_ptr<TFileSource> source = TFileSource::Open(fileName);
  if (!source) return false;
  TSourceStream stream(*source);
  return Read(stream, bitmap, maxPixels, canvas);
}
