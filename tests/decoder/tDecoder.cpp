// Pictures through the decoding helper: every reader gives the same pixels
// as in-process, the pixels arrive as the helper's sealed memfd mapped
// read-only, and a helper that misbehaves (the test build's hooks) ends as a
// failure with its reason, confined for real, leaving nothing behind.
#include "uDecoderClient.h"
#include "uDecoderProtocol.h"
#include "uFMXBitmapEx.h"
#include "uFileName.h"
#include "uMovieBoxReaders.h"
#include "uMovieBoxes.h"

#include "tMovies.h"

#include <ImfRgbaFile.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

using TOutcome = TDecoded::TOutcome;

QString Fixture(const char* folder, const char* name) {
  return QStringLiteral(ORBEL_TEST_SOURCES "/imaging/") + QLatin1String(folder) + u'/' + QLatin1String(name);
}

// The lines of /proc/self/maps that hold this address.
QString MappingOf(const void* address) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {};
  const auto at = reinterpret_cast<quintptr>(address);
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
    if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= at && at < range[1].toULongLong(nullptr, 16))
      return QString::fromLatin1(line);
  }
  return {};
}

// The children of this process, from every thread's list.
QStringList Children() {
  QStringList children;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(QStringLiteral("/proc/self/task/%1/children").arg(task));
    if (file.open(QIODevice::ReadOnly))
      children << QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts);
  }
  children.sort();
  return children;
}

// What a leak would leave: threads, descriptors, memfds (open or mapped), children.
struct TCounts {
  int Threads = 0, Descriptors = 0, Memfds = 0, Children = 0;
  bool operator==(const TCounts&) const = default;
};

TCounts Count() {
  TCounts counts;
  counts.Threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    ++counts.Descriptors;
    if (QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("memfd:"))) ++counts.Memfds;
  }
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (maps.open(QIODevice::ReadOnly)) counts.Memfds += int(maps.readAll().count("memfd:orbel-picture"));
  counts.Children = int(Children().size());
  return counts;
}

std::ostream& operator<<(std::ostream& out, const TCounts& c) {
  return out << c.Threads << " threads, " << c.Descriptors << " descriptors, " << c.Memfds << " memfds, "
             << c.Children << " children";
}

// What this process (and the helpers it starts) write on stderr while run runs.
QByteArray StderrOf(const std::function<void()>& run) {
  QTemporaryFile file;
  if (!file.open()) return {};
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(file.handle(), STDERR_FILENO);
  run();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  file.seek(0);
  return file.readAll();
}

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QString Path(const QString& name) const { return folder.filePath(name); }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A picture ImageMagick writes.
  QString Magick(const QString& name) {
    EXPECT_EQ(QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x32"),
                                                           QStringLiteral("gradient:red-blue"), Path(name)}),
              0);
    return Path(name);
  }
  // RGB, or luminance and chroma (WRITE_YC).
  QString Exr(const QString& name, Imf::RgbaChannels channels = Imf::WRITE_RGB) {
    std::vector<Imf::Rgba> pixels(32 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Imf::Rgba(float(i % 32) / 8, float(i / 32) / 4, 0.5f);
    Imf::RgbaOutputFile file(QFile::encodeName(Path(name)).constData(), 32, 16, channels);
    file.setFrameBuffer(pixels.data(), 1, 32);
    file.writePixels(16);
    return Path(name);
  }
  QTemporaryDir folder;
};

