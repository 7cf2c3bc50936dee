/*
 * Drives a TTraBtn with synthetic pointer events and checks its three opacities, when OnExecute
 * runs and how a press ends. The fixture's OnExecute counts calls and checks that the sender is
 * the button and that it is still down, so every click also proves that the action runs before the
 * press clears. Enter and Leave go through the shared pointer helpers, and Press and Release act
 * at (30, 30), inside the 60 x 60 button.
 */
#include "tPointer.h"
#include "uTraBtnFMX.h"

#include <gtest/gtest.h>

namespace {

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button.OnExecute = [this](QObject* sender) {
      ++executed;
      EXPECT_EQ(sender, &button);
      EXPECT_TRUE(button.IsDown()) << "the press lasts while the action runs";
    };
  }

  void Enter() { PointerEnter(&button, QPointF(30, 30)); }
  void Leave() { PointerLeave(&button); }
  void Press(Qt::MouseButton which = Qt::LeftButton) { QTest::mousePress(&button, which, {}, QPoint(30, 30)); }
  void Release(Qt::MouseButton which = Qt::LeftButton, QPoint at = QPoint(30, 30)) {
    QTest::mouseRelease(&button, which, {}, at);
  }

  TTraBtn button;
  int executed = 0;
};

}  // namespace

// Idle is 0.5, hovered 0.75 and pressed 1.0; a release inside goes back to the hover level and
// runs the action once.
TEST_F(ButtonTest, OpacityFollowsIdleHoverAndPress) {
  EXPECT_EQ(button.size(), QSize(60, 60));
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.5);
  Enter();
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.75);
  Press();
  EXPECT_DOUBLE_EQ(button.Opacity(), 1.0);
  Release();
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.75);
  Leave();
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.5);
  EXPECT_EQ(executed, 1);
}

TEST_F(ButtonTest, EveryMouseButtonExecutesOncePerClick) {
  Enter();
  for (Qt::MouseButton which : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    Press(which);
    Release(which);
  }
  EXPECT_EQ(executed, 3);
  // Qt delivers a double click as press, release, double-click, release.
  Press();
  Release();
  QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(30, 30));
  Release();
  // The count goes from 3 to 5: the press and release pair runs the action once, and the double
  // click with its release runs it once more.
  EXPECT_EQ(executed, 5) << "a double click is two clicks";
}

TEST_F(ButtonTest, ReleaseAwayFromTheButtonStillExecutesOnce) {
  // While the press holds the pointer, the leave comes after the release.
  Enter();
  Press();
  Release(Qt::LeftButton, QPoint(300, 300));
  EXPECT_EQ(executed, 1);
  Leave();
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.5);
  EXPECT_FALSE(button.IsDown());
}

TEST_F(ButtonTest, LeavingTheWindowDuringThePressCancelsIt) {
  Enter();
  Press();
  Leave();
  Release();
  EXPECT_EQ(executed, 0);
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.5);
}

TEST_F(ButtonTest, WritingAnOpacityAppliesItOnlyToTheCurrentState) {
  // TransH is the hover opacity: the write shows only once the pointer enters, and a later write
  // while hovered shows at once.
  button.SetTransH(0.9f);
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.5) << "not hovered: nothing visible changes";
  Enter();
  EXPECT_FLOAT_EQ(static_cast<float>(button.Opacity()), 0.9f);
  button.SetTransH(0.6f);
  EXPECT_FLOAT_EQ(static_cast<float>(button.Opacity()), 0.6f);
  button.SetTransD(-3.0f);  // taken unchecked
  EXPECT_FLOAT_EQ(button.TransD(), -3.0f);
}

TEST_F(ButtonTest, WithoutAnActionTheStatesStillRun) {
  button.OnExecute = nullptr;
  Enter();
  Press();
  EXPECT_TRUE(button.IsDown());
  Release();
  EXPECT_FALSE(button.IsDown());
  EXPECT_DOUBLE_EQ(button.Opacity(), 0.75);
}

// The button's own idle 0.5 times the 0.5 of each layout gives 0.125; one ancestor at zero makes
// the whole product zero.
TEST(Opacity, IsTheProductOfTheAncestors) {
  TLayout outer;
  outer.SetOpacity(0.5);
  auto* inner = new TLayout(&outer);
  inner->SetOpacity(0.5);
  auto* button = new TTraBtn(inner);
  EXPECT_DOUBLE_EQ(button->AbsoluteOpacity(), 0.125);
  outer.SetOpacity(0);
  EXPECT_DOUBLE_EQ(button->AbsoluteOpacity(), 0);
}
