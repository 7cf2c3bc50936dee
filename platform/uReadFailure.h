#pragma once
// Why a reader gave up, noted where it gives up and carried to the user
// beside the failure: a kind and the detail that kind needs, never a
// sentence (the viewer words it in the user's language). Each thread keeps
// its own note; the first one stands until it is taken, so the deepest
// reason wins over a caller's summary. Standard library only.

#include <cstdint>
#include <string>
#include <utility>

enum class TReadFailureKind : uint32_t {
  None = 0,
  OpenFailed = 1,    // Errno
  ReadFailed = 2,    // Errno
  NotSupported = 3,  // Detail: the feature ("PSD colour mode Lab")
  Damaged = 4,       // Detail: where (a place word, or a library's own message); At: a row, or -1
  TooLarge = 5,      // Size and Limit, in bytes of the decoded picture
  OutOfMemory = 6,
};

struct TReadFailure {
  TReadFailure(TReadFailureKind kind = TReadFailureKind::None, std::string detail = {}, int64_t at = -1,
               uint64_t size = 0, uint64_t limit = 0, int error = 0)
      : Kind(kind), Detail(std::move(detail)), At(at), Size(size), Limit(limit), Errno(error) {}
  TReadFailureKind Kind;
  std::string Detail;
  int64_t At;
  uint64_t Size, Limit;
  int Errno;
};

// The places Damaged names in Detail, which the viewer words.
inline constexpr const char* kPlaceHeader = "header";
inline constexpr const char* kPlacePixels = "pixels";
inline constexpr const char* kPlaceColourMap = "colour map";

// Each notes its reason (unless one is noted already) and returns false, so
// a reader can say `return NoteDamaged(kPlaceHeader);`.
bool NoteReadFailure(TReadFailure failure);
bool NoteNotSupported(std::string feature);
bool NoteDamaged(std::string where, int64_t at = -1);
bool NoteTooLarge(uint64_t bytes, uint64_t limit);
// The note, and none left behind.
TReadFailure TakeReadFailure();
