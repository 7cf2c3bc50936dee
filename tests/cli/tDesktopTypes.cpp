// The file types as a desktop sees them once the MIME package is installed
// beside Debian's shared MIME database: every extension Orbel opens names a
// type the desktop entry offers Orbel for, the thumbnailer's types are among
// them, and the magic names files whose extension is missing.
#include "uFileFormats.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kDesktop = QStringLiteral(ORBEL_DESKTOP_SOURCES);

// "MimeType=" of a desktop-style file, the list that ends in ';'.
QStringList TypesOf(const QString& file, const QString& group) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  QString section;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) section = line;
    if (section == group && line.startsWith(QLatin1String("MimeType=")))
      return line.mid(9).split(u';', Qt::SkipEmptyParts);
  }
  return {};
}

class DesktopTypesTest : public ::testing::Test {
 protected:
  // One MIME database of Debian's types and ours, built as the package's
  // trigger builds it, and the only one Qt reads.
  static void SetUpTestSuite() {
    folder = new QTemporaryDir;
    const QString packages = folder->filePath(QStringLiteral("mime/packages"));
    ASSERT_TRUE(QDir().mkpath(packages));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"),
                            packages + QStringLiteral("/freedesktop.org.xml")));
    ASSERT_TRUE(QFile::copy(kDesktop + QStringLiteral("/orbel-mime.xml"), packages + QStringLiteral("/orbel.xml")));
    ASSERT_EQ(QProcess::execute(QStringLiteral("update-mime-database"), {folder->filePath(QStringLiteral("mime"))}), 0);
    setenv("XDG_DATA_HOME", qPrintable(folder->path()), 1);
    setenv("XDG_DATA_DIRS", qPrintable(folder->path()), 1);
  }
  static void TearDownTestSuite() { delete folder; }
  static QTemporaryDir* folder;

  static bool Offered(const QStringList& offered, const QMimeType& type) {
    if (offered.contains(type.name())) return true;
    for (const QString& alias : type.aliases())
      if (offered.contains(alias)) return true;
    return false;
  }
};
QTemporaryDir* DesktopTypesTest::folder = nullptr;

}  // namespace

TEST_F(DesktopTypesTest, EveryExtensionOrbelOpensIsOffered) {
  const QStringList offered = TypesOf(kDesktop + QStringLiteral("/example.mirelo_project.orbel.desktop"),
                                      QStringLiteral("[Desktop Entry]"));
  ASSERT_FALSE(offered.isEmpty());
  const QMimeDatabase database;
  for (const TFileFormat& format : kFileFormats) {
    if (!format.Readable) continue;
    for (const QString& name : {QStringLiteral("pano") + QLatin1String(format.Ext.data(), qsizetype(format.Ext.size())),
                                QStringLiteral("PANO") + QString::fromLatin1(format.Ext.data(), qsizetype(format.Ext.size())).toUpper()}) {
      const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
      EXPECT_FALSE(type.isDefault()) << name.toStdString() << " has no type";
      EXPECT_TRUE(Offered(offered, type)) << name.toStdString() << " is " << type.name().toStdString()
                                          << ", which the desktop entry does not offer";
    }
  }
  // Each type offered is one a file of Orbel's is.
  for (const QString& name : offered) EXPECT_TRUE(database.mimeTypeForName(name).isValid()) << name.toStdString();
}

TEST_F(DesktopTypesTest, TheThumbnailerTakesThePicturesDesktopsCannotShow) {
  const QStringList offered = TypesOf(kDesktop + QStringLiteral("/example.mirelo_project.orbel.desktop"),
                                      QStringLiteral("[Desktop Entry]"));
  const QStringList thumbnailed = TypesOf(kDesktop + QStringLiteral("/orbel.thumbnailer"),
                                          QStringLiteral("[Thumbnailer Entry]"));
  const QMimeDatabase database;
  for (const char* name : {"a.psd", "a.psb", "a.hdr", "a.exr", "a.tga"}) {
    const QMimeType type = database.mimeTypeForFile(QLatin1String(name), QMimeDatabase::MatchExtension);
    EXPECT_TRUE(Offered(thumbnailed, type)) << name << " is " << type.name().toStdString();
  }
  for (const QString& name : thumbnailed) EXPECT_TRUE(offered.contains(name)) << name.toStdString();
}

TEST_F(DesktopTypesTest, MagicNamesFilesWithoutTheirExtension) {
  const QMimeDatabase database;
  // 15-bit true colour with an image ID (without one, the database takes any
  // uncompressed true-colour TGA for a Windows cursor, whose magic is stronger).
  QByteArray tga15(18, '\0');
  tga15[0] = 4, tga15[2] = 2, tga15[12] = 64, tga15[14] = 32, tga15[16] = 15;
  tga15 += "orbl";
  QByteArray tgaMapped(18, '\0');
  tgaMapped[1] = 1, tgaMapped[2] = 10, tgaMapped[5] = 1, tgaMapped[7] = 24, tgaMapped[12] = 64, tgaMapped[14] = 32,
  tgaMapped[16] = 24;  // run-length true colour beside a colour map
  const struct {
    QByteArray Head;
    const char* Type;
  } cases[] = {
      {QByteArray("8BPS\0\2\0\0\0\0\0\0\0\3", 14), "image/x-psb"},
      {QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14), "image/vnd.adobe.photoshop"},
      {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n", "image/vnd.radiance"},
      {"#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n", "image/vnd.radiance"},
      {tga15 + QByteArray(64, '\x10'), "image/x-tga"},
      {tgaMapped + QByteArray(64, '\x10'), "image/x-tga"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(database.mimeTypeForData(c.Head).name().toStdString(), c.Type) << c.Head.left(12).toHex().toStdString();
}
