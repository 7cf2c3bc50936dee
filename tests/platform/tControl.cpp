// The overlay controls' alignment and pointer rules, with events routed by Qt
// through a shown window as a user's pointer would be.
#include "uShapes.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using TChildren = std::vector<TLayout*>;

// One layout case: children are made on a 640 x 320 parent with these aligns and sizes, placed is
// their expected geometry in creation order, change is then applied, and replaced is the geometry
// after it.
struct TAlignCase {
  const char* what;
  struct Child {
    TAlignLayout align;
    int width, height;
  };
  std::vector<Child> children;  // created in this order
  std::vector<QRect> placed;
  std::function<void(TLayout& parent, TChildren& children)> change;  // then
  std::vector<QRect> replaced;
};

}  // namespace

TEST(Alignment, PlacesAndReplacesTheChildren) {
  using A = TAlignLayout;
  // In the first case the top and bottom strips take 60 rows each, leaving rows 60 to 260 for the
  // sides, and the centre is centred in the room between the sides: x = 60 + (520 - 180) / 2 =
  // 230, y = 60 + (200 - 60) / 2 = 130; with the left side hidden the room starts at 0, so x =
  // (580 - 180) / 2 = 200.
  const TAlignCase cases[] = {
      {"top and bottom first, then the sides, then the centre",
       {{A::Right, 60, 10}, {A::Left, 60, 10}, {A::Bottom, 10, 60}, {A::Top, 10, 60}, {A::Center, 180, 60}},
       {{580, 60, 60, 200}, {0, 60, 60, 200}, {0, 260, 640, 60}, {0, 0, 640, 60}, {230, 130, 180, 60}},
       [](TLayout&, TChildren& c) { c[1]->hide(); },
       {{580, 60, 60, 200}, {0, 60, 60, 200}, {0, 260, 640, 60}, {0, 0, 640, 60}, {200, 130, 180, 60}}},
      {"the parent's resize",
       {{A::Right, 60, 10}, {A::Left, 60, 10}, {A::Bottom, 10, 60}, {A::Top, 10, 60}, {A::Center, 180, 60}},
       {{580, 60, 60, 200}, {0, 60, 60, 200}, {0, 260, 640, 60}, {0, 0, 640, 60}, {230, 130, 180, 60}},
       [](TLayout& parent, TChildren&) { parent.resize(1000, 320); },
       {{940, 60, 60, 200}, {0, 60, 60, 200}, {0, 260, 1000, 60}, {0, 0, 1000, 60}, {410, 130, 180, 60}}},
      {"a top strip set to None gives its room back",
       {{A::Top, 10, 20}, {A::Client, 10, 10}},
       {{0, 0, 640, 20}, {0, 20, 640, 300}},
       [](TLayout&, TChildren& c) { c[0]->SetAlign(A::None); },
       {{0, 0, 640, 20}, {0, 0, 640, 320}}},
      {"a left strip set to None gives its room back",
       {{A::Left, 100, 10}, {A::Client, 10, 10}},
       {{0, 0, 100, 320}, {100, 0, 540, 320}},
       [](TLayout&, TChildren& c) { c[0]->SetAlign(A::None); },
       {{0, 0, 100, 320}, {0, 0, 640, 320}}},
      {"a free control that becomes a bottom strip takes room",
       {{A::None, 50, 30}, {A::Client, 10, 10}},
       {{0, 0, 50, 30}, {0, 0, 640, 320}},
       [](TLayout&, TChildren& c) { c[0]->SetAlign(A::Bottom); },
       {{0, 290, 640, 30}, {0, 0, 640, 290}}},
      {"a strip's new height",
       {{A::Bottom, 10, 60}, {A::Client, 10, 10}},
       {{0, 260, 640, 60}, {0, 0, 640, 260}},
       [](TLayout&, TChildren& c) { c[0]->SetSize(10, 100); },
       {{0, 220, 640, 100}, {0, 0, 640, 220}}},
      {"the centred ones keep their free dimension only",
       {{A::VertCenter, 10, 40}, {A::HorzCenter, 40, 10}},
       {{0, 140, 640, 40}, {300, 0, 40, 320}},
       [](TLayout&, TChildren& c) { c[0]->SetSize(10, 80); },
       {{0, 120, 640, 80}, {300, 0, 40, 320}}},
  };
  // A fresh parent on each pass; the children are created with it as their Qt parent, so they go
  // with it at the end of the pass.
  for (const TAlignCase& c : cases) {
    TLayout parent;
    parent.resize(640, 320);
    TChildren children;
    for (const auto& wanted : c.children) {
      auto* child = new TLayout(&parent);
      child->resize(wanted.width, wanted.height);
      child->SetAlign(wanted.align);
      children.push_back(child);
    }
    parent.show();  // shows the children too; a hidden widget's resize would wait for it
    auto geometries = [&] {
      std::vector<QRect> all;
      for (const TLayout* child : children) all.push_back(child->geometry());
      return all;
    };
    EXPECT_EQ(geometries(), c.placed) << c.what;
    c.change(parent, children);
    EXPECT_EQ(geometries(), c.replaced) << c.what;
  }
}

