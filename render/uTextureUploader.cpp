#include "uTextureUploader.h"

#include <QCoreApplication>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLExtraFunctions>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <QDeadlineTimer>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

std::atomic<int> TTextureUploader::FWorkerUploads{0};

namespace {

// Workers still running, also those let go: the application waits for them
// when it ends, so none is cut off inside the driver.
QMutex gWorkersMutex;
QSet<QThread*> gWorkers;

void WaitForWorkers() {
  QSet<QThread*> workers;
  {
    QMutexLocker lock(&gWorkersMutex);
    workers = gWorkers;
  }
  for (QThread* thread : workers) thread->wait();
}

// The driver holds a lock shared with the window's context for the whole of
// a texture call: a picture goes in strips of about 4 MiB, and the window's
// drawing gets its turn between them.
constexpr qsizetype kStripBytes = 4 << 20;

// Writes width x height texels (rows stride texels apart) into a level.
void FillLevel(QOpenGLExtraFunctions& gl, GLuint texture, int level, int width, int height, const uchar* texels,
               int stride) {
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
  const int rows = std::max(1, static_cast<int>(kStripBytes / (static_cast<qsizetype>(width) * 4)));
  for (int y = 0; y < height; y += rows) {
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexSubImage2D(GL_TEXTURE_2D, level, 0, y, width, std::min(rows, height - y), GL_BGRA,
                       GL_UNSIGNED_INT_8_8_8_8_REV, texels + static_cast<ptrdiff_t>(y) * stride * 4);
    QThread::yieldCurrentThread();
  }
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

int LevelCount(int width, int height) {
  int levels = 1;
  for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

// Textures with room for their whole mip chain, so building it later only
// writes texels and never makes the driver move a picture's worth of them.
std::vector<GLuint> AllocateStorage(QOpenGLExtraFunctions& gl, const std::vector<TSphereRenderer::TTile>& tiles) {
  std::vector<GLuint> textures(tiles.size());
  if (textures.empty()) return textures;
  gl.glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (size_t i = 0; i < tiles.size(); ++i) {
    gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
    gl.glTexStorage2D(GL_TEXTURE_2D, LevelCount(tiles[i].TexWidth, tiles[i].TexHeight), GL_RGBA8, tiles[i].TexWidth,
                      tiles[i].TexHeight);
    TSphereRenderer::SetNewTextureSampling(gl, tiles.size());
  }
  return textures;
}

// The mip chain of each tile, made here by halving with a 2 x 2 box (what
// the driver's own build does) and written in strips: the driver's build
// would hold the lock it shares with the window for seconds.
void BuildMipmapsInStrips(QOpenGLExtraFunctions& gl, const std::vector<TSphereRenderer::TTile>& tiles,
                          const std::vector<GLuint>& textures, const QImage& picture) {
  std::vector<uint32_t> previous, next;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const TSphereRenderer::TTile& tile = tiles[i];
    const uchar* source = picture.constScanLine(tile.TexY) + static_cast<ptrdiff_t>(tile.TexX) * 4;
    int stride = static_cast<int>(picture.bytesPerLine() / 4);
    int width = tile.TexWidth, height = tile.TexHeight;
    for (int level = 1; width > 1 || height > 1; ++level) {
      const int w = std::max(1, width / 2), h = std::max(1, height / 2);
      next.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        const uchar* row0 = source + static_cast<ptrdiff_t>(2 * y) * stride * 4;
        const uchar* row1 = source + static_cast<ptrdiff_t>(std::min(2 * y + 1, height - 1)) * stride * 4;
        uchar* out = reinterpret_cast<uchar*>(next.data() + static_cast<size_t>(y) * w);
        for (int x = 0; x < w; ++x) {
          const int a = 2 * x * 4, b = std::min(2 * x + 1, width - 1) * 4;
          for (int c = 0; c < 4; ++c)
            out[x * 4 + c] = static_cast<uchar>((row0[a + c] + row0[b + c] + row1[a + c] + row1[b + c] + 2) >> 2);
        }
      }
      FillLevel(gl, textures[i], level, w, h, reinterpret_cast<const uchar*>(next.data()), w);
      std::swap(previous, next);
      source = reinterpret_cast<const uchar*>(previous.data());
      stride = width = w;
      height = h;
    }
  }
}

void FillInStrips(QOpenGLExtraFunctions& gl, const std::vector<TSphereRenderer::TTile>& tiles,
                  const std::vector<GLuint>& textures, const QImage& picture) {
  for (size_t i = 0; i < tiles.size(); ++i)
    FillLevel(gl, textures[i], 0, tiles[i].TexWidth, tiles[i].TexHeight,
              picture.constScanLine(tiles[i].TexY) + static_cast<ptrdiff_t>(tiles[i].TexX) * 4,
              static_cast<int>(picture.bytesPerLine() / 4));
}

}  // namespace

