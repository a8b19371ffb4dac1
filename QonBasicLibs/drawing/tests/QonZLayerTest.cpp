// Layers: position codes, element operations, groups, redraw areas, the
// render walk, the shared context and layer streams built with the
// container writer.
#include "QonBasicLibs/drawing/QonZLayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/tests/DrawingObjectTestSupport.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"

namespace {

constexpr int16_t kPosition = QON_LAYER_ERR_POSITION;

// A layer of n objects with the given groups, each an opaque 10 x 10 square.
std::unique_ptr<QonZLayer> MakeLayer(const std::vector<int32_t>& groups) {
  // Elements are appended, so the creation number equals the first index and identifies an element
  // after it has moved. The layer deletes what was inserted.
  auto l = std::make_unique<QonZLayer>("test");
  for (size_t i = 0; i < groups.size(); ++i) {
    auto* o = new RectObject(QonZRect(0, 0, 10, 10));
    o->SetGroupNo(groups[i]);
    o->SetCreateNo(int32_t(i));
    EXPECT_EQ(l->InsertElement(o, -2, nullptr, nullptr, true, 0), 0);
  }
  return l;
}

std::vector<int32_t> Groups(QonZLayer& l) {
  std::vector<int32_t> g;
  for (int32_t i = 0; i < l.GetCount(); ++i) g.push_back(l.GetElement(i)->GetGroupNo());
  return g;
}

// Shows which of the original elements are left and in what order.
std::vector<int32_t> Numbers(QonZLayer& l) {
  std::vector<int32_t> g;
  for (int32_t i = 0; i < l.GetCount(); ++i) g.push_back(l.GetElement(i)->GetCreateNo());
  return g;
}

TEST(QonZLayer, ResolveIndexOfPositionCodes) {
  // The layer has three elements. -1 is the current one, -2 the last, -3 the one after the
  // current; from 0 up it is a plain index. Whatever points at no element gives -1, as does -3
  // with no current element.
  const struct {
    int32_t current, position, want;
  } cases[] = {
      {-1, -3, -1}, {-1, -2, 2}, {-1, -1, -1}, {-1, 0, 0}, {-1, 2, 2}, {-1, 3, -1}, {-1, -4, -1},
      {1, -3, 2},   {1, -1, 1},  {2, -3, -1},  {2, -2, 2},
  };
  auto l = MakeLayer({-1, -1, -1});
  for (const auto& c : cases) {
    l->SetCurrentIndex(c.current);
    EXPECT_EQ(l->ResolveIndex(c.position), c.want) << c.current << " " << c.position;
  }
}

TEST(QonZLayer, InsertAtPositionCodes) {
  // Inserting allows one place more than looking up: an index equal to the count appends. Code -3
  // with no current element inserts at 0, where ResolveIndex would give -1. Code -1 needs a
  // current element and puts the new one in its place.
  const struct {
    int32_t count, current, position;
    int16_t status;
    int32_t at;  // index of the new element
  } cases[] = {
      {0, -1, -2, 0, 0}, {0, -1, -1, kPosition, -1}, {2, -1, 2, 0, 2},  {2, -1, 3, kPosition, -1},
      {2, -1, -3, 0, 0}, {3, 1, -3, 0, 2},           {3, 1, -1, 0, 1},  {3, 1, -4, kPosition, -1},
  };
  for (const auto& c : cases) {
    auto l = MakeLayer(std::vector<int32_t>(size_t(c.count), -1));
    l->SetCurrentIndex(c.current);
    auto* o = new RectObject();
    o->SetCreateNo(100);
    const int16_t st = l->InsertElement(o, c.position, nullptr, nullptr, true, 0);
    EXPECT_EQ(st, c.status) << c.count << " " << c.position;
    // The current index keeps its number and doesn't follow its element: after inserting at -1 it
    // points at the new one.
    EXPECT_EQ(l->GetCurrentIndex(), c.current);
    if (st != 0) {
      // A refused object still belongs to the caller.
      delete o;
      EXPECT_EQ(l->GetCount(), c.count);
      continue;
    }
    EXPECT_EQ(l->GetCount(), c.count + 1);
    EXPECT_EQ(l->GetElement(c.at), o);
    // An element knows its index and its list, so both must be right after an insertion.
    EXPECT_EQ(o->GetElementIndex(), c.at);
    EXPECT_EQ(o->GetOwningList(), l->GetElements());
  }
}

TEST(QonZLayer, DeleteKeepsOrClampsTheCurrentIndex) {
  // The code -3 deletes the element after the current one: with current 0 it removes element 1 and
  // leaves the current index alone.
  const struct {
    int32_t count, current, position;
    int16_t status;
    int32_t currentAfter;
    std::vector<int32_t> left;
  } cases[] = {
      {3, 2, 2, 0, 1, {0, 1}},         // current deleted, clamped to the last
      {3, 1, 1, 0, 1, {0, 2}},         // current deleted, index kept
      {3, 2, 0, 0, 1, {1, 2}},         // below the current: decremented
      {1, -1, 0, 0, 0, {}},            // last one with no current: 0 in an empty layer
      {3, -1, -1, kPosition, -1, {0, 1, 2}},
      {3, 0, -3, 0, 0, {0, 2}},
      {3, -1, 3, kPosition, -1, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    auto l = MakeLayer(std::vector<int32_t>(size_t(c.count), -1));
    l->SetCurrentIndex(c.current);
    EXPECT_EQ(l->DeleteElement(c.position, nullptr, nullptr), c.status);
    EXPECT_EQ(l->GetCurrentIndex(), c.currentAfter);
    EXPECT_EQ(Numbers(*l), c.left);
  }
  auto empty = MakeLayer({-1});
  empty->DeleteElement(0, nullptr, nullptr);
  // The current index is 0 although the layer is empty, so a resolved index alone doesn't prove
  // that an element exists; GetElement still answers with null.
  EXPECT_EQ(empty->ResolveIndex(-1), 0);
  EXPECT_EQ(empty->GetElement(0), nullptr);
}

TEST(QonZLayer, MoveElementCarriesTheCurrentIndex) {
  auto l = MakeLayer({-1, -1, -1, -1});
  l->SetCurrentIndex(0);
  // The target is the index after the move: 0 1 2 3 becomes 1 2 0 3. Element 0 was the current one
  // and takes the current index along to 2.
  ASSERT_EQ(l->MoveElement(0, 2, nullptr, nullptr), 0);
  EXPECT_EQ(Numbers(*l), (std::vector<int32_t>{1, 2, 0, 3}));
  EXPECT_EQ(l->GetCurrentIndex(), 2);
  ASSERT_EQ(l->MoveElement(-2, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Numbers(*l), (std::vector<int32_t>{3, 1, 2, 0}));
  // Unlike an insertion, a move can't go to the index equal to the count. Moving an element onto
  // itself succeeds.
  EXPECT_EQ(l->MoveElement(1, 4, nullptr, nullptr), kPosition);
  EXPECT_EQ(l->MoveElement(1, 1, nullptr, nullptr), 0);
  EXPECT_EQ(l->DeleteAllElements(nullptr, nullptr), 0);
  EXPECT_EQ(l->GetCount(), 0);
}

TEST(QonZLayer, GroupsShrinkAndDissolve) {
  // A group that shrinks to one member is dissolved and that member gets -1. Only the group that
  // lost an element is looked at: in the second case the lone member of group 4 keeps its number.
  // Taking out an element without a group changes nothing and still succeeds.
  const struct {
    std::vector<int32_t> groups;
    bool remove;  // RemoveFromGroup, else DeleteElement
    int32_t index;
    std::vector<int32_t> after;
  } cases[] = {
      {{3, 3, 3, -1}, true, 1, {3, -1, 3, -1}},
      {{3, 3, 4, -1}, true, 0, {-1, -1, 4, -1}},
      {{3, 5, 3}, false, 2, {-1, 5}},
      {{3, 5, 3}, false, 0, {5, -1}},
      {{-1, 2}, true, 0, {-1, 2}},
  };
  for (const auto& c : cases) {
    auto l = MakeLayer(c.groups);
    l->SetCurrentIndex(1);
    if (c.remove)
      EXPECT_EQ(l->RemoveFromGroup(c.index), 0);
    else
      EXPECT_EQ(l->DeleteElement(c.index, nullptr, nullptr), 0);
    EXPECT_EQ(Groups(*l), c.after);
  }
  auto l = MakeLayer({1});
  EXPECT_EQ(l->RemoveFromGroup(5), kPosition);
}

TEST(QonZLayer, MergeFromShiftsGroupsAboveTheHighest) {
  // Incoming groups are shifted by the highest group of the target plus one, so they can't join
  // groups already there. With a highest group of 4, groups 0 and 1 become 5 and 6. Without groups
  // the highest is -1 and the shift 0. Elements with -1 stay ungrouped.
  const struct {
    std::vector<int32_t> mine, theirs;
    int32_t position;
    std::vector<int32_t> after;
  } cases[] = {
      {{4, -1, 2}, {0, 1, -1}, -2, {4, -1, 2, 5, 6, -1}},
      {{-1}, {0, 0}, 0, {0, 0, -1}},
      {{}, {1}, -3, {1}},
  };
  for (const auto& c : cases) {
    auto l = MakeLayer(c.mine);
    auto o = MakeLayer(c.theirs);
    EXPECT_EQ(l->MergeFrom(o.get(), c.position, nullptr, nullptr), 0);
    EXPECT_EQ(Groups(*l), c.after);
    // The elements were moved, not copied, so the source ends up empty; the indices of the target
    // must run without a gap again.
    EXPECT_EQ(o->GetCount(), 0);
    for (int32_t i = 0; i < l->GetCount(); ++i) EXPECT_EQ(l->GetElement(i)->GetElementIndex(), i);
  }
  auto l = MakeLayer({1});
  auto o = MakeLayer({1});
  EXPECT_EQ(l->MergeFrom(o.get(), 5, nullptr, nullptr), kPosition);
  // The position is refused before any element leaves the source.
  EXPECT_EQ(o->GetCount(), 1);
}

// The pixels a list of rectangles covers, in a 0..200 square.
std::set<std::pair<int, int>> Cover(const std::vector<QonZRect>& rects) {
  // A set of pixels makes two lists equal when they cover the same area, however it is cut up and
  // even if rectangles overlap.
  std::set<std::pair<int, int>> s;
  for (const QonZRect& r : rects)
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, 200); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, 200); ++x) s.insert({x, y});
  return s;
}

