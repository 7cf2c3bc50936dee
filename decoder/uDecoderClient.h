#pragma once
// The viewer's way to a picture: every file is decoded by a confined helper
// process (orbel-decoder), one process per file, and its pixels come back in
// a sealed memfd mapped read-only, not copied. One helper is kept started
// ahead, so an open does not wait for a process to start. A helper that
// crashes, breaks its confinement, runs out of its limits or its time ends
// as a failure with a reason; the viewer goes on. Any thread; several
// decodes may run at once.

#include "uPanoMetadata.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

struct TDecodeOptions {
  // A picture larger than this many bytes (4 a pixel) is refused before its
  // pixels are decoded; 0: the largest any reader makes.
  uint64_t MaxPictureBytes = 0;
  // Told the picture's size once its header is read (on the calling thread).
  std::function<void(QSize)> OnSize;
  // The helper runs only when a core is otherwise idle (decoding ahead).
  bool Idle = false;
};

struct TDecoded {
  enum class TOutcome {
    Picture,  // decoded
    Refused,  // the reader does not take the file; Reason may say why
    Raised,   // the reader raised an error; Reason is its message
    Stopped,  // the helper stopped or was stopped before it answered; Reason says why
  };
  TOutcome Outcome = TOutcome::Refused;
  QImage Picture;  // Format_ARGB32, read-only pixels shared with the helper's memfd
  TPanoMetadata Metadata;
  QString Reason;  // one line, translated
};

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
