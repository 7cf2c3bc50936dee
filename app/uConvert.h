#pragma once
// orbel --convert: loads a picture through the extended bitmap and saves it
// in the format of the output's extension, for batch conversion and HDR tone
// mapping. Needs no display: runs under a QCoreApplication.

#include <QString>

// Errors go to stderr. Returns the exit status: 0 on success.
int RunConvert(const QString& input, const QString& output);
