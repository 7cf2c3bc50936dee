#include "uSaveFile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write, QString& error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  // Any failure returns with the file open, which discards it unsaved.
  if (!write(file)) {
    // The file's own error says more than an encoder's "device error".
    if (file.error() != QFileDevice::NoError || error.isEmpty()) error = file.errorString();
    return false;
  }
  // commit() misses a failure of its own final flush (Qt 6.4): flush first,
  // so that the last buffered bytes meet a full disk here.
  if (!file.flush() || file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}
