// The player posts its session events through Qt's event queue, so its tests
// run inside a QCoreApplication (no display needed).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
