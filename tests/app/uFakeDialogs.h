#pragma once
// Dialogs for tests: records what would have been shown and answers with
// scripted choices; installed for the fixture's lifetime.

#include "uDialogs.h"

#include <QEnterEvent>
#include <QTest>


// A click on a picture button as a user makes it: the pointer enters, then presses and releases.
inline void ClickButton(QWidget* button) {
  QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), button->mapToGlobal(QPointF(30, 30)));
  QCoreApplication::sendEvent(button, &enter);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 30));
}

class TFakeDialogs : public TDialogs {
 public:
  void ShowError(QWidget*, const QString& text) override { Errors << text; }
  std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString& fileName,
                                         const QStringList& filters) override {
    OpenFilters = filters;
    OpenProposals << fileName;
    return Next(OpenAnswers);
  }
  std::optional<QString> GetSaveFileName(QWidget*, const QString& title, const QString& fileName,
                                         const QStringList& filters, const QString&) override {
    SaveTitle = title;
    SaveFilters = filters;
    SaveProposals << fileName;
    return Next(SaveAnswers);
  }

  QStringList Errors;
  QStringList OpenProposals, SaveProposals, OpenFilters, SaveFilters;
  QString SaveTitle;
  QStringList OpenAnswers, SaveAnswers;  // the files chosen, in turn; none left: cancel

 private:
  static std::optional<QString> Next(QStringList& answers) {
    if (answers.isEmpty()) return std::nullopt;
    return std::make_optional(answers.takeFirst());
  }

  Override FInstalled{*this};
};
