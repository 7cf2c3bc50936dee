/*
 * Controls here place their aligned children, multiply opacity down the parent chain, and either
 * take the pointer or pass it to their parent. Changing an aligned control's alignment, visibility
 * or size realigns its parent through AlignChildren. Resizing any control realigns its own
 * children, so one change ripples down the tree. Pointer events on a control that is not
 * hit-testable are ignored in event() before the mouse handlers run. A hit-testable control
 * records the press and raises OnClick on a release inside its rect.
 */
#include "uControl.h"

#include <QMouseEvent>

TControl::TControl(QWidget* parent) : QWidget(parent) {}

void TControl::SetAlign(TAlignLayout align) {
  // Setting the same alignment again returns early, so it does not re-place the parent's children.
  if (FAlign == align) return;
  FAlign = align;
  // Either side may be None: a control that leaves alignment gives its room back.
  if (parentWidget()) AlignChildren(parentWidget());
}

void TControl::SetOpacity(double opacity) {
  if (FOpacity == opacity) return;
  FOpacity = opacity;
  update();  // children lie inside our area, so they repaint too
}

double TControl::AbsoluteOpacity() const {
  double opacity = FOpacity;
  // Plain QWidget ancestors are skipped and add no factor: a control at 0.5 under a TControl at
  // 0.5 gives 0.25.
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (const auto* control = qobject_cast<const TControl*>(w)) opacity *= control->FOpacity;
  return opacity;
}

void TControl::setVisible(bool visible) {
  // isHidden() equal to visible means the flag is about to flip: hidden and asked to show, or
  // shown and asked to hide.
  const bool changed = isHidden() == visible;
  QWidget::setVisible(visible);
  // This runs after QWidget::setVisible, so AlignChildren already sees the new hidden state and
  // includes or skips this control.
  if (changed) RealignParent();
}

void TControl::SetSize(int width, int height) {
  resize(width, height);
  RealignParent();
}

void TControl::RealignParent() {
  // An unaligned control keeps its own place, so its changes leave its siblings where they are.
  if (FAlign != TAlignLayout::None && parentWidget()) AlignChildren(parentWidget());
}

void TControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Children that receive a new geometry get their own resize event here and align their children
  // in turn.
  AlignChildren(this);
}

bool TControl::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      if (!FHitTest) {
        event->ignore();  // Qt hands an ignored pointer event to the parent
        return false;
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// Only hit-testable controls get here: event() hands the others' pointer to the parent.
void TControl::mousePressEvent(QMouseEvent* event) {
  FPressed = true;
  event->accept();
}

void TControl::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void TControl::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs the press on this control and the release inside its rect; dragging off before
  // releasing gives none.
  const bool click = FPressed && rect().contains(event->position().toPoint());
  FPressed = false;
  event->accept();
  if (click && OnClick) OnClick();
}

void TControl::AlignChildren(QWidget* parent) {
  // rest is the free area of the parent; each pass cuts its bands out of it.
  QRect rest = parent->rect();
  std::vector<TControl*> controls;
  for (QObject* child : parent->children())
    if (auto* control = qobject_cast<TControl*>(child); control && !control->isHidden() &&
                                                        control->FAlign != TAlignLayout::None)
      controls.push_back(control);

  auto place = [](TControl* control, const QRect& r) {
    // An unchanged geometry is not set again, which avoids a resize event and the realignment it
    // triggers.
    if (control->geometry() != r) control->setGeometry(r);
  };
  // In the first pass Top and Bottom bands span rest's full width, in child order. In a parent 100
  // high, Top of 20 goes to y 0 and Bottom of 30 to y 70, leaving rows 20 to 69.
  for (TControl* c : controls) {
    const int h = c->height();
    if (c->FAlign == TAlignLayout::Top) {
      place(c, QRect(rest.left(), rest.top(), rest.width(), h));
      rest.setTop(rest.top() + h);
    } else if (c->FAlign == TAlignLayout::Bottom) {
      place(c, QRect(rest.left(), rest.bottom() + 1 - h, rest.width(), h));
      rest.setBottom(rest.bottom() - h);
    }
  }
  // In the second pass Left and Right take the full height left between the bands.
  for (TControl* c : controls) {
    const int w = c->width();
    if (c->FAlign == TAlignLayout::Left) {
      place(c, QRect(rest.left(), rest.top(), w, rest.height()));
      rest.setLeft(rest.left() + w);
    } else if (c->FAlign == TAlignLayout::Right) {
      place(c, QRect(rest.right() + 1 - w, rest.top(), w, rest.height()));
      rest.setRight(rest.right() - w);
    }
  }
  // In the last pass rest is not cut further, so every Client child gets the same rect. Centred
  // kinds keep their size: a Center 40 wide in rest 100 wide from x 10 lands at 10 + 30 = 40.
  for (TControl* c : controls) {
    const QSize size = c->size();
    switch (c->FAlign) {
      case TAlignLayout::Client:
        place(c, rest);
        break;
      case TAlignLayout::Center:
        place(c, QRect(rest.left() + (rest.width() - size.width()) / 2,
                       rest.top() + (rest.height() - size.height()) / 2, size.width(), size.height()));
        break;
      case TAlignLayout::VertCenter:
        place(c, QRect(rest.left(), rest.top() + (rest.height() - size.height()) / 2, rest.width(),
                       size.height()));
        break;
      case TAlignLayout::HorzCenter:
        place(c, QRect(rest.left() + (rest.width() - size.width()) / 2, rest.top(), size.width(),
                       rest.height()));
        break;
      default:
        break;
    }
  }
}
