#pragma once
// The pointer as a user moves it: a test's pointer never really moves, so Qt
// sends no enter or leave by itself; the controls' hover state needs them.

#include <QEnterEvent>
#include <QTest>

inline void PointerEnter(QWidget* control, QPointF at = QPointF(1, 1)) {
  QEnterEvent enter(at, at, control->mapToGlobal(at));
  QCoreApplication::sendEvent(control, &enter);
}

inline void PointerLeave(QWidget* control) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(control, &leave);
}

// A click on a picture button as a user makes it: the pointer enters, then presses and releases.
inline void ClickButton(QWidget* button) {
  PointerEnter(button, QPointF(30, 30));
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 30));
}
