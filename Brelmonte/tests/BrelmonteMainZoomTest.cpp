// The preview's zoom: fit, zoom types and steps, the right button, the
// transfer of a zoom to another frame, scroll values and their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "ui/DeviceContext.h"

namespace {

// Window position of a layer point, to whole pixels.
QonZPoint At(const QonZScaleOffset& t, double x, double y) {
  const QonZVector2 v = t.Transform(QonZVector2(x, y));
  return QonZPoint(int32_t(std::lround(v.x)), int32_t(std::lround(v.y)));
}

class BrelmonteMainZoom : public ::testing::Test {
protected:
  void SetUp() override { m.OpenFrames(3); }
  brelfake::Scope fakes;
  brelpreview::PreviewController m;
};

}  // namespace

TEST_F(BrelmonteMainZoom, FitRectTakesTheSmallerOrLargerRatioAroundTheCentres) {
  QonZScaleOffset t;
  EXPECT_EQ(FitRect(&t, QonZRect(0, 0, 400, 300), QonZRect(10, 20, 210, 320), 0, 1000), 0);
  EXPECT_DOUBLE_EQ(t.GetScale(), 0.5);  // min(200 / 400, 300 / 300)
  EXPECT_EQ(At(t, 200, 150), QonZPoint(110, 170));
  EXPECT_EQ(FitRect2(&t, QonZRect(0, 0, 400, 300), QonZRect(10, 20, 210, 320), 0, 1000), 0);
  EXPECT_DOUBLE_EQ(t.GetScale(), 1.0);
  EXPECT_EQ(FitRect(&t, QonZRect(0, 0, 400, 300), QonZRect(0, 0, 4000, 3000), 0, 2), 0);
  EXPECT_DOUBLE_EQ(t.GetScale(), 2.0);  // the maximum
  const QonZScaleOffset before = t;
  EXPECT_EQ(FitRect(&t, QonZRect(0, 0, 0, 300), QonZRect(0, 0, 10, 10), 0, 1000), kFitRectEmpty);
  EXPECT_FALSE(t != before);
}

TEST_F(BrelmonteMainZoom, ZoomStepsOfTheMenuAndTheWheel) {
  struct Case {
    double from;
    bool in;
    double to;
  };
  for (const Case& c : {Case{0.3, true, 0.3333}, Case{4, true, 4}, Case{0.25, true, 0.3333}, Case{0.1, true, 0.25},
                        Case{2.5, false, 2}, Case{3.5, false, 3}, Case{0.25, false, 0.25}, Case{1, false, 0.6667},
                        Case{16, false, 4}})
    EXPECT_DOUBLE_EQ(BrelmonteMain::NextZoomStep(c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
}

TEST_F(BrelmonteMainZoom, PreviewIsFittedAndTestModeTellsWhetherItStillIs) {
  m.ShowPreview(200, 300);
  ASSERT_NE(m.GetPreviewLayer(), nullptr);
  // 400 x 300 into 200 x 300 at (10, 20): scale 0.5, centred.
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.5);
  EXPECT_EQ(At(m.GetZoomTransform(), 200, 150), QonZPoint(110, 170));
  EXPECT_EQ(m.FitLayer(QonZRect(), true, false), 0);
  m.PicViewZoom(nullptr, 110, 170, true);
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.6667);
  EXPECT_EQ(m.FitLayer(QonZRect(), true, false), -1);
  // The area selection layer keeps the element placement as its image
  // transform and gets the zoom as its display transform.
  ASSERT_NE(m.GetAreaSelectLayer(), nullptr);
  EXPECT_FALSE(m.GetAreaSelectLayer()->GetTransform() != m.GetPreviewLayer()->GetPreviewPlacement());
  EXPECT_FALSE(m.GetAreaSelectLayer()->GetDisplayTransform() != m.GetZoomTransform());
}

