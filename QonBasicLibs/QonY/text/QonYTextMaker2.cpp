// The outline maker of the text layers.
#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYTextBytes.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "ui/DeviceContext.h"
#include "QonBasicLibs/QonY/text/QonYTextFontFit.h"
#include "ui/DevicePath.h"
#include "ui/Font.h"
#include "ui/GlyphOutline.h"

namespace {

constexpr size_t kMaxDensePoints = 100000;
// Radians per degree as the stored angles have always been turned.
constexpr double kRadiansPerDegree = 0.01745328888888889;

// NaN gives 0 and values outside the range give the nearest end. The tests come before the cast
// because converting an out-of-range double to an integer is undefined.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// BuildFigureLines and BuildFigures both end a figure by this test. They must keep sharing it,
// since the figure lines hold indices into the list that the other method builds.
bool ClosesFigure(uint8_t type) { return type == 3 || type == 5; }


}  // namespace

// The text "a\r\nb\rc" gives the two lines "a" and "bc". A line feed with no carriage return
// before it stays in the line as an ordinary byte, and a text ending in the pair gets an empty
// last line.
std::vector<std::string> QonYSplitTextLines(const char* text) {
  // One line exists from the start, so even a null or empty text gives one empty line. MakeOutline
  // relies on this when it looks at the front line.
  std::vector<std::string> lines(1);
  if (!text) return lines;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') {
      if (p[1] == '\n') {
        lines.emplace_back();
        ++p;
      }
      continue;
    }
    if (*p == '\t') {
      lines.back().append(8, ' ');
      continue;
    }
    lines.back().push_back(*p);
  }
  return lines;
}

QonYTextMaker2::QonYTextMaker2() = default;

// The members are listed by hand, so a new one must be added here or copies lose it. The texture
// is cloned instead of sharing the pointer, because each maker deletes its own in the destructor.
QonYTextMaker2::QonYTextMaker2(const QonYTextMaker2& o)
    : QonYTextMaker(o),
      heightMode(o.heightMode),
      designHeight(o.designHeight),
      layoutScale(o.layoutScale),
      outlineValue(o.outlineValue),
      outlineFactor(o.outlineFactor),
      outlineWidth(o.outlineWidth),
      frameRect(o.frameRect),
      lineCount(o.lineCount),
      lineHeight(o.lineHeight),
      sourceWidth(o.sourceWidth),
      sourceHeight(o.sourceHeight),
      layoutRectSet(o.layoutRectSet),
      layoutRect(o.layoutRect),
      charSet(o.charSet),
      angle(o.angle),
      alignment(o.alignment),
      oversample(o.oversample),
      fillMode(o.fillMode),
      shape(o.shape),
      pathWidth(o.pathWidth),
      pathHeight(o.pathHeight),
      refWidth(o.refWidth),
      refHeight(o.refHeight),
      pathPoints(o.pathPoints),
      pathTypes(o.pathTypes),
      pathCount(o.pathCount),
      figures(o.figures),
      figureLines(o.figureLines),
      fittedHeight(o.fittedHeight) {
  std::copy_n(o.outlineColour, 4, outlineColour);
  std::copy_n(o.outlineBox, 4, outlineBox);
  std::copy_n(o.rotatedCentre, 2, rotatedCentre);
  std::copy_n(o.rotatedOrigin, 2, rotatedOrigin);
  std::copy_n(o.layoutRectD, 4, layoutRectD);
  for (int i = 0; i < 4; ++i) std::copy_n(o.corner[i], 4, corner[i]);
  if (o.texture) SetTexture(o.texture);
}

QonYTextMaker2::~QonYTextMaker2() { SetTexture(nullptr); }

// The maker owns the clone and gives it up through DeleteSelf. Null just drops the current texture
// and counts as success; false means the clone failed and no texture is held.
bool QonYTextMaker2::SetTexture(QonZTccb* image) {
  if (texture) {
    texture->DeleteSelf();
    texture = nullptr;
  }
  if (!image) return true;
  texture = image->Clone(-1, 0, nullptr);
  return texture != nullptr;
}

