// The player posts its session events through Qt's event queue, so its tests
// run inside a QCoreApplication (no display needed). The movies' boxes are
// read in this process (the viewer asks its decoding helper).
#include "uFileName.h"
#include "uMovieBoxReaders.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  SetMovieBoxReader([](const std::string& nameBytes) { return ParseMovieBoxes(FileNameFromBytes(nameBytes)); });
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