TEST_F(BrelmonteMainZoom, TrimmingSelectionIsMappedThroughThePlacementAndTheZoomOnce) {
  // The frame's element placed at half size, 6 and 4 pixels in, so the
  // placement differs from every zoom the preview takes.
  const QonZScaleOffset placement(0.5, QonZVector2(6, 4));
  m.build = [&placement] {
    auto* layer = new QonGLayer();
    QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 400, 300)));
    layer->SetPreviewElement(&preview);
    layer->GetElement(0)->SetPlacement(placement, nullptr);
    return layer;
  };
  m.ShowPreview(200, 300);
  ASSERT_NE(m.GetPreviewLayer(), nullptr);
  m.SetLayerMode(12, false);
  BrelmonteAreaSelect* area = m.GetAreaSelectLayer();
  ASSERT_NE(area, nullptr);
  area->SetLimit(QonZRect(0, 0, 400, 300));
  area->SetSelection(QonZRect(100, 60, 300, 240));
  area->SetVisible(true);
  area->SetGrid(false);
  m.PicViewZoom(nullptr, 110, 170, true);
  const QonZScaleOffset zoom = m.GetZoomTransform();
  ASSERT_NE(zoom.GetScale(), 1.0);
  ASSERT_FALSE(area->GetTransform() != placement);
  // Image point (x, y) is at window 0.5 x + 6, 0.5 y + 4 on the layer, then
  // through the zoom.
  const QonZVector2 a = zoom.Transform(QonZVector2(0.5 * 100 + 6, 0.5 * 60 + 4));
  const QonZVector2 b = zoom.Transform(QonZVector2(0.5 * 300 + 6, 0.5 * 240 + 4));
  const QonZRect sel = area->GetSelectionRect(&zoom);
  EXPECT_NEAR(sel.left, a.x, 1);
  EXPECT_NEAR(sel.top, a.y, 1);
  EXPECT_NEAR(sel.right, b.x, 1);
  EXPECT_NEAR(sel.bottom, b.y, 1);
  // The hit test without a target uses the same rectangle: the first
  // handle is centred on its top-left corner.
  QonZRectList handles;
  ASSERT_EQ(area->HitHandles(nullptr, &handles, 0), 0);
  ASSERT_GT(handles.GetCount(), 0);
  EXPECT_EQ(handles.GetAt(0), QonZRect(sel.left - 6, sel.top - 6, sel.left + 6, sel.top + 6));
  // Drawn on the headless window's bitmap, the frame lies on that rectangle.
  plat::DeviceContext* dc = m.GetDrawDC();
  ASSERT_NE(dc, nullptr);
  dc->FillSolidRect(plat::Rect{0, 0, 640, 480}, plat::Rgb(255, 255, 255));
  area->Draw(QonZScaleOffset(), dc, nullptr, nullptr);
  const int32_t y = sel.top + (sel.bottom - sel.top) / 4;
  const plat::ColorRef left = dc->GetPixel(sel.left, y), right = dc->GetPixel(sel.right - 1, y);
  m.ReleaseDrawDC(dc);
  EXPECT_EQ(left, plat::Rgb(0, 160, 0));
  EXPECT_EQ(right, plat::Rgb(0, 160, 0));
}

TEST_F(BrelmonteMainZoom, AreaChangeRefitsUnderFitAndNotUnderWholeFrame) {
  m.ShowPreview(200, 300);
  ASSERT_TRUE(m.SetPreviewRect(10, 20, 810, 320, 0));  // 800 x 300: scale 1
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 1.0);
  m.SetZoomTypeOnly(7);
  ASSERT_TRUE(m.SetPreviewRect(10, 20, 210, 170, 0));
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 1.0);
  EXPECT_FALSE(m.SetPreviewRect(10, 20, 210, 170, 0));  // the same rectangle
}

TEST_F(BrelmonteMainZoom, FixedZoomChoicesFollowTheZoomType) {
  m.ShowPreview(200, 300);
  ASSERT_EQ(m.GetZoomType(), 0);
  m.SetZoomType(2, 0);  // "50%" from fit: the scale, zoom type 6
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.5);
  EXPECT_EQ(m.GetZoomType(), 6);
  m.SetZoomType(2, 0);
  EXPECT_EQ(m.GetZoomType(), 6);
  for (int32_t from : {3, 7}) {
    m.SetZoomTypeOnly(from);
    m.SetZoomType(2, 0);
    EXPECT_EQ(m.GetZoomType(), 2) << from;
    EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.5);
  }
  // Whole frame from 6 stays 6 and fits; fit sets the pointer mode.
  m.SetZoomTypeOnly(6);
  m.SetZoomType(7, 0);
  EXPECT_EQ(m.GetZoomType(), 6);
  m.SetZoomType(0, 0);
  EXPECT_EQ(m.GetZoomType(), 0);
  EXPECT_EQ(m.GetLayerMode(), 0);
}

