#include "uThumbnailJob.h"

#include "uCommandLine.h"
#include "uThumbnailClient.h"
#include "uFileName.h"
#include "uPictureFile.h"
#include "uSaveFile.h"

#include <QImageWriter>

#include <chrono>

namespace {

// The picture a thumbnail reads may take this much memory (4 bytes a
// pixel): an 8K x 8K picture read whole, far larger ones where the format
// lets rows be skipped. A thumbnail is never worth more.
constexpr uint64_t kBudgetBytes = uint64_t{256} << 20;

// A file manager's thumbnail queue waits for each thumbnailer in turn: one
// not done in this time (longer for a file too big to read in it) is given
// up rather than hold the queue.
constexpr std::chrono::seconds kTimeFloor{10};

}  // namespace

int RunThumbnail(int side, const QString& input, const QString& output) {
  if (!QtCanNameFile(output)) {
    WriteError(CantNameOutputText(output));
    return 1;
  }
  if (!IsRegularFile(input)) {
    WriteError(CantOpenText(input));
    return 1;
  }
  SetDecoderTimeFloor(kTimeFloor);
  TDecodeOptions options;
  options.MaxPictureBytes = kBudgetBytes;
  const TDecoded decoded = ThumbnailInHelper(input, side, options);
  if (decoded.Outcome != TDecoded::TOutcome::Picture) {
    WriteError(CantOpenText(input, decoded.Reason));
    return 1;
  }

  // Always PNG, whatever OUT is called: file managers name it as they like.
  QString error;
  const bool saved = SaveFileAtomically(
      output,
      [&](QIODevice& device) {
        QImageWriter writer(&device, "png");
        if (writer.write(decoded.Picture)) return true;
        error = writer.errorString();
        return false;
      },
      error);
  if (saved) return 0;
  WriteError(CantSaveText(output) + u'\n' + error);
  return 1;
}