void QonYTextMaker2::SetSize(int32_t width, int32_t height) {
  QonYTextMaker::SetSize(width, height);
  RecomputeOutlineWidth();
}

// The width follows the font height but is at least 3. With the factor 0.002 a height of 320 gives
// 0.64, cut to 0 and raised to 3, while 7200 gives 14. Writing logFont.height directly does not
// update it; SetSize does.
void QonYTextMaker2::RecomputeOutlineWidth() {
  outlineWidth = std::max(3, Trunc(logFont.height * outlineFactor));
}

// Reads the double form of the rectangle, not layoutRect, and cuts each side toward zero.
QonZRect QonYTextMaker2::GetLayoutRect() const {
  return QonZRect(Trunc(layoutRectD[0]), Trunc(layoutRectD[1]), Trunc(layoutRectD[2]), Trunc(layoutRectD[3]));
}

QonZRect QonYTextMaker2::GetInnerRect() const { return frameRect.IsEmpty() ? textRect : frameRect; }

QonZRect QonYTextMaker2::GetDrawRect() const {
  const QonZRect l = GetLayoutRect();
  return l.IsEmpty() ? GetInnerRect() : l;
}

// Both forms are set together, because GetLayoutRect and GetDrawRect look only at the doubles.
void QonYTextMaker2::SetLayoutRect(const QonZRect& r) {
  layoutRectSet = 1;
  layoutRect = r;
  layoutRectD[0] = r.left;
  layoutRectD[1] = r.top;
  layoutRectD[2] = r.right;
  layoutRectD[3] = r.bottom;
}

// The count is reset along with the arrays, since the figure walks index the arrays by pathCount.
void QonYTextMaker2::ClearOutline() {
  pathPoints.clear();
  pathTypes.clear();
  pathCount = 0;
  figures.clear();
  figureLines.clear();
}

