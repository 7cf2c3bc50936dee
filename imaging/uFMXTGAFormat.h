#pragma once
// The fixed numbers of the TGA format that its reader and writer share.

#include <QDate>

#include <cstddef>

namespace TGA {

inline constexpr size_t kHeaderSize = 18;
inline constexpr size_t kFooterSize = 26;
inline constexpr size_t kExtensionSize = 495;
inline constexpr char kSignature[] = "TRUEVISION-XFILE.";
inline constexpr int kMaxStoredSize = 65535;  // width and height are 16-bit fields

// Day 0 of the extension area's date stamps.
inline QDate DateEpoch() { return QDate(1899, 12, 30); }

}  // namespace TGA