// Each reader through the helper gives what it gives in-process, byte for byte.
TEST_F(DecoderTest, EveryFormatDecodesAsInProcess) {
  const QStringList files = {
      Magick(QStringLiteral("magick.jpg")),
      Magick(QStringLiteral("magick.bmp")),
      Fixture("libraries", "rgba16.png"),
      Fixture("libraries", "rgb8_tiles_lzw.tif"),
      Fixture("libraries", "pil_rgba8_packbits.tif"),
      Fixture("psd", "rgba16_zippred.psd"),
      Fixture("psd", "greya8_rle.psb"),
      Fixture("fixtures/hdr", "magick_rle.hdr"),
      Fixture("fixtures/tga", "ffmpeg_bgr24.tga"),
      Exr(QStringLiteral("openexr.exr")),
      Exr(QStringLiteral("chroma.exr"), Imf::WRITE_YC),
      Fixture("libraries/float", "oiio_f32_tiles_zip_predictor.tif"),
      Fixture("libraries/float", "tiffcp_f16_zip_predictor.tif"),
      Fixture("libraries/float", "tifffile_f32_rgba_assoc_planes.tif"),
      Fixture("libraries/canvas", "nona_cropped.exr"),
  };
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    TFMXBitmapEx expected;
    ASSERT_TRUE(expected.LoadFromFileEx(file));
    const TDecoded decoded = DecodeInHelper(file);
    ASSERT_EQ(decoded.Outcome, TOutcome::Picture) << decoded.Reason.toStdString();
    ASSERT_EQ(decoded.Picture.format(), QImage::Format_ARGB32);
    ASSERT_EQ(decoded.Picture.size(), expected.Image().size());
    for (int y = 0; y < decoded.Picture.height(); ++y)
      ASSERT_EQ(std::memcmp(decoded.Picture.constScanLine(y), expected.Image().constScanLine(y),
                            size_t(decoded.Picture.width()) * 4),
                0)
          << "row " << y;
  }
}

// A picture that is part of a larger panorama by its own header (a stitcher's
// cropped output) comes with that place, as a GPano crop would.
TEST_F(DecoderTest, ACroppedPanoramaComesWithItsPlace) {
  const TPanoCrop nona{360, 180, 124, 64, 118, 58};  // nona's 120 x 60 degrees at the centre, 2 pixels of margin
  for (const char* name : {"nona_cropped.tif", "nona_cropped.exr"}) {
    SCOPED_TRACE(name);
    const TDecoded decoded = DecodeInHelper(Fixture("libraries/canvas", name));
    ASSERT_EQ(decoded.Outcome, TOutcome::Picture) << decoded.Reason.toStdString();
    EXPECT_EQ(decoded.Picture.size(), QSize(124, 64));
    EXPECT_EQ(decoded.Metadata.Crop, nona);
  }
  // enblend's output keeps the position, not the canvas's size: nothing to place it by.
  const TDecoded whole = DecodeInHelper(Fixture("libraries/canvas", "enblend_r32.tif"));
  ASSERT_EQ(whole.Outcome, TOutcome::Picture) << whole.Reason.toStdString();
  EXPECT_FALSE(whole.Metadata.Crop);
}

// Pictures stored in each of the eight orientations (tests/imaging/oriented:
// ImageMagick's TIFFs, exiftool's JPEG EXIF) come out upright, as
// ImageMagick's -auto-orient shows them: the 64 x 32 ramp, red 256 u and
// green 256 v. The size told ahead (for the textures and the budget) is the
// upright one too.
TEST_F(DecoderTest, EveryOrientationShowsUpright) {
  for (int orientation = 1; orientation <= 8; ++orientation)
    for (const QString& name : {QStringLiteral("orient%1.tif"), QStringLiteral("orient%1_palette.tif"),
                                QStringLiteral("orient%1.jpg")}) {
      const QString file = name.arg(orientation);
      SCOPED_TRACE(file.toStdString());
      TDecodeOptions options;
      QSize told;
      options.OnSize = [&](QSize size) { told = size; };
      const TDecoded decoded =
          DecodeInHelper(Fixture("oriented", QFile::encodeName(file).constData()), options);
      ASSERT_EQ(decoded.Outcome, TOutcome::Picture) << decoded.Reason.toStdString();
      ASSERT_EQ(decoded.Picture.size(), QSize(64, 32));
      EXPECT_EQ(told, QSize(64, 32));
      for (const QPoint at : {QPoint(2, 2), QPoint(61, 2), QPoint(2, 29), QPoint(61, 29), QPoint(32, 16)}) {
        const QRgb pixel = decoded.Picture.pixel(at);
        EXPECT_NEAR(qRed(pixel), (at.x() * 256 + 128) / 64, 24) << at.x() << "," << at.y();
        EXPECT_NEAR(qGreen(pixel), (at.y() * 256 + 128) / 32, 24) << at.x() << "," << at.y();
      }
    }
}

