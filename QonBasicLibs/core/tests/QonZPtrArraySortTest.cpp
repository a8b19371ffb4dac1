// The pointer array's sort: ascending and descending through the stored
// comparison, which receives the parameter handed to Sort.
#include "QonBasicLibs/core/QonZPtrArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// CompareInts stores its third argument here, so a test can see which parameter reached the
// comparison.
int32_t lastParameter = 0;

// Orders ints by value; parameter 1 orders them by value modulo 10.
int32_t CompareInts(void* a, void* b, int32_t parameter) {
  lastParameter = parameter;
  int32_t x = *static_cast<int32_t*>(a);
  int32_t y = *static_cast<int32_t*>(b);
  if (parameter == 1) {
    x %= 10;
    y %= 10;
  }
  // Comparing instead of subtracting keeps the sign right even where a difference would overflow.
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<int32_t> Values(QonZPtrArray& a) {
  std::vector<int32_t> out;
  // The array holds addresses, so the ints behind them must still be alive here.
  for (int32_t i = 0; i < a.GetCount(); ++i) out.push_back(*static_cast<int32_t*>(a.GetAt(i)));
  return out;
}

}  // namespace

TEST(QonZPtrArraySort, OrdersAscendingOrDescendingWithTheParameter) {
  struct Case {
    int32_t parameter;
    bool descending;
    std::vector<int32_t> expected;
  };
  // With parameter 1 the last digits decide: 21, 42, 3, 15, 97, 8 compare as 1, 2, 3, 5, 7, 8.
  const std::vector<Case> cases = {
      {0, false, {3, 8, 15, 21, 42, 97}},
      {0, true, {97, 42, 21, 15, 8, 3}},
      {1, false, {21, 42, 3, 15, 97, 8}},
      {1, true, {8, 97, 15, 3, 42, 21}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> data = {42, 8, 15, 3, 97, 21};
    QonZPtrArray a;
    // The loop variable is a reference, so the address is that of the vector's element. The vector
    // must not grow afterwards, or the stored pointers would dangle.
    for (int32_t& v : data) a.Add(&v);
    // No case uses -1, so a value left by the previous case cannot pass the check.
    lastParameter = -1;
    a.Sort(CompareInts, c.parameter, c.descending);
    EXPECT_EQ(Values(a), c.expected) << c.parameter << " " << c.descending;
    EXPECT_EQ(lastParameter, c.parameter);
    // The pointers are the same objects, only reordered.
    for (int32_t i = 0; i < a.GetCount(); ++i) {
      const auto* p = static_cast<int32_t*>(a.GetAt(i));
      EXPECT_TRUE(p >= data.data() && p < data.data() + data.size());
    }
  }
}

TEST(QonZPtrArraySort, EmptyAndSingleArraysAndANullComparisonStayAsTheyAre) {
  QonZPtrArray empty;
  empty.Sort(CompareInts, 0, false);
  EXPECT_EQ(empty.GetCount(), 0);
  int32_t one = 5;
  int32_t two = 1;
  QonZPtrArray a;
  a.Add(&one);
  a.Sort(CompareInts, 0, true);
  EXPECT_EQ(Values(a), (std::vector<int32_t>{5}));
  a.Add(&two);
  // 5 before 1 is not ascending, so an actual sort would show.
  a.Sort(nullptr, 0, false);
  EXPECT_EQ(Values(a), (std::vector<int32_t>{5, 1}));
}
