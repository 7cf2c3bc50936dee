#pragma once
// The two value bars of the transport strip, drawn by the program itself: a
// track bar (a black strip whose elapsed part turns white, with the position
// as "hh:mm:ss" in the middle) and a volume bar (a speaker picture inverted
// from the bottom up to the level). Both take their value from the pointer
// and raise events; they know nothing of the player.

#include "uMediaTime.h"
#include "uTraBtnFMX.h"

#include <QRectF>
#include <QString>

#include <cstdint>

// The text the track bar shows for a position in units of 100 ns: hours,
// minutes and whole seconds, each at least two digits ("100:00:00" for 100 h).
QString TimeToText(int64_t time);

class TTraMediaBase : public TTraBtnBase {
  Q_OBJECT

 public:
  explicit TTraMediaBase(QWidget* owner = nullptr);

  // Upper end of the range (the lower end is 0). Writing stores the number
  // only: the value is neither clamped again nor repainted.
  int64_t Max() const { return FMax; }
  void SetMax(int64_t value) { FMax = value; }

  // While a press lasts the value belongs to the pointer: other writes are
  // ignored, as are writes of the current value. Otherwise the value is
  // clamped to 0 .. Max and the bar repaints.
  int64_t Volume() const { return FVolume; }
  void SetVolume(int64_t value);

  // Raised with the bar as sender when a press sets the value; the inherited
  // OnExecute is raised on every pointer move while the press lasts.
  TNotifyEvent OnExecuteDn;
  // Raised when the release sets the value; the press still counts as in
  // progress, so writes to Volume from inside it are ignored.
  TNotifyEvent OnExecuteUp;

 protected:
  // Sizes the bar's own off-screen pictures.
  virtual void BitmapResize(int width, int height) = 0;
  // Paints the bar into the control's bitmap; rect is (0, 0, Width, Height).
  virtual void BitmapDraw(const QRectF& rect) = 0;
  // Sets FVolume straight from a pointer position in control coordinates,
  // bypassing the press lock of SetVolume.
  virtual void VolumeFromPoint(float x, float y) = 0;

  // Opacity for the hover and press state, then a repaint.
  void StateUpdate() override;

  void BarResize();
  void BarMouseDown(float x, float y);
  void BarMouseMove(float x, float y);
  void BarMouseUp(float x, float y);

  // The press and release come through the button's handlers, moves straight from Qt.
  void BtnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) override;
  void BtnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  int64_t FMax = 100;
  int64_t FVolume = 0;
};

// Value: the playing position in units of 100 ns; Max: the duration. A bar
// whose Max is 0 or less shows "00:00:00" and no elapsed part.
class TTraMediaTrack : public TTraMediaBase {
  Q_OBJECT

 public:
  explicit TTraMediaTrack(QWidget* owner = nullptr);

 protected:
  void BitmapResize(int width, int height) override;
  void BitmapDraw(const QRectF& rect) override;
  // The horizontal position only; beyond the ends gives 0 or Max.
  void VolumeFromPoint(float x, float y) override;

  TBitmap FBitmapMB;  // the finished strip, black with white text
  TBitmap FBitmapMW;  // the same in inverted colours; its elapsed part is pasted into FBitmapMB
};

// Value: a percentage with Max 100. Muted, a slash crosses the speaker; the
// level stays as it was, since unmuting brings it back.
class TTraMediaSound : public TTraMediaBase {
  Q_OBJECT

 public:
  explicit TTraMediaSound(QWidget* owner = nullptr);

  bool Muted() const { return FMuted; }
  void SetMuted(bool value);

 protected:
  void BitmapResize(int, int) override {}
  void BitmapDraw(const QRectF& rect) override;
  // The vertical position only: the top edge gives Max, the bottom edge 0.
  void VolumeFromPoint(float x, float y) override;

  TBitmap FBitmapMB;  // white speaker on black (IMG_VOLUMEW)
  TBitmap FBitmapMW;  // black speaker on white (IMG_VOLUMEB), shown below the level
  bool FMuted = false;
};
