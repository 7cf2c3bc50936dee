#pragma once
// Dialogs that show nothing and choose nothing: a benchmark's error boxes go
// to nobody and never wait for a click.

#include "uDialogs.h"

class TSilentDialogs : public TDialogs {
 public:
  void ShowError(QWidget*, const QString&) override {}
  std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString&, const QStringList&) override {
    return std::nullopt;
  }
  std::optional<QString> GetSaveFileName(QWidget*, const QString&, const QString&, const QStringList&,
                                         const QString&) override {
    return std::nullopt;
  }
};
