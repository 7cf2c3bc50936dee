/*
 * Translucent picture buttons. The base keeps a hover and a pressed flag from Qt's enter, leave,
 * press and release events, and StateUpdate maps them to one of three opacities. Press and release
 * go to abstract handlers with the pointer position. TTraBtn's handlers set the pressed flag and
 * raise OnExecute on a release while hovered.
 */
#include "uTraBtnFMX.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

TTraBtnBase::TTraBtnBase(QWidget* owner) : TImage(owner) {
  // Qt grabs the pointer from a press to its release by itself and holds the
  // enter and leave notifications back until the release.
  SetHitTest(true);
  resize(60, 60);
  // The starting state is neither hovered nor pressed.
  SetOpacity(FTransD);
}

void TTraBtnBase::SetTransD(float value) {
  FTransD = value;
  // Applied at once, in case this is the current state's opacity.
  StateUpdate();
}

void TTraBtnBase::SetTransH(float value) {
  FTransH = value;
  StateUpdate();
}

void TTraBtnBase::SetTransP(float value) {
  FTransP = value;
  StateUpdate();
}

void TTraBtnBase::StateUpdate() {
  if (!isHover)
    SetOpacity(FTransD);
  else
    SetOpacity(isDown ? FTransP : FTransH);
}

QString TTraBtnBase::ShownHint() const {
  // If either part is empty, the hint is the plain tool tip, which may itself be empty.
  if (FKeyHint.isEmpty() || toolTip().isEmpty()) return toolTip();
  return tr("%1 (%2)", "a button's hint and its keys").arg(toolTip(), FKeyHint);
}

bool TTraBtnBase::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !FKeyHint.isEmpty()) {
    const QString hint = ShownHint();
    if (hint.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hint, this);
    }
    // Handled in both cases so the base never shows the bare tool tip; without a key hint the base
    // handles the event as usual.
    return true;
  }
  return TImage::event(event);
}

void TTraBtnBase::enterEvent(QEnterEvent* event) {
  TImage::enterEvent(event);
  isHover = true;
  StateUpdate();
}

void TTraBtnBase::leaveEvent(QEvent* event) {
  TImage::leaveEvent(event);
  isHover = false;
  StateUpdate();
}

void TTraBtnBase::mousePressEvent(QMouseEvent* event) {
  TImage::mousePressEvent(event);
  const QPointF p = event->position();
  BtnMouseDown(event->button(), event->modifiers(), static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void TTraBtnBase::mouseReleaseEvent(QMouseEvent* event) {
  TImage::mouseReleaseEvent(event);
  const QPointF p = event->position();
  BtnMouseUp(event->button(), event->modifiers(), static_cast<float>(p.x()), static_cast<float>(p.y()));
}

TTraBtn::TTraBtn(QWidget* owner) : TTraBtnBase(owner) { setCursor(Qt::PointingHandCursor); }

void TTraBtn::BtnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, float, float) {
  isDown = true;
  StateUpdate();
}

void TTraBtn::BtnMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, float, float) {
  // OnExecute runs before isDown is cleared, so the handler still sees the button pressed.
  if (isHover && OnExecute) OnExecute(this);
  isDown = false;
  StateUpdate();
}
