/*
 * Paints the 60 x 60 button pictures. Each glyph function draws in white on the painter it is
 * given, in a 60-unit frame. OverlayIcon runs a glyph on a transparent canvas, then stacks two
 * dark SoftShadow halos and the glyph onto a second canvas. VolumePicture draws the speaker on
 * opaque black and can invert the result. DrawButtonIcons pairs every picture with its resource
 * name.
 */
#include "uIcons.h"

#include "uDrawHelpers.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

using TGlyph = std::function<void(QPainter&)>;

QPen Stroke(double width) { return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A circular arrow turning counter-clockwise, head at the top pointing left.
void CircularArrow(QPainter& p, QPointF centre, double radius) {
  QPainterPath arc;
  // Qt angles grow counter-clockwise from three o'clock. The arc starts at the top (90) and sweeps
  // 285 degrees clockwise, ending at 165. That leaves a 75-degree gap at the upper left.
  arc.arcMoveTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90);
  arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, -285);
  p.setPen(Stroke(3.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  const double top = centre.y() - radius;
  QPainterPath head;
  // A filled triangle at the arc's start: its tip is 7.5 left of centre and its base is 13 tall, 1
  // right of centre.
  head.moveTo(centre.x() - 7.5, top);
  head.lineTo(centre.x() + 1, top - 6.5);
  head.lineTo(centre.x() + 1, top + 6.5);
  head.closeSubpath();
  p.setPen(Stroke(1.5));
  p.setBrush(Qt::white);
  p.drawPath(head);
}

void SkipGlyph(QPainter& p, bool forward, const char* seconds) {
  const QPointF centre(30, 31);
  p.save();
  if (forward) {  // the mirror image turns clockwise; the number stays readable
    // Maps x to 60 - x, so the centre at x = 30 stays put. The restore below keeps the number
    // unmirrored.
    p.translate(60, 0);
    p.scale(-1, 1);
  }
  CircularArrow(p, centre, 14.5);
  p.restore();
  p.setFont(DejaVu(13.5, true));
  p.setPen(Qt::white);
  p.drawText(QRectF(centre.x() - 14, centre.y() - 10, 28, 20), Qt::AlignCenter, QString::fromLatin1(seconds));
}

void PlayGlyph(QPainter& p) {
  QPainterPath tri;
  tri.moveTo(23, 17);
  tri.lineTo(44, 30);
  tri.lineTo(23, 43);
  tri.closeSubpath();
  // The 3.5-wide pen reaches 1.75 beyond the triangle's edges.
  p.setPen(Stroke(3.5));  // the round joins soften the corners
  p.setBrush(Qt::white);
  p.drawPath(tri);
}

void PauseGlyph(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(19.5, 17, 8, 26), 2, 2);
  p.drawRoundedRect(QRectF(32.5, 17, 8, 26), 2, 2);
}

