// Tests of QonYPathDataHolder: a glyph path with a rectangle morpher that
// bends it into a curved band, plus the guide and handle lists an editor draws
// over the text.
#include "QonBasicLibs/QonY/text/QonYPathDataHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYMorphShapeSource.h"
#include "QonBasicLibs/drawing/QonZSpline2.h"
#include "ui/DeviceContext.h"

namespace {

using plat::Point;

struct Step {
  char op;  // 'm' move, 'l' line, 'b' three Bezier points, 'c' close
  std::vector<Point> pts;
};

std::unique_ptr<plat::DeviceContext> PathOf(const std::vector<Step>& steps) {
  auto dc = plat::DeviceContext::CreateMemory();
  dc->BeginPath();
  for (const Step& s : steps) {
    if (s.op == 'm') dc->MoveTo(s.pts[0].x, s.pts[0].y);
    if (s.op == 'l') dc->LineTo(s.pts[0].x, s.pts[0].y);
    if (s.op == 'b') dc->PolyBezierTo(s.pts.data(), 3);
    if (s.op == 'c') dc->CloseFigure();
  }
  dc->EndPath();
  return dc;
}

// A 220 x 100 band outline at (40, 30): lines and a Bezier right edge.
std::vector<Step> Band() {
  return {{'m', {{40, 30}}}, {'l', {{240, 30}}}, {'b', {{260, 60}, {260, 100}, {240, 130}}}, {'l', {{40, 130}}},
          {'l', {{40, 30}}}, {'c', {}}};
}

std::vector<Point> Points(const QonYPathData& p) {
  return std::vector<Point>(p.GetPoints(), p.GetPoints() + p.GetCount());
}

int32_t T(double v) { return static_cast<int32_t>(std::trunc(v)); }

TEST(QonYPathDataHolder, BoundsAndLoadUseTheTrueMinima) {
  QonYPathDataHolder h;
  ASSERT_TRUE(h.LoadFromDC(*PathOf({{'m', {{-50, -30}}}, {'l', {{-10, -5}}}, {'l', {{-20, -40}}}, {'c', {}}})));
  // Loaded and moved: the minima were (-50, -40).
  EXPECT_EQ(Points(h), (std::vector<Point>{{0, 10}, {40, 35}, {30, 0}}));
  EXPECT_EQ(h.GetOriginShiftX(), 50);
  EXPECT_EQ(h.GetOriginShiftY(), 40);
  EXPECT_EQ(h.GetRect().x1, 0);
  EXPECT_EQ(h.GetRect().x2, 40);
  EXPECT_EQ(h.GetRect().y2, 35);

  struct Case {
    std::vector<Step> path;
    uint8_t includeOrigin;
    int32_t maxX, maxY, minX, minY, count;
  } cases[] = {
      {{{'m', {{-50, -30}}}, {'l', {{-10, -5}}}, {'c', {}}}, 0, 0, 0, -50, -30, 2},  // maxima stay 0
      {{{'m', {{10, 20}}}, {'l', {{30, 25}}}, {'c', {}}}, 0, 30, 25, 10, 20, 2},
      {{{'m', {{10, 20}}}, {'l', {{30, 25}}}, {'c', {}}}, 1, 30, 25, 0, 0, 2},  // minima from 0
      {{}, 0, 0, 0, 32000, 32000, 0},                                          // empty: start values
  };
  for (const Case& c : cases) {
    QonYPathDataHolder b;
    if (!c.path.empty()) {
      ASSERT_TRUE(b.QonYPathData::LoadFromDC(*PathOf(c.path)));
    }
    b.boundsIncludeOrigin = c.includeOrigin;
    int32_t ax = -1, ay = -1, ix = -1, iy = -1;
    EXPECT_EQ(b.GetBounds(&ax, &ay, &ix, &iy), c.count);
    EXPECT_EQ((std::vector<int32_t>{ax, ay, ix, iy}), (std::vector<int32_t>{c.maxX, c.maxY, c.minX, c.minY}));
  }
}

TEST(QonYPathDataHolder, InactiveMorphOnlyRenormalises) {
  QonYPathDataHolder h;
  ASSERT_TRUE(h.LoadFromDC(*PathOf(Band())));
  const std::vector<Point> loaded = Points(h);
  for (int pass = 0; pass < 2; ++pass) {
    // No control points at first, then two at their defaults.
    EXPECT_FALSE(h.ApplyMorph());
    ASSERT_EQ(h.GetPathCount(), 2);
    QonZVector2 p0, p1;
    ASSERT_TRUE(h.GetPathPoint(0, &p0) && h.GetPathPoint(1, &p1));
    EXPECT_EQ(p0.x, 0);
    EXPECT_EQ(p0.y, 50);
    EXPECT_EQ(p1.x, 220);
    EXPECT_EQ(p1.y, 50);
    EXPECT_EQ(Points(h), loaded);
    EXPECT_EQ(h.GetOriginShiftX(), 0);
    // The straight guide and one handle pair per control point.
    EXPECT_EQ(h.GetUpperHandleCount(), 2);
    EXPECT_EQ(h.GetInsertHandleCount(), 1);
  }
}

TEST(QonYPathDataHolder, ControlPointEdits) {
  QonYPathDataHolder h;
  ASSERT_TRUE(h.LoadFromDC(*PathOf(Band())));
  h.AppendPathPoint({0, 50}, 0.2, 1.5);
  h.AppendPathPoint({110, 20}, 0.1, 2.0);
  h.AppendPathPoint({220, 50}, 0.3, 0.5);
  // The ends stay with their weight and angle reset; inner points go.
  struct Case {
    int32_t index;
    bool result;
    int32_t count;
  } cases[] = {{0, true, 3}, {2, true, 3}, {-1, false, 3}, {3, false, 3}, {1, true, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(h.DeleteControlPoint(c.index), c.result) << c.index;
    EXPECT_EQ(h.GetPathCount(), c.count) << c.index;
  }
  EXPECT_EQ(h.GetHeight(0), 1.0);
  EXPECT_EQ(h.GetAngle(0), 0.0);
  EXPECT_EQ(h.GetHeight(1), 1.0);
  EXPECT_EQ(h.GetAngle(1), 0.0);

  // Inserted halfway with the means of its neighbours.
  h.SetHeight(1, 3.0);
  h.SetAngle(1, 0.4);
  EXPECT_FALSE(h.InsertControlPoint(1)) << "no insert handle after the last point";
  ASSERT_TRUE(h.InsertControlPoint(0));
  ASSERT_EQ(h.GetPathCount(), 3);
  QonZVector2 mid;
  ASSERT_TRUE(h.GetPathPoint(1, &mid));
  EXPECT_DOUBLE_EQ(mid.x, 110);
  EXPECT_DOUBLE_EQ(mid.y, 50);
  EXPECT_DOUBLE_EQ(h.GetHeight(1), 2.0);
  EXPECT_DOUBLE_EQ(h.GetAngle(1), 0.2);

  // Moving answers false even when the point moved; positions are in path
  // coordinates (the origin shift of the load is (-40, -30)).
  EXPECT_FALSE(h.MoveControlPoint(1, 100.5, 7));
  QonZVector2 q;
  ASSERT_TRUE(h.GetControlPoint(1, &q));
  EXPECT_DOUBLE_EQ(q.x, 100.5);
  EXPECT_DOUBLE_EQ(q.y, 7);
  ASSERT_TRUE(h.GetPathPoint(1, &q));
  EXPECT_DOUBLE_EQ(q.x, 140.5);
  EXPECT_FALSE(h.MoveControlPoint(7, 0, 0));
  EXPECT_FALSE(h.GetControlPoint(3, &q));

  // A drag with 0x8000 gives every point the dragged point's height.
  EXPECT_TRUE(h.DragHandle(1, 0, 100.5, -60, 2 | 0x8000));
  EXPECT_NE(h.GetHeight(1), 2.0);
  EXPECT_EQ(h.GetHeight(0), h.GetHeight(1));
  EXPECT_EQ(h.GetHeight(2), h.GetHeight(1));
}

// The morph as the landed morpher computes it for each source point.
struct Model {
  std::vector<Point> points;
  std::vector<uint8_t> types;
};

Model MorphModel(const QonYPathDataHolder& h, const std::vector<Point>& src, const std::vector<uint8_t>& types) {
  QonZRectMorpher m;
  QonZTextRelocaterList list;
  h.GetPath(&list);
  m.SetPath(list);
  m.SetRect(h.GetRect());
  m.BeginMorph();
  Model out;
  for (size_t i = 0; i < src.size(); ++i) {
    const uint8_t kind = types[i] & 0xFE;
    if (kind == plat::kPtLineTo) {
      QonZSpline2 s;
      if (!m.MapSegment(&s, QonZVector2(src[i - 1].x, src[i - 1].y), QonZVector2(src[i].x, src[i].y))) continue;
      QonZVector2 p;
      s.FirstSample(&p, nullptr, nullptr);
      while (s.NextSample(&p, nullptr, nullptr)) {
        out.points.push_back({T(p.x), T(p.y)});
        out.types.push_back(plat::kPtLineTo);
      }
      if (types[i] & 1) out.types.back() |= 1;
    } else {
      const QonZVector2 p = m.MapPoint(QonZVector2(src[i].x, src[i].y));
      out.points.push_back({T(p.x), T(p.y)});
      out.types.push_back(types[i]);
    }
  }
  m.EndMorph();
  return out;
}

TEST(QonYPathDataHolder, ActiveMorphFollowsTheMorpher) {
  // A zero-length line (point 2) gives no spline and so no points.
  std::vector<Step> path = Band();
  path.insert(path.begin() + 2, Step{'l', {{240, 30}}});
  QonYPathDataHolder h;
  ASSERT_TRUE(h.LoadFromDC(*PathOf(path)));
  h.morphSpacing = 0;
  h.AppendPathPoint({0, 50}, 0, 1);
  h.AppendPathPoint({110, 10}, 0, 1);
  h.AppendPathPoint({220, 50}, 0, 1);
  const std::vector<Point> src = Points(h);
  const std::vector<uint8_t> types(h.GetTypes(), h.GetTypes() + h.GetCount());
  ASSERT_EQ(types, (std::vector<uint8_t>{6, 2, 2, 4, 4, 4, 2, 3}));
  Model want = MorphModel(h, src, types);
  {
    // The zero-length line has no segment spline, so it adds nothing.
    QonZRectMorpher m;
    QonZTextRelocaterList list;
    h.GetPath(&list);
    m.SetPath(list);
    m.SetRect(h.GetRect());
    m.BeginMorph();
    QonZSpline2 s;
    EXPECT_FALSE(m.MapSegment(&s, QonZVector2(src[1].x, src[1].y), QonZVector2(src[2].x, src[2].y)));
    EXPECT_TRUE(m.MapSegment(&s, QonZVector2(src[0].x, src[0].y), QonZVector2(src[1].x, src[1].y)));
    m.EndMorph();
  }
  ASSERT_TRUE(h.ApplyMorph());

  // Shifted by the new minimum.
  int32_t ix = INT32_MAX, iy = INT32_MAX;
  for (const Point& p : want.points) {
    ix = std::min(ix, p.x);
    iy = std::min(iy, p.y);
  }
  for (Point& p : want.points) p = {p.x - ix, p.y - iy};
  EXPECT_EQ(Points(h), want.points);
  EXPECT_EQ(std::vector<uint8_t>(h.GetTypes(), h.GetTypes() + h.GetCount()), want.types);
  EXPECT_EQ(h.GetOriginShiftX(), -ix);
  EXPECT_EQ(h.GetOriginShiftY(), -iy);
  // The middle is raised: the top edge's middle lies above its ends.
  EXPECT_LT(ix, 0);

  // Handles and guides: the morpher's, moved by the same shift.
  QonZRectMorpher m;
  QonZTextRelocaterList list;
  h.GetPath(&list);
  m.SetPath(list);
  m.SetRect(h.GetRect());
  m.BeginMorph();
  for (int32_t i = 0; i < 3; ++i) {
    QonZVector2 a, b;
    ASSERT_TRUE(m.GetTopHandle(i, &a, false));
    ASSERT_TRUE(h.GetUpperHandle(i, &b));
    EXPECT_DOUBLE_EQ(b.x, a.x - ix);
    EXPECT_DOUBLE_EQ(b.y, a.y - iy);
    ASSERT_TRUE(m.GetBottomHandle(i, &a, false));
    ASSERT_TRUE(h.GetLowerHandle(i, &b));
    EXPECT_DOUBLE_EQ(b.y, a.y - iy);
    ASSERT_TRUE(h.GetControlPoint(i, &b));
    EXPECT_DOUBLE_EQ(b.x, list[size_t(i)].value.x - ix);
  }
  QonZVector2 a, b;
  ASSERT_TRUE(m.GetSegmentMidPoint(1, &a));
  ASSERT_TRUE(h.GetInsertHandle(1, &b));
  EXPECT_DOUBLE_EQ(b.x, a.x - ix);
  EXPECT_FALSE(h.GetInsertHandle(2, &b));
  QonZPolygon2 guide, upper;
  ASSERT_TRUE(m.GetPathPolyline(&guide));
  ASSERT_TRUE(m.GetUpperPolyline(&upper));
  auto hg = h.GetGuide();
  auto he = h.GetEdgeA();
  ASSERT_EQ(hg->GetCount(), guide.GetCount());
  ASSERT_EQ(he->GetCount(), upper.GetCount());
  ASSERT_GT(hg->GetCount(), 2);
  for (int32_t i = 0; i < guide.GetCount(); ++i) {
    EXPECT_DOUBLE_EQ(hg->GetPoint(i).y, guide.GetPoint(i).y - iy) << i;
    EXPECT_DOUBLE_EQ(he->GetPoint(i).x, upper.GetPoint(i).x - ix) << i;
  }
  m.EndMorph();
}

TEST(QonYPathDataHolder, SourcePointSpacing) {
  QonYPathDataHolder h;
  ASSERT_TRUE(h.LoadFromDC(*PathOf(Band())));
  h.AppendPathPoint({0, 50}, 0, 1);
  h.AppendPathPoint({50, 50}, 0, 3);
  h.AppendPathPoint({220, 50}, 0, 1);
  h.BeginMorph();
  // Point 1 is (200, 0): re-spaced along the weighted length.
  const QonZVector2 p = h.GetMorphSourcePoint(1);
  EXPECT_EQ(p.x, std::trunc(220 * h.LengthFraction(200.0 / 220)));
  EXPECT_NE(p.x, 200);
  EXPECT_EQ(p.y, 0);
  h.morphSpacing = 0;
  EXPECT_EQ(h.GetMorphSourcePoint(1).x, 200);
  EXPECT_EQ(h.GetMorphSourcePoint(-1).x, 0);
  EXPECT_EQ(h.GetMorphSourcePoint(h.GetCount()).y, 0);
  h.EndMorph();

  // A rectangle without width leaves x as it is.
  QonYPathDataHolder v;
  ASSERT_TRUE(v.LoadFromDC(*PathOf({{'m', {{5, 0}}}, {'l', {{5, 80}}}, {'c', {}}})));
  ASSERT_EQ(v.GetRect().x2 - v.GetRect().x1, 0);
  EXPECT_EQ(v.GetMorphSourcePoint(1).x, 0);
  EXPECT_EQ(v.GetMorphSourcePoint(1).y, 80);
}

// Replaces the points by three with a raised middle and counts itself.
class Arch : public QonYMorphShapeSource {
public:
  explicit Arch(int* alive) : alive_(alive) { ++*alive_; }
  ~Arch() override { --*alive_; }
  bool Reshape(QonZTextRelocaterList* points, QonZRectD* rect) override {
    const double w = rect->x2 - rect->x1;
    *points = {{{0, 50}, 0, 1}, {{w / 2, 0}, 0, 1}, {{w, 50}, 0, 1}};
    rect->x2 = 1;  // a change of the copy never reaches the morpher
    return true;
  }

private:
  int* alive_;
};

TEST(QonYPathDataHolder, ShapeSourceIsSharedByCopies) {
  int alive = 0;
  auto* h = new QonYPathDataHolder;
  ASSERT_TRUE(h->LoadFromDC(*PathOf(Band())));
  h->SetShapeSource(new Arch(&alive));
  auto* copy = new QonYPathDataHolder(*h);
  EXPECT_EQ(copy->GetShapeSource(), h->GetShapeSource());
  EXPECT_EQ(h->GetShapeSource()->GetRefCount(), 2);
  EXPECT_TRUE(copy->ApplyMorph());
  EXPECT_EQ(copy->GetPathCount(), 3);
  EXPECT_EQ(copy->GetRect().x2, 220);
  delete h;
  EXPECT_EQ(alive, 1);
  delete copy;
  EXPECT_EQ(alive, 0);
}

}  // namespace
