#pragma once
// Picture buttons that show their state only by how opaque they are: faint
// while the pointer is elsewhere, stronger while it is over them, fully
// opaque while pressed.

#include "uShapes.h"

#include <functional>

using TNotifyEvent = std::function<void(QObject* sender)>;

class TTraBtnBase : public TImage {
  Q_OBJECT

 public:
  explicit TTraBtnBase(QWidget* owner = nullptr);

  float TransD() const { return FTransD; }
  float TransH() const { return FTransH; }
  float TransP() const { return FTransP; }
  void SetTransD(float value);
  void SetTransH(float value);
  void SetTransP(float value);

  TNotifyEvent OnExecute;

  bool IsDown() const { return isDown; }

  // The keys that do what the button does; the hint shows them after its
  // text: "Open (Ctrl+O)". The tool tip itself stays the text alone.
  void SetKeyHint(const QString& keys) { FKeyHint = keys; }
  QString KeyHint() const { return FKeyHint; }
  // The hint as the pointer shows it.
  QString ShownHint() const;

 protected:
  virtual void BtnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) = 0;
  virtual void BtnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) = 0;
  // Applies the opacity of the current state.
  virtual void StateUpdate();

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  // Qt's own double-click handler passes the second press on to mousePressEvent.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  bool isHover = false;
  bool isDown = false;

 private:
  float FTransD = 0.5f;
  float FTransH = 0.75f;
  float FTransP = 1.0f;
  QString FKeyHint;
};

class TTraBtn : public TTraBtnBase {
  Q_OBJECT

 public:
  explicit TTraBtn(QWidget* owner = nullptr);

 protected:
  void BtnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) override;
  void BtnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) override;
};
