/*
 * Raw file-name bytes and QString convert both ways, with each byte that is not valid UTF-8 kept
 * as a lone unit U+DC80..U+DCFF. FileNameFromBytes validates one sequence at a time and hands
 * valid runs to Qt's UTF-8 decoder. FileNameToBytes encodes each unit back and turns each escape
 * unit into its byte. The other helpers build on this pair for URLs, display text and absolute
 * paths. They also open files by their bytes through OpenForReading and check the result on the
 * descriptor.
 */
#include "uFileName.h"

#include "uReaderSeams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte of 0x80..0xFF
constexpr char16_t kReplacement = 0xFFFD;

bool IsEscapedByte(char16_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of bytes (Unicode's
// table 3-7: no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
size_t ValidSequenceLength(std::string_view bytes) {
  const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // E0 and F0 raise the floor of the second byte to shut out overlong forms. ED and F4 lower its
  // ceiling to shut out surrogates and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of bytes counts as invalid, so its lead and then each trailing
  // byte are escaped one by one.
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!IsContinuation(at(i))) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

QString FileNameFromBytes(std::string_view bytes) {
  QString name;
  name.reserve(static_cast<qsizetype>(bytes.size()));
  size_t runStart = 0, i = 0;
  // Valid bytes gather in the run [runStart, i) and go to Qt in one piece; each invalid byte first
  // flushes the run before it.
  const auto flushRun = [&] {
    name += QString::fromUtf8(bytes.data() + runStart, static_cast<qsizetype>(i - runStart));
  };
  while (i < bytes.size()) {
    const size_t length = ValidSequenceLength(bytes.substr(i));
    if (length > 0) {
      i += length;
      continue;
    }
    flushRun();
    // The byte 0xE9 in "caf" followed by 0xE9 becomes the unit U+DCE9 after "caf".
    name += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
    runStart = ++i;
  }
  flushRun();
  return name;
}

std::string FileNameToBytes(const QString& name) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(name.size()));
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i].unicode();
    // A proper surrogate pair becomes one code point before encoding; a lone escape unit such as
    // U+DCE9 goes back to the byte 0xE9.
    if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, name[++i].unicode()));
    } else if (IsEscapedByte(unit)) {
      bytes += static_cast<char>(unit - kEscapeBase);
    } else if (QChar::isSurrogate(unit)) {
      AppendUtf8(bytes, kReplacement);  // a stray half of a pair, as Qt writes it
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

QString FileNameFromUrl(const QUrl& url) {
  // A URL with a host is left to Qt. Otherwise the path's percent escapes are decoded to raw bytes
  // and carried through FileNameFromBytes, so bytes that are not UTF-8 survive.
  if (!url.host().isEmpty()) return url.toLocalFile();
  return FileNameFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}

QString FileNameForDisplay(const QString& name) {
  QString shown = name;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const char16_t unit = shown[i].unicode();
    // A proper pair is skipped whole; only lone surrogates, escaped bytes among them, become
    // U+FFFD.
    if (QChar::isHighSurrogate(unit) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
      ++i;
    else if (QChar::isSurrogate(unit))
      shown[i] = QChar(kReplacement);
  }
  return shown;
}

QString AbsoluteFileName(const QString& name) {
  if (name.isEmpty()) return name;
  std::error_code error;
  // The path is built from the name's bytes, and its native() bytes are turned back the same way.
  // On failure the name comes back unchanged.
  const std::filesystem::path absolute = std::filesystem::absolute(FileNameToBytes(name), error);
  if (error) return name;
  return FileNameFromBytes(absolute.lexically_normal().native());
}

TReadOnlyFile::TReadOnlyFile(const QString& name) {
  FFd = OpenForReading(FileNameToBytes(name));
  struct stat status {};
  // A descriptor whose status cannot be read, or that is not a regular file, is closed, so
  // IsOpen() is false and Size() stays 0.
  if (FFd >= 0 && (::fstat(FFd, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(FFd);
    FFd = -1;
  }
  if (FFd >= 0) FSize = uint64_t(status.st_size);
}

TReadOnlyFile::~TReadOnlyFile() {
  if (FFd >= 0) ::close(FFd);
}

bool OpenFileForReading(QFile& file, const QString& name, QIODevice::OpenMode extraMode) {
  const int fd = OpenForReading(FileNameToBytes(name));
  if (fd < 0) return false;
  struct stat status {};
  // QFile refuses a folder by name; an adopted handle would not.
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly | extraMode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

QByteArray FileNameSuffix(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // A dot in an earlier path step gives no suffix: "dir.v/file" yields nothing, while "a/b.JPG"
  // yields "jpg".
  if (dot < 0 || name.indexOf(u'/', dot) >= 0) return {};
  return name.mid(dot + 1).toLower().toLatin1();
}

bool QtCanNameFile(const QString& name) {
  // Any escape unit stands for a byte that Qt would replace.
  return std::none_of(name.begin(), name.end(), [](QChar c) { return IsEscapedByte(c.unicode()); });
}

bool IsRegularFile(const QString& name) {
  std::error_code error;
  // An empty name is refused before any system call; is_regular_file follows symbolic links, and
  // an error gives false.
  return !name.isEmpty() && std::filesystem::is_regular_file(FileNameToBytes(name), error);
}
