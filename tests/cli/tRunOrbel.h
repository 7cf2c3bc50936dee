#pragma once
// Runs the real orbel executable and collects what it printed.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

struct TRun {
  int ExitCode = -1;
  bool Crashed = false;
  QString Out, Err;
};

// The system's environment without any display: no X, no Wayland, no Qt platform.
inline QProcessEnvironment NoDisplayEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
  return environment;
}

inline TRun RunOrbel(const QStringList& arguments,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(ORBEL_EXECUTABLE), arguments);
  TRun run;
  if (!process.waitForStarted(10000)) {
    ADD_FAILURE() << "orbel did not start: " << process.errorString().toStdString();
    return run;
  }
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished(5000);
    ADD_FAILURE() << "orbel did not finish within a minute: " << arguments.join(u' ').toStdString();
  }
  run.Crashed = process.exitStatus() == QProcess::CrashExit;
  run.ExitCode = process.exitCode();
  run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.Err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

// R follows u, G follows v across the picture: a pixel tells where on the
// picture it came from.
inline QImage UvPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb((x * 256 + 128) / width, (y * 256 + 128) / height, 128));
  return picture;
}
