// The mask's frame: which pieces it shows over what, what it leaves to the
// elements below, its corner-based placement and its hit test.
#include "QonBasicLibs/drawing/QonZBSMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/tests/DrawingObjectTestSupport.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Orders by top edge first, then left, so expected lists are written row by row: (0, 0, 100, 20)
// comes before (0, 20, 20, 80). Using all four edges gives different rectangles a fixed order.
bool Less(const QonZRect& a, const QonZRect& b) {
  return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
}

// A mask passed to Stack is deleted through list_; one that is not stacked belongs to the test,
// which deletes it.
class QonZBSMaskTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096, 256, 65536);
  }
  void TearDown() override {
    list_.DeleteAll();
    results_.DeleteAll();
    TccbTest::TearDown();
  }
  // The new mask is the sole holder of its image, as the count of 1 checked further down shows. A
  // null inner rectangle means the mask has no hole.
  QonZBSMask* NewMask(const QonZRect& outer, const QonZRect* inner) {
    auto* m = new QonZBSMask(QonZObjRef(sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr)));
    m->SetRect(outer);
    m->SetInnerRect(inner);
    return m;
  }
  void Stack(std::initializer_list<QonZBSBase*> objects) {
    for (QonZBSBase* o : objects) {
      list_.AddTail(o);
      o->SetOwningList(&list_);
    }
  }
  QonZBSRenderingResultElement* Result(int32_t i) {
    return static_cast<QonZBSRenderingResultElement*>(results_.GetAt(i));
  }
  // Rectangles of the results whose first image is (or is not) the given one, sorted.
  std::vector<QonZRect> Rects(QonZTccb* image, bool is) {
    std::vector<QonZRect> out;
    // Empty rectangles are left out, since they show nothing and would only disturb the
    // comparison.
    for (int32_t i = 0; i < results_.GetCount(); ++i)
      if ((Result(i)->images[0] == image) == is && !Result(i)->rect.IsEmpty()) out.push_back(Result(i)->rect);
    std::sort(out.begin(), out.end(), Less);
    return out;
  }
  QonZList list_;
  QonZList results_;
};

