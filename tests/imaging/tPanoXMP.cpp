// The GPano tags of pictures: files tagged by exiftool (made once per build
// from ImageMagick pictures), and packets written here by hand where exiftool
// writes only one form or nothing broken.
#include "uFMXPSDHeader.h"
#include "uFileName.h"
#include "uPanoXMP.h"
#include "uXMPPacket.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every picture Tagged makes lives in this folder, so a file made once is reused by later runs and
// by any other test program that asks Tagged for the same name.
const QString kFolder = QStringLiteral(ORBEL_XMP_FIXTURES);

// Success needs all three: the tool finished within 60 seconds, it was not killed or crashed, and
// its exit code was 0. A program that cannot start also makes waitForFinished return false.
bool Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A 64 x 16 picture made by ImageMagick (its format told by the name's
// suffix) and tagged by exiftool with arguments, kept in the build tree and
// made in a scratch folder first, so that tests running side by side never
// see half a file. Empty when the tools are missing. A changed recipe needs
// a new name.
QString Tagged(const QString& name, const QStringList& exiftool = {}) {
  const QString target = kFolder + u'/' + name;
  // An existing file is returned without checking how it was made, which is why a recipe change
  // needs a new name.
  if (QFile::exists(target)) return target;
  // Either tool missing, or a folder that cannot be made, gives an empty name; callers such as
  // ReadsTheTagsExiftoolWrites assert on it.
  if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() || !QDir().mkpath(kFolder))
    return {};
  // The scratch folder sits inside kFolder, so the rename below stays in one folder tree; work and
  // anything left in it are removed when it goes out of scope.
  QTemporaryDir work(kFolder + QStringLiteral("/make-XXXXXX"));
  const QString out = work.filePath(name);
  // A red-to-blue gradient gives the picture varied pixels; convert picks the format from the
  // suffix of out.
  if (!Run(QStringLiteral("convert"), {"-size", "64x16", "gradient:red-blue", out})) return {};
  // An empty argument list skips exiftool, so the untagged fixtures stay untagged;
  // -overwrite_original edits out in place instead of leaving a backup copy beside it.
  if (!exiftool.isEmpty() && !Run(QStringLiteral("exiftool"), QStringList{"-q", "-overwrite_original"} + exiftool + QStringList{out}))
    return {};
  QFile::rename(out, target);  // fails only when another test program was quicker
  // Checking the target instead of the rename result accepts a file that another program put there
  // first.
  return QFile::exists(target) ? target : QString();
}

