// Tests of QonZRectList: region type of the system.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZRectList.h"

namespace {

using Rects = std::vector<QonZRect>;

// Copies the list in its own order, so comparisons with the result check the order as well as the
// rectangles.
Rects Contents(QonZRectList& l) {
  Rects out;
  for (int32_t i = 0; i < l.GetCount(); ++i) out.push_back(l.GetAt(i));
  return out;
}

// AddTail stores each rectangle as it is, overlapping or empty, whereas AddRect would add just the
// uncovered parts.
void Fill(QonZRectList& l, const Rects& rs) {
  for (const QonZRect& r : rs) l.AddTail(r);
}

// Pixels of a 64 x 64 field covered by the list, and how often each is.
constexpr int kField = 64;
// Right and bottom edges are exclusive, and anything outside the field is cut off. Counting
// instead of marking makes overlaps visible: a pixel under two rectangles gets 2.
std::vector<int> Coverage(QonZRectList& l) {
  std::vector<int> cov(kField * kField);
  for (const QonZRect& r : Contents(l))
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, kField); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, kField); ++x) ++cov[y * kField + x];
  return cov;
}

}  // namespace

TEST(RectList, ExcludeRect) {
  const QonZRect a(0, 0, 10, 10);
  // The parts left over come in the order top, left, right, bottom, and the top and bottom ones
  // take the full width. Cutting {5, -5, 15, 5} from a leaves no top or right part, just {0, 0, 5,
  // 5} and the band {0, 5, 10, 10}.
  const struct { QonZRect r; Rects want; } cases[] = {
      {{-5, -5, 15, 15}, {}},
      {{3, 3, 6, 6}, {{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}}},
      {{10, 0, 20, 10}, {a}},                   // touches along an edge only
      {{5, -5, 15, 5}, {{0, 0, 5, 5}, {0, 5, 10, 10}}},
      {{4, 4, 4, 8}, {a}},                      // empty r removes nothing
  };
  for (const auto& c : cases) {
    QonZRectList l(a);
    l.ExcludeRect(c.r);
    EXPECT_EQ(Contents(l), c.want) << c.r.left << "," << c.r.top;
  }
  // Every rectangle is replaced in order by its parts; empty ones stay.
  QonZRectList l;
  Fill(l, {{0, 0, 4, 4}, {7, 7, 7, 9}, {20, 0, 30, 4}});
  // The cut takes x from 2 to 4 off the first rectangle and from 20 to 25 off the third.
  l.ExcludeRect({2, 0, 25, 4});
  EXPECT_EQ(Contents(l), (Rects{{0, 0, 2, 4}, {7, 7, 7, 9}, {25, 0, 30, 4}}));
}

TEST(RectList, AddRectAddsOnlyUncoveredParts) {
  QonZRectList l;
  Fill(l, {{0, 0, 10, 10}, {10, 0, 20, 10}});
  l.AddRect({2, 2, 18, 8});  // covered by the two together
  EXPECT_EQ(l.GetCount(), 2);
  // Without the first rectangle, {10, 5, 25, 10} and {5, 10, 25, 15} remain. The second rectangle
  // then shortens the former to {20, 5, 25, 10}.
  l.AddRect({5, 5, 25, 15});
  EXPECT_EQ(Contents(l), (Rects{{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 5, 25, 10}, {5, 10, 25, 15}}));
}

TEST(RectList, MergeCases) {
  // Pieces may join where they fill their common bounds. Side by side, 50 + 50 equals 20 * 5. With
  // the uncovered corner, 50 + 80 = 130 falls short of 20 * 8 = 160, so both stay. The two by two
  // case needs repeated joining to end as one rectangle.
  const struct { const char* what; Rects in, want; } cases[] = {
      {"side by side", {{0, 0, 10, 5}, {10, 0, 20, 5}}, {{0, 0, 20, 5}}},
      {"uncovered corner", {{0, 0, 10, 5}, {10, 0, 20, 8}}, {{0, 0, 10, 5}, {10, 0, 20, 8}}},
      {"two by two", {{0, 0, 5, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}, {5, 5, 10, 10}}, {{0, 0, 10, 10}}},
      {"far apart", {{0, 0, 5, 5}, {0, 7, 5, 9}}, {{0, 0, 5, 5}, {0, 7, 5, 9}}},
      // A piece inside its neighbour must not make the neighbour vanish.
      {"contained", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}, {2, 2, 4, 4}}},
      // An empty piece within the bounds must not drop the real one.
      {"empty after", {{0, 0, 10, 10}, {5, 5, 5, 5}}, {{0, 0, 10, 10}}},
      {"empty before", {{5, 5, 5, 5}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
  };
  for (const auto& c : cases) {
    QonZRectList src, dst;
    Fill(src, c.in);
    Fill(dst, {{99, 99, 100, 100}});  // replaced
    ASSERT_EQ(QonZRectList::Merge(&dst, &src), 0);
    EXPECT_EQ(Contents(dst), c.want) << c.what;
    // Merge builds its result in dst and must leave the source list as it was.
    EXPECT_EQ(Contents(src), c.in) << c.what;
  }
  QonZRectList src;
  EXPECT_EQ(QonZRectList::Merge(nullptr, &src), -1);
  // Wide rectangles: areas beyond 32 bits still balance.
  QonZRectList wide;
  // Each half has an area of 6,000,000,000, and even the merged width of 4,000,000,000 does not
  // fit a signed 32-bit integer.
  Fill(wide, {{-2000000000, 0, 0, 3}, {0, 0, 2000000000, 3}});
  QonZRectList wideMerged = wide.GetMerged();
  EXPECT_EQ(Contents(wideMerged), (Rects{{-2000000000, 0, 2000000000, 3}}));
}