TEST_F(BrelmonteMainZoom, RightButtonInZoomInModeStepsOneFixedScaleDown) {
  m.ShowPreview(200, 300);
  m.SetZoomTypeOnly(6);
  m.ZoomLayer(QonZPoint(110, 170), 0.5, false);
  ASSERT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.5);
  m.PicViewRButtonDown(nullptr, 100, 100, 2);
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.25);  // 25 %
  const size_t redraws = m.invalidated.size();
  m.PicViewRButtonDown(nullptr, 100, 100, 2);
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 0.25);
  EXPECT_EQ(m.invalidated.size(), redraws);  // nothing at all
}

TEST_F(BrelmonteMainZoom, WideExtentsAreScaledIntoTheSixteenBitRange) {
  struct Case {
    int32_t width;
    double k;
  };
  for (const Case& c : {Case{40000, 32767.0 / 40000}, Case{32767, 1}, Case{20000, 1}}) {
    SCOPED_TRACE(c.width);
    brelpreview::PreviewController p;
    p.OpenFrames(1);
    p.frame = QonZRect(0, 0, c.width, 100);
    p.ShowPreview(200, 300);
    p.SetZoomTypeOnly(6);
    // Scale 1, the picture area showing layer x 1000..1200.
    p.ZoomLayer(QonZPoint(10, 20), 1.0, false);
    p.ZoomLayer(QonZPoint(10, 20), 1.0, false);
    QonZScaleOffset z = p.GetZoomTransform();
    const double left = -z.GetOffset().x + 10;  // layer x at the area's left edge
    int16_t info[6];
    ASSERT_EQ(p.GetScrollInfo(info, 0), 0);
    const double uw = std::max<double>(c.width, left + 200) - std::min(0.0, left);
    EXPECT_EQ(info[0], int16_t(std::trunc(uw * c.k)));
    EXPECT_EQ(info[1], int16_t(std::trunc(std::max(0.0, left) * c.k)));
    EXPECT_EQ(info[2], int16_t(std::trunc(200 * c.k)));
    EXPECT_EQ(p.GetScrollUnitX(), int32_t(std::trunc(200 * c.k * 0.1)));
    EXPECT_EQ(p.GetScrollPageX(), 5 * p.GetScrollUnitX());
  }
}

TEST_F(BrelmonteMainZoom, VerticalPageOfTheCellLayoutsIsTheirRowCount) {
  struct Case {
    int32_t type, width, height, page;
  };
  // Six columns in type 1000: a cell 1/6 of the width wide, as high as
  // 1.3 times that below 150 pixels and 45 pixels more from there; the page
  // is the whole rows of the area.
  for (const Case& c : {Case{25, 600, 500, 5}, Case{100, 600, 500, 10}, Case{2, 600, 500, 2}, Case{3, 600, 500, 3},
                        Case{5, 600, 500, 5}, Case{1000, 600, 500, 3},  // 500 / 130
                        Case{1000, 1200, 1000, 4},                      // 1000 / 245
                        Case{1000, 1200, 980, 4},                       // exactly 4
                        Case{1000, 1200, 979, 3}, Case{1000, 5, 500, 0}}) {
    m.SetPreviewRect(10, 20, 10 + c.width, 20 + c.height, 0);
    m.SetDisplayType(c.type, true, false);
    ASSERT_EQ(m.GetDisplayType(), c.type);
    EXPECT_EQ(m.GetScrollPageY(), c.page) << c.type << " " << c.width << " x " << c.height;
  }
}

