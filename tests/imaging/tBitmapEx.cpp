/*
 * Tests TFMXBitmapEx loading and saving by extension, plus GetImageKind and ExtractFileExt. The
 * BitmapEx fixture gives each test a QTemporaryDir, paints an opaque gradient, writes hand-made
 * bytes and reads files back. Tests compare images, header bytes, the Author field, false results
 * and thrown EImageFileError. One test caps the file size so that a save fails part way, and
 * checks that the earlier file survives.
 */
#include "fixtures.h"
#include "uFMXBitmapEx.h"
#include "uFMXProc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>

namespace {

class BitmapEx : public testing::Test {
 protected:
  // Every path lies in the per-test temporary folder, which is removed with FDir.
  QString Path(const QString& name) const { return FDir.filePath(name); }
  void Write(const QString& name, const Bytes& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  }
  Bytes Read(const QString& name) const {
    QFile file(Path(name));
    // A missing file yields empty Bytes, so a comparison fails instead of throwing.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = file.readAll();
    return Bytes(all.begin(), all.end());
  }
  // Each pixel gets bytes B, G, R, A as x*20, y*30, x+y and 255; at (2, 1) that is 40, 30, 3, 255.
  // Full opacity lets formats without alpha give the same pixels back.
  static void Paint(TBitmap& bitmap) {
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
    for (int y = 0; y < data.Height; ++y)
      for (int x = 0; x < data.Width; ++x) {
        uint8_t* p = data.GetScanline(y) + 4 * x;
        p[0] = uint8_t(x * 20), p[1] = uint8_t(y * 30), p[2] = uint8_t(x + y), p[3] = 0xFF;
      }
    bitmap.Unmap(data);
  }

  QTemporaryDir FDir;
};

}  // namespace

// Kind comes from the extension with case ignored; .psb goes to the PSD reader, and backslashes
// are ordinary characters, so the last dot still falls before "hdr".
TEST(ImageKind, FromTheExtensionAfterTheLastSlash) {
  constexpr TFormatKind Codec = TFormatKind::Codec, PSD = TFormatKind::PSD, TGA = TFormatKind::TGA,
                        HDR = TFormatKind::HDR, None = TFormatKind::None;
  struct Case {
    const char* name;
    TFormatKind kind;
  } const cases[] = {
      {"/p/a.jpg", Codec},  {"/p/a.JPG", Codec},   {"a.Jpeg", Codec},         {"a.png", Codec},  {"a.bmp", Codec},
      {"a.psd", PSD},       {"a.TGA", TGA},        {"a.hdr", HDR},            {"a.jpe", None},   {"/p/noext", None},
      {"/p.jpg/file", None}, {"/p.d/file.tga", TGA}, {"", None},              {"a.jpg.gz", None}, {"C:\\a\\b.hdr", HDR},
      {"a.", None},
      // Read through libraries, and movies, which no bitmap decodes.
      {"a.tif", TFormatKind::TIFF}, {"a.TIFF", TFormatKind::TIFF}, {"a.exr", TFormatKind::EXR}, {"a.PSB", PSD},
      {"a.mov", TFormatKind::Movie}, {"a.gif", None},
  };
  for (const Case& c : cases) EXPECT_EQ(GetImageKind(QString::fromUtf8(c.name)), c.kind) << c.name;
}

