// Drawing helpers of the calendar pages.
#include "QonBasicLibs/QonY/text/CalendarDrawing.h"

#include <cmath>
#include <vector>

#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "platform/CodePage.h"
#include "ui/EnhMetafile.h"

namespace {

// The product is formed in 64 bits because extent times percent can exceed 32. Division drops the
// fraction: origin 10, extent 333 and 50 percent give 10 + 166 = 176.
int32_t Edge(int32_t origin, int32_t extent, int32_t percent) {
  return int32_t(int64_t(origin) + int64_t(extent) * percent / 100);
}

// Converting a double outside the range of int32_t is undefined in C++, so such values are clamped
// first. The first test is written negated because every comparison with NaN is false.
int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;  // NaN too
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

// All four edges are computed from the parent's origin, not from a width, so neighbouring areas
// that name the same percentage meet without gap or overlap.
QonZRect MapAreaRect(const QonZRect& parent, const QonZRect& pct) {
  const int32_t w = parent.Width(), h = parent.Height();
  return QonZRect(Edge(parent.left, w, pct.left), Edge(parent.top, h, pct.top), Edge(parent.left, w, pct.right),
                  Edge(parent.top, h, pct.bottom));
}

// Takes the offset from the centre and an angle in degrees; with y growing downwards, a positive
// angle turns clockwise. For 90 degrees and offset (10, 0), x comes out near 6e-16 and is set to
// 0, giving (cx, cy + 10). Without that step a tiny negative rest could make the truncation land
// one unit lower.
QonZPoint RotatePointAbout(double cx, double cy, double dx, double dy, double angle) {
  const double a = angle * 0.017453292519943295;
  double x = dx * std::cos(a) - dy * std::sin(a), y = dx * std::sin(a) + dy * std::cos(a);
  if (std::fabs(x) <= 1e-10) x = 0;
  if (std::fabs(y) <= 1e-10) y = 0;
  return QonZPoint{Trunc(cx + x), Trunc(cy + y)};
}

// The corners are truncated to whole units before the box is taken, about a centre that is itself
// a whole number.
QonZRect RotatedBoundingBox(const QonZRect& r, double angle) {
  const int64_t cx = (int64_t(r.right) - r.left) / 2 + r.left, cy = (int64_t(r.bottom) - r.top) / 2 + r.top;
  const QonZPoint corners[4] = {
      RotatePointAbout(double(cx), double(cy), double(r.left - cx), double(r.top - cy), angle),
      RotatePointAbout(double(cx), double(cy), double(r.right - cx), double(r.top - cy), angle),
      RotatePointAbout(double(cx), double(cy), double(r.right - cx), double(r.bottom - cy), angle),
      RotatePointAbout(double(cx), double(cy), double(r.left - cx), double(r.bottom - cy), angle),
  };
  return BoundingRectOfPoints(corners, 4);
}

// The right and bottom edges are the largest coordinates themselves, not one past them, so a
// single point gives a box whose opposite edges coincide.
QonZRect BoundingRectOfPoints(const QonZPoint* p, int32_t n) {
  if (!p || n < 1) return QonZRect();
  QonZRect r(p[0].x, p[0].y, p[0].x, p[0].y);
  for (int32_t i = 1; i < n; ++i) {
    r.left = std::min(r.left, p[i].x), r.right = std::max(r.right, p[i].x);
    r.top = std::min(r.top, p[i].y), r.bottom = std::max(r.bottom, p[i].y);
  }
  return r;
}

// Stretches the fitted rectangle by the factor the turn changed the text box on each axis, about
// its own centre. A box of 100 by 20 that turns into 20 by 100 has factors 0.2 and 5, so a fit of
// 200 by 40 becomes 40 by 200. An empty box would divide by zero and leaves the fit as it is.
QonZRect TurnFitRect(const QonZRect& fit, const QonZRect& box, const QonZRect& turned) {
  if (box.Width() <= 0 || box.Height() <= 0) return fit;
  const double rw = double(turned.Width()) / box.Width(), rh = double(turned.Height()) / box.Height();
  const double cx = fit.left + (int64_t(fit.right) - fit.left) / 2.0, cy = fit.top + (int64_t(fit.bottom) - fit.top) / 2.0;
  const double w = fit.Width() * rw, h = fit.Height() * rh;
  QonZRect out;
  out.SetOriginSize(Trunc(cx - w / 2), Trunc(cy - h / 2), Trunc(w), Trunc(h));
  return out;
}

// Goes through UTF-16, and if either step fails the input bytes are returned unchanged, so callers
// get some text and no error.
std::string CalendarTextToUtf8(const std::string& cp932) {
  std::u16string wide;
  std::string out;
  if (!plat::MultiByteToUtf16(plat::kCodePageShiftJis, cp932.data(), cp932.size(), wide)) return cp932;
  if (!plat::Utf16ToMultiByte(plat::kCodePageUtf8, wide.data(), wide.size(), out, nullptr)) return cp932;
  return out;
}

// Measures and outlines the text in a memory context, turns the points, then replays them on the
// target with the given pen and brush. A reference text, when given, sizes the box in place of the
// text itself. The fit is changed only for a nonzero angle.
bool DrawTextPath(plat::DeviceContext* dc, const std::string& text, const std::shared_ptr<plat::Font>& font,
                  const plat::Pen& pen, const plat::Brush& brush, const std::string* reference, double angle,
                  QonZRect* fit, int32_t* baseline) {
  if (!dc || !font) return false;
  const std::string utf8 = CalendarTextToUtf8(text);
  // 1-2: measure in a memory context of the display.
  std::unique_ptr<plat::DeviceContext> mem = plat::DeviceContext::CreateMemory();
  mem->SelectFont(font);
  mem->SetBkMode(plat::kTransparent);
  plat::Size size = mem->GetTextExtent(reference ? CalendarTextToUtf8(*reference) : utf8);
  // Empty text still needs a line height, so "a" supplies it for a box of zero width.
  if (text.empty() && size.cx == 0 && size.cy == 0) size = plat::Size{0, mem->GetTextExtent("a").cy};
  const QonZRect box(0, 0, size.cx, size.cy);
  // Measured down from the top of the box before any turning.
  if (baseline) *baseline = size.cy - font->Metrics().descent;
  // 4: the text as a path.
  mem->BeginPath();
  if (reference) {
    const plat::Size own = mem->GetTextExtent(utf8);
    // Centres the text in the reference's width: 100 against 60 starts at 20. A wider text starts
    // at a negative x and overhangs on both sides.
    mem->TextOut((size.cx - own.cx) / 2, 0, utf8);
  } else {
    mem->TextOut(0, 0, utf8);
  }
  mem->EndPath();
  // A call with no buffers asks for the number of points; a failure, being negative, counts as an
  // empty path. The arrays get one spare element so they are never empty.
  const int32_t n = std::max(mem->GetPath(nullptr, nullptr, 0), 0);
  std::vector<plat::Point> points(size_t(n) + 1);
  std::vector<uint8_t> types(size_t(n) + 1);
  if (n > 0 && mem->GetPath(points.data(), types.data(), n) != n) return false;
  // 5-6: turned about the box's centre.
  QonZRect turned = box;
  if (angle != 0.0) {
    const int32_t cx = box.left + (box.right - box.left) / 2, cy = box.top + (box.bottom - box.top) / 2;
    // Curve control points are turned like all others, which turns the curve itself, apart from
    // the truncation to whole units.
    for (int32_t i = 0; i < n; ++i) {
      const QonZPoint q = RotatePointAbout(cx, cy, double(points[size_t(i)].x) - cx, double(points[size_t(i)].y) - cy, angle);
      points[size_t(i)] = plat::Point{q.x, q.y};
    }
    turned = RotatedBoundingBox(box, angle);
    if (fit) *fit = TurnFitRect(*fit, box, turned);
  }
  // 7: the corner pixels, then the path.
  const plat::Pen oldPen = dc->SelectPen(plat::WhitePen());
  const plat::Brush oldBrush = dc->SelectBrush(plat::WhiteBrush());
  const int32_t oldBk = dc->SetBkMode(plat::kTransparent);
  // The no-op mode is meant for the corner pixels alone. It has to be put back before the path is
  // painted, or stroke and fill would leave no mark.
  const int32_t oldRop = dc->SetROP2(plat::kR2Nop);
  dc->SetPixel(turned.left, turned.top, 0xFFFFFF);
  dc->SetPixel(turned.right, turned.top, 0xFFFFFF);
  dc->SetPixel(turned.right, turned.bottom, 0xFFFFFF);
  dc->SetPixel(turned.left, turned.bottom, 0xFFFFFF);
  dc->SetROP2(oldRop);
  dc->SelectPen(pen);
  dc->SelectBrush(brush);
  if (n > 0) {
    dc->BeginPath();
    for (int32_t i = 0; i < n;) {
      // The type byte combines the kind of point with a close flag, so the flag is masked off for
      // the comparisons and tested on the raw byte below.
      const uint8_t t = types[size_t(i)] & ~plat::kPtCloseFigure;
      int32_t last = i;
      if (t == plat::kPtMoveTo) {
        dc->MoveTo(points[size_t(i)].x, points[size_t(i)].y);
        ++i;
      } else if (t == plat::kPtBezierTo && i + 2 < n) {
        // A curve takes three entries, two control points and the end point, and its close flag
        // sits on the third, hence last = i + 2.
        dc->PolyBezierTo(&points[size_t(i)], 3);
        last = i + 2;
        i += 3;
      } else {
        dc->LineTo(points[size_t(i)].x, points[size_t(i)].y);
        ++i;
      }
      if (types[size_t(last)] & plat::kPtCloseFigure) dc->CloseFigure();
    }
    dc->EndPath();
    dc->StrokeAndFillPath();
  }
  // The caller's pen, brush and background mode are put back; the failing returns above all happen
  // before the target is touched.
  dc->SelectPen(oldPen);
  dc->SelectBrush(oldBrush);
  dc->SetBkMode(oldBk);
  return true;
}

// Alignment 0 moves the fitted picture to the left edge and 3 stretches it over the whole
// rectangle, ignoring its proportions; values other than 0, 1 and 3 keep the fitted place.
bool PlayMetafileAligned(plat::DeviceContext* dc, QonYCalendarMetafile metafile, const QonZRect* rect,
                         int32_t align) {
  plat::EnhMetaHeader header;
  if (!dc || !rect || !metafile || !plat::GetEnhMetaFileHeader(metafile, &header)) return false;
  const QonZRect bounds(header.bounds.left, header.bounds.top, header.bounds.right, header.bounds.bottom);
  QonZRect fit = FitRectKeepAspect(bounds, *rect);
  if (align == 0) {
    fit.Offset(QonZPoint{rect->left - fit.left, 0});
  } else if (align == 1) {
    // Shifts right by the gap on the left, which reaches the right edge when the fit is centred:
    // 20..80 within 0..100 becomes 40..100.
    fit.Offset(QonZPoint{fit.left - rect->left, 0});
  } else if (align == 3) {
    fit = *rect;
  }
  return plat::PlayEnhMetaFile(dc, metafile, plat::Rect{fit.left, fit.top, fit.right, fit.bottom});
}
