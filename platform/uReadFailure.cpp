/*
 * Each thread keeps one failure note; later notes are dropped until TakeReadFailure resets it to
 * None.
 */
#include "uReadFailure.h"

#include <utility>

namespace {

thread_local TReadFailure noted;

}  // namespace

bool NoteReadFailure(TReadFailure failure) {
  if (noted.Kind == TReadFailureKind::None) noted = std::move(failure);
  return false;
}

bool NoteNotSupported(std::string feature) {
  return NoteReadFailure({TReadFailureKind::NotSupported, std::move(feature)});
}

bool NoteDamaged(std::string where, int64_t at) {
  return NoteReadFailure({TReadFailureKind::Damaged, std::move(where), at});
}

bool NoteTooLarge(uint64_t bytes, uint64_t limit) {
  return NoteReadFailure({TReadFailureKind::TooLarge, {}, -1, bytes, limit});
}

// The note is handed back and None is left behind, so the next failure on this thread is noted
// again.
TReadFailure TakeReadFailure() { return std::exchange(noted, TReadFailure{}); }
