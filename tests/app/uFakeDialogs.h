#pragma once
// Dialogs for tests: records what would have been shown and answers with
// scripted choices; installed for the fixture's lifetime.

#include "tPointer.h"  // ClickButton, for the window's tests
#include "uDialogs.h"

#include <functional>

class TFakeDialogs : public TDialogs {
 public:
  void ShowError(QWidget*, const QString& text) override {
    Errors << text;
    Shown();
  }
  std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString& fileName,
                                         const QStringList& filters) override {
    OpenFilters = filters;
    OpenProposals << fileName;
    Shown();
    return Next(OpenAnswers);
  }
  std::optional<QString> GetSaveFileName(QWidget*, const QString& title, const QString& fileName,
                                         const QStringList& filters, const QString&) override {
    SaveTitle = title;
    SaveFilters = filters;
    SaveProposals << fileName;
    Shown();
    return Next(SaveAnswers);
  }

  QStringList Errors;
  QStringList OpenProposals, SaveProposals, OpenFilters, SaveFilters;
  QString SaveTitle;
  QStringList OpenAnswers, SaveAnswers;  // the files chosen, in turn; none left: cancel
  // Runs while a dialog is up, as input the user gives meanwhile.
  std::function<void()> WhileShown;

 private:
  void Shown() {
    if (WhileShown) WhileShown();
  }
  static std::optional<QString> Next(QStringList& answers) {
    if (answers.isEmpty()) return std::nullopt;
    return std::make_optional(answers.takeFirst());
  }

  Override FInstalled{*this};
};