// The text is laid out upright at the fitted height, its path is fetched, and the points are then
// bent, moved, turned and moved back in place. The figure lines need the upright points and the
// figure boxes need the final ones, so the two index steps stand at opposite ends of the build.
int32_t QonYTextMaker2::MakeOutline(plat::Size* measure, const char* text, int32_t keepExtent) {
  // 1. Lines, in the drawing layer's UTF-8.
  std::vector<std::string> lines = QonYSplitTextLines(text);
  const bool firstNonEmpty = !lines.front().empty();
  // The code page is judged once for the whole text, so a short line is not judged apart from the
  // rest. A line that cannot be converted keeps its bytes.
  if (text && QonYTextCodePage(text) != 65001) {
    for (std::string& l : lines) {
      std::string u;
      if (QonYTextToUtf8(l, &u)) l = u;
    }
  }
  lineCount = static_cast<int32_t>(lines.size());
  // Every failure leaves through here, so a failed build leaves no points or figures of an earlier
  // one behind. The line count is already that of the new text.
  auto fail = [&] {
    ClearOutline();
    refWidth = refHeight = 0;
    pathWidth = pathHeight = 0;
    return 0;
  };

  // 2. A memory context of the display.
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory(nullptr);
  if (!dc) return fail();
  dc->SetBkMode(plat::kTransparent);

  // 3. The measure at 320 tenths of a point.
  if (measure) {
    *measure = plat::Size{0, 0};
    std::shared_ptr<plat::Font> small = QonYMakeTextFont(logFont, charSet, kSmallestHeight);
    if (!small) return fail();
    dc->SelectFont(small);
    dc->BeginPath();
    int32_t h = 0;
    // The first line with a positive height sets the row step, so empty lines at the start do not
    // collapse the rows.
    for (const std::string& l : lines) {
      h = dc->GetTextExtent(l).cy;
      if (h > 0) break;
    }
    for (size_t i = 0; i < lines.size(); ++i) dc->TextOut(0, static_cast<int32_t>(i) * h, lines[i]);
    dc->EndPath();
    // A call without arrays gives the number of points, and the second call fills them. The path
    // members serve only as scratch space here and are overwritten in step 6.
    const int32_t n = dc->GetPath(nullptr, nullptr, 0);
    if (n < 0) return fail();
    pathPoints.assign(static_cast<size_t>(n), plat::Point{});
    pathTypes.assign(static_cast<size_t>(n), 0);
    pathCount = n > 0 ? dc->GetPath(pathPoints.data(), pathTypes.data(), n) : 0;
    if (pathCount < 0) return fail();
    for (int32_t i = 0; i < pathCount; ++i) {
      measure->cx = std::max(measure->cx, pathPoints[size_t(i)].x);
      measure->cy = std::max(measure->cy, pathPoints[size_t(i)].y);
    }
  }

  // 4. Fit into the limit; the font shrinks for the widest line, the
  // tallest line and for the height of all lines together.
  QonYFittedTextFont fit;
  // The fitted font stays selected in the context, so the layout below draws with the same font
  // that gave the widths.
  if (!QonYFitTextFont(*dc, logFont, charSet, lines, lineCount, kNominalHeight, kLimit, kSmallestHeight, &fit))
    return fail();
  const int32_t height = fit.height, maxW = fit.maxWidth, maxH = fit.maxHeight;
  const std::vector<int32_t>& widths = fit.widths;
  fittedHeight = height;

  // 5. Layout.
  dc->BeginPath();
  for (size_t i = 0; i < lines.size(); ++i) {
    // Rows are spaced by the tallest line, which lets BuildFigureLines find a figure's row later
    // by dividing by the same number.
    const int32_t y = static_cast<int32_t>(i) * maxH;
    if (alignment == 0)
      dc->TextOut(0, y, lines[i]);
    else if (alignment == 1)
      dc->TextOut(std::max(0, (maxW - widths[i]) / 2), y, lines[i]);
    else if (alignment == 2)
      dc->TextOut(maxW - widths[i], y, lines[i]);
  }
  dc->EndPath();

  // 6. The path.
  const int32_t n = dc->GetPath(nullptr, nullptr, 0);
  if (n < 0) return fail();
  pathPoints.assign(static_cast<size_t>(n), plat::Point{});
  pathTypes.assign(static_cast<size_t>(n), 0);
  const int32_t got = n > 0 ? dc->GetPath(pathPoints.data(), pathTypes.data(), n) : 0;
  // More points than the arrays were sized for counts as a failure too.
  if (got < 0 || got > n) return fail();
  pathCount = got;
  pathPoints.resize(size_t(got));
  pathTypes.resize(size_t(got));
  dc->SelectFont(nullptr);
  dc.reset();

  // 7, 8.
  lineHeight = maxH;
  // Must run before the envelope and the rotation, while a figure's top still tells its row.
  BuildFigureLines();
  int32_t mx = 0, my = 0;
  for (const plat::Point& p : pathPoints) {
    mx = std::max(mx, p.x);
    my = std::max(my, p.y);
  }
  // The reference extent must be set before ApplyShape, which builds its curves from it.
  pathWidth = refWidth = mx;
  pathHeight = refHeight = my;

  // 9. Envelope.
  if (shape != -1) {
    ApplyShape(shape);
    // Cleared only after the bend has used it. It stays 0 unless keepExtent puts the built width
    // there.
    refWidth = 0;
  }

  // 10. To the origin, unless the first line is empty.
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  if (pathCount > 0) {
    // With an empty first line the points are not moved, so the blank rows above the text remain
    // part of its height. The minimum then starts at 0 and drops only for negative coordinates.
    if (firstNonEmpty) {
      minX = pathPoints[0].x;
      minY = pathPoints[0].y;
      for (const plat::Point& p : pathPoints) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
      }
      for (plat::Point& p : pathPoints) {
        p.x -= minX;
        p.y -= minY;
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
      }
      minX = minY = 0;
    } else {
      for (const plat::Point& p : pathPoints) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
      }
    }
  }

  // 11.
  sourceWidth = maxX - minX;
  sourceHeight = maxY - minY;
  outlineBox[0] = outlineBox[1] = 0;
  // Taken from the unscaled source size, which is why step 14, 15 scales this box by its own
  // multiplication.
  outlineBox[2] = sourceWidth * 0.05;
  outlineBox[3] = sourceHeight * 0.05;
  rotatedOrigin[0] = rotatedOrigin[1] = 0;
  rotatedCentre[0] = sourceWidth * 0.5;
  rotatedCentre[1] = sourceHeight * 0.5;

  // 12. Rotation.
  if (angle == 90.0 && minX == 0 && minY == 0) {
    for (plat::Point& p : pathPoints) p = plat::Point{maxY - p.y, p.x};
    rotatedCentre[0] = maxY * 0.5;
    rotatedCentre[1] = maxX * 0.5;
    std::swap(maxX, maxY);
  } else if (angle != 0.0) {
    // The factor equals 3.141592 / 180, a little below the exact one. Another value could shift
    // cut coordinates by a unit against outlines built before.
    const double a = angle * kRadiansPerDegree;
    auto turn = [a](double x, double y, double* ox, double* oy) {
      const double r = std::sqrt(x * x + y * y);
      const double t = std::atan2(y, x);
      *ox = r * std::cos(t + a);
      *oy = r * std::sin(t + a);
    };
    minX = minY = maxX = maxY = 0;
    for (plat::Point& p : pathPoints) {
      // The squares are summed in 64 bits: at (40000, 40000) the sum is 3200000000, more than a
      // signed 32-bit number holds.
      const int64_t sq = int64_t{p.x} * p.x + int64_t{p.y} * p.y;
      const double r = std::sqrt(static_cast<double>(sq));
      const double t = std::atan2(static_cast<double>(p.y), static_cast<double>(p.x));
      p = plat::Point{Trunc(r * std::cos(t + a)), Trunc(r * std::sin(t + a))};
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    // The origin and the centre take the same turn as the points, and the same move below, so they
    // keep their place relative to the outline.
    turn(rotatedOrigin[0], rotatedOrigin[1], &rotatedOrigin[0], &rotatedOrigin[1]);
    turn(rotatedCentre[0], rotatedCentre[1], &rotatedCentre[0], &rotatedCentre[1]);
  }

  // 13.
  if (minX != 0 || minY != 0) {
    for (plat::Point& p : pathPoints) {
      p.x -= minX;
      p.y -= minY;
    }
    rotatedOrigin[0] -= minX;
    rotatedOrigin[1] -= minY;
    rotatedCentre[0] -= minX;
    rotatedCentre[1] -= minY;
  }

  // 14, 15. Back to the design height arithmetically.
  for (int i = 0; i < 2; ++i) {
    rotatedOrigin[i] *= 0.05;
    rotatedCentre[i] *= 0.05;
  }
  textRect = QonZRect(0, 0, (maxX - minX) / 20, (maxY - minY) / 20);
  // A smaller fitted font is scaled up to the size the nominal height would give. At a fitted
  // height of 3600 the factor is 2, so an extent of 10000 units gives a text rectangle 1000 wide.
  // The points themselves stay at the fitted height.
  if (fittedHeight != kNominalHeight) {
    const double f = double(kNominalHeight) / fittedHeight;
    textRect = QonZRect(0, 0, Trunc((maxX - minX) * f * 0.05), Trunc((maxY - minY) * f * 0.05));
    sourceWidth = Trunc(sourceWidth * f);
    sourceHeight = Trunc(sourceHeight * f);
    for (double& v : outlineBox) v *= f;
    for (int i = 0; i < 2; ++i) {
      rotatedOrigin[i] *= f;
      rotatedCentre[i] *= f;
    }
  }

  // 16 to 18.
  pathWidth = maxX - minX;
  pathHeight = maxY - minY;
  if (keepExtent) {
    refWidth = pathWidth;
    refHeight = pathHeight;
  }
  // Runs last because the boxes must describe the points as they finally lie.
  BuildFigures();
  // Mode 1 is set by LoadFontBlock and makes this one build take its fitted height as the design
  // height. Mode 2 then keeps that value in later builds. A design height of 3600 gives a scale of
  // 0.5.
  if (heightMode == 1) designHeight = fittedHeight;
  layoutScale = designHeight / 7200.0;
  heightMode = 2;
  return 1;
}

