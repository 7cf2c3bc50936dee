#pragma once
// Runs the real orbel executable and collects what it printed; the scratch
// folder and the refusal check that the command tests share.

#include "tPictures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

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

// fileLimit > 0: files the run writes may grow to that many bytes only. The
// signal a write beyond raises keeps its default (ending the process) here:
// orbel itself must turn it into a failed write, as on a full disk.
inline TRun RunProgram(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment, rlim_t fileLimit = 0) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (fileLimit > 0)
    process.setChildProcessModifier([fileLimit] {
      std::signal(SIGXFSZ, SIG_DFL);  // whatever the test process does with it
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = fileLimit;
      setrlimit(RLIMIT_FSIZE, &limit);
    });
  process.start(program, arguments);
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

inline TRun RunOrbel(const QStringList& arguments,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                     rlim_t fileLimit = 0) {
  return RunProgram(QStringLiteral(ORBEL_EXECUTABLE), arguments, environment, fileLimit);
}

// QProcess passes arguments as UTF-8 and cannot hand over a name that is not;
// here the shell's printf %b makes each argument, so an escape such as \377
// (the byte 0xFF) reaches orbel as that byte. No single quotes in formats.
inline TRun RunOrbelPrintf(const QStringList& formats,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QString script = QStringLiteral("exec \"$0\"");
  for (const QString& format : formats) script += QStringLiteral(" \"$(printf '%b' '%1')\"").arg(format);
  return RunProgram(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(ORBEL_EXECUTABLE)},
                    environment);
}

// A scratch folder for the files one test reads and writes.
class TScratchFolder {
 public:
  TScratchFolder() { EXPECT_TRUE(FDir.isValid()); }

  QString Folder() const { return FDir.path(); }
  QString Path(const QString& name) const { return FDir.filePath(name); }

  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QByteArray Read(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir FDir;
};

// A job that refuses: exit status 1 without a crash, the error text on
// stderr, and the output as it was before (absent when before is empty).
inline void ExpectRefused(const TRun& run, const QString& says, const QString& output, const std::string& label,
                          const QByteArray& before = QByteArray()) {
  EXPECT_EQ(run.ExitCode, 1) << label;
  EXPECT_FALSE(run.Crashed) << label;
  EXPECT_TRUE(run.Err.contains(says)) << label << ": " << run.Err.toStdString();
  if (before.isEmpty()) {
    EXPECT_FALSE(QFile::exists(output)) << label;
  } else {
    QFile file(output);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == before) << label << ": the output was changed";
  }
}
