// File names that are not valid UTF-8 travel in a QString without loss.
#include "uBitmap.h"
#include "uFileName.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

// Each byte string must survive FileNameFromBytes then FileNameToBytes, and converting again must
// give the same QString, so the mapping is stable and not only reversible.
TEST(FileName, EveryByteStringComesBackAsItWas) {
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"ASCII", "/tmp/pano.jpg"},
      {"valid UTF-8", "/tmp/\xE5\x86\x99\xE7\x9C\x9F \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x8D.jpg"},
      {"a lone 0xFF", "/tmp/bad\xFF.jpg"},
      {"Latin-1 from an old archive", "/tmp/caf\xE9.jpg"},
      {"a sequence cut short", "/tmp/\xE5\x86.jpg"},
      {"a sequence cut short at the end", "/tmp/a\xF0\x9F\x8C"},
      {"an overlong slash", "/tmp/\xC0\xAF.jpg"},
      {"an encoded surrogate", "/tmp/\xED\xA0\x80.jpg"},
      {"beyond U+10FFFF", "/tmp/\xF4\x90\x80\x80.jpg"},
      {"a stray continuation byte", "/tmp/\x80\xBF.jpg"},
      {"every high byte", [] {
         std::string all;
         for (int byte = 0x80; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
         return all;
       }()},
  };
  for (const auto& c : cases) {
    const QString name = FileNameFromBytes(c.bytes);
    EXPECT_EQ(FileNameToBytes(name), c.bytes) << c.label;
    EXPECT_EQ(FileNameFromBytes(FileNameToBytes(name)), name) << c.label;
  }
}

// For valid UTF-8 the result matches QString::fromUtf8 both ways, so such names compare equal to
// names Qt built itself.
TEST(FileName, ValidUtf8ReadsAsQtReadsIt) {
  const std::string bytes = "/tmp/\xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x8C\x8D.jpg";
  EXPECT_EQ(FileNameFromBytes(bytes), QString::fromUtf8(bytes));
  EXPECT_EQ(FileNameToBytes(QString::fromUtf8(bytes)), bytes);
}

TEST(FileName, DisplayShowsABadByteAsTheReplacementCharacter) {
  const QString name = FileNameFromBytes("bad\xFF\xC3\xA9.jpg");
  // Nine units: three for bad, one for the bad byte, one for the accented letter and four for
  // .jpg.
  EXPECT_EQ(name.size(), 9);
  EXPECT_EQ(FileNameForDisplay(name), QStringLiteral(u"bad\uFFFD\u00E9.jpg"));
  // A valid character outside the basic plane, stored as a surrogate pair, is shown unchanged.
  EXPECT_EQ(FileNameForDisplay(QStringLiteral(u"\U0001F30D.jpg")), QStringLiteral(u"\U0001F30D.jpg"));
}

TEST(FileName, AbsoluteNamesKeepTheBytesAndDropDotSteps) {
  const std::string cwd = std::filesystem::current_path().native();
  // x/.. cancels out and the relative name is resolved against the current folder, with the bad
  // byte kept in the result.
  EXPECT_EQ(FileNameToBytes(AbsoluteFileName(FileNameFromBytes("x/../bad\xFF.jpg"))), cwd + "/bad\xFF.jpg");
  EXPECT_EQ(AbsoluteFileName(QStringLiteral("/a/./b/../c.jpg")), QStringLiteral("/a/c.jpg"));
  // An empty name stays empty rather than becoming the current folder.
  EXPECT_EQ(AbsoluteFileName(QString()), QString());
}

TEST(FileName, APictureWithABadByteInItsNameOpens) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.path().toStdString() + "/olive\xFF.png";
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(qRgb(128, 128, 0));
  QBuffer encoded;
  ASSERT_TRUE(encoded.open(QIODevice::WriteOnly) && picture.save(&encoded, "png"));
  // Written through std::ofstream with the raw bytes, so the file's name never passes through a
  // QString.
  std::ofstream(path, std::ios::binary).write(encoded.data().constData(), encoded.data().size());

  const QString name = FileNameFromBytes(path);
  EXPECT_TRUE(IsRegularFile(name));
  EXPECT_FALSE(IsRegularFile(folder.path()));
  QFile file;
  ASSERT_TRUE(OpenFileForReading(file, name));
  EXPECT_EQ(file.readAll(), encoded.data());
  QFile folderFile;
  EXPECT_FALSE(OpenFileForReading(folderFile, folder.path())) << "a folder is no file";
  QFile missing;
  // A name with no file behind it fails to open.
  EXPECT_FALSE(OpenFileForReading(missing, name + QStringLiteral(".gone")));

  // TBitmap loading takes the same names: the 16-pixel width and the fill colour show the file was
  // really read.
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFromFile(name));
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_EQ(bitmap.Image().pixel(3, 3), qRgb(128, 128, 0));
  std::filesystem::remove(path);  // QTemporaryDir cannot remove what Qt cannot name
}
