#pragma once
// Controls drawn over the 3D view, with the framework's alignment and
// inherited opacity: aligned children are placed in creation order, Top and
// Bottom take the full width first, Left and Right the height between, Client
// the rest; Center keeps its size and is centred in what is left. A control's
// drawn opacity is the product of its own and its ancestors'; opacity 0 still
// takes clicks. Controls that are not hit-testable pass the pointer on to
// their parent, so a drag that starts over an empty layout turns the view. A
// hit-testable control keeps the whole press, moves and release to itself:
// Qt sends the release to the widget under the press whatever took the press,
// so a press passed on would leave the parent waiting for its release.

#include <QWidget>

#include <functional>

enum class TAlignLayout { None, Top, Bottom, Left, Right, Client, Center, VertCenter, HorzCenter };

class TControl : public QWidget {
  Q_OBJECT

 public:
  explicit TControl(QWidget* parent = nullptr);

  TAlignLayout Align() const { return FAlign; }
  void SetAlign(TAlignLayout align);

  double Opacity() const { return FOpacity; }
  void SetOpacity(double opacity);
  // The opacity the control is drawn with.
  double AbsoluteOpacity() const;

  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool hitTest) { FHitTest = hitTest; }

  // Raised when a press and its release both land on a hit-testable control.
  std::function<void()> OnClick;

  void setVisible(bool visible) override;
  // Size of the control; for an aligned control only the free dimension counts.
  void SetSize(int width, int height);

  // Places the aligned children of any widget by the rules above.
  static void AlignChildren(QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RealignParent();

  TAlignLayout FAlign = TAlignLayout::None;
  double FOpacity = 1.0;
  bool FHitTest = false;
  bool FPressed = false;
};

// An invisible container.
class TLayout : public TControl {
  Q_OBJECT

 public:
  using TControl::TControl;
};
