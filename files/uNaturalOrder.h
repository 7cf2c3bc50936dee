#pragma once
// Natural, case-insensitive order of file names and paths, the order in which
// a desktop shell lists files: runs of decimal digits compare by value, so
// img2 < IMG3 < img10.

#include <string_view>

// Negative, zero or positive as A sorts before, equal to or after B (UTF-8).
//
// Rules, in order of strength:
// 1. The names are compared token by token. A token is a run of ASCII digits
//    or one character. Digit runs compare by value, of any length (no integer
//    conversion, so no overflow); against a character a digit run sorts as
//    '0' would. Characters compare by code point after case folding (ASCII,
//    Latin-1, Latin Extended-A, Greek, Cyrillic, full-width Latin). Bytes that
//    are not valid UTF-8 sort after every character. A name that is a prefix
//    of the other sorts first.
// 2. Equal so far: at the first digit run of different length (leading zeros),
//    the longer run sorts first (img01 < img1).
// 3. Still equal: plain byte order (A.jpg < a.jpg).
// Zero is therefore returned only for identical names, and the order is
// total, which keeps any sort deterministic.
int CompareNatural(std::string_view A, std::string_view B);
