// Paths recorded, read back and drawn, against the test's own per-pixel
// filler and a python3 model of the line walker.
#include "ui/DevicePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/tests/RequiredTool.h"
#include "ui/DeviceContext.h"

namespace {

using plat::Point;

// A point in device pixels with its fraction kept, since mapped points and points on curves need
// not fall on whole pixels.
struct OwnPt {
  double x, y;
};

// The test's own filler: every pixel centre tested against every edge of
// every (closed) polygon, crossings at or left of the centre summed.
std::vector<uint8_t> OwnFill(const std::vector<std::vector<OwnPt>>& polys, int w, int h, bool winding) {
  std::vector<uint8_t> out(size_t(w) * h, 0);
  for (int py = 0; py < h; ++py) {
    const double yc = py + 0.5;
    for (int px = 0; px < w; ++px) {
      const double xc = px + 0.5;
      int sum = 0;
      for (const auto& poly : polys)
        for (size_t i = 0; i < poly.size(); ++i) {
          // The modulo joins the last point to the first, so an open figure is filled as if it
          // were closed.
          OwnPt a = poly[i], b = poly[(i + 1) % poly.size()];
          int dir = 1;
          // A level edge is never crossed by a horizontal scan, and it would divide by zero in the
          // crossing formula below.
          if (a.y == b.y) continue;
          if (a.y > b.y) std::swap(a, b), dir = -1;
          // The upper end counts and the lower does not, so a vertex shared by two edges is not
          // counted twice when a scan line passes through it.
          if (!(yc >= a.y && yc < b.y)) continue;
          if (a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y) <= xc) sum += dir;
        }
      // The two rules part where figures overlap: inside two rings turning the same way the sum is
      // 2, which winding fills and alternate leaves open. Turning opposite ways it is 0, open
      // under both.
      out[size_t(py) * w + px] = (winding ? sum != 0 : (sum & 1) != 0) ? 255 : 0;
    }
  }
  return out;
}

