// Rendering results composed into a tiled image: the walk from the last
// element down, the opaque ground, holes and tables, empty lists, the
// drawables' rendering over rectangle lists, and elements that cannot be
// allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <random>
#include <vector>

#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/filters/RenderingResults.h"
#include "imaging/filters/tests/NothrowRefusal.h"
#include "imaging/filters/tests/TccbPixelsTestSupport.h"

namespace nothrowtest {
std::atomic<bool> refuseAll{false};
std::atomic<std::size_t> refuseSize{0};
}  // namespace nothrowtest

namespace {
bool Refused(std::size_t n) {
  const std::size_t size = nothrowtest::refuseSize.load();
  return nothrowtest::refuseAll.load() || (size != 0 && n == size);
}
}  // namespace

// The nothrow forms for the whole test program (see NothrowRefusal.h).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (Refused(n)) return nullptr;
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (Refused(n)) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using tccbpixels::Read;
using tccbpixels::RectOf;

class RenderingResultListTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024, 512, 8192);
  }
  QonZTccb* Fresh() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // w x h pixels of one colour and alpha, or random ones (seed > 0).
  QonZTccb* Filled(int32_t w, int32_t h, uint32_t pixel, uint32_t seed = 0) {
    QonZTccb* t = Fresh();
    std::vector<uint32_t> px(size_t(w) * size_t(h), pixel);
    std::mt19937 rng(seed);
    if (seed)
      for (uint32_t& v : px) v = uint32_t(rng());
    return tccbpixels::Put(t, px, w, h);
  }
};

TEST_F(RenderingResultListTest, ComposesFromTheLastElementDownOnAnOpaqueGround) {
  QonZTccb* a = Filled(20, 20, 0x4D0000FFu);  // red, alpha 77
  QonZTccb* b = Filled(20, 20, 0x2100FF00u);  // green, alpha 33
  QonZTccb* c = Filled(20, 20, 0x21FF0000u);  // blue, alpha 33
  QonZTccb* dst = Fresh();
  RenderingResultList list;
  ASSERT_EQ(AddRenderingResult(&list, QonZRect(0, 0, 10, 10), QonZScaleOffset(), a, 0, 1, nullptr), 0);
  ASSERT_EQ(AddRenderingResult(&list, QonZRect(5, 5, 15, 15), QonZScaleOffset(), b, 0, 1, nullptr), 0);
  // A later entry of the second element is copied as it is (no ground).
  auto* second = static_cast<QonZBSRenderingResultElement*>(list.GetAt(1));
  ASSERT_TRUE(second->AppendRecord(QonZScaleOffset(), c, 0, 1, nullptr));
  second->rect = QonZRect(5, 5, 15, 15);
  EXPECT_EQ(RenderResultList(dst, &list, false, 1), 0);
  // Element 1 first (its ground, then c over it), then element 0 over the overlap.
  EXPECT_EQ(Get(dst, 2, 2), 0xFF0000FFu);
  EXPECT_EQ(Get(dst, 7, 7), 0xFF0000FFu) << "the first element is composed last";
  EXPECT_EQ(Get(dst, 12, 12), 0x21FF0000u) << "the second entry is copied without a ground";
}

TEST_F(RenderingResultListTest, HolesAndTables) {
  QonZTccb* src = Filled(16, 16, 0, 11);
  LookUpTableHolder holder;
  ASSERT_NE(holder.GetOrCreate(), nullptr);
  const QonZRect r(0, 0, 16, 16);
  for (bool markHoles : {false, true}) {
    QonZTccb* dst = Filled(16, 16, 0, 12);
    QonZTccb* expected = Filled(16, 16, 0, 12);
    RenderingResultList list;
    ASSERT_EQ(AddRenderingResult(&list, r, QonZScaleOffset(), nullptr, 0, 0, nullptr), 0);  // a hole first
    auto* e = static_cast<QonZBSRenderingResultElement*>(list.GetAt(0));
    ASSERT_TRUE(e->AppendRecord(QonZScaleOffset(), src, 0, 1, &holder));
    EXPECT_EQ(RenderResultList(dst, &list, markHoles, 1), 0);
    // With a hole marked the first image is blended through its table,
    // otherwise copied; neither gets the opaque ground.
    if (markHoles) EXPECT_EQ(TccbTransferRectZoomed(src, expected, r, &e->placements[1], 2, false, holder.GetSet()), 0);
    else EXPECT_EQ(TccbTransferRectZoomed(src, expected, r, &e->placements[1], 0, false, nullptr), 0);
    EXPECT_EQ(Read(dst, r), Read(expected, r)) << (markHoles ? "blended" : "copied");
  }
  // The blend and the copy differ on these pixels.
  QonZTccb* x = Filled(16, 16, 0, 12);
  QonZTccb* y = Filled(16, 16, 0, 12);
  ASSERT_EQ(TccbTransferRectZoomed(src, x, r, nullptr, 2, false, holder.GetSet()), 0);
  ASSERT_EQ(TccbTransferRectZoomed(src, y, r, nullptr, 0, false, nullptr), 0);
  EXPECT_NE(Read(x, r), Read(y, r));
}