TEST_F(BrelmonteMainZoom, HugeFrameAtTheLargestZoomSaturatesInsteadOfOverflowing) {
  m.frame = QonZRect(0, 0, 65535, 65535);
  m.ShowPreview(640, 480);
  m.SetZoomTypeOnly(6);
  m.ZoomLayer(QonZPoint(10, 20), 16.0, false);
  int16_t info[6];
  ASSERT_EQ(m.GetScrollInfo(info, 0), 0);
  EXPECT_EQ(info[0], 32767);
  EXPECT_EQ(info[3], 32767);
  EXPECT_GE(info[2], 0);
  EXPECT_GE(m.GetScrollUnitX(), 0);
  // Scrolling to both ends stays in range.
  EXPECT_EQ(m.SetScrollPosX(32767), 0);
  EXPECT_EQ(m.SetScrollPosY(0), 0);
  EXPECT_TRUE(m.ScrollByLines(-1000000, true));
}

TEST_F(BrelmonteMainZoom, ZoomCarriedToAFrameOfAnotherSizeKeepsTheCentreProportionally) {
  m.ShowPreview(200, 300);
  m.SetZoomTypeOnly(6);
  // The old frame 400 x 300; the layer point (100, 75) at the centre of the
  // picture area (110, 170) at scale 2.
  QonZScaleOffset z(2.0, QonZVector2(110 - 200, 170 - 150));
  // The new preview is 800 x 600: the same point proportionally is
  // (200, 150), the scale 2 x 400 / 800 = 1.
  m.frame = QonZRect(0, 0, 800, 600);
  m.CreateZoomDispLayer(false);
  EXPECT_EQ(m.UpdateLayerMap(z, QonZRect(0, 0, 400, 300), QonZRect()), -1);
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 1.0);
  EXPECT_EQ(At(m.GetZoomTransform(), 200, 150), QonZPoint(110, 170));
  // An empty reference (a layer without a preview) keeps the new layer's
  // own zoom: no division by an empty side.
  const QonZScaleOffset own = m.GetZoomTransform();
  EXPECT_EQ(m.UpdateLayerMap(z, QonZRect(), QonZRect()), -1);
  EXPECT_FALSE(m.GetZoomTransform() != own);
  m.frame = QonZRect();
  m.CreateZoomDispLayer(false);
  const QonZScaleOffset empty = m.GetZoomTransform();
  EXPECT_EQ(m.UpdateLayerMap(z, QonZRect(0, 0, 400, 300), QonZRect()), -1);
  EXPECT_FALSE(m.GetZoomTransform() != empty);
}

namespace {

// 64 x 48 pixels in 8 x 8 squares, each square its own colour (blue,
// green, red, alpha in the bytes of the word).
constexpr int32_t kSquaresW = 64, kSquaresH = 48;
uint32_t SquareColour(int32_t sx, int32_t sy) {
  return uint32_t(40 * sx) | uint32_t(50 * sy) << 8 | uint32_t(200 - 10 * (sx + sy)) << 16 | 0xFF000000u;
}

// A layer of a sized preview (for the fit and the placement) and the
// squares as a bitmap, both under placement p; the bitmap is current.
QonGLayer* SquaresLayer(const QonZScaleOffset& p) {
  auto* layer = new QonGLayer();
  QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, kSquaresW, kSquaresH)));
  layer->SetPreviewElement(&preview);
  layer->GetElement(0)->SetPlacement(p, nullptr);
  QonZTccb* image = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  std::vector<uint32_t> px(size_t(kSquaresW * kSquaresH));
  for (int32_t y = 0; y < kSquaresH; ++y)
    for (int32_t x = 0; x < kSquaresW; ++x) px[size_t(y * kSquaresW + x)] = SquareColour(x / 8, y / 8);
  image->CopyBlocksFrom(QonZRect(0, 0, kSquaresW, kSquaresH), QonZRect(0, 0, kSquaresW, kSquaresH), px.data(),
                        kSquaresW, kSquaresH);
  auto* bitmap = new QonZBSBitmap(image);
  bitmap->SetPlacement(p, nullptr);
  layer->InsertElement(bitmap, -2, nullptr, nullptr, true, 0);
  layer->SetCurrentIndex(1);
  return layer;
}

