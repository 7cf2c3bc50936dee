// What reading the panorama tags adds to opening an 8K JPEG: the tags read
// and the picture decoded, against the same picture without XMP decoded
// alone (goal: at most 1.02x), and the tag read on its own, also of a phone
// photo's megabytes of extended XMP that carry no GPano.
#include "bRatioReporter.h"
#include "uFMXBitmapEx.h"
#include "uPanoXMP.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 8192, kHeight = 4096;

// An APP1 segment is FF E1, then a big-endian length that counts its own two bytes and the payload
// but not the marker. A 100-byte payload gives 102, written as 00 66. Since the length has 16
// bits, the payload can be at most 65533 bytes.
std::string Segment(const std::string& payload) {
  const size_t length = payload.size() + 2;
  return std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + payload;
}

// Big-endian, most significant byte first: 65400 becomes 00 00 FF 78.
std::string BE32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Packet(const std::string& description) {
  // The 2048 spaces pad the packet before its end marker.
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
         description + "</rdf:RDF></x:xmpmeta>" + std::string(2048, ' ') + "<?xpacket end='w'?>";
}

// A phone's packet: the crop, the pose and the view in the standard packet;
// with extended, a few MiB of base64-like data in the extension.
std::string XMPSegments(bool extended) {
  const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
  std::string main = Packet(
      "<rdf:Description rdf:about='' xmlns:GPano='http://ns.google.com/photos/1.0/panorama/' "
      "xmlns:xmpNote='http://ns.adobe.com/xmp/note/'" +
      std::string(extended ? " xmpNote:HasExtendedXMP='" + guid + "'" : "") +
      "><GPano:ProjectionType>equirectangular</GPano:ProjectionType>"
      "<GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>"
      "<GPano:FullPanoWidthPixels>8192</GPano:FullPanoWidthPixels>"
      "<GPano:FullPanoHeightPixels>4096</GPano:FullPanoHeightPixels>"
      "<GPano:CroppedAreaImageWidthPixels>8192</GPano:CroppedAreaImageWidthPixels>"
      "<GPano:CroppedAreaImageHeightPixels>4096</GPano:CroppedAreaImageHeightPixels>"
      "<GPano:CroppedAreaLeftPixels>0</GPano:CroppedAreaLeftPixels>"
      "<GPano:CroppedAreaTopPixels>0</GPano:CroppedAreaTopPixels>"
      "<GPano:PoseHeadingDegrees>123.4</GPano:PoseHeadingDegrees>"
      "<GPano:InitialViewHeadingDegrees>200</GPano:InitialViewHeadingDegrees></rdf:Description>");
  // The namespace is followed by a NUL inside the segment, so the string is built with an explicit
  // length of 29: 28 characters and the NUL. Building it from the pointer alone would stop before
  // the NUL.
  std::string segments = Segment(std::string("http://ns.adobe.com/xap/1.0/\0", 29) + main);
  if (!extended) return segments;
  // 4 << 20 is 4,194,304 characters. Each is picked from the 64-character alphabet at index (i *
  // 7919) % 64, so i = 1 takes index 47.
  std::string data(4 << 20, 'A');
  for (size_t i = 0; i < data.size(); ++i) data[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7919) % 64];
  const std::string extension = Packet("<rdf:Description rdf:about='' xmlns:GDepth='http://ns.google.com/photos/1.0/depthmap/' "
                                       "GDepth:Data='" + data + "'/>");
  // Each extension segment's payload is 35 + 32 + 4 + 4 + 65400 = 65475 bytes, under the 65533
  // that Segment's length allows.
  constexpr size_t kChunk = 65400;
  // Every chunk carries the guid, the whole extension's length and its own offset. With just over
  // 4 MiB this makes 65 segments, because 64 chunks cover only 4,185,600 bytes.
  for (size_t offset = 0; offset < extension.size(); offset += kChunk)
    segments += Segment(std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid +
                        BE32(static_cast<uint32_t>(extension.size())) + BE32(static_cast<uint32_t>(offset)) +
                        extension.substr(offset, kChunk));
  return segments;
}

struct TFiles {
  QString Plain, Tagged, Extended;
};

bool Write(const QString& name, const std::string& bytes) {
  QFile file(name);
  // True only when the file opens and every byte is written.
  return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// A smooth gradient with noise, as JPEG at quality 90; the tagged copies have
// their APP1 segments right after the start-of-image marker.
bool MakeFiles(const QTemporaryDir& dir, TFiles& files) {
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  // Seed 1 gives the same picture, and so the same files, on every run.
  QRandomGenerator random(1);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const int noise = static_cast<int>(random.bounded(24));
      // Each channel is a gradient plus noise from 0 to 23, wrapped to 8 bits. At x = 4096, y = 0
      // with noise 0, red is 4096 * 255 / 8192 = 127, green is 0 and blue is 4096 & 255 = 0.
      row[x] = qRgb((x * 255 / kWidth + noise) & 255, (y * 255 / kHeight + noise) & 255, (x + y + noise) & 255);
    }
  }
  files.Plain = dir.filePath(QStringLiteral("plain.jpg"));
  files.Tagged = dir.filePath(QStringLiteral("tagged.jpg"));
  files.Extended = dir.filePath(QStringLiteral("extended.jpg"));
  if (!picture.save(files.Plain, "JPEG", 90)) return false;
  QFile plain(files.Plain);
  if (!plain.open(QIODevice::ReadOnly)) return false;
  const std::string bytes = plain.readAll().toStdString();
  // The first two bytes are the start-of-image marker. The segments go right after it and the rest
  // follows unchanged, so both tagged files share the plain file's picture data.
  return Write(files.Tagged, bytes.substr(0, 2) + XMPSegments(false) + bytes.substr(2)) &&
         Write(files.Extended, bytes.substr(0, 2) + XMPSegments(true) + bytes.substr(2));
}

