#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Orbel"));
  window.resize(640, 320);
  window.show();
  return QApplication::exec();
}
