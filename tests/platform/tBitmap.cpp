/*
 * Checks the platform bitmap: the byte order of mapped pixels, which mappings tell change
 * listeners, that Assign copies the pixels rather than sharing them, and that a zero side leaves
 * it empty. Each successful Map is paired with Unmap before the bitmap is used again.
 */
#include "uBitmap.h"

#include <gtest/gtest.h>

TEST(Bitmap, MappedBytesAreBlueGreenRedAlpha) {
  TBitmap bitmap(3, 2);
  bitmap.Clear(0x80112233);  // $AARRGGBB
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  EXPECT_GE(data.Pitch, 12);
  // Row 1, third pixel, 8 bytes in; rows are reached through GetScanline because the pitch may
  // exceed 3 x 4 = 12 bytes.
  const uint8_t* p = data.GetScanline(1) + 2 * 4;
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(p[3], 0x80);  // not premultiplied
  bitmap.Unmap(data);
}

TEST(Bitmap, WritesNotifyListenersAndReadsDoNot) {
  TBitmap bitmap(4, 4);
  int changes = 0;
  const int id = bitmap.AddChangeListener([&] { ++changes; });
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  bitmap.Unmap(data);
  EXPECT_EQ(changes, 0);
  ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
  data.GetScanline(0)[0] = 7;
  bitmap.Unmap(data);
  EXPECT_EQ(changes, 1);
  bitmap.RemoveChangeListener(id);
  bitmap.Clear(0);
  EXPECT_EQ(changes, 1);
}

TEST(Bitmap, AssignIsADeepCopy) {
  TBitmap source(2, 2);
  source.Clear(0xFF0000FF);
  TBitmap target;
  target.Assign(source);
  TBitmapData data;
  ASSERT_TRUE(target.Map(TMapAccess::Write, data));
  data.GetScanline(0)[0] = 0;
  target.Unmap(data);
  ASSERT_TRUE(source.Map(TMapAccess::Read, data));
  EXPECT_EQ(data.GetScanline(0)[0], 0xFF);
  source.Unmap(data);
}

TEST(Bitmap, NonPositiveSizeLeavesItEmpty) {
  TBitmap bitmap(5, 5);
  bitmap.SetSize(0, 7);
  EXPECT_TRUE(bitmap.IsEmpty());
  TBitmapData data;
  EXPECT_FALSE(bitmap.Map(TMapAccess::Write, data));
}
