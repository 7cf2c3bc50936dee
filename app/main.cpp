#include "uApplication.h"
#include "uCommandLine.h"
#include "uConvert.h"
#include "uDecoderClient.h"
#include "uDialogs.h"
#include "uFrmMain.h"
#include "uRenderView.h"
#include "uThumbnailJob.h"
#include "uTranslations.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>

namespace {

int RunViewer(int& argc, char** argv, const QStringList& files) {
  TApplication::SetDefaultSurfaceFormat();
  TApplication app(argc, argv);

  QString reason;
  if (!TApplication::CheckOpenGL(reason)) {
    TDialogs::Current().ShowError(nullptr, reason);
    return 1;
  }
  try {
    TFrmMain window(files);
    window.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    TDialogs::Current().ShowError(nullptr, QString::fromUtf8(error.what()));
    return 1;
  }
}

// The jobs report their own errors; Qt's warnings (a codec's complaint about
// a broken file, a missing runtime folder) would only bury them.
void QuietQtMessages() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) WriteText(stderr, message + u'\n');
  });
}

// Without a display Qt's default platform aborts the process; say what is
// missing instead.
bool HasDisplay(const TCommandLine& command) {
  return command.PlatformGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
         !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunRenderJob(int& argc, char** argv, const TCommandLine& command) {
  if (!HasDisplay(command)) {
    WriteText(stderr, QStringLiteral("orbel: --render needs a display connection; on a server run it under "
                                     "xvfb-run.\n"));
    return 1;
  }
  QuietQtMessages();
  TApplication::SetDefaultSurfaceFormat();
  QGuiApplication app(argc, argv);
  LoadTranslations(QLocale());  // its messages in the user's language, as the viewer's boxes
  return RunRender(command.Render);
}

}  // namespace

int main(int argc, char* argv[]) {
  // A write past the file-size limit then fails like one on a full disk, and
  // the save reports it, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Parsed before any application object: the jobs choose their own, and
  // help, version and usage errors need none (nor a display).
  const TCommandLine command = ParseCommandLine(ArgumentsOf(argc, argv));
  switch (command.Mode) {
    case TCommandLine::TMode::Help:
      WriteText(stdout, command.HelpText);
      return 0;
    case TCommandLine::TMode::Version:
      WriteText(stdout, QStringLiteral("Orbel " ORBEL_VERSION_TEXT "\n"));
      return 0;
    case TCommandLine::TMode::Invalid:
      WriteText(stderr, QStringLiteral("orbel: ") + command.Error + QStringLiteral("\nTry \"orbel --help\".\n"));
      return 2;
    case TCommandLine::TMode::Convert: {
      StartOneDecoder();
      QuietQtMessages();
      QCoreApplication app(argc, argv);
      LoadTranslations(QLocale());
      return RunConvert(command.ConvertInput, command.ConvertOutput);
    }
    case TCommandLine::TMode::Thumbnail: {
      StartOneDecoder();
      QuietQtMessages();
      QCoreApplication app(argc, argv);
      return RunThumbnail(command.ThumbnailSide, command.ConvertInput, command.ConvertOutput);
    }
    case TCommandLine::TMode::Render:
      StartOneDecoder();
      return RunRenderJob(argc, argv, command);
    case TCommandLine::TMode::View:
      break;
  }
  // No option: a single file is opened, none or several show the start-up panorama.
  return RunViewer(argc, argv, command.Files);
}
