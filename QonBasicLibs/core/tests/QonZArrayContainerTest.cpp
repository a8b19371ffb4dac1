// The copy-on-write preset array.
#include "QonBasicLibs/core/QonZArrayContainer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks that containers share one array, made on first read, until a writer needs its own, and
// that a failed clone changes nothing. Cell starts at 7 and can throw at a chosen copy; its
// counter is static, so a test must set it back to -1.
struct Cell {
  static inline int throwAt = -1;  // the copy that throws (counted down)
  Cell() = default;
  Cell(const Cell& o) : v(o.v) {
    if (throwAt >= 0 && throwAt-- == 0) throw std::runtime_error("no copy");
  }
  Cell& operator=(const Cell&) = default;
  int v = 7;
};

using Container = QonZArrayContainer<Cell, 5>;

}  // namespace

TEST(QonZArrayContainer, FirstReadMakesTheArrayAndWritersGetAPrivateOne) {
  Container a;
  EXPECT_EQ(a.GetShareCount(), 0);
  EXPECT_EQ(a.GetAt(4)->v, 7);
  EXPECT_EQ(a.GetShareCount(), 1);
  Container b(a);
  EXPECT_TRUE(b.SharesWith(a));
  b.GetAtForWrite(2)->v = 1;
  EXPECT_FALSE(b.SharesWith(a));
  EXPECT_EQ(a.GetAt(2)->v, 7);
  EXPECT_EQ(a.GetShareCount(), 1);
  Cell* before = b.GetAt(0);
  EXPECT_EQ(b.Detach(), 0);
  EXPECT_EQ(b.GetAt(0), before);  // a private array is written in place
}

TEST(QonZArrayContainer, ACloneThatThrowsLeavesTheSharedArrayAndFreesTheLocks) {
  Container a;
  a.GetAtForWrite(0)->v = 3;
  Container b(a);
  // Two cells copy and the third throws, in the middle of the five; b must then still share a's
  // array with both locks at 0.
  Cell::throwAt = 2;
  EXPECT_THROW(b.Detach(), std::runtime_error);
  Cell::throwAt = -1;
  EXPECT_TRUE(b.SharesWith(a));
  EXPECT_EQ(a.GetShareCount(), 2);
  EXPECT_EQ(b.lock, 0);
  EXPECT_EQ(b.object->lock, 0);
  EXPECT_EQ(b.GetAtForWrite(0)->v, 3);
}