TEST(RectList, MergeKeepsCoveredAreaOnRandomSets) {
  // A fixed seed gives the same sets on every run of a build, so a failing round can be repeated.
  // The arithmetic is unsigned and wraps without undefined behaviour.
  uint32_t x = 20240607;
  auto next = [&x](int n) {
    x = x * 214013 + 2531011;
    return static_cast<int>((x >> 16) & 32767) % n;
  };
  int merges = 0;
  for (int round = 0; round < 200; ++round) {
    QonZRectList disjoint, loose;
    const int n = 1 + next(30);
    for (int k = 0; k < n; ++k) {
      const int l = next(kField), t = next(kField);
      // Sides are 0 to 19 long, so a rectangle can reach past the 64-pixel field; Coverage cuts
      // that part off.
      const QonZRect r(l, t, l + next(20), t + next(20));  // some empty
      // AddRect keeps this list free of overlaps, so its pixel counts are 0 or 1. The empty
      // rectangles added by AddTail cover no pixel but still have to pass through the merge.
      disjoint.AddRect(r);
      if (r.IsEmpty() && next(2)) disjoint.AddTail(r);
      loose.AddTail(r);
    }
    const std::vector<int> before = Coverage(disjoint);
    QonZRectList merged = disjoint.GetMerged();
    const std::vector<int> after = Coverage(merged);
    ASSERT_EQ(after, before) << round;  // same pixels, still no overlap
    EXPECT_LE(merged.GetCount(), disjoint.GetCount());
    // The drop in count is the number of rectangles saved, summed to show below that the rounds
    // were not trivial.
    merges += disjoint.GetCount() - merged.GetCount();

    // Overlapping input may grow but never loses a pixel.
    const std::vector<int> looseBefore = Coverage(loose);
    QonZRectList looseMerged = loose.GetMerged();
    const std::vector<int> looseAfter = Coverage(looseMerged);
    for (size_t p = 0; p < looseBefore.size(); ++p)
      ASSERT_TRUE(looseBefore[p] == 0 || looseAfter[p] > 0) << round << " pixel " << p;
  }
  EXPECT_GT(merges, 200);  // the sets do give the merge work
}

TEST(RectList, EmptyAndOutOfRangeGiveZeroRect) {
  QonZRectList l;
  // Taking from an empty list gives a zero rectangle and must not push the count below zero.
  EXPECT_EQ(l.RemoveHead(), QonZRect());
  EXPECT_EQ(l.GetCount(), 0);
  l.AddTail({1, 2, 3, 4});
  // With one element, index 1 is already out of range. Neither this nor the failed RemoveAt
  // changes the list.
  EXPECT_EQ(l.GetAt(1), QonZRect());
  EXPECT_EQ(l.RemoveAt(5), QonZRect());
  EXPECT_EQ(l.RemoveAt(0), QonZRect(1, 2, 3, 4));

  QonZRectList a, b;
  Fill(a, {{0, 0, 1, 1}});
  Fill(b, {{1, 1, 2, 2}, {2, 2, 3, 3}});
  a.MoveAllFrom(&b);
  EXPECT_EQ(Contents(a), (Rects{{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 3}}));
  EXPECT_EQ(b.GetCount(), 0);
  QonZRectList cut;
  // This column covers {0, 0, 1, 1} completely and merely touches {1, 1, 2, 2} along x = 1, so one
  // rectangle goes and the others stay whole.
  Fill(cut, {{0, 0, 1, 3}});
  a.ExcludeList(&cut);
  EXPECT_EQ(Contents(a), (Rects{{1, 1, 2, 2}, {2, 2, 3, 3}}));
}

// The test takes no lock of its own and relies on the list's methods excluding each other.
TEST(RectListStress, OneThreadAddsWhileAnotherDrains) {
  QonZRectList l;
  constexpr int kCount = 20000;
  std::thread producer([&l] {
    for (int i = 0; i < kCount; ++i) l.AddTail(QonZRect(i, 0, i + 1, 1));
  });
  int64_t sum = 0;
  for (int got = 0; got < kCount;) {
    // This is the one thread that removes, so a count above zero cannot drop before RemoveHead,
    // and the zero rectangle of an empty list is not returned.
    if (l.GetCount() == 0) continue;
    const QonZRect r = l.RemoveHead();
    // The producer makes every rectangle one wide, so a half-written or zero rectangle would fail
    // here.
    EXPECT_EQ(r.right, r.left + 1);
    sum += r.left;
    ++got;
  }
  producer.join();
  // The left edges run from 0 to 19999 and sum to 199990000; a lost or doubled rectangle would
  // normally change that.
  EXPECT_EQ(sum, int64_t(kCount) * (kCount - 1) / 2);
  EXPECT_EQ(l.GetCount(), 0);
}

