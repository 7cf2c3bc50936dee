#pragma once
// Status codes of the media layer (the media platform's numeric values) and
// the player's consistency check.

#include "uStatus.h"

#include <stdexcept>
#include <string>

constexpr HRESULT MF_E_INVALIDREQUEST = MakeStatus(0xC00D36B2);
constexpr HRESULT MF_E_INVALIDTYPE = MakeStatus(0xC00D36BD);
constexpr HRESULT MF_E_INVALID_FILE_FORMAT = MakeStatus(0xC00D36BE);
constexpr HRESULT MF_E_UNSUPPORTED_RATE = MakeStatus(0xC00D36D0);
constexpr HRESULT MF_E_NO_CLOCK = MakeStatus(0xC00D36D7);
constexpr HRESULT MF_E_UNSUPPORTED_STATE_TRANSITION = MakeStatus(0xC00D36DD);
constexpr HRESULT MF_E_SHUTDOWN = MakeStatus(0xC00D3E85);
constexpr HRESULT MF_E_TOPO_CODEC_NOT_FOUND = MakeStatus(0xC00D5212);
// The system's timeout (ERROR_TIMEOUT as a status): a probe that ran into its bound.
constexpr HRESULT E_TIMEOUT = MakeStatus(0x800705B4);

// Raised when one of the player's own invariants does not hold; the
// application's top-level handler shows it like any other unhandled error.
class TMFAssertion : public std::logic_error {
 public:
  explicit TMFAssertion(const std::string& place)
      : std::logic_error("アサートの失敗 (uMFPlayer, " + place + ")") {}
};

inline void MFAssert(bool condition, const char* place) {
  if (!condition) throw TMFAssertion(place);
}