TFiles gFiles;

void DecodePlain(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh bitmap each iteration, so every pass decodes into a new one.
    TFMXBitmapEx bitmap;
    if (!bitmap.LoadFromFileEx(gFiles.Plain)) state.SkipWithError("decode failed");
  }
}

void TagsAndDecodeTagged(benchmark::State& state) {
  for (auto _ : state) {
    // The tag read and the decode each open the file, and both are inside the time compared with
    // DecodePlain.
    const TPanoMetadata metadata = ReadPictureMetadata(gFiles.Tagged);
    // A missing crop means the tags were not read, so the run is marked failed instead of timing a
    // read that found nothing.
    if (!metadata.Crop) state.SkipWithError("no crop read");
    TFMXBitmapEx bitmap;
    if (!bitmap.LoadFromFileEx(gFiles.Tagged)) state.SkipWithError("decode failed");
  }
}

// One function serves both tagged files through the pointer given at registration.
void TagsOnly(benchmark::State& state, const QString* file) {
  for (auto _ : state) {
    const TPanoMetadata metadata = ReadPictureMetadata(*file);
    if (!metadata.Crop) state.SkipWithError("no crop read");
  }
}

// The ratio measured in pairs, the order alternating: each pair sees about
// the same load of the shared machine, so the median of the pairs' ratios
// is steadier than a ratio of two separate runs.
double PairedRatio(int pairs) {
  using TClock = std::chrono::steady_clock;
  // Seconds of steady-clock time for one call of work.
  const auto timed = [](auto&& work) {
    const auto start = TClock::now();
    work();
    return std::chrono::duration<double>(TClock::now() - start).count();
  };
  const auto plain = [] {
    TFMXBitmapEx bitmap;
    bitmap.LoadFromFileEx(gFiles.Plain);
  };
  const auto tagged = [] {
    const TPanoMetadata metadata = ReadPictureMetadata(gFiles.Tagged);
    // DoNotOptimize keeps the tag read from being dropped as unused.
    benchmark::DoNotOptimize(metadata);
    TFMXBitmapEx bitmap;
    bitmap.LoadFromFileEx(gFiles.Tagged);
  };
  std::vector<double> ratios;
  for (int i = 0; i < pairs; ++i) {
    double a = 0, b = 0;
    // Even pairs time plain first and odd pairs time tagged first, so neither one is always the
    // second.
    if (i % 2 == 0) {
      a = timed(plain);
      b = timed(tagged);
    } else {
      b = timed(tagged);
      a = timed(plain);
    }
    // Tagged over plain: 0.505 s against 0.500 s gives 1.01.
    ratios.push_back(b / a);
  }
  std::sort(ratios.begin(), ratios.end());
  // With 15 pairs, the median is the eighth smallest ratio, at index 7.
  return ratios[ratios.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // Qt's image plugins
  // Repetitions of the two decodes interleaved, so that the load of a shared
  // machine falls on both alike.
  std::vector<char*> arguments(argv, argv + argc);
  // Initialize takes char**, so the flag is a writable array. It goes right after the program
  // name, ahead of the flags from the command line.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  // Initialize may remove the flags it consumes, which is why it gets a count of its own.
  benchmark::Initialize(&count, arguments.data());
  QTemporaryDir dir;
  std::printf("Making %d x %d JPEGs...\n", kWidth, kHeight);
  if (!dir.isValid() || !MakeFiles(dir, gFiles)) {
    std::fprintf(stderr, "cannot write the pictures\n");
    return 1;
  }
  // ReportAggregatesOnly passes only aggregate rows to the reporter, whose Time keeps the median
  // of the seven repetitions.
  benchmark::RegisterBenchmark("JPEG8K_decode_plain", DecodePlain)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("JPEG8K_tags_and_decode_tagged", TagsAndDecodeTagged)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);
  // No fixed iteration count: the library picks one for these microsecond-scale reads.
  benchmark::RegisterBenchmark("Tags_only", TagsOnly, &gFiles.Tagged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("Tags_only_4MiB_extended", TagsOnly, &gFiles.Extended)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Time is 0 for a benchmark left out by a filter, hence the check on plain before dividing.
  const double plain = reporter.Time("JPEG8K_decode_plain");
  const double tagged = reporter.Time("JPEG8K_tags_and_decode_tagged");
  if (plain > 0)
    std::printf("\nTags + decode of the tagged JPEG: %.4fx the plain decode (median; goal <= 1.02x)\n", tagged / plain);
  // Runs outside the library after the benchmarks: 15 pairs are 30 more decodes.
  std::printf("Paired (15 pairs, median of the ratios): %.4fx\n", PairedRatio(15));
  std::printf("Tags alone: %.0f us; with 4 MiB of extended XMP: %.0f us\n", reporter.Time("Tags_only"),
              reporter.Time("Tags_only_4MiB_extended"));
  return 0;
}
