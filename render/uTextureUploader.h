#pragma once
// Makes, fills and mipmaps the sphere's textures on a thread of its own, with
// a GL context sharing the window's, so a large picture never stalls the GUI
// thread. Finished (fenced) texture sets come back by a queued call; the GUI
// goes on drawing the set it has until it takes the new one. Every call is
// made on the GUI thread.

#include "uSphereRenderer.h"

#include <QImage>
#include <QObject>
#include <QOpenGLContext>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;

class TTextureUploader : public QObject {
  Q_OBJECT

 public:
  // The textures of one picture, one per tile.
  struct TTextureSet {
    quint64 Generation = 0;  // of the request that made them
    QSize PictureSize;
    std::vector<TSphereRenderer::TTile> Tiles;
    std::vector<GLuint> Textures;
  };
  struct TResult {
    bool Mipmaps = false;  // the mip chains of Set were built; else Set is a new picture
    TTextureSet Set;
  };

  explicit TTextureUploader(QObject* parent = nullptr);
  ~TTextureUploader() override;

  // Starts a worker whose context shares with share's. false when no such
  // context can be made: the caller uploads itself.
  bool Start(QOpenGLContext* share);
  // Lets the worker go without waiting for it: it finishes its current step,
  // frees every texture not yet taken with its own context and ends.
  void Stop();
  bool IsRunning() const { return FState != nullptr; }

  // A new picture; a newer one replaces it while it still waits (a playing
  // movie drops the frames the worker cannot keep up with). The generation.
  quint64 Upload(const QImage& picture, int maxTextureSize);
  // Makes empty textures for a picture of this size while it is decoded.
  void Reserve(const QSize& size, int maxTextureSize);
  void BuildMipmaps(const TTextureSet& set);
  // The pictures a step may show next: their sets, mip chains included, are
  // made after the work asked for before, so showing one takes no upload.
  // At most kPrepared are kept; those of pictures no longer named are freed.
  static constexpr size_t kPrepared = 2;
  void Prepare(const std::vector<QImage>& pictures, int maxTextureSize);
  // The set made ahead for this picture (its mip chain built), taken out:
  // the caller owns its textures. It is newer than any upload asked for
  // before, which is dropped.
  std::optional<TTextureSet> TakePrepared(const QImage& picture, int maxTextureSize);
  // Textures the GUI has stopped drawing (fence after its last use): the
  // worker keeps them to fill with the next frame of that size, or frees them.
  void Recycle(TTextureSet set, GLsync fence);
  // The finished work, oldest first; the caller owns the textures.
  std::vector<TResult> TakeResults();
  // Work is queued, running, or finished and not yet taken.
  bool Busy() const;
  // Blocks until nothing is queued or running (or timeoutMs passed).
  bool WaitIdle(int timeoutMs);

  // Sets made ahead and not yet taken (tests).
  size_t PreparedCount() const;
  // Pictures uploaded by workers, in this process (tests).
  static int WorkerUploads() { return FWorkerUploads; }
  // Worker threads not yet ended, also those let go.
  static int Workers();
  // Tests: called on the worker as it starts each picture.
  static inline std::atomic<void (*)()> BeforeUpload = nullptr;

 signals:
  // Results are ready to take (a queued call from the worker).
  void ResultsReady(quint64 generation);

 private:
  struct TState;
  static void Work(const std::shared_ptr<TState>& state);
  static void Run(TState& state);

  std::shared_ptr<TState> FState;
  quint64 FGeneration = 0;
  static std::atomic<int> FWorkerUploads;
};
