// The path, mapping and saved-state calls of DeviceContext.
#include <algorithm>
#include <cmath>

#include "ui/DeviceContext.h"
#include "ui/EnhMetaRecorder.h"

namespace plat {

namespace {

// Keeps the context's mapping, saved levels and path, and draws, reports or records finished
// paths. Path points enter in device pixels and stay unrounded until GetPath or a stroke rounds
// them with the helper here. The path bracket runs from BeginPath through curves or text to
// EndPath; GetPath and DrawPath refuse a path that is not closed, and DrawPath uses it up. With a
// recorder attached, state changes are also written to it, and drawing stops at the record without
// touching the bitmap.
int32_t RoundToInt(double v) {
  // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. The two bounds are tested before
  // the cast because casting a double outside the int32_t range is undefined.
  const double r = std::floor(v + 0.5);
  if (!(r >= INT32_MIN)) return INT32_MIN;  // also NaN
  return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

}  // namespace

// An id without a case of its own gives the null brush, not an error.
Brush StockBrush(int32_t id) {
  switch (id) {
    case kStockWhiteBrush: return WhiteBrush();
    case kStockBlackBrush: return BlackBrush();
    default: return NullBrush();
  }
}

Pen StockPen(int32_t id) {
  switch (id) {
    case kStockWhitePen: return WhitePen();
    case kStockBlackPen: return BlackPen();
    default: return NullPen();
  }
}

bool DeviceContext::SetWindowOrg(int32_t x, int32_t y, Point* old) {
  if (old) *old = map_.windowOrg;
  map_.windowOrg = Point{x, y};
  if (recorder_) recorder_->Pair(kEmrSetWindowOrgEx, x, y);
  return true;
}

bool DeviceContext::SetViewportOrg(int32_t x, int32_t y, Point* old) {
  if (old) *old = map_.viewportOrg;
  map_.viewportOrg = Point{x, y};
  if (recorder_) recorder_->Pair(kEmrSetViewportOrgEx, x, y);
  return true;
}

// *old is filled before the new extent is tried, so the caller gets the current extent even when
// the call returns false. A refused extent leaves no record.
bool DeviceContext::SetWindowExt(int32_t cx, int32_t cy, Size* old) {
  if (old) *old = map_.windowExt;
  if (!map_.SetWindowExt(Size{cx, cy})) return false;
  if (recorder_) recorder_->Pair(kEmrSetWindowExtEx, cx, cy);
  return true;
}

bool DeviceContext::SetViewportExt(int32_t cx, int32_t cy, Size* old) {
  if (old) *old = map_.viewportExt;
  if (!map_.SetViewportExt(Size{cx, cy})) return false;
  if (recorder_) recorder_->Pair(kEmrSetViewportExtEx, cx, cy);
  return true;
}

// Converts in place. A null array is accepted only together with a count of 0.
bool DeviceContext::LPtoDP(Point* points, int32_t count) const {
  if (count < 0 || (count > 0 && !points)) return false;
  for (int32_t i = 0; i < count; ++i) points[i] = map_.ToDevice(points[i]);
  return true;
}

bool DeviceContext::DPtoLP(Point* points, int32_t count) const {
  if (count < 0 || (count > 0 && !points)) return false;
  for (int32_t i = 0; i < count; ++i) points[i] = map_.ToLogical(points[i]);
  return true;
}

// Returns the new depth, 1 for the first save, which RestoreDC takes as an absolute level; 0 means
// that 1024 levels are already held. The path is not among the saved values, so a restore leaves
// it alone.
int32_t DeviceContext::SaveDC() {
  if (saved_.size() >= 1024) return 0;
  saved_.push_back(Saved{bitmap_, pen_, brush_, font_, textColour_, bkColour_, bkMode_, rop2_, icmMode_,
                         polyFillMode_, position_, clip_, map_, palette_});
  if (recorder_) recorder_->SaveDC();
  return static_cast<int32_t>(saved_.size());
}

// A positive level is absolute, a negative one counts back from the latest save: at depth 3, -1
// gives 3 + 1 - 1 = 3 and -3 gives 1. The restored level and those above it are dropped.
bool DeviceContext::RestoreDC(int32_t level) {
  const int64_t depth = static_cast<int64_t>(saved_.size());
  const int64_t n = level < 0 ? depth + 1 + level : level;
  if (level == 0 || n < 1 || n > depth) return false;
  if (recorder_) recorder_->RestoreDC(level);
  // Moved out first, since the resize below destroys this entry too.
  Saved s = std::move(saved_[static_cast<size_t>(n - 1)]);
  saved_.resize(static_cast<size_t>(n - 1));
  bitmap_ = std::move(s.bitmap);
  pen_ = s.pen;
  brush_ = s.brush;
  font_ = std::move(s.font);
  textColour_ = s.textColour;
  bkColour_ = s.bkColour;
  bkMode_ = s.bkMode;
  rop2_ = s.rop2;
  icmMode_ = s.icmMode;
  polyFillMode_ = s.polyFillMode;
  position_ = s.position;
  clip_ = std::move(s.clip);
  map_ = s.map;
  palette_ = std::move(s.palette);
  return true;
}

std::string DeviceContext::GetTextFace() const {
  std::shared_ptr<Font> font = CurrentFont();
  return font ? font->TextFace() : std::string();
}

// Returns the previous mode. 0 can stand for refusal because neither valid mode has that value.
int32_t DeviceContext::SetPolyFillMode(int32_t mode) {
  if (mode != kAlternate && mode != kWinding) return 0;
  const int32_t old = polyFillMode_;
  polyFillMode_ = mode;
  if (recorder_) recorder_->Value(kEmrSetPolyFillMode, uint32_t(mode));
  return old;
}

bool DeviceContext::BeginPath() {
  double x, y;
  // The start is mapped now, so a later change of the mapping does not move it.
  DevicePoint(position_.x, position_.y, &x, &y);
  path_.Begin(x, y);
  if (recorder_) recorder_->Plain(kEmrBeginPath);
  return true;
}

bool DeviceContext::EndPath() {
  if (!path_.End()) return false;
  if (recorder_) recorder_->Plain(kEmrEndPath);
  return true;
}

bool DeviceContext::AbortPath() {
  path_.Abort();
  if (recorder_) recorder_->Plain(kEmrAbortPath);
  return true;
}

bool DeviceContext::CloseFigure() {
  if (!path_.CloseFigure()) return false;
  if (recorder_) recorder_->Plain(kEmrCloseFigure);
  return true;
}

// Each curve takes three points, two controls and an end, and starts where the previous one ended,
// the first at position_. The points go into the open path if there is one, else they are recorded
// or drawn at once.
bool DeviceContext::PolyBezierTo(const Point* points, int32_t count) {
  if (!points || count <= 0 || count % 3 != 0) return false;
  if (recorder_) {
    std::vector<Point> all(points, points + count);
    // Puts the current position directly ahead of the points, at index -1 of the pointer passed
    // below.
    all.insert(all.begin(), position_);
    recorder_->Poly(kEmrPolyBezierTo, map_, all.data() + 1, count, pen_.style == kPenNull ? 0 : pen_.width,
                    path_.Recording());
    // The record's bounds take in the start point too.
    if (!path_.Recording()) {
      position_ = points[count - 1];
      return true;
    }
  }
  if (path_.Recording()) {
    for (int32_t i = 0; i < count; i += 3) {
      FlatPoint p[3];
      for (int k = 0; k < 3; ++k) DevicePoint(points[i + k].x, points[i + k].y, &p[k].x, &p[k].y);
      if (!path_.BezierTo(p[0], p[1], p[2])) return false;
    }
    position_ = points[count - 1];
    return true;
  }
  // Drawn at once: the curves as a path of their own, stroked.
  DevicePath own;
  // Using a separate path leaves path_ untouched, so a closed path still waiting to be drawn
  // survives this call.
  double x, y;
  DevicePoint(position_.x, position_.y, &x, &y);
  own.Begin(x, y);
  for (int32_t i = 0; i < count; i += 3) {
    FlatPoint p[3];
    for (int k = 0; k < 3; ++k) DevicePoint(points[i + k].x, points[i + k].y, &p[k].x, &p[k].y);
    own.BezierTo(p[0], p[1], p[2]);
  }
  own.End();
  // Moves even when there is no bitmap to draw on and the call returns false.
  position_ = points[count - 1];
  FlatFigures flat;
  if (!bitmap_ || !own.Flatten(&flat)) return false;
  for (const auto& f : flat.figures)
    for (size_t k = 0; k + 1 < f.size(); ++k)
      StrokeDevice(Point{RoundToInt(f[k].x), RoundToInt(f[k].y)}, Point{RoundToInt(f[k + 1].x), RoundToInt(f[k + 1].y)});
  return true;
}

// With either array null only the count is returned, so a caller can ask for the size first. A
// size that is too small gives -1 with nothing written. The path is kept.
int32_t DeviceContext::GetPath(Point* points, uint8_t* types, int32_t size) const {
  if (path_.GetState() != DevicePath::State::kClosed) return -1;
  const std::vector<PathPoint>& p = path_.Points();
  const int64_t count = static_cast<int64_t>(p.size());
  if (!points || !types) return static_cast<int32_t>(count);
  if (size < count) return -1;
  for (int64_t i = 0; i < count; ++i) {
    double x, y;
    // Uses the mapping in force now, which may differ from the one the points were recorded under.
    map_.ToLogical(p[i].x, p[i].y, &x, &y);
    points[i] = Point{RoundToInt(x), RoundToInt(y)};
    types[i] = p[i].type;
  }
  return static_cast<int32_t>(count);
}

bool DeviceContext::PathText(int32_t x, int32_t y, std::string_view text) {
  std::shared_ptr<Font> font = CurrentFont();
  if (!font) return false;
  // Logical positions in 64 bits: the pen may run far to the right.
  const int64_t baseline = int64_t{y} + font->Metrics().ascent;
  int64_t pen = x;
  GlyphOutline outline;
  bool ok = true;
  // y is the top of the text, the baseline lying one ascent below. A character without an outline
  // only moves the pen on.
  for (char32_t c : DecodeUtf8(text)) {
    if (!font->GetGlyphOutline(c, &outline)) {
      pen += font->Advance(c);
      continue;
    }
    const auto at = [&](size_t i, double* dx, double* dy) {
      const double lx = double(pen + outline.points[i].x), ly = double(baseline + outline.points[i].y);
      map_.ToDevice(lx, ly, dx, dy);
    };
    const size_t n = outline.points.size();
    for (size_t i = 0; i < n && ok; ++i) {
      // The close mark shares the byte with the point's kind and is masked off before comparing.
      const uint8_t kind = outline.types[i] & ~kPtCloseFigure;
      double dx, dy;
      at(i, &dx, &dy);
      if (kind == kPtMoveTo) {
        ok = path_.MoveTo(dx, dy);
      } else if (kind == kPtBezierTo && i + 2 < n) {
        FlatPoint p[3];
        for (size_t k = 0; k < 3; ++k) at(i + k, &p[k].x, &p[k].y);
        ok = path_.BezierTo(p[0], p[1], p[2]);
        // With the loop's own step this passes all three points. It also leaves i on the curve's
        // end point, whose close mark is the one tested below.
        i += 2;
      } else {
        ok = path_.LineTo(dx, dy);
      }
      if (ok && (outline.types[i] & kPtCloseFigure)) ok = path_.CloseFigure();
    }
    pen += outline.advance;
  }
  // The text leaves the current position where it was.
  double px, py;
  DevicePoint(position_.x, position_.y, &px, &py);
  // Stores no point by itself; it only sets where the next line or curve would start.
  path_.MoveTo(px, py);
  return ok;
}

bool DeviceContext::DrawPath(bool fill, bool stroke) {
  if (path_.GetState() != DevicePath::State::kClosed) return false;
  if (recorder_) {
    recorder_->DrawPath(fill && stroke ? kEmrStrokeAndFillPath : fill ? kEmrFillPath : kEmrStrokePath, path_,
                        pen_.style == kPenNull ? 0 : pen_.width);
    path_.Abort();
    return true;
  }
  FlatFigures flat;
  const bool flattened = path_.Flatten(&flat);
  // The flat copy is all that drawing needs, so the path is discarded here whether or not
  // flattening succeeded.
  path_.Abort();
  if (!bitmap_ || !flattened) return false;
  if (fill && brush_.style != kBrushNull && rop2_ != kR2Nop) {
    const uint32_t stored = bitmap_->Layout().Encode(ColorRefToXrgb(brush_.colour));
    FillFigures(flat, polyFillMode_, bitmap_->Bounds(), [&](int32_t row, int32_t left, int32_t right) {
      FillClipped(Rect{left, row, right, row + 1}, stored, rop2_);
    });
  }
  // Stroked after the fill so that the outline lies on top of it. Points are rounded once each, so
  // neighbouring pieces meet at the same pixel.
  if (stroke && pen_.style != kPenNull) {
    for (size_t i = 0; i < flat.figures.size(); ++i) {
      const auto& f = flat.figures[i];
      std::vector<Point> q(f.size());
      for (size_t k = 0; k < f.size(); ++k) q[k] = Point{RoundToInt(f[k].x), RoundToInt(f[k].y)};
      for (size_t k = 0; k + 1 < q.size(); ++k) StrokeDevice(q[k], q[k + 1]);
      // Filling treats every figure as closed, but a closing line is stroked only where the figure
      // has its close mark.
      if (flat.closed[i] && q.size() > 1) StrokeDevice(q.back(), q.front());
    }
  }
  return true;
}

bool DeviceContext::FillPath() { return DrawPath(true, false); }
bool DeviceContext::StrokePath() { return DrawPath(false, true); }
bool DeviceContext::StrokeAndFillPath() { return DrawPath(true, true); }

}  // namespace plat