std::vector<QonZRect> Rects(QonZRectList& l) {
  std::vector<QonZRect> v;
  for (int32_t i = 0; i < l.GetCount(); ++i) v.push_back(l.GetAt(i));
  return v;
}

TEST(QonZLayer, RedrawAreasLeaveOutWhatLiesAbove) {
  // Bottom A, middle B, top C; B is made transparent in the second round.
  const QonZRect a(0, 0, 100, 100), b(50, 50, 150, 150), c(80, 0, 120, 60);
  for (bool transparentB : {false, true}) {
    SCOPED_TRACE(transparentB);
    QonZLayer l;
    const QonZScaleOffset outer(1.0, QonZVector2(0, 0));
    ASSERT_EQ(l.InsertElement(new RectObject(a), -2, nullptr, &outer, true, 0), 0);
    auto* mid = new RectObject(b);
    mid->SetTransparent(transparentB);
    ASSERT_EQ(l.InsertElement(mid, -2, nullptr, &outer, true, 0), 0);
    QonZRectList inserted;
    ASSERT_EQ(l.InsertElement(new RectObject(c), -2, &inserted, &outer, true, 0), 0);
    // Nothing lies above the new top element, so its whole rectangle needs drawing.
    EXPECT_EQ(Cover(Rects(inserted)), Cover({c}));

    // A's area: A minus B (when opaque) minus C.
    QonZRectList deleted;
    deleted.AddTail(QonZRect(190, 190, 200, 200));  // the caller's own rectangles stay
    ASSERT_EQ(l.DeleteElement(0, &deleted, &outer), 0);
    // B takes the corner from (50, 50) on, and C the part right of 80 and above 60. What remains
    // of A is an upper strip 80 wide and a lower left block.
    std::vector<QonZRect> want = {QonZRect(0, 0, 80, 50), QonZRect(0, 50, 50, 100)};
    // A transparent B hides nothing, so only C is cut out of A.
    if (transparentB) want = {QonZRect(0, 0, 80, 60), QonZRect(0, 60, 100, 100)};
    want.push_back(QonZRect(190, 190, 200, 200));
    const std::vector<QonZRect> got = Rects(deleted);
    // Exclusion must work on the newly added area only; the rectangle already in the list stays
    // whole and in front.
    EXPECT_EQ(got.front(), QonZRect(190, 190, 200, 200));
    EXPECT_EQ(Cover(got), Cover(want));

    // Moving C under B redraws its old place (all of it) and its new one
    // (the part B leaves visible): together C.
    QonZRectList moved;
    // With A gone, B has index 0 and C index 1, so this exchanges the two.
    ASSERT_EQ(l.MoveElement(1, 0, &moved, &outer), 0);
    EXPECT_EQ(Cover(Rects(moved)), Cover({c}));
    EXPECT_EQ(l.GetElement(0)->GetObjectType(), 1);
  }
}