// A missing or unopenable file gives an empty string, which callers treat as failure.
std::string Contents(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Reads metadata from bytes held in memory, so the hand-built files below never reach the disk;
// source points into bytes, which must stay alive for the call.
TPanoMetadata FromBytes(const std::string& bytes) {
  const TMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return ReadPictureMetadata(source);
}

// Turns name-value pairs into exiftool arguments that write each property in the GPano group, e.g.
// {"PoseHeadingDegrees", "90"} gives -XMP-GPano:PoseHeadingDegrees=90.
QStringList GPano(std::initializer_list<std::pair<const char*, const char*>> tags) {
  QStringList arguments;
  for (const auto& [tag, value] : tags) arguments << QStringLiteral("-XMP-GPano:%1=%2").arg(tag, value);
  return arguments;
}

QStringList CropTags(const char* fullWidth, const char* fullHeight, const char* width, const char* height,
                     const char* left, const char* top) {
  // A fixed order, full width first and top offset last, so mid(0, 5) drops exactly the top offset
  // and leaves the crop incomplete.
  return GPano({{"FullPanoWidthPixels", fullWidth},
                {"FullPanoHeightPixels", fullHeight},
                {"CroppedAreaImageWidthPixels", width},
                {"CroppedAreaImageHeightPixels", height},
                {"CroppedAreaLeftPixels", left},
                {"CroppedAreaTopPixels", top}});
}

// Only the crop is set and every other field keeps its default, as the reader returns for a file
// holding nothing but the crop.
TPanoMetadata WithCrop(TPanoCrop crop) {
  TPanoMetadata metadata;
  metadata.Crop = crop;
  return metadata;
}

// 360 x 90 degrees at the horizon.
const TPanoCrop kHorizon{4096, 2048, 4096, 1024, 0, 512};
// The same six numbers as kHorizon: a strip 1024 rows high starting at row 512 of 2048, so its
// middle row, 512 + 512 = 1024, is the panorama's middle row.
const QStringList kHorizonTags = CropTags("4096", "2048", "4096", "1024", "0", "512");

// One generated picture: its file name, which fixes format and recipe, the exiftool arguments, and
// the metadata the reader must return for it.
struct TTaggedCase {
  const char* Name;
  QStringList Tags;
  TPanoMetadata Expected;
};

// Built on each call, so each test gets its own copy; CutAndDamagedFilesGiveTheTagsOrNothing looks
// cases up here by name, so names must stay unique.
std::vector<TTaggedCase> TaggedCases() {
  TPanoMetadata posed;
  posed.PoseHeading = 90;
  posed.InitialHeading = 180;
  TPanoMetadata initial;
  initial.InitialHeading = 90;
  TPanoMetadata rolled;
  rolled.PoseRoll = 10;
  rolled.PosePitch = -3.5;
  TPanoMetadata view;
  view.InitialPitch = -20;
  view.InitialHorizontalFov = 75;
  TPanoMetadata tiff = WithCrop(kHorizon);
  tiff.PoseHeading = 45;
  return {
      {"horizon-1.jpg", kHorizonTags, WithCrop(kHorizon)},
      {"off-centre-1.jpg", CropTags("4000", "2000", "1000", "600", "2900", "200"),
       WithCrop({4000, 2000, 1000, 600, 2900, 200})},
      {"posed-1.jpg", GPano({{"PoseHeadingDegrees", "90"}, {"InitialViewHeadingDegrees", "180"}}), posed},
      {"initial-1.jpg", GPano({{"InitialViewHeadingDegrees", "90"}}), initial},
      {"rolled-1.jpg", GPano({{"PoseRollDegrees", "10"}, {"PosePitchDegrees", "-3.5"}}), rolled},
      {"view-1.jpg", GPano({{"InitialViewPitchDegrees", "-20"}, {"InitialHorizontalFOVDegrees", "75"}}), view},
      // Five of the six crop numbers: no crop.
      {"five-1.jpg", CropTags("4096", "2048", "4096", "1024", "0", "512").mid(0, 5), {}},
      {"untagged-1.jpg", {}, {}},
      {"exif-only-1.jpg", {"-EXIF:Artist=someone"}, {}},
      {"horizon-1.png", kHorizonTags, WithCrop(kHorizon)},
      {"untagged-1.png", {}, {}},
      {"horizon-1.tif", kHorizonTags + GPano({{"PoseHeadingDegrees", "45"}}), tiff},
      {"off-centre-1.psd", CropTags("4000", "2000", "1000", "600", "2900", "200"),
       WithCrop({4000, 2000, 1000, 600, 2900, 200})},
      {"untagged-1.psd", {}, {}},
      {"horizon-1.psb", kHorizonTags, WithCrop(kHorizon)},
  };
}

// Each case is read from disk by file name, so this also covers the path-based reading that the
// byte-based cases below skip.
TEST(PanoXMP, ReadsTheTagsExiftoolWrites) {
  for (const TTaggedCase& c : TaggedCases()) {
    SCOPED_TRACE(c.Name);
    const QString file = Tagged(QString::fromLatin1(c.Name), c.Tags);
    ASSERT_FALSE(file.isEmpty()) << "convert or exiftool failed";
    EXPECT_EQ(ReadPictureMetadata(file), c.Expected);
  }
}

// Each crop is complete, so it is returned as written, but IsUsableCrop rejects it and the layout
// stays full: a negative left of -5, a zero width, a width of 5000 over a full width of 4096, and
// a full width of 2^31, one past the largest signed 32-bit value.
TEST(PanoXMP, CropsThatDoNotFitParseButAreNotUsable) {
  const struct {
    const char* Name;
    QStringList Tags;
    TPanoCrop Expected;
  } cases[] = {
      {"negative-1.jpg", CropTags("4096", "2048", "1024", "512", "-5", "0"), {4096, 2048, 1024, 512, -5, 0}},
      {"zero-1.jpg", CropTags("4096", "2048", "0", "512", "0", "0"), {4096, 2048, 0, 512, 0, 0}},
      {"larger-1.jpg", CropTags("4096", "2048", "5000", "512", "0", "0"), {4096, 2048, 5000, 512, 0, 0}},
      {"huge-1.jpg", CropTags("2147483648", "2048", "1024", "512", "0", "0"), {int64_t{1} << 31, 2048, 1024, 512, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPanoMetadata metadata = ReadPictureMetadata(Tagged(QString::fromLatin1(c.Name), c.Tags));
    ASSERT_TRUE(metadata.Crop);
    EXPECT_EQ(*metadata.Crop, c.Expected);
    EXPECT_FALSE(IsUsableCrop(*metadata.Crop));
    EXPECT_TRUE(PanoLayoutOf(metadata).IsFull());
  }
}

// The name carries bytes 0xFF 0xFE, which are not UTF-8; it is written as raw bytes through
// std::ofstream, and the reader must open it after FileNameFromBytes turns it back into a file
// name.
TEST(PanoXMP, OpensNamesThatAreNotUTF8) {
  const std::string bytes = Contents(Tagged(QStringLiteral("horizon-1.jpg"), kHorizonTags));
  QTemporaryDir dir;
  const std::string name = FileNameToBytes(dir.path()) + "/pano-\xff\xfe.jpg";
  std::ofstream(name, std::ios::binary) << bytes;
  EXPECT_EQ(ReadPictureMetadata(FileNameFromBytes(name)), WithCrop(kHorizon));
  std::remove(name.c_str());  // QTemporaryDir cannot name it
  // A missing file and a folder both give the empty metadata, the same result as an untagged
  // picture.
  EXPECT_EQ(ReadPictureMetadata(FileNameFromBytes(FileNameToBytes(dir.path()) + "/missing.jpg")), TPanoMetadata{});
  EXPECT_EQ(ReadPictureMetadata(dir.path()), TPanoMetadata{});  // a folder
}

// --- Packets written by hand --------------------------------------------

const std::string kGPanoNS = "http://ns.google.com/photos/1.0/panorama/";

// Wraps rdf:Description elements in a whole XMP packet; the 200 spaces of padding before the
// closing instruction keep the shape writers produce.
std::string Packet(const std::string& descriptions) {
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
         descriptions + "</rdf:RDF></x:xmpmeta>\n" + std::string(200, ' ') + "\n<?xpacket end='w'?>";
}

// A JPEG marker segment: 0xFF, the marker, then a big-endian length that counts its own two bytes
// but not the marker; a 10-byte payload gives length 12, bytes 00 0C.
std::string Segment(uint8_t marker, const std::string& payload) {
  const size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
         payload;
}

std::string StandardApp1(const std::string& packet) {
  // The identifier keeps its terminating NUL, 29 bytes in all; a plain string literal would stop
  // before it.
  return Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

// Big-endian order, as both JPEG extended-XMP headers and PNG chunk lengths and CRCs store
// numbers.
std::string BE32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An extended-XMP APP1: the identifier with its NUL (35 bytes), the 32-character GUID tying the
// chunk to the main packet's HasExtendedXMP, the length of the whole extension, this chunk's
// offset into it, and the chunk's bytes.
std::string ExtendedApp1(const std::string& guid, uint32_t fullLength, uint32_t offset, const std::string& chunk) {
  return Segment(0xE1, std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid + BE32(fullLength) +
                           BE32(offset) + chunk);
}

// The untagged JPEG with segments put right after its start-of-image marker.
std::string JpegWith(const std::string& segments) {
  // Each hand-built JPEG starts from the generated untagged picture, so the rest of the file is a
  // real image.
  const std::string plain = Contents(Tagged(QStringLiteral("untagged-1.jpg")));
  EXPECT_FALSE(plain.empty());
  // The first two bytes are the start-of-image marker; the new segments come right after it and so
  // ahead of every segment convert wrote. std::min keeps substr in range for an empty file, where
  // the EXPECT above has already failed.
  return plain.substr(0, 2) + segments + plain.substr(std::min<size_t>(2, plain.size()));
}

// Each case is one packet in one APP1. GPano is found by namespace as attributes or as elements
// under any prefix; element text is trimmed (' 2000 '); numbers that are not finite or not numbers
// are dropped one by one while the rest survive; a crop number with a fraction other than zero
// drops the whole crop while 200.0 counts; a repeated property keeps its first value; a packet
// that fails to parse gives nothing, even when the tags come before the fault.
TEST(PanoXMP, ReadsBothFormsByNamespaceNotPrefix) {
  TPanoMetadata full = WithCrop({4000, 2000, 1000, 600, 2900, 200});
  full.PoseHeading = 90;
  full.InitialHeading = 180;
  TPanoMetadata headingOnly;
  headingOnly.PoseHeading = 90;
  TPanoMetadata cropOnly = WithCrop({4000, 2000, 1000, 600, 2900, 200});
  const std::string cropAttributes =
      "GPano:FullPanoWidthPixels='4000' GPano:FullPanoHeightPixels='2000' GPano:CroppedAreaImageWidthPixels='1000' "
      "GPano:CroppedAreaImageHeightPixels='600' GPano:CroppedAreaLeftPixels='2900' GPano:CroppedAreaTopPixels='200'";
  // cropAttributes without the top offset, so each case can add that sixth number in the form it
  // tests.
  const std::string cropFive = cropAttributes.substr(0, cropAttributes.find(" GPano:CroppedAreaTopPixels"));
  const struct {
    const char* Name;
    std::string Descriptions;
    TPanoMetadata Expected;
  } cases[] = {
      {"attributes",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + cropAttributes +
           " GPano:PoseHeadingDegrees='90' GPano:InitialViewHeadingDegrees='180'/>",
       full},
      {"elements under another prefix",
       "<rdf:Description rdf:about='' xmlns:p='" + kGPanoNS +
           "'><p:FullPanoWidthPixels>4000</p:FullPanoWidthPixels><p:FullPanoHeightPixels> 2000 "
           "</p:FullPanoHeightPixels><p:CroppedAreaImageWidthPixels>1000</p:CroppedAreaImageWidthPixels>"
           "<p:CroppedAreaImageHeightPixels>600</p:CroppedAreaImageHeightPixels><p:CroppedAreaLeftPixels>2900"
           "</p:CroppedAreaLeftPixels><p:CroppedAreaTopPixels>200</p:CroppedAreaTopPixels><p:PoseHeadingDegrees>90"
           "</p:PoseHeadingDegrees><p:InitialViewHeadingDegrees>180</p:InitialViewHeadingDegrees></rdf:Description>",
       full},
      {"both forms in two descriptions",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + cropAttributes +
           "/><rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS +
           "'><GPano:PoseHeadingDegrees>90</GPano:PoseHeadingDegrees><GPano:InitialViewHeadingDegrees>180"
           "</GPano:InitialViewHeadingDegrees></rdf:Description>",
       full},
      {"the GPano prefix on another namespace",
       "<rdf:Description rdf:about='' xmlns:GPano='http://example.com/not-gpano/' " + cropAttributes + "/>", {}},
      {"numbers that are not",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS +
           "' GPano:PoseHeadingDegrees='90' GPano:PosePitchDegrees='nan' GPano:PoseRollDegrees='inf' "
           "GPano:InitialViewHeadingDegrees='1e999' GPano:InitialViewPitchDegrees='ten' "
           "GPano:InitialHorizontalFOVDegrees=''/>",
       headingOnly},
      {"a fractional crop size",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + cropFive +
           "><GPano:CroppedAreaTopPixels>200.5</GPano:CroppedAreaTopPixels></rdf:Description>",
       {}},
      {"a whole crop size written with a fraction",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + cropFive +
           "><GPano:CroppedAreaTopPixels>200.0</GPano:CroppedAreaTopPixels></rdf:Description>",
       cropOnly},
      {"a repeated property: the first counts",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + cropAttributes +
           "><GPano:CroppedAreaTopPixels>300</GPano:CroppedAreaTopPixels></rdf:Description>",
       cropOnly},
      {"malformed after the tags",
       "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + cropAttributes +
           "/><rdf:Description><GPano:PoseHeadingDegrees>90</GPano:Pose>",
       {}},
      {"an undeclared prefix", "<rdf:Description rdf:about='' " + cropAttributes + "/>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FromBytes(JpegWith(StandardApp1(Packet(c.Descriptions)))), c.Expected);
  }
}

// Payloads that do not parse give empty metadata: half a packet, plain text, an empty payload, and
// nested entities that would expand ten-fold at each of five levels and ten times more in the
// body, a million characters.
TEST(PanoXMP, MalformedPacketsAreIgnored) {
  const std::string attributes = "<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS +
                                 "' GPano:PoseHeadingDegrees='90'/>";
  const std::string good = Packet(attributes);
  for (const std::string& packet :
       {good.substr(0, good.size() / 2), std::string("not xml at all"), std::string(),
        std::string("<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                    "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
                    "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]><x>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</x>")}) {
    SCOPED_TRACE(packet.substr(0, 40));
    EXPECT_EQ(FromBytes(JpegWith(StandardApp1(packet))), TPanoMetadata{});
  }
  // The first standard packet counts; a JPEG's trailing bytes after the packet do not.
  TPanoMetadata heading;
  heading.PoseHeading = 90;
  // The three NULs sit inside the segment after the packet's end, and the broken second APP1 after
  // it must not undo the first.
  EXPECT_EQ(FromBytes(JpegWith(StandardApp1(good + std::string(3, '\0')) + StandardApp1("<broken"))), heading);
  // After the start of the scan come the picture's data, never walked.
  EXPECT_EQ(FromBytes(JpegWith(Segment(0xDA, std::string(10, '\1')) + StandardApp1(good))), TPanoMetadata{});
  // A segment whose length runs past the file.
  std::string cut = JpegWith(StandardApp1(good));
  // 100 bytes keep the marker and length of the APP1 but cut its payload, so the declared length
  // runs past the end.
  cut.resize(100);
  EXPECT_EQ(FromBytes(cut), TPanoMetadata{});
}

// Writers that add a packet of their own beside the first: what the first
// lacks comes from the later ones, within the packet limit.
TEST(PanoXMP, ReadsGPanoFromLaterJPEGPackets) {
  // A standard APP1 whose single description declares GPano and carries the given attributes.
  const auto gpano = [](const std::string& attributes) {
    return StandardApp1(Packet("<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' " + attributes + "/>"));
  };
  // A valid packet holding only a Dublin Core title: it parses but has no GPano.
  const std::string titled = StandardApp1(Packet(
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>t</dc:title>"
      "</rdf:Description>"));
  TPanoMetadata heading;
  heading.PoseHeading = 90;
  TPanoMetadata merged = heading;
  // The merge: 90 from the first packet wins over the second's 30, and the 10 comes from the
  // second alone.
  merged.InitialHeading = 10;
  // Enough packets of 60 KiB without GPano to fill the limit before the one with it.
  std::string filler;
  // The loop runs while bytes is at most kMaxXMPPacket, so the filler passes the limit by at least
  // one packet; the 400 bytes left out make room for the packet wrapper, keeping each packet near
  // 60 000 bytes inside one segment.
  for (size_t bytes = 0; bytes <= kMaxXMPPacket; bytes += 60'000)
    filler += StandardApp1(Packet(std::string(60'000 - 400, ' ')));
  const struct {
    const char* Name;
    std::string Segments;
    TPanoMetadata Expected;
  } cases[] = {
      {"the first without GPano, the second with it", titled + gpano("GPano:PoseHeadingDegrees='90'"), heading},
      {"both: the first's values win, the second adds",
       gpano("GPano:PoseHeadingDegrees='90'") + gpano("GPano:PoseHeadingDegrees='30' GPano:InitialViewHeadingDegrees='10'"),
       merged},
      {"the first broken", StandardApp1("<broken") + gpano("GPano:PoseHeadingDegrees='90'"), heading},
      {"past the packet limit", titled + filler + gpano("GPano:PoseHeadingDegrees='90'"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FromBytes(JpegWith(c.Segments)), c.Expected);
  }
}

// The main packet names the extension through xmpNote:HasExtendedXMP, and the extension is cut
// into two chunks at half its size. The crop comes only from a complete, consistent set of chunks
// for that GUID; otherwise the main packet's heading alone is read.
TEST(PanoXMP, AssemblesExtendedXMP) {
  const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
  const std::string other = "FEDCBA9876543210FEDCBA9876543210";
  const std::string main = Packet("<rdf:Description rdf:about='' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                                  "xmlns:GPano='" + kGPanoNS + "' xmpNote:HasExtendedXMP='" + guid +
                                  "' GPano:PoseHeadingDegrees='90'/>");
  const std::string extension =
      Packet("<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS +
             "'><GPano:FullPanoWidthPixels>4096</GPano:FullPanoWidthPixels><GPano:FullPanoHeightPixels>2048"
             "</GPano:FullPanoHeightPixels><GPano:CroppedAreaImageWidthPixels>4096</GPano:CroppedAreaImageWidthPixels>"
             "<GPano:CroppedAreaImageHeightPixels>1024</GPano:CroppedAreaImageHeightPixels><GPano:CroppedAreaLeftPixels>"
             "0</GPano:CroppedAreaLeftPixels><GPano:CroppedAreaTopPixels>512</GPano:CroppedAreaTopPixels>"
             "<GPano:PoseHeadingDegrees>-30</GPano:PoseHeadingDegrees>"  // the standard packet's wins
             "</rdf:Description>" + std::string(1000, ' '));
  // Every chunk's header carries this whole length and its own offset, 0 or half; for an odd size
  // the second chunk is one byte longer.
  const auto size = static_cast<uint32_t>(extension.size());
  const uint32_t half = size / 2;
  const std::string first = ExtendedApp1(guid, size, 0, extension.substr(0, half));
  const std::string second = ExtendedApp1(guid, size, half, extension.substr(half));
  TPanoMetadata both = WithCrop(kHorizon);
  both.PoseHeading = 90;
  TPanoMetadata mainOnly;
  mainOnly.PoseHeading = 90;
  // In "a malformed extension" the declared full length is half, so the single chunk completes it
  // but holds only the first half of the packet, which does not parse; in "longer than allowed"
  // the declared length is one past kMaxXMPPacket.
  const struct {
    const char* Name;
    std::string Segments;
    TPanoMetadata Expected;
  } cases[] = {
      {"in order", StandardApp1(main) + first + second, both},
      {"out of order, before the packet", second + first + StandardApp1(main), both},
      {"another GUID's chunk beside", StandardApp1(main) + first + ExtendedApp1(other, 5, 0, "xxxxx") + second, both},
      {"a chunk missing", StandardApp1(main) + first, mainOnly},
      {"overlapping chunks",
       StandardApp1(main) + first + ExtendedApp1(guid, size, half - 10, extension.substr(half - 10)), mainOnly},
      {"a chunk twice", StandardApp1(main) + first + first + second, mainOnly},
      {"full lengths that disagree", StandardApp1(main) + first + ExtendedApp1(guid, size + 1, half, extension.substr(half)),
       mainOnly},
      {"a chunk of another GUID only", StandardApp1(main) + ExtendedApp1(other, size, 0, extension), mainOnly},
      {"longer than allowed",
       StandardApp1(main) + ExtendedApp1(guid, static_cast<uint32_t>(kMaxXMPPacket) + 1, 0, extension), mainOnly},
      {"a malformed extension", StandardApp1(main) + ExtendedApp1(guid, half, 0, extension.substr(0, half)),
       mainOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FromBytes(JpegWith(c.Segments)), c.Expected);
  }
}

TEST(PanoXMP, ReadsExtendedXMPThatExiftoolSplits) {
  // A description of 100 000 characters makes the XMP too large for one segment, so exiftool
  // writes extended XMP.
  const QString file = Tagged(QStringLiteral("extended-1.jpg"),
                              kHorizonTags + QStringList{"-XMP-dc:Description=" + QString(100'000, u'x')});
  const std::string bytes = Contents(file);
  const TMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const TXMPFound found = FindXMP(source);
  ASSERT_GE(found.Extended.size(), 2u) << "exiftool wrote no extended XMP";
  // The chunks are assembled for the GUID of the first chunk found; the result must be longer than
  // the description and contain its text.
  const std::string extended = AssembleExtendedXMP(source, found.Extended, found.Extended[0].Guid);
  EXPECT_GT(extended.size(), 100'000u);
  EXPECT_NE(extended.find(std::string(1000, 'x')), std::string::npos);
  // Reading by file name must still give just the crop, whichever packet exiftool put it in.
  EXPECT_EQ(ReadPictureMetadata(file), WithCrop(kHorizon));
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  // zlib's crc32 from an initial value of 0 over type and data, not over the length.
  const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  return BE32(static_cast<uint32_t>(data.size())) + typed + BE32(crc);
}

std::string Compressed(const std::string& text) {
  // Level 9 compression; the stream that results is what an iTXt chunk with its compression flag
  // set carries.
  const QByteArray packed = qCompress(QByteArray::fromStdString(text), 9);
  return packed.mid(4).toStdString();  // past Qt's own length prefix: a zlib stream
}

// iTXt chunks exiftool does not write: compressed, broken, too large, after
// the image data.
TEST(PanoXMP, ReadsPNGiTXtCompressedOrNot) {
  const std::string plain = Contents(Tagged(QStringLiteral("untagged-1.png")));
  // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC), where withChunk inserts.
  ASSERT_GT(plain.size(), 33u);
  const auto beforeEnd = [](const std::string& file, const std::string& chunk) {
    return file.substr(0, file.size() - 12) + chunk + file.substr(file.size() - 12);  // IEND is 12 bytes
  };
  const auto withChunk = [&](const std::string& chunk, bool afterData = false) {
    if (afterData) return beforeEnd(plain, chunk);
    return plain.substr(0, 33) + chunk + plain.substr(33);  // after IHDR
  };
  const std::string packet =
      Packet("<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' GPano:PoseHeadingDegrees='12'/>");
  // The keyword that marks the XMP chunk, with its NUL terminator: 18 bytes.
  const std::string keyword("XML:com.adobe.xmp\0", 18);
  const auto iTXt = [&](bool compressed, const std::string& text) {
    // After the keyword come the compression flag (1 for zlib), compression method 0, the language
    // tag "en" and an empty translated keyword, each NUL-terminated, then the text.
    return PngChunk("iTXt", keyword + std::string{compressed ? '\1' : '\0', '\0'} + std::string("en\0\0", 4) + text);
  };
  TPanoMetadata expected;
  expected.PoseHeading = 12;
  EXPECT_EQ(FromBytes(withChunk(iTXt(false, packet))), expected);
  EXPECT_EQ(FromBytes(withChunk(iTXt(true, Compressed(packet)))), expected);
  // A stream cut at 40 bytes and text that is not zlib both give nothing, never part of the
  // packet.
  EXPECT_EQ(FromBytes(withChunk(iTXt(true, Compressed(packet).substr(0, 40)))), TPanoMetadata{});
  EXPECT_EQ(FromBytes(withChunk(iTXt(true, "not zlib"))), TPanoMetadata{});
  // Inflates past the packet limit: refused, not held.
  const std::string bomb = Packet(std::string(kMaxXMPPacket, ' '));
  EXPECT_EQ(FromBytes(withChunk(iTXt(true, Compressed(bomb)))), TPanoMetadata{});
  EXPECT_EQ(FromBytes(withChunk(iTXt(false, packet), true)), expected) << "after the image data";
  // Image data in many small chunks, as some writers cut it: more than any
  // other kind of chunk a PNG has.
  std::string manyChunks;
  // Each empty IDAT is 12 bytes: length 0, type and CRC.
  for (int i = 0; i < 5000; ++i) manyChunks += PngChunk("IDAT", "");
  EXPECT_EQ(FromBytes(beforeEnd(withChunk(manyChunks), iTXt(false, packet))), expected) << "after 5000 data chunks";
  TPanoMetadata first;
  first.PoseHeading = 30;
  const std::string other =
      Packet("<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' GPano:PoseHeadingDegrees='30'/>");
  // The chunk right after IHDR holds heading 30 and the one before IEND holds 12; the earlier one
  // wins.
  EXPECT_EQ(FromBytes(beforeEnd(withChunk(iTXt(false, other)), iTXt(false, packet))), first) << "the first packet counts";
  // A chunk whose length runs past the file.
  std::string cut = withChunk(iTXt(false, packet));
  // A cut 100 bytes past IHDR falls inside the iTXt, whose declared length then runs past the end.
  cut.resize(33 + 100);
  EXPECT_EQ(FromBytes(cut), TPanoMetadata{});
}

// TIFF layouts exiftool does not write: big-endian classic and BigTIFF, with
// the packet inline or at an offset.
TEST(PanoXMP, ReadsTag700OfEveryTIFFLayout) {
  const std::string packet =
      Packet("<rdf:Description rdf:about='' xmlns:GPano='" + kGPanoNS + "' GPano:PoseHeadingDegrees='12'/>");
  TPanoMetadata expected;
  expected.PoseHeading = 12;
  const auto le = [](uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
  };
  // Big-endian classic TIFF: "MM", 42, directory at 8, one entry of tag 0x02BC (700), type 1,
  // count equal to the packet size and offset 26, then next-directory 0; 26 = 8 header + 2 count +
  // 12 entry + 4 next.
  const std::string classic = std::string("MM\0*", 4) + BE32(8) + std::string("\0\1", 2) + std::string("\x02\xBC\0\1", 4) +
                              BE32(static_cast<uint32_t>(packet.size())) + BE32(26) + BE32(0) + packet;
  // Little-endian BigTIFF: "II", 43, offset size 8, reserved 0, directory at 16; then an 8-byte
  // entry count of 1, a 20-byte entry of tag 700, type 7, 8-byte count and offset 52, and an
  // 8-byte next-directory 0; 52 = 16 + 8 + 20 + 8.
  const std::string big = std::string("II+\0", 4) + le(8, 2) + le(0, 2) + le(16, 8) + le(1, 8) + le(700, 2) + le(7, 2) +
                          le(packet.size(), 8) + le(52, 8) + le(0, 8) + packet;
  EXPECT_EQ(FromBytes(classic), expected);
  EXPECT_EQ(FromBytes(big), expected);
  // An offset past the end, a count past the end.
  std::string pastEnd = classic;
  // Bytes 18 to 21 are the classic entry's value offset, moved far beyond the file.
  pastEnd.replace(18, 4, BE32(0x7FFFFFF0));
  EXPECT_EQ(FromBytes(pastEnd), TPanoMetadata{});
  std::string tooLong = big;
  // Bytes 28 to 35 are the BigTIFF entry's count, set to 2^40 bytes.
  tooLong.replace(28, 8, le(uint64_t{1} << 40, 8));
  EXPECT_EQ(FromBytes(tooLong), TPanoMetadata{});
}

// Every prefix of each tagged file, and each of its first bytes changed: the
// walkers stay inside the bytes (the sanitizer builds see any slip) and give
// the file's tags or nothing, never a part of them. A cut behind the packet
// keeps the tags, since the pixels are not read; a change to the container
// around the packet cannot alter them either.
TEST(PanoXMP, CutAndDamagedFilesGiveTheTagsOrNothing) {
  // The recipes are copied from TaggedCases, so Tagged returns the same file that
  // ReadsTheTagsExiftoolWrites made.
  for (const char* name : {"horizon-1.jpg", "horizon-1.png", "horizon-1.tif", "off-centre-1.psd"}) {
    SCOPED_TRACE(name);
    TTaggedCase found{};
    for (const TTaggedCase& c : TaggedCases())
      if (std::string(c.Name) == name) found = c;
    const std::string bytes = Contents(Tagged(QString::fromLatin1(name), found.Tags));
    ASSERT_FALSE(bytes.empty());
    ASSERT_NE(found.Expected, TPanoMetadata{});
    // Bytes inside the packet are left out of the damage check below, since changing them may
    // change the tags.
    const size_t packetBegin = bytes.find("<x:xmpmeta"), packetEnd = bytes.find("</x:xmpmeta>");
    ASSERT_LT(packetBegin, packetEnd);
    EXPECT_EQ(FromBytes(bytes), found.Expected);

    size_t firstTagged = bytes.size();
    // Steps of 1 + size / 64 cut byte by byte at first and then about 1.6 percent further each
    // time, e.g. after 6400 the next cut is at 6501.
    for (size_t size = 0; size < bytes.size(); size += 1 + size / 64) {
      const TPanoMetadata got = FromBytes(bytes.substr(0, size));
      // firstTagged still equals bytes.size() only while no shorter cut gave the tags, so a cut
      // that loses them after an earlier one kept them fails.
      if (got == TPanoMetadata{}) {
        EXPECT_EQ(firstTagged, bytes.size()) << "nothing at " << size << " after the tags at " << firstTagged;
        continue;
      }
      EXPECT_EQ(got, found.Expected) << "cut at " << size;
      firstTagged = std::min(firstTagged, size);
    }
    // No cut ending before the packet's closing tag may give the tags.
    EXPECT_GT(firstTagged, packetEnd);
    // ImageMagick's TIFF keeps its directory behind the pixels.
    const bool tagsLast = std::string_view(name).ends_with(".tif");
    if (!tagsLast) {
      EXPECT_LT(firstTagged, bytes.size()) << "a cut behind the packet loses the tags";
    }

    // Only the first 600 bytes, each set in turn to 0x00, 0xFF and 0x7F.
    for (size_t at = 0; at < std::min<size_t>(bytes.size(), 600); ++at)
      for (const char value : {'\0', '\xFF', '\x7F'}) {
        std::string damaged = bytes;
        damaged[at] = value;
        const TPanoMetadata got = FromBytes(damaged);
        // Outside the packet a change may lose the tags but must never give other values.
        if (at < packetBegin || at > packetEnd) {
          EXPECT_TRUE(got == TPanoMetadata{} || got == found.Expected) << "byte " << at << " changed";
        }
      }
  }
}

}  // namespace

namespace {

// The fuzzing seed corpus: the tag reader's seeds carry a crop, and every
// other reader's files pass through it unharmed.
TEST(PanoXMP, ReplaysTheSeedCorpus) {
  size_t seeds = 0;
  // Every regular file in the corpus is read, whatever reader it was made for, so a crash or
  // sanitizer report on any of them fails the test.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ORBEL_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const TPanoMetadata metadata = ReadPictureMetadata(FileNameFromBytes(entry.path().string()));
    // Only files directly under a folder named xmp must carry a crop and are counted.
    if (entry.path().parent_path().filename() != "xmp") continue;
    EXPECT_TRUE(metadata.Crop);
    ++seeds;
  }
  // Without this an empty or missing xmp folder would pass unnoticed.
  EXPECT_GT(seeds, 0u);
}

}  // namespace
