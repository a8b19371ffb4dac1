// The window-free tone-curve surfaces: their pictures byte for byte against
// an independent NumPy model, the geometry, the readout, and editing with a
// scripted pointer.
#include "Brelmonte/TccbToneCurve.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brelmonte/TccbToneCurveRGB.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "Brelmonte/tests/TccbScriptedSurface.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "platform/tests/RequiredTool.h"

namespace tonecurve_test {
using tccb_test::Scripted;
using Single = Scripted<::TccbToneCurve>;
using Rgb4 = Scripted<::TccbToneCurveRGB>;

const std::string kModel = std::string(QON_GOLDEN_DIR) + "/../tone_curve_model.py";

struct Picture {
  QonZRect rect;
  std::vector<uint32_t> px;
  bool operator==(const Picture& o) const { return rect == o.rect && px == o.px; }
};

std::ostream& operator<<(std::ostream& os, const Picture& p) {
  os << "(" << p.rect.left << "," << p.rect.top << "," << p.rect.right << "," << p.rect.bottom << ") " << p.px.size()
     << " pixels";
  for (size_t i = 0; i < p.px.size() && i < 4; ++i) os << " " << std::hex << p.px[i] << std::dec;
  return os;
}

// The model's pictures of several requests in one run; none when python3
// or NumPy is missing.
std::vector<Picture> Models(const std::vector<std::string>& requests) {
  std::string command = QON_TEST_PYTHON " " + kModel;
  for (const std::string& r : requests) command += " " + r + " --";
  std::vector<Picture> out;
  FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  for (size_t i = 0; i < requests.size(); ++i) {
    Picture p;
    int l = 0, t = 0, r = 0, b = 0;
    if (std::fscanf(f, "%d %d %d %d", &l, &t, &r, &b) != 4 || std::fgetc(f) != '\n') break;
    p.rect = QonZRect(l, t, r, b);
    p.px.resize(size_t(r - l) * size_t(b - t));
    if (std::fread(p.px.data(), 4, p.px.size(), f) != p.px.size()) break;
    out.push_back(std::move(p));
  }
  pclose(f);
  if (out.size() != requests.size()) out.clear();
  return out;
}

Picture Of(QonZTccb* t) {
  Picture p;
  if (!t) return p;
  t->GetRect(&p.rect);
  p.px.resize(size_t(p.rect.Width()) * size_t(p.rect.Height()));
  t->CopyRectPixels(p.rect, QonZRect(0, 0, p.rect.Width(), p.rect.Height()), p.px.data(), p.rect.Width(),
                    p.rect.Height());
  return p;
}

class ToneCurveFixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(store.Ok()); }
  cbrel_test::TileStore store;
};

class TccbToneCurve : public ToneCurveFixture {};
class TccbToneCurveRGB : public ToneCurveFixture {};

std::string Args(const char* what, const QonZRect& r) {
  return std::string(what) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right) + " " + std::to_string(r.bottom);
}

