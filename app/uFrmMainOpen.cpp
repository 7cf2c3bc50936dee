// Opening files (command line, dialog, drop, Back and Next) and snapshots.
#include "uDialogs.h"
#include "uFileName.h"
#include "uFrmMain.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uPanoXMP.h"
#include "uPictureFile.h"
#include "uShapes.h"
#include "uSnapshot.h"
#include "uSphericalBoxes.h"
#include "uTraMediaFMX.h"
#include "uViewport3D.h"

#include <future>
#include <stdexcept>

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
  const TBusy busy(*this);
  FMovieIdle.stop();
  ResetView();

  TPanoMetadata metadata;
  FExtType = GetFileKind(AFileName);
  if (FExtType == TExtType::Picture) {
    // Decoding and allocating the textures both touch a picture's worth of
    // fresh memory: do them side by side.
    TBitmap picture;
    std::future<bool> decoded = std::async(std::launch::async, [&picture, &metadata, &AFileName] {
      metadata = ReadPictureMetadata(AFileName);
      return LoadPictureFile(AFileName, picture);
    });
    Viewport3D1->ReserveTextures(PeekPictureSize(AFileName));
    if (decoded.get())
      FTexture.Assign(picture);
    else
      FExtType = TExtType::NotSupport;
  } else if (FExtType == TExtType::Movie) {
    FMovieIdle.start();
    metadata = ReadMovieMetadata(AFileName);
    MovieOpen(FMediaPlayer, AFileName);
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
    if (isDialog) {
      FFileList.MakeFileList(FileNameToBytes(AFileName));
      const bool canStep = FFileList.CanStepFileList();
      LayoutL->setVisible(canStep);
      LayoutR->setVisible(canStep);
    }
  } else {
    TDialogs::Current().ShowError(this, CantOpenText(AFileName));
    LoadStartupTexture();
    FExtType = TExtType::Picture;
    setWindowTitle(QStringLiteral("Orbel"));
  }
  ArrangeBottomBar();
}

void TFrmMain::OpenStartupArgument(const QString& argument) {
  try {
    TextureOpen(Absolute(argument), true);
  } catch (const std::exception& error) {
    // The window is not up yet: report here and go on with what is shown.
    TDialogs::Current().ShowError(this, QString::fromUtf8(error.what()));
    if (FTexture.IsEmpty()) LoadStartupTexture();
    ArrangeBottomBar();
  }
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
