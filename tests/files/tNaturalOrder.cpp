#include "uFileList.h"
#include "uNaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Each pair: the first sorts strictly before the second.
const std::pair<std::string, std::string> Ordered[] = {
    {"img2.jpg", "IMG3.jpg"},
    {"IMG3.jpg", "img10.jpg"},
    {"img2.jpg", "img10.jpg"},
    {"a9b", "a10a"},
    {"x2y9", "x2y10"},
    // Leading zeros: equal values tie, the longer run goes first.
    {"a001", "a01"},
    {"a01", "a1"},
    {"a1", "a002"},
    {"a1a", "a01b"},  // leading zeros count only when all else ties
    {"00", "0"},
    // Digit runs past any integer width.
    {"x99999999999999999999999", "x100000000000000000000000"},
    {"x18446744073709551615", "x18446744073709551616"},
    {"n0000000000000000000000001", "n2"},
    // Digit runs against characters sort as '0' would.
    {"img.jpg", "img1.jpg"},
    {"img1.jpg", "img_1.jpg"},
    {"img1.jpg", "imga.jpg"},
    {"-1", "1"},
    {"1a", "a"},
    // Prefixes first.
    {"", "a"},
    {"a", "a0"},
    {"abc", "abcd"},
    // Case ties end in byte order, so distinct names never compare equal.
    {"A.jpg", "a.jpg"},
    {"IMG2.JPG", "img2.jpg"},
    {"a.jpg", "B.jpg"},
    // Whole paths: a subfolder sorts by its name.
    {"c.jpg", "sub/a.jpg"},
    {"sub/a.jpg", "z.jpg"},
    {"sub/img2.jpg", "SUB/img10.jpg"},
    // Beyond ASCII: case folds, digits still count, code point order otherwise.
    {"\xC3\xA4" "a", "\xC3\x84" "b"},                           // äa < Äb
    {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                 // Été < été (tie)
    {"\xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE" "2",     // яблоко2
     "\xD0\xAF\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE" "10"},   // Яблоко10
    {"\xCF\x83" "b", "\xCE\xA3" "c"},                           // σb < Σc
    {"\xE5\x86\x99\xE7\x9C\x9F" "2", "\xE5\x86\x99\xE7\x9C\x9F" "10"},  // 写真2 < 写真10
    {"z", "\xC3\xA9"},
    // Bytes that are not UTF-8 go after every character, and still order.
    {"a\xC3\xA9", "a\xFF"},
    {"a\xF0\x9F\x98\x80", "a\xC3"},  // U+1F600 < a cut-off sequence
    {"a\xC0\xAF", "a\xFE"},          // overlong '/' is two invalid bytes
};

std::vector<std::string> AllNames() {
  std::set<std::string> names;
  for (const auto& [a, b] : Ordered) {
    names.insert(a);
    names.insert(b);
  }
  return {names.begin(), names.end()};
}

}  // namespace

TEST(NaturalOrder, OrdersEachPairBothWays) {
  for (const auto& [a, b] : Ordered) {
    EXPECT_LT(CompareNatural(a, b), 0) << a << " vs " << b;
    EXPECT_GT(CompareNatural(b, a), 0) << b << " vs " << a;
  }
}

TEST(NaturalOrder, IsATotalOrderOverTrickyNames) {
  const std::vector<std::string> names = AllNames();
  for (const auto& a : names) {
    for (const auto& b : names) {
      const int ab = CompareNatural(a, b);
      EXPECT_EQ(ab == 0, a == b) << a << " vs " << b;
      EXPECT_EQ((ab > 0) - (ab < 0), -((CompareNatural(b, a) > 0) - (CompareNatural(b, a) < 0)));
      if (ab >= 0) continue;
      for (const auto& c : names) {
        if (CompareNatural(b, c) < 0) {
          EXPECT_LT(CompareNatural(a, c), 0) << a << " < " << b << " < " << c;
        }
      }
    }
  }
}

TEST(NaturalOrder, SortingGivesOneOrderWhateverTheStart) {
  const auto less = [](const std::string& a, const std::string& b) { return CompareNatural(a, b) < 0; };
  std::vector<std::string> names = AllNames();
  std::sort(names.begin(), names.end(), less);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::sort(shuffled.begin(), shuffled.end(), less);
    ASSERT_EQ(shuffled, names);
  }
}

TEST(NaturalOrder, CompareFileListComparesTwoEntriesOfTheList) {
  const std::vector<std::string> list = {"/p/img10.jpg", "/p/IMG3.jpg", "/p/img3.jpg"};
  EXPECT_GT(CompareFileList(list, 0, 1), 0);
  EXPECT_LT(CompareFileList(list, 1, 0), 0);
  EXPECT_LT(CompareFileList(list, 1, 2), 0);
  EXPECT_EQ(CompareFileList(list, 2, 2), 0);
}
