/*
 * Maps key presses to the viewer's actions through one constant table of key, exact modifier set
 * and action, and keeps a second constant table of how each action's key behaves, indexed by the
 * action's enum value. FindKeyAction folds Backtab into Tab, keeps only Ctrl, Alt and Meta, and
 * returns the first row matching both key and modifiers. KeyHintText gathers every row of one
 * action into a readable list. KeyActionRules reads its row directly, which a compile-time check
 * keeps one row per action, in enum order.
 */
#include "uKeyMap.h"

#include <QKeySequence>
#include <QStringList>

#include <iterator>

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
// The modifiers a binding tells apart.
constexpr Qt::KeyboardModifiers kCounted = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// One action may have several rows, as Plus and Equal both zoom in. The same key with Ctrl is a
// different action: Left turns, Ctrl+Left skips back. Each key and modifier pair belongs in one
// row, since lookup stops at the first match while KeyHintText would still list a second.
constexpr TKeyBinding kBindings[] = {
    {Qt::Key_Left, kNone, TKeyAction::TurnLeft},
    {Qt::Key_Right, kNone, TKeyAction::TurnRight},
    {Qt::Key_Up, kNone, TKeyAction::TurnUp},
    {Qt::Key_Down, kNone, TKeyAction::TurnDown},
    {Qt::Key_Plus, kNone, TKeyAction::ZoomIn},
    {Qt::Key_Equal, kNone, TKeyAction::ZoomIn},  // "+" without Shift on most layouts
    {Qt::Key_Minus, kNone, TKeyAction::ZoomOut},
    {Qt::Key_Plus, kCtrl, TKeyAction::FineZoomIn},
    {Qt::Key_Equal, kCtrl, TKeyAction::FineZoomIn},
    {Qt::Key_Minus, kCtrl, TKeyAction::FineZoomOut},
    {Qt::Key_Home, kNone, TKeyAction::ResetView},
    {Qt::Key_0, kNone, TKeyAction::ResetView},
    {Qt::Key_PageDown, kNone, TKeyAction::Next},
    {Qt::Key_N, kNone, TKeyAction::Next},
    {Qt::Key_PageUp, kNone, TKeyAction::Back},
    {Qt::Key_B, kNone, TKeyAction::Back},
    {Qt::Key_O, kCtrl, TKeyAction::Open},
    {Qt::Key_S, kCtrl, TKeyAction::Snapshot},
    {Qt::Key_H, kNone, TKeyAction::ToggleOverlays},
    {Qt::Key_Tab, kNone, TKeyAction::ToggleOverlays},
    {Qt::Key_Space, kNone, TKeyAction::PlayPause},
    {Qt::Key_J, kNone, TKeyAction::SkipBack},
    {Qt::Key_Left, kCtrl, TKeyAction::SkipBack},
    {Qt::Key_L, kNone, TKeyAction::SkipForward},
    {Qt::Key_Right, kCtrl, TKeyAction::SkipForward},
    {Qt::Key_M, kNone, TKeyAction::Mute},
    {Qt::Key_P, kNone, TKeyAction::LittlePlanet},
    {Qt::Key_F, kNone, TKeyAction::Fisheye},
    {Qt::Key_R, kNone, TKeyAction::AutoRotate},
    {Qt::Key_F11, kNone, TKeyAction::ToggleFullScreen},
    {Qt::Key_Escape, kNone, TKeyAction::LeaveFullScreen},
};

using enum TKeyAction;
using enum TKeyNeeds;

// In the order of TKeyAction. While a file decodes the current picture can
// still be turned and zoomed, and a step replaces the open under way; what
// would act on the file being opened (movie keys, a dialog, a snapshot, full
// screen) waits for it. Toggles and opens run once per press.
constexpr TKeyActionRules kRules[] = {
    // action            held   repeats opening needs
    {TurnLeft,           true,  false,  true,   Nothing},
    {TurnRight,          true,  false,  true,   Nothing},
    {TurnUp,             true,  false,  true,   Nothing},
    {TurnDown,           true,  false,  true,   Nothing},
    {ZoomIn,             false, true,   true,   Nothing},
    {ZoomOut,            false, true,   true,   Nothing},
    {FineZoomIn,         false, true,   true,   Nothing},
    {FineZoomOut,        false, true,   true,   Nothing},
    {ResetView,          false, false,  false,  Nothing},
    {Next,               false, false,  true,   Steps},
    {Back,               false, false,  true,   Steps},
    {Open,               false, false,  false,  Nothing},
    {Snapshot,           false, false,  false,  Nothing},
    {ToggleOverlays,     false, false,  false,  Nothing},
    {PlayPause,          false, false,  false,  Movie},
    {SkipBack,           false, false,  false,  Movie},
    {SkipForward,        false, false,  false,  Movie},
    {Mute,               false, false,  false,  Movie},
    {LittlePlanet,       false, false,  false,  Nothing},
    {Fisheye,            false, false,  false,  Nothing},
    {AutoRotate,         false, false,  true,   Nothing},
    {ToggleFullScreen,   false, false,  false,  Nothing},
    {LeaveFullScreen,    false, false,  false,  FullScreen},
};

// Row i must describe the action whose value is i, and there must be as many rows as actions,
// LeaveFullScreen being the last.
constexpr bool RulesInActionOrder() {
  for (size_t i = 0; i < std::size(kRules); ++i)
    if (static_cast<size_t>(kRules[i].Action) != i) return false;
  // A table one row short passes the loop above and fails only here.
  return std::size(kRules) == static_cast<size_t>(LeaveFullScreen) + 1;
}
static_assert(RulesInActionOrder(), "one row per action, in the order of TKeyAction");

}  // namespace

std::span<const TKeyBinding> KeyBindings() { return kBindings; }

// action must be a declared TKeyAction value; the static_assert makes every such value a valid
// index, so no search is needed.
const TKeyActionRules& KeyActionRules(TKeyAction action) { return kRules[static_cast<size_t>(action)]; }

std::optional<TKeyAction> FindKeyAction(int key, Qt::KeyboardModifiers modifiers) {
  // Shift+Tab arrives as Backtab.
  if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
  // Shift and the keypad flag are dropped. Shift with "=" arriving as Key_Plus plus Shift becomes
  // Key_Plus with no modifier and finds ZoomIn. Ctrl+Shift+Minus becomes Key_Minus with Ctrl and
  // finds FineZoomOut.
  const Qt::KeyboardModifiers counted = modifiers & kCounted;
  // A linear scan in table order, so the first matching row wins.
  for (const TKeyBinding& binding : kBindings)
    if (binding.Key == key && binding.Modifiers == counted) return binding.Action;
  // Unbound keys, and bound keys pressed with an extra Ctrl, Alt or Meta their row lacks, give no
  // action.
  return std::nullopt;
}

// Each row becomes one key sequence in the platform's native text. ZoomIn gives its Plus and Equal
// rows joined by a comma, and an action without rows gives an empty string.
QString KeyHintText(TKeyAction action) {
  QStringList keys;
  for (const TKeyBinding& binding : kBindings)
    if (binding.Action == action)
      keys << QKeySequence(QKeyCombination(binding.Modifiers, static_cast<Qt::Key>(binding.Key)))
                  .toString(QKeySequence::NativeText);
  return keys.join(QStringLiteral(", "));
}