namespace {

// The box of the figure being walked.
struct FigureBox {
  int32_t l = 0, t = 0, r = 0, b = 0;
  void Start(const plat::Point& p) {
    l = r = p.x;
    t = b = p.y;
  }
  // Start must have set the box first. As left never exceeds right, nor top bottom, one point can
  // move at most one side in each direction.
  void Add(const plat::Point& p) {
    if (p.x < l)
      l = p.x;
    else if (p.x > r)
      r = p.x;
    if (p.y < t)
      t = p.y;
    else if (p.y > b)
      b = p.y;
  }
};

}  // namespace

void QonYTextMaker2::BuildFigureLines() {
  figureLines.clear();
  if (pathCount < 1) return;
  figureLines.assign(size_t(std::max(lineCount, 1)), QonYTextFigureLine{});
  const int32_t last = static_cast<int32_t>(figureLines.size()) - 1;
  FigureBox box;
  bool starting = true;
  int32_t index = 0;
  for (int32_t i = 0; i < pathCount; ++i) {
    const plat::Point& p = pathPoints[size_t(i)];
    if (starting) {
      box.Start(p);
      starting = false;
    } else {
      box.Add(p);
    }
    if (!ClosesFigure(pathTypes[size_t(i)])) continue;
    int32_t line = lineHeight > 0 ? box.t / lineHeight : 0;
    // Tops above the first row or below the last are given to the nearest line, so the index stays
    // inside the list.
    line = std::clamp(line, 0, last);
    QonYTextFigureLine& e = figureLines[size_t(line)];
    // Only the first and last index are kept, so a line stands for a range of figures. Figures of
    // another line that lie between them in the path fall inside that range as well.
    if (e.first == -1)
      e.first = e.last = index;
    else if (e.first > index)
      e.first = index;
    else if (e.last < index)
      e.last = index;
    ++index;
    starting = true;
  }
}

