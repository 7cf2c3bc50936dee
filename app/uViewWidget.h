#pragma once
// The input side of a view, shared by the GL viewport and the null view:
// Qt's pointer, wheel, key, focus and drop events turned into the view's
// handlers, and the overlay controls kept aligned.

#include "uControl.h"
#include "uFileName.h"
#include "uView.h"
#include "uViewMotion.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

template <class Base>
class TViewWidget : public Base, public TView {
 public:
  explicit TViewWidget(QWidget* parent) : Base(parent) {
    this->setAcceptDrops(true);
    this->setMouseTracking(false);
    this->setFocusPolicy(Qt::StrongFocus);
  }

  QWidget* Widget() override { return this; }
  void Redraw() override { this->update(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Base::resizeEvent(event);
    TControl::AlignChildren(this);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (OnMouseDown) OnMouseDown(event->button(), event->position().x(), event->position().y());
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (OnMouseDoubleClick)
      OnMouseDoubleClick(event->button(), event->position().x(), event->position().y());
    else
      mousePressEvent(event);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (OnMouseMove) OnMouseMove(event->position().x(), event->position().y());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (OnMouseUp) OnMouseUp(event->button(), event->position().x(), event->position().y());
  }

  void wheelEvent(QWheelEvent* event) override {
    const int delta = event->angleDelta().y();
    // A horizontal-only scroll, or an event with no movement at all, is no notch of the wheel.
    if (delta == 0) return;
    const int notch = FWheel.Add(delta);
    if (notch != 0 && OnMouseWheel) OnMouseWheel(notch * TWheelNotches::kNotch, event->modifiers());
  }

  bool event(QEvent* event) override {
    // Tab and Shift+Tab are keys of the view, not a move of the focus.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        keyPressEvent(key);
        return true;
      }
    }
    return Base::event(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers(), event->isAutoRepeat()))
      event->accept();
    else
      event->ignore();
  }

  void keyReleaseEvent(QKeyEvent* event) override {
    if (OnKeyUp) OnKeyUp(event->key(), event->modifiers(), event->isAutoRepeat());
    event->ignore();
  }

  void focusOutEvent(QFocusEvent* event) override {
    Base::focusOutEvent(event);
    if (OnFocusLost) OnFocusLost();
  }

  // Every drag shows the copy cursor, whatever it carries.
  void dragEnterEvent(QDragEnterEvent* event) override {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

  void dropEvent(QDropEvent* event) override {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
      if (url.isLocalFile()) files << FileNameFromUrl(url);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (OnDragDrop) OnDragDrop(files);
  }

 private:
  TWheelNotches FWheel;
};