// The test's own flattening of the ended path read back in logical units,
// mapped to pixels as the layer documents it.
std::vector<std::vector<OwnPt>> OwnFlatten(const std::vector<Point>& pts, const std::vector<uint8_t>& types,
                                           const plat::DeviceContext& dc) {
  const Point wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
  const plat::Size we = dc.GetWindowExt(), ve = dc.GetViewportExt();
  const auto dev = [&](Point p) {
    // With window extents 2000 x 1000, viewport extents 400 x 200 and viewport origin (3, 7),
    // logical x 500 becomes 3 + 500 * 400 / 2000 = 103.
    return OwnPt{vo.x + (p.x - double(wo.x)) * ve.cx / we.cx, vo.y + (p.y - double(wo.y)) * ve.cy / we.cy};
  };
  std::vector<std::vector<OwnPt>> polys;
  for (size_t i = 0; i < pts.size(); ++i) {
    // Masks off the low bit, which marks the last point of a closed figure. It is not needed here
    // because OwnFill closes all figures. What remains is 6 for a move, 4 for a curve and 2 for a
    // line; a path must begin with a move, or there is no polygon to append to.
    const int kind = types[i] & ~1;
    if (kind == 6) {
      polys.push_back({dev(pts[i])});
    } else if (kind == 4) {
      // A curve starts at the last point recorded and takes three entries. The copy of p0 is
      // needed because the vector it comes from grows below.
      const OwnPt p0 = polys.back().back(), p1 = dev(pts[i]), p2 = dev(pts[i + 1]), p3 = dev(pts[i + 2]);
      const double d = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
      // With n equal steps the chords of a cubic stay within 0.75 * d / n^2 of it, so this n keeps
      // the error to about a tenth of a pixel. For d = 30 that is 15 steps. A straight, evenly
      // spaced curve has d = 0, and the clamp makes it one step.
      const int n = std::clamp(int(std::ceil(std::sqrt(7.5 * d))), 1, 1024);
      for (int k = 1; k < n; ++k) {
        const double t = double(k) / n, m = 1 - t;
        const double a = m * m * m, b = 3 * m * m * t, c = 3 * m * t * t, e = t * t * t;
        polys.back().push_back({a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
      }
      // The end point is added as it is instead of computed at t = 1, so the next segment starts
      // exactly on it. The extra step of 2 skips the other two curve points.
      polys.back().push_back(p3);
      i += 2;
    } else {
      polys.back().push_back(dev(pts[i]));
    }
  }
  return polys;
}

std::vector<uint8_t> Pixels(const plat::Bitmap& b) {
  std::vector<uint8_t> out;
  // Copies Width() bytes of each row, which leaves out the row padding. It works for bitmaps of
  // one byte per pixel, as Canvas makes them.
  for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.Row(y), b.Row(y) + b.Width());
  return out;
}

struct Canvas {
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  std::shared_ptr<plat::Bitmap> bits;
  Canvas(int w, int h) {
    // The negative height makes the section top-down. At 8 bits a pixel painted with the white
    // brush reads as 255, the value OwnFill uses for inside.
    bits = plat::Bitmap::CreateSection(w, -h, 8);
    dc->SelectBitmap(bits);
    dc->SelectBrush(plat::WhiteBrush());
  }
  // Reads the ended path back.
  void Read(std::vector<Point>* pts, std::vector<uint8_t>* types) const {
    // The first call, with null buffers, asks for the count; the second needs room for at least
    // that many. The method returns void because the ASSERT macros leave by a return without a
    // value.
    const int32_t n = dc->GetPath(nullptr, nullptr, 0);
    ASSERT_GT(n, 0);
    pts->resize(n);
    types->resize(n);
    ASSERT_EQ(dc->GetPath(pts->data(), types->data(), n), n);
  }
};

// A ring of two polygons around (cx, cy), the inner one turning the same
// way (reverse false) or the other way.
void RecordRing(plat::DeviceContext& dc, double cx, double cy, double r1, double r2, bool reverse) {
  for (int ring = 0; ring < 2; ++ring) {
    const double r = ring == 0 ? r1 : r2;
    const int n = 37;
    for (int k = 0; k < n; ++k) {
      // The sign turns only the inner ring round; the outer one runs the same way in both
      // variants.
      const double a = 2 * M_PI * k / n * ((ring == 1 && reverse) ? -1 : 1);
      const int x = int(std::lround(cx + r * std::cos(a))), y = int(std::lround(cy + r * std::sin(a)));
      if (k == 0)
        dc.MoveTo(x, y);
      else
        dc.LineTo(x, y);
    }
    // Closing after each ring makes two separate figures, so the MoveTo of the second one does not
    // draw a line between them.
    dc.CloseFigure();
  }
}

TEST(DevicePath, GetPathAnswersOnlyForAnEndedPath) {
  Canvas c(10, 10);
  Point pts[8];
  uint8_t types[8];
  EXPECT_EQ(c.dc->GetPath(nullptr, nullptr, 0), -1) << "no path";
  c.dc->BeginPath();
  c.dc->MoveTo(1, 1);
  c.dc->LineTo(5, 1);
  c.dc->LineTo(5, 5);
  EXPECT_EQ(c.dc->GetPath(nullptr, nullptr, 0), -1) << "still recording";
  c.dc->EndPath();
  EXPECT_EQ(c.dc->GetPath(nullptr, nullptr, 0), 3);
  EXPECT_EQ(c.dc->GetPath(pts, nullptr, 8), 3) << "a null buffer asks for the count";
  // A short buffer: -1 and nothing written.
  pts[0] = Point{77, 77};
  types[0] = 99;
  EXPECT_EQ(c.dc->GetPath(pts, types, 2), -1);
  EXPECT_EQ(pts[0], (Point{77, 77}));
  EXPECT_EQ(types[0], 99);
  // Exactly the count: nothing beyond it.
  pts[3] = Point{55, 55};
  types[3] = 42;
  EXPECT_EQ(c.dc->GetPath(pts, types, 3), 3);
  EXPECT_EQ(pts[3], (Point{55, 55}));
  EXPECT_EQ(types[3], 42);
  EXPECT_TRUE(c.dc->FillPath());
  EXPECT_EQ(c.dc->GetPath(nullptr, nullptr, 0), -1) << "used up by drawing";
  // Drawing used the path up, so a second fill has nothing to draw and reports failure.
  EXPECT_FALSE(c.dc->FillPath());
  c.dc->BeginPath();
  c.dc->LineTo(3, 3);
  c.dc->EndPath();
  c.dc->AbortPath();
  EXPECT_EQ(c.dc->GetPath(nullptr, nullptr, 0), -1) << "aborted";
}

TEST(DevicePath, RecordsFiguresWithPointTypes) {
  Canvas c(10, 10);
  // Made before BeginPath, so this position must not turn up among the recorded points.
  c.dc->MoveTo(100, 100);
  c.dc->BeginPath();
  c.dc->MoveTo(10, 10);
  c.dc->MoveTo(11, 12);  // a lone move leaves nothing
  c.dc->LineTo(20, 12);
  const Point curve[] = {{30, 12}, {30, 30}, {20, 30}};
  EXPECT_TRUE(c.dc->PolyBezierTo(curve, 3));
  // Curve points come in threes. Two points are refused, and the expected list below shows that
  // nothing of them is recorded.
  EXPECT_FALSE(c.dc->PolyBezierTo(curve, 2));
  EXPECT_TRUE(c.dc->CloseFigure());
  EXPECT_FALSE(c.dc->CloseFigure()) << "no figure open";
  c.dc->LineTo(40, 40);  // starts again at the closed figure's first point
  c.dc->Rectangle(1, 2, 5, 6);
  c.dc->EndPath();
  std::vector<Point> pts;
  std::vector<uint8_t> types;
  c.Read(&pts, &types);
  const std::vector<Point> wantPts = {{11, 12}, {20, 12}, {30, 12}, {30, 30}, {20, 30}, {11, 12}, {40, 40},
                                      {1, 2},   {5, 2},   {5, 6},   {1, 6}};
  // The closing bit is added to the last point of a figure: 4 becomes 5 after the curve and 2
  // becomes 3 on the rectangle. The line drawn after CloseFigure brings a move of its own, the
  // second (11, 12).
  const std::vector<uint8_t> wantTypes = {6, 2, 4, 4, 5, 6, 2, 6, 2, 2, 3};
  EXPECT_EQ(pts, wantPts);
  EXPECT_EQ(types, wantTypes);
}

// Ring and glyph, winding and alternate, plain and isotropic: the layer's
// fill equals the test's own filler pixel for pixel.
TEST(DevicePath, FillEqualsOwnFiller) {
  // Set before the font is created, so the face is looked up through this configuration.
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  plat::FontDescription d;
  d.height = 7200;
  d.faceName = "Noto Sans CJK JP";
  auto font = plat::Font::CreatePointFont(d);
  for (bool isotropic : {false, true}) {
    for (int shape = 0; shape < 3; ++shape) {
      for (bool winding : {true, false}) {
        SCOPED_TRACE(testing::Message() << "isotropic " << isotropic << " shape " << shape << " winding " << winding);
        const int w = 400, h = 280;
        Canvas c(w, h);
        if (isotropic) {
          c.dc->SetMapMode(plat::kMmIsotropic);
          // The window is twice as wide as high, so the isotropic mode cuts the 400 x 400 asked
          // for to 400 x 200 to keep one scale on both axes. That check needs the window extents
          // to be set first.
          c.dc->SetWindowExt(2000, 1000);
          c.dc->SetViewportExt(400, 400);
          ASSERT_EQ(c.dc->GetViewportExt(), (plat::Size{400, 200}));
          c.dc->SetViewportOrg(3, 7);
        }
        // The isotropic mapping shrinks by 5 (2000 units to 400 pixels), so the coordinates are
        // multiplied by 5 to give about the same picture in both modes. The font heights 7200 and
        // 1440 differ by the same factor.
        const double k = isotropic ? 5 : 1;
        c.dc->BeginPath();
        if (shape < 2) {
          RecordRing(*c.dc, 100 * k, 100 * k, 90 * k, 45 * k, shape == 1);
        } else {
          // Only the glyph shape needs the font, so the rings of the first mapping have been
          // compared before the test can be skipped here.
          if (!font) QON_SKIP_WITHOUT_TOOL("the Noto CJK font", "fonts-noto-cjk");
          c.dc->SelectFont(isotropic ? font : plat::Font::CreatePointFont([&] {
            auto e = d;
            e.height = 1440;
            return e;
          }()));
          c.dc->TextOut(0, -10 * int(k), "あ愛");
        }
        c.dc->EndPath();
        std::vector<Point> pts;
        std::vector<uint8_t> types;
        // Must come before FillPath, which uses the path up.
        c.Read(&pts, &types);
        const auto want = OwnFill(OwnFlatten(pts, types, *c.dc), w, h, winding);
        c.dc->SetPolyFillMode(winding ? plat::kWinding : plat::kAlternate);
        ASSERT_TRUE(c.dc->FillPath());
        const auto got = Pixels(*c.bits);
        int differ = 0, inked = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i], inked += want[i] != 0;
        EXPECT_EQ(differ, 0);
        // Guards against two empty pictures agreeing with each other.
        EXPECT_GT(inked, 1000);
        if (shape == 0 && !winding) {
          // Alternate leaves the ring's hole open, winding with the inner
          // figure turning the other way too (checked by the model above).
          EXPECT_EQ(c.bits->Row(int(100 + (isotropic ? 7 : 0)))[int(100 + (isotropic ? 3 : 0))], 0);
        }
      }
    }
  }
}