// The viewer holds the helper's memfd itself, mapped read-only and shared:
// nothing was copied into the viewer's own memory.
TEST_F(DecoderTest, PixelsAreTheHelpersSealedMemfd) {
  const TDecoded decoded = DecodeInHelper(Fixture("libraries", "rgb16_lzw.tif"));
  ASSERT_EQ(decoded.Outcome, TOutcome::Picture) << decoded.Reason.toStdString();
  const QString mapping = MappingOf(decoded.Picture.constBits());
  EXPECT_TRUE(mapping.contains(QLatin1String("memfd:orbel-picture"))) << mapping.toStdString();
  EXPECT_EQ(mapping.section(u' ', 1, 1, QString::SectionSkipEmpty), QStringLiteral("r--s")) << mapping.toStdString();
}

// Every failure comes back with its reason as the reader saw it (a kind and
// its details), worded by the viewer; the outcome keeps the readers' meaning
// (PSD and Radiance files that cannot be opened raise, others refuse).
TEST_F(DecoderTest, EveryFailureComesWithItsReason) {
  Write(QStringLiteral("cut.jpg"), QByteArray("\xFF\xD8\xFF\xE0 cut short", 14));
  Write(QStringLiteral("words.psd"), QByteArray("not a Photoshop file"));
  Write(QStringLiteral("picture.txt"), QByteArray("no reader has this name"));
  // A Photoshop header asking for 300000 x 300000 pixels, empty sections and
  // no pixels.
  QByteArray huge("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
  for (const char* field : {"\x00\x04\x93\xE0", "\x00\x04\x93\xE0", "\x00\x08\x00\x03"}) huge += QByteArray(field, 4);
  huge += QByteArray(4 + 4 + 4 + 2, '\0');
  Write(QStringLiteral("huge.psd"), huge);
  // ImageMagick's files: an indexed Photoshop file, and a TGA and a Radiance
  // file cut short inside their pixels.
  const auto magick = [&](const QString& name, const QStringList& options) {
    EXPECT_EQ(QProcess::execute(QStringLiteral("convert"),
                                QStringList{QStringLiteral("-size"), QStringLiteral("64x32"), QStringLiteral("gradient:red-blue")} +
                                    options + QStringList{Path(name)}),
              0);
  };
  magick(QStringLiteral("indexed.psd"), {QStringLiteral("-type"), QStringLiteral("Palette")});
  magick(QStringLiteral("whole.tga"), {QStringLiteral("-compress"), QStringLiteral("RLE")});
  magick(QStringLiteral("whole.hdr"), {});
  const auto cut = [&](const QString& from, const QString& to, int bytes) {
    QFile file(Path(from));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Write(to, file.read(bytes));
  };
  cut(QStringLiteral("whole.tga"), QStringLiteral("cut.tga"), 40);
  cut(QStringLiteral("whole.hdr"), QStringLiteral("cut.hdr"), 200);

  const struct {
    QString File;
    TOutcome Outcome;
    TReadFailureKind Kind;
    QString Reason;  // how the reason line begins
  } cases[] = {
      {Path(QStringLiteral("cut.jpg")), TOutcome::Refused, TReadFailureKind::Damaged, QStringLiteral("it is damaged")},
      {Path(QStringLiteral("words.psd")), TOutcome::Refused, TReadFailureKind::Damaged,
       QStringLiteral("it is damaged in its header")},
      {Path(QStringLiteral("picture.txt")), TOutcome::Refused, TReadFailureKind::Damaged, QStringLiteral("it is damaged")},
      {Path(QStringLiteral("missing.jpg")), TOutcome::Refused, TReadFailureKind::OpenFailed,
       QStringLiteral("it could not be opened: No such file or directory")},
      {Path(QStringLiteral("missing.psd")), TOutcome::Raised, TReadFailureKind::OpenFailed,  // as the PSD reader always did
       QStringLiteral("it could not be opened: No such file or directory")},
      {Path(QStringLiteral("huge.psd")), TOutcome::Refused, TReadFailureKind::TooLarge,
       QStringLiteral("it is too large: 343323 MiB, where the limit is 2048 MiB")},
      {Path(QStringLiteral("indexed.psd")), TOutcome::Refused, TReadFailureKind::NotSupported,
       QStringLiteral("it uses what Orbel cannot show: Photoshop indexed, 8 bits")},
      {Path(QStringLiteral("cut.tga")), TOutcome::Refused, TReadFailureKind::Damaged,
       QStringLiteral("it is damaged in its pixel data")},
      {Path(QStringLiteral("cut.hdr")), TOutcome::Refused, TReadFailureKind::Damaged,
       QStringLiteral("it is damaged in its pixel data")},
  };
  for (const auto& c : cases) {
    const TDecoded decoded = DecodeInHelper(c.File);
    SCOPED_TRACE(c.File.toStdString() + ": " + decoded.Reason.toStdString());
    EXPECT_EQ(decoded.Outcome, c.Outcome);
    EXPECT_EQ(decoded.Failure.Kind, c.Kind);
    EXPECT_TRUE(decoded.Reason.startsWith(c.Reason));
    EXPECT_EQ(decoded.Reason, ReadFailureText(decoded.Failure));
  }
  // A picture over the caller's budget is refused before its pixels, with the limit.
  TDecodeOptions small;
  small.MaxPictureBytes = 4;  // one pixel
  QSize told;
  small.OnSize = [&](QSize size) { told = size; };
  const TDecoded large = DecodeInHelper(Fixture("psd", "rgb8_rle.psd"), small);
  EXPECT_EQ(large.Outcome, TOutcome::Refused);
  EXPECT_EQ(large.Failure.Kind, TReadFailureKind::TooLarge);
  EXPECT_EQ(large.Failure.Limit, 4u);
  EXPECT_TRUE(large.Reason.endsWith(QStringLiteral("where the limit is 1 MiB"))) << large.Reason.toStdString();
  EXPECT_FALSE(told.isValid()) << "no size is told for a picture it refuses";
}

// The readers' fuzz seeds (damaged and odd files among them) through the
// confined helper: a reader may refuse or raise, but the helper never stops
// (no crash, no call outside its allow-list).
TEST_F(DecoderTest, FuzzSeedsNeverStopTheConfinedHelper) {
  int seeds = 0;
  for (const char* format : {"psd", "tga", "hdr", "xmp"}) {
    const QDir folder(QStringLiteral(ORBEL_FUZZ_CORPUS "/") + QLatin1String(format));
    for (const QString& name : folder.entryList(QDir::Files)) {
      // The tag seeds are pictures of every kind: each goes to its own reader.
      const TDecoded decoded = DecodeInHelper(folder.filePath(name));
      EXPECT_NE(decoded.Outcome, TOutcome::Stopped) << name.toStdString() << ": " << decoded.Reason.toStdString();
      ++seeds;
    }
  }
  EXPECT_GT(seeds, 0) << "no corpus at " ORBEL_FUZZ_CORPUS;
}

// A movie's own boxes are read by the helper, confined: the viewer gets the
// tags and short-track patches our readers give in-process.
TEST_F(DecoderTest, AMoviesBoxesAreReadByTheHelper) {
  const QString still = TestMovies::StillWithSound();
  ASSERT_FALSE(still.isEmpty());
  const TMovieBoxes expected = ParseMovieBoxes(still);
  ASSERT_FALSE(expected.ShortTracks.empty()) << "its one frame is a short video track";
  const TMovieBoxes read = ReadMovieBoxes(FileNameToBytes(still));
  EXPECT_EQ(read.Metadata, expected.Metadata);
  ASSERT_EQ(read.ShortTracks.size(), expected.ShortTracks.size());
  for (size_t i = 0; i < read.ShortTracks.size(); ++i) {
    EXPECT_EQ(read.ShortTracks[i].Offset, expected.ShortTracks[i].Offset);
    EXPECT_EQ(read.ShortTracks[i].Bytes, expected.ShortTracks[i].Bytes);
  }
  // No box to read: nothing, and no failure.
  Write(QStringLiteral("text.mp4"), QByteArray("not a movie at all"));
  EXPECT_TRUE(ReadMovieBoxes(FileNameToBytes(Path(QStringLiteral("text.mp4")))).ShortTracks.empty());
}

// The test build of the helper misbehaves on request once it is confined.
class ConfinementTest : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    StopSpareDecoder();
    SetDecoderProgram(QStringLiteral(ORBEL_TEST_DECODER));
    SetDecoderTimeFloor(std::chrono::seconds(2));
  }
  void TearDown() override {
    StopSpareDecoder();
    SetDecoderProgram({});
    SetDecoderTimeFloor(std::chrono::seconds(30));
  }
  QString Misbehaving(const char* word) {
    const QString name = QLatin1String(word) + QLatin1String(".jpg");
    Write(name, QByteArray("orbel-decoder-test:") + word);
    return Path(name);
  }
};

