/*
 * Decodes TIFF pictures through libtiff from a byte source that libtiff reaches only through
 * client callbacks. Read opens the file, checks the size and the sample count, then picks one of
 * three ways to read the stored rows: the float reader, a direct path for interleaved 8- or 16-bit
 * unsigned samples in strips or tiles, or libtiff's RGBA reader for the rest. Rows are written as
 * stored, into a sideways picture when the orientation swaps width and height, and are then turned
 * upright. Library errors set a flag through NoteError, so each step checks that flag as well as
 * its own result.
 */
#include "uFMXTIFF.h"

#include "uFMXTIFFFloat.h"
#include "uFMXTIFFSamples.h"
#include "uByteSource.h"
#include "uOrientation.h"
#include "uReadFailure.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// libtiff's own largest single allocation (its strip and tile buffers).
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{1} << 30;
// More samples than this per pixel is no picture anyone makes.
constexpr uint16_t kMaxSamplesPerPixel = 8;

// What libtiff reads from: a byte source and the library's position in it.
// The client procedures below are all libtiff sees of it.
struct TSource {
  // A reference, so the byte source must outlive this struct.
  const TByteSource& Bytes;
  // libtiff's current offset; seeks may leave it past the end.
  toff_t Position = 0;
};

tmsize_t SourceRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* source = static_cast<TSource*>(handle);
  const uint64_t end = source->Bytes.Size();
  // A non-positive size, or a position at or past the end, reads nothing.
  if (size <= 0 || source->Position >= end) return 0;
  const size_t want = size_t(std::min<toff_t>(toff_t(size), end - source->Position));
  const size_t got = source->Bytes.ReadAt(source->Position, static_cast<uint8_t*>(buffer), want);
  // A short read is an error only when the source reports failure; otherwise it is the end of the
  // data.
  if (got < want && source->Bytes.Failed()) return -1;
  source->Position += got;
  return tmsize_t(got);
}

// The source is read-only, so every write fails.
tmsize_t SourceWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SourceSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->Position;
  if (whence == SEEK_END) base = source->Bytes.Size();
  // SEEK_SET keeps base 0. Nothing bounds the result, and reads from beyond the end return 0.
  source->Position = base + offset;  // past the end reads nothing
  return source->Position;
}

int SourceClose(thandle_t) { return 0; }  // the caller owns the source
toff_t SourceSize(thandle_t handle) { return static_cast<TSource*>(handle)->Bytes.Size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }  // read by sections, never mapped whole
void NoUnmap(thandle_t, void*, toff_t) {}

// Errors are remembered, not printed (the first one as the reason); warnings
// are dropped.
int NoteError(TIFF*, void* failed, const char*, const char* format, va_list arguments) {
  *static_cast<bool*>(failed) = true;
  // Longer messages are cut to 255 characters.
  char message[256] = {};
  std::vsnprintf(message, sizeof message, format, arguments);
  NoteDamaged(message);
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffCloser {
  // TIFFClose ends with the close callback, which does nothing, so the byte source stays open.
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffCloser>;

// The error handler keeps the address of failed for the TIFF's whole life, so failed must outlive
// the returned pointer.
TTiffPtr OpenTiff(TSource& source, bool& failed) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // Without options the open is not tried, and a null pointer is returned.
  if (!options) return nullptr;
  // Caps any single libtiff allocation at 1 GiB.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, NoteError, &failed);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  // "m": no memory mapping: the file is read by sections.
  TIFF* tif = TIFFClientOpenExt("picture", "rm", &source, SourceRead, SourceWrite, SourceSeek, SourceClose,
                                SourceSize, NoMap, NoUnmap, options);
  // The options are needed only while opening.
  TIFFOpenOptionsFree(options);
  return TTiffPtr(tif);
}

// Example: 65535 gives 65663 / 257 = 255, and 32768 gives 128.
inline uint8_t To8(uint16_t v) { return uint8_t((uint32_t(v) + 128) / 257); }  // nearest of v * 255 / 65535
inline uint8_t To8(uint8_t v) { return v; }

// Undoes premultiplied alpha with rounding, capped at 255. Example: c 64 and a 128 give (16320 +
// 64) / 128 = 128.
inline uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  if (a == 255) return c;
  if (a == 0) return 0;
  return uint8_t(std::min<uint32_t>(255, (uint32_t(c) * 255 + a / 2u) / a));
}

