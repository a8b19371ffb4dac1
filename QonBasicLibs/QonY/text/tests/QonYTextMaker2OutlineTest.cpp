// Tests of QonYTextMaker2 (outline): the outline maker of the text layers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/CountTextLines.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "platform/tests/RequiredTool.h"
#include "ui/DeviceContext.h"

using namespace qon_text_test;

namespace {

// Each test gets a new maker, so an alignment, angle or shape set in one test does not reach the
// next.
class QonYTextMaker2Outline : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    UseProgramFonts();
    m.SetFaceName("IPAPGothic");
  }
  QonYTextMaker2 m;
};

// The extent of a line at the nominal height, measured by the drawing layer.
plat::Size Extent(const QonYTextMaker2& m, const std::string& line, int32_t height) {
  // Works on a copy, so measuring leaves the maker's font as it was. Width 0 keeps a width held by
  // the maker out of the measure.
  TextLogFont lf = m.logFont;
  lf.height = height;
  lf.width = 0;
  auto font = plat::Font::CreatePointFont(QonYFontDescription(lf));
  auto dc = plat::DeviceContext::CreateMemory(nullptr);
  dc->SelectFont(font);
  return dc->GetTextExtent(line);
}

// Only CR LF ends a line. A lone LF stays in the text, a lone CR is dropped and a tab turns into
// eight spaces. Empty text is still one empty line.
TEST_F(QonYTextMaker2Outline, SplitTable) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB", {"A", "B"}},
      {"A\nB", {"A\nB"}},
      {"A\rB", {"AB"}},
      {"\tX", {"        X"}},
      {"", {""}},
      {"\r\nB", {"", "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(QonYSplitTextLines(c.text), c.lines) << c.text;
}

// Counts by other rules than the split: LF alone ends a line and is part of its length, so "AB\nC"
// has a longest line of 3. An LF at the very end opens no further line, and empty text has no
// lines at all.
TEST_F(QonYTextMaker2Outline, CountTextLines) {
  const struct {
    const char* text;
    int32_t longest, lines;
  } cases[] = {{"", 0, 0}, {"ABC", 3, 1}, {"AB\nC", 3, 2}, {"AB\n", 3, 1}, {"A\r\nBCDE", 4, 2}, {"\n\n", 1, 2}};
  for (const auto& c : cases) {
    const TextLineCount n = CountTextLines(c.text);
    EXPECT_EQ(n.longest, c.longest) << c.text;
    EXPECT_EQ(n.lines, c.lines) << c.text;
  }
}

TEST_F(QonYTextMaker2Outline, MapPoint) {
  QonZScaleOffset p;
  // Here (7, -7) scales to (3.5, -3.5), floors to (3, -4) and with the offset (10, -4) gives (13,
  // -8); truncation would give -3 instead of -4.
  ASSERT_EQ(p.SetXY(0.5, 10.4, -3.6), 0);
  // 16.16 scale 32768: floors, then the rounded offset.
  EXPECT_EQ(p.MapPoint(QonZPoint(7, -7)), QonZPoint(3 + 10, -4 - 4));
  // The scale is 196608 in 16.16 form, and times 1000000 that is far beyond 32 bits, so the
  // product has to be formed in a wider type.
  ASSERT_EQ(p.SetXY(3.0, 0, 0), 0);
  EXPECT_EQ(p.MapPoint(QonZPoint(1000000, -5)), QonZPoint(3000000, -15));
}

TEST_F(QonYTextMaker2Outline, LinesOfABuild) {
  const struct {
    const char* text;
    int32_t lines;
  } cases[] = {{"A\r\nB", 2}, {"A\nB", 1}, {"A\rB", 1}};
  // A build follows the split, not CountTextLines: "A\nB" is one line here, though the counter
  // would report two. Each line has one entry in figureLines.
  for (const auto& c : cases) {
    ASSERT_EQ(m.MakeOutline(nullptr, c.text, 1), 1) << c.text;
    EXPECT_EQ(m.lineCount, c.lines) << c.text;
    EXPECT_EQ(int32_t(m.figureLines.size()), c.lines);
  }
  // A, CR, B is laid out as "AB": the same outline.
  ASSERT_EQ(m.MakeOutline(nullptr, "AB", 1), 1);
  // Copied, because the next build replaces the maker's points.
  const std::vector<plat::Point> ab = m.pathPoints;
  ASSERT_EQ(m.MakeOutline(nullptr, "A\rB", 1), 1);
  EXPECT_EQ(m.pathPoints, ab);
}

TEST_F(QonYTextMaker2Outline, EmptyFirstLineIsNotMoved) {
  ASSERT_EQ(m.MakeOutline(nullptr, "\tX", 1), 1);  // eight spaces and X: moved
  int32_t minX = INT32_MAX, minY = INT32_MAX;
  for (const plat::Point& p : m.pathPoints) minX = std::min(minX, p.x), minY = std::min(minY, p.y);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);
  // An empty first line has no figure to align to the top, so the X keeps its place in the second
  // band. Moving it up to 0 would lose the blank line. The empty line keeps a default entry in
  // figureLines, so that indexes still match lines.
  ASSERT_EQ(m.MakeOutline(nullptr, "\r\nX", 1), 1);
  minY = INT32_MAX;
  for (const plat::Point& p : m.pathPoints) minY = std::min(minY, p.y);
  EXPECT_GE(minY, m.lineHeight);  // below the empty line's band
  ASSERT_EQ(m.figureLines.size(), 2u);
  EXPECT_EQ(m.figureLines[0], QonYTextFigureLine{});
  EXPECT_GE(m.figureLines[1].first, 0);
}