struct TTextureUploader::TState {
  struct TJob {
    enum { Upload, Reserve, Mipmaps, Recycle, Prepare } Kind = Upload;
    QImage Picture;
    QSize Size;
    int MaxTextureSize = 0;
    TTextureSet Set;
    GLsync Fence = nullptr;
  };
  // A set made ahead, for the picture of this key.
  struct TPrepared {
    qint64 Key = 0;
    int MaxTextureSize = 0;
    TTextureSet Set;
  };
  QMutex Mutex;
  QWaitCondition Changed;
  std::deque<TJob> Jobs;
  bool Running = false;  // a job is being done
  bool Stopping = false;
  std::vector<TResult> Results;
  TTextureUploader* Notify = nullptr;  // cleared on Stop, under Mutex
  // Worker side only.
  std::unique_ptr<QOpenGLContext> Context;
  QOffscreenSurface* Surface = nullptr;  // made and freed on the GUI thread
  // Filled by the next pictures of their layout: two, since the worker starts
  // a movie's next frame before the GUI gives back the set it stopped drawing.
  std::vector<TTextureSet> Spares;
  static constexpr size_t kSpares = 2;
  // The last picture uploaded, for its mip chain (under Mutex). Let go as soon
  // as another is asked for: a movie's picture pool reuses only pictures no
  // one else holds.
  QImage Shown;
  quint64 ShownGeneration = 0;
  // Made ahead (under Mutex; the worker fills it, the GUI takes from it), and
  // the pictures Prepare named last.
  std::vector<TPrepared> Prepared;
  std::vector<qint64> WantedAhead;
  qint64 Preparing = 0;  // the key of the set the worker is making

  // After the jobs asked for, before the sets made ahead (under Mutex).
  void Enqueue(TJob job) {
    const auto ahead =
        std::find_if(Jobs.begin(), Jobs.end(), [](const TJob& queued) { return queued.Kind == TJob::Prepare; });
    Jobs.insert(ahead, std::move(job));
    Changed.wakeAll();
  }
  // (under Mutex)
  bool WantedAheadNow(qint64 key) const {
    return key != 0 && std::find(WantedAhead.begin(), WantedAhead.end(), key) != WantedAhead.end();
  }
  // Worker side: the sets made ahead that are no longer wanted, to free.
  std::vector<TTextureSet> TakeUnwanted() {
    QMutexLocker lock(&Mutex);
    std::vector<TTextureSet> unwanted;
    std::erase_if(Prepared, [&](TPrepared& prepared) {
      if (WantedAheadNow(prepared.Key)) return false;
      unwanted.push_back(std::move(prepared.Set));
      return true;
    });
    return unwanted;
  }
  // Worker side: whether the picture of this key is still wanted; it is being made from now on.
  bool StartPreparing(qint64 key) {
    QMutexLocker lock(&Mutex);
    if (!WantedAheadNow(key)) return false;
    Preparing = key;
    return true;
  }
  // Worker side: keeps the set made; false when it is no longer wanted.
  bool KeepPrepared(qint64 key, int maxTextureSize, TTextureSet& set) {
    QMutexLocker lock(&Mutex);
    Preparing = 0;
    if (set.Textures.empty() || !WantedAheadNow(key)) return false;
    Prepared.push_back({key, maxTextureSize, std::move(set)});
    return true;
  }
};

int TTextureUploader::Workers() {
  QMutexLocker lock(&gWorkersMutex);
  return static_cast<int>(gWorkers.size());
}

TTextureUploader::TTextureUploader(QObject* parent) : QObject(parent) {
  static const bool waits = [] {
    qAddPostRoutine(WaitForWorkers);
    return true;
  }();
  Q_UNUSED(waits);
}

TTextureUploader::~TTextureUploader() { Stop(); }

