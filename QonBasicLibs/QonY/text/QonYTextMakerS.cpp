// The metallic text maker.
#include "QonBasicLibs/QonY/text/QonYTextMakerS.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "QonBasicLibs/QonY/text/QonYTextBytes.h"
#include "QonBasicLibs/QonY/text/QonYTextFontFit.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"

namespace {

// Drops the fraction toward zero, so -2.7 becomes -2, unlike rounding down.
int32_t Trunc(double v) { return QonZSaturateToInt(std::trunc(v)); }


}  // namespace

// Counts CR LF pairs, plus one if text follows the last pair. "A" CR LF "B" gives 2 and "A" CR LF
// gives 1. A lone CR is ignored, while a lone LF counts as text. Null and empty text give 0, which
// makes Make return early.
int32_t QonYCountMetalLines(const char* text) {
  if (!text) return 0;
  int32_t pairs = 0;
  bool after = false;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\r' && p[1] == '\n') {
      ++pairs;
      after = false;
      ++p;
    } else if (*p != '\r') {
      after = true;
    }
  }
  return pairs + (after ? 1 : 0);
}

QonYTextMakerS::QonYTextMakerS() = default;

QonYTextMakerS::QonYTextMakerS(const QonYTextMakerS& o)
    : QonYTextToMetal(o),
      QonYTextMakerTccbTool(o),
      QonYTextOutlineInfo(o),
      designHeight(o.designHeight),
      layoutScale(o.layoutScale),
      lineCount(o.lineCount),
      lineHeight(o.lineHeight),
      fittedHeight(o.fittedHeight),
      layoutRectSet(o.layoutRectSet),
      layoutRect(o.layoutRect),
      heightMode(o.heightMode),
      charSet(o.charSet),
      oversample(o.oversample),
      alignment(o.alignment),
      shape(o.shape),
      pathWidth(o.pathWidth),
      pathHeight(o.pathHeight),
      refWidth(o.refWidth),
      refHeight(o.refHeight),
      figures(o.figures),
      edgeStyle(o.edgeStyle) {
  std::copy_n(o.layoutRectD, 4, layoutRectD);
  std::copy_n(o.edgeColour, 4, edgeColour);
  // Entry by entry through the indexed access (which only moves the list's
  // cached position).
  auto& lines = const_cast<QonYTextFigureLineList&>(o.figureLines);
  const int32_t n = lines.GetCount();
  // The entries must exist before the loop, because GetAt is used to assign into them.
  figureLines.AppendEmpty(n);
  for (int32_t i = 0; i < n; ++i)
    if (const QonYTextFigureLine* l = lines.GetAt(i)) *figureLines.GetAt(i) = *l;
}

QonYTextMakerS::~QonYTextMakerS() {
  figures.clear();
  figureLines.RemoveAll();
}

// The caller owns the copy. Null is returned when memory for the object itself cannot be had.
QonYTextMakerS* QonYTextMakerS::Clone() const { return new (std::nothrow) QonYTextMakerS(*this); }

void QonYTextMakerS::GetLayoutRect(QonZRect* out) const {
  if (out)
    *out = QonZRect(Trunc(layoutRectD[0]), Trunc(layoutRectD[1]), Trunc(layoutRectD[2]), Trunc(layoutRectD[3]));
}

void QonYTextMakerS::GetTextRect(QonZRect* out) const {
  if (out) *out = textRect;
}

// Prefers the layout rectangle, but only if it still has a size after truncation. One from 0.2 to
// 0.9 shrinks to 0 to 0, and the text rectangle is used instead.
void QonYTextMakerS::GetDrawRect(QonZRect* out) const {
  QonZRect l;
  GetLayoutRect(&l);
  if (l.right > l.left && l.bottom > l.top) {
    if (out) *out = l;
  } else {
    GetTextRect(out);
  }
}

// Keeps the integer and the double form of the rectangle equal; the getters read the doubles.
void QonYTextMakerS::SetLayoutRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  layoutRectSet = 1;
  layoutRect = QonZRect(left, top, right, bottom);
  layoutRectD[0] = left;
  layoutRectD[1] = top;
  layoutRectD[2] = right;
  layoutRectD[3] = bottom;
}

void QonYTextMakerS::SetLayoutRectD(const QonZVector2& topLeft, const QonZVector2& bottomRight) {
  layoutRectD[0] = topLeft.x;
  layoutRectD[1] = topLeft.y;
  layoutRectD[2] = bottomRight.x;
  layoutRectD[3] = bottomRight.y;
  // Refreshes the integer copy from the doubles just stored, truncating their fractions.
  GetLayoutRect(&layoutRect);
}

