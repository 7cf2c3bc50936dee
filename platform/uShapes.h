#pragma once
// The drawn controls of the overlays: a filled rectangle, a label and an
// image. Each paints itself with its absolute opacity.

#include "uBitmap.h"
#include "uControl.h"

class TRectangle : public TControl {
  Q_OBJECT

 public:
  explicit TRectangle(QWidget* parent = nullptr);

  TAlphaColor FillColor() const { return FFillColor; }
  void SetFillColor(TAlphaColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TAlphaColor FFillColor = 0xFFE0E0E0;
};

class TLabel : public TControl {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);

  QString Text() const { return FText; }
  void SetText(const QString& text);
  void SetTextColor(TAlphaColor color);
  void SetTextAlign(Qt::Alignment align);
  // Grows or shrinks the width to the text, keeping the right edge when anchored right.
  void SetAutoSize(bool autoSize, bool anchorRight = false);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitToText();

  QString FText;
  TAlphaColor FTextColor = 0xFF000000;
  Qt::Alignment FTextAlign = Qt::AlignLeft | Qt::AlignVCenter;
  bool FAutoSize = false;
  bool FAnchorRight = false;
};

// Shows a bitmap stretched to the control's size.
class TImage : public TControl {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);
  ~TImage() override;

  TBitmap& Bitmap() { return FBitmap; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBitmap FBitmap;
  int FListener = 0;
};
