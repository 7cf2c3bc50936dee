/*
 * Wraps Qt's application so that event dispatch never lets an exception escape. notify catches
 * whatever a handler throws, ErrorText turns it into a message, and ReportError shows it in a box
 * over the active window. The static helpers set the OpenGL format and then check that this
 * display can give it, both before the window is built.
 */
#include "uApplication.h"

#include "uDialogs.h"
#include "uGLContext.h"
#include "uTranslations.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <exception>
#include <new>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Orbel"));
  setApplicationVersion(QStringLiteral(ORBEL_VERSION_TEXT));
  LoadTranslations(QLocale());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportError(ErrorText(std::current_exception()));
  }
  // Reached only after an exception was reported; false tells Qt the event went unhandled.
  return false;
}

QString TApplication::ErrorText(const std::exception_ptr& error) {
  try {
    // Rethrowing lets each catch clause pick the text by the error's type; bad_alloc comes first
    // because it also derives from std::exception.
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return tr("Out of memory.");
  } catch (const std::exception& thrown) {
    return QString::fromUtf8(thrown.what());
  } catch (...) {
    return tr("An unknown error occurred.");
  }
}

void TApplication::ReportError(const QString& text) {
  // An error raised while the box is up (a repaint behind it) is not shown twice.
  if (FReporting) return;
  FReporting = true;
  TDialogs::Current().ShowError(activeWindow(), text);
  FReporting = false;
}

void TApplication::SetDefaultSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(0);
  // A 3.3 core context with no depth buffer, synced to the display's refresh by a swap interval of
  // 1.
  format.setSwapInterval(1);
  QSurfaceFormat::setDefaultFormat(format);
}

bool TApplication::CheckOpenGL(QString& reason) {
  QOpenGLContext context;
  QOffscreenSurface surface;
  // Only a context made current shows the format is available; it is released at once.
  if (!MakeOffscreenContextCurrent(context, surface, tr("Orbel can't start"), reason)) return false;
  context.doneCurrent();
  return true;
}