TEST_F(QonYTextMaker2Outline, LongLinesShrinkPerPass) {
  const std::string line(60, 'W');
  const plat::Size at7200 = Extent(m, line, 7200);
  // Unless the line is wider than the limit of 32000 at the full height, nothing shrinks and the
  // checks below prove nothing.
  ASSERT_GT(at7200.cx, 32000);
  ASSERT_EQ(m.MakeOutline(nullptr, line.c_str(), 1), 1);
  // The first pass shrinks by 32000 / width; later ones only when the
  // rounded font is still too wide.
  const int32_t first = int32_t(7200.0 * 32000 / at7200.cx);
  // With a measured width of 48000, for example, first is 7200 * 32000 / 48000 = 4800, and the
  // fitted height has to lie from 4321 to 4800.
  EXPECT_LE(m.fittedHeight, first);
  EXPECT_GT(m.fittedHeight, first * 9 / 10);
  EXPECT_LE(Extent(m, line, m.fittedHeight).cx, 32000);
  // Guards against shrinking too far: a font only 40 larger must already fill more than 95 percent
  // of the limit, 30400.
  EXPECT_GT(Extent(m, line, m.fittedHeight + 40).cx, 32000 * 95 / 100);
  // The sizes come back to the design height.
  EXPECT_NEAR(m.textRect.right, at7200.cx / 20, at7200.cx / 20 / 10);

  // Too long: below 320, no outline is left.
  const std::string tooLong(2000, 'W');
  // 60 letters already exceed 32000 at height 7200, so 2000 letters would need a height under 7200
  // * 60 / 2000 = 216. The failed build also clears the outline of the successful one before it.
  EXPECT_EQ(m.MakeOutline(nullptr, tooLong.c_str(), 1), 0);
  EXPECT_EQ(m.pathCount, 0);
  EXPECT_TRUE(m.pathPoints.empty());
  EXPECT_TRUE(m.figures.empty());
  EXPECT_TRUE(m.figureLines.empty());
}

TEST_F(QonYTextMaker2Outline, ManyLinesShrinkToFitTogether) {
  std::string text = "A";
  for (int i = 1; i < 41; ++i) text += "\r\nA";
  const int32_t h = Extent(m, "A", 7200).cy;
  ASSERT_GT(41 * h, 32000);
  ASSERT_EQ(m.MakeOutline(nullptr, text.c_str(), 1), 1);
  EXPECT_EQ(m.lineCount, 41);
  EXPECT_LT(m.fittedHeight, 7200);
  // The limit applies to the lines together: with 41 of them the line height can be at most 780,
  // as 41 * 780 = 31980.
  EXPECT_LE(int64_t{m.lineHeight} * 41, 32000);
  EXPECT_EQ(m.figureLines.size(), 41u);
  for (const QonYTextFigureLine& l : m.figureLines) EXPECT_GE(l.first, 0);
}

