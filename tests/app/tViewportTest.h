#pragma once
// A GL viewport on screen over its own rig, and its frames read back.

#include "uSphere.h"
#include "uSphereRenderer.h"
#include "uViewport3D.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class TViewportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSphere(rig.Mesh1.Data);
    MakeViewport();
  }

  void MakeViewport() {
    viewport = std::make_unique<TViewport3D>(rig);
    viewport->resize(320, 160);
  }

  void Show(const QImage& picture, int maxTextureSize = 0) {
    viewport->SetMaxTextureSize(maxTextureSize);
    viewport->SetPicture(picture);
    viewport->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewport.get()));
  }

  // The view once the picture given is on screen (it is uploaded by a worker).
  QImage Frame() { return viewport->Grab(); }
  // A frame once the picture has rested and its mip chain is built, whatever
  // the machine's speed.
  QImage SettledFrame() {
    Frame();
    QTest::qWait(TSphereRenderer::kSettleMs + 20);
    return Frame();
  }

  TSceneRig rig;
  std::unique_ptr<TViewport3D> viewport;
};