TEST(QonZLayer, BoundingRectIsTheUnionOfNonEmptyRects) {
  QonZLayer l;
  l.InsertElement(new RectObject(), -2, nullptr, nullptr, true, 0);
  // A value that is neither empty nor right shows that the call sets the result even when no
  // element has an area.
  QonZRect r(1, 1, 1, 1);
  l.GetBoundingRect(&r, nullptr);
  EXPECT_EQ(r, QonZRect());
  l.InsertElement(new RectObject(QonZRect(5, 5, 10, 10)), -2, nullptr, nullptr, true, 0);
  l.InsertElement(new RectObject(QonZRect(-3, 7, 4, 20)), -2, nullptr, nullptr, true, 0);
  const QonZScaleOffset outer(2.0, QonZVector2(1, 0));
  l.GetBoundingRect(&r, &outer);
  // The union is (-3, 5, 10, 20), and the empty element adds nothing to it. Scaled by 2 and
  // shifted by 1 in x, it becomes (-5, 10, 21, 40).
  EXPECT_EQ(r, QonZRect(-5, 10, 21, 40));
}

TEST(QonZLayer, RenderWalksDownFromTheTop) {
  QonZLayer l;
  EXPECT_EQ(l.BeginRender(1), 0);  // empty layer
  EXPECT_EQ(l.EndRender(), 0);
  // The types 10, 11 and 12 tell the elements apart in the result, from the bottom up.
  for (int i = 0; i < 3; ++i) l.InsertElement(new RectObject(QonZRect(), 10 + i), -2, nullptr, nullptr, true, 0);
  l.GetElement(0)->SetSecondaryRenderMode(6);
  ASSERT_EQ(l.BeginRender(1), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.GetElement(i)->IsRenderOpen());
  // A layer that is already open for rendering refuses a second start.
  EXPECT_EQ(l.BeginRender(1), -1);
  QonZList results;
  // Only the top element is asked to render; it passes the request on to those below. That is why
  // one call gives a result whose first entry comes from the bottom element, with its secondary
  // mode 6.
  ASSERT_EQ(l.GetElement(2)->Render(&results, QonZRect(0, 0, 5, 5), nullptr, l.GetRenderMode()), 0);
  ASSERT_EQ(results.GetCount(), 1);
  auto* e = static_cast<QonZBSRenderingResultElement*>(results.GetHead());
  EXPECT_EQ(e->types[0], 10);
  EXPECT_EQ(e->modes[0], 6);
  EXPECT_TRUE(l.GetElement(0)->IsRendered());
  ASSERT_EQ(l.EndRender(), 0);
  // Ending clears both flags, so that a later render starts afresh.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(l.GetElement(i)->IsRenderOpen() || l.GetElement(i)->IsRendered());
  // ExcludeAbove past the top is a no-op.
  QonZRectList list(QonZRect(0, 0, 1, 1));
  EXPECT_EQ(ExcludeAbove(&l, 2, &list, nullptr), 0);
  EXPECT_EQ(list.GetCount(), 1);
}

