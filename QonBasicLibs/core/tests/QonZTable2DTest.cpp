// Tests of QonZTable2D: sparse table of 32-bit values by column x and row y
// (any 32-bit values).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/core/QonZTable2D.h"
#include "TestTempFolder.h"

namespace {

// Every cell of rows y0..y1, columns x0..x1 as a flat vector.
std::vector<int32_t> Cells(const QonZTable2D& t, int x0, int x1, int y0, int y1) {
  std::vector<int32_t> v;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) v.push_back(t.GetAt(x, y));
  return v;
}

TEST(QonZTable2D, GrowsRowsAndColumnsWithHolesReadingMinusOne) {
  QonZTable2D t;
  EXPECT_EQ(t.GetAt(0, 0), -1);
  EXPECT_EQ(t.GetAt(INT32_MIN, INT32_MAX), -1);
  t.SetAt(5, 5, 50);
  t.SetAt(2, 5, 20);  // columns 2..5: 20, -1, -1, 50
  const QonZTable2D::Row* r = t.GetRow(5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->firstColumn, 2);
  EXPECT_EQ(r->columnCount, 4);
  EXPECT_EQ(Cells(t, 1, 6, 5, 5), (std::vector<int32_t>{-1, 20, -1, -1, 50, -1}));
  t.SetAt(8, 5, 80);  // grows at the end with -1 between
  EXPECT_EQ(Cells(t, 5, 8, 5, 5), (std::vector<int32_t>{50, -1, -1, 80}));

  t.SetAt(0, 2, 7);  // three rows above: rows 3 and 4 stay empty
  EXPECT_EQ(t.GetFirstRow(), 2);
  EXPECT_EQ(t.GetRowCount(), 4);
  EXPECT_EQ(t.GetRow(3)->columnCount, 0);
  EXPECT_EQ(Cells(t, -1, 9, 3, 4), std::vector<int32_t>(22, -1));
  EXPECT_EQ(t.GetAt(5, 5), 50);  // moved rows keep their values
  t.SetAt(-3, -7, 1);  // negative coordinates
  t.SetAt(-3, 9, 2);
  EXPECT_EQ(t.GetAt(-3, -7), 1);
  EXPECT_EQ(t.GetAt(-3, 9), 2);
  EXPECT_EQ(t.GetAt(0, 2), 7);
  EXPECT_EQ(t.GetRowCount(), 17);
  t.SetAt(-3, -7, 5);
  EXPECT_EQ(t.GetAt(-3, -7), 5);
  t.Clear();
  EXPECT_EQ(t.GetRowCount(), 0);
  EXPECT_EQ(t.GetAt(5, 5), -1);
}

class Table2DCopy : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    ASSERT_EQ(mgr.Init(4096, 4, nullptr), 0);
    sec = mgr.CreateSection(8, (dir + "/t").c_str(), nullptr, 0, 8);
    ASSERT_NE(sec, nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(sec->AllocHandle(), i);
    // Rows 1..3: (0, 1) = 0, (1, 1) = -1 written, (2, 2) = 1, (0, 3) = 2, (3, 3) = 3.
    src.SetAt(0, 1, 0);
    src.SetAt(1, 1, -1);
    src.SetAt(2, 2, 1);
    src.SetAt(0, 3, 2);
    src.SetAt(3, 3, 3);
  }
  void TearDown() override {
    mgr.Term();
    TestTempFolder::TearDown();
  }
  std::vector<int32_t> Refs() {
    std::vector<int32_t> v;
    for (int i = 0; i < 4; ++i) {
      QonZMemVirtualHandle h;
      sec->GetHandleInfo(i, &h);
      v.push_back(h.refCount);
    }
    return v;
  }
  QonZMemVirtualManager mgr;
  QonZMemVirtual* sec = nullptr;
  QonZTable2D src;
};

TEST_F(Table2DCopy, WholeCopyAddsOneReferencePerHandle) {
  QonZTable2D copy;
  copy.SetAt(9, 9, 9);  // replaced
  ASSERT_EQ(copy.CopyReferenced(sec, src), 0);
  EXPECT_EQ(Cells(copy, -1, 4, 0, 4), Cells(src, -1, 4, 0, 4));
  EXPECT_EQ(Refs(), (std::vector<int32_t>{2, 2, 2, 2}));
  QonZTable2D empty, none;
  EXPECT_EQ(none.CopyReferenced(sec, empty), 0);
  EXPECT_EQ(none.GetRowCount(), 0);
}

TEST_F(Table2DCopy, RectangleCopies) {
  struct Case {
    int left, top, right, bottom;
    int rows;
    std::vector<int32_t> refs;
  } cases[] = {
      {0, 0, 10, 10, 3, {2, 2, 2, 2}},
      {1, 2, 3, 4, 2, {1, 2, 1, 1}},   // rows 2..3, columns 1..2: only handle 1
      {3, 3, 4, 4, 1, {1, 1, 1, 2}},
      {0, 5, 10, 9, 0, {1, 1, 1, 1}},  // misses every row
      {5, 1, 9, 4, 3, {1, 1, 1, 1}},   // rows without columns in range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left * 1000 + c.top * 100 + c.right * 10 + c.bottom);
    QonZTable2D copy;
    ASSERT_EQ(copy.CopyRectReferenced(sec, src, c.left, c.top, c.right, c.bottom), 0);
    EXPECT_EQ(copy.GetRowCount(), c.rows);
    for (int y = 0; y <= 4; ++y)
      for (int x = -1; x <= 4; ++x) {
        bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        EXPECT_EQ(copy.GetAt(x, y), inside ? src.GetAt(x, y) : -1) << x << "," << y;
      }
    EXPECT_EQ(Refs(), c.refs);
    // Give the references back for the next case.
    for (int y = 0; y <= 4; ++y)
      for (int x = -1; x <= 4; ++x)
        if (copy.GetAt(x, y) >= 0) sec->Release(copy.GetAt(x, y));
  }
}

TEST_F(Table2DCopy, UnknownHandleStopsTheCopyWithItsStatus) {
  src.SetAt(1, 2, 6);  // handle 6 is free
  QonZTable2D copy;
  EXPECT_EQ(copy.CopyReferenced(sec, src), QON_VM_BAD_INDEX);
  EXPECT_EQ(copy.GetAt(0, 1), 0);  // rows before it were copied
  EXPECT_EQ(copy.GetAt(2, 2), -1);  // nothing past the failure is kept
  EXPECT_EQ(copy.GetAt(0, 3), -1);
  EXPECT_EQ(Refs(), (std::vector<int32_t>{2, 1, 1, 1}));
}

}  // namespace