bool TTextureUploader::Start(QOpenGLContext* share) {
  Stop();
  if (!share) return false;
  auto state = std::make_shared<TState>();
  state->Surface = new QOffscreenSurface();
  state->Surface->setFormat(share->format());
  state->Surface->create();
  state->Context = std::make_unique<QOpenGLContext>();
  state->Context->setFormat(share->format());
  state->Context->setShareContext(share);
  // Made current once here, to know it works; the caller's context is current again after.
  QOpenGLContext* previous = QOpenGLContext::currentContext();
  QSurface* previousSurface = previous ? previous->surface() : nullptr;
  const bool made = state->Surface->isValid() && state->Context->create() && state->Context->shareContext() &&
                    state->Context->makeCurrent(state->Surface);
  if (made) state->Context->doneCurrent();
  if (previous && previousSurface) previous->makeCurrent(previousSurface);
  if (!made) {
    state->Context.reset();
    delete state->Surface;
    return false;
  }
  state->Notify = this;
  QThread* thread = QThread::create([state] { Work(state); });
  state->Context->moveToThread(thread);
  QOffscreenSurface* surface = state->Surface;
  // Both live on the GUI thread: freed there once the worker is done.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  connect(thread, &QThread::finished, surface, &QObject::deleteLater);
  {
    QMutexLocker lock(&gWorkersMutex);
    gWorkers.insert(thread);
  }
  FState = state;
  thread->start();
  return true;
}

void TTextureUploader::Stop() {
  if (!FState) return;
  {
    QMutexLocker lock(&FState->Mutex);
    FState->Stopping = true;
    FState->Notify = nullptr;
    FState->Changed.wakeAll();
  }
  FState.reset();
}

quint64 TTextureUploader::Upload(const QImage& picture, int maxTextureSize) {
  ++FGeneration;
  if (!FState) return FGeneration;
  QMutexLocker lock(&FState->Mutex);
  std::erase_if(FState->Jobs, [](const TState::TJob& job) {
    return job.Kind == TState::TJob::Upload || job.Kind == TState::TJob::Mipmaps;
  });
  FState->Shown = QImage();
  TState::TJob job;
  job.Picture = picture;
  job.MaxTextureSize = maxTextureSize;
  job.Set.Generation = FGeneration;
  FState->Enqueue(std::move(job));
  return FGeneration;
}

void TTextureUploader::Reserve(const QSize& size, int maxTextureSize) {
  if (!FState) return;
  QMutexLocker lock(&FState->Mutex);
  std::erase_if(FState->Jobs, [](const TState::TJob& job) { return job.Kind == TState::TJob::Reserve; });
  TState::TJob job;
  job.Kind = TState::TJob::Reserve;
  job.Size = size;
  job.MaxTextureSize = maxTextureSize;
  FState->Enqueue(std::move(job));
}

void TTextureUploader::BuildMipmaps(const TTextureSet& set) {
  if (!FState) return;
  QMutexLocker lock(&FState->Mutex);
  TState::TJob job;
  job.Kind = TState::TJob::Mipmaps;
  job.Set = set;
  FState->Enqueue(std::move(job));
}

void TTextureUploader::Prepare(const std::vector<QImage>& pictures, int maxTextureSize) {
  if (!FState) return;
  QMutexLocker lock(&FState->Mutex);
  std::vector<qint64>& wanted = FState->WantedAhead;
  wanted.clear();
  for (const QImage& picture : pictures)
    if (!picture.isNull() && wanted.size() < kPrepared) wanted.push_back(picture.cacheKey());
  std::erase_if(FState->Jobs, [](const TState::TJob& job) { return job.Kind == TState::TJob::Prepare; });
  // A job without a picture lets go of the sets no longer wanted; each of
  // the others makes one set.
  TState::TJob forget;
  forget.Kind = TState::TJob::Prepare;
  FState->Jobs.push_back(std::move(forget));
  for (const QImage& picture : pictures) {
    if (!FState->WantedAheadNow(picture.cacheKey()) || FState->Preparing == picture.cacheKey()) continue;
    const auto made = std::find_if(FState->Prepared.begin(), FState->Prepared.end(),
                                   [&picture](const TState::TPrepared& prepared) {
                                     return prepared.Key == picture.cacheKey();
                                   });
    if (made != FState->Prepared.end()) continue;
    TState::TJob job;
    job.Kind = TState::TJob::Prepare;
    job.Picture = picture;
    job.MaxTextureSize = maxTextureSize;
    FState->Jobs.push_back(std::move(job));
  }
  FState->Changed.wakeAll();
}