// The extension keeps its dot, its case and non-ASCII letters; a dot only in a folder name gives
// nothing, and a trailing dot gives ".".
TEST(ImageKind, ExtensionKeepsItsCaseAndNonAsciiLetters) {
  struct Case {
    const char* name;
    const char* ext;
  } const cases[] = {
      {"/p.d/file.TGA", ".TGA"}, {"/p.jpg/file", ""}, {"a.", "."}, {"noext", ""},
      {"/\xC3\xBC/bild.JPG", ".JPG"}, {"/p/a.\xC3\xA4\xC3\xBC", ".\xC3\xA4\xC3\xBC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractFileExt(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext)) << c.name;
}

// A default bitmap is empty with no Author and no alpha; the sized constructor sets both.
TEST_F(BitmapEx, ConstructorsSetAuthorAndAlpha) {
  const TFMXBitmapEx empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Author, QString());
  EXPECT_FALSE(empty.hasAlpha);
  const TFMXBitmapEx sized(3, 2);
  EXPECT_EQ(sized.Width(), 3);
  EXPECT_EQ(sized.Author, QStringLiteral("MIRELO PROJECT"));
  EXPECT_TRUE(sized.hasAlpha);
}

// The TGA layout follows the bitmap's fields. The one sized by SetSize keeps the default fields
// and saves run-length 24-bit; the constructed one saves raw 32-bit. Loading sets Author from the
// file or clears it.
TEST_F(BitmapEx, TgaSavesFollowTheFieldsAndLoadSetsTheAuthor) {
  TFMXBitmapEx plain;
  plain.SetSize(4, 3);
  Paint(plain);
  ASSERT_TRUE(plain.SaveToFileEx(Path("plain.tga")));
  const Bytes plainFile = Read("plain.tga");
  ASSERT_GT(plainFile.size(), 18u);
  EXPECT_EQ(plainFile[2], 10);  // run-length, 24-bit
  EXPECT_EQ(plainFile[16], 24);

  TFMXBitmapEx made(4, 3);
  Paint(made);
  ASSERT_TRUE(made.SaveToFileEx(Path("made.TGA")));
  const Bytes madeFile = Read("made.TGA");
  EXPECT_EQ(madeFile[2], 2);  // raw, 32-bit
  EXPECT_EQ(madeFile[16], 32);

  TFMXBitmapEx loaded;
  loaded.Author = QStringLiteral("before");
  ASSERT_TRUE(loaded.LoadFromFileEx(Path("made.TGA")));
  EXPECT_EQ(loaded.Author, QStringLiteral("MIRELO PROJECT"));
  EXPECT_EQ(loaded.Image(), made.Image());
  ASSERT_TRUE(loaded.LoadFromFileEx(Path("plain.tga")));
  EXPECT_EQ(loaded.Author, QString());

  // Type 2, 1 x 1, 24-bit, then three pixel bytes and nothing after them, so the file has no
  // footer.
  Bytes noFooter = TgaHeader(2, 1, 1, 24, 0x20);
  Append(noFooter, Bytes{1, 2, 3});
  Write("bare.tga", noFooter);
  loaded.Author = QStringLiteral("before");
  ASSERT_TRUE(loaded.LoadFromFileEx(Path("bare.tga")));
  EXPECT_EQ(loaded.Author, QString());
}

TEST_F(BitmapEx, CodecAndPsdRoundTrips) {
  TFMXBitmapEx picture(9, 7);
  Paint(picture);
  for (const char* name : {"a.png", "a.bmp", "a.psd"}) {
    ASSERT_TRUE(picture.SaveToFileEx(Path(name))) << name;
    TFMXBitmapEx back;
    ASSERT_TRUE(back.LoadFromFileEx(Path(name))) << name;
    EXPECT_EQ(back.Image(), picture.Image()) << name;
  }
  // JPEG is lossy, so only the blue byte of one pixel is checked, within 12.
  ASSERT_TRUE(picture.SaveToFileEx(Path("a.jpg"), 95));
  TFMXBitmapEx jpeg;
  ASSERT_TRUE(jpeg.LoadFromFileEx(Path("a.jpg")));
  EXPECT_EQ(jpeg.Width(), 9);
  EXPECT_NEAR(int(PixelAt(jpeg, 4, 3) & 0xFF), int(PixelAt(picture, 4, 3) & 0xFF), 12);
}

TEST_F(BitmapEx, SaveThatFailsPartWayKeepsTheOldFile) {
  TFMXBitmapEx picture(64, 64);
  Paint(picture);
  const Bytes old(100, 7);
  for (const char* name : {"kept.psd", "kept.tga"}) {
    Write(name, old);
    // Files may grow to 1 KiB only: the save fails part way, as on a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    // Ignoring SIGXFSZ makes the oversize write return an error instead of ending the process.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = picture.SaveToFileEx(Path(name));
    // Limit and handler are restored before any assertion can leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written) << name;
    EXPECT_EQ(Read(name), old) << name;
    // Only the named file remains, so the save left no temporary file; Hidden also catches
    // dot-files.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << name;  // no leftovers
    ASSERT_TRUE(picture.SaveToFileEx(Path(name))) << name;
    EXPECT_GT(Read(name).size(), 1024u) << name;
    QFile::remove(Path(name));
  }
}

// Each of these kinds makes the save return false and create no file at all.
TEST_F(BitmapEx, UnknownKindsAndHdrWriteNothing) {
  TFMXBitmapEx picture(2, 2);
  // .psb is read by the PSD reader, whose writer makes version-1 files only.
  for (const char* name : {"a.hdr", "a.gif", "noext", "a.tif", "a.exr", "a.psb", "a.mp4"}) {
    EXPECT_FALSE(picture.SaveToFileEx(Path(name))) << name;
    EXPECT_FALSE(QFile::exists(Path(name))) << name;
  }
}

TEST_F(BitmapEx, RefusalsLeaveTheBitmapAndNeverTurnIt) {
  Write("a.jpe", Bytes(10, 1));
  // JPEG start markers and the start of a header, then the data stops.
  Write("broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
  TFMXBitmapEx bitmap(3, 1);
  bitmap.Clear(0xFF123456);
  // A refused load keeps the bitmap's size and pixels whatever angle is passed.
  EXPECT_FALSE(bitmap.LoadFromFileEx(Path("a.jpe"), 90));
  EXPECT_FALSE(bitmap.LoadFromFileEx(Path("broken.jpg"), 90));
  EXPECT_FALSE(bitmap.LoadFromFileEx(Path("missing.tga"), 90));
  EXPECT_FALSE(bitmap.LoadFromFileEx(Path("missing.png"), 90));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(PixelAt(bitmap, 2, 0), 0xFF123456u);
  // PSD and HDR files that cannot be opened are errors, not refusals.
  EXPECT_THROW(bitmap.LoadFromFileEx(Path("missing.psd")), EImageFileError);
  EXPECT_THROW(bitmap.LoadFromFileEx(Path("missing.hdr")), EImageFileError);
}

// Angle 0 loads the picture unchanged; 90 swaps the sides, so 6 x 2 becomes 2 x 6.
TEST_F(BitmapEx, LoadsTurnByTheAngle) {
  TFMXBitmapEx picture(6, 2);
  Paint(picture);
  ASSERT_TRUE(picture.SaveToFileEx(Path("p.png")));
  TFMXBitmapEx bitmap;
  ASSERT_TRUE(bitmap.LoadFromFileEx(Path("p.png"), 0));
  EXPECT_EQ(bitmap.Image(), picture.Image());
  ASSERT_TRUE(bitmap.LoadFromFileEx(Path("p.png"), 90));
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 6);
}