TEST_F(ConfinementTest, AMisbehavingHelperEndsWithItsReason) {
  const std::map<std::string, QString> reasons = {
      {"null", QStringLiteral("its decoder stopped: segmentation fault")},
      {"open", QStringLiteral("its decoder stopped: it made a system call its confinement forbids")},
      {"loop", QStringLiteral("its decoder took longer than 2 s")},
      {"allocate", QStringLiteral("its decoder ran out of memory")},
  };
  for (const auto& [word, reason] : reasons) {
    const TDecoded decoded = DecodeInHelper(Misbehaving(word.c_str()));
    EXPECT_EQ(decoded.Outcome, TOutcome::Stopped) << word;
    EXPECT_TRUE(decoded.Reason.startsWith(reason)) << word << ": " << decoded.Reason.toStdString();
  }
  // The next file decodes as ever.
  EXPECT_EQ(DecodeInHelper(Magick(QStringLiteral("after.png"))).Outcome, TOutcome::Picture);
}

// While a helper loops, its confinement is there to see from outside.
TEST_F(ConfinementTest, TheDecodingHelperIsConfined) {
  QStringList confined;
  std::thread watcher([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (confined.isEmpty() && std::chrono::steady_clock::now() < until) {
      for (const QString& child : Children()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(child));
        QFile limits(QStringLiteral("/proc/%1/limits").arg(child));
        if (!status.open(QIODevice::ReadOnly) || !limits.open(QIODevice::ReadOnly)) continue;
        const QByteArray s = status.readAll(), l = limits.readAll();
        if (s.contains("Seccomp:\t2") && s.contains("NoNewPrivs:\t1")) {
          for (const QByteArray& line : l.split('\n'))
            if (line.startsWith("Max file size") || line.startsWith("Max address space") ||
                line.startsWith("Max cpu time"))
              confined << QString::fromLatin1(line.simplified());
        }
      }
      QThread::msleep(20);
    }
  });
  DecodeInHelper(Misbehaving("loop"));
  watcher.join();
  ASSERT_EQ(confined.size(), 3) << "no child was seen under seccomp with no new privileges";
  EXPECT_TRUE(confined.filter(QStringLiteral("Max file size 0 0 bytes")).size() == 1) << confined.join(u'|').toStdString();
  EXPECT_TRUE(confined.filter(QStringLiteral("Max cpu time unlimited")).isEmpty()) << confined.join(u'|').toStdString();
  EXPECT_TRUE(confined.filter(QStringLiteral("Max address space unlimited")).isEmpty())
      << confined.join(u'|').toStdString();
}

