#pragma once
// The viewer's way to a picture: every file is decoded by a confined helper
// process (orbel-decoder), one process per file, and its pixels come back in
// a sealed memfd mapped read-only, not copied. One helper is kept started
// ahead, so an open does not wait for a process to start. A helper that
// crashes, breaks its confinement, runs out of its limits or its time ends
// as a failure with a reason; the viewer goes on. Any thread; several
// decodes may run at once.

#include "uPanoMetadata.h"
#include "uReadFailure.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Ends decodes nobody waits for any more (a closed window, a superseded
// open, a neighbour left behind). Stop kills the helpers of the decodes
// running with this switch at once, so their callers return within
// milliseconds, and a decode given it afterwards ends before it starts.
// Any thread.
class TDecodeStop {
 public:
  void Stop();
  bool IsStopped() const;
  // The client's side: false when stopped already (the helper is not kept).
  bool Watch(pid_t helper);
  // Before the helper is reaped: its number may be reused afterwards.
  void Unwatch(pid_t helper);

 private:
  mutable std::mutex FLock;
  bool FStopped = false;
  std::vector<pid_t> FHelpers;
};

struct TDecodeOptions {
  // A picture larger than this many bytes (4 a pixel) is refused before its
  // pixels are decoded; 0: the largest any reader makes.
  uint64_t MaxPictureBytes = 0;
  // Told the picture's size once its header is read (on the calling thread).
  std::function<void(QSize)> OnSize;
  // The helper runs only when a core is otherwise idle (decoding ahead).
  bool Idle = false;
  // Stopping it ends this decode (Abandoned); none: it runs to its end.
  std::shared_ptr<TDecodeStop> Stop;
};

struct TDecoded {
  enum class TOutcome {
    Picture,  // decoded
    Refused,  // the reader does not take the file; Failure and Reason say why
    Raised,   // the reader raised an error; Failure and Reason say why
    Stopped,  // the helper stopped or was stopped before it answered; Reason says why
    Abandoned,  // its TDecodeStop was stopped; nobody wants the picture
  };
  TOutcome Outcome = TOutcome::Refused;
  QImage Picture;  // Format_ARGB32, read-only pixels shared with the helper's memfd
  TPanoMetadata Metadata;
  TReadFailure Failure;  // Refused and Raised: why, as the reader noted it
  QString Reason;  // one line, translated
};

// The reason in the user's language, one line (none for no failure).
QString ReadFailureText(const TReadFailure& failure);

TDecoded DecodeInHelper(const QString& fileName, const TDecodeOptions& options = {});

// The helper program: orbel-decoder in ../libexec/orbel/ beside the running
// executable (the build tree and an installed package alike), unless set.
void SetDecoderProgram(const QString& path);
QString DecoderProgram();

// A helper gets the longer of this (30 s by default) and a time that grows
// with the file's size before it is stopped. Tests shorten it.
void SetDecoderTimeFloor(std::chrono::milliseconds floor);
std::chrono::milliseconds DecoderTimeFor(int64_t fileBytes);

// Ends the helper kept ahead (a test counting processes); the next decode
// starts one again.
void StopSpareDecoder();

// A job that decodes one file (--convert, --render) starts its helper at
// once, while it sets itself up, and keeps none ahead after it.
void StartOneDecoder();
