#pragma once
// File names as the system hands them over: bytes, nearly always UTF-8. Old
// archives and other systems' disks give names that are not, and Qt's own
// conversions (QFile::decodeName, QString::fromLocal8Bit, QFile's open)
// replace the bad bytes, so such a file could be listed but never opened.
//
// A QString carries any name losslessly here: a byte that is not part of
// valid UTF-8 travels as the lone low surrogate U+DC80..U+DCFF (byte 0x80..0xFF),
// which valid UTF-8 never decodes to (the "surrogateescape" of Python's PEP 383).
// For a valid UTF-8 name both directions equal QString::fromUtf8/toUtf8.
// Open such names with OpenFileForReading, never with QFile(name).

#include <QFile>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <string>
#include <string_view>

QString FileNameFromBytes(std::string_view bytes);
std::string FileNameToBytes(const QString& name);

// The file of a local file URL (a drop) with its percent-escaped bytes as
// they are, where QUrl::toLocalFile would replace the ones that are not UTF-8.
QString FileNameFromUrl(const QUrl& url);

// For captions and messages: each carried byte shows as U+FFFD.
QString FileNameForDisplay(const QString& name);

// The name made absolute against the working folder and cleaned of "." and
// ".." steps (lexically: symbolic links are not resolved); "" stays "".
QString AbsoluteFileName(const QString& name);

// Opens file (a QFile without a name of its own) for reading on the file
// called name, byte for byte. False, with file closed, when name cannot be
// opened or is a folder.
bool OpenFileForReading(QFile& file, const QString& name, QIODevice::OpenMode extraMode = {});

// The part after the last '.' of the last path step, in lower case: the
// format QImageReader guesses first for a file it opens by name itself.
QByteArray FileNameSuffix(const QString& name);

// Whether Qt's own file functions (QFile, QSaveFile) reach the file called
// name; false when it carries a byte that is not UTF-8, which they would
// replace, naming another file.
bool QtCanNameFile(const QString& name);

// A regular file opened for reading by the bytes of its name, closed with
// the object. Not IsOpen() when name cannot be opened or is no regular file.
// Readers that seek (pread, a library's own callbacks) take its descriptor.
class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const QString& name);
  ~TReadOnlyFile();
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  uint64_t Size() const { return FSize; }

 private:
  int FFd = -1;
  uint64_t FSize = 0;
};

// Whether name is a regular file or a symbolic link to one.
bool IsRegularFile(const QString& name);
