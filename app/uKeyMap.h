#pragma once
// The window's keyboard: one table of which key does what, and one of what
// each action may do. The window's key handler looks an action up here and
// runs the operation the matching button or pointer gesture runs; the
// buttons' hints name their keys from the same table.

#include <QString>
#include <Qt>

#include <optional>
#include <span>

enum class TKeyAction : uint8_t {
  TurnLeft, TurnRight, TurnUp, TurnDown,  // held: the view turns while the key is down
  ZoomIn, ZoomOut,                        // one wheel notch
  FineZoomIn, FineZoomOut,                // one Ctrl+wheel notch
  ResetView,
  Next, Back,
  Open, Snapshot,
  ToggleOverlays,
  PlayPause, SkipBack, SkipForward, Mute,
  LittlePlanet, Fisheye, AutoRotate,
  ToggleFullScreen, LeaveFullScreen,
};

struct TKeyBinding {
  int Key;                          // Qt::Key
  Qt::KeyboardModifiers Modifiers;  // Ctrl, Alt and Meta must match exactly
  TKeyAction Action;
};

std::span<const TKeyBinding> KeyBindings();

// What the window must show for an action to run.
enum class TKeyNeeds : uint8_t {
  Nothing,
  Steps,       // the Back and Next strips (more than one file in the folder)
  Movie,       // a movie on the sphere
  FullScreen,  // the window in full screen
};

// How an action's key behaves: one row per action.
struct TKeyActionRules {
  TKeyAction Action;
  bool Held;          // runs from the press to the release; repeats add nothing
  bool Repeats;       // auto-repeat runs it again, as a wheel turning on
  bool WhileOpening;  // runs while a file decodes (the current picture, or a newer step)
  TKeyNeeds Needs;
};

const TKeyActionRules& KeyActionRules(TKeyAction action);

// The action of a key press. Shift and the keypad flag do not count, so "+"
// is the same key on any layout and on the keypad.
std::optional<TKeyAction> FindKeyAction(int key, Qt::KeyboardModifiers modifiers);

// Whether the action runs for as long as its key is held.
inline bool IsHeldAction(TKeyAction action) { return KeyActionRules(action).Held; }

// The keys of an action as a hint shows them, in table order: "J, Ctrl+Left".
QString KeyHintText(TKeyAction action);
