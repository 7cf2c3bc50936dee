#pragma once
// A picture read for a small one (a thumbnail of at most Side pixels on its
// longer side): the readers that can skip rows keep only every Step-th row,
// enough for two or more of them behind each row of the small picture; the
// rows kept are whole. The others read every row (Step 1).

#include <algorithm>
#include <cstdint>

struct TRowSkip {
  int Side = 0;        // the small picture's longer side; 0 keeps every row
  int64_t Height = 0;  // set by the reader: the whole picture's height
  int64_t Step = 1;    // set by the reader: rows 0, Step, 2 Step ... are kept

  // Sets Height and Step for a width x height picture; returns Step.
  int64_t Choose(int64_t width, int64_t height) {
    Height = height;
    Step = Side > 0 ? std::max<int64_t>(1, std::max(width, height) / (2 * int64_t(Side))) : 1;
    return Step;
  }
};
