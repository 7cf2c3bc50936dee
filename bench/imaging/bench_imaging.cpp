// Decoding speed of the readers against their peers, as ratios measured side
// by side, and the peak memory of an HDR load (in a fresh child process).
#include "bench_pictures.h"
#include "uFMXBitmapEx.h"
#include "uFMXHDR.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 8192, kHeight = 4096;

TBenchFiles gFiles;

// Keeps the fastest repetition of each benchmark for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Best, BestCpu;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      if (!Best.count(name) || t < Best[name]) Best[name] = t;
      const double cpu = run.GetAdjustedCPUTime();
      if (!BestCpu.count(name) || cpu < BestCpu[name]) BestCpu[name] = cpu;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void Check(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError("decode failed");
}

void OrbelHdr(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap bitmap;
    Check(state, LoadHDR(QString::fromStdString(gFiles.Hdr), bitmap));
  }
}
void StbHdr(benchmark::State& state) {
  for (auto _ : state) {
    int w, h, n;
    float* pixels = stbi_loadf(gFiles.Hdr.c_str(), &w, &h, &n, 3);
    Check(state, pixels != nullptr);
    stbi_image_free(pixels);
  }
}
void OrbelPsd(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap bitmap;
    Check(state, LoadPSD(QString::fromStdString(gFiles.Psd), bitmap));
  }
}
void StbPsd(benchmark::State& state) {
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* pixels = stbi_load(gFiles.Psd.c_str(), &w, &h, &n, 4);
    Check(state, pixels != nullptr);
    stbi_image_free(pixels);
  }
}
void OrbelTga(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap bitmap;
    QString author;
    Check(state, LoadTGA(QString::fromStdString(gFiles.Tga), bitmap, author));
  }
}
void StbTga(benchmark::State& state) {
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* pixels = stbi_load(gFiles.Tga.c_str(), &w, &h, &n, 4);
    Check(state, pixels != nullptr);
    stbi_image_free(pixels);
  }
}
void OrbelJpeg(benchmark::State& state) {
  for (auto _ : state) {
    TFMXBitmapEx bitmap;
    Check(state, bitmap.LoadFromFileEx(QString::fromStdString(gFiles.Jpeg)));
  }
}
void TurboJpeg(benchmark::State& state) {
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    std::ifstream in(gFiles.Jpeg, std::ios::binary);
    const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int w, h, sub, space;
    tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &w, &h, &sub, &space);
    std::vector<unsigned char> bgra(size_t(w) * size_t(h) * 4);
    Check(state, tjDecompress2(handle, jpeg.data(), jpeg.size(), bgra.data(), w, w * 4, h, TJPF_BGRA, 0) == 0);
  }
  tjDestroy(handle);
}

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Child mode: one load, then the growth of the peak resident size.
int MeasurePeak(const std::string& what, const std::string& file) {
  const long before = MaxRssKiB();
  if (what == "orbel") {
    TBitmap bitmap;
    LoadHDR(QString::fromStdString(file), bitmap);
  } else {
    int w, h, n;
    stbi_image_free(stbi_loadf(file.c_str(), &w, &h, &n, 3));
  }
  std::printf("%ld %ld\n", before, MaxRssKiB());
  return 0;
}

double ChildPeakMiB(const char* self, const char* what, long& baseKiB) {
  const std::string command = std::string(self) + " --peak " + what + " " + gFiles.Hdr;
  FILE* pipe = popen(command.c_str(), "r");
  long before = 0, after = 0;
  if (!pipe || std::fscanf(pipe, "%ld %ld", &before, &after) != 2) return -1;
  pclose(pipe);
  baseKiB = before;
  return (after - before) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return MeasurePeak(argv[2], argv[3]);
  QCoreApplication app(argc, argv);  // Qt's image plugins
  benchmark::Initialize(&argc, argv);
  std::printf("Making %d x %d pictures...\n", kWidth, kHeight);
  gFiles = MakeBenchFiles(kWidth, kHeight, std::getenv("ORBEL_BENCH_KEEP"));

  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } benches[] = {{"HDR_orbel", OrbelHdr}, {"HDR_stb_float", StbHdr}, {"PSD_orbel", OrbelPsd},
                 {"PSD_stb", StbPsd},     {"TGA_orbel", OrbelTga},  {"TGA_stb", StbTga},
                 {"JPEG_orbel", OrbelJpeg}, {"JPEG_tjDecompress2", TurboJpeg}};
  for (const auto& b : benches)
    benchmark::RegisterBenchmark(b.name, b.run)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Wall time is the measure; CPU time is shown too, as the machine is shared.
  std::printf("\nRatios (fastest repetition, lower is better; goal in brackets):\n");
  const struct {
    const char *ours, *peer;
    double goal;
  } ratios[] = {{"HDR_orbel", "HDR_stb_float", 1.0},
                {"PSD_orbel", "PSD_stb", 1.0},
                {"TGA_orbel", "TGA_stb", 1.0},
                {"JPEG_orbel", "JPEG_tjDecompress2", 1.15}};
  for (const auto& r : ratios)
    if (reporter.Best.count(r.ours) && reporter.Best.count(r.peer))
      std::printf("  %-10s %.3fx of %-18s (CPU time %.3fx)  [<= %.2fx]\n", r.ours,
                  reporter.Best[r.ours] / reporter.Best[r.peer], r.peer,
                  reporter.BestCpu[r.ours] / reporter.BestCpu[r.peer], r.goal);

  long base = 0;
  const double ours = ChildPeakMiB(argv[0], "orbel", base);
  const double stb = ChildPeakMiB(argv[0], "stb", base);
  const double output = double(kWidth) * kHeight * 4 / (1 << 20);
  std::printf("\nHDR peak memory above a %.0f MiB start: orbel %.0f MiB (%.2fx the %.0f MiB bitmap, goal < 3x),"
              " stb float %.0f MiB\n",
              base / 1024.0, ours, ours / output, output, stb);
  RemoveBenchFiles(gFiles);
  return 0;
}
