/*
 * Paints the track and volume bars and turns pointer input into their value. The base class routes
 * press, move and release into VolumeFromPoint and the three events. Each state change ends in
 * StateUpdate, which sets the opacity and calls the subclass's BitmapDraw over the whole control.
 * Both bars build their picture from two prepared bitmaps of opposite colours, copying part of one
 * over the other at a pixel edge found by PixelsBefore.
 */
#include "uTraMediaBaseFMX.h"

#include "uResourceBitmap.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;
constexpr TAlphaColor kBlack = 0xFF000000;
constexpr int kTimeTextPixels = 24;
constexpr TAlphaColor kMuteRed = 0xFFE8302A;

// How many whole pixels lie before a fractional edge: those whose centres do.
int PixelsBefore(double edge, int limit) {
  // Pixel i's centre is i + 0.5, so the count is ceil(edge - 0.5) after clamping to 0 .. limit.
  // Edge 10.4 gives 10 and 10.6 gives 11. Edge 10.5 gives 10, since a centre on the edge is not
  // before it.
  return static_cast<int>(std::ceil(std::clamp(edge, 0.0, static_cast<double>(limit)) - 0.5));
}

// Copies one area of a bitmap into the same place of another, pixel for pixel.
void CopyArea(TBitmap& source, TBitmap& target, QRect area) {
  // Clipped to both bitmaps, so callers may pass areas larger than either.
  area &= QRect(0, 0, source.Width(), source.Height()) & QRect(0, 0, target.Width(), target.Height());
  if (area.isEmpty()) return;
  TBitmapData from;
  TBitmapData to;
  if (!source.Map(TMapAccess::Read, from)) return;
  if (target.Map(TMapAccess::Write, to)) {
    const size_t bytes = static_cast<size_t>(area.width()) * 4;
    // QRect's bottom() is inclusive, so all area.height() rows are copied, 4 bytes per pixel.
    for (int y = area.top(); y <= area.bottom(); ++y)
      std::memcpy(to.GetScanline(y) + area.left() * 4, from.GetScanline(y) + area.left() * 4, bytes);
    target.Unmap(to);
  }
  // The source is unmapped even when mapping the target failed.
  source.Unmap(from);
}

// Fills a bitmap and writes the text centred on it.
void PaintStrip(TBitmap& bitmap, TAlphaColor back, TAlphaColor fore, const QFont& font,
                const QRectF& rect, const QString& text) {
  TBitmapData data;
  if (!bitmap.Map(TMapAccess::Write, data)) return;
  {
    // This inner block destroys the painter and the QImage over the mapped memory before Unmap.
    QImage image(data.Data, data.Width, data.Height, data.Pitch, QImage::Format_ARGB32);
    image.fill(back);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(fore));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, text);
  }
  bitmap.Unmap(data);
}

