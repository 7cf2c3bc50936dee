// orbel --convert's peer, as it was before pictures were decoded in a
// confined helper: the same readers and writers, in this process.
//   bench_convert_inprocess IN OUT
#include "uFMXBitmapEx.h"
#include "uPictureFile.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  TFMXBitmapEx picture;
  if (!picture.LoadFromFileEx(QString::fromLocal8Bit(argv[1]))) return 1;
  return SavePictureFile(QString::fromLocal8Bit(argv[2]), picture) ? 0 : 1;
}
