#include "uTranslations.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

QString TranslationFile(const QString& languageCode) {
  return QStringLiteral(":/i18n/orbel_%1.qm").arg(languageCode);
}

bool LoadTranslations(const QLocale& locale) {
  // One translator, owned by the application, so it goes with it.
  static QPointer<QTranslator> installed;
  // The language part alone, as the Japanese test of the host services does.
  const QString code = QLocale::languageToCode(locale.language());
  if (installed && installed->property("language").toString() == code) return true;
  delete installed;
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(TranslationFile(code))) return false;
  translator->setProperty("language", code);
  QCoreApplication::installTranslator(translator.get());
  installed = translator.release();
  return true;
}