// A red slash from the top left to the bottom right, outlined in black so it
// shows on the white and the black part of the speaker alike.
void DrawMuteSlash(TBitmap& bitmap) {
  TBitmapData data;
  if (!bitmap.Map(TMapAccess::ReadWrite, data)) return;
  {
    QImage image(data.Data, data.Width, data.Height, data.Pitch, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a 60 x 60 picture: inset 10.8, red width max(3, 4.8) = 4.8 and black pen 7.8. That leaves
    // 1.5 pixels of outline on each side.
    const double inset = 0.18 * std::min(data.Width, data.Height);
    const QLineF slash(inset, inset, data.Width - inset, data.Height - inset);
    const double width = std::max(3.0, 0.08 * std::min(data.Width, data.Height));
    painter.setPen(QPen(QColor::fromRgba(kBlack), width + 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(slash);
    painter.setPen(QPen(QColor::fromRgba(kMuteRed), width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(slash);
  }
  bitmap.Unmap(data);
}

// At least two digits, the sign in front of them.
QString TwoDigits(int64_t n) {
  const QString digits = QString::number(n < 0 ? -n : n).rightJustified(2, u'0');
  // -5 gives "-05"; 123 stays "123".
  return n < 0 ? u'-' + digits : digits;
}

}  // namespace

QString TimeToText(int64_t time) {
  // Whole seconds, with the fraction cut off. 3725 s gives 1 h, 2 min and 5 s, that is "01:02:05".
  const int64_t s = time / kHnsPerSecond;
  const int64_t h = s / 3600;
  const int64_t m = (s - 3600 * h) / 60;
  const int64_t r = s - 3600 * h - 60 * m;
  return TwoDigits(h) + u':' + TwoDigits(m) + u':' + TwoDigits(r);
}

// ---------------------------------------------------------------------------

TTraMediaBase::TTraMediaBase(QWidget* owner) : TTraBtnBase(owner) {}

void TTraMediaBase::SetVolume(int64_t value) {
  if (value == FVolume || isDown) return;
  // Upper end first, so a Max below 0 still leaves a value of 0.
  FVolume = std::max<int64_t>(std::min(value, FMax), 0);
  StateUpdate();
}

void TTraMediaBase::StateUpdate() {
  TTraBtnBase::StateUpdate();
  BitmapDraw(QRectF(0, 0, width(), height()));
}

void TTraMediaBase::BarResize() {
  Bitmap().SetSize(width(), height());
  BitmapResize(width(), height());
  StateUpdate();
}

void TTraMediaBase::BarMouseDown(float x, float y) {
  // Pressed first, so a SetVolume from the OnExecuteDn handler is ignored and the pointer's value
  // stands.
  isDown = true;
  VolumeFromPoint(x, y);
  if (OnExecuteDn) OnExecuteDn(this);
  StateUpdate();
}

void TTraMediaBase::BarMouseMove(float x, float y) {
  if (!isDown) return;
  VolumeFromPoint(x, y);
  if (OnExecute) OnExecute(this);
  StateUpdate();
}

void TTraMediaBase::BarMouseUp(float x, float y) {
  // The hover flag is cleared early only when the pointer left the window
  // during the press; such a release sets nothing.
  if (isHover) {
    VolumeFromPoint(x, y);
    if (OnExecuteUp) OnExecuteUp(this);
  }
  isDown = false;
  StateUpdate();
}

void TTraMediaBase::resizeEvent(QResizeEvent* event) {
  TTraBtnBase::resizeEvent(event);
  BarResize();
}

// Any mouse button sets the value; the button is not checked.
void TTraMediaBase::BtnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) { BarMouseDown(x, y); }

void TTraMediaBase::BtnMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) { BarMouseUp(x, y); }

void TTraMediaBase::mouseMoveEvent(QMouseEvent* event) {
  TTraBtnBase::mouseMoveEvent(event);
  const QPointF p = event->position();
  BarMouseMove(static_cast<float>(p.x()), static_cast<float>(p.y()));
}

// ---------------------------------------------------------------------------

TTraMediaTrack::TTraMediaTrack(QWidget* owner) : TTraMediaBase(owner) {}

void TTraMediaTrack::BitmapResize(int width, int height) {
  FBitmapMB.SetSize(width, height);
  FBitmapMW.SetSize(width, height);
}

void TTraMediaTrack::BitmapDraw(const QRectF& rect) {
  // Both strips are empty until the first resize sizes them.
  if (FBitmapMB.IsEmpty() || FBitmapMW.IsEmpty()) return;
  // A movie reported with no duration has no position to show.
  const int64_t shown = FMax > 0 ? FVolume : 0;
  const float edge = FMax > 0 ? static_cast<float>(static_cast<double>(shown) / FMax * rect.width()) : 0.0f;
  const QString text = TimeToText(shown);

  QFont font = this->font();
  font.setPixelSize(kTimeTextPixels);
  PaintStrip(FBitmapMW, kWhite, kBlack, font, rect, text);
  // Both strips get the same centred text, so it flips colour exactly where the elapsed part ends.
  PaintStrip(FBitmapMB, kBlack, kWhite, font, rect, text);
  // Max 6000, shown 1500 and width 400 give an edge of 100, so 100 columns come from the white
  // strip.
  const int elapsed = PixelsBefore(edge, FBitmapMB.Width());
  CopyArea(FBitmapMW, FBitmapMB, QRect(0, 0, elapsed, FBitmapMB.Height()));
  CopyArea(FBitmapMB, Bitmap(), QRect(0, 0, FBitmapMB.Width(), FBitmapMB.Height()));
}

void TTraMediaTrack::VolumeFromPoint(float x, float) {
  const int w = width();
  if (w <= 0 || FMax <= 0) {
    FVolume = 0;
    return;
  }
  const double at = std::clamp(static_cast<double>(x), 0.0, static_cast<double>(w));
  // Truncated toward zero: width 400, Max 6000 and x = 100 give 1500.
  FVolume = static_cast<int64_t>(at / w * static_cast<double>(FMax));
}

// ---------------------------------------------------------------------------

TTraMediaSound::TTraMediaSound(QWidget* owner) : TTraMediaBase(owner) {
  LoadResourceBitmap(FBitmapMB, QStringLiteral("IMG_VOLUMEW"));
  LoadResourceBitmap(FBitmapMW, QStringLiteral("IMG_VOLUMEB"));
  // The same 60 x 60 as the button's default size.
  Bitmap().SetSize(60, 60);
}

void TTraMediaSound::BitmapDraw(const QRectF& rect) {
  // level is the share above the value. Without a positive Max the whole bar shows the first
  // picture.
  const double level = FMax > 0 ? static_cast<double>(FMax - FVolume) / FMax : 1.0;
  const float edge = static_cast<float>(level * rect.height());
  const QRect all = rect.toRect();
  // Max 100, value 75, height 60: level 0.25, edge 15 and top 15, so rows 15 to 59 come from the
  // inverted speaker.
  const int top = PixelsBefore(edge, all.height());
  CopyArea(FBitmapMB, Bitmap(), all);
  CopyArea(FBitmapMW, Bitmap(), QRect(0, top, all.width(), all.height() - top));
  // The slash is drawn last, over both parts.
  if (FMuted) DrawMuteSlash(Bitmap());
}

void TTraMediaSound::SetMuted(bool value) {
  if (value == FMuted) return;
  FMuted = value;
  StateUpdate();
}

void TTraMediaSound::VolumeFromPoint(float, float y) {
  const int h = height();
  if (h <= 0 || FMax <= 0) {
    FVolume = 0;
    return;
  }
  const double at = std::clamp(static_cast<double>(y), 0.0, static_cast<double>(h));
  // Height 60, y = 15 and Max 100 give 100 - 25 = 75.
  FVolume = static_cast<int64_t>(static_cast<double>(FMax) - at / h * static_cast<double>(FMax));
}
