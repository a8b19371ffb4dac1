// Filter node: neutral answers without a source, pass-through chains, the
// current line, and ownership from the chain's end.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestSupport.h"
#include "QonE/server/QonEImageServerFilter.h"

namespace {

using qontest::PatternSource;
using qontest::WindowNode;

// Smallest concrete node: it overrides only GetClassId, so the tests below exercise the base class
// itself. The constructor raises alive and the destructor lowers it.
// DroppingTheLastNodeFreesTheChain compares alive with plain 3 and 0 instead of a baseline, so a
// PlainFilter leaked by an earlier test in the same run would make it fail.
class PlainFilter : public QonEImageServerFilter {
public:
  PlainFilter() { ++alive; }
  ~PlainFilter() override { --alive; }
  int32_t GetClassId() override { return 9003; }
  static inline int32_t alive = 0;
};

TEST(QonEImageServerFilter, WithoutASourceEverythingIsNeutral) {
  PlainFilter f;
  // Starts out non-empty, so equality with a default rectangle proves that GetRect wrote its
  // output and didn't just leave it alone.
  QonZRect r(1, 2, 3, 4);
  f.GetRect(&r);
  EXPECT_EQ(r, QonZRect());
  f.GetBounds(&r);
  EXPECT_EQ(r, QonZRect());
  EXPECT_EQ(f.GetPixelFormat(), 0);
  EXPECT_EQ(f.GetBitsPerPixel(), -1);
  EXPECT_EQ(f.GetBytesPerPixel(), -1);
  EXPECT_FALSE(f.IsCostlySource());
  EXPECT_EQ(f.GetImageInfo(), nullptr);
  EXPECT_EQ(f.SetImageInfo(nullptr), QonEImageServer::kFail);
  // Non-zero start values for the same reason: a sum of 0 means all four channels were written.
  uint16_t px[4] = {9, 9, 9, 9};
  f.GetMaxPixel(px);
  EXPECT_EQ(px[0] + px[1] + px[2] + px[3], 0);
  EXPECT_EQ(f.BeginRect(nullptr, nullptr), QonEImageServer::kFail);
  EXPECT_EQ(f.ReadLine(px), QonEImageServer::kFail);
  EXPECT_EQ(f.EndRect(), QonEImageServer::kFail);
  QonZObjRef ref;
  EXPECT_EQ(f.GetSourceRef(&ref), QonEImageServer::kFail);
  EXPECT_EQ(f.GetSourceRef(nullptr), QonEImageServer::kFail);
}

TEST(QonEImageServerFilter, CurrentLineCountsSuccessfulLines) {
  auto* s = new PatternSource(30, 30, 32);
  // failRow is a row of the image, not a count of reads. With the rectangle starting at row 10,
  // rows 10, 11 and 12 succeed and the fourth read hits 13.
  s->failRow = 13;
  PlainFilter f;
  ASSERT_EQ(f.Connect(QonZObjRef(s)), 0);
  EXPECT_EQ(f.GetBayerPattern(), 2);
  const QonZRect r(0, 10, 30, 20);
  ASSERT_EQ(f.BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(30 * 4);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(f.ReadLine(line.data()), 0);
  // The current line is the image row that comes next: top 10 plus 3 lines read gives 13. The
  // failed read after this must not move it.
  EXPECT_EQ(f.GetCurrentLine(), 13);
  EXPECT_EQ(f.ReadLine(line.data()), QonEImageServer::kFail);
  EXPECT_EQ(f.GetCurrentLine(), 13);
  EXPECT_EQ(f.EndRect(), 0);
  QonZRect req;
  f.GetRequestedRect(&req);
  EXPECT_EQ(req, r);
  QonZObjRef ref;
  EXPECT_EQ(f.GetSourceRef(&ref), 0);
  EXPECT_EQ(ref.object, s);
}

TEST(QonEImageServerFilter, ConnectingAgainReleasesTheFirstSource) {
  const int32_t alive = PatternSource::alive;
  PlainFilter f;
  ASSERT_EQ(f.Connect(QonZObjRef(new PatternSource(4, 4, 32))), 0);
  EXPECT_EQ(PatternSource::alive, alive + 1);
  auto* second = new PatternSource(4, 4, 24);
  // The temporary holder dies with this statement, which leaves the filter as the owner of the
  // second source. Two sources were made but the count is still one above the baseline, so the
  // first was let go during Connect.
  ASSERT_EQ(f.Connect(QonZObjRef(second)), 0);
  EXPECT_EQ(PatternSource::alive, alive + 1);
  EXPECT_EQ(f.GetSource(), second);
  EXPECT_EQ(f.GetPixelFormat(), 24);
  // A holder of something that is not a node is refused and changes nothing.
  EXPECT_EQ(f.Connect(QonZObjRef(new QonZObjContents())), QonEImageServer::kFail);
  EXPECT_EQ(f.GetSource(), second);
}

TEST(QonEImageServerFilter, DroppingTheLastNodeFreesTheChain) {
  const int32_t sources = PatternSource::alive, windows = WindowNode::alive;
  {
    QonZObjRef tail(new PatternSource(8, 8, 32));
    for (int i = 0; i < 6; ++i) {
      // Even steps add a plain filter and odd ones a window node, three of each. The cast gives
      // both arms of the conditional one common type.
      QonEImageServerFilter* n = (i & 1) ? static_cast<QonEImageServerFilter*>(new WindowNode()) : new PlainFilter();
      QonZObjRef next(n);
      // Connect has to come before tail moves on. Until the new node holds the old tail, tail is
      // what keeps the chain so far alive, and reassigning it first would free that chain.
      ASSERT_EQ(n->Connect(tail), 0);
      tail = next;
    }
    EXPECT_EQ(PlainFilter::alive, 3);
    EXPECT_EQ(WindowNode::alive, windows + 3);
  }
  EXPECT_EQ(PlainFilter::alive, 0);
  EXPECT_EQ(WindowNode::alive, windows);
  EXPECT_EQ(PatternSource::alive, sources);
}

// Chains of plain filters and margin-less window nodes hand the source's rows
// on byte for byte, skipped rows included.
TEST(QonEImageServerFilter, PassThroughChainsReproduceTheSourceRows) {
  // The whole image, an inner part, the single last pixel, one full-height column and one
  // full-width row.
  const QonZRect rects[] = {{0, 0, 50, 40}, {3, 7, 20, 9}, {49, 39, 50, 40}, {10, 0, 11, 40}, {0, 20, 50, 21}};
  // Kind 0 is three plain filters, kind 1 three window nodes, and kind 2 a window node between two
  // plain filters.
  for (int chainKind = 0; chainKind < 3; ++chainKind) {
    auto* s = new PatternSource(50, 40, 48);
    QonZObjRef tail(s);
    for (int i = 0; i < 3; ++i) {
      QonEImageServerFilter* n = chainKind == 0 ? static_cast<QonEImageServerFilter*>(new PlainFilter())
                                 : chainKind == 1 ? static_cast<QonEImageServerFilter*>(new WindowNode())
                                                  : (i == 1 ? static_cast<QonEImageServerFilter*>(new WindowNode())
                                                            : new PlainFilter());
      QonZObjRef next(n);
      ASSERT_EQ(n->Connect(tail), 0);
      tail = next;
    }
    auto* end = static_cast<QonEImageServer*>(tail.object);
    // One chain serves all five rectangles in turn, so each EndRect must leave every node ready
    // for a new BeginRect.
    for (const QonZRect& r : rects) {
      ASSERT_EQ(end->BeginRect(&r, nullptr), 0);
      std::vector<uint8_t> line(r.Width() * 6), want(r.Width() * 6);
      for (int32_t y = r.top; y < r.bottom; ++y) {
        // A null buffer skips a row but must still advance the chain. In the rectangle with top 7,
        // row 7 is skipped (7 % 3 is 1) and row 8 is compared, which would fail if the skip had
        // not moved on.
        if (y % 3 == 1) {
          ASSERT_EQ(end->ReadLine(nullptr), 0);
          continue;
        }
        ASSERT_EQ(end->ReadLine(line.data()), 0);
        s->Row(y, r.left, r.right, want.data());
        ASSERT_EQ(line, want) << chainKind << " row " << y;
      }
      EXPECT_EQ(end->EndRect(), 0);
    }
  }
}

}  // namespace