std::optional<TTextureUploader::TTextureSet> TTextureUploader::TakePrepared(const QImage& picture,
                                                                         int maxTextureSize) {
  if (!FState || picture.isNull()) return std::nullopt;
  QMutexLocker lock(&FState->Mutex);
  std::vector<TState::TPrepared>& prepared = FState->Prepared;
  const auto found = std::find_if(prepared.begin(), prepared.end(), [&](const TState::TPrepared& candidate) {
    return candidate.Key == picture.cacheKey() && candidate.MaxTextureSize == maxTextureSize &&
           candidate.Set.PictureSize == picture.size();
  });
  if (found == prepared.end()) return std::nullopt;
  TTextureSet set = std::move(found->Set);
  prepared.erase(found);
  // It replaces whatever was still to be uploaded, as a new Upload would.
  std::erase_if(FState->Jobs, [](const TState::TJob& job) {
    return job.Kind == TState::TJob::Upload || job.Kind == TState::TJob::Mipmaps;
  });
  FState->Shown = QImage();
  set.Generation = ++FGeneration;
  return set;
}

void TTextureUploader::Recycle(TTextureSet set, GLsync fence) {
  if (!FState) return;
  QMutexLocker lock(&FState->Mutex);
  // A chain still to build for these textures is no longer wanted.
  std::erase_if(FState->Jobs, [&set](const TState::TJob& job) {
    return job.Kind == TState::TJob::Mipmaps && job.Set.Textures == set.Textures;
  });
  TState::TJob job;
  job.Kind = TState::TJob::Recycle;
  job.Set = std::move(set);
  job.Fence = fence;
  // First: the next frame may fill them.
  FState->Jobs.push_front(std::move(job));
  FState->Changed.wakeAll();
}

std::vector<TTextureUploader::TResult> TTextureUploader::TakeResults() {
  if (!FState) return {};
  QMutexLocker lock(&FState->Mutex);
  return std::exchange(FState->Results, {});
}

size_t TTextureUploader::PreparedCount() const {
  if (!FState) return 0;
  QMutexLocker lock(&FState->Mutex);
  return FState->Prepared.size();
}

bool TTextureUploader::Busy() const {
  if (!FState) return false;
  QMutexLocker lock(&FState->Mutex);
  return FState->Running || !FState->Jobs.empty() || !FState->Results.empty();
}

bool TTextureUploader::WaitIdle(int timeoutMs) {
  if (!FState) return true;
  QDeadlineTimer deadline(timeoutMs);
  QMutexLocker lock(&FState->Mutex);
  while (FState->Running || !FState->Jobs.empty())
    if (!FState->Changed.wait(&FState->Mutex, deadline)) return false;
  return true;
}

void TTextureUploader::Work(const std::shared_ptr<TState>& state) {
  Run(*state);
  QMutexLocker lock(&gWorkersMutex);
  gWorkers.remove(QThread::currentThread());
}