// Numbers the closed figures in path order, as BuildFigureLines does, so its indices fit this
// list.
void QonYTextMaker2::BuildFigures() {
  figures.clear();
  FigureBox box;
  int32_t start = 0;
  for (int32_t i = 0; i < pathCount; ++i) {
    const plat::Point& p = pathPoints[size_t(i)];
    if (i == start)
      box.Start(p);
    else
      box.Add(p);
    if (!ClosesFigure(pathTypes[size_t(i)])) continue;
    figures.push_back(QonYTextFigureData{start, i, box.l, box.t, box.r + 1, box.b + 1});
    start = i + 1;
  }
}

// Both curves run from left to right, so one fraction of the way along picks matching places on
// each. The divisions are in whole numbers and come first: for a width of 10, 3 * (w / 4) is 6.
bool QonYTextMaker2::GetShapeCurves(int32_t s, int32_t w, int32_t h, std::vector<plat::Point>* top,
                                    std::vector<plat::Point>* bottom) {
  using P = plat::Point;
  switch (s) {
    // A roof: the top edge rises to a peak in the middle over a flat bottom.
    case 0:
      *top = {P{0, h / 2}, P{w / 2, 0}, P{w, h / 2}};
      *bottom = {P{0, h}, P{w, h}};
      return true;
    // Narrow at the top, full width at the bottom.
    case 1:
      *top = {P{w / 4, 0}, P{3 * (w / 4), 0}};
      *bottom = {P{0, h}, P{w, h}};
      return true;
    // Full width at the top, narrow at the bottom.
    case 2:
      *top = {P{0, 0}, P{w, 0}};
      *bottom = {P{w / 4, h}, P{3 * (w / 4), h}};
      return true;
    // Pinched in the middle, where the height shrinks to about a third.
    case 3:
      *top = {P{0, 0}, P{w / 2, h / 3}, P{w, 0}};
      *bottom = {P{0, h}, P{w / 2, 2 * (h / 3)}, P{w, h}};
      return true;
    // Full height at the left, falling to half at the right.
    case 4:
      *top = {P{0, 0}, P{w, h / 2}};
      *bottom = {P{0, h}, P{w, h}};
      return true;
    // Half height at the left, rising to full at the right.
    case 5:
      *top = {P{0, h / 2}, P{w, 0}};
      *bottom = {P{0, h}, P{w, h}};
      return true;
    default:
      return false;
  }
}