void QonYTextMakerS::GetLayoutRectD(QonZVector2* topLeft, QonZVector2* bottomRight) const {
  if (topLeft) *topLeft = QonZVector2(layoutRectD[0], layoutRectD[1]);
  if (bottomRight) *bottomRight = QonZVector2(layoutRectD[2], layoutRectD[3]);
}

// Expresses the line height in 360ths of the fitted font height, rounded up. A line height of 1150
// over a font height of 1000 gives 414. The small subtraction keeps floating-point noise from
// lifting an exact result to the next integer.
int32_t QonYTextMakerS::GetLineSpacing() const {
  const double v = std::ceil(double(lineHeight) / double(fittedHeight) * 360 - 1e-10);
  return QonZSaturateToInt(v);
}

// Accepts 0 to 3; any other value returns false and leaves the current style.
bool QonYTextMakerS::SetEdgeStyle(uint8_t style) {
  if (style > 3) return false;
  edgeStyle = style;
  return true;
}

// Bends the outline between a top and a bottom curve. The horizontal share u picks a point on each
// curve, and the vertical share v blends the two. It needs pathWidth, pathHeight and the reference
// size of the unwarped outline, so Make sets them beforehand.
void QonYTextMakerS::ApplyEnvelope(int32_t s) {
  // Only the six defined envelopes warp.
  if (s < 0 || s > 5) return;
  std::vector<plat::Point> topControl, bottomControl;
  if (!QonYTextMaker2::GetShapeCurves(s, refWidth, refHeight, &topControl, &bottomControl)) return;
  if (pathWidth == 0 || pathHeight == 0) return;
  const std::vector<plat::Point> top = QonYTextMaker2::DensePolyline(topControl);
  const std::vector<plat::Point> bottom = QonYTextMaker2::DensePolyline(bottomControl);
  // A list the walker could not make has no entry to read.
  if (top.empty() || bottom.empty()) return;
  const int64_t nTop = int64_t(top.size()), nBottom = int64_t(bottom.size());
  const int32_t n = GetPoints() ? GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const plat::Point p = GetPoint(i);
    const double u = double(p.x) / pathWidth, v = double(p.y) / pathHeight;
    // With 101 curve points and u = 0.25 the index is 25. The clamp covers points lying outside
    // the measured extent.
    const int64_t it = std::clamp<int64_t>(Trunc(double(nTop - 1) * u), 0, nTop - 1);
    const int64_t ib = std::clamp<int64_t>(Trunc(double(nBottom - 1) * u), 0, nBottom - 1);
    const plat::Point& t = top[size_t(it)];
    const plat::Point& b = bottom[size_t(ib)];
    SetPoint(i, Trunc(t.x * (1 - v) + b.x * v), Trunc(t.y * (1 - v) + b.y * v));
  }
}

// Assigns each closed figure to a text line by its topmost point and records the first and last
// figure index of the line. Figures are numbered in the order in which they close, just as
// RebuildFigures stores them, so the indexes fit that list.
void QonYTextMakerS::GroupFigureLines(int32_t layoutOffsetY) {
  figureLines.RemoveAll();
  figureLines.AppendEmpty(lineCount);
  const int32_t n = GetPoints() ? GetCount() : 0;
  int32_t figure = 0, minY = 0;
  bool start = true;
  for (int32_t i = 0; i < n; ++i) {
    const plat::Point p = GetPoint(i);
    if (start) {
      minY = p.y;
      start = false;
    }
    minY = std::min(minY, p.y);
    if (GetType(i) & plat::kPtCloseFigure) {
      const int64_t y = int64_t{minY} + layoutOffsetY;
      int32_t line = lineHeight > 0 ? int32_t(std::clamp<int64_t>(y / lineHeight, 0, INT32_MAX)) : 0;
      line = std::clamp(line, 0, std::max(lineCount - 1, 0));
      if (QonYTextFigureLine* l = figureLines.GetAt(line)) {
        if (l->first == -1 || l->first > figure) l->first = figure;
        if (l->last < figure) l->last = figure;
      }
      ++figure;
      start = true;
    }
  }
}