// The layout the direct path reads: interleaved samples of 8 or 16 bits.
struct TLayout : TTIFFSamples {
  uint16_t Bits = 8;
};

// count pixels of interleaved samples to B, G, R, A.
template <typename Sample>
void ConvertPixels(const TLayout& layout, const uint8_t* from, size_t count, uint8_t* to) {
  const auto* s = reinterpret_cast<const Sample*>(from);
  const size_t step = layout.Samples;
  // Alpha follows the colour samples; any further extra samples are passed over by step.
  const size_t alphaAt = layout.Grey ? 1 : 3;
  for (size_t i = 0; i < count; ++i, s += step, to += 4) {
    uint8_t r, g, b;
    if (layout.Grey) {
      // Min-is-white grey is inverted so that 0 is black.
      r = g = b = layout.Inverted ? uint8_t(255 - To8(s[0])) : To8(s[0]);
    } else {
      r = To8(s[0]);
      g = To8(s[1]);
      b = To8(s[2]);
    }
    const uint8_t a = layout.Alpha ? To8(s[alphaAt]) : uint8_t(255);
    // Associated alpha is divided out, since the output is straight alpha.
    if (layout.Associated) {
      r = Unpremultiply(r, a);
      g = Unpremultiply(g, a);
      b = Unpremultiply(b, a);
    }
    // Output bytes are B, G, R, A.
    to[0] = b;
    to[1] = g;
    to[2] = r;
    to[3] = a;
  }
}

void Convert(const TLayout& layout, const uint8_t* from, size_t count, uint8_t* to) {
  if (layout.Bits == 16)
    ConvertPixels<uint16_t>(layout, from, count, to);
  else
    ConvertPixels<uint8_t>(layout, from, count, to);
}

// Whether the direct path reads the picture, and how.
bool DirectLayout(TIFF* tif, TLayout& layout) {
  uint16_t bits = 0, planar = 0, format = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  // Only unsigned 8- or 16-bit samples, interleaved, take the direct path.
  if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG) return false;
  layout.Bits = bits;
  return ReadTIFFSamples(tif, layout);
}

// The largest strip or tile buffer a picture of this size may ask for: its
// whole decoded size, at least 16 MiB.
uint64_t BufferBound(uint32_t width, uint32_t height, const TLayout& layout) {
  // Example: 1000 × 1000 with 4 samples of 2 bytes is 8000000 bytes, below 16 MiB, so the bound is
  // 16 MiB.
  const uint64_t whole = uint64_t(width) * height * layout.Samples * (layout.Bits / 8);
  return std::max<uint64_t>(whole, uint64_t{1} << 24);
}

bool ReadStrips(TIFF* tif, const TLayout& layout, QImage& image) {
  const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // A missing or huge rows-per-strip value is clamped, so one strip never holds more rows than the
  // picture.
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
  const uint64_t rowBytes = uint64_t(width) * layout.Samples * (layout.Bits / 8);
  // A libtiff row size other than the one computed here means a layout this path does not handle.
  if (uint64_t(TIFFScanlineSize64(tif)) != rowBytes) return false;
  const uint64_t stripBytes = rowBytes * rowsPerStrip;
  if (stripBytes > BufferBound(width, height, layout)) return false;
  // Too few strips would leave rows unread, so the file is refused.
  if (TIFFNumberOfStrips(tif) < (height + rowsPerStrip - 1) / rowsPerStrip) return false;
  std::vector<uint8_t> buffer(stripBytes);
  for (uint32_t y = 0, strip = 0; y < height; y += rowsPerStrip, ++strip) {
    const uint32_t rows = std::min(rowsPerStrip, height - y);
    const tmsize_t want = tmsize_t(rowBytes * rows);
    // The last strip may hold fewer rows; only those are asked for, and a shorter result fails.
    if (TIFFReadEncodedStrip(tif, strip, buffer.data(), want) < want) return false;
    for (uint32_t r = 0; r < rows; ++r)
      Convert(layout, buffer.data() + r * rowBytes, width, image.scanLine(int(y + r)));
  }
  return true;
}

