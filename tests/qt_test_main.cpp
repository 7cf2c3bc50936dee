// Runs the tests inside a QApplication, so widgets, GL contexts and posted
// events work. Test discovery (--gtest_list_tests) needs no display.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
