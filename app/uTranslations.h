#pragma once
// The program's texts in the user's language: Qt Linguist catalogues
// (translations/orbel_<language>.ts, built into the program as .qm files).
// The texts in the code are the English ones; a language without a catalogue
// shows them.

#include <QLocale>
#include <QString>

// Installs the catalogue of the locale's language on the application,
// replacing the one installed before (none when there is no catalogue).
// False when the language has none.
bool LoadTranslations(const QLocale& locale);

// The catalogue's resource path for a language code ("ja").
QString TranslationFile(const QString& languageCode);