TEST_F(QonYTextMaker2Outline, Alignment) {
  m.alignment = 3;
  // An unknown alignment still returns 1 but leaves no path, so the result alone does not tell
  // that there is an outline.
  EXPECT_EQ(m.MakeOutline(nullptr, "ABC", 1), 1);
  EXPECT_EQ(m.pathCount, 0);
  const char* text = "WWWWW\r\nI";
  const int32_t wide = Extent(m, "WWWWW", 7200).cx, narrow = Extent(m, "I", 7200).cx;
  std::vector<int32_t> secondLeft;
  // The wide first line sets the width and the left edge of the second one is recorded. Comparing
  // edges with those of alignment 0 cancels the blank space beside the letter. For widths of 5000
  // and 1000, alignment 1 shifts by 2000 and alignment 2 by 4000.
  for (uint8_t a : {0, 1, 2}) {
    m.alignment = a;
    ASSERT_EQ(m.MakeOutline(nullptr, text, 1), 1);
    ASSERT_EQ(m.figureLines.size(), 2u);
    const QonYTextFigureData& f = m.figures[size_t(m.figureLines[1].first)];
    secondLeft.push_back(f.left);
  }
  EXPECT_NEAR(secondLeft[1] - secondLeft[0], (wide - narrow) / 2, 1);
  EXPECT_NEAR(secondLeft[2] - secondLeft[0], wide - narrow, 1);
}

TEST_F(QonYTextMaker2Outline, RightAngleSwapsAxes) {
  ASSERT_EQ(m.MakeOutline(nullptr, "Ab", 1), 1);
  const std::vector<plat::Point> flat = m.pathPoints;
  const int32_t w = m.pathWidth, h = m.pathHeight;
  m.angle = 90.0;
  ASSERT_EQ(m.MakeOutline(nullptr, "Ab", 1), 1);
  ASSERT_EQ(m.pathPoints.size(), flat.size());
  // A right angle is done in whole numbers: (x, y) becomes (h - y, x), so with h = 300 the point
  // (10, 20) lands on (290, 10). Width and height change places, and the centre is half of each,
  // scaled by 0.05.
  for (size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(m.pathPoints[i], (plat::Point{h - flat[i].y, flat[i].x}));
  EXPECT_EQ(m.pathWidth, h);
  EXPECT_EQ(m.pathHeight, w);
  EXPECT_EQ(m.rotatedCentre[0], h * 0.5 * 0.05);
  EXPECT_EQ(m.rotatedCentre[1], w * 0.5 * 0.05);

  // An angle just beside 90 takes the general route through sine and cosine, whose results are cut
  // to integers.
  m.angle = 90.0000001;
  ASSERT_EQ(m.MakeOutline(nullptr, "Ab", 1), 1);
  int differing = 0;
  for (size_t i = 0; i < flat.size(); ++i) differing += m.pathPoints[i] != plat::Point{h - flat[i].y, flat[i].x};
  EXPECT_GT(differing, 0);  // truncation, not the exact swap
}

TEST_F(QonYTextMaker2Outline, GeneralRotationAgainstModel) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(m.MakeOutline(nullptr, "Ag", 1), 1);
  std::ostringstream in;
  in << m.pathPoints.size() << "\n";
  // The model needs the unrotated points, so they are written out before the angle is set and the
  // build repeated.
  for (const plat::Point& p : m.pathPoints) in << p.x << " " << p.y << "\n";
  m.angle = 45.0;
  ASSERT_EQ(m.MakeOutline(nullptr, "Ag", 1), 1);
  // The model turns each point in polar form and cuts towards zero, so -70.7 becomes -70. Its
  // degree factor is 3.141592 / 180, not the full pi, since tiny differences can decide a cut. The
  // minima include 0, so the result is shifted only where it went negative.
  const std::string model = R"(import math, sys
d = sys.stdin.read().split(); n = int(d[0]); pts = [(int(d[1+2*i]), int(d[2+2*i])) for i in range(n)]
a = 45.0 * 0.01745328888888889
out = []
for x, y in pts:
    r = math.sqrt(x*x + y*y); t = math.atan2(y, x)
    out.append((int(r*math.cos(t+a)), int(r*math.sin(t+a))))
mx = min([0] + [p[0] for p in out]); my = min([0] + [p[1] for p in out])
print(" ".join("%d %d" % (x - mx, y - my) for x, y in out))
)";
  std::istringstream got(RunPython(dir, model, in.str()));
  for (const plat::Point& p : m.pathPoints) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(got >> x >> y);
    EXPECT_EQ(p, (plat::Point{x, y}));
  }
}