TEST_F(TccbToneCurve, GridAndBarsEqualTheModel) {
  Single s;
  const QonZRect rects[] = {QonZRect(11, 0, 211, 189), QonZRect(11, 0, 300, 289), QonZRect(3, 5, 40, 29)};
  std::vector<std::string> requests;
  for (const QonZRect& r : rects)
    for (const char* what : {"grid", "outbar 0", "outbar 1", "inbar 0", "inbar 1"}) {
      const std::string w = what;
      const size_t space = w.find(' ');
      requests.push_back(Args(w.substr(0, space).c_str(), r) + (space == std::string::npos ? "" : w.substr(space)));
    }
  const std::vector<Picture> want = Models(requests);
  if (want.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  size_t k = 0;
  for (const QonZRect& r : rects) {
    QonZTccb* made[5] = {s.MakeGridImage(r), s.MakeOutputBarImage(r, false), s.MakeOutputBarImage(r, true),
                         s.MakeInputBarImage(r, false), s.MakeInputBarImage(r, true)};
    for (QonZTccb* t : made) {
      EXPECT_EQ(Of(t), want[k]) << requests[k];
      ++k;
      t->DeleteSelf();
    }
  }
  // What the model says in words: a dark line every fifth step from the
  // top and left, the frame's top and left edges white, its others grey.
  QonZTccb* g = s.MakeGridImage(QonZRect(0, 0, 200, 200));
  auto at = [&](int32_t x, int32_t y) {
    uint32_t p = 0;
    g->GetPixel(x, y, &p);
    return p;
  };
  EXPECT_EQ(at(50, 10), 0xFF101010u);   // column 5 of 20
  EXPECT_EQ(at(60, 10), 0xFF707070u);   // column 6
  EXPECT_EQ(at(7, 100), 0xFF101010u);   // row 10
  EXPECT_EQ(at(0, 37), 0xFFFFFFFFu);    // the left edge
  EXPECT_EQ(at(37, 0), 0xFFFFFFFFu);    // the top edge
  EXPECT_EQ(at(199, 37), 0xFFA0A0A0u);  // the right edge
  EXPECT_EQ(at(3, 3), 0u);              // between lines: unwritten
  g->DeleteSelf();
}

TEST_F(TccbToneCurve, DefaultMarkersAndANewControlEqualTheModel) {
  const std::vector<Picture> want = Models({"marker 0", "marker 1", "marker 2", "new 200 200", "new 57 43"});
  if (want.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  Single s;
  s.Create(QonZRect(40, 30, 240, 230));
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(Of(s.GetMarkerImage(k)), want[size_t(k)]) << k;
  // A new control: the identity line and its two markers, the left one at
  // the plot area's bottom-left.
  ASSERT_EQ(want[3].rect, QonZRect(0, 0, 200, 200));
  EXPECT_EQ(s.Compose(), want[3].px);
  Single small;
  small.Create(QonZRect(0, 0, 57, 43));
  EXPECT_EQ(small.Compose(), want[4].px);
  ASSERT_EQ(s.GetPointCount(), 2);
  QonZPoint left;
  s.CurveToScreen(&left, 0, 0);
  QonZRect plot;
  s.GetPlotArea(&plot);
  EXPECT_EQ(left, QonZPoint(plot.left, plot.bottom));
  QonZRect placed;
  s.GetMarkerElement(0)->GetPlacedRect(&placed, nullptr);
  EXPECT_EQ(placed, QonZRect(plot.left - 3, plot.bottom - 3, plot.left + 3, plot.bottom + 3));
}

TEST_F(TccbToneCurveRGB, ChannelMarkersAndIndicatorCircleEqualTheModel) {
  std::vector<std::string> requests;
  for (int32_t ch = 0; ch < 4; ++ch)
    for (int32_t k = 0; k < 4; ++k) requests.push_back("rgbmarker " + std::to_string(ch) + " " + std::to_string(k));
  const std::vector<Picture> want = Models(requests);
  if (want.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  Rgb4 s;
  s.Create(QonZRect(0, 0, 120, 120));
  for (int32_t ch = 0; ch < 4; ++ch) {
    s.SetChannel(ch, false);
    for (int32_t k : {0, 1, 2}) EXPECT_EQ(Of(s.GetMarkerImage(k)), want[size_t(ch * 4 + k)]) << ch << " " << k;
    EXPECT_EQ(Of(s.GetIndicatorImage()), want[size_t(ch * 4 + 3)]) << ch;
  }
  // The circle of radius 3 in words: its four extremes, no centre.
  QonZTccb* c = s.GetIndicatorImage();
  for (auto [x, y, set] : std::initializer_list<std::tuple<int, int, bool>>{
           {0, 3, true}, {3, 0, true}, {-3, 0, true}, {0, -3, true}, {0, 0, false}, {3, 3, false}}) {
    uint32_t p = 0;
    c->GetPixel(x, y, &p);
    EXPECT_EQ(p != 0, set) << x << "," << y;
  }
}

TEST_F(TccbToneCurve, MappingAndReadout) {
  struct Case {
    double x;
    int32_t single, rgb;
  } cases[] = {{0.0, 0, 0}, {0.5, 127, 127}, {254.4 / 255, 254, 254}, {254.5 / 255, 254, 255},
               {254.6 / 255, 255, 255}, {1.0, 255, 255}};
  Single s;
  Rgb4 r;
  s.Create(QonZRect(0, 0, 111, 111));
  r.Create(QonZRect(0, 0, 111, 111));
  for (const Case& c : cases) {
    QonZPoint a, b;
    s.GetCurveValue(&a, c.x);
    r.GetCurveValue(&b, c.x);
    EXPECT_EQ(a.x, c.single) << c.x;
    EXPECT_EQ(b.x, c.rgb) << c.x;
    EXPECT_EQ(a.y, int32_t(255 * c.x)) << c.x;  // the identity's output, truncated
  }
  // Plot area (11, 0, 111, 100): 100 x 100.
  QonZPoint p;
  EXPECT_EQ(*s.CurveToScreen(&p, 0.25, 0.75), QonZPoint(36, 25));
  TccbCurvePoint c;
  s.ScreenToCurve(&c, QonZPoint(200, -40));  // limited to the edges
  EXPECT_DOUBLE_EQ(c.x, 1.0);
  EXPECT_DOUBLE_EQ(c.y, 1.0);
  s.ScreenToCurve(&c, QonZPoint(36, 25));
  EXPECT_DOUBLE_EQ(c.x, 0.25);
  EXPECT_DOUBLE_EQ(c.y, 0.75);
}

TEST_F(TccbToneCurve, HitZonesAreSixAndSevenPixels) {
  Single s;
  Rgb4 r;
  s.Create(QonZRect(0, 0, 111, 111));
  r.Create(QonZRect(0, 0, 111, 111));
  QonZSplineCurve three;
  const QonZVector2 pts[3] = {{0, 0}, {0.5, 0.5}, {1, 1}};
  three.SetPoints(pts, 3, false);
  s.SetCurve(&three, false);
  r.SetCurve(&three, false);
  // The middle point lies at (61, 50).
  auto zone = [](auto& surface) {
    int32_t w = 0, h = 0;
    for (int32_t d = -6; d <= 6; ++d) {
      w += surface.HitTest(QonZPoint(61 + d, 50)) == 1;
      h += surface.HitTest(QonZPoint(61, 50 + d)) == 1;
    }
    return std::make_pair(w, h);
  };
  EXPECT_EQ(zone(s), std::make_pair(6, 6));
  EXPECT_EQ(zone(r), std::make_pair(7, 7));
  EXPECT_EQ(s.HitTest(QonZPoint(58, 47)), 1);
  EXPECT_EQ(s.HitTest(QonZPoint(64, 50)), -1);  // the right edge is outside
  EXPECT_EQ(s.HitTest(QonZPoint(30, 80)), -1);
}

TEST_F(TccbToneCurve, AddingRemovingAndMovingPoints) {
  Single s;
  s.Create(QonZRect(0, 0, 111, 111));
  // A click on a bar or below the plot area adds nothing.
  for (QonZPoint p : {QonZPoint(5, 50), QonZPoint(50, 100), QonZPoint(50, 105), QonZPoint(111, 50)})
    EXPECT_EQ(s.AddPoint(p, false), -1) << p.x << "," << p.y;
  EXPECT_EQ(s.GetPointCount(), 2);
  EXPECT_EQ(s.AddPoint(QonZPoint(61, 30), false), 1);
  EXPECT_EQ(s.AddPoint(QonZPoint(31, 70), false), 1);  // sorted in before
  ASSERT_EQ(s.GetPointCount(), 4);
  s.RemovePoint(1, false);
  // Removing the selected point of three selects the new second.
  s.SelectForTest(1);
  s.RemovePoint(1, false);
  EXPECT_EQ(s.GetPointCount(), 2);
  EXPECT_EQ(s.GetSelected(), 1);
  // A point added before the selection, or removed before it, leaves the
  // selection on its point.
  s.AddPoint(QonZPoint(61, 30), false);
  EXPECT_EQ(s.GetSelected(), 2);
  s.AddPoint(QonZPoint(81, 20), false);
  EXPECT_EQ(s.GetSelected(), 3);
  s.SelectForTest(2);
  s.RemovePoint(1, false);
  EXPECT_EQ(s.GetSelected(), 1);
  TccbCurvePoint kept;
  ASSERT_TRUE(s.GetPoint(1, &kept));
  EXPECT_DOUBLE_EQ(kept.x, 0.7);
  // An end point moved keeps inside 0.002 .. 0.999.
  EXPECT_EQ(s.MovePoint(0, QonZPoint(0, 100), false), 0);
  TccbCurvePoint end;
  s.GetPoint(0, &end);
  EXPECT_DOUBLE_EQ(end.x, ::TccbToneCurve::kMinX);
  EXPECT_EQ(s.MovePoint(s.GetPointCount() - 1, QonZPoint(200, 0), false), s.GetPointCount() - 1);
  s.GetPoint(s.GetPointCount() - 1, &end);
  EXPECT_DOUBLE_EQ(end.x, ::TccbToneCurve::kMaxX);
  EXPECT_EQ(s.MovePoint(7, QonZPoint(1, 1), false), -1);
  // SetCurve refuses fewer than two points.
  QonZSplineCurve one;
  const QonZVector2 p1[1] = {{0.5, 0.5}};
  one.SetPoints(p1, 0, false);
  EXPECT_EQ(s.SetCurve(&one, false), -1);
  EXPECT_EQ(s.SetCurve(nullptr, false), -1);
  EXPECT_EQ(s.GetPointCount(), 3);
}

TEST_F(TccbToneCurve, DraggedPointPastItsNeighbourStaysTheDraggedOne) {
  Single s;
  s.Create(QonZRect(0, 0, 111, 111));
  QonZSplineCurve three;
  const QonZVector2 pts[4] = {{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}};
  three.SetPoints(pts, 4, false);
  s.SetCurve(&three, false);
  // Point 1 (x 0.3) dragged to x 0.8 and on to 0.9: past point 2.
  s.path = {QonZPoint(61, 40), QonZPoint(91, 30), QonZPoint(101, 20)};
  s.DragPoint(1, nullptr);
  ASSERT_EQ(s.GetPointCount(), 4);
  TccbCurvePoint p1, p2;
  s.GetPoint(1, &p1);
  s.GetPoint(2, &p2);
  EXPECT_DOUBLE_EQ(p1.x, 0.6);  // the neighbour stayed where it was
  EXPECT_DOUBLE_EQ(p1.y, 0.6);
  EXPECT_DOUBLE_EQ(p2.x, 0.9);  // the dragged point went all the way
  EXPECT_DOUBLE_EQ(p2.y, 0.8);
  EXPECT_EQ(s.GetSelected(), 2);
  EXPECT_GE(s.presents, 3);
  // The selected marker shows the selected image.
  EXPECT_EQ(Of(static_cast<QonZBSBitmap*>(s.GetMarkerElement(2))->GetTccb(-1)), Of(s.GetMarkerImage(1)));
  EXPECT_EQ(Of(static_cast<QonZBSBitmap*>(s.GetMarkerElement(1))->GetTccb(-1)), Of(s.GetMarkerImage(0)));
  // A drag of an end point moves it in to 0.002 at once.
  s.path = {QonZPoint(11, 60)};
  s.step = 0;
  s.DragPoint(0, nullptr);
  TccbCurvePoint end;
  s.GetPoint(0, &end);
  EXPECT_DOUBLE_EQ(end.x, 0.002);
  EXPECT_DOUBLE_EQ(end.y, 0.4);
}

// A program busy behind the curve (each Idle waits for the picture) reads
// the pointer's last moves and the release in one Idle: the point still
// ends where the pointer let go.
TEST_F(TccbToneCurve, DraggedPointEndsWhereThePointerLetGoWhenTheReleaseCameWithTheLastMoves) {
  struct Case {
    const char* name;
    std::vector<QonZPoint> path;
  } cases[] = {
      {"one place read, then the move and the release", {QonZPoint(61, 50), QonZPoint(61, 60)}},
      {"two places read, then the move and the release", {QonZPoint(61, 50), QonZPoint(61, 55), QonZPoint(61, 60)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Single s;
    s.Create(QonZRect(0, 0, 111, 111));
    QonZSplineCurve three;
    const QonZVector2 pts[3] = {{0, 0}, {0.5, 0.5}, {1, 1}};
    three.SetPoints(pts, 3, false);
    s.SetCurve(&three, false);
    s.path = c.path;
    s.releasedOnLastStep = true;
    s.DragPoint(1, nullptr);
    TccbCurvePoint p;
    ASSERT_TRUE(s.GetPoint(1, &p));
    EXPECT_DOUBLE_EQ(p.x, 0.5);
    EXPECT_DOUBLE_EQ(p.y, 0.4);
    EXPECT_EQ(s.GetSelected(), 1);
  }
}

TEST_F(TccbToneCurve, ResizeBeforeCreateOnlyRecordsAndDisablingSwapsMarkers) {
  Single s;
  s.Resize(QonZRect(5, 5, 105, 105), true);
  QonZRect r;
  EXPECT_EQ(*s.GetControlRect(&r), QonZRect(5, 5, 105, 105));
  EXPECT_EQ(s.Display().GetCount(), 0);
  EXPECT_EQ(s.presents, 0);
  EXPECT_FALSE(s.IsCreated());
  s.Create(QonZRect(5, 5, 105, 105));
  s.Resize(QonZRect(5, 5, 155, 125), true);
  EXPECT_EQ(*s.GetPlotArea(&r), QonZRect(11, 0, 150, 109));
  EXPECT_EQ(s.presents, 1);
  s.SetEnabled(false, true);
  const uint32_t grey = s.Compose()[size_t(50) * 150 + 78];
  EXPECT_EQ(grey, 0xFF808080u);  // the disabled background, no grid line there
  EXPECT_EQ(Of(static_cast<QonZBSBitmap*>(s.GetMarkerElement(0))->GetTccb(-1)), Of(s.GetMarkerImage(2)));
}

TEST_F(TccbToneCurveRGB, CurrentChannelOnTopAloneCarriesMarkersAndIndicatorPointsAdded) {
  Rgb4 s;
  s.Create(QonZRect(0, 0, 266, 266));  // plot area 255 x 255
  // Red lifted, then shown: the red line lies above the master's.
  QonZSplineCurve red;
  const QonZVector2 pts[3] = {{0, 0}, {0.5, 0.75}, {1, 1}};
  red.SetPoints(pts, 3, false);
  ASSERT_EQ(s.SetCurve(&red, ::TccbToneCurveRGB::kRed, false), 0);
  EXPECT_EQ(s.SetCurve(&red, 4, false), -1);
  s.SetChannel(::TccbToneCurveRGB::kMaster, false);
  // Master current: the three others below it, markers only for its two points.
  s.Redraw(false);
  EXPECT_EQ(s.Display().GetCount(), 1 + 1 + 4 + 2 + 2);
  s.SetChannel(::TccbToneCurveRGB::kGreen, false);
  // A pixel where green and master lines cross (the identity): green on top.
  // The identity runs from (11, 255) up one row a column.
  const auto picture = s.Compose();
  EXPECT_EQ(picture[size_t(255 - 63) * 266 + size_t(11 + 63)], 0xFF00FF00u);
  s.SetChannel(::TccbToneCurveRGB::kBlue, false);
  EXPECT_EQ(s.Compose()[size_t(255 - 63) * 266 + size_t(11 + 63)], 0xFF0000FFu);
  s.SetChannel(::TccbToneCurveRGB::kGreen, false);
  // The indicator: (R 200, G 100, B 0) marks a point on every curve.
  const uint8_t bgr[3] = {0, 100, 200};
  s.SetIndicator(bgr, true, false);
  s.AddIndicatorPoints(nullptr);
  QonZSplineCurve c;
  for (int32_t ch : {0, 1, 2, 3}) {
    s.GetCurve(&c, ch);
    EXPECT_EQ(c.GetCount(), ch == 1 ? 4 : 3) << ch;
  }
  // The green point under the indicator became the selected one.
  EXPECT_EQ(s.GetSelected(), 1);
  TccbCurvePoint g;
  s.GetPoint(1, &g);
  EXPECT_NEAR(g.x, 100.0 / 255, 1.0 / 255);
  EXPECT_EQ(s.Display().GetCount(), 1 + 1 + 4 + 3 + 1 + 2);  // three markers and the indicator
}

}  // namespace tonecurve_test
