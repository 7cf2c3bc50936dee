#pragma once
// The part of an open that runs away from the GUI thread: the file's kind,
// its picture decoded or its movie probed, and its metadata. The functions
// here run on worker threads and share nothing with the window; what they
// make travels back to the GUI thread by value, in events posted through a
// TMailbox.

#include "uDecoderClient.h"
#include "uFileList.h"
#include "uMFPlayer.h"
#include "uPanoMetadata.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

// Size and modification time: a file that differs in either has changed on disk.
struct TFileStamp {
  int64_t Size = -1;  // -1: no such file
  int64_t ModifiedNs = 0;
  bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const QString& fileName);

// A decoded picture with what it says about itself. Made once on a worker,
// then read-only: the screen and the decode-ahead store share it.
struct TDecodedPicture {
  QString FileName;
  TFileStamp Stamp;
  QImage Picture;  // Format_ARGB32, as the texture holds it
  TPanoMetadata Metadata;
  int64_t Bytes() const { return Picture.sizeInBytes(); }
};
using TPictureRef = std::shared_ptr<const TDecodedPicture>;

// What an open found. Kind NotSupport when nothing can be shown (no such
// file, a kind the viewer does not show, a picture the decoder refused).
struct TOpenResult {
  TExtType Kind = TExtType::NotSupport;
  TPictureRef Picture;        // kind Picture, when decoded
  QString Reason;             // kind Picture, not decoded: why, when known
  TMovieProbe Movie;          // kind Movie
  TPanoMetadata MovieMetadata;  // kind Movie
  std::exception_ptr Error;   // a reader threw; nothing after the decode applies
};

// Nothing can be shown: the window will tell the user so.
bool OpenFailed(const TOpenResult& result);

// Runs one open: ahead, when given, is used as it is if the file is
// unchanged since it was decoded; prober may be empty (no player). onSize,
// when given, is told a picture's size as soon as its header is read.
// stop, when given, ends its decode once nobody wants it.
TOpenResult RunOpen(const QString& fileName, const TMovieProber& prober, const TPictureRef& ahead,
                    const std::function<void(QSize)>& onSize = {}, std::shared_ptr<TDecodeStop> stop = {});

// Decodes a neighbour ahead: nothing when it is missing, no picture, refused,
// over budget (by its header, before its pixels), its decoder failed, or it
// changed while it was read.
TPictureRef RunDecodeAhead(const QString& fileName, int64_t budgetBytes, std::shared_ptr<TDecodeStop> stop = {});

// Called on the worker before every picture decode, with the file's name:
// tests count decodes and slow them down with it. Empty by default.
void SetDecodeHook(std::function<void(const QString&)> hook);

// The pools: user opens on two threads; decoding ahead on one thread that
// runs only when a core is otherwise idle. Process-wide, so a closing window
// never waits for a decode; they are waited for when the program ends.
QThreadPool& OpenPool();
QThreadPool& AheadPool();

// The way back from a worker to one GUI-thread object. The object clears it
// as it goes, so a result arriving afterwards is dropped (and freed) instead
// of reaching a dead object. Generation: the newest job asked for; an older
// one that has not started yet need not start.
class TMailbox {
 public:
  explicit TMailbox(QObject* target) : FTarget(target) {}
  // Any thread; takes the event.
  void Post(QEvent* event);
  // GUI thread, from the target's destructor: the decodes still out end.
  void Close();
  std::atomic<uint64_t> Generation{0};

  // GUI thread. The switch the jobs posted from now on decode with.
  std::shared_ptr<TDecodeStop> DecodeStop() const { return FStop; }
  // A new generation whose jobs are the only ones wanted: the decodes of
  // the older ones end at once (their helpers are killed). Its number.
  uint64_t Supersede();

 private:
  std::mutex FLock;  // guards FTarget against Close during a Post
  QObject* FTarget;
  std::shared_ptr<TDecodeStop> FStop = std::make_shared<TDecodeStop>();
};

// An event that carries a value from a worker to the GUI thread.
template <class T>
class TValueEvent : public QEvent {
 public:
  TValueEvent(Type type, uint64_t generation, T value)
      : QEvent(type), Generation(generation), Value(std::move(value)) {}
  uint64_t Generation;
  T Value;
};