// Stores the point range and bounding box of each closed figure. Points after the last closing
// flag form no figure and are left out.
void QonYTextMakerS::RebuildFigures() {
  figures.clear();
  const int32_t n = GetPoints() ? GetCount() : 0;
  QonYTextFigureData f;
  bool start = true;
  for (int32_t i = 0; i < n; ++i) {
    const plat::Point p = GetPoint(i);
    if (start) {
      f = QonYTextFigureData{i, i, p.x, p.y, p.x, p.y};
      start = false;
    }
    f.left = std::min(f.left, p.x);
    f.top = std::min(f.top, p.y);
    f.right = std::max(f.right, p.x);
    f.bottom = std::max(f.bottom, p.y);
    if (GetType(i) & plat::kPtCloseFigure) {
      f.last = i;
      // Right and bottom become exclusive, so even a figure with no width has a box one unit wide.
      f.right += 1;
      f.bottom += 1;
      figures.push_back(f);
      start = true;
    }
  }
}

// Builds the outline from the text and returns 1, or returns 0 when there is no line, context,
// fitting font or path. The line count and the path extent have already been changed by then, even
// when the old points remain.
int32_t QonYTextMakerS::Make(const char* text, int32_t updateReference) {
  // 1. Lines.
  lineCount = QonYCountMetalLines(text);
  std::vector<std::string> lines = QonYSplitTextLines(text);
  // The split list is cut or padded to the counted lines, so that both agree in the fitting and
  // drawing steps.
  lines.resize(size_t(std::max(lineCount, 0)));
  // Code page 65001 is UTF-8, which needs no conversion. A line that fails to convert keeps its
  // bytes.
  if (text && QonYTextCodePage(text) != 65001) {
    for (std::string& l : lines) {
      std::string u;
      if (QonYTextToUtf8(l, &u)) l = u;
    }
  }
  // 2.-4. The font description and a memory context of the display.
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory(nullptr);
  pathWidth = pathHeight = 0;
  if (!dc || lineCount < 1) return 0;
  dc->SetBkMode(plat::kTransparent);

  // 5. Fit: the font shrinks for the widest line, the tallest line and the
  // height of all lines together.
  QonYFittedTextFont fit;
  if (!QonYFitTextFont(*dc, logFont, charSet, lines, lineCount, kDesignHeight, kLimit, kSmallestHeight, &fit))
    return 0;
  const int32_t height = fit.height, maxW = fit.maxWidth, maxH = fit.maxHeight;
  const std::vector<int32_t>& widths = fit.widths;
  dc->BeginPath();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t y = static_cast<int32_t>(i) * maxH;
    int32_t x = 0;
    // Alignment 1 centres and 2 sets flush right, each against the widest line. A line of 500 in a
    // width of 900 starts at 200 when centred.
    if (alignment == 1)
      x = std::max(0, (maxW - widths[i]) / 2);
    else if (alignment == 2)
      x = maxW - widths[i];
    dc->TextOut(x, y, lines[i]);
  }
  dc->EndPath();
  dc->SelectFont(nullptr);

  // 6. The path; an empty one keeps the previous outline.
  if (dc->GetPath(nullptr, nullptr, 0) < 1) return 0;
  if (!LoadFromDC(*dc)) return 0;
  // Where the laid-out outline's top now lies.
  const int64_t loadShiftY = GetOriginShiftY();
  fittedHeight = height;
  lineHeight = maxH;

  // 7. The morph and the extent.
  ApplyMorph();
  // Measured after the morph and before the envelope, which divides by this extent.
  GetBounds(&pathWidth, &pathHeight);
  refWidth = pathWidth;
  refHeight = pathHeight;

  // 8. The envelope.
  QonZRect bounds;
  const bool warped = shape >= 0 && shape <= 5;
  if (warped) {
    ApplyEnvelope(shape);
    GetBounds(&bounds.right, &bounds.bottom, &bounds.left, &bounds.top);
  }
  // 9.-10. Lines of figures, then the rotation.
  GroupFigureLines(static_cast<int32_t>(std::clamp<int64_t>(-(loadShiftY + GetOriginShiftY()), INT32_MIN, INT32_MAX)));
  Layout(false, fittedHeight, warped ? &bounds : nullptr);
  // 11.-12.
  GetBounds(&pathWidth, &pathHeight);
  if (updateReference) {
    refWidth = pathWidth;
    refHeight = pathHeight;
  }
  // The boxes must come from the final points, since earlier steps move them.
  RebuildFigures();
  // 13.
  if (heightMode == 1) designHeight = fittedHeight;
  layoutScale = designHeight * (1.0 / 7200);
  heightMode = 2;
  return 1;
}
