#include "uApplication.h"
#include "uDialogs.h"
#include "uFrmMain.h"

int main(int argc, char* argv[]) {
  TApplication::SetDefaultSurfaceFormat();
  TApplication app(argc, argv);

  QString reason;
  if (!TApplication::CheckOpenGL(reason)) {
    TDialogs::Current().ShowError(nullptr, reason);
    return 1;
  }
  try {
    TFrmMain window(QApplication::arguments().mid(1));
    window.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    TDialogs::Current().ShowError(nullptr, QString::fromUtf8(error.what()));
    return 1;
  }
}
