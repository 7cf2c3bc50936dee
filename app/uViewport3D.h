#pragma once
// The 3D viewport: draws the sphere through the camera rig and carries the
// overlay controls as children. It records state outside the GL callbacks;
// nothing re-uploads or redraws unless the picture or the view changed.

#include "uSphere.h"
#include "uSphereRenderer.h"
#include "uTextureUploader.h"
#include "uViewWidget.h"

#include <QOpenGLWidget>
#include <QTimer>

class TViewport3D : public TViewWidget<QOpenGLWidget> {
  Q_OBJECT

 public:
  TViewport3D(TSceneRig& rig, QWidget* parent = nullptr);
  ~TViewport3D() override;

  void SetPicture(const QImage& picture) override;
  void SetLayout(const TPanoLayout& layout) override;
  void ReserveTextures(const QSize& size) override;
  void PrepareAhead(const std::vector<QImage>& pictures) override;
  void SetPicturesInMotion(bool inMotion) override;
  // The view once the pictures and mip chains on their way are shown.
  QImage Grab() override;
  // Blocks until the uploader has nothing in flight and takes its work in
  // (tests, snapshots). false on timeout.
  bool WaitForUpload(int timeoutMs = 30'000);
  // Pictures are uploaded by a thread of the viewport's own (the default);
  // off, by the GUI thread in paintGL. For the next GL initialisation.
  void SetThreadedUpload(bool threaded) { FThreadedUpload = threaded; }
  const TTextureUploader& Uploader() const { return FUploader; }
  // Lowers the texture size limit for the next GL initialisation (tests).
  void SetMaxTextureSize(int size) { FMaxTextureSize = size; }
  const TSphereRenderer& Renderer() const { return FRenderer; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void ReleaseGL();
  QTimer FSettle;  // redraws once a new picture rests, for its mip chain
  bool FMoreFrames = false;  // OnFrame asked for the next frame

  TSceneRig& FRig;
  TSphereRenderer FRenderer;
  TTextureUploader FUploader;
  bool FThreadedUpload = true;
  int FMaxTextureSize = 0;
};
