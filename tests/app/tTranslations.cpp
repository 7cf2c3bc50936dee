// The Japanese catalogue against the texts the code marks for translation:
// lupdate reads them from the sources as a translator's tools would.
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Texts that read the same in Japanese: names.
const QStringList kNames = {};

// One entry of a .ts catalogue. Finished starts true and turns false when the translation element
// carries any non-empty type attribute.
struct TMessage {
  QString Context, Source, Comment, Translation;
  bool Finished = true;
};

// Walks the start elements in order. A name element sets the context for the messages after it,
// each message element opens a new entry, and source, comment and translation fill the latest
// entry. If the file cannot be opened, a failure is recorded and an empty list comes back, which
// the callers' ASSERT_FALSE on emptiness then catches.
std::vector<TMessage> ReadCatalogue(const QString& fileName) {
  std::vector<TMessage> messages;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << fileName.toStdString();
    return messages;
  }
  QXmlStreamReader xml(&file);
  QString context;
  while (!xml.atEnd()) {
    // Text, end tags and everything else are skipped; only opening tags drive the state.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringView tag = xml.name();
    if (tag == u"name") {
      context = xml.readElementText();
    } else if (tag == u"message") {
      messages.push_back({context, {}, {}, {}});
    } else if (!messages.empty() && (tag == u"source" || tag == u"comment" || tag == u"translation")) {
      TMessage& message = messages.back();
      // The attribute is read before readElementText, which moves the reader past the start
      // element.
      if (tag == u"translation") message.Finished = xml.attributes().value(QStringLiteral("type")).isEmpty();
      QString& field = tag == u"source" ? message.Source : tag == u"comment" ? message.Comment : message.Translation;
      field = xml.readElementText();
    }
  }
  // A parse error is reported, but the messages read before it are still returned.
  if (xml.hasError()) ADD_FAILURE() << fileName.toStdString() << ": " << xml.errorString().toStdString();
  return messages;
}

// Nothing to translate: no letters once the %1 markers are gone ("%1 (%2)").
bool HasWords(const QString& text) {
  // "%1 (%2)" becomes " ()", which has no letter, so it needs no translation. "%1 files" keeps its
  // letters, so it does.
  return QString(text).remove(QRegularExpression(QStringLiteral("%\\d+"))).contains(
      QRegularExpression(QStringLiteral("\\p{L}")));
}

// Source "Open" in context C with comment "menu" gives "Open" (C, menu). An empty comment drops
// the comma part.
QString Describe(const TMessage& message) {
  return QStringLiteral("\"%1\" (%2%3)")
      .arg(message.Source, message.Context, message.Comment.isEmpty() ? QString() : QStringLiteral(", ") + message.Comment);
}

}  // namespace

// Every text the code marks for translation has its Japanese one, and none
// of them is the English text again.
TEST(Translations, EveryJapaneseTextIsTranslated) {
  const QString catalogue = QStringLiteral(ORBEL_SOURCE_DIR "/app/translations/orbel_ja.ts");
  QMap<QString, TMessage> japanese;
  for (const TMessage& message : ReadCatalogue(catalogue))
    japanese.insert(message.Context + u'\x1f' + message.Source + u'\x1f' + message.Comment, message);
  ASSERT_FALSE(japanese.isEmpty());

  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString marked = scratch.filePath(QStringLiteral("marked.ts"));
  // The folders come from a comma-separated build setting, each taken relative to the source
  // directory.
  QStringList arguments{QStringLiteral("-silent")};
  for (const QString& folder : QStringLiteral(ORBEL_SOURCE_FOLDERS).split(u','))
    arguments << QStringLiteral(ORBEL_SOURCE_DIR "/") + folder;
  arguments << QStringLiteral("-ts") << marked;
  QProcess lupdate;
  lupdate.start(QStringLiteral(ORBEL_LUPDATE), arguments);
  // Waits up to 120 s. A timeout or a non-zero exit fails the test with lupdate's stderr.
  ASSERT_TRUE(lupdate.waitForFinished(120'000) && lupdate.exitCode() == 0)
      << "lupdate failed: " << lupdate.readAllStandardError().toStdString();
  const std::vector<TMessage> texts = ReadCatalogue(marked);
  ASSERT_FALSE(texts.empty());

  const std::string howTo =
      "\nEvery text a user sees needs its Japanese: add a <message> with this <source> (and <comment>, if any) "
      "and its Japanese <translation> to app/translations/orbel_ja.ts, in the <context> named above, and the "
      "source alone to orbel_en.ts. A name that reads the same in Japanese goes into kNames in "
      "tests/app/tTranslations.cpp.";
  // First direction: every text lupdate finds must be in the Japanese catalogue under the same
  // key, finished and non-empty.
  for (const TMessage& text : texts) {
    const auto found = japanese.constFind(text.Context + u'\x1f' + text.Source + u'\x1f' + text.Comment);
    if (found == japanese.constEnd()) {
      ADD_FAILURE() << Describe(text).toStdString() << " is not in orbel_ja.ts." << howTo;
      continue;
    }
    EXPECT_TRUE(found->Finished && !found->Translation.isEmpty())
        << Describe(text).toStdString() << " has no finished Japanese translation." << howTo;
  }
  // Second direction: any catalogue entry whose source has letters and is not in kNames must
  // differ from its source text.
  for (const TMessage& message : japanese) {
    if (!HasWords(message.Source) || kNames.contains(message.Source)) continue;
    EXPECT_NE(message.Translation, message.Source)
        << Describe(message).toStdString() << " reads the same in orbel_ja.ts: translate it." << howTo;
  }
}
