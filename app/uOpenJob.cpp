#include "uOpenJob.h"

#include "uFileName.h"
#include "uPictureFile.h"
#include "uMovieBoxes.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>

namespace {

std::mutex hookLock;
std::function<void(const QString&)> decodeHook;

void BeforeDecode(const QString& fileName) {
  std::function<void(const QString&)> hook;
  {
    const std::lock_guard lock(hookLock);
    hook = decodeHook;
  }
  if (hook) hook(fileName);
}

// Decodes the picture and reads its tags in the decoding helper; null, with
// the reason when one is known, when it is refused or its decoder failed.
TPictureRef Decode(const QString& fileName, const TFileStamp& stamp, const TDecodeOptions& options,
                   QString& reason) {
  BeforeDecode(fileName);
  TDecoded answer = DecodeInHelper(fileName, options);
  reason = answer.Reason;
  if (answer.Outcome != TDecoded::TOutcome::Picture) return nullptr;
  auto decoded = std::make_shared<TDecodedPicture>();
  decoded->FileName = fileName;
  decoded->Stamp = stamp;
  decoded->Metadata = answer.Metadata;
  decoded->Picture = std::move(answer.Picture);  // the helper's pixels, mapped: no copy
  return decoded;
}

}  // namespace

TFileStamp StampOf(const QString& fileName) {
  struct stat info {};
  if (fileName.isEmpty() || ::stat(FileNameToBytes(fileName).c_str(), &info) != 0) return {};
  return {static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool OpenFailed(const TOpenResult& result) {
  switch (result.Kind) {
    case TExtType::Picture:
      return result.Error || !result.Picture;
    case TExtType::Movie:
      return FAILED(result.Movie.Status);
    case TExtType::NotSupport:
      break;
  }
  return true;
}

TOpenResult RunOpen(const QString& fileName, const TMovieProber& prober, const TPictureRef& ahead,
                    const std::function<void(QSize)>& onSize, std::shared_ptr<TDecodeStop> stop) {
  TOpenResult result;
  result.Kind = GetFileKind(fileName);
  if (result.Kind == TExtType::Picture) {
    const TFileStamp stamp = StampOf(fileName);
    // Decoded ahead and unchanged on disk since: nothing to decode.
    if (ahead && ahead->Stamp == stamp) {
      result.Picture = ahead;
      return result;
    }
    try {
      result.Picture = Decode(fileName, stamp, {0, onSize, false, std::move(stop)}, result.Reason);
    } catch (...) {
      result.Error = std::current_exception();
    }
  } else if (result.Kind == TExtType::Movie) {
    result.MovieMetadata = ReadMovieBoxes(FileNameToBytes(fileName)).Metadata;
    if (prober) result.Movie = prober(fileName);
  }
  return result;
}

TPictureRef RunDecodeAhead(const QString& fileName, int64_t budgetBytes, std::shared_ptr<TDecodeStop> stop) {
  if (GetFileKind(fileName) != TExtType::Picture) return nullptr;
  const TFileStamp stamp = StampOf(fileName);
  TPictureRef decoded;
  QString reason;
  try {
    decoded = Decode(fileName, stamp, {uint64_t(std::max<int64_t>(budgetBytes, 1)), {}, true, std::move(stop)},
                     reason);
  } catch (...) {
    return nullptr;  // the error shows if the user steps to it
  }
  if (!decoded || decoded->Bytes() > budgetBytes) return nullptr;
  // Written to while it was read: what we hold may be neither version.
  if (StampOf(fileName) != stamp) return nullptr;
  return decoded;
}

void SetDecodeHook(std::function<void(const QString&)> hook) {
  const std::lock_guard lock(hookLock);
  decodeHook = std::move(hook);
}

namespace {

struct TOpenPool : QThreadPool {
  TOpenPool() { setMaxThreadCount(2); }
};

// SCHED_IDLE on Linux: the thread gets a core only when nothing else wants
// it, so decoding ahead neither delays an open nor slows the drawing.
struct TAheadPool : QThreadPool {
  TAheadPool() {
    setMaxThreadCount(1);
    setThreadPriority(QThread::IdlePriority);
  }
};

Q_GLOBAL_STATIC(TOpenPool, openPool)
Q_GLOBAL_STATIC(TAheadPool, aheadPool)

}  // namespace

QThreadPool& OpenPool() { return *openPool; }
QThreadPool& AheadPool() { return *aheadPool; }

void TMailbox::Post(QEvent* event) {
  const std::lock_guard lock(FLock);
  if (FTarget)
    QCoreApplication::postEvent(FTarget, event);  // Qt frees it if the target goes first
  else
    delete event;
}

void TMailbox::Close() {
  Supersede();
  const std::lock_guard lock(FLock);
  FTarget = nullptr;
}

uint64_t TMailbox::Supersede() {
  FStop->Stop();
  FStop = std::make_shared<TDecodeStop>();
  return ++Generation;
}
