#include "uConvert.h"

#include "uCommandLine.h"
#include "uPictureFile.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

void Fail(const QString& text) { WriteText(stderr, text + u'\n'); }

}  // namespace

int RunConvert(const QString& input, const QString& output) {
  // Checked first, so that nothing is decoded for a file that is never written.
  if (!CanSavePictureFile(output)) {
    Fail(CantSaveText(output) + QStringLiteral("\n--convert writes .jpg, .png, .bmp, .psd or .tga files."));
    return 1;
  }
  TBitmap picture;
  try {
    if (!QFileInfo(input).isFile() || !LoadPictureFile(input, picture)) {
      Fail(CantOpenText(input));
      return 1;
    }
  } catch (const std::exception& error) {
    Fail(CantOpenText(input) + u'\n' + QString::fromUtf8(error.what()));
    return 1;
  }

  const bool existed = QFileInfo::exists(output);
  QString reason;
  try {
    if (SavePictureFile(output, picture)) return 0;
  } catch (const std::exception& error) {
    reason = u'\n' + QString::fromUtf8(error.what());
  }
  Fail(CantSaveText(output) + reason);
  // A half-written new file is no picture: do not leave it behind.
  if (!existed) QFile::remove(output);
  return 1;
}
