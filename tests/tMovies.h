#pragma once
// Test movies, made once per build with gst-launch-1.0 and kept in one folder
// of the build tree that every test program shares. A movie is made in a
// scratch folder and renamed into place, so test programs running side by
// side never see half a file; one that was quicker simply wins.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestMovies {

inline QString Folder() { return QStringLiteral(ORBEL_TEST_MOVIES); }

// The movie `name`, made by the gst-launch-1.0 pipeline when it is not there
// yet. In the pipeline "{out}" stands for the file to write and "{in}" for a
// file holding `input` (raw frames, say). Empty when it cannot be made; a
// changed recipe needs a new name.
inline QString Make(const QString& name, QString pipeline, const QByteArray& input = {}) {
  const QString target = Folder() + QLatin1Char('/') + name;
  if (QFile::exists(target)) return target;
  if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) return {};
  if (!QDir().mkpath(Folder())) return {};
  QTemporaryDir work(Folder() + QStringLiteral("/make-XXXXXX"));
  if (!work.isValid()) return {};
  const QString out = work.filePath(name);
  if (!input.isEmpty()) {
    QFile in(work.filePath(QStringLiteral("input")));
    if (!in.open(QIODevice::WriteOnly) || in.write(input) != input.size()) return {};
    pipeline.replace(QStringLiteral("{in}"), in.fileName());
  }
  pipeline.replace(QStringLiteral("{out}"), out);
  QProcess gst;
  gst.start(QStringLiteral("gst-launch-1.0"), QStringList{"-q", "-e"} + QProcess::splitCommand(pipeline));
  if (!gst.waitForFinished(120'000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0) return {};
  QFile::rename(out, target);  // fails only when another program was quicker
  return QFile::exists(target) ? target : QString();
}

// 64 x 32 pixels at 25 frames/s, 8-bit 4:2:0 H.264: second s is a flat grey
// of luma Level(s). One key frame at the start (the encoder's default
// interval, no key frames at the cuts), so a seek has frames to decode.
constexpr int kLevelSeconds = 6;
inline int Level(int second) { return 20 + 30 * second; }
// The grey a level shows as once converted to RGB (limited range).
inline int LevelGrey(int second) { return (Level(second) - 16) * 255 / 219; }

inline QString Levels() {
  constexpr int w = 64, h = 32, fps = 25;
  QByteArray frames;
  for (int s = 0; s < kLevelSeconds; ++s) {
    QByteArray frame(w * h, static_cast<char>(Level(s)));
    frame.append(QByteArray(w * h / 2, static_cast<char>(128)));
    for (int f = 0; f < fps; ++f) frames += frame;
  }
  return Make(QStringLiteral("levels-1.mp4"),
              QStringLiteral("filesrc location={in} ! rawvideoparse format=i420 width=64 height=32 "
                             "framerate=25/1 ! x264enc speed-preset=ultrafast option-string=scenecut=0 ! "
                             "h264parse ! mp4mux ! filesink location={out}"),
              frames);
}

// Colour bars as Motion JPEG, 64 x 32 at 10 frames/s, 3 s, without sound.
inline QString MotionJpeg() {
  return Make(QStringLiteral("mjpeg-1.mp4"),
              QStringLiteral("videotestsrc pattern=smpte num-buffers=30 ! "
                             "video/x-raw,format=I420,width=64,height=32,framerate=10/1 ! jpegenc ! qtmux ! "
                             "filesink location={out}"));
}

// Sound only: 2 s of a tone in AAC.
inline QString SoundOnly() {
  return Make(QStringLiteral("sound-1.mp4"),
              QStringLiteral("audiotestsrc num-buffers=87 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
                             "avenc_aac ! aacparse ! mp4mux ! filesink location={out}"));
}

// One blue video frame (64 x 32) and 2 s of sound: a song with its cover as
// the picture track.
inline QString StillWithSound() {
  return Make(QStringLiteral("still-1.mp4"),
              QStringLiteral("videotestsrc pattern=blue num-buffers=1 ! "
                             "video/x-raw,format=I420,width=64,height=32,framerate=25/1 ! "
                             "x264enc speed-preset=ultrafast ! h264parse ! mp4mux name=mux ! "
                             "filesink location={out} audiotestsrc num-buffers=87 samplesperbuffer=1024 ! "
                             "audio/x-raw,rate=44100 ! avenc_aac ! aacparse ! mux."));
}

}  // namespace TestMovies