namespace {

// A window that notes the pointer events it receives and keeps them.
class TRecordingParent : public TLayout {
 public:
  // Names of the pointer events this widget itself received, in order.
  std::vector<std::string> seen;

 protected:
  void mousePressEvent(QMouseEvent* event) override { Note("press", event); }
  void mouseMoveEvent(QMouseEvent* event) override { Note("move", event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Note("release", event); }

 private:
  void Note(const char* what, QMouseEvent* event) {
    seen.emplace_back(what);
    // Accepted, so Qt passes the event no further up.
    event->accept();
  }
};

// One pointer case: make builds the control under the parent, parentSees lists the events that
// must reach the parent, and clicks is the number of OnClick calls expected.
struct TClickCase {
  const char* what;
  std::function<TControl*(QWidget* parent)> make;
  std::vector<std::string> parentSees;
  int clicks;
};

// Builds a T under the parent with hit-testing switched on; the rectangle case builds its control
// without this call.
template <class T>
TControl* HitTestable(QWidget* parent) {
  auto* control = new T(parent);
  control->SetHitTest(true);
  return control;
}

}  // namespace

TEST(Pointer, AHitTestableControlKeepsThePressAndClicksOnce) {
  const std::vector<std::string> nothing;
  // Both gestures below, three events each, as the parent receives them when the control lets them
  // through.
  const std::vector<std::string> all{"press", "move", "release", "press", "move", "release"};
  const TClickCase cases[] = {
      {"rectangle", [](QWidget* p) { return new TRectangle(p); }, nothing, 1},
      {"label", HitTestable<TLabel>, nothing, 1},
      {"image", HitTestable<TImage>, nothing, 1},
      {"layout", HitTestable<TLayout>, nothing, 1},
      {"label that is not hit-testable", [](QWidget* p) { return new TLabel(p); }, all, 0},
  };
  for (const TClickCase& c : cases) {
    TRecordingParent parent;
    // Hit-testable so the parent takes the events a control passes on, which the last case counts.
    parent.SetHitTest(true);
    parent.resize(200, 100);
    TControl* control = c.make(&parent);
    // The control covers x 10 to 60 and y 10 to 40, so (20, 20) and (25, 25) lie on it and (150,
    // 80) lies off it.
    control->setGeometry(10, 10, 50, 30);
    int clicks = 0;
    control->OnClick = [&] { ++clicks; };
    parent.show();
    // Events are sent through the window handle, which needs the window shown on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent)) << c.what;
    QWindow* window = parent.windowHandle();

    // A press and release on the control, with a move between, is one click.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(window, QPoint(25, 25));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(25, 25));
    // A press whose release lands elsewhere is none.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(window, QPoint(150, 80));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(150, 80));

    EXPECT_EQ(parent.seen, c.parentSees) << c.what;
    EXPECT_EQ(clicks, c.clicks) << c.what;
  }
}
