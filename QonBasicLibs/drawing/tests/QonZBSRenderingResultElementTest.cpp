// Rendering results: the first record and the 64-record limit.
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"

#include <gtest/gtest.h>

#include "QonBasicLibs/drawing/LookUpTableHolder.h"

namespace {

TEST(QonZBSRenderingResultElement, FirstRecordAndLimit) {
  LookUpTableHolder holder;
  const QonZScaleOffset p(2.0, QonZVector2(3, 4));
  QonZList list;
  // The first record is written together with the element. The mode 7 and the type 8 differ so
  // that a mix-up of the two would show.
  AddRenderingResult(&list, QonZRect(1, 2, 3, 4), p, nullptr, 7, 8, &holder);
  ASSERT_EQ(list.GetCount(), 1);
  auto* e = static_cast<QonZBSRenderingResultElement*>(list.GetHead());
  QonZRect r;
  e->GetRect(&r);
  EXPECT_EQ(r, QonZRect(1, 2, 3, 4));
  EXPECT_EQ(e->count, 1);
  EXPECT_FALSE(e->placements[0] != p);
  EXPECT_EQ(e->modes[0], 7);
  EXPECT_EQ(e->types[0], 8);
  EXPECT_EQ(e->holders[0], &holder);
  for (int k = 1; k < 64; ++k) EXPECT_FALSE(e->placements[k] != QonZScaleOffset()) << k;
  // 63 records follow the first and fill the element. Record k gets mode k, which makes the last
  // one recognisable.
  for (int k = 1; k < 64; ++k) EXPECT_TRUE(e->AppendRecord(p, nullptr, k, 1, nullptr));
  EXPECT_EQ(e->count, 64);
  EXPECT_EQ(e->modes[63], 63);
  // A 65th record is refused with false, and neither the count nor the last record may change.
  EXPECT_FALSE(e->AppendRecord(QonZScaleOffset(), nullptr, 99, 1, nullptr));
  EXPECT_EQ(e->count, 64);
  EXPECT_EQ(e->modes[63], 63);
}

}  // namespace
