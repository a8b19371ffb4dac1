// Tests of QonYPathData: a copy of a drawing-layer path.
#include "QonBasicLibs/QonY/text/QonYPathData.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/DeviceContext.h"

namespace {

using plat::Point;

// A context with an ended path of a line and a curve.
std::unique_ptr<plat::DeviceContext> WithPath() {
  auto dc = plat::DeviceContext::CreateMemory();
  dc->BeginPath();
  dc->MoveTo(1, 2);
  dc->LineTo(10, 2);
  // The three points are the curve's two controls and its end; the curve starts at the current
  // point (10, 2), which the line has already stored.
  const Point c[] = {{12, 4}, {12, 8}, {10, 10}};
  dc->PolyBezierTo(c, 3);
  dc->CloseFigure();
  dc->EndPath();
  return dc;
}

TEST(QonYPathData, LoadFromDC) {
  QonYPathData p;
  auto dc = plat::DeviceContext::CreateMemory();
  EXPECT_FALSE(p.LoadFromDC(*dc)) << "no path";
  // An opened but unended path counts as no path: the load returns false and leaves the count at 0
  // and the points null.
  dc->BeginPath();
  dc->LineTo(3, 3);
  EXPECT_FALSE(p.LoadFromDC(*dc)) << "path not ended";
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetPoints(), nullptr);
  dc->EndPath();
  dc = WithPath();
  ASSERT_TRUE(p.LoadFromDC(*dc));
  const std::vector<Point> pts = {{1, 2}, {10, 2}, {12, 4}, {12, 8}, {10, 10}};
  // One type per point: 6 for the move, 2 for the line, 4 for a curve point. CloseFigure adds no
  // point but raises the last type by 1, so 4 becomes 5.
  const std::vector<uint8_t> types = {6, 2, 4, 4, 5};
  ASSERT_EQ(p.GetCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p.GetPoint(i), pts[i]);
    EXPECT_EQ(p.GetType(i), types[i]);
  }
  // A failed load leaves the object empty.
  auto none = plat::DeviceContext::CreateMemory();
  EXPECT_FALSE(p.LoadFromDC(*none));
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetTypes(), nullptr);
}

TEST(QonYPathData, ReadsOutsideThePathAreZero) {
  QonYPathData empty;
  QonYPathData p;
  ASSERT_TRUE(p.LoadFromDC(*WithPath()));
  for (const QonYPathData* d : {&empty, &p}) {
    // -1 and the count are the nearest indexes outside; for the empty object the count is 0, so
    // even index 0 is outside.
    for (int32_t i : {-1, d->GetCount(), INT32_MAX, INT32_MIN}) {
      EXPECT_EQ(d->GetPoint(i), (Point{0, 0})) << i;
      EXPECT_EQ(d->GetType(i), 0) << i;
    }
  }
  // Writes at -1 and at 5, the count, are dropped, while index 0 is written and its neighbour
  // stays.
  p.SetPoint(-1, 7, 7);
  p.SetPoint(5, 7, 7);
  p.SetPoint(0, 7, 8);
  EXPECT_EQ(p.GetPoint(0), (Point{7, 8}));
  EXPECT_EQ(p.GetPoint(1), (Point{10, 2}));
}

TEST(QonYPathData, OffsetAllocateCopyAndTake) {
  QonYPathData p;
  ASSERT_TRUE(p.LoadFromDC(*WithPath()));
  p.Offset(0, 0);
  EXPECT_EQ(p.GetPoint(1), (Point{10, 2}));
  p.Offset(-3, 5);
  EXPECT_EQ(p.GetPoint(1), (Point{7, 7}));
  EXPECT_EQ(p.GetPoint(4), (Point{7, 15}));

  const QonYPathData copy(p);
  EXPECT_NE(copy.GetPoints(), p.GetPoints());
  EXPECT_NE(copy.GetTypes(), p.GetTypes());
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(copy.GetPoint(i), p.GetPoint(i));

  QonYPathData taker;
  // The taker first owns two points, so TakeFrom has to replace held arrays. The source's pointers
  // are noted beforehand because it gives them up: the arrays move without a copy.
  ASSERT_TRUE(taker.Allocate(2));
  const Point* points = p.GetPoints();
  const uint8_t* types = p.GetTypes();
  taker.TakeFrom(p);
  EXPECT_EQ(taker.GetPoints(), points);
  EXPECT_EQ(taker.GetTypes(), types);
  EXPECT_EQ(taker.GetCount(), 5);
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetPoints(), nullptr);
  EXPECT_EQ(p.GetTypes(), nullptr);

  // A refused count also drops what was held: the five taken points are gone after the first
  // round.
  for (int32_t n : {0, -4}) {
    EXPECT_FALSE(taker.Allocate(n));
    EXPECT_EQ(taker.GetCount(), 0);
    EXPECT_EQ(taker.GetPoints(), nullptr);
  }
  EXPECT_TRUE(taker.Allocate(3));
  EXPECT_EQ(taker.GetCount(), 3);
  const QonYPathData emptyCopy{QonYPathData()};
  EXPECT_EQ(emptyCopy.GetPoints(), nullptr);
}

}  // namespace
