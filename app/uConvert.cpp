#include "uConvert.h"

#include "uCommandLine.h"
#include "uFileName.h"
#include "uPictureFile.h"

#include <exception>

int RunConvert(const QString& input, const QString& output) {
  // Checked first, so that nothing is decoded for a file that is never written.
  if (!CanSavePictureFile(output)) {
    WriteError(CantSaveText(output) + QStringLiteral("\n--convert writes .jpg, .png, .bmp, .psd or .tga files."));
    return 1;
  }
  if (!QtCanNameFile(output)) {
    WriteError(CantNameOutputText(output));
    return 1;
  }
  TBitmap picture;
  try {
    QString reason;
    if (!IsRegularFile(input) || !LoadPictureFile(input, picture, &reason)) {
      WriteError(CantOpenText(input, reason));
      return 1;
    }
  } catch (const std::exception& error) {
    WriteError(CantOpenText(input) + u'\n' + QString::fromUtf8(error.what()));
    return 1;
  }

  // The file is replaced only once it is complete: a failure leaves no
  // partial picture and an existing output as it was.
  QString reason;
  try {
    if (SavePictureFile(output, picture)) return 0;
  } catch (const std::exception& error) {
    reason = u'\n' + QString::fromUtf8(error.what());
  }
  WriteError(CantSaveText(output) + reason);
  return 1;
}
