// Runs the tests inside a QApplication, so widgets, GL contexts and posted
// events work. Test discovery (--gtest_list_tests) needs no display.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
