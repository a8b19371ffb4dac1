// The moving window: averages, growth with counted updates, shrinking after
// a pause, ring wrap-around and the owner's lengths kept in range.
#include <gtest/gtest.h>

#include "QonBasicLibs/drawing/CursorSmoother.h"

TEST(CursorSmoother, AveragesAndWindowChanges) {
  CursorSmoother s;
  s.length = 4;
  s.rateFactor = 1000;
  int32_t x = 10, y = 20;
  s.AddSample(&x, &y, 0, true);
  EXPECT_EQ(x, 10);
  x = 14;
  y = 20;
  s.AddSample(&x, &y, 5, false);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 20);
  // Without counted updates the window never changes.
  for (uint32_t t = 10; t < 500; t += 10) {
    int32_t a = 50, b = 50;
    s.AddSample(&a, &b, t, false);
  }
  EXPECT_EQ(s.length, 4);

  // Frequent updates lengthen the window up to the maximum.
  s.maximumLength = 8;
  for (uint32_t t = 500; t < 700; t += 2) {
    s.CountUpdate();
    int32_t a = 50, b = 50;
    s.AddSample(&a, &b, t, false);
  }
  EXPECT_EQ(s.length, 8);
  // A long pause: the target falls to 2, the window shrinks by a third of the
  // excess at most (the whole excess when it is 5 or less).
  s.maximumLength = 64;
  s.length = 8;
  int32_t a = 50, b = 50;
  s.AddSample(&a, &b, 0, true);
  s.CountUpdate();
  s.AddSample(&a, &b, 1000000, false);
  EXPECT_EQ(s.length, 6);  // excess 6 > 5: a third of it leaves
  EXPECT_EQ(a, 50);        // the average stays where it was
  s.AddSample(&a, &b, 2000000, false);
  EXPECT_EQ(s.length, 2);  // excess 4: all of it
}

TEST(CursorSmoother, RingWrapsAndLengthsAreClamped) {
  CursorSmoother s;
  s.length = 256;
  int32_t x = 1, y = 2;
  s.AddSample(&x, &y, 0, true);
  EXPECT_EQ(s.head, 0);
  x = 257;
  s.AddSample(&x, &y, 1, false);
  EXPECT_EQ(s.head, 1);
  EXPECT_EQ(s.tail, 1);
  EXPECT_EQ(x, 2);  // (255 * 1 + 257) / 256
  CursorSmoother bad;
  bad.length = 0;
  bad.maximumLength = 1000;
  x = 5;
  bad.AddSample(&x, &y, 0, true);
  bad.AddSample(&x, &y, 1, false);
  EXPECT_EQ(bad.length, 1);
  EXPECT_EQ(bad.maximumLength, 256);
  EXPECT_EQ(x, 5);
}
