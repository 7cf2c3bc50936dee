#pragma once
// The one way files are written: into a temporary file beside the target,
// which replaces the target only once every byte has reached the disk. A
// failure at any point (a full disk, a file-size limit, an encoder error)
// discards the temporary file and leaves an existing target as it was.

#include <QIODevice>
#include <QString>

#include <functional>

// Runs write on the temporary file; write returns false when it failed. True
// when the whole file was written and has replaced fileName; otherwise false
// with the reason in error.
bool SaveFileAtomically(const QString& fileName, const std::function<bool(QIODevice& device)>& write,
                        QString& error);
