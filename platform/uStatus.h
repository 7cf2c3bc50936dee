#pragma once
// 32-bit status codes with the platform's numeric values: negative is a failure.

#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT MakeStatus(uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = MakeStatus(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeStatus(0x8000FFFF);
constexpr HRESULT E_INVALIDARG = MakeStatus(0x80070057);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