TEST(DevicePath, DrawingHonoursRasterOperationClipAndPen) {
  Canvas c(60, 60);
  const auto square = [&] {
    c.dc->BeginPath();
    c.dc->MoveTo(10, 10);
    c.dc->LineTo(50, 10);
    c.dc->LineTo(50, 50);
    c.dc->LineTo(10, 50);
    c.dc->CloseFigure();
    c.dc->EndPath();
  };
  square();
  c.dc->SetROP2(plat::kR2Nop);
  EXPECT_TRUE(c.dc->FillPath());
  for (uint8_t v : Pixels(*c.bits)) ASSERT_EQ(v, 0) << "kR2Nop draws nothing";
  c.dc->SetROP2(plat::kR2CopyPen);
  c.dc->IntersectClipRect(plat::Rect{0, 0, 30, 60});
  // The fill under kR2Nop painted nothing but still used the path up, so the square is recorded
  // again.
  square();
  EXPECT_TRUE(c.dc->FillPath());
  EXPECT_EQ(c.bits->Row(20)[29], 255);
  EXPECT_EQ(c.bits->Row(20)[30], 0) << "clipped";
  EXPECT_EQ(c.bits->Row(9)[20], 0);
  // The centre of row 10 is at 10.5, below the top edge at 10, so that row is filled, while row 9
  // with its centre at 9.5 is not.
  EXPECT_EQ(c.bits->Row(10)[20], 255);
  EXPECT_EQ(c.bits->Row(49)[20], 255);
  EXPECT_EQ(c.bits->Row(50)[20], 0) << "centres on the bottom edge are outside";
  c.dc->SelectClipRegion(nullptr);
  // Stroking: the sides as the line walker draws them, with the pen.
  Canvas s(60, 60);
  s.dc->SelectPen(plat::StockPen(plat::kStockWhitePen));
  // With no brush only the outline is left, so the whole bitmap can be compared with the three
  // lines alone.
  s.dc->SelectBrush(plat::StockBrush(plat::kStockNullBrush));
  s.dc->BeginPath();
  s.dc->MoveTo(5, 5);
  s.dc->LineTo(40, 12);
  s.dc->LineTo(20, 50);
  s.dc->CloseFigure();
  s.dc->EndPath();
  EXPECT_TRUE(s.dc->StrokeAndFillPath());
  std::vector<uint8_t> want(60 * 60, 0);
  const Point tri[] = {{5, 5}, {40, 12}, {20, 50}};
  // The modulo adds the closing side from the third corner to the first. LineDDA leaves out the
  // last point of a side, but that corner is the first point of the next one, so the outline has
  // no holes.
  for (int i = 0; i < 3; ++i)
    plat::LineDDA(tri[i].x, tri[i].y, tri[(i + 1) % 3].x, tri[(i + 1) % 3].y,
                  [&](int32_t x, int32_t y) { want[size_t(y) * 60 + x] = 255; });
  EXPECT_EQ(Pixels(*s.bits), want);
}