void OpenGlyph(QPainter& p) {
  // Back of the folder with its tab, outlined; the open front flap filled.
  QPainterPath back;
  back.moveTo(13, 42);
  back.lineTo(13, 18);
  back.lineTo(24, 18);
  back.lineTo(27.5, 21.5);
  back.lineTo(43, 21.5);
  back.lineTo(43, 26);
  p.setPen(Stroke(3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(19, 27.5);
  front.lineTo(49, 27.5);
  front.lineTo(43, 42);
  front.lineTo(13, 42);
  front.closeSubpath();
  p.setPen(Stroke(2.5));
  p.setBrush(Qt::white);
  p.drawPath(front);
}

void SnapshotGlyph(QPainter& p) {
  QPainterPath body;
  body.addRoundedRect(QRectF(12, 21, 36, 23), 4, 4);
  QPainterPath hump;
  hump.moveTo(22, 22);
  hump.lineTo(24.5, 16);
  hump.lineTo(35.5, 16);
  hump.lineTo(38, 22);
  hump.closeSubpath();
  QPainterPath ring;
  ring.addEllipse(QPointF(30, 32.5), 8, 8);
  QPainterPath lens;
  lens.addEllipse(QPointF(30, 32.5), 4.8, 4.8);
  // The body and hump are joined, a hole of radius 8 is cut, and a lens of radius 4.8 is put back.
  // This leaves a transparent ring 3.2 wide around the lens.
  QPainterPath shape = body.united(hump).subtracted(ring).united(lens);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(shape);
  // Small flash window in the corner.
  p.setBrush(QColor(0, 0, 0, 0));
  // Clear erases whatever the ellipse covers to transparent, whatever the brush. SourceOver is
  // restored afterwards, so the painter is left in its default mode.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawEllipse(QPointF(42.5, 26), 1.6, 1.6);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void ResetGlyph(QPainter& p) {
  // A viewfinder's corners around a dot: back to the centred view.
  p.setPen(Stroke(3));
  p.setBrush(Qt::NoBrush);
  const double a = 15, b = 45, leg = 8;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks x (15 or 45) and bit 1 picks y. The legs always point inward: corner 3
    // at (45, 45) runs to (45, 37) and (37, 45).
    const double x = corner % 2 ? b : a, y = corner / 2 ? b : a;
    const double dx = corner % 2 ? -leg : leg, dy = corner / 2 ? -leg : leg;
    QPainterPath path;
    path.moveTo(x, y + dy);
    path.lineTo(x, y);
    path.lineTo(x + dx, y);
    p.drawPath(path);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(30, 30), 5, 5);
}

void ChevronGlyph(QPainter& p, bool next) {
  // The base shape points left. The mirror stays on the painter, which OverlayIcon discards after
  // this call.
  if (next) {
    p.translate(60, 0);
    p.scale(-1, 1);
  }
  QPainterPath path;
  path.moveTo(34, 16);
  path.lineTo(22, 30);
  path.lineTo(34, 44);
  p.setPen(Stroke(4.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void SpeakerGlyph(QPainter& p) {
  QPainterPath cone;
  cone.moveTo(12, 25);
  cone.lineTo(19, 25);
  cone.lineTo(28, 17);
  cone.lineTo(28, 43);
  cone.lineTo(19, 35);
  cone.lineTo(12, 35);
  cone.closeSubpath();
  p.setPen(Stroke(2));
  p.setBrush(Qt::white);
  p.drawPath(cone);
  p.setPen(Stroke(3));
  p.setBrush(Qt::NoBrush);
  for (double r : {6.5, 12.0, 17.5}) {
    const QRectF box(28 - r, 30 - r, 2 * r, 2 * r);
    // Arcs centred on the cone's front edge at (28, 30), in 1/16 degrees, from -45 to +45 degrees,
    // so they open to the right.
    p.drawArc(box, -45 * 16, 90 * 16);
  }
}

QImage Canvas() {
  // Premultiplied, as SoftShadow requires.
  QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// The glyph in white over a soft dark halo, so it reads on light and dark scenes.
QImage OverlayIcon(const TGlyph& glyph) {
  QImage shape = Canvas();
  {
    // The painter lives in this block so it is finished before SoftShadow reads shape.
    QPainter p(&shape);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    glyph(p);
  }
  QImage out = Canvas();
  QPainter p(&out);
  // A wide halo (box half-width 2) at alpha 190, a tighter one (half-width 1) one pixel lower at
  // alpha 140, then the glyph itself on top.
  p.drawImage(0, 0, SoftShadow(shape, 4, QColor(0, 0, 0, 190)));
  p.drawImage(0, 1, SoftShadow(shape, 2, QColor(0, 0, 0, 140)));
  p.drawImage(0, 0, shape);
  return out;
}

// White speaker on opaque black; the volume bar pastes the inverse from the
// bottom up to the level, so the second picture is the exact inverse.
QImage VolumePicture(bool inverted) {
  QImage img(kIconSize, kIconSize, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    SpeakerGlyph(p);
  }
  // On RGB32 every colour channel becomes 255 minus itself, so antialiased edge pixels become
  // their complements too.
  if (inverted) img.invertPixels();
  return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

std::vector<TNamedPicture> DrawButtonIcons() {
  return {
      {"IMG_MFSTART", OverlayIcon(PlayGlyph)},
      {"IMG_MFPAUSE", OverlayIcon(PauseGlyph)},
      {"IMG_MFBWARD", OverlayIcon([](QPainter& p) { SkipGlyph(p, false, "10"); })},
      {"IMG_MFFWARD", OverlayIcon([](QPainter& p) { SkipGlyph(p, true, "30"); })},
      {"IMG_VOLUMEW", VolumePicture(false)},
      {"IMG_VOLUMEB", VolumePicture(true)},
      {"IMG_OPEN", OverlayIcon(OpenGlyph)},
      {"IMG_SNAPSHOT", OverlayIcon(SnapshotGlyph)},
      {"IMG_RESET", OverlayIcon(ResetGlyph)},
      {"IMG_BACK", OverlayIcon([](QPainter& p) { ChevronGlyph(p, false); })},
      {"IMG_NEXT", OverlayIcon([](QPainter& p) { ChevronGlyph(p, true); })},
  };
}
