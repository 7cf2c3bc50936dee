/*
 * Three controls that paint themselves with QPainter at their absolute opacity: a filled
 * rectangle, a single-line label that can size itself to its text, and an image that repaints
 * whenever its bitmap reports a change, through a listener added at construction and removed at
 * destruction.
 */
#include "uShapes.h"

#include <QEvent>
#include <QPainter>

namespace {

QColor ToQColor(TAlphaColor color) { return QColor::fromRgba(color); }

}  // namespace

TRectangle::TRectangle(QWidget* parent) : TControl(parent) { SetHitTest(true); }

void TRectangle::SetFillColor(TAlphaColor color) {
  if (FFillColor == color) return;
  FFillColor = color;
  update();
}

void TRectangle::paintEvent(QPaintEvent*) {
  // The top byte is alpha, so a fully transparent fill such as 0x00FFFFFF paints nothing.
  if ((FFillColor >> 24) == 0) return;
  QPainter painter(this);
  painter.setOpacity(AbsoluteOpacity());
  painter.fillRect(rect(), ToQColor(FFillColor));
}

TLabel::TLabel(QWidget* parent) : TControl(parent) {}

void TLabel::SetText(const QString& text) {
  if (FText == text) return;
  FText = text;
  if (FAutoSize) FitToText();
  update();
}

void TLabel::SetTextColor(TAlphaColor color) {
  FTextColor = color;
  update();
}

void TLabel::SetTextAlign(Qt::Alignment align) {
  FTextAlign = align;
  update();
}

void TLabel::SetAutoSize(bool autoSize, bool anchorRight) {
  FAutoSize = autoSize;
  FAnchorRight = anchorRight;
  if (FAutoSize) FitToText();
}

void TLabel::FitToText() {
  const QFontMetrics metrics(font());
  // Two pixels are added beyond the text's advance, and the height never shrinks below the current
  // one.
  const int width = metrics.horizontalAdvance(FText) + 2;
  const int height = std::max(metrics.height(), this->height());
  // The right edge stays put: a label spanning x 100..199 that fits 60-pixel text moves to x 140.
  if (FAnchorRight)
    setGeometry(geometry().right() + 1 - width, y(), width, height);
  else
    resize(width, height);
}

void TLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(AbsoluteOpacity());
  painter.setPen(ToQColor(FTextColor));
  painter.setFont(font());
  painter.drawText(rect(), static_cast<int>(FTextAlign) | Qt::TextSingleLine, FText);
}

void TLabel::changeEvent(QEvent* event) {
  TControl::changeEvent(event);
  // A new font changes the text's width, so an auto-sized label refits.
  if (event->type() == QEvent::FontChange && FAutoSize) FitToText();
}

TImage::TImage(QWidget* parent) : TControl(parent) {
  FListener = FBitmap.AddChangeListener([this] { update(); });
}

TImage::~TImage() { FBitmap.RemoveChangeListener(FListener); }

void TImage::paintEvent(QPaintEvent*) {
  if (FBitmap.IsEmpty()) return;
  QPainter painter(this);
  painter.setOpacity(AbsoluteOpacity());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), FBitmap.Image());
}