// The line walker in every octant (and along the axes and diagonals)
// against a python3 model that rounds the exact position with fractions.
TEST(DevicePath, LineDdaMatchesModelInEveryOctant) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // The line from (5, 5) to itself yields no points; the model prints an empty line for it, which
  // keeps the output in step with this list. In the line to (8, 1), step 4 falls exactly on a
  // half, where the rounding rule decides.
  const int lines[][4] = {{0, 0, 7, 3},   {0, 0, 3, 7},   {0, 0, -3, 7},  {0, 0, -7, 3},  {0, 0, -7, -3},
                          {0, 0, -3, -7}, {0, 0, 3, -7},  {0, 0, 7, -3},  {5, 5, 5, 5},   {2, 3, 9, 3},
                          {2, 3, 2, -6},  {0, 0, 6, 6},   {0, 0, -6, 6},  {10, -4, -13, 5}, {-3, 8, 4, -15},
                          {0, 0, 8, 1},   {0, 0, 1, -8}};
  // Fractions hold such halves exactly, so the model has no rounding error of its own.
  std::string script =
      "from fractions import Fraction as F\n"
      "import math\n"
      "def dda(x1,y1,x2,y2):\n"
      "  dx,dy=x2-x1,y2-y1; n=max(abs(dx),abs(dy)); out=[]\n"
      "  for i in range(n):\n"
      "    t=F(i,n)\n"
      "    ex,ey=F(x1)+dx*t,F(y1)+dy*t\n"
      "    r=lambda v,s,d: s+ (1 if d>=0 else -1)*math.floor(abs(v-s)+F(1,2))\n"
      "    out.append((r(ex,x1,dx),r(ey,y1,dy)))\n"
      "  return out\n";
  for (const auto& l : lines)
    script += "print(' '.join('%d,%d'%p for p in dda(" + std::to_string(l[0]) + "," + std::to_string(l[1]) + "," +
              std::to_string(l[2]) + "," + std::to_string(l[3]) + ")))\n";
  const std::string path = std::string(std::getenv("QON_TEST_TMP") ? std::getenv("QON_TEST_TMP") : "/tmp") +
                           "/linedda_model.py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(script.c_str(), f);
  // Closing flushes the script to disk; python3 could otherwise find it empty or cut short.
  std::fclose(f);
  FILE* p = popen((QON_TEST_PYTHON " '" + path + "'").c_str(), "r");
  ASSERT_TRUE(p);
  char buf[4096];
  for (const auto& l : lines) {
    std::string want;
    if (std::fgets(buf, sizeof buf, p)) want = buf;
    while (!want.empty() && (want.back() == '\n' || want.back() == ' ')) want.pop_back();
    std::string got;
    plat::LineDDA(l[0], l[1], l[2], l[3], [&](int32_t x, int32_t y) {
      if (!got.empty()) got += ' ';
      got += std::to_string(x) + "," + std::to_string(y);
    });
    EXPECT_EQ(got, want) << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
  }
  EXPECT_EQ(pclose(p), 0);
  std::remove(path.c_str());
}

