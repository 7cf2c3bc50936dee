#include "uNaturalOrder.h"

#include <cstddef>
#include <cstring>

namespace {

// Sort key of a digit run against a character.
constexpr char32_t DigitRunKey = U'0';
// Bytes that are not valid UTF-8 come after every code point, by byte value.
constexpr char32_t InvalidByteBase = 0x110000;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1
  if (c >= 0x100 && c <= 0x17F) {                              // Latin Extended-A
    if (c == 0x178) return 0xFF;                               // Y with diaeresis
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;  // upper case at even code points
  }
  if (c >= 0x386 && c <= 0x3C2) {  // Greek
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c == 0x3C2) return 0x3C3;  // final sigma
    return c;
  }
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;  // full-width Latin
  return c;
}

// Reads one code point at s[i] and moves i past it; strict UTF-8 (no
// overlong forms, surrogates or values past U+10FFFF).
char32_t Decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t more = 0;
  char32_t c = 0;
  char32_t least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    more = 1, c = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    more = 2, c = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    more = 3, c = b0 & 0x07, least = 0x10000;
  } else {
    ++i;
    return InvalidByteBase + b0;
  }
  if (s.size() - i <= more) {
    ++i;
    return InvalidByteBase + b0;
  }
  for (std::size_t k = 1; k <= more; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return InvalidByteBase + b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return InvalidByteBase + b0;
  }
  i += more + 1;
  return c;
}

int Sign(long v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareNatural(std::string_view A, std::string_view B) {
  std::size_t i = 0;
  std::size_t j = 0;
  int zeros = 0;  // rule 2, decided at the first digit runs of different length
  while (i < A.size() && j < B.size()) {
    const auto ca = static_cast<unsigned char>(A[i]);
    const auto cb = static_cast<unsigned char>(B[j]);
    const bool da = IsDigit(ca);
    const bool db = IsDigit(cb);
    if (da && db) {
      std::size_t ea = i;
      while (ea < A.size() && IsDigit(static_cast<unsigned char>(A[ea]))) ++ea;
      std::size_t eb = j;
      while (eb < B.size() && IsDigit(static_cast<unsigned char>(B[eb]))) ++eb;
      std::size_t sa = i;
      while (sa < ea && A[sa] == '0') ++sa;
      std::size_t sb = j;
      while (sb < eb && B[sb] == '0') ++sb;
      // Same value iff the significant digits are the same string.
      if (ea - sa != eb - sb) return ea - sa < eb - sb ? -1 : 1;
      if (const int c = std::memcmp(A.data() + sa, B.data() + sb, ea - sa)) return Sign(c);
      if (zeros == 0 && ea - i != eb - j) zeros = ea - i > eb - j ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    char32_t ka;
    char32_t kb;
    if (ca < 0x80 && cb < 0x80) {
      ka = da ? DigitRunKey : FoldCase(ca);
      kb = db ? DigitRunKey : FoldCase(cb);
      ++i;
      ++j;
    } else {
      ka = da ? DigitRunKey : FoldCase(Decode(A, i));
      kb = db ? DigitRunKey : FoldCase(Decode(B, j));
    }
    // A digit run never equals a character, so a digit run is only ever
    // passed whole by the branch above.
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < A.size()) return 1;
  if (j < B.size()) return -1;
  if (zeros != 0) return zeros;
  return Sign(A.compare(B));
}
