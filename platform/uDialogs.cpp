/*
 * The Qt-backed dialogs are used whenever no replacement is installed, and Override swaps the
 * static pointer in and back. Current() falls back to a function-local TQtDialogs while FCurrent
 * is null. Each Override remembers the pointer it replaced and restores it when destroyed, so
 * guards nest when destroyed in reverse order of creation.
 */
#include "uDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

class TQtDialogs final : public TDialogs {
 public:
  void ShowError(QWidget* parent, const QString& text) override {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Orbel"), text, QMessageBox::Ok, parent);
    box.exec();
  }

  std::optional<QString> GetOpenFileName(QWidget* parent, const QString& title, const QString& fileName,
                                         const QStringList& filters) override {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails, false);
    const QFileInfo info(fileName);
    // An absolute name opens the dialog in that name's folder. A relative name only preselects its
    // last step in the dialog's default folder.
    if (!fileName.isEmpty()) {
      if (info.isAbsolute()) dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
    // Cancelling, or accepting with nothing selected, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }

  std::optional<QString> GetSaveFileName(QWidget* parent, const QString& title, const QString& fileName,
                                         const QStringList& filters, const QString& defaultSuffix) override {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // Qt appends defaultSuffix to a typed name that has no suffix.
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }
};

TQtDialogs& QtDialogs() {
  static TQtDialogs dialogs;
  return dialogs;
}

}  // namespace

TDialogs* TDialogs::FCurrent = nullptr;

TDialogs& TDialogs::Current() { return FCurrent ? *FCurrent : QtDialogs(); }

TDialogs::Override::Override(TDialogs& dialogs) : FPrevious(FCurrent) { FCurrent = &dialogs; }

TDialogs::Override::~Override() { FCurrent = FPrevious; }
