#pragma once
// State shared between GstMediaSession (GUI thread), its worker thread and
// GStreamer's streaming threads. Each member says who writes it.

#include "uFrameConvert.h"
#include "uGstMediaSession.h"
#include "uGstOwned.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct GstMediaSession::Core {
  enum class Kind { Open, Start, StartAt, Pause, Stop, Rate, Close, Eos, Error };
  struct Command {
    Kind kind;
    int64_t position = 0;  // StartAt, 100-ns units
    float rate = 1.0f;     // Rate
    uint64_t errorSeq = 0; // Error
  };

  explicit Core(TGstOptions o) : options(o) {}
  ~Core();

  const TGstOptions options;

  // Command queue: pushed by the GUI thread and the bus handler, popped by the worker.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Command> queue;
  bool closeRequested = false;  // GUI thread
  bool workerStarted = false;   // GUI thread, in BeginEvents
  bool workerDone = false;      // worker, at its very end
  uint64_t errorsPosted = 0;    // bus handler
  uint64_t errorsReported = 0;  // worker
  bool missingPlugin = false;   // bus handler
  GstElement* pipeline = nullptr;  // worker; others take a reference under the mutex
  GstElement* renderer = nullptr;  // worker: the appsink in the pipeline
  bool shortPicture = false;       // worker: a picture track patched to be kept
  // Written by the GUI thread under the mutex; the worker reads them under
  // it, the GUI thread (their only writer) without.
  std::string uri;
  TMediaInfo info;

  // Event delivery; disabled by Shutdown so that no callback runs after it.
  std::mutex callbackMutex;
  IMediaSession::Callback callback;

  // Read by the GUI thread, written by the worker.
  std::atomic<bool> prerolled{false};
  std::atomic<bool> stopped{false};
  // The presentation ended, and nothing has moved it since.
  std::atomic<bool> ended{false};
  std::atomic<int64_t> duration{0};
  std::atomic<uint32_t> caps{0};
  std::atomic<float> rate{1.0f};
  // The target of a seek that has been accepted but has not settled yet.
  std::atomic<int64_t> seekTarget{-1};
  // Frames the renderer has shown while playing (streaming threads), and how
  // many it had when the worker last set the pipeline playing.
  std::atomic<uint64_t> rendered{0};
  uint64_t renderedAtPlay = 0;  // worker

  // The renderer, fed by streaming threads: each frame is converted there,
  // as it arrives, into a picture in the bitmap's layout, so the GUI thread
  // only takes it. Synced, a newer frame replaces one not read yet (a slow
  // reader misses frames, nothing queues); unsynced, the frames not read yet
  // wait (a few, so that the decoder does not stall whenever the reader is late).
  std::mutex frameMutex;
  std::condition_variable frameRead;
  QImage latest;
  uint64_t latestSequence = 0;
  std::deque<std::pair<QImage, uint64_t>> unread;
  uint64_t sequence = 0;
  bool flushing = false;  // between a flush's start and its end
  uint64_t flushes = 0;   // flush starts so far: a frame converted across one is stale
  // Streaming threads. Four: the one being converted, the latest, the one the
  // view holds and the one its uploader is writing into textures.
  TPicturePool pictures{options.Unsynced ? 6u : 4u};

  // Queues a command for the worker; false once a close was requested, after
  // which only the close itself runs.
  bool Push(Command command);
  // Queues the close in place of everything else; false when one was
  // requested before. Wakes a streaming thread that waits for the reader.
  bool RequestClose();
  void Emit(const TSessionEvent& event);
  // A reference of its own to the pipeline; empty while there is none.
  TGstPtr<GstElement> RefPipeline();

  // Worker thread.
  static void Run(std::shared_ptr<Core> core);
  void Execute(const Command& command);
  bool NextIsPause();
  HRESULT WaitSettled(uint64_t errorsBefore, int timeoutMs);
  uint64_t Errors();
  void ConsumeErrors();
  void DoOpen();
  HRESULT BuildPipeline(const std::string& file, bool convert);
  void DestroyPipeline();
  HRESULT DoStartAt(int64_t position);
  HRESULT SetState(GstState state);
  // Before a pause: lets a pipeline that has just started playing show its
  // first frame.
  void AwaitFirstFrameShown();
  // A flushing, accurate seek to ns at seekRate, waited for until settled.
  HRESULT FlushingSeek(double seekRate, gint64 ns);
  void DoRate(float rate);
  double Fps();  // of the video; 0 without
  // Streaming threads: a frame arrived; a flush starts or ends, either way
  // making the stored frames stale.
  void StoreFrame(TGstSamplePtr sample);
  // The sample in the bitmap's layout, in a picture of the pool; null when
  // its format is not one the renderer asked for.
  QImage ConvertSample(GstSample* sample);
  void Flush(bool starts);
};