TEST_F(QonZBSMaskTest, FramePiecesAndWhatPassesToTheElementsBelow) {
  const QonZRect hole(20, 20, 80, 80);
  struct Case {
    const char* name;
    // Without an inner rectangle there is no frame at all, rather than a filled one: the whole
    // update passes down.
    std::optional<QonZRect> inner;
    bool display;
    // May reach past the outer rectangle. Of (90, 0, 130, 10) the mask shows the part up to x =
    // 100 and passes the rest down.
    QonZRect update;
    // The top and bottom bands take the full width, and the left and right pieces fill the rows
    // between them, so no two pieces overlap.
    std::vector<QonZRect> frame;  // shown with the mask's image, sorted
    std::vector<QonZRect> below;  // passed down, sorted
  } cases[] = {
      {"whole frame", hole, true, QonZRect(0, 0, 100, 100),
       {{0, 0, 100, 20}, {0, 20, 20, 80}, {80, 20, 100, 80}, {0, 80, 100, 100}}, {{20, 20, 80, 80}}},
      {"update inside the hole", hole, true, QonZRect(30, 30, 60, 60), {}, {{30, 30, 60, 60}}},
      {"across the top edge", hole, true, QonZRect(30, 10, 60, 30), {{30, 10, 60, 20}}, {{30, 20, 60, 30}}},
      {"beyond the outer rectangle", hole, true, QonZRect(90, 0, 130, 10), {{90, 0, 100, 10}},
       {{100, 0, 130, 10}}},
      {"no inner rectangle", std::nullopt, true, QonZRect(0, 0, 100, 100), {}, {{0, 0, 100, 100}}},
      {"display off", hole, false, QonZRect(0, 0, 100, 100), {}, {{0, 0, 100, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZBSMask* m = NewMask(QonZRect(0, 0, 100, 100), c.inner ? &*c.inner : nullptr);
    m->SetDisplayFlag(c.display);
    ASSERT_EQ(m->Render(&results_, c.update, nullptr, 1), 0);
    // The frame and the passed-down pieces together make up the update rectangle. The mask stands
    // in no list here, yet the parts it leaves open still get elements.
    EXPECT_EQ(Rects(m->GetImage(), true), c.frame);
    EXPECT_EQ(Rects(m->GetImage(), false), c.below);
    for (int32_t i = 0; i < results_.GetCount(); ++i)
      if (Result(i)->images[0] == m->GetImage()) {
        EXPECT_EQ(Result(i)->count, 1);
        EXPECT_EQ(Result(i)->types[0], QonZBSMask::kType);
        // An opaque frame piece has no lookup table holder; the transparent case further down
        // expects the mask's own.
        EXPECT_EQ(Result(i)->holders[0], nullptr);
      }
    m->EndRender();
    results_.DeleteAll();
    delete m;
  }
}

TEST_F(QonZBSMaskTest, PlacedFrameFollowsThePlacementAndTheOuterOne) {
  QonZBSMask* m = NewMask(QonZRect(0, 0, 100, 100), nullptr);
  const QonZRect inner(20, 20, 80, 80);
  m->SetInnerRect(&inner);
  // Scale 2 and offset (10, 0) take the inner rectangle's left edge from 20 to 2 * 20 + 10 = 50
  // and its right edge from 80 to 170. The outer placement then adds 5 to top and bottom.
  m->SetPlacement(QonZScaleOffset(2.0, QonZVector2(10, 0)), nullptr);
  const QonZScaleOffset view(1.0, QonZVector2(0, 5));
  EXPECT_EQ(m->GetPlacedInnerRect(nullptr), QonZRect(50, 40, 170, 160));
  EXPECT_EQ(m->GetPlacedInnerRect(&view), QonZRect(50, 45, 170, 165));
  ASSERT_EQ(m->Render(&results_, QonZRect(0, 0, 300, 300), const_cast<QonZScaleOffset*>(&view), 1), 0);
  EXPECT_EQ(Rects(m->GetImage(), true).size(), 4u);
  for (int32_t i = 0; i < results_.GetCount(); ++i)
    if (Result(i)->images[0] == m->GetImage()) {
      EXPECT_DOUBLE_EQ(Result(i)->placements[0].GetScale(), 2.0);
      // The element's placement combines both: scale 2 * 1 and a vertical offset of 0 + 5.
      EXPECT_DOUBLE_EQ(Result(i)->placements[0].GetOffset().y, 5.0);
    }
  m->EndRender();
  delete m;
}

TEST_F(QonZBSMaskTest, OffsetAndScaleWorkOnThePlacedCorner) {
  QonZBSMask* m = NewMask(QonZRect(20, 30, 120, 130), nullptr);
  // The offset reads as the placed top left corner, so a mask that was never moved reports (20,
  // 30) and not (0, 0).
  EXPECT_EQ(m->GetOffset().x, 20);
  EXPECT_EQ(m->GetOffset().y, 30);
  ASSERT_EQ(m->SetOffset(QonZVector2(50, 60)), 0);
  QonZRect placed;
  m->GetPlacedRect(&placed, nullptr);
  EXPECT_EQ(placed, QonZRect(50, 60, 150, 160));
  // Scaling keeps that corner in place: the sides grow from 100 to 200 while the top left stays at
  // (50, 60). Scaling about the origin would have moved it.
  ASSERT_EQ(m->SetScale(2.0), 0);
  m->GetPlacedRect(&placed, nullptr);
  EXPECT_EQ(placed, QonZRect(50, 60, 250, 260));
  EXPECT_EQ(m->GetOffset().x, 50);
  EXPECT_EQ(m->GetOffset().y, 60);
  delete m;
}

TEST_F(QonZBSMaskTest, TransparentMaskJoinsTheResultsBelowAndHoldsItsImageWhileRendering) {
  const QonZRect inner(20, 20, 80, 80);
  auto* below = new RectObject(QonZRect(0, 0, 100, 100));
  QonZBSMask* m = NewMask(QonZRect(0, 0, 100, 100), &inner);
  m->SetTransparent(1);
  Stack({below, m});
  QonZTccb* image = m->GetImage();
  // Starting from one holder lets the counts below show exactly who takes and who drops a
  // reference.
  EXPECT_EQ(image->Count(), 1);
  ASSERT_EQ(m->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  EXPECT_EQ(image->Count(), 2) << "the rendering holds the image";
  int frame = 0, hole = 0;
  for (int32_t i = 0; i < results_.GetCount(); ++i) {
    QonZBSRenderingResultElement* e = Result(i);
    // Inside the hole only the object below contributes. The frame pieces merely touch the hole's
    // edges, which does not count as intersecting.
    if (QonZRect::Intersects(e->rect, inner)) {
      ++hole;
      EXPECT_EQ(e->count, 1);
      continue;
    }
    ++frame;
    // A transparent frame is laid over what is below, so its image comes second and brings its
    // lookup table holder along.
    ASSERT_EQ(e->count, 2);
    EXPECT_EQ(e->images[1], image);
    EXPECT_EQ(e->holders[1], m->GetLookUpTableHolder());
  }
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(hole, 1);
  // Gives back the reference taken by Render; without this call the image would outlive the mask.
  m->EndRender();
  EXPECT_EQ(image->Count(), 1);

  // A copy shares the image.
  QonZBSBase* copy = m->Clone();
  EXPECT_EQ(image->Count(), 2);
  EXPECT_EQ(QonZBSMask::AsMask(copy)->GetImage(), image);
  // AsMask doubles as a type test: it returns null for an object of another kind.
  EXPECT_EQ(QonZBSMask::AsMask(below), nullptr);
  delete copy;
  EXPECT_EQ(image->Count(), 1);
}

TEST_F(QonZBSMaskTest, CoversItsFrameOnlyWhenOpaqueAndShown) {
  const QonZRect inner(20, 20, 80, 80);
  struct Case {
    bool transparent;
    bool withInner;
    // The opaque frame removes 10000 - 3600 = 6400 and leaves the hole. A transparent mask, or one
    // without a hole, covers nothing, so all 10000 remain.
    int32_t areaLeft;  // of what stays of (0, 0, 100, 100)
  } cases[] = {{false, true, 60 * 60}, {true, true, 100 * 100}, {false, false, 100 * 100}};
  for (const Case& c : cases) {
    QonZBSMask* m = NewMask(QonZRect(0, 0, 100, 100), c.withInner ? &inner : nullptr);
    m->SetTransparent(c.transparent);
    QonZRectList l(QonZRect(0, 0, 100, 100));
    ASSERT_EQ(m->ExcludeCoveredAreas(&l, nullptr), 0);
    int32_t area = 0;
    // Summing the areas works only because the pieces in the list do not overlap.
    for (int32_t i = 0; i < l.GetCount(); ++i)
      if (!l.GetAt(i).IsEmpty()) area += l.GetAt(i).Width() * l.GetAt(i).Height();
    EXPECT_EQ(area, c.areaLeft) << c.transparent << c.withInner;
    delete m;
  }
}

TEST_F(QonZBSMaskTest, AQueryReachingAMaskStops) {
  const QonZRect inner(20, 20, 80, 80);
  QonZBSMask* m = NewMask(QonZRect(0, 0, 100, 100), &inner);
  int32_t idx[2] = {-1, -1};
  int32_t n = 0;
  QonZRectList none;
  // With no rectangles to test the mask is not reached, and the call succeeds.
  EXPECT_EQ(m->HitTestRects(idx, &n, &none, true, nullptr, nullptr), 0);
  QonZRectList one(QonZRect(5, 5, 6, 6));
  // The pixel (5, 5) lies on the frame. The query ends with -1 and reports no hit, so a caller
  // must check the status and not just n.
  EXPECT_EQ(m->HitTestRects(idx, &n, &one, true, nullptr, nullptr), -1);
  EXPECT_EQ(n, 0);
  delete m;
}

}  // namespace
