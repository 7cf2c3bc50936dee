#pragma once
// The one seam between the program and modal dialogs. Tests install their own
// TDialogs and read what would have been shown; nothing blocks a test.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A modal error box with one OK button.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // filters are Qt's "Name (*.a *.b)" entries; result: the chosen file, or nothing.
  virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& title,
                                                 const QString& fileName, const QStringList& filters) = 0;
  virtual std::optional<QString> GetSaveFileName(QWidget* parent, const QString& title,
                                                 const QString& fileName, const QStringList& filters,
                                                 const QString& defaultSuffix) = 0;

  static TDialogs& Current();
  // Replaces the dialogs until the returned guard is destroyed.
  class Override {
   public:
    explicit Override(TDialogs& dialogs);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

   private:
    TDialogs* FPrevious;
  };

 private:
  static TDialogs* FCurrent;
};