// What a python3 model of the transforms gives for the window points: the
// fit of the squares into the picture area (type 1) or the element
// placement followed by the cell transform (type 3), each kept as rounded
// offsets and 16.16 scales, mapped back in 16.16.
std::vector<QonZPoint> ModelPoints(const std::string& dir, const std::string& args) {
  static const char* const kModel = R"PY(
import math, sys
def rnd(v): return math.floor(v + 0.5)
class T:
    def __init__(s, scale, ox, oy):
        s.scale, s.ox, s.oy = scale, ox, oy
        s.f, s.g = rnd(scale * 65536), rnd(65536 / scale)
        s.iox, s.ioy = rnd(ox), rnd(oy)
    def rect(s, r):  # whole-pixel forward mapping of [l, t, r, b)
        l, t, rr, b = r
        if s.f <= 65536:
            return [(l * s.f >> 16) + s.iox, (t * s.f >> 16) + s.ioy, ((rr - 1) * s.f >> 16) + s.iox + 1, ((b - 1) * s.f >> 16) + s.ioy + 1]
        return [(l * s.f >> 16) + s.iox, (t * s.f >> 16) + s.ioy, (rr * s.f >> 16) + s.iox, (b * s.f >> 16) + s.ioy]
    def back(s, x, y): return ((x - s.iox) * s.g >> 16, (y - s.ioy) * s.g >> 16)
def fit(src, dst, larger):
    sw, sh, dw, dh = src[2] - src[0], src[3] - src[1], dst[2] - dst[0], dst[3] - dst[1]
    k = max(dw / sw, dh / sh) if larger else min(dw / sw, dh / sh)
    return T(k, (dst[0] + dst[2]) / 2 - k * (src[0] + src[2]) / 2, (dst[1] + dst[3]) / 2 - k * (src[1] + src[3]) / 2)
a = sys.argv[1:]
kind, pts = a[0], list(map(int, a[-1].split(",")))
if kind == "fit":
    src, area = list(map(int, a[1:5])), list(map(int, a[5:9]))
    m = fit(src, fit(src, area, False).rect(src), True)
else:  # element placement (scale, x, y), then the cell transform (scale, x, y)
    ps, px, py, cs, cx, cy = map(float, a[1:7])
    m = T(ps * cs, px * cs + cx, py * cs + cy)
for i in range(0, len(pts), 2):
    print(*m.back(pts[i], pts[i + 1]))
)PY";
  std::ofstream(dir + "/points.py") << kModel;
  const std::string python = QON_TEST_PYTHON;
  std::vector<std::string> argv = {python, dir + "/points.py"};
  std::istringstream in(args);
  for (std::string w; in >> w;) argv.push_back(w);
  if (!qontest::RunTool(argv, dir + "/points.txt")) return {};
  std::ifstream f(dir + "/points.txt");
  std::vector<QonZPoint> out;
  for (int32_t x, y; f >> x >> y;) out.push_back(QonZPoint(x, y));
  return out;
}