// Global, because the destroyer is a plain function pointer and its lambda can't capture a local
// counter.
int g_destroyed = 0;

TEST(QonZLayer, SharedContextIsCountedAndCopied) {
  auto* ctx = new QonZLayerSharedContext();
  QonZLayerSharedContext::Entry entries[2];
  std::memset(&entries, 0x5a, sizeof entries);
  ctx->SetEntries(entries, 2);
  EXPECT_EQ(ctx->GetEntryCount(), 2);
  EXPECT_EQ(std::memcmp(ctx->GetEntries(), entries, sizeof entries), 0);
  QonZLayerSharedContext::Entry fresh;
  EXPECT_EQ(fresh.bytes2[23], 0);
  // Only the address is used; the destroyer counts and frees nothing, so a static object will do.
  static int member = 1;
  ctx->SetMember(&member);
  QonZLayerSharedContext::SetMemberDestroyer([](void*) { ++g_destroyed; });
  g_destroyed = 0;
  {
    auto l = MakeLayer({-1, -1});
    ASSERT_EQ(l->SetSharedContext(ctx), 0);
    EXPECT_EQ(ctx->GetCount(), 4);  // creator, layer, two elements
    l->InsertElement(new RectObject(), -2, nullptr, nullptr, true, 0);
    // An element added later receives the context from the layer, which costs one more reference.
    EXPECT_EQ(l->GetElement(2)->GetSharedContext(), ctx);
    EXPECT_EQ(ctx->GetCount(), 5);
    std::unique_ptr<QonZLayer> copy(l->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCount(), 3);
    EXPECT_STREQ(copy->GetName(), "test");
    // The clone shares the context: one reference for the new layer and three for its elements, 5
    // + 4.
    EXPECT_EQ(ctx->GetCount(), 9);
  }
  // Both layers have returned their references; the creator's own one still keeps the member
  // alive.
  EXPECT_EQ(ctx->GetCount(), 1);
  EXPECT_EQ(g_destroyed, 0);
  // The last release returns 0 and is the one that runs the destroyer.
  EXPECT_EQ(ctx->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
  // The destroyer is shared by all contexts, so it is taken away again for the tests that follow.
  QonZLayerSharedContext::SetMemberDestroyer(nullptr);
}

// ---- layer streams ----

constexpr int32_t kObjectChunk = 1;
constexpr int32_t kAreaSubtype = 7;
// Stands for "use the real name length". A value such as -1 wouldn't do, because small negative
// lengths are themselves test input.
constexpr int32_t kAutoLength = INT32_MIN;

QonZBSBase* Factory(int32_t type, QonZFileFormat*, void* argument) {
  // Counts each call, also those for types it doesn't create.
  if (argument) ++*static_cast<int*>(argument);
  return type == kObjectChunk ? new QonZBSBase() : nullptr;
}

// The reader gets its area object from this hook by the chunk's subtype. With no hook installed
// the area chunk yields no area.
class AreaResolver : public QonZObject {
public:
  uint32_t GetClassCode() const override { return 1; }
  QonZObject* CreateObject(uint32_t code) override { return code == kAreaSubtype ? new QonZArea() : nullptr; }
};

class QonZLayerStream : public ContainerTest {
protected:
  void TearDown() override {
    // The hook is global and points at a resolver local to the test body, so it must not outlive
    // the test.
    QonZInstallCallHook(nullptr);
    ContainerTest::TearDown();
  }
  static Chunk Header(int32_t version, int32_t current, int32_t count, const char* name, int32_t nameOffset = 36,
                      int32_t nameLength = kAutoLength) {
    return {QonZLayer::kChunkHeader, 0, [=](QonZFileFormat& f) {
              uint8_t h[36] = {};
              // The stored length includes the terminating zero: "layer" counts 6.
              const size_t n = name ? std::strlen(name) + 1 : 0;
              // In stream order: version, name offset, name length, current index, layer value,
              // render mode, element count. The offset counts from the start of the chunk data, so
              // 36 is right behind the fixed part. The last 8 bytes stay 0.
              const int32_t v[7] = {version, name ? nameOffset : 0, nameLength != kAutoLength ? nameLength : int32_t(n),
                                    current, 77, 5, count};
              for (int k = 0; k < 7; ++k) QonZFileFormat::PutUInt32(h + 4 * k, uint32_t(v[k]));
              ASSERT_EQ(f.WriteData(h, 36), 0);
              if (name) {
                ASSERT_EQ(f.WriteData(name, int64_t(n)), 0);
              }
            }};
  }
  static Chunk Object(const char* name) {
    return {kObjectChunk, 0, [=](QonZFileFormat& f) {
              QonZBSBase o;
              o.SetName(name);
              ASSERT_EQ(o.WriteTo(&f, -1, 0, 0, 0, false), 0);
            }};
  }
  static Chunk Area(int32_t type, const QonZRectD& r) {
    return {type, kAreaSubtype, [=](QonZFileFormat& f) {
              QonZArea a;
              a.SetRect(r);
              // The chunk type decides whether the area is written with a header of its own; the
              // reader has to draw the same conclusion from the type.
              ASSERT_EQ(a.WriteTo(&f, type == QonZLayer::kChunkAreaWithHeader), 0);
            }};
  }
  static Chunk Raw(int32_t type) {
    return {type, 0, [](QonZFileFormat& f) { ASSERT_EQ(f.WriteData("abcd", 4), 0); }};
  }
  std::vector<std::string> Names(QonZLayer& l) {
    std::vector<std::string> v;
    for (int32_t i = 0; i < l.GetCount(); ++i) v.push_back(l.GetElement(i)->GetName());
    return v;
  }
  // The default position -2 appends. The file stays open in f, so a test can go on reading after
  // the layer.
  int16_t Read(QonZLayer* l, QonZFileFormat* f, int32_t position = -2) {
    if (f->OpenRead(path().c_str()) != 0) return -1;
    return l->ReadFrom(f, Factory, position, nullptr, 0, true, 0, false, false);
  }
};

TEST_F(QonZLayerStream, HeaderNameAreaAndElements) {
  const QonZRectD r{1, 2, 30, 40};
  for (int32_t areaType : {QonZLayer::kChunkArea, QonZLayer::kChunkAreaWithHeader}) {
    for (bool hook : {false, true}) {
      SCOPED_TRACE(std::to_string(areaType) + (hook ? " hook" : ""));
      // A chunk to be skipped comes before the header, and one of unknown type ends the layer.
      // With a count of -1 in the header, all three objects in between are read.
      WriteChunks({Raw(QonZLayer::kChunkSkipped), Header(1, 1, -1, "layer"), Area(areaType, r), Object("a"),
                   Object("b"), Object("c"), Raw(99)});
      AreaResolver resolver;
      QonZInstallCallHook(hook ? &resolver : nullptr);
      QonZLayer l("old");
      QonZFileFormat f;
      ASSERT_EQ(Read(&l, &f), 0);
      EXPECT_STREQ(l.GetName(), "layer");
      EXPECT_EQ(l.GetLayerValue(), 77);
      EXPECT_EQ(l.GetRenderMode(), 5);
      EXPECT_EQ(Names(l), (std::vector<std::string>{"a", "b", "c"}));
      EXPECT_EQ(l.GetCurrentIndex(), 1);
      // Without the resolver the area is passed over, and the elements behind it are still read.
      ASSERT_EQ(l.GetArea() != nullptr, hook);
      if (hook) {
        const QonZRectD b = l.GetArea()->GetBounds();
        EXPECT_EQ(b.x1, 1);
        EXPECT_EQ(b.y2, 40);
      }
      // The unknown chunk is left for the caller.
      int32_t type, sub;
      int64_t len;
      ASSERT_EQ(f.ReadNextChunk(&type, &sub, &len), 0);
      EXPECT_EQ(type, 99);
      for (int32_t i = 0; i < l.GetCount(); ++i) EXPECT_EQ(l.GetElement(i)->GetOwningList(), l.GetElements());
    }
  }
}

TEST_F(QonZLayerStream, HeaderCountAndPositions) {
  // The count of 2 stops the reading before "c", although the chunk is there.
  WriteChunks({Header(1, 0, 2, nullptr), Object("a"), Object("b"), Object("c")});
  QonZLayer l("kept");
  l.InsertElement(new QonZBSBase(), -2, nullptr, nullptr, true, 0);
  l.GetElement(0)->SetName("x");
  QonZFileFormat f;
  ASSERT_EQ(Read(&l, &f, 0), 0);
  // Inserted at 0, the new elements stand before "x" but keep their order in the stream.
  EXPECT_EQ(Names(l), (std::vector<std::string>{"a", "b", "x"}));
  // A header without a name leaves the old one in place.
  EXPECT_STREQ(l.GetName(), "kept");
  EXPECT_EQ(l.GetCurrentIndex(), 0);
  QonZLayer bad;
  QonZFileFormat g;
  // An empty layer has no position 1, so the read fails with the same status as an insertion.
  EXPECT_EQ(Read(&bad, &g, 1), kPosition);
}

TEST_F(QonZLayerStream, WithoutHeaderTheLastElementIsCurrent) {
  WriteChunks({Object("a"), Object("b"), Object("c")});
  QonZLayer l;
  QonZFileFormat f;
  int calls = 0;
  ASSERT_EQ(f.OpenRead(path().c_str()), 0);
  ASSERT_EQ(l.ReadFrom(&f, Factory, -2, &calls, 0, true, 0, true, false), 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(l.GetCurrentIndex(), 2);
  EXPECT_EQ(l.GetRenderMode(), 1000);
  // The factory was called once per object chunk; the argument reaches it unchanged.
  EXPECT_EQ(calls, 3);
}

TEST_F(QonZLayerStream, BrokenHeadersGiveAStatus) {
  // One wrong field per case: an unknown version, a length beyond the chunk, a negative offset, a
  // negative length, and an offset so large that adding the length overflows 32 bits. The version
  // has a status of its own.
  const struct {
    Chunk header;
    int16_t status;
  } cases[] = {
      {Header(2, 0, -1, "n"), -10708},
      {Header(1, 0, -1, "name", 36, 4000), -10707},
      {Header(1, 0, -1, "name", -50), -10707},
      {Header(1, 0, -1, "name", 36, -2), -10707},
      {Header(1, 0, -1, "name", 0x7fffffff), -10707},
  };
  for (const auto& c : cases) {
    WriteChunks({c.header, Object("a")});
    QonZLayer l("old");
    QonZFileFormat f;
    EXPECT_EQ(Read(&l, &f), c.status);
    // A refused header changes nothing: the old name stays, and the object behind it isn't read.
    EXPECT_STREQ(l.GetName(), "old");
    EXPECT_EQ(l.GetCount(), 0);
  }
  // A header as the last chunk: an empty layer.
  WriteChunks({Header(1, 3, -1, "only")});
  QonZLayer l;
  QonZFileFormat f;
  EXPECT_EQ(Read(&l, &f), 0);
  EXPECT_STREQ(l.GetName(), "only");
  EXPECT_EQ(l.GetCount(), 0);
}

TEST_F(QonZLayerStream, TruncatedAndCorruptedStreamsGiveAStatus) {
  WriteChunks({Header(1, 1, -1, "layer"), Area(QonZLayer::kChunkAreaWithHeader, {1, 2, 3, 4}), Object("a"),
               Object("b")});
  AreaResolver resolver;
  // With the resolver in place the area chunk is parsed too, so cuts and flipped bytes also reach
  // the area code.
  QonZInstallCallHook(&resolver);
  const std::vector<uint8_t> whole = ReadFileBytes(path());
  ASSERT_GT(whole.size(), 2000u);
  // Gives the number of elements read, or -1 if the stream can't even be opened; the status then
  // keeps its former value.
  auto read = [](std::vector<uint8_t> bytes, int16_t* status) {
    QonZFileFormatMemory f(std::move(bytes));
    if (f.OpenRead("m") != 0) return -1;
    QonZLayer l;
    *status = l.ReadFrom(&f, Factory, -2, nullptr, 0, true, 0, false, true);
    return l.GetCount();
  };
  int16_t st = 0;
  EXPECT_EQ(read(whole, &st), 2);
  EXPECT_EQ(st, 0);
  // Cut inside the last object: the first one stays, the status tells.
  for (size_t cut = QonZFileFormat::kHeaderSize; cut < whole.size(); cut += 37) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    const int32_t n = read(part, &st);
    EXPECT_LE(n, 2);
    // A shortened stream may give some elements, but must not look like the whole: both elements
    // together with status 0 would hide the loss.
    EXPECT_FALSE(n == 2 && st == 0) << cut;
  }
  // Every byte of the header chunk and of the first record flipped in turn.
  for (size_t at = QonZFileFormat::kHeaderSize; at < 1400; at += 3) {
    std::vector<uint8_t> bad = whole;
    bad[at] ^= 0xa5;
    // Count and status may be anything here; the point is that reading damaged bytes comes to an
    // end.
    read(bad, &st);
  }
}

}  // namespace
