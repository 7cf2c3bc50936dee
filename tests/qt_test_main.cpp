// Runs the tests inside a QApplication, so widgets, GL contexts and posted
// events work. Test discovery (--gtest_list_tests) needs no display.
#include <QApplication>

#ifdef ORBEL_DECODER_PROGRAM
#include "uDecoderClient.h"
#endif

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
#ifdef ORBEL_DECODER_PROGRAM
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));
#endif
  return RUN_ALL_TESTS();
}
