/*
 * Builds the synthetic benchmark inputs on disk. The Radiance HDR is written byte by byte with its
 * own run-length packer. One painted RGBA picture is saved as PSD, run-length TGA and JPEG through
 * the program's writers and libjpeg-turbo. MakeBenchFiles picks the folder and writes the four
 * files with the JPEG last, and RemoveBenchFiles deletes the folder unless the caller gave it.
 * Fixed seeds make every run produce the same bytes for the same size.
 */
#include "bench_pictures.h"

#include "uBitmap.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"

#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream state is checked once after the write, so a file that could not be opened and a
  // short write both end here.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Gradient with sparse noise: neighbours are often equal, as in real pictures.
void PaintGradient(TBitmap& bitmap) {
  std::mt19937 random(1);
  TBitmapData data;
  bitmap.Map(TMapAccess::Write, data);
  for (int y = 0; y < data.Height; ++y) {
    uint8_t* row = data.GetScanline(y);
    for (int x = 0; x < data.Width; ++x) {
      const uint32_t noise = random();
      // About one draw in four (low two bits zero) adds a jitter of (noise >> 8 & 7) - 3, that is
      // -3 to +4. The rest stay on the smooth gradient.
      const int jitter = (noise & 3) == 0 ? int(noise >> 8 & 7) - 3 : 0;
      row[4 * x + 0] = uint8_t(std::clamp(x * 256 / data.Width + jitter, 0, 255));
      row[4 * x + 1] = uint8_t(std::clamp(y * 256 / data.Height + jitter, 0, 255));
      row[4 * x + 2] = uint8_t(std::clamp(128 + int(100 * std::sin(x * 0.002 + y * 0.001)) + jitter, 0, 255));
      row[4 * x + 3] = 255;
    }
  }
  bitmap.Unmap(data);
}

// One component of a scanline in the Radiance run-length form.
void PackComponent(const uint8_t* values, int width, std::vector<uint8_t>& out) {
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 127 && values[x + run] == values[x]) ++run;
    // A run of at least four equal bytes is stored as 128 + length and the byte, so five 5s give
    // 133, 5. Shorter runs go into a literal.
    if (run >= 4) {
      out.push_back(uint8_t(128 + run));
      out.push_back(values[x]);
      x += run;
      continue;
    }
    int n = 0;  // literal up to the next run of 4
    while (x + n < width && n < 128) {
      // A literal stops where four equal bytes begin, so they get a run code. For 5,5,5,5,5,7 the
      // trailing 7 becomes the literal 1, 7.
      if (x + n + 3 < width && values[x + n] == values[x + n + 1] && values[x + n] == values[x + n + 2] &&
          values[x + n] == values[x + n + 3])
        break;
      ++n;
    }
    out.push_back(uint8_t(n));
    out.insert(out.end(), values + x, values + x + n);
    x += n;
  }
}

std::vector<uint8_t> MakeHdr(int width, int height) {
  std::string head = "#?RADIANCE\n# benchmark picture\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y " +
                     std::to_string(height) + " +X " + std::to_string(width) + "\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  std::mt19937 random(2);
  std::vector<uint8_t> planes(4 * size_t(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double noise = (random() & 0xFFFF) / 65536.0 * 0.02;
      const double rgb[3] = {0.05 + 8.0 * x / width + noise, 0.02 + 3.0 * y / height + noise,
                             0.5 + 0.4 * std::sin(x * 0.002) + noise};
      const double top = std::max({rgb[0], rgb[1], rgb[2]});
      int e;
      // frexp splits the largest component into a mantissa in [0.5, 1) and an exponent e, and this
      // scale puts that component at mantissa * 256. For top = 3.0: mantissa 0.75, e = 2, scale
      // 64, so 3.0 becomes 192 and the exponent byte 130.
      const double scale = std::frexp(top, &e) * 256.0 / top;
      // Each row is kept as four planes of width bytes (three components, then the exponent),
      // since each plane is packed separately.
      for (int c = 0; c < 3; ++c) planes[size_t(c) * width + x] = uint8_t(rgb[c] * scale);
      planes[3 * size_t(width) + x] = uint8_t(e + 128);
    }
    // Each scanline begins with 2, 2 and the width in two bytes, high byte first, marking it as
    // run-length coded.
    out.insert(out.end(), {2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)});
    for (int c = 0; c < 4; ++c) PackComponent(&planes[size_t(c) * width], width, out);
  }
  return out;
}

std::vector<uint8_t> MakeJpeg(const TBitmap& bitmap) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const QImage& image = bitmap.Image();
  if (tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRA,
                  &jpeg, &size, TJSAMP_420, 90, 0) != 0)
    throw std::runtime_error(tjGetErrorStr2(handle));
  std::vector<uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

}  // namespace

TBenchFiles MakeBenchFiles(int width, int height, const char* keepDir) {
  TBenchFiles files;
  // mkdtemp replaces the trailing X characters in place, so the pattern must be a writable array;
  // it then holds the folder's path.
  char pattern[] = "/tmp/orbel_bench_XXXXXX";
  if (keepDir) {
    files.Dir = keepDir;
    files.Keep = true;
    std::filesystem::create_directories(files.Dir);
  } else {
    if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    files.Dir = pattern;
  }
  files.Hdr = files.Dir + "/bench.hdr";
  files.Psd = files.Dir + "/bench.psd";
  files.Tga = files.Dir + "/bench.tga";
  files.Jpeg = files.Dir + "/bench.jpg";

  // The JPEG is written last, so its presence in a kept folder means all four files exist and
  // nothing is rewritten.
  if (files.Keep && std::filesystem::exists(files.Jpeg)) return files;  // made by an earlier run
  WriteFile(files.Hdr, MakeHdr(width, height));
  TBitmap picture(width, height);
  PaintGradient(picture);
  std::vector<uint8_t> bytes;
  if (!WritePSD(picture, bytes)) throw std::runtime_error("PSD");
  WriteFile(files.Psd, bytes);
  TTGAParamsVals params;
  params.TGA_Compressed = true;  // 24-bit run-length
  if (!WriteTGA(picture, params, bytes)) throw std::runtime_error("TGA");
  WriteFile(files.Tga, bytes);
  WriteFile(files.Jpeg, MakeJpeg(picture));
  return files;
}

void RemoveBenchFiles(const TBenchFiles& files) {
  if (!files.Keep) std::filesystem::remove_all(files.Dir);
}
