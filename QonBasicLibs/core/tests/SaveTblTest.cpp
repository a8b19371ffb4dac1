// The load table: records by position, replaced and removed, and the
// references it holds for records added with their operations.
#include <gtest/gtest.h>

#include <map>

#include "QonBasicLibs/core/SaveTbl.h"

namespace {

std::map<void*, int>& Counts() {
  static std::map<void*, int> m;
  return m;
}
void AddRef(void* r) { ++Counts()[r]; }
void Release(void* r) { --Counts()[r]; }
const SaveTblRecordOps kOps = {&AddRef, &Release};

TEST(SaveTblTest, FindsTheFirstRecordOfAPositionAndReplacesTheFirstPair) {
  int a = 0, b = 0, c = 0;
  SaveTbl t;
  void* out = &c;
  EXPECT_EQ(t.Find(10, &out), -1);
  EXPECT_EQ(out, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(t.Add(&c, 1000 + i), 0);  // past two growth steps
  ASSERT_EQ(t.Add(&a, int64_t{5} << 33), 0);                         // positions beyond 32 bits
  ASSERT_EQ(t.Add(&b, int64_t{5} << 33), 0);
  EXPECT_EQ(t.Find(int64_t{5} << 33, &out), 0);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(t.Find(1299, &out), 0);
  EXPECT_EQ(out, &c);
  EXPECT_EQ(t.Replace(&a, &b), 0);
  EXPECT_EQ(t.Find(int64_t{5} << 33, &out), 0);
  EXPECT_EQ(out, &b);
  EXPECT_EQ(t.Replace(&a, &b), -1);
  t.Remove(&c);
  EXPECT_EQ(t.Find(1000, &out), -1);
  EXPECT_EQ(t.GetRecordCount(), 2);
}

TEST(SaveTblTest, HoldsAReferenceForEveryPairWithOperations) {
  Counts().clear();
  int a = 0, b = 0;
  {
    SaveTbl t;
    ASSERT_EQ(t.Add(&a, 1, &kOps), 0);
    ASSERT_EQ(t.Add(&a, 2, &kOps), 0);
    ASSERT_EQ(t.Add(&b, 3), 0);  // not held
    EXPECT_EQ(Counts()[&a], 2);
    EXPECT_EQ(t.Replace(&a, &b), 0);  // the pair now holds b instead
    EXPECT_EQ(Counts()[&a], 1);
    EXPECT_EQ(Counts()[&b], 1);
    t.Remove(&a);
    EXPECT_EQ(Counts()[&a], 0);
  }
  EXPECT_EQ(Counts()[&b], 0);
}

}  // namespace
