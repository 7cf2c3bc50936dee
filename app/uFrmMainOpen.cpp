// Opening files (command line, dialog, drop, Back and Next) and snapshots.
#include "uApplication.h"
#include "uDecodeAhead.h"
#include "uDialogs.h"
#include "uFileName.h"
#include "uFrmMain.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uOpener.h"
#include "uPictureFile.h"
#include "uShapes.h"
#include "uSnapshot.h"
#include "uTraMediaFMX.h"
#include "uViewport3D.h"

#include <QCoreApplication>

#include <new>

namespace {

QStringList ToQStringList(const std::vector<std::string>& list) {
  QStringList result;
  for (const std::string& entry : list) result << QString::fromStdString(entry);
  return result;
}

// Relative names from a terminal or a drop are made absolute so the folder
// list finds their folder.
QString Absolute(const QString& fileName) { return AbsoluteFileName(fileName); }

}  // namespace

void TFrmMain::TextureOpen(const QString& AFileName, bool isDialog) {
  FAnimation.Stop();  // the open resets the view once it shows
  FOpener->Open({AFileName, isDialog, false});
}

bool TFrmMain::IsOpening() const { return FOpener->IsOpening(); }

bool TFrmMain::WaitForOpen(int timeoutMs) { return FOpener->WaitForOpen(timeoutMs); }

void TFrmMain::ShowOpened(const TOpenRequest& request, TOpenResult& result) {
  if (!request.Startup) {
    ShowOpenedFile(request, result);
    return;
  }
  try {
    ShowOpenedFile(request, result);
  } catch (const std::exception& error) {
    // The command line's file: nothing is shown yet to go on with, so the
    // error, then the start-up panorama.
    TDialogs::Current().ShowError(this, QString::fromUtf8(error.what()));
    if (FTexture.IsEmpty()) LoadStartupTexture();
    ArrangeBottomBar();
  }
}

// What follows an open, in the order it always had, once the worker is done.
void TFrmMain::ShowOpenedFile(const TOpenRequest& request, TOpenResult& result) {
  const TBusy busy(*this);
  FMovieIdle.stop();
  Viewport3D1->SetPicturesInMotion(false);
  if (result.Error) {
    ShowReaderError(request, result.Error);
    return;
  }
  const QString& AFileName = request.FileName;
  TPanoMetadata metadata;
  FExtType = result.Kind;
  if (FExtType == TExtType::Picture) {
    if (result.Picture) {
      FTexture.SetImage(result.Picture->Picture);  // shared with the decode-ahead store, not copied
      metadata = result.Picture->Metadata;
    } else {
      FExtType = TExtType::NotSupport;
    }
  } else if (FExtType == TExtType::Movie) {
    FMovieIdle.start();
    metadata = result.MovieMetadata;
    MovieOpen(FMediaPlayer, AFileName, result.Movie);
    TraMediaStart1->MovieOpened();
    if (!FMediaPlayer || FMediaPlayer->FileName().isEmpty()) {
      FMovieIdle.stop();
      FExtType = TExtType::NotSupport;
    }
  }
  // A movie that no longer shows is closed, so its sound stops and its
  // decoder memory goes.
  if (FExtType != TExtType::Movie && FMediaPlayer && !FMediaPlayer->FileName().isEmpty())
    FMediaPlayer->SetFileName(QString());

  SetPanoMetadata(FExtType != TExtType::NotSupport ? metadata : TPanoMetadata{});
  ResetView();
  if (FExtType != TExtType::NotSupport) {
    setWindowTitle(QStringLiteral("Orbel - ") + NameWithoutFolder(AFileName));
    if (request.IsDialog) {
      FFileList.MakeFileList(FileNameToBytes(AFileName));
      const bool canStep = FFileList.CanStepFileList();
      LayoutL->setVisible(canStep);
      LayoutR->setVisible(canStep);
    }
  } else {
    TDialogs::Current().ShowError(this, CantOpenText(AFileName, result.Reason));
    LoadStartupTexture();
    FExtType = TExtType::Picture;
    setWindowTitle(QStringLiteral("Orbel"));
  }
  ArrangeBottomBar();
  FAhead->Plan(Neighbours(), FExtType == TExtType::Picture ? result.Picture : nullptr);
}

// A reader that threw ends the open where it stood: the error report's box,
// and none of the steps after the decode.
void TFrmMain::ShowReaderError(const TOpenRequest& request, const std::exception_ptr& error) {
  FExtType = TExtType::Picture;
  ResetView();
  if (request.Startup) std::rethrow_exception(error);
  TDialogs::Current().ShowError(this, TApplication::ErrorText(error));
}

// Back and Next of the folder list, without movies and without the file shown.
QStringList TFrmMain::Neighbours() const {
  QStringList wanted;
  if (!FFileList.CanStepFileList()) return wanted;
  const std::vector<std::string>& files = FFileList.Files();
  const int count = static_cast<int>(files.size());
  const int index = FFileList.FileIndex();
  for (const int step : {1, -1}) {
    // Position -1 (the file shown is not listed) steps to the first or the last entry.
    const int at = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    if (at == index || GetExtType(files[static_cast<size_t>(at)]) != TExtType::Picture) continue;
    const QString name = FileNameFromBytes(files[static_cast<size_t>(at)]);
    if (!wanted.contains(name)) wanted << name;
  }
  return wanted;
}

void TFrmMain::OpenStartupArgument(const QString& argument) {
  FOpener->Open({Absolute(argument), true, true});
}

void TFrmMain::OpenWithDialog() {
  const TBusy busy(*this);
  const std::optional<QString> chosen = TDialogs::Current().GetOpenFileName(
      this, QString(), FOpenFileName.contains(u'*') ? QString() : FOpenFileName, ToQStringList(GetFileFilters()));
  if (!chosen) return;
  FOpenFileName = *chosen;
  TextureOpen(*chosen, true);
}

void TFrmMain::OpenDropped(const QStringList& files) {
  if (files.size() == 1) TextureOpen(Absolute(files.first()), true);
}

void TFrmMain::OpenBack() { TextureOpen(FileNameFromBytes(FFileList.GetBackFile()), false); }

void TFrmMain::OpenNext() { TextureOpen(FileNameFromBytes(FFileList.GetNextFile()), false); }

void TFrmMain::SaveSnapshotWithDialog() {
  const TBusy busy(*this);
  const std::optional<QString> chosen =
      TDialogs::Current().GetSaveFileName(this, tr("Save Snapshot"), FSaveFileName, SnapshotFilters(),
                                          QStringLiteral("jpg"));
  if (!chosen) return;
  FSaveFileName = *chosen;
  Snapshot(*chosen);
}
