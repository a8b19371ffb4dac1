// A layer's area replaced by a copy, its own area included, and the
// 48-byte shared-context entries.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/QonZSharedContextEntry.h"

namespace {
int g_areas = 0;
// Counts live areas so that deletion by the layer shows.
struct CountedArea : QonZArea {
  CountedArea() { ++g_areas; }
  CountedArea(const CountedArea& o) : QonZArea(o) { ++g_areas; }
  ~CountedArea() override { --g_areas; }
  QonZArea* Clone() const override { return new CountedArea(*this); }
};
}  // namespace

TEST(QonZLayer, SetAreaCopiesBeforeDeleting) {
  g_areas = 0;
  {
    QonZLayer l("layer");
    EXPECT_EQ(l.SetArea(nullptr), 0);  // none on none: nothing changes
    EXPECT_EQ(l.GetArea(), nullptr);

    CountedArea a;
    a.SetRect(QonZRectD(1, 2, 3, 4));
    ASSERT_EQ(l.SetArea(&a), 0);
    ASSERT_NE(l.GetArea(), nullptr);
    EXPECT_NE(l.GetArea(), &a);
    EXPECT_EQ(g_areas, 2);

    // The layer's own area: the copy is made before the old one goes.
    const QonZArea* own = l.GetArea();
    ASSERT_EQ(l.SetArea(own), 0);
    ASSERT_NE(l.GetArea(), nullptr);
    EXPECT_TRUE(l.GetArea()->IsEqual(a));
    EXPECT_EQ(g_areas, 2);

    EXPECT_EQ(l.SetArea(nullptr), 0);
    EXPECT_EQ(l.GetArea(), nullptr);
    EXPECT_EQ(g_areas, 1);
    l.SetArea(&a);
  }
  EXPECT_EQ(g_areas, 0);  // the layer's destruction deleted its copy
}

TEST(QonZSharedContextEntry, NewEntryZeroesItsSecondHalf) {
  static_assert(sizeof(QonZSharedContextEntry) == 48);
  alignas(QonZSharedContextEntry) unsigned char raw[48];
  std::memset(raw, 0xA5, sizeof raw);
  auto* e = new (raw) QonZSharedContextEntry;
  for (int i = 0; i < 24; ++i) EXPECT_EQ(e->bytes2[i], 0) << i;
  e->~QonZSharedContextEntry();

  // A filled array holds exactly the given entries.
  QonZSharedContextEntry given[3];
  for (int i = 0; i < 3; ++i) std::memset(static_cast<void*>(&given[i]), 0x10 + i, sizeof given[i]);
  auto* ctx = new QonZLayerSharedContext();
  ASSERT_EQ(ctx->SetEntries(given, 3), 0);
  ASSERT_EQ(ctx->GetEntryCount(), 3);
  EXPECT_EQ(std::memcmp(ctx->GetEntries(), given, sizeof given), 0);
  ctx->Release();
}
