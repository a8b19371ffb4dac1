// The defect-pixel list: limits, the bounded storage, rectangles, the row
// index after sorting and copies that rebuild their own index.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "QonBasicLibs/metadata/PixelPointList.h"

namespace {

std::vector<int32_t> Row(const PixelPointList& list, int32_t row) {
  const int32_t n = list.GetRowXs(row, nullptr);
  std::vector<int32_t> xs(size_t(n > 0 ? n : 0), -7);
  if (n > 0) {
    EXPECT_EQ(list.GetRowXs(row, xs.data()), n);
  }
  return xs;
}

struct Case {
  const char* name;
  int32_t largestX, largestY, capacity;
  int16_t initStatus;
  std::function<int16_t(PixelPointList&)> fill;  // status of the last step
  int16_t fillStatus;
  int32_t row;
  std::vector<int32_t> xs;  // of the row after SortAndIndex (or as indexed)
};

const Case kCases[] = {
    {"LargestX65535", 65535, 3, 4, 0, [](PixelPointList& l) { return l.AddPoint(65535, 3); }, 0, 3, {65535}},
    {"LargestX65536Refused", 65536, 3, 4, -1, [](PixelPointList& l) { return l.AddPoint(0, 0); }, -1, 0, {}},
    {"LargestY65536Refused", 3, 65536, 4, -1, [](PixelPointList& l) { return l.AddPoint(0, 0); }, -1, 0, {}},
    {"SamePointTwice", 9, 9, 4, 0,
     [](PixelPointList& l) {
       l.AddPoint(4, 2);
       return l.AddPoint(4, 2);
     },
     0, 2, {4, 4}},
    {"FullStorage", 9, 9, 2, 0,
     [](PixelPointList& l) {
       l.AddPoint(1, 1);
       l.AddPoint(0, 1);
       return l.AddPoint(2, 1);
     },
     -1, 1, {0, 1}},
    {"OutsideLimits", 9, 9, 8, 0,
     [](PixelPointList& l) {
       l.AddPoint(9, 9);
       l.AddPoint(-1, 0);
       return l.AddPoint(10, 9);
     },
     -1, 9, {9}},
    // Right and bottom exclusive; the first refused point ends the rectangle.
    {"RectCrossingRightEdge", 9, 9, 16, 0, [](PixelPointList& l) { return l.AddRect(7, 3, 12, 5); }, -1, 3,
     {7, 8, 9}},
    {"RectStopsAtFirstRow", 9, 9, 16, 0, [](PixelPointList& l) { return l.AddRect(7, 3, 12, 5); }, -1, 4, {}},
    {"EmptyRect", 9, 9, 16, 0, [](PixelPointList& l) { return l.AddRect(5, 5, 5, 9); }, 0, 5, {}},
    {"EmptyRowBetween", 9, 9, 8, 0,
     [](PixelPointList& l) {
       l.AddPoint(3, 6);
       l.AddPoint(1, 4);
       return l.AddPoint(0, 6);
     },
     0, 5, {}},
    {"SortedByRowThenColumn", 9, 9, 8, 0,
     [](PixelPointList& l) {
       l.AddPoint(3, 6);
       l.AddPoint(1, 4);
       return l.AddPoint(0, 6);
     },
     0, 6, {0, 3}},
};

class PixelPointListCases : public ::testing::TestWithParam<Case> {};

TEST_P(PixelPointListCases, RowsAfterSorting) {
  const Case& c = GetParam();
  PixelPointList list;
  EXPECT_EQ(list.Init(c.largestX, c.largestY, c.capacity), c.initStatus);
  if (c.initStatus != 0) {
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetLargestX(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(c.fill(list), -1);
    EXPECT_EQ(list.SortAndIndex(), -1);
    EXPECT_EQ(list.GetRowXs(0, nullptr), -1);
    return;
  }
  EXPECT_EQ(c.fill(list), c.fillStatus);
  EXPECT_EQ(list.GetRowXs(c.row, nullptr), -1) << "no index before sorting";
  ASSERT_EQ(list.SortAndIndex(), 0);
  EXPECT_EQ(Row(list, c.row), c.xs);
  EXPECT_EQ(list.GetRowXs(c.largestY + 1, nullptr), -1);
  EXPECT_EQ(list.GetRowXs(-1, nullptr), -1);
}

INSTANTIATE_TEST_SUITE_P(PixelPointList, PixelPointListCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PixelPointList, EmptyRowWritesNothing) {
  PixelPointList list;
  ASSERT_EQ(list.Init(9, 9, 4), 0);
  list.AddPoint(2, 2);
  ASSERT_EQ(list.SortAndIndex(), 0);
  int32_t xs[2] = {-7, -7};
  EXPECT_EQ(list.GetRowXs(3, xs), 0);
  EXPECT_EQ(xs[0], -7);
}

// Points added after sorting stay out of the index until the next sort.
TEST(PixelPointList, PointsAfterSortingWaitForTheNextSort) {
  PixelPointList list;
  ASSERT_EQ(list.Init(9, 9, 8), 0);
  list.AddPoint(5, 1);
  ASSERT_EQ(list.SortAndIndex(), 0);
  ASSERT_EQ(list.AddPoint(2, 1), 0);
  ASSERT_EQ(list.AddPoint(0, 0), 0);
  EXPECT_EQ(Row(list, 1), std::vector<int32_t>({5}));
  EXPECT_EQ(Row(list, 0), std::vector<int32_t>());
  ASSERT_EQ(list.SortAndIndex(), 0);
  EXPECT_EQ(Row(list, 1), std::vector<int32_t>({2, 5}));
  EXPECT_EQ(Row(list, 0), std::vector<int32_t>({0}));
}

// A copy answers from its own index, also after the original is gone and
// when the original is refilled.
TEST(PixelPointList, CopiesRebuildTheirIndex) {
  auto original = std::make_unique<PixelPointList>();
  ASSERT_EQ(original->Init(20, 20, 8), 0);
  original->AddRect(3, 4, 6, 6);
  ASSERT_EQ(original->SortAndIndex(), 0);
  PixelPointList copy(*original), assigned;
  assigned = *original;
  original->Init(1, 1, 1);
  original.reset();
  for (const PixelPointList* l : {&copy, &assigned}) {
    EXPECT_EQ(l->GetCount(), 6);
    EXPECT_EQ(Row(*l, 5), std::vector<int32_t>({3, 4, 5}));
  }
  // An unsorted list is copied without an index.
  PixelPointList unsorted;
  unsorted.Init(3, 3, 2);
  unsorted.AddPoint(1, 1);
  PixelPointList c2(unsorted);
  EXPECT_EQ(c2.GetRowXs(1, nullptr), -1);
}

// A storage of no elements builds no index; no storage answers 65535.
TEST(PixelPointList, IndexWithoutElements) {
  PixelPointList none;
  EXPECT_EQ(none.SetPixelRowIndex(), int16_t(65535));
  PixelPointList zero;
  ASSERT_EQ(zero.Init(5, 5, 0), 0);
  EXPECT_EQ(zero.AddPoint(0, 0), -1);
  EXPECT_EQ(zero.SortAndIndex(), 0);
  EXPECT_EQ(zero.GetRowXs(0, nullptr), -1);
}

}  // namespace