// A stopped switch ends its decode at once, long before the helper's time
// bound, and leaves no helper behind; a decode given a switch stopped
// already starts none (the spare stays for the next one).
TEST_F(ConfinementTest, AStoppedDecodeEndsAtOnce) {
  SetDecoderTimeFloor(std::chrono::seconds(60));
  const QString good = Magick(QStringLiteral("good.png"));
  ASSERT_EQ(DecodeInHelper(good).Outcome, TOutcome::Picture);  // the spare is there from now on
  const TCounts before = Count();

  TDecodeOptions options;
  options.Stop = std::make_shared<TDecodeStop>();
  TDecoded decoded;
  std::thread decoding([&] { decoded = DecodeInHelper(Misbehaving("loop"), options); });
  QThread::msleep(300);
  const auto stopped = std::chrono::steady_clock::now();
  options.Stop->Stop();
  decoding.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(30));
  EXPECT_EQ(decoded.Outcome, TOutcome::Abandoned) << decoded.Reason.toStdString();

  TCounts after = Count();
  for (int i = 0; i < 100 && !(after == before); ++i) {
    QThread::msleep(50);
    after = Count();
  }
  EXPECT_EQ(after, before) << "the spare is replaced and the stopped helper reaped";
  const QStringList spare = Children();
  EXPECT_EQ(DecodeInHelper(good, options).Outcome, TOutcome::Abandoned);
  EXPECT_EQ(Children(), spare);
}

