#include "uTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

QString TranslationFile(const QString& languageCode) {
  return QStringLiteral(":/i18n/orbel_%1.qm").arg(languageCode);
}

bool LoadTranslations(const QLocale& locale) {
  // Ours and Qt's own (the buttons of the message box, the file dialogs),
  // owned by the application so they go with it.
  static QPointer<QTranslator> installed, qtInstalled;
  // The language part alone, as the Japanese test of the host services does.
  const QString code = QLocale::languageToCode(locale.language());
  if (installed && installed->property("language").toString() == code) return true;
  delete installed;
  delete qtInstalled;
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(TranslationFile(code))) return false;
  translator->setProperty("language", code);
  // Qt's catalogues come with the system's Qt; without them its own texts stay English.
  auto qt = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (qt->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    qtInstalled = qt.release();
  }
  QCoreApplication::installTranslator(translator.get());
  installed = translator.release();
  return true;
}
