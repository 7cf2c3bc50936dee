// The folder list of a big tree against `find DIR -type f | sort -V` on the
// same tree in the same run; prints the ratio of the median times.

#include "bRatioReporter.h"
#include "uFileList.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int Folders = 1000;         // 10 groups of 100
constexpr int FilesPerFolder = 100;   // 100,000 files in all, the opened one included
const char* const Extensions[] = {".jpg", ".JPG", ".jpeg", ".png", ".bmp", ".psd", ".hdr", ".mp4"};

// The generated tree, made once and removed at exit.
class TBenchTree {
 public:
  TBenchTree() {
    std::string pattern = (fs::temp_directory_path() / "orbel-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern in place, so FRoot gets the folder it really made. A
    // failure throws before any file exists.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern + '/';
    FOpened = FRoot + "pano 1.jpg";
    Create(FOpened);
    // n counts the files made so far. The bound stops at 100,000 in all, so the last folder, "Trip
    // 9/day99", gets 99 files instead of 100.
    int n = 1;  // the opened file counts
    for (int f = 0; f < Folders; ++f) {
      // Folder f becomes "Trip f/100/day f%100/", so f = 523 lands in "Trip 5/day23/".
      const std::string folder = FRoot + "Trip " + std::to_string(f / 100) + "/day" + std::to_string(f % 100) + '/';
      fs::create_directories(folder);
      // Names start with "img" when i is a multiple of 3 and "IMG_" otherwise, then i * 7919 %
      // 1000, '_', i and the extension picked by i % 8. So i = 4 gives "IMG_676_4.bmp" and i = 3
      // gives "img757_3.png".
      for (int i = 0; i < FilesPerFolder && n < Folders * FilesPerFolder; ++i, ++n)
        Create(folder + (i % 3 ? "IMG_" : "img") + std::to_string(i * 7919 % 1000) + '_' + std::to_string(i) +
               Extensions[i % 8]);
    }
  }
  ~TBenchTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
  }
  const std::string& Root() const { return FRoot; }
  const std::string& Opened() const { return FOpened; }

 private:
  static void Create(const std::string& path) {
    // Makes an empty file and closes it at once; a failed open throws with the path in the
    // message.
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    close(fd);
  }
  std::string FRoot;
  std::string FOpened;
};

// main sets this before any benchmark runs, and both benchmarks dereference it.
TBenchTree* Tree = nullptr;

void BM_MakeFileList(benchmark::State& state) {
  TFileList list;
  for (auto _ : state) {
    list.MakeFileList(Tree->Opened());
    benchmark::DoNotOptimize(list.Files().data());
  }
  // The count comes from the last iteration's list, so a run that lists too few files shows it
  // beside its time.
  state.counters["files"] = static_cast<double>(list.Files().size());
}

void BM_FindSortV(benchmark::State& state) {
  const std::string command = "find '" + Tree->Root() + "' -type f | sort -V > /dev/null";
  for (auto _ : state) {
    // A nonzero exit status of the shell pipeline marks the run as failed.
    if (std::system(command.c_str()) != 0) state.SkipWithError("find | sort -V failed");
  }
}

// Three iterations in each of five repetitions. With more than one repetition, the reporter keeps
// the median aggregate.
BENCHMARK(BM_MakeFileList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_FindSortV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TBenchTree tree;
  Tree = &tree;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Time gives 0 for a benchmark that did not run, for example one left out by --benchmark_filter,
  // so the ratio is printed only when both ran.
  const double ours = reporter.Time("BM_MakeFileList"), peer = reporter.Time("BM_FindSortV");
  if (ours > 0 && peer > 0)
    std::printf("MakeFileList / (find -type f | sort -V), 100,000 files in 1,000 folders: %.2fx (goal <= 1.0x)\n",
                ours / peer);
  return 0;
}
