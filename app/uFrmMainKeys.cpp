// The window's keyboard and fullscreen: each key runs the operation its
// button, gesture or wheel notch runs (see uKeyMap for which key does what).
#include "uFrmMain.h"
#include "uMFPlayer.h"
#include "uShapes.h"
#include "uTraMediaFMX.h"
#include "uViewport3D.h"

TFrmMain::TBusy::TBusy(TFrmMain& window) : FWindow(window) {
  ++FWindow.FBusy;
  FWindow.FKeyTurn.ReleaseAll();
}

TFrmMain::TBusy::~TBusy() { --FWindow.FBusy; }

bool TFrmMain::Viewport3D1KeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  NoteInput();
  const std::optional<TKeyAction> action = FindKeyAction(key, modifiers);
  if (!action) return false;
  if (IsBusy()) return true;
  const TKeyActionRules& rules = KeyActionRules(*action);
  if (IsOpening() && !rules.WhileOpening) return true;
  if (rules.Held) {
    // The turn runs from the press to the release. Every press holds, the
    // repeats' too: it is the release before them that let go.
    FKeyTurn.Press(*action, autoRepeat);
    Viewport3D1->Redraw();
    return true;
  }
  if (autoRepeat && !rules.Repeats) return true;
  RunKeyAction(*action);
  return true;
}

void TFrmMain::Viewport3D1KeyUp(int key, Qt::KeyboardModifiers, bool) {
  // By the key alone: Ctrl pressed while an arrow is held must not keep it
  // turning. Every release lets go, also one marked as auto-repeat: Qt marks
  // a release so when the next press of the key waiting in the queue has the
  // same time stamp, which a short tap shares with the next one on a slow
  // display server. A real repeat's own press follows at once and holds again.
  const std::optional<TKeyAction> action = FindKeyAction(key, Qt::NoModifier);
  if (!action || !IsHeldAction(*action)) return;
  FKeyTurn.Release(*action, FRig);
  Viewport3D1->Redraw();
}

void TFrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The keys' releases go to the window that is active now.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FKeyTurn.ReleaseAll();
}

bool TFrmMain::Viewport3D1Frame() {
  FKeyTurn.Advance(FRig);
  const bool animating = FAnimation.Advance(FRig);
  return FKeyTurn.IsTurning() || animating;
}

bool TFrmMain::CanRunKeyAction(TKeyAction action) const {
  switch (KeyActionRules(action).Needs) {
    case TKeyNeeds::Nothing:
      return true;
    case TKeyNeeds::Steps:
      return !LayoutL->isHidden() && !LayoutR->isHidden();
    case TKeyNeeds::Movie:
      return FExtType == TExtType::Movie && FMediaPlayer;
    case TKeyNeeds::FullScreen:
      return isFullScreen();
  }
  return false;
}

void TFrmMain::RunKeyAction(TKeyAction action) {
  if (!CanRunKeyAction(action)) return;
  auto press = [](TTraBtnBase* button) {
    if (button->OnExecute) button->OnExecute(button);
  };
  switch (action) {
    case TKeyAction::TurnLeft:
    case TKeyAction::TurnRight:
    case TKeyAction::TurnUp:
    case TKeyAction::TurnDown:
      break;  // held, see Viewport3D1KeyDown
    case TKeyAction::ZoomIn:
      Viewport3D1MouseWheel(TWheelNotches::kNotch);
      break;
    case TKeyAction::ZoomOut:
      Viewport3D1MouseWheel(-TWheelNotches::kNotch);
      break;
    case TKeyAction::FineZoomIn:
      Viewport3D1MouseWheel(TWheelNotches::kNotch, Qt::ControlModifier);
      break;
    case TKeyAction::FineZoomOut:
      Viewport3D1MouseWheel(-TWheelNotches::kNotch, Qt::ControlModifier);
      break;
    case TKeyAction::ResetView:
      press(TraBtn2);
      break;
    case TKeyAction::Next:
      press(TraBtnR);
      break;
    case TKeyAction::Back:
      press(TraBtnL);
      break;
    case TKeyAction::Open:
      press(TraBtn1);
      break;
    case TKeyAction::Snapshot:
      press(TraBtn4);
      break;
    case TKeyAction::ToggleOverlays:
      ToggleOverlays();
      break;
    case TKeyAction::PlayPause:
      press(TraMediaStart1);
      break;
    case TKeyAction::SkipBack:
      press(TraMediaBWard1);
      break;
    case TKeyAction::SkipForward:
      press(TraMediaFWard1);
      break;
    case TKeyAction::Mute:
      ToggleMute();
      break;
    case TKeyAction::LittlePlanet:
      ToggleSpecialView(TSpecialViews::TMode::LittlePlanet);
      break;
    case TKeyAction::Fisheye:
      ToggleSpecialView(TSpecialViews::TMode::Fisheye);
      break;
    case TKeyAction::AutoRotate:
      ToggleAutoRotate();
      break;
    case TKeyAction::ToggleFullScreen:
      ToggleFullScreen();
      break;
    case TKeyAction::LeaveFullScreen:
      LeaveFullScreen();
      break;
  }
}

void TFrmMain::Viewport3D1MouseDoubleClick(Qt::MouseButton button, float x, float y) {
  if (button != Qt::LeftButton) {
    Viewport3D1MouseDown(x, y);  // the second press of any other button drags as before
    return;
  }
  // The first click's press and release turned nothing; this press starts no
  // drag, so its release (in the new window size) turns nothing either.
  FDrag.MouseOn = false;
  ToggleFullScreen();
}

void TFrmMain::ToggleFullScreen() {
  if (isFullScreen())
    LeaveFullScreen();
  else
    showFullScreen();
}

void TFrmMain::LeaveFullScreen() {
  if (isFullScreen()) showNormal();
}

void TFrmMain::ToggleMute() {
  if (!FMediaPlayer) return;
  FMediaPlayer->SetVolumeMute(!FMediaPlayer->VolumeMute());
  TraMediaSound1->OnIdle();  // shown at once, not at the next idle pass
}