TEST_F(QonYTextMaker2Outline, ShapesAgainstModel) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // Neither size divides by 2, 3 or 4, so the control points depend on how quotients are cut: 1003
  // / 4 is 250 and 301 / 2 is 150.
  const int32_t W = 1003, H = 301;
  std::vector<plat::Point> rect;
  for (int32_t x = 0; x <= W; x += 59) rect.push_back({x, 0});
  for (int32_t y = 0; y <= H; y += 37) rect.push_back({W, y});
  for (int32_t x = W; x >= 0; x -= 61) rect.push_back({x, H});
  rect.push_back({0, H / 2});
  std::ostringstream in;
  in << W << " " << H << " " << rect.size() << "\n";
  for (const plat::Point& p : rect) in << p.x << " " << p.y << "\n";
  // Control points and the line walker as documented, then the warp.
  const std::string model = R"(import sys
d = list(map(int, sys.stdin.read().split())); W, H, n = d[0], d[1], d[2]
pts = [(d[3+2*i], d[4+2*i]) for i in range(n)]
def q(a, b): return int(a / b)
def curves(s):
    return [([(0,q(H,2)),(q(W,2),0),(W,q(H,2))], [(0,H),(W,H)]),
            ([(q(W,4),0),(3*q(W,4),0)], [(0,H),(W,H)]),
            ([(0,0),(W,0)], [(q(W,4),H),(3*q(W,4),H)]),
            ([(0,0),(q(W,2),q(H,3)),(W,0)], [(0,H),(q(W,2),2*q(H,3)),(W,H)]),
            ([(0,0),(W,q(H,2))], [(0,H),(W,H)]),
            ([(0,q(H,2)),(W,0)], [(0,H),(W,H)])][s]
def dda(a, b):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1; n = max(abs(dx), abs(dy)); out = []
    for i in range(n):
        if abs(dx) >= abs(dy):
            o = (2*i*abs(dy) + n) // (2*n); out.append((x1 + (i if dx > 0 else -i), y1 + (o if dy > 0 else -o)))
        else:
            o = (2*i*abs(dx) + n) // (2*n); out.append((x1 + (o if dx > 0 else -o), y1 + (i if dy > 0 else -i)))
    return out
def dense(c):
    r = []
    for i in range(1, len(c)): r += dda(c[i-1], c[i])
    return r
res = []
for s in range(6):
    t, b = curves(s); T, B = dense(t), dense(b)
    line = []
    for x, y in pts:
        u = x / W; v = y / H
        it = max(0, int((len(T) - 1) * u)); ib = max(0, int((len(B) - 1) * u))
        tx, ty = T[it]; bx, by = B[ib]
        line.append("%d %d" % (int(tx*(1-v) + bx*v), int(ty*(1-v) + by*v)))
    res.append(" ".join(line))
print("\n".join(res))
)";
  // The model prints shapes 0 to 5 in order, so one stream serves the whole loop. For each point,
  // x / W picks a step on the walked top and bottom lines and y / H blends the two. A walked line
  // leaves out its end point: in shape 2 the corner (1003, 301) goes to (749, 301), not (750,
  // 301).
  std::istringstream got(RunPython(dir, model, in.str()));
  for (int32_t s = 0; s < 6; ++s) {
    QonYTextMaker2 k;
    // The points are set directly, so the warp is tested without a font. Both the path and the
    // reference sizes have to be given by hand, as no build has filled them.
    SetPolygons(&k, {rect});
    k.pathWidth = k.refWidth = W;
    k.pathHeight = k.refHeight = H;
    k.ApplyShape(s);
    for (size_t i = 0; i < rect.size(); ++i) {
      int32_t x = 0, y = 0;
      ASSERT_TRUE(got >> x >> y) << "shape " << s;
      EXPECT_EQ(k.pathPoints[i], (plat::Point{x, y})) << "shape " << s << " point " << i;
    }
  }
  // An unknown shape or an empty extent leaves the points.
  QonYTextMaker2 k;
  SetPolygons(&k, {rect});
  k.pathWidth = k.refWidth = W;
  k.pathHeight = k.refHeight = H;
  k.ApplyShape(6);
  EXPECT_EQ(k.pathPoints, rect);
  k.pathWidth = 0;
  k.ApplyShape(0);
  EXPECT_EQ(k.pathPoints, rect);
}