// A layer the kernel refuses (here left off on request) is told once a
// run, by name; the pictures still decode, out of process.
TEST_F(ConfinementTest, AMissingLayerIsToldOnce) {
  qputenv("ORBEL_DECODER_TEST_LEAVE_OFF", QByteArray::number(Decoder::kLayerSeccomp));
  StopSpareDecoder();  // it started without the request
  const QString good = Magick(QStringLiteral("good.png"));
  const QByteArray told = StderrOf([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DecodeInHelper(good).Outcome, TOutcome::Picture);
  });
  qunsetenv("ORBEL_DECODER_TEST_LEAVE_OFF");
  StopSpareDecoder();
  EXPECT_EQ(told.count("without its seccomp filter"), 1) << told.toStdString();
  EXPECT_EQ(told.count('\n'), 1) << told.toStdString();
}

// Fifty failing helpers, and good pictures between them, leave the viewer's
// threads, descriptors, memfds and children as they were.
TEST_F(ConfinementTest, FiftyFailuresLeakNothing) {
  const QString good = Magick(QStringLiteral("good.png"));
  ASSERT_EQ(DecodeInHelper(good).Outcome, TOutcome::Picture);  // the spare is there from now on
  const TCounts before = Count();
  const char* words[] = {"null", "open", "allocate", "null", "loop"};
  for (int i = 0; i < 50; ++i) {
    const char* word = words[i % 5];
    if (i % 10 == 9) word = "open";  // fewer loops: each takes the whole time bound
    EXPECT_EQ(DecodeInHelper(Misbehaving(word)).Outcome, TOutcome::Stopped) << word;
    if (i % 5 == 0) {
      EXPECT_EQ(DecodeInHelper(good).Outcome, TOutcome::Picture);
    }
  }
  // The spare may still be starting: wait for the count to settle.
  TCounts after = Count();
  for (int i = 0; i < 100 && !(after == before); ++i) {
    QThread::msleep(50);
    after = Count();
  }
  EXPECT_EQ(after, before);
}

}  // namespace