void TTextureUploader::Run(TState& state) {
  QOpenGLContext& context = *state.Context;
  context.makeCurrent(state.Surface);  // Start made it current once already
  QOpenGLExtraFunctions& gl = *context.extraFunctions();
  auto drop = [&gl](TTextureSet& set) {
    if (!set.Textures.empty()) gl.glDeleteTextures(static_cast<GLsizei>(set.Textures.size()), set.Textures.data());
    set.Textures.clear();
  };
  // Everything made so far is complete before the GUI's context sees it.
  auto finish = [&gl] {
    if (GLsync fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
      gl.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      gl.glDeleteSync(fence);
    } else {
      gl.glFinish();
    }
  };
  auto makeSet = [&](const std::vector<TSphereRenderer::TTile>& tiles, const QImage* picture) {
    TTextureSet set;
    auto spare = std::find_if(state.Spares.begin(), state.Spares.end(), [&tiles](const TTextureSet& candidate) {
      return TSphereRenderer::SameLayout(candidate.Tiles, tiles);
    });
    if (spare != state.Spares.end()) {
      set = std::move(*spare);
      state.Spares.erase(spare);
    } else {
      // Another size: the spares of the old one are of no more use.
      for (TTextureSet& old : state.Spares) drop(old);
      state.Spares.clear();
      set.Tiles = tiles;
      set.Textures = AllocateStorage(gl, tiles);
    }
    if (picture) FillInStrips(gl, set.Tiles, set.Textures, *picture);
    return set;
  };

  QMutexLocker lock(&state.Mutex);
  for (;;) {
    while (!state.Stopping && state.Jobs.empty()) state.Changed.wait(&state.Mutex);
    if (state.Stopping) break;
    TState::TJob job = std::move(state.Jobs.front());
    state.Jobs.pop_front();
    state.Running = true;
    lock.unlock();

    std::optional<TResult> result;
    switch (job.Kind) {
      case TState::TJob::Upload: {
        if (void (*hook)() = BeforeUpload) hook();
        const QImage picture = TSphereRenderer::Uploadable(job.Picture);
        job.Picture = QImage();
        const auto tiles = TSphereRenderer::PlanTiles(picture.width(), picture.height(), job.MaxTextureSize);
        TTextureSet set;
        if (!tiles.empty()) {
          set = makeSet(tiles, &picture);
          finish();
          ++FWorkerUploads;
        }
        set.Generation = job.Set.Generation;
        set.PictureSize = picture.size();
        {
          QMutexLocker shownLock(&state.Mutex);
          // Unless a newer one came meanwhile.
          if (std::none_of(state.Jobs.begin(), state.Jobs.end(),
                           [](const TState::TJob& queued) { return queued.Kind == TState::TJob::Upload; })) {
            state.Shown = picture;
            state.ShownGeneration = set.Generation;
          }
        }
        result = TResult{false, std::move(set)};
        break;
      }
      case TState::TJob::Reserve: {
        const auto tiles = TSphereRenderer::PlanTiles(job.Size.width(), job.Size.height(), job.MaxTextureSize);
        if (tiles.empty()) break;
        state.Spares.push_back(makeSet(tiles, nullptr));
        gl.glFlush();
        break;
      }
      case TState::TJob::Mipmaps: {
        QImage shown;
        {
          QMutexLocker shownLock(&state.Mutex);
          if (job.Set.Generation == state.ShownGeneration) shown = std::exchange(state.Shown, QImage());
        }
        if (!shown.isNull()) {
          BuildMipmapsInStrips(gl, job.Set.Tiles, job.Set.Textures, shown);
        } else {
          for (GLuint texture : job.Set.Textures) {
            gl.glBindTexture(GL_TEXTURE_2D, texture);
            gl.glGenerateMipmap(GL_TEXTURE_2D);
          }
        }
        shown = QImage();  // a movie's pool may have it again
        finish();
        result = TResult{true, std::move(job.Set)};
        break;
      }
      case TState::TJob::Prepare: {
        const qint64 key = job.Picture.cacheKey();
        for (TTextureSet& set : state.TakeUnwanted()) drop(set);
        if (!state.StartPreparing(key)) break;  // the job that only lets go, or the user went elsewhere
        const QImage picture = TSphereRenderer::Uploadable(job.Picture);
        job.Picture = QImage();
        const auto tiles = TSphereRenderer::PlanTiles(picture.width(), picture.height(), job.MaxTextureSize);
        TTextureSet set;
        if (!tiles.empty()) {
          set = makeSet(tiles, &picture);  // a set the GUI gave back, when one has this layout
          BuildMipmapsInStrips(gl, set.Tiles, set.Textures, picture);
          set.PictureSize = picture.size();
          finish();
        }
        if (!state.KeepPrepared(key, job.MaxTextureSize, set)) drop(set);
        break;
      }
      case TState::TJob::Recycle:
        if (job.Fence) {
          gl.glClientWaitSync(job.Fence, 0, 2'000'000'000);  // the GUI flushed it: a bound only
          gl.glDeleteSync(job.Fence);
        }
        if (!state.Spares.empty() && !TSphereRenderer::SameLayout(state.Spares.front().Tiles, job.Set.Tiles)) {
          for (TTextureSet& old : state.Spares) drop(old);
          state.Spares.clear();
        }
        state.Spares.push_back(std::move(job.Set));
        if (state.Spares.size() > TState::kSpares) {
          drop(state.Spares.front());
          state.Spares.erase(state.Spares.begin());
        }
        break;
    }

    lock.relock();
    state.Running = false;
    if (result) {
      const quint64 generation = result->Set.Generation;
      state.Results.push_back(std::move(*result));
      if (TTextureUploader* notify = state.Notify)
        QMetaObject::invokeMethod(
            notify, [notify, generation] { emit notify->ResultsReady(generation); }, Qt::QueuedConnection);
    }
    state.Changed.wakeAll();
  }
  // Let go of: free all that the GUI has not taken.
  for (TResult& result : state.Results)
    if (!result.Mipmaps) drop(result.Set);
  state.Results.clear();
  for (TState::TJob& job : state.Jobs)
    if (job.Kind == TState::TJob::Recycle) {
      if (job.Fence) gl.glDeleteSync(job.Fence);
      drop(job.Set);
    }
  state.Jobs.clear();
  for (TTextureSet& old : state.Spares) drop(old);
  state.Spares.clear();
  for (TState::TPrepared& prepared : state.Prepared) drop(prepared.Set);
  state.Prepared.clear();
  state.Shown = QImage();
  lock.unlock();
  gl.glFinish();
  context.doneCurrent();
  state.Context.reset();
}