TEST_F(RenderingResultListTest, EmptyListAndAllHolesComposeNothing) {
  QonZTccb* dst = Fresh();
  RenderingResultList list;
  EXPECT_EQ(RenderResultList(dst, &list, false, 1), 0);
  ASSERT_EQ(AddRenderingResult(&list, QonZRect(0, 0, 8, 8), QonZScaleOffset(), nullptr, 0, 0, nullptr), 0);
  auto* e = static_cast<QonZBSRenderingResultElement*>(list.GetAt(0));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(e->AppendRecord(QonZScaleOffset(), nullptr, 2, 1, nullptr));
  for (bool markHoles : {false, true}) EXPECT_EQ(RenderResultList(dst, &list, markHoles, 1), 0);
  EXPECT_TRUE(RectOf(dst).IsEmpty());
  ClearRenderingResults(&list);
  EXPECT_EQ(list.GetCount(), 0);
}

// A drawable that records the rectangles it renders and fails on one.
class RecordingObject : public QonZBSBase {
public:
  std::vector<QonZRect> rendered;
  int32_t failAt = -1;
  int16_t Render(QonZList* results, const QonZRect& update, void*, int32_t mode) override {
    rendered.push_back(update);
    if (int32_t(rendered.size()) - 1 == failAt) return 4321;
    return AddRenderingResult(results, update, QonZScaleOffset(), nullptr, mode, 1, nullptr);
  }
};

TEST_F(RenderingResultListTest, ObjectListRectsStopAtTheFirstFailure) {
  QonZRectList rects;
  for (int i = 0; i < 4; ++i) rects.AddTail(QonZRect(i * 10, 0, i * 10 + 5, 5));
  RecordingObject below, top;
  top.failAt = 1;
  QonZList objects;
  objects.AddTail(&below);
  objects.AddTail(&top);
  RenderingResultList results;
  EXPECT_EQ(RenderObjectListRects(&objects, &results, &rects, nullptr, 3), 4321);
  ASSERT_EQ(top.rendered.size(), 2u) << "the last object renders, up to the failing rectangle";
  EXPECT_EQ(top.rendered[1], QonZRect(10, 0, 15, 5));
  EXPECT_TRUE(below.rendered.empty());
  EXPECT_EQ(results.GetCount(), 1);
  while (objects.GetCount() > 0) objects.RemoveAt(0);
  // Without objects every rectangle gets an empty result.
  QonZList none;
  RenderingResultList empty;
  EXPECT_EQ(RenderObjectListRects(&none, &empty, &rects, nullptr, 3), 0);
  ASSERT_EQ(empty.GetCount(), 4);
  auto* e = static_cast<QonZBSRenderingResultElement*>(empty.GetAt(3));
  EXPECT_EQ(e->rect, QonZRect(30, 0, 35, 5));
  EXPECT_EQ(e->images[0], nullptr);
  EXPECT_EQ(e->modes[0], 0);
}

TEST_F(RenderingResultListTest, ElementThatCannotBeAllocatedIsReported) {
  RenderingResultList list;
  QonZList none;
  nothrowtest::refuseAll = true;
  const int16_t added = AddRenderingResult(&list, QonZRect(0, 0, 4, 4), QonZScaleOffset(), nullptr, 0, 0, nullptr);
  const int16_t rendered = RenderObjectListRect(&none, &list, QonZRect(0, 0, 4, 4), nullptr, 0);
  nothrowtest::refuseAll = false;
  EXPECT_EQ(added, -10003);
  EXPECT_EQ(rendered, -10003);
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