class BrelmonteMainZoomMapping : public ::testing::Test {
protected:
  void SetUp() override {
    store_ = std::make_unique<brelpreview::TileStore>();
    ASSERT_TRUE(store_->Ok());
    dir = qontest::MakeTempFolder();
  }
  void TearDown() override {
    m.reset();
    store_.reset();
    std::filesystem::remove_all(dir);
  }
  // The window points of the squares' centres and of a few corners.
  std::vector<QonZPoint> Points(const QonZScaleOffset& imageToWindow) {
    std::vector<QonZPoint> p;
    for (int32_t sy = 0; sy < kSquaresH / 8; ++sy)
      for (int32_t sx = 0; sx < kSquaresW / 8; ++sx) {
        const QonZVector2 v = imageToWindow.Transform(QonZVector2(sx * 8 + 4, sy * 8 + 4));
        p.push_back(QonZPoint(int32_t(std::floor(v.x)), int32_t(std::floor(v.y))));
      }
    const QonZVector2 a = imageToWindow.Transform(QonZVector2(0, 0));
    const QonZVector2 b = imageToWindow.Transform(QonZVector2(kSquaresW, kSquaresH));
    p.push_back(QonZPoint(int32_t(std::ceil(a.x)), int32_t(std::ceil(a.y))));
    p.push_back(QonZPoint(int32_t(std::floor(b.x)) - 1, int32_t(std::floor(b.y)) - 1));
    return p;
  }
  static std::string Join(const std::vector<QonZPoint>& p) {
    std::string s;
    for (const QonZPoint& q : p) s += (s.empty() ? "" : ",") + std::to_string(q.x) + "," + std::to_string(q.y);
    return s;
  }
  void Check(const std::vector<QonZPoint>& window, const std::vector<QonZPoint>& model) {
    ASSERT_EQ(model.size(), window.size());
    for (size_t i = 0; i < window.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "window " << window[i].x << "," << window[i].y);
      int32_t file = -1;
      QonZPoint p;
      ASSERT_EQ(m->GetImagePoint(window[i].x, window[i].y, &file, &p), 0);
      EXPECT_EQ(file, 0);
      EXPECT_EQ(p, model[i]);
      uint32_t colour[2] = {0, 0};
      ASSERT_EQ(m->GetPixel(window[i].x, window[i].y, &file, colour, 0), 0);
      EXPECT_EQ(colour[0], SquareColour(p.x / 8, p.y / 8));
    }
  }

  std::unique_ptr<brelpreview::TileStore> store_;
  brelfake::Scope fakes;
  std::unique_ptr<brelpreview::PreviewController> m = std::make_unique<brelpreview::PreviewController>();
  std::string dir;
};

}  // namespace

TEST_F(BrelmonteMainZoomMapping, PreviewPointsAndColoursFollowTheFitTransform) {
  m->OpenFrames(1);
  m->build = [] { return SquaresLayer(QonZScaleOffset()); };
  m->ShowPreview(203, 101);  // picture area (10, 20, 213, 121): a fit of 1.5833..
  ASSERT_NE(m->GetPreviewLayer(), nullptr);
  const std::vector<QonZPoint> window = Points(m->GetZoomTransform());
  Check(window, ModelPoints(dir, "fit 0 0 64 48 10 20 213 121 " + Join(window)));
}

TEST_F(BrelmonteMainZoomMapping, BandCellPointsAndColoursFollowTheCellTransform) {
  m->OpenFrames(3);
  m->SetLayerCreationSuspended(true);
  m->SetPreviewRect(0, 0, 640, 450, 0);
  m->SetCurrentIndex(0);
  SetItemSelected(m->GetFileData(0), true);
  m->SetDisplayType(3, true, false);
  m->SetStartListIndex(0, 3, false);
  // The squares in the cell's logical space: 1000 / 64 a pixel, at (30, 7).
  const QonZScaleOffset placement(1000.0 / 64, QonZVector2(30, 7));
  ASSERT_TRUE(m->SetCellLayer(0, SquaresLayer(placement)));
  QonZRect cell;
  m->GetKomaRect(&cell, 0);
  const QonZScaleOffset cellTransform(cell.Height() * 0.001, cell.GetTopLeft());
  const std::vector<QonZPoint> window = Points(placement.Compose(cellTransform));
  char args[256];
  std::snprintf(args, sizeof args, "cell %.17g 30 7 %.17g %d %d ", 1000.0 / 64, cell.Height() * 0.001, cell.left,
                cell.top);
  Check(window, ModelPoints(dir, args + Join(window)));
  // Another record's cell answers no colour, but its point.
  ASSERT_TRUE(m->SetCellLayer(1, SquaresLayer(placement)));
  QonZRect second;
  m->GetKomaRect(&second, 1);
  uint32_t colour[2];
  int32_t file = -1;
  QonZPoint p;
  EXPECT_EQ(m->GetImagePoint(second.left + 100, second.top + 50, &file, &p), 0);
  EXPECT_EQ(file, 1);
  EXPECT_EQ(m->GetPixel(second.left + 100, second.top + 50, &file, colour, 0), -1);
}
