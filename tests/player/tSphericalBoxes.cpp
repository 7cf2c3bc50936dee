// The spherical-video tags of MP4 movies. A small movie made by ffmpeg (a
// sound track first, then the video track) is tagged here by a box writer
// that puts Spherical Video V2 boxes into the video sample entry, or a V1
// uuid box into the track, and grows the sizes of the boxes around them.
#include "tMovies.h"
#include "uFileName.h"
#include "uSphericalBoxes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 0.3 s of sound and of 64 x 32 video, the sound track first; the movie box
// follows the media data, so boxes can grow without moving any sample.
QString BaseMovie() {
  // The finished movie is kept under a fixed name in the shared test-movie folder, so ffmpeg runs
  // only when no earlier test program made it; changing the recipe needs a new name.
  const QString target = TestMovies::Folder() + QStringLiteral("/spherical-base-1.mp4");
  if (QFile::exists(target)) return target;
  // Without ffmpeg, or without the folder, the result is empty, and the callers' assertions report
  // it.
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() || !QDir().mkpath(TestMovies::Folder()))
    return {};
  // The scratch folder sits inside the shared folder, so the finished file is only renamed into
  // place and no program ever reads a half-written movie.
  QTemporaryDir work(TestMovies::Folder() + QStringLiteral("/make-XXXXXX"));
  const QString out = work.filePath(QStringLiteral("base.mp4"));
  QProcess ffmpeg;
  // Input 0 is a sine tone and input 1 a test pattern; mapping the sound first makes the sound the
  // first trak box and the video the second, which is what "trak:1" in the paths below relies on.
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-nostdin", "-f", "lavfi", "-i", "sine=d=0.3", "-f", "lavfi", "-i",
                "testsrc=size=64x32:rate=10:d=0.3", "-map", "0:a", "-map", "1:v", "-c:v", "libx264", "-preset",
                "ultrafast", "-c:a", "aac", out});
  // Waits up to one minute; a timeout, crash or non-zero exit code all give an empty name.
  if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
    return {};
  QFile::rename(out, target);  // fails only when another test program was quicker
  // Whichever program's rename won, the target now exists and holds the same recipe.
  return QFile::exists(target) ? target : QString();
}