TEST_F(QonYTextMaker2Outline, ShapeOfABuildClearsTheReferenceWidth) {
  m.shape = 3;
  // The last argument decides what a shaped build leaves in refWidth: 0 clears it, 1 keeps it
  // equal to the path's width.
  ASSERT_EQ(m.MakeOutline(nullptr, "Text", 0), 1);
  EXPECT_EQ(m.refWidth, 0);
  ASSERT_EQ(m.MakeOutline(nullptr, "Text", 1), 1);
  EXPECT_EQ(m.refWidth, m.pathWidth);
}

TEST_F(QonYTextMaker2Outline, FiguresLandInTheirLines) {
  ASSERT_EQ(m.MakeOutline(nullptr, "I\r\nI\r\nII", 1), 1);
  ASSERT_EQ(m.figureLines.size(), 3u);
  ASSERT_EQ(m.figures.size(), 4u);
  EXPECT_EQ(m.figureLines[0], (QonYTextFigureLine{0, 0}));
  EXPECT_EQ(m.figureLines[1], (QonYTextFigureLine{1, 1}));
  EXPECT_EQ(m.figureLines[2], (QonYTextFigureLine{2, 3}));
  for (size_t i = 0; i < m.figures.size(); ++i) {
    const QonYTextFigureData& f = m.figures[i];
    // The point range includes last, while right and bottom lie one past the outermost point,
    // hence the strict comparisons.
    for (int32_t p = f.first; p <= f.last; ++p) {
      EXPECT_GE(m.pathPoints[size_t(p)].x, f.left);
      EXPECT_LT(m.pathPoints[size_t(p)].x, f.right);
      EXPECT_LT(m.pathPoints[size_t(p)].y, f.bottom);
    }
  }

  // A figure whose top lies in the last line's band or below counts for it.
  QonYTextMaker2 k;
  // Line count and height must be set before SetPolygons, which sorts the figures into lines. Tops
  // 10, 150 and 900 divided by 100 give bands 0, 1 and 9, and 9 is held to the last line, 1.
  k.lineCount = 2;
  k.lineHeight = 100;
  SetPolygons(&k, {{{0, 10}, {5, 10}, {5, 20}}, {{0, 150}, {5, 150}, {5, 160}}, {{0, 900}, {5, 900}, {5, 910}}});
  ASSERT_EQ(k.figureLines.size(), 2u);
  EXPECT_EQ(k.figureLines[0], (QonYTextFigureLine{0, 0}));
  EXPECT_EQ(k.figureLines[1], (QonYTextFigureLine{1, 2}));
  EXPECT_EQ(k.figures[2], (QonYTextFigureData{6, 8, 0, 900, 6, 911}));
}

TEST_F(QonYTextMaker2Outline, MeasureAndCopy) {
  plat::Size measure{-1, -1};
  ASSERT_EQ(m.MakeOutline(&measure, "AB", 1), 1);
  EXPECT_GT(measure.cx, 0);
  EXPECT_GT(measure.cy, 0);
  EXPECT_LT(measure.cx, m.pathWidth);
  const QonYTextMaker2 copy(m);
  EXPECT_EQ(copy.pathPoints, m.pathPoints);
  EXPECT_EQ(copy.figures, m.figures);
  EXPECT_EQ(copy.textRect, m.textRect);
  m.SetSize(0, 5000);
  // 5000 gives 10, a ratio of 0.002. The same ratio would give 0.2 for 100, yet the width is 3, so
  // small sizes do not follow it down.
  EXPECT_EQ(m.outlineWidth, 10);
  m.SetSize(0, 100);
  EXPECT_EQ(m.outlineWidth, 3);
}

}  // namespace