bool ReadTiles(TIFF* tif, const TLayout& layout, QImage& image) {
  const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
  uint32_t tileWidth = 0, tileHeight = 0;
  if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight))
    return false;
  // Zero tile sizes would make the loops below never advance.
  if (tileWidth == 0 || tileHeight == 0) return false;
  const uint64_t tileRowBytes = uint64_t(tileWidth) * layout.Samples * (layout.Bits / 8);
  const uint64_t tileBytes = tileRowBytes * tileHeight;
  // The tile buffer must match libtiff's tile size and stay within the bound.
  if (uint64_t(TIFFTileSize64(tif)) != tileBytes || tileBytes > BufferBound(width, height, layout)) return false;
  std::vector<uint8_t> buffer(tileBytes);
  for (uint32_t y = 0; y < height; y += tileHeight) {
    // Edge tiles are decoded whole, but only the rows and columns inside the picture are copied.
    const uint32_t rows = std::min(tileHeight, height - y);
    for (uint32_t x = 0; x < width; x += tileWidth) {
      const uint32_t columns = std::min(tileWidth, width - x);
      // Sample 0, since the samples are interleaved.
      const ttile_t tile = TIFFComputeTile(tif, x, y, 0, 0);
      if (TIFFReadEncodedTile(tif, tile, buffer.data(), tmsize_t(tileBytes)) < tmsize_t(tileBytes)) return false;
      // Each tile's rows land x pixels into the picture's rows, four bytes per pixel.
      for (uint32_t r = 0; r < rows; ++r)
        Convert(layout, buffer.data() + r * tileRowBytes, columns, image.scanLine(int(y + r)) + size_t(x) * 4);
    }
  }
  return true;
}

// libtiff's RGBA reader, straight into the picture's memory; it gives R, G,
// B, A in memory and premultiplied alpha. Rows come as stored: asked for the
// file's own orientation, it turns nothing.
bool ReadThroughRGBA(TIFF* tif, QImage& image) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return NoteNotSupported(message);
  TIFFRGBAImage reader{};
  // The 1 makes the reader stop at the first error.
  if (!TIFFRGBAImageBegin(&reader, tif, 1, message)) return NoteNotSupported(message);
  reader.req_orientation = reader.orientation;
  const int done = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(image.bits()), uint32_t(image.width()),
                                    uint32_t(image.height()));
  TIFFRGBAImageEnd(&reader);
  // A zero result means the read failed.
  if (!done) return false;
  const size_t count = size_t(image.width()) * size_t(image.height());
  uint8_t* p = image.bits();
  // Swaps R and B to reach the B, G, R, A order and divides out the premultiplied alpha; red is
  // saved before p[0] is overwritten.
  for (size_t i = 0; i < count; ++i, p += 4) {
    const uint8_t r = p[0], a = p[3];
    p[0] = Unpremultiply(p[2], a);
    p[1] = Unpremultiply(p[1], a);
    p[2] = Unpremultiply(r, a);
  }
  return true;
}

// A position in resolution units as whole pixels, when it is one.
std::optional<int64_t> PixelsAt(TIFF* tif, ttag_t positionTag, ttag_t resolutionTag) {
  float position = 0, resolution = 0;
  if (!TIFFGetField(tif, positionTag, &position) || !TIFFGetField(tif, resolutionTag, &resolution))
    return std::nullopt;
  // Example: a position of 1.5 at 300 pixels per unit is 450 pixels.
  const double pixels = std::round(double(position) * double(resolution));
  if (!(pixels >= 0 && pixels < double(int64_t{1} << 31))) return std::nullopt;  // false for NaN
  return int64_t(pixels);
}

// Returns nothing unless the full size and both offsets are present.
std::optional<TPanoCrop> CanvasOf(TIFF* tif, uint32_t width, uint32_t height) {
  uint32_t fullWidth = 0, fullHeight = 0;
  if (!TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth) ||
      !TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullHeight))
    return std::nullopt;
  const std::optional<int64_t> left = PixelsAt(tif, TIFFTAG_XPOSITION, TIFFTAG_XRESOLUTION);
  const std::optional<int64_t> top = PixelsAt(tif, TIFFTAG_YPOSITION, TIFFTAG_YRESOLUTION);
  if (!left || !top) return std::nullopt;
  return TPanoCrop{fullWidth, fullHeight, width, height, *left, *top};
}

