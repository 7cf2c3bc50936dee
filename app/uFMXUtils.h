#pragma once
// Host services: built-in pictures, the desktop's default handler, the
// program's version and the user's language.

#include "uBitmap.h"
#include "uResourceBitmap.h"

#include <QLocale>
#include <QString>

#include <cstdint>

// Opens a web address or document with the desktop's default handler; failures are ignored.
void ShellOpen(const QString& text);

// major.minor.release.build from the two version words (major and minor in
// the high and low half of the first, release and build in the second).
QString FormatFileVersion(uint32_t mostSignificant, uint32_t leastSignificant);
// The program's own version, "1.12.7561.28820".
QString GetFileVersionText();

bool IsJapanese(const QLocale& locale);
// The user's locale (Qt's default locale, which follows the system's).
bool IsJapanese();