TEST(Polygon2, PointsInOrderAndZeroOutOfRange) {
  QonZPolygon2 p;
  p.AddPoint({1.5, 2});
  p.AddPoint({-3, 4});
  EXPECT_EQ(p.GetCount(), 2);
  EXPECT_EQ(p.GetPoint(1).x, -3);
  EXPECT_EQ(p.GetPoint(2).x, 0);
  EXPECT_EQ(p.GetPoint(-1).y, 0);
  EXPECT_EQ(p.RemoveHead().x, 1.5);
  p.RemoveAll();
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.RemoveHead().y, 0);
}

TEST(RectList, ClipCopyOverlapAndHeadHandOver) {
  QonZRectList l;
  l.AddTail(QonZRect(0, 0, 10, 10));
  l.AddTail(QonZRect(20, 0, 30, 10));
  l.AddTail(QonZRect(5, 5, 25, 8));
  QonZRectList copy;
  copy.CopyFrom(&l);
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(copy.GetAt(2), QonZRect(5, 5, 25, 8));

  // Each rectangle is replaced by its part inside the clip, so {5, 5, 25, 8} becomes {8, 5, 22,
  // 6}. Those with nothing inside are removed, as the next clip shows.
  l.ClipToRect(QonZRect(8, 0, 22, 6));
  ASSERT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.GetAt(0), QonZRect(8, 0, 10, 6));
  EXPECT_EQ(l.GetAt(1), QonZRect(20, 0, 22, 6));
  EXPECT_EQ(l.GetAt(2), QonZRect(8, 5, 22, 6));
  l.ClipToRect(QonZRect(100, 100, 200, 200));
  EXPECT_EQ(l.GetCount(), 0);

  struct Case {
    QonZRect r;
    bool meets;
  } cases[] = {{{9, 9, 11, 11}, true},   {{10, 0, 20, 5}, false}, {{12, 6, 13, 7}, true},
               {{12, 6, 12, 7}, false},  {{-5, -5, 0, 0}, false}, {{29, 9, 40, 40}, true}};
  // The copy still has the rectangles from before the clipping of l. {10, 0, 20, 5} fits the gap
  // between the first two and ends where the third begins, and shared edges do not count as
  // meeting.
  for (const Case& c : cases) EXPECT_EQ(copy.IntersectsRect(c.r), c.meets) << c.r.left << "," << c.r.top;
  QonZRectList empty;
  EXPECT_FALSE(empty.IntersectsRect(QonZRect(0, 0, 1, 1)));

  // The element leaves the list and belongs to the caller, who deletes it.
  QonZRectListElement* head = copy.PopHeadElement();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->value, QonZRect(0, 0, 10, 10));
  EXPECT_TRUE(head->IsFree());
  EXPECT_EQ(copy.GetCount(), 2);
  delete head;
  EXPECT_EQ(empty.PopHeadElement(), nullptr);
}

TEST(Polygon2, FindPointNearWithinTolerancesAndIndexRange) {
  QonZPolygon2 p;
  // Gives (0, 0), (10, 5), (20, 10) and (10, 5). Points 1 and 3 coincide, so the index range
  // decides which of them is found.
  for (double x : {0.0, 10.0, 20.0, 10.0}) p.AddPoint({x, x / 2});
  struct Case {
    QonZVector2 at;
    double tx, ty;
    // Both ends of the range are included. A first below 0 starts at point 0, a last beyond the
    // end is harmless, and a last of -1 still reaches point 0. A range of 3 to 1 finds nothing.
    // Tolerances are inclusive too: {1, 0} with tx = 1 matches point 0.
    int32_t first, last, want;
  } cases[] = {
      {{10.5, 5.5}, 1, 1, 0, 3, 1},    {{10.5, 5.5}, 1, 1, 2, 3, 3},   {{10.5, 5.5}, 1, 1, 2, 2, -1},
      {{10.5, 5.5}, 0.4, 1, 0, 3, -1}, {{1, 0}, 1, 0, -7, -1, 0},      {{10, 5}, 0, 0, 3, 99, 3},
      {{10, 5}, 0, 0, 3, 1, -1},       {{50, 50}, 1, 1, 0, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(p.FindPointNear(c.at, c.tx, c.ty, c.first, c.last), c.want) << c.first << ".." << c.last;
  QonZPolygon2 none;
  EXPECT_EQ(none.FindPointNear({0, 0}, 1, 1, 0, -1), -1);
}
