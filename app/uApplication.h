#pragma once
// The application object: no exception crosses Qt's event loop; an error
// that no operation caught is shown to the user in an error box.

#include <QApplication>

#include <exception>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
  // What the error box says for an error no operation caught.
  static QString ErrorText(const std::exception_ptr& error);

  // Sets the GL format every context uses; call before constructing the application.
  static void SetDefaultSurfaceFormat();
  // Whether this display gives the OpenGL the viewport needs; the reason when not.
  static bool CheckOpenGL(QString& reason);

 private:
  void ReportError(const QString& text);

  bool FReporting = false;
};
