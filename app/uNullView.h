#pragma once
// A view that draws nothing: a plain widget with the viewport's input, for
// window logic without a GL context. Each paint still runs the frame step,
// so a held key turns the rig as it would on screen.

#include "uViewWidget.h"

#include <QTimer>

class TNullView : public TViewWidget<QWidget> {
  Q_OBJECT

 public:
  static constexpr int kFrameMs = 16;

  explicit TNullView(QWidget* parent = nullptr) : TViewWidget<QWidget>(parent) {}

  void SetPicture(const QImage&) override { update(); }
  void SetLayout(const TPanoLayout& layout) override {
    FLayout = layout;
    update();
  }
  const TPanoLayout& Layout() const { return FLayout; }
  void ReserveTextures(const QSize&) override {}
  QImage Grab() override {
    const qreal ratio = devicePixelRatioF();
    QImage image(qRound(width() * ratio), qRound(height() * ratio), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // No frame swap paces the next frame here: a display frame's time does.
    if (OnFrame && OnFrame()) QTimer::singleShot(kFrameMs, this, qOverload<>(&QWidget::update));
  }

 private:
  TPanoLayout FLayout;
};
