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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 8192, kHeight = 4096;

TBenchFiles gFiles;

// Keeps the fastest repetition of each benchmark for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // For each benchmark name, the lowest real and CPU time per iteration over its repetitions.
  std::map<std::string, double> Best, BestCpu;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows and failed runs are skipped, so a failed decode never becomes the best
      // time.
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

// Each decoder reads one whole file from disk, as the viewer does, and says
// whether it got the picture.
using TDecode = bool (*)(const std::string& file);

// Each call builds and drops its own bitmap, so making the output is inside the timing, as it is
// for the peers.
bool OrbelHdr(const std::string& file) {
  TBitmap bitmap;
  return LoadHDR(QString::fromStdString(file), bitmap);
}
bool OrbelPsd(const std::string& file) {
  TBitmap bitmap;
  return LoadPSD(QString::fromStdString(file), bitmap);
}
bool OrbelTga(const std::string& file) {
  TBitmap bitmap;
  QString author;
  return LoadTGA(QString::fromStdString(file), bitmap, author);
}
bool OrbelJpeg(const std::string& file) {
  TFMXBitmapEx bitmap;
  return bitmap.LoadFromFileEx(QString::fromStdString(file));
}
bool StbHdr(const std::string& file) {
  int w, h, n;
  // Asks stb for three float channels whatever the file holds. The pointer is freed before the
  // return, which only compares it with null.
  float* pixels = stbi_loadf(file.c_str(), &w, &h, &n, 3);
  stbi_image_free(pixels);
  return pixels != nullptr;
}
bool Stb(const std::string& file) {  // PSD and TGA
  int w, h, n;
  // Forces four 8-bit channels, the same request for PSD and TGA.
  stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
  stbi_image_free(pixels);
  return pixels != nullptr;
}
bool TurboJpeg(const std::string& file) {
  static const tjhandle handle = tjInitDecompress();  // made once, outside the timing
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // Opening at the end makes tellg the file size. A failed tellg gives -1, which the max turns
  // into an empty buffer.
  std::vector<unsigned char> jpeg(size_t(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(jpeg.data()), std::streamsize(jpeg.size()))) return false;
  int w, h, sub, space;
  // The header gives the size of the output buffer: 8192 × 4096 × 4 bytes is 128 MiB of BGRA.
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &w, &h, &sub, &space) != 0) return false;
  std::vector<unsigned char> bgra(size_t(w) * size_t(h) * 4);
  return tjDecompress2(handle, jpeg.data(), jpeg.size(), bgra.data(), w, w * 4, h, TJPF_BGRA, 0) == 0;
}

// RegisterBenchmark hands over the decoder and a pointer into gFiles. The pointer is read on each
// iteration, so it sees the names MakeBenchFiles stored.
void Run(benchmark::State& state, TDecode decode, const std::string* file) {
  for (auto _ : state)
    if (!decode(*file)) state.SkipWithError("decode failed");
}

// On Linux, ru_maxrss is the process's peak resident size in KiB. It never goes down, so a load's
// peak shows as the growth across the load.
long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Child mode: one load, then the growth of the peak resident size.
int MeasurePeak(const std::string& what, const std::string& file) {
  // The child is a fresh process, so no earlier decode in the benchmarks has raised this starting
  // peak.
  const long before = MaxRssKiB();
  // Any name other than "orbel" takes the stb path.
  if (what == "orbel") {
    TBitmap bitmap;
    LoadHDR(QString::fromStdString(file), bitmap);
  } else {
    int w, h, n;
    stbi_image_free(stbi_loadf(file.c_str(), &w, &h, &n, 3));
  }
  // These two numbers are what the parent's fscanf reads.
  std::printf("%ld %ld\n", before, MaxRssKiB());
  return 0;
}

double ChildPeakMiB(const char* self, const char* what, long& baseKiB) {
  // Runs this same program in child mode, so each load gets a process of its own.
  const std::string command = std::string(self) + " --peak " + what + " " + gFiles.Hdr;
  FILE* pipe = popen(command.c_str(), "r");
  long before = 0, after = 0;
  // -1 marks a child that could not be started or did not print two numbers.
  if (!pipe || std::fscanf(pipe, "%ld %ld", &before, &after) != 2) return -1;
  pclose(pipe);
  baseKiB = before;
  // For example, before 40960 KiB and after 450560 KiB give 400 MiB.
  return (after - before) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode is checked before the Qt application and the benchmark library are set up, so the
  // child does only the one load.
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return MeasurePeak(argv[2], argv[3]);
  QCoreApplication app(argc, argv);  // Qt's image plugins
  benchmark::Initialize(&argc, argv);
  std::printf("Making %d x %d pictures...\n", kWidth, kHeight);
  gFiles = MakeBenchFiles(kWidth, kHeight, std::getenv("ORBEL_BENCH_KEEP"));

  // Each peer reads the same file as the reader it is compared with.
  const struct {
    const char* name;
    TDecode decode;
    const std::string* file;
  } benches[] = {{"HDR_orbel", OrbelHdr, &gFiles.Hdr},   {"HDR_stb_float", StbHdr, &gFiles.Hdr},
                 {"PSD_orbel", OrbelPsd, &gFiles.Psd},   {"PSD_stb", Stb, &gFiles.Psd},
                 {"TGA_orbel", OrbelTga, &gFiles.Tga},   {"TGA_stb", Stb, &gFiles.Tga},
                 {"JPEG_orbel", OrbelJpeg, &gFiles.Jpeg}, {"JPEG_tjDecompress2", TurboJpeg, &gFiles.Jpeg}};
  // Three iterations in each of three repetitions; the reporter keeps the fastest repetition.
  for (const auto& b : benches)
    benchmark::RegisterBenchmark(b.name, Run, b.decode, b.file)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(3);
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
  // A pair is printed only when both have a best time. For example, 120 ms against 150 ms prints
  // 0.800x.
  for (const auto& r : ratios)
    if (reporter.Best.count(r.ours) && reporter.Best.count(r.peer))
      std::printf("  %-10s %.3fx of %-18s (CPU time %.3fx)  [<= %.2fx]\n", r.ours,
                  reporter.Best[r.ours] / reporter.Best[r.peer], r.peer,
                  reporter.BestCpu[r.ours] / reporter.BestCpu[r.peer], r.goal);

  // Both calls write base, so the start printed is the stb child's.
  long base = 0;
  const double ours = ChildPeakMiB(argv[0], "orbel", base);
  const double stb = ChildPeakMiB(argv[0], "stb", base);
  // One picture at 4 bytes per pixel: 8192 × 4096 × 4 / 2^20 = 128 MiB.
  const double output = double(kWidth) * kHeight * 4 / (1 << 20);
  std::printf("\nHDR peak memory above a %.0f MiB start: orbel %.0f MiB (%.2fx the %.0f MiB bitmap, goal < 3x),"
              " stb float %.0f MiB\n",
              base / 1024.0, ours, ours / output, output, stb);
  RemoveBenchFiles(gFiles);
  return 0;
}
