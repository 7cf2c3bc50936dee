#include "uRenderView.h"

#include "uEventWait.h"
#include "uFileName.h"
#include "uFMXProc.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uMovieBoxes.h"
#include "uOffscreenRender.h"
#include "uPictureFile.h"
#include "uSnapshot.h"
#include "uViewMotion.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace {

constexpr int kFirstFrameWaitMs = 10'000;

// The first frame of a movie, opened as the viewer opens it: the player comes
// to rest paused on its first frame, which is captured into the picture.
bool LoadFirstFrame(const QString& fileName, TBitmap& picture) {
  TMFPlayer* player = nullptr;
  if (!TMFPlayer::CreateInstance(nullptr, player)) return false;
  const auto release = qScopeGuard([player] {
    player->Shutdown();
    player->_Release();
  });
  player->SetCaptBitmap(&picture);
  MovieOpen(player, fileName);
  // Ends early when the player gives the movie up (its file name empties).
  bool captured = false;
  ProcessEventsUntil(
      [&] {
        captured = player->State() == TMediaState::Paused && player->BitmapCapture();
        return captured || player->FileName().isEmpty();
      },
      kFirstFrameWaitMs);
  return captured && !picture.IsEmpty();
}

// The picture the sphere would show and what the file says of it; false
// after telling the user why not.
bool OpenPicture(const QString& fileName, bool readMetadata, TBitmap& picture, TPanoMetadata& metadata) {
  try {
    const TExtType kind = GetFileKind(fileName);
    QString reason;
    if (kind == TExtType::Picture) {
      TDecoded decoded = DecodeInHelper(fileName);
      if (decoded.Outcome == TDecoded::TOutcome::Picture) {
        picture.SetImage(std::move(decoded.Picture));
        if (readMetadata) metadata = decoded.Metadata;
        return true;
      }
      reason = decoded.Reason;
    }
    if (kind == TExtType::Movie && LoadFirstFrame(fileName, picture)) {
      if (readMetadata) metadata = ReadMovieBoxes(FileNameToBytes(fileName)).Metadata;
      return true;
    }
    WriteError(CantOpenText(fileName, reason));
  } catch (const std::exception& error) {
    // The viewer shows a reader's error as it is; here the file's name goes first.
    WriteError(CantOpenText(fileName) + u'\n' + QString::fromUtf8(error.what()));
  }
  return false;
}

}  // namespace

void SetRenderView(TSceneRig& rig, const TRenderOptions& options, const TPanoMetadata& metadata) {
  ResetPosition(rig.Mesh1, rig.DummyX, rig.DummyY);
  ResetFieldOfView(rig.Camera1);
  const float aspect = static_cast<float>(options.Width) / static_cast<float>(options.Height);
  ApplyStartView(rig, StartViewOf(metadata), aspect, kNarrowAngle, kWideAngle);
  rig.DummyY.RotationAngle.Y += options.Yaw;
  rig.DummyX.RotationAngle.X = std::clamp(rig.DummyX.RotationAngle.X + options.Pitch, -90.0f, 90.0f);
  if (options.SizeGiven) {
    rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = options.Size;
    ResetFieldOfView(rig.Camera1);
  }
  if (options.Projection) {
    // A rectilinear view keeps the angle the viewer would start with, across the picture.
    const float fov = options.Fov ? *options.Fov
                      : *options.Projection == TProjection::Rectilinear
                          ? static_cast<float>(HorizontalAngleOf(rig.Camera1.AngleOfView, aspect))
                          : ProjectionInfo(*options.Projection).DefaultFov;
    rig.Lens = TLens::Centred(*options.Projection, fov);
  }
}

bool IsRenderOutput(const QString& fileName) {
  const TFileFormat* format = FindFileFormat(fileName);
  return format && format->Kind == TFormatKind::Codec && format->Writable;
}

int RunRender(const TRenderOptions& options) {
  if (!IsRenderOutput(options.Output)) {
    WriteError(CantSaveText(options.Output) + QStringLiteral("\n--render writes .jpg, .png or .bmp files."));
    return 1;
  }
  if (!QtCanNameFile(options.Output)) {
    WriteError(CantNameOutputText(options.Output));
    return 1;
  }
  // One context for the check and the drawing, made before anything is decoded.
  TOffscreenRender offscreen;
  QString reason;
  if (!offscreen.Create(reason)) {
    WriteError(reason);
    return 1;
  }
  TBitmap picture;
  TPanoMetadata metadata;
  if (!OpenPicture(options.Input, !options.IgnoreMetadata, picture, metadata)) return 1;

  TSceneRig rig;
  BuildSphere(rig.Mesh1.Data);
  SetRenderView(rig, options, metadata);

  QImage view;
  try {
    view = offscreen.Render(rig, picture.Image(), QSize(options.Width, options.Height), PanoLayoutOf(metadata));
  } catch (const std::exception& error) {
    WriteError(QString::fromUtf8(error.what()));
    return 1;
  }
  // The view is opaque: written without alpha, as snapshots are.
  if (!WriteViewImage(options.Output, view, reason)) {
    WriteError(CantSaveText(options.Output) + u'\n' + reason);
    return 1;
  }
  return 0;
}