TEST(DevicePath, SaveAndRestoreTheDrawingState) {
  Canvas c(10, 10);
  c.dc->SelectPen(plat::BlackPen());
  c.dc->SetPolyFillMode(plat::kWinding);
  // SaveDC returns the depth of the stack after saving, counted from 1, and RestoreDC takes that
  // number back.
  EXPECT_EQ(c.dc->SaveDC(), 1);
  c.dc->SelectPen(plat::WhitePen());
  c.dc->SetMapMode(plat::kMmAnisotropic);
  c.dc->SetViewportExt(3, 3);
  c.dc->SetROP2(plat::kR2Nop);
  c.dc->IntersectClipRect(plat::Rect{0, 0, 1, 1});
  EXPECT_EQ(c.dc->SaveDC(), 2);
  c.dc->SetPolyFillMode(plat::kAlternate);
  // A negative number counts from the top, so this undoes the second save. The raster operation
  // stays kR2Nop, because it was set before that save.
  EXPECT_TRUE(c.dc->RestoreDC(-1));
  EXPECT_EQ(c.dc->GetPolyFillMode(), plat::kWinding);
  EXPECT_EQ(c.dc->GetROP2(), plat::kR2Nop);
  EXPECT_FALSE(c.dc->RestoreDC(2)) << "dropped by the last restore";
  EXPECT_FALSE(c.dc->RestoreDC(0));
  // Going back to the first state undoes all that was set since, the clip included: with no region
  // selected, GetClipRegion below answers false. The state is dropped as well, so the last restore
  // finds an empty stack.
  EXPECT_TRUE(c.dc->RestoreDC(1));
  EXPECT_EQ(c.dc->CurrentPen(), plat::BlackPen());
  EXPECT_EQ(c.dc->GetMapMode(), plat::kMmText);
  EXPECT_EQ(c.dc->GetROP2(), plat::kR2CopyPen);
  plat::Region clip;
  EXPECT_FALSE(c.dc->GetClipRegion(&clip));
  EXPECT_FALSE(c.dc->RestoreDC(-1)) << "nothing left";
}

}  // namespace
