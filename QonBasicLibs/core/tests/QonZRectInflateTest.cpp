// Growing and shrinking rectangles side by side.
#include "QonBasicLibs/core/QonZRect.h"

#include <gtest/gtest.h>

TEST(QonZRect, InflateBothForms) {
  struct Case {
    QonZRect start;
    int32_t l, t, r, b;
    QonZRect want;
  } cases[] = {
      {{10, 20, 30, 40}, 1, 2, 3, 4, {9, 18, 33, 44}},
      {{10, 20, 30, 40}, -1, -1, -1, -1, {11, 21, 29, 39}},  // the histogram's plotting inset
      {{0, 0, 2, 2}, -2, 0, -2, 0, {2, 0, 0, 2}},              // shrinking past empty is not clamped
  };
  for (const Case& c : cases) {
    QonZRect r = c.start;
    r.Inflate(c.l, c.t, c.r, c.b);
    EXPECT_EQ(r, c.want);
  }
  QonZRect r(5, 5, 10, 10);
  r.Inflate(2, -1);
  EXPECT_EQ(r, QonZRect(3, 6, 12, 9));
}