bool Read(TSource& source, TBitmap& bitmap, int64_t maxPixels, std::optional<TPanoCrop>* canvas) {
  // Declared before tif, so it outlives the handler that writes to it.
  bool failed = false;
  const TTiffPtr tif = OpenTiff(source, failed);
  // libtiff may report an error while still returning a handle, so the flag is checked too.
  if (!tif || failed) return NoteDamaged(kPlaceHeader);
  uint32_t width = 0, height = 0;
  uint16_t samples = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
    return NoteDamaged(kPlaceHeader);
  // A missing tag takes libtiff's default.
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  // The size is checked before the sample count and before anything is allocated.
  if (!PictureSizeAllowed(width, height, maxPixels)) return false;
  if (samples == 0 || samples > kMaxSamplesPerPixel)
    return NoteNotSupported("TIFF with " + std::to_string(samples) + " samples a pixel");

  // Top-left is kept when the tag is absent.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  const int turn = ValidOrientation(orientation);
  const QSize upright = TurnedSize(QSize(int(width), int(height)), turn);
  QImage image;
  try {
    // Every path reads the rows as stored; the picture laid where the
    // allocator says is the upright one, and one stored on its side is read
    // beside it first.
    image = NewPicture(upright.width(), upright.height());
    // A picture stored on its side is read at its stored size, then turned into the upright one.
    QImage sideways;
    if (SwapsSides(turn)) sideways = NewPicture(int(width), int(height));
    QImage& stored = SwapsSides(turn) ? sideways : image;
    TLayout layout;
    bool read = false;
    // Float pictures go first, since the direct path takes only unsigned samples.
    if (IsFloatTIFF(tif.get()))
      read = ReadFloatTIFF(tif.get(), stored);
    else if (DirectLayout(tif.get(), layout))
      read = TIFFIsTiled(tif.get()) ? ReadTiles(tif.get(), layout, stored) : ReadStrips(tif.get(), layout, stored);
    else
      read = ReadThroughRGBA(tif.get(), stored);
    // The flag catches errors libtiff reported while the path's call still returned success.
    if (!read || failed) return NoteDamaged(kPlacePixels);
    if (SwapsSides(turn))
      TurnInto(sideways, image, turn);
    else
      TurnInPlace(image, turn);
  } catch (const std::bad_alloc&) {
    return NoteReadFailure({TReadFailureKind::OutOfMemory});
  }
  bitmap.SetImage(std::move(image));
  // The canvas is worked out against the upright size and set only after a successful read.
  if (canvas) *canvas = CanvasOf(tif.get(), uint32_t(upright.width()), uint32_t(upright.height()));
  return true;
}

}  // namespace

bool ReadTIFFSamples(TIFF* tif, TTIFFSamples& layout) {
  uint16_t samples = 0, photometric = 0, extraCount = 0;
  uint16_t* extras = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // The extra-sample array belongs to libtiff.
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras);
  // Photometric has no default, so a file without it fails here.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  layout.Samples = samples;
  if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
    layout.Grey = true;
    layout.Inverted = photometric == PHOTOMETRIC_MINISWHITE;
  } else if (photometric != PHOTOMETRIC_RGB) {
    return false;
  }
  const uint16_t colours = layout.Grey ? 1 : 3;
  // Samples must be the colours plus the extra samples exactly; RGB with one extra makes 4.
  if (samples < colours || samples - colours != extraCount) return false;
  // Only the first extra sample decides alpha.
  if (extraCount > 0 && extras) {
    // As libtiff's own RGBA reader: an unspecified extra sample is alpha,
    // premultiplied, only after three colours.
    const uint16_t kind = extras[0];
    // Unspecified extras count as alpha only after three colours, so grey with one unspecified
    // extra sample stays opaque.
    layout.Alpha = kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA ||
                   (kind == EXTRASAMPLE_UNSPECIFIED && samples > 3);
    // Alpha is premultiplied unless the file calls it unassociated, so unspecified alpha is
    // premultiplied too.
    layout.Associated = layout.Alpha && kind != EXTRASAMPLE_UNASSALPHA;
  }
  return true;
}

bool ReadTIFF(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  // The memory source lives only for this call.
  const TMemorySource bytes(data, size);
  TSource source{bytes};
  return Read(source, bitmap, maxPixels, nullptr);
}

bool LoadTIFF(const QString& fileName, TBitmap& bitmap, int64_t maxPixels, std::optional<TPanoCrop>* canvas) {
  const std::unique_ptr<TFileSource> bytes = TFileSource::Open(fileName);
  // An open failure returns false here without a note.
  if (!bytes) return false;
  TSource source{*bytes};
  return Read(source, bitmap, maxPixels, canvas);
}
