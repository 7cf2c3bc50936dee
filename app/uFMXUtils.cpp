/*
 * Thin wrappers over Qt's desktop services and locale, and the version text built from four
 * build-time parts.
 */
#include "uFMXUtils.h"

#include <QDesktopServices>
#include <QUrl>

void ShellOpen(const QString& text) {
  QDesktopServices::openUrl(QUrl::fromUserInput(text));
}

QString FormatFileVersion(uint32_t mostSignificant, uint32_t leastSignificant) {
  // Words 0x0001000C and 0x00020003 give 1.12.2.3.
  return QStringLiteral("%1.%2.%3.%4")
      .arg(mostSignificant >> 16)
      .arg(mostSignificant & 0xFFFF)
      .arg(leastSignificant >> 16)
      .arg(leastSignificant & 0xFFFF);
}

QString GetFileVersionText() {
  return FormatFileVersion((ORBEL_VERSION_MAJOR << 16) | ORBEL_VERSION_MINOR,
                           (ORBEL_VERSION_PATCH << 16) | ORBEL_VERSION_TWEAK);
}

// Compares only the language code, so every country's variant of Japanese counts.
bool IsJapanese(const QLocale& locale) { return QLocale::languageToCode(locale.language()) == u"ja"; }

bool IsJapanese() { return IsJapanese(QLocale()); }
