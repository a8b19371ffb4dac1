// Smallest node distance within a chain of the colour reduction.
#include <gtest/gtest.h>

#include "QonBasicLibs/colour/QonZDecolor.h"

TEST(QonZDecolor, MinNodeDistance) {
  QonZDecolor d;
  // Chain 0 -> 2 -> 1 -> 3; node 4 is not in it.
  d.nodes = {{3, 10, 10, 10, 0, 2}, {0, 12, 13, 10, 0, 3}, {0, 100, 0, 0, 0, 1}, {0, 11, 11, 11, 0, -1},
             {3, 10, 10, 11, 0, -1}};
  EXPECT_EQ(d.GetMinNodeDistance({0}), 3);   // (0, 3): 1 + 1 + 1
  d.nodes[0].state = 0;
  d.nodes[1].state = 3;
  EXPECT_EQ(d.GetMinNodeDistance({0}), 4);   // (1, 3): 1 + 2 + 1, below (0, 1) at 2 + 3 + 0 = 5
  d.nodes[3].first = 90;  // now (0, 1) is the nearest pair with node 1
  EXPECT_EQ(d.GetMinNodeDistance({0}), 5);
  d.nodes[3].first = 11;
  d.nodes[1].state = 0;
  EXPECT_EQ(d.GetMinNodeDistance({0}), QonZDecolor::kNoDistance);  // no node in state 3
  EXPECT_EQ(d.GetMinNodeDistance({-1}), QonZDecolor::kNoDistance);
  // Indices past the array end the chain; a loop is walked a bounded number of steps.
  d.nodes[3].state = 3;
  d.nodes[3].next = 99;
  EXPECT_EQ(d.GetMinNodeDistance({0}), 3);
  d.nodes[3].next = 0;
  EXPECT_EQ(d.GetMinNodeDistance({0}), 0);  // node 0 met again through the loop
}