std::vector<plat::Point> QonYTextMaker2::DensePolyline(const std::vector<plat::Point>& control) {
  std::vector<plat::Point> out;
  if (control.size() < 2) return out;
  // The walker makes max(|dx|, |dy|) points a segment: count before walking.
  uint64_t total = 0;
  // A segment from (0, 50) to (100, 0) counts 100 points, the larger of the two distances. Two
  // equal control points add none.
  for (size_t i = 1; i < control.size(); ++i) {
    const int64_t dx = std::abs(int64_t{control[i].x} - control[i - 1].x);
    const int64_t dy = std::abs(int64_t{control[i].y} - control[i - 1].y);
    total += uint64_t(std::max(dx, dy));
  }
  if (total > kMaxDensePoints) return out;
  out.reserve(size_t(total));
  for (size_t i = 1; i < control.size(); ++i)
    plat::LineDDA(control[i - 1].x, control[i - 1].y, control[i].x, control[i].y,
                  [&](int32_t x, int32_t y) { out.push_back(plat::Point{x, y}); });
  if (out.size() > kMaxDensePoints) out.clear();
  return out;
}

// A point's x picks one place on each curve and its y blends between the two. In shape 1 at 400 by
// 100 the top has 200 points and the bottom 400. The point (200, 50) picks (199, 0) and (199, 100)
// and lands on (199, 50).
void QonYTextMaker2::ApplyShape(int32_t s) {
  std::vector<plat::Point> topControl, bottomControl;
  if (!GetShapeCurves(s, refWidth, refHeight, &topControl, &bottomControl)) return;
  // The extents are divisors below, so an outline without width or height is left unbent.
  if (pathWidth == 0 || pathHeight == 0) return;
  const std::vector<plat::Point> top = DensePolyline(topControl);
  const std::vector<plat::Point> bottom = DensePolyline(bottomControl);
  if (top.empty() || bottom.empty()) return;
  const int64_t nTop = static_cast<int64_t>(top.size()), nBottom = static_cast<int64_t>(bottom.size());
  for (plat::Point& p : pathPoints) {
    const double u = double(p.x) / pathWidth;
    const double v = double(p.y) / pathHeight;
    // The index is clamped, so a point left of zero uses the curve's first place. The vertical
    // fraction is not, so a point above zero lands beyond the top curve.
    const int64_t it = std::clamp<int64_t>(Trunc(double(nTop - 1) * u), 0, nTop - 1);
    const int64_t ib = std::clamp<int64_t>(Trunc(double(nBottom - 1) * u), 0, nBottom - 1);
    const plat::Point& t = top[size_t(it)];
    const plat::Point& b = bottom[size_t(ib)];
    p = plat::Point{Trunc(t.x * (1 - v) + b.x * v), Trunc(t.y * (1 - v) + b.y * v)};
  }
}
