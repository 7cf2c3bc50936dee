// 16-bit TIFF reading against libtiff's own TIFFReadRGBAImage of the same
// 8192 x 4096 picture, side by side (goal: at most 1.3x), uncompressed and
// LZW with prediction. The files are written here by libtiff.
#include "uFMXTIFF.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Three 16-bit samples per pixel make 192 MiB of raw data per file.
constexpr uint32_t kWidth = 8192, kHeight = 4096;

// A gradient with a little noise, 16-bit RGB, 64 rows a strip.
bool WriteTiff(const std::string& path, uint16_t compression) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // Predictor 2 is horizontal differencing, which suits the smooth gradient; the uncompressed file
  // goes without it.
  if (compression != COMPRESSION_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, 2);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  std::vector<uint16_t> row(size_t(kWidth) * 3);
  uint32_t state = 1;
  bool ok = true;
  for (uint32_t y = 0; y < kHeight && ok; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // A linear congruential step gives cheap, repeatable noise. Bits 28 to 31 add 0 to 15 to
      // red, and bits 24 to 27 add 0 to 15 to green.
      state = state * 1664525u + 1013904223u;
      row[3 * x] = uint16_t(x * 8 + (state >> 28));
      row[3 * x + 1] = uint16_t(y * 16 + (state >> 24 & 15));
      row[3 * x + 2] = uint16_t((x + y) * 4);
    }
    // TIFFWriteScanline returns 1 on success. The first failure ends the loop, but the file is
    // still closed.
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  return ok;
}

bool Orbel(const std::string& file) {
  TBitmap bitmap;
  return LoadTIFF(QString::fromStdString(file), bitmap);
}

bool Libtiff(const std::string& file) {
  // The 'm' mode flag turns off memory mapping, so libtiff reads the file with ordinary reads.
  TIFF* tif = TIFFOpen(file.c_str(), "rm");
  if (!tif) return false;
  // The 128 MiB RGBA raster is allocated on every call, so its cost is part of the peer's time.
  std::vector<uint32_t> raster(size_t(kWidth) * kHeight);
  // Top-left orientation with stop-on-error set; only a return of 1 counts as a good read.
  const int ok = TIFFReadRGBAImageOriented(tif, kWidth, kHeight, raster.data(), ORIENTATION_TOPLEFT, 1);
  TIFFClose(tif);
  return ok == 1;
}

using TRead = bool (*)(const std::string&);

void Run(benchmark::State& state, TRead read, std::string file) {
  // Each iteration reads the whole file, and a failed read reports the benchmark as an error.
  for (auto _ : state)
    if (!read(file)) state.SkipWithError("read failed");
}

class TBest : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        const double t = run.GetAdjustedRealTime();
        // Entries are keyed by the name before the first '/', so all repetitions of a benchmark
        // share one entry. operator[] starts it at 0, which counts as empty.
        double& best = Best[run.benchmark_name().substr(0, run.benchmark_name().find('/'))];
        if (best == 0 || t < best) best = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Best;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  QTemporaryDir dir;
  const std::string none = dir.filePath(QStringLiteral("none.tif")).toStdString();
  const std::string lzw = dir.filePath(QStringLiteral("lzw.tif")).toStdString();
  std::printf("Writing 16-bit %u x %u TIFFs...\n", kWidth, kHeight);
  // Both files are written before any timing, and a failure of either ends the program with 1.
  if (!WriteTiff(none, COMPRESSION_NONE) || !WriteTiff(lzw, COMPRESSION_LZW)) return 1;
  const struct {
    const char* name;
    TRead read;
    const std::string* file;
  } benches[] = {{"TIFF16_none_orbel", Orbel, &none},
                 {"TIFF16_none_TIFFReadRGBAImage", Libtiff, &none},
                 {"TIFF16_lzw_orbel", Orbel, &lzw},
                 {"TIFF16_lzw_TIFFReadRGBAImage", Libtiff, &lzw}};
  // Two reads per repetition and three repetitions; the ratios use the fastest repetition's time
  // per read.
  for (const auto& b : benches)
    benchmark::RegisterBenchmark(b.name, Run, b.read, *b.file)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
  TBest reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (fastest repetition, wall time; goal <= 1.30x):\n");
  for (const char* kind : {"none", "lzw"}) {
    const std::string ours = std::string("TIFF16_") + kind + "_orbel";
    const std::string peer = std::string("TIFF16_") + kind + "_TIFFReadRGBAImage";
    // A peer without a result leaves 0 here, and its ratio line is skipped.
    if (reporter.Best[peer] > 0)
      std::printf("  16-bit %-5s %.3fx of TIFFReadRGBAImage\n", kind, reporter.Best[ours] / reporter.Best[peer]);
  }
  return 0;
}
