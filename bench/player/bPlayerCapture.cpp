// Frames delivered into CaptBitmap per second, unsynced, against decoding
// alone (gst-launch-1.0 ... avdec_h264 ! fakesink sync=false) on the same
// 3840 x 1920 H.264 movie in the same run.
#include "uGstPlatform.h"
#include "uMFPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Also the frame count used to turn the peer's elapsed time into frames per second.
constexpr int Frames = 300;  // 10 s at 30 frames/s

bool Launch(const QString& pipeline, int timeoutMs) {
  QProcess process;
  // -e makes gst-launch-1.0 send end-of-stream before shutting down, so mp4mux finishes the file;
  // -q quiets its output.
  process.start("gst-launch-1.0", QStringList{"-q", "-e"} + QProcess::splitCommand(pipeline));
  // A timeout, a crash or a nonzero exit code all count as failure.
  return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// 8-bit 4:2:0 like real movies (without the caps x264enc would take
// videotestsrc's output as 4:4:4), with motion so that the decoder works.
const QString& Movie() {
  // The statics build the movie once per process and keep the folder until exit. After a failed
  // attempt file stays empty, and the next call tries again.
  static QTemporaryDir dir;
  static QString file;
  if (file.isEmpty() && dir.isValid()) {
    const QString path = dir.path() + "/pano.mp4";
    // The encode may take up to ten minutes.
    if (Launch(QString("videotestsrc num-buffers=%1 horizontal-speed=4 ! "
                       "video/x-raw,format=I420,width=3840,height=1920,framerate=30/1 ! "
                       "x264enc speed-preset=ultrafast ! h264parse ! mp4mux ! filesink location=%2")
                   .arg(Frames)
                   .arg(path),
               600000))
      file = path;
  }
  return file;
}

bool WaitFor(const std::function<bool()>& pred, int ms) {
  QDeadlineTimer deadline(ms);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    // Events are handled for up to 5 ms between checks, so queued player work can run while
    // waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Peer: decoding alone, the gst-launch-1.0 pipeline run in this process and
// timed like ours, from play after preroll to the end of the stream.
double DecodeOnlyFps(const QString& movie) {
  const QString description =
      "filesrc location=" + movie + " ! qtdemux ! h264parse ! avdec_h264 ! fakesink sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  // gst_parse_launch can return a pipeline and an error together; only a null pipeline ends the
  // measurement.
  if (error) g_error_free(error);
  if (!pipeline) return 0;
  double fps = 0;
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  // Pausing prerolls the pipeline within 60 s. Anything but success skips the timing and returns
  // 0.
  if (gst_element_get_state(pipeline, nullptr, nullptr, 60 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS) {
    QElapsedTimer timer;
    // The timer starts before the switch to playing, just as CaptureFps starts it before
    // MovieStart.
    timer.start();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 300 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // Only end-of-stream yields a rate, computed from Frames. An error or the 300 s timeout leaves
    // 0.
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) fps = Frames / (timer.nsecsElapsed() / 1e9);
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
  }
  // The null state is set before the unref so the decoder and file are released.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return fps;
}

// Ours: the player unsynced, every frame converted into CaptBitmap.
double CaptureFps(const QString& movie) {
  TMFPlayer* player = nullptr;
  if (!TMFPlayer::CreateInstance(nullptr, player, std::make_shared<GstMediaPlatform>(TGstOptions{true})))
    return 0;
  TBitmap texture;
  player->SetCaptBitmap(&texture);
  bool ended = false;
  // The lambda holds ended by reference, so the subscription must be removed before the function
  // returns.
  const int subscription = TMessageManager::DefaultManager().SubscribeToMessage<TMFMessage>(
      [&](const void*, const TMFMessage& m) { ended |= m.Msg() == TMFMsgType::MFEnded; });
  double fps = 0;
  player->SetFileName(movie);
  // The movie counts as loaded once the player is paused with nothing pending, within 60 s.
  if (WaitFor([&] { return player->State() == TMediaState::Paused && player->PendingMark() == PendingNone; },
              60000)) {
    int frames = 0;
    uint64_t last = player->CapturedSequence();
    QElapsedTimer timer;
    timer.start();
    player->MovieStart();
    QDeadlineTimer deadline(300000);
    while (!ended && !deadline.hasExpired()) {
      QCoreApplication::processEvents();
      // A frame counts only when the capture sequence changed. Several captures between two polls
      // count as one, so frames can fall short of Frames.
      if (player->BitmapCapture() && player->CapturedSequence() != last) {
        last = player->CapturedSequence();
        ++frames;
      } else {
        // Nothing new yet; a short sleep keeps the loop from spinning.
        QThread::usleep(200);
      }
    }
    fps = frames / (timer.nsecsElapsed() / 1e9);
    std::printf("frames captured: %d of %d\n", frames, Frames);
  }
  TMessageManager::DefaultManager().Unsubscribe(subscription);
  player->_Release();
  return fps;
}

void BM_CaptureVsDecodeOnly(benchmark::State& state) {
  const QString& movie = Movie();
  if (movie.isEmpty()) {
    state.SkipWithError("gst-launch-1.0 could not make the movie");
    return;
  }
  for (auto _ : state) {
    // Best of two each, interleaved: the machine is shared.
    double peer = 0;
    double ours = 0;
    for (int round = 0; round < 2; ++round) {
      peer = std::max(peer, DecodeOnlyFps(movie));
      ours = std::max(ours, CaptureFps(movie));
    }
    // A fixed manual time of 1 s per iteration; the results are in the counters.
    state.SetIterationTime(1);
    state.counters["capture_fps"] = ours;
    state.counters["decode_only_fps"] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    std::printf("CaptBitmap %.1f frames/s, decoding alone %.1f frames/s, ratio %.2fx\n", ours, peer,
                peer > 0 ? ours / peer : 0);
  }
}
BENCHMARK(BM_CaptureVsDecodeOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  gst_init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
