#pragma once
// orbel --thumbnail SIZE IN OUT: the thumbnailer file managers call. The
// decoding helper reads the picture reduced where its format allows and
// shrinks it; this side only writes the PNG. Needs no display: runs under a
// QCoreApplication.

#include <QString>

// Errors go to stderr; a failure leaves no OUT behind (an existing one as it
// was). Returns the exit status: 0 on success.
int RunThumbnail(int side, const QString& input, const QString& output);