// Reads the whole file as raw bytes; an unopenable or empty name yields an empty string, which
// Tagged treats as failure.
std::string Contents(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Writes the low `bytes` bytes of v, most significant first. For example BE(0x0102, 4) gives the
// bytes 00 00 01 02.
std::string BE(uint64_t v, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// Reads a big-endian 32-bit value; the caller must make sure at + 4 does not pass the end of data.
uint32_t GetBE32(const std::string& data, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 | static_cast<uint8_t>(data[at + 1]) << 16 |
         static_cast<uint8_t>(data[at + 2]) << 8 | static_cast<uint8_t>(data[at + 3]);
}

// A box is its 32-bit size, counting the 8-byte header, then its type and payload. For example
// Stereo(1) has a 5-byte payload and so a size of 13.
std::string Box(const char* type, const std::string& payload) { return BE(8 + payload.size(), 4) + type + payload; }
// A full box adds a zero version byte and three zero flag bytes before the payload.
std::string FullBox(const char* type, const std::string& payload) { return Box(type, std::string(4, '\0') + payload); }

std::string Stereo(uint8_t mode) { return FullBox("st3d", std::string(1, static_cast<char>(mode))); }
// 16.16 fixed point, cast through int32 so negatives wrap: -5.5 becomes -360448, written as FF FA
// 80 00.
std::string Fixed16(double v) { return BE(static_cast<uint32_t>(static_cast<int32_t>(v * 65536)), 4); }

// sv3d with an equirectangular projection: pose in degrees, bounds in 0.32 fixed point.
std::string Spherical(double yaw, double pitch, double roll, uint32_t top, uint32_t bottom, uint32_t left,
                      uint32_t right) {
  // The svhd payload is a short name with its closing zero byte, and the prhd box holds yaw, pitch
  // and roll in that order.
  return Box("sv3d", FullBox("svhd", std::string("test\0", 5)) +
                         Box("proj", FullBox("prhd", Fixed16(yaw) + Fixed16(pitch) + Fixed16(roll)) +
                                         FullBox("equi", BE(top, 4) + BE(bottom, 4) + BE(left, 4) + BE(right, 4))));
}

// In 0.32 fixed point this is 0.25, a quarter of the frame.
constexpr uint32_t kQuarter = 0x40000000;

std::string SphericalV1(const std::string& elements) {
  const std::string uuid("\xff\xcc\x82\x63\xf8\x55\x4a\x93\x88\x14\x58\x7a\x02\x52\x1f\xdd", 16);
  // The V1 tag is XML carried in a uuid box after the 16-byte identifier; the Spherical element is
  // always present, and the callers add the other elements.
  return Box("uuid", uuid + "<?xml version=\"1.0\"?><rdf:SphericalVideo "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                            "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
                            "<GSpherical:Spherical>true</GSpherical:Spherical>" +
                         elements + "</rdf:SphericalVideo>");
}

std::string V1Element(const char* name, const char* value) {
  return std::string("<GSpherical:") + name + ">" + value + "</GSpherical:" + name + ">";
}

// Puts box at the end of the box that path leads to, and grows every box on
// the path by its length. "trak:1" is the second track; "entry" is stsd's
// first sample entry. stsd's children follow its entry count, a sample
// entry's its visual fields.
bool Insert(std::string& file, const std::vector<std::string>& path, const std::string& box) {
  // begin and end bound the box being searched; at first that is the whole file, so the first step
  // looks among the top-level boxes.
  size_t begin = 0, end = file.size();
  // The offsets of the headers of every box found so far, outermost first; each of them must grow
  // by the inserted length.
  std::vector<size_t> headers;
  for (const std::string& step : path) {
    const std::string type = step.substr(0, 4);
    // "trak:1" gives 1, meaning the first matching box is passed over. A step without a colon
    // gives 0 and takes the first match.
    int skipSame = step.size() > 5 ? std::stoi(step.substr(5)) : 0;
    // Children do not start right after every header. Inside stsd they follow the version, flags
    // and the 4-byte entry count (8 bytes). Inside a sample entry they follow its 78 bytes of
    // fixed fields. Everywhere else they start at once.
    const size_t skip = headers.empty() ? 0 : file.compare(headers.back() + 4, 4, "stsd") == 0 ? 8
                                          : path[headers.size() - 1] == "entry"                  ? 78
                                                                                                 : 0;
    bool found = false;
    // Steps from box to box by each box's own size, stopping before a header would pass the
    // parent's end.
    for (size_t at = begin + skip; at + 8 <= end; at += GetBE32(file, at)) {
      // A size below 8 (0, or 1 for a 64-bit size) could not be stepped over, so the writer gives
      // up rather than loop or misread.
      if (GetBE32(file, at) < 8) return false;
      // "entry" matches whatever box comes first, and the post-decrement counts only boxes of the
      // wanted type.
      if ((type == "entr" || file.compare(at + 4, 4, type) == 0) && skipSame-- == 0) {
        headers.push_back(at);
        begin = at + 8;
        end = at + GetBE32(file, at);
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  // Inserting at the end of the innermost box leaves every recorded header before the insertion
  // point, so their offsets stay valid for the size updates.
  file.insert(end, box);
  // Each enclosing box, from moov down, grows by the same length; the replacement is also 4 bytes,
  // so no offset shifts.
  for (const size_t at : headers) file.replace(at, 4, BE(GetBE32(file, at) + box.size(), 4));
  return true;
}

const std::vector<std::string> kVideoTrack{"moov", "trak:1"};
const std::vector<std::string> kVideoEntry{"moov", "trak:1", "mdia", "minf", "stbl", "stsd", "entry"};
// "trak" without a count is the first track, which the base movie makes the sound track.
const std::vector<std::string> kSoundEntry{"moov", "trak", "mdia", "minf", "stbl", "stsd", "entry"};

struct TInsertion {
  std::vector<std::string> Path;
  std::string Box;
};

// The base movie with the boxes put in, as a file in dir.
QString Tagged(const QTemporaryDir& dir, const std::vector<TInsertion>& insertions) {
  // Every call starts again from the untagged base movie, so the insertions of earlier cases never
  // carry over.
  std::string movie = Contents(BaseMovie());
  if (movie.empty()) return {};
  for (const TInsertion& insertion : insertions)
    if (!Insert(movie, insertion.Path, insertion.Box)) return {};
  const QString name = dir.filePath(QStringLiteral("tagged.mp4"));
  QFile file(name);
  // A short write counts as failure, just like a file that cannot be opened.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(movie.data(), qint64(movie.size())) != qint64(movie.size()))
    return {};
  return name;
}

TPanoMetadata WithStereo(TStereoLayout stereo, std::optional<TPanoBounds> bounds = std::nullopt) {
  TPanoMetadata metadata;
  metadata.Stereo = stereo;
  metadata.Bounds = bounds;
  return metadata;
}

// Takes metadata by value and returns the changed copy, so calls can be nested around WithStereo.
TPanoMetadata Facing(TPanoMetadata metadata, double heading) {
  metadata.InitialHeading = heading;
  return metadata;
}

TEST(SphericalBoxes, ReadsTheVideoTracksTags) {
  // Both the V2 bounds below and the V1 crop (1024 pixels off the left and 2048 kept of 4096)
  // leave a quarter of the width off each side and nothing off the top or bottom.
  const TPanoBounds half{0.25, 0, 0.25, 0};
  TPanoMetadata posed = WithStereo(TStereoLayout::Mono, TPanoBounds{});
  posed.PoseHeading = -90;  // yaw turns counter-clockwise, a heading clockwise
  posed.PosePitch = 10;
  posed.PoseRoll = -5.5;
  posed.InitialHeading = 0;  // the world's front
  // Without V2 boxes, the V1 tag supplies the stereo layout, the crop and the initial view.
  TPanoMetadata v1 = WithStereo(TStereoLayout::TopBottom, half);
  v1.InitialHeading = 30;
  v1.InitialPitch = -10;
  const std::string v1Crop = V1Element("ProjectionType", "equirectangular") +
                             V1Element("FullPanoWidthPixels", "4096") + V1Element("FullPanoHeightPixels", "2048") +
                             V1Element("CroppedAreaImageWidthPixels", "2048") +
                             V1Element("CroppedAreaImageHeightPixels", "2048") +
                             V1Element("CroppedAreaLeftPixels", "1024") + V1Element("CroppedAreaTopPixels", "0");
  const std::string stereoTopBottom = Stereo(1);
  // Each case lists the boxes to add and the metadata expected back; an empty Expected is the
  // default TPanoMetadata, meaning the movie is drawn as a plain video.
  const struct {
    const char* Name;
    std::vector<TInsertion> Boxes;
    TPanoMetadata Expected;
  } cases[] = {
      {"untagged", {}, {}},
      {"mono", {{kVideoEntry, Stereo(0)}}, {}},
      {"top-bottom", {{kVideoEntry, Stereo(1)}}, WithStereo(TStereoLayout::TopBottom)},
      {"left-right", {{kVideoEntry, Stereo(2)}}, WithStereo(TStereoLayout::LeftRight)},
      {"right-left", {{kVideoEntry, Stereo(4)}}, WithStereo(TStereoLayout::RightLeft)},
      {"a stereo mode this viewer does not draw", {{kVideoEntry, Stereo(7)}}, {}},
      {"stereo-custom: a layout only a mesh tells", {{kVideoEntry, Stereo(3)}}, {}},
      {"180 degrees", {{kVideoEntry, Spherical(0, 0, 0, 0, 0, kQuarter, kQuarter)}}, Facing(WithStereo(TStereoLayout::Mono, half), 0)},
      {"top-bottom 180 degrees",
       {{kVideoEntry, Stereo(1)}, {kVideoEntry, Spherical(0, 0, 0, 0, 0, kQuarter, kQuarter)}},
       Facing(WithStereo(TStereoLayout::TopBottom, half), 0)},
      {"posed", {{kVideoEntry, Spherical(90, 10, -5.5, 0, 0, 0, 0)}}, posed},
      {"a cube map",
       {{kVideoEntry, Box("sv3d", Box("proj", FullBox("prhd", Fixed16(90) + Fixed16(0) + Fixed16(0)) +
                                                  FullBox("cbmp", BE(0, 4) + BE(0, 4))))}},
       {}},
      {"a mesh", {{kVideoEntry, Box("sv3d", Box("proj", FullBox("mshp", BE(0, 4) + BE(0, 4))))}}, {}},
      {"V1 top-bottom 180 degrees",
       {{kVideoTrack, SphericalV1(V1Element("StereoMode", "top-bottom") + v1Crop +
                                  V1Element("InitialViewHeadingDegrees", "30") +
                                  V1Element("InitialViewPitchDegrees", "-10"))}},
       v1},
      {"V1 left-right", {{kVideoTrack, SphericalV1(V1Element("StereoMode", "left-right"))}},
       WithStereo(TStereoLayout::LeftRight)},
      {"V1 with a cube map's crop",
       {{kVideoTrack, SphericalV1(V1Element("StereoMode", "top-bottom") +
                                  V1Element("ProjectionType", "cubemap") + v1Crop.substr(v1Crop.find("<GSpherical:Full")))}},
       WithStereo(TStereoLayout::TopBottom)},
      {"V1 and V2: V2 wins",
       {{kVideoTrack, SphericalV1(V1Element("StereoMode", "top-bottom"))}, {kVideoEntry, Stereo(2)}},
       WithStereo(TStereoLayout::LeftRight)},
      {"V1's initial view beside V2's pose",
       {{kVideoTrack, SphericalV1(V1Element("InitialViewHeadingDegrees", "30"))},
        {kVideoEntry, Spherical(90, 0, 0, 0, 0, 0, 0)}},
       [] {
         // The V1 tag supplies the initial heading and the V2 sv3d box supplies the pose and the
         // full bounds, so the two tags are combined rather than one replacing the other.
         TPanoMetadata metadata = Facing(WithStereo(TStereoLayout::Mono, TPanoBounds{}), 30);
         metadata.PoseHeading = -90;
         return metadata;
       }()},
      {"V1 malformed", {{kVideoTrack, SphericalV1(V1Element("StereoMode", "top-bottom") + "<GSpherical:Oops>")}}, {}},
      {"tags on the sound track only", {{kSoundEntry, Stereo(1)}}, {}},
      {"a 64-bit box size", {{kVideoEntry, BE(1, 4) + "st3d" + BE(21, 8) + std::string(4, '\0') + '\1'}},
       WithStereo(TStereoLayout::TopBottom)},
      {"size 0: to the end of the sample entry", {{kVideoEntry, BE(0, 4) + "st3d" + std::string(4, '\0') + '\1'}},
       WithStereo(TStereoLayout::TopBottom)},
      {"a box larger than its parent", {{kVideoEntry, BE(200, 4) + "st3d" + std::string(4, '\0') + '\1'}}, {}},
      {"a stereo box without its mode", {{kVideoEntry, FullBox("st3d", "")}}, {}},
      {"a cut projection-bounds box",
       {{kVideoEntry, Box("sv3d", Box("proj", FullBox("equi", BE(0, 4) + BE(0, 4))))}},
       {}},
  };
  // One folder for every case: Tagged truncates and rewrites tagged.mp4 each time.
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString movie = Tagged(dir, c.Boxes);
    // Tagged is empty both when ffmpeg is missing and when a path found no box, so this stops the
    // test instead of comparing a missing file.
    ASSERT_FALSE(movie.isEmpty()) << "ffmpeg failed, or the box writer found no place";
    EXPECT_EQ(ReadMovieMetadata(movie), c.Expected);
  }
}

TEST(SphericalBoxes, FilesThatAreNoMoviesOrAreCut) {
  QTemporaryDir dir;
  const std::string movie = Contents(Tagged(dir, {{kVideoEntry, Stereo(1)}}));
  ASSERT_FALSE(movie.empty());
  const auto write = [&](const std::string& name, const std::string& bytes) {
    // The path is built from the folder's bytes so std::ofstream can write names that QString
    // cannot hold.
    const std::string path = FileNameToBytes(dir.path()) + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return FileNameFromBytes(path);
  };
  // A name that is not UTF-8.
  const std::string odd = FileNameToBytes(dir.path()) + "/movie-\xff.mp4";
  std::ofstream(odd, std::ios::binary) << movie;
  EXPECT_EQ(ReadMovieMetadata(FileNameFromBytes(odd)), WithStereo(TStereoLayout::TopBottom));
  std::remove(odd.c_str());  // QTemporaryDir cannot name it
  // The movie box sits at the end of the file, so cutting the last 100 bytes cuts the movie box
  // itself.
  EXPECT_EQ(ReadMovieMetadata(write("cut.mp4", movie.substr(0, movie.size() - 100))), TPanoMetadata{});
  EXPECT_EQ(ReadMovieMetadata(write("text.mp4", "not a movie at all")), TPanoMetadata{});
  EXPECT_EQ(ReadMovieMetadata(write("empty.mp4", "")), TPanoMetadata{});
  EXPECT_EQ(ReadMovieMetadata(dir.filePath(QStringLiteral("missing.mp4"))), TPanoMetadata{});
  // A folder name, not a file, must also give the default metadata.
  EXPECT_EQ(ReadMovieMetadata(dir.path()), TPanoMetadata{});
}

// Every prefix of a tagged movie box, and each of its bytes changed: the
// walker stays inside the box (the sanitizer builds see any slip).
TEST(SphericalBoxes, CutAndDamagedMovieBoxesNeverCrash) {
  QTemporaryDir dir;
  const std::string movie =
      Contents(Tagged(dir, {{kVideoEntry, Stereo(1)},
                            {kVideoEntry, Spherical(90, 10, -5.5, 0, 0, kQuarter, kQuarter)},
                            {kVideoTrack, SphericalV1(V1Element("StereoMode", "top-bottom"))}}));
  // The last "moov" in the file is the movie box's type, and its header starts 4 bytes earlier. If
  // there is none, npos - 4 is far past the end and the next assertion fails.
  const size_t moovAt = movie.rfind("moov") - 4;
  ASSERT_LT(moovAt, movie.size());
  const std::vector<uint8_t> moov(movie.begin() + static_cast<std::ptrdiff_t>(moovAt), movie.end());
  // A check that the undamaged box itself still reads as top-bottom, so the loops below walk real
  // tags.
  EXPECT_EQ(ReadMovieBoxMetadata(moov).Stereo, TStereoLayout::TopBottom);
  // Each shorter prefix, down to an empty box, is only read; the results are ignored, and only a
  // crash or a sanitizer report fails.
  for (size_t size = 0; size < moov.size(); ++size)
    ReadMovieBoxMetadata(std::vector<uint8_t>(moov.begin(), moov.begin() + static_cast<std::ptrdiff_t>(size)));
  for (size_t at = 0; at < moov.size(); ++at)
    for (const uint8_t value : {0x00, 0x01, 0xFF}) {
      std::vector<uint8_t> damaged = moov;
      damaged[at] = value;
      ReadMovieBoxMetadata(damaged);
    }
}

}  // namespace

namespace {

// The fuzzing seed: V2 boxes (top-bottom, 180 degrees, posed) beside a V1
// box that V2 overrides.
TEST(SphericalBoxes, ReplaysTheSeedCorpus) {
  size_t seeds = 0;
  // The corpus folder comes from the build; each seed file in it must read as the same tagged
  // movie.
  for (const auto& entry : std::filesystem::directory_iterator(ORBEL_FUZZ_SPHERICAL_CORPUS)) {
    SCOPED_TRACE(entry.path().string());
    const TPanoMetadata metadata = ReadMovieMetadata(FileNameFromBytes(entry.path().string()));
    EXPECT_EQ(metadata.Stereo, TStereoLayout::TopBottom);
    EXPECT_EQ(metadata.Bounds, (TPanoBounds{0.25, 0, 0.25, 0}));
    EXPECT_EQ(metadata.PoseHeading, -90);
    ++seeds;
  }
  // Without this check, an empty or misplaced corpus folder would pass with no file checked.
  EXPECT_GT(seeds, 0u);
}

}  // namespace
