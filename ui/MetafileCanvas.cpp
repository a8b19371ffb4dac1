// The drawing side shared by the metafile players.
#include "ui/MetafileCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/EnhMetafile.h"

namespace plat {

namespace {

constexpr int32_t kFine = 16;  // logical units of the destination per pixel during a play
thread_local int32_t t_playDepth = 0;

int32_t ClampRound(double v) {
  if (!(v == v)) return 0;
  const double r = std::floor(v + 0.5);
  if (r <= -1073741824.0) return -1073741824;
  if (r >= 1073741824.0) return 1073741824;
  return static_cast<int32_t>(r);
}

// Control points of an ellipse inside (l, t, r, b) as four cubics.
std::vector<std::pair<double, double>> EllipseBeziers(double l, double t, double r, double b) {
  const double k = 0.5522847498307936;
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  return {{cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry},   {cx - k * rx, cy + ry},
          {cx - rx, cy + k * ry}, {cx - rx, cy},          {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry},
          {cx, cy - ry},          {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy}};
}

}  // namespace

MetaPlayDepth::MetaPlayDepth() { ++t_playDepth; }
MetaPlayDepth::~MetaPlayDepth() { --t_playDepth; }
bool MetaPlayDepth::TooDeep() const { return t_playDepth > kMaxMetafileNesting; }

MetaCanvas::MetaCanvas(DeviceContext* dc, const AxisAffine& outer, const MapState& logical) : dc_(dc), outer_(outer) {
  st_.map = logical;
  Region clip;
  if (dc_->GetClipRegion(&clip)) startClip_ = clip;
  baseDepth_ = dc_->SaveDC();
  dc_->SetMapMode(kMmAnisotropic);
  dc_->SetWindowOrg(0, 0);
  dc_->SetViewportOrg(0, 0);
  dc_->SetWindowExt(kFine, kFine);
  dc_->SetViewportExt(1, 1);
  st_.pen.kind = MetaObject::kPen;
  st_.pen.pen = dc_->CurrentPen();
  st_.brush.kind = MetaObject::kBrush;
  st_.brush.brush = dc_->CurrentBrush();
}

MetaCanvas::~MetaCanvas() {
  if (baseDepth_ > 0) dc_->RestoreDC(baseDepth_);
}

bool MetaCanvas::SetMapMode(int32_t mode) {
  // Units per inch of the fixed modes; y grows upward in them.
  static const struct {
    int32_t mode, window, viewport;
  } kFixed[] = {{2, 254, 96}, {3, 2540, 96}, {4, 100, 96}, {5, 1000, 96}, {6, 1440, 96}};
  for (const auto& f : kFixed) {
    if (f.mode != mode) continue;
    st_.map.mode = kMmAnisotropic;
    st_.map.windowExt = Size{f.window, f.window};
    st_.map.viewportExt = Size{f.viewport, -f.viewport};
    st_.fixedMode = true;
    return true;
  }
  const Size screen{1920, 1080};
  if (!st_.map.SetMode(mode, screen)) return false;
  st_.fixedMode = false;
  return true;
}

void MetaCanvas::SetWindowExt(int32_t cx, int32_t cy) {
  if (!st_.fixedMode) st_.map.SetWindowExt(Size{cx, cy});
}

void MetaCanvas::SetViewportExt(int32_t cx, int32_t cy) {
  if (!st_.fixedMode) st_.map.SetViewportExt(Size{cx, cy});
}

void MetaCanvas::ToDevice(double x, double y, double* dx, double* dy) const {
  double rx, ry;
  st_.map.ToDevice(x, y, &rx, &ry);
  *dx = outer_.ax * rx + outer_.bx;
  *dy = outer_.ay * ry + outer_.by;
}

Rect MetaCanvas::OuterRect(const Rect& r) const {
  const double x0 = outer_.ax * r.left + outer_.bx, x1 = outer_.ax * r.right + outer_.bx;
  const double y0 = outer_.ay * r.top + outer_.by, y1 = outer_.ay * r.bottom + outer_.by;
  return Rect{ClampRound(std::min(x0, x1)), ClampRound(std::min(y0, y1)), ClampRound(std::max(x0, x1)),
              ClampRound(std::max(y0, y1))};
}

int32_t MetaCanvas::Fine(double device) const { return ClampRound(device * kFine); }

Point MetaCanvas::FinePoint(double x, double y) const {
  double dx, dy;
  ToDevice(x, y, &dx, &dy);
  return Point{Fine(dx), Fine(dy)};
}

double MetaCanvas::ScaleX() const {
  return std::fabs(outer_.ax * double(st_.map.viewportExt.cx) / double(st_.map.windowExt.cx));
}
double MetaCanvas::ScaleY() const {
  return std::fabs(outer_.ay * double(st_.map.viewportExt.cy) / double(st_.map.windowExt.cy));
}

void MetaCanvas::SelectObject(const MetaObject& o) {
  switch (o.kind) {
    case MetaObject::kPen: st_.pen = o; break;
    case MetaObject::kBrush: st_.brush = o; break;
    case MetaObject::kFont: st_.font = o; break;
    default: break;
  }
}

void MetaCanvas::SelectStockObject(uint32_t id) {
  MetaObject o;
  if (id <= 5) {
    o.kind = MetaObject::kBrush;
    o.brush = id == 0 ? WhiteBrush() : id == 4 ? BlackBrush() : id == 5 ? NullBrush() : SolidBrush(Rgb(128, 128, 128));
  } else if (id <= 8) {
    o.kind = MetaObject::kPen;
    o.pen = StockPen(int32_t(id));
    o.pen.width = 0;
  } else if (id >= 10 && id <= 17 && id != 15) {
    o.kind = MetaObject::kFont;  // a default font
  } else {
    return;
  }
  SelectObject(o);
}

void MetaCanvas::ApplyPen() {
  Pen p = st_.pen.pen;
  const double w = double(p.width) * ScaleX();
  p.width = p.width <= 1 && w < 1.5 ? 1 : std::clamp(ClampRound(w), 1, 4096);
  if (!(p == dc_->CurrentPen())) dc_->SelectPen(p);
}

void MetaCanvas::ApplyBrush() {
  if (!(st_.brush.brush == dc_->CurrentBrush())) dc_->SelectBrush(st_.brush.brush);
}

void MetaCanvas::ApplyFont() {
  if (st_.font.kind != MetaObject::kFont) {
    if (!fontApplied_ || applied_) dc_->SelectFont(nullptr);
    fontApplied_ = true;
    applied_ = nullptr;
    return;
  }
  FontDescription d = st_.font.font;
  const double h = double(d.height) * ScaleY();
  d.height = std::clamp(ClampRound(h), -kMaxFontHeight, kMaxFontHeight);
  if (st_.font.font.height != 0 && d.height == 0) d.height = st_.font.font.height < 0 ? -1 : 1;
  d.width = ClampRound(double(d.width) * ScaleX());
  const auto key = std::make_tuple(d.height, d.weight, d.italic, d.charSet, d.quality, d.faceName);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, Font::Create(d)).first;
  if (!fontApplied_ || applied_ != it->second) dc_->SelectFont(it->second);
  fontApplied_ = true;
  applied_ = it->second;
}

bool MetaCanvas::SaveDC() {
  const int32_t d = dc_->SaveDC();
  if (d == 0) return false;
  saved_.push_back(st_);
  depths_.push_back(d);
  return true;
}

void MetaCanvas::RestoreDC(int32_t level) {
  const int64_t n = static_cast<int64_t>(saved_.size());
  const int64_t k = level < 0 ? n + level : int64_t{level} - 1;  // index of the save to return to
  if (level == 0 || k < 0 || k >= n) return;
  dc_->RestoreDC(depths_[size_t(k)]);
  fontApplied_ = false;
  st_ = saved_[size_t(k)];
  saved_.resize(size_t(k));
  depths_.resize(size_t(k));
}

void MetaCanvas::MoveTo(double x, double y) {
  const Point p = FinePoint(x, y);
  dc_->MoveTo(p.x, p.y);
}

void MetaCanvas::LineTo(double x, double y) {
  ApplyPen();
  const Point p = FinePoint(x, y);
  dc_->LineTo(p.x, p.y);
}

void MetaCanvas::Rectangle(double l, double t, double r, double b) {
  ApplyPen();
  ApplyBrush();
  const Point a = FinePoint(l, t), c = FinePoint(r, b);
  dc_->Rectangle(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
}

void MetaCanvas::Figure(const std::vector<std::pair<double, double>>& pts) {
  if (pts.empty()) return;
  const Point s = FinePoint(pts[0].first, pts[0].second);
  dc_->MoveTo(s.x, s.y);
  for (size_t i = 1; i < pts.size(); ++i) {
    const Point p = FinePoint(pts[i].first, pts[i].second);
    dc_->LineTo(p.x, p.y);
  }
}

void MetaCanvas::Polyline(const std::vector<std::pair<double, double>>& pts, bool polygon) {
  if (pts.size() < 2) return;
  if (polygon) {
    PolyPolygon({pts});
    return;
  }
  ApplyPen();
  const Point keep = dc_->CurrentPosition();
  Figure(pts);
  dc_->MoveTo(keep.x, keep.y);
}

void MetaCanvas::PolyPolygon(const std::vector<std::vector<std::pair<double, double>>>& figures) {
  ApplyPen();
  ApplyBrush();
  const Point keep = dc_->CurrentPosition();
  const bool inPath = false;
  dc_->BeginPath();
  for (const auto& f : figures) {
    if (f.size() < 2) continue;
    Figure(f);
    dc_->CloseFigure();
  }
  dc_->EndPath();
  dc_->StrokeAndFillPath();
  (void)inPath;
  dc_->MoveTo(keep.x, keep.y);
}

void MetaCanvas::Ellipse(double l, double t, double r, double b) {
  ApplyPen();
  ApplyBrush();
  const Point keep = dc_->CurrentPosition();
  const std::vector<std::pair<double, double>> c = EllipseBeziers(l, t, r, b);
  dc_->BeginPath();
  const Point s = FinePoint(r, (t + b) / 2);
  dc_->MoveTo(s.x, s.y);
  std::vector<Point> q;
  for (const auto& p : c) q.push_back(FinePoint(p.first, p.second));
  dc_->PolyBezierTo(q.data(), int32_t(q.size()));
  dc_->CloseFigure();
  dc_->EndPath();
  dc_->StrokeAndFillPath();
  dc_->MoveTo(keep.x, keep.y);
}

void MetaCanvas::PolyBezier(const std::vector<std::pair<double, double>>& pts, bool fromCurrent) {
  size_t first = 0;
  if (!fromCurrent) {
    if (pts.empty()) return;
    MoveTo(pts[0].first, pts[0].second);
    first = 1;
  }
  const size_t n = (pts.size() - first) / 3 * 3;
  if (n == 0) return;
  ApplyPen();
  std::vector<Point> q;
  q.reserve(n);
  for (size_t i = first; i < first + n; ++i) q.push_back(FinePoint(pts[i].first, pts[i].second));
  dc_->PolyBezierTo(q.data(), int32_t(q.size()));
}

void MetaCanvas::PolylineTo(const std::vector<std::pair<double, double>>& pts) {
  ApplyPen();
  for (const auto& p : pts) {
    const Point f = FinePoint(p.first, p.second);
    dc_->LineTo(f.x, f.y);
  }
}

void MetaCanvas::SetPixel(double x, double y, ColorRef c) {
  // A recording destination keeps every pixel (it bounds the picture); a
  // drawing one leaves the pixel alone under R2_NOP.
  if (dc_->GetROP2() == kR2Nop && !dc_->IsRecording()) return;
  const Point p = FinePoint(x, y);
  dc_->SetPixel(p.x, p.y, c);
}

void MetaCanvas::Text(double x, double y, const std::string& utf8, uint32_t options, const Rect* logicalRect) {
  ApplyFont();
  double dx, dy;
  ToDevice(x, y, &dx, &dy);
  const uint32_t a = st_.align;
  if (!utf8.empty()) {
    const Size e = dc_->GetTextExtent(utf8);
    if ((a & 6) == 6)
      dx -= e.cx / 2.0;
    else if (a & 2)
      dx -= e.cx;
    TextMetrics tm;
    if ((a & 24) == 24) {
      if (dc_->GetTextMetrics(&tm)) dy -= tm.ascent;
    } else if (a & 8) {
      dy -= e.cy;
    }
  }
  Rect fr;
  const Rect* rect = nullptr;
  if (logicalRect) {
    const Point p0 = FinePoint(logicalRect->left, logicalRect->top);
    const Point p1 = FinePoint(logicalRect->right, logicalRect->bottom);
    fr = Rect{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
    rect = &fr;
  }
  dc_->ExtTextOut(Fine(dx), Fine(dy), options & (kEtoOpaque | kEtoClipped), rect, utf8);
}

void MetaCanvas::StretchDib(double x, double y, double w, double h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                            const uint8_t* bits, size_t bitsBytes, const uint8_t* info, size_t infoBytes) {
  double x0, y0, x1, y1;
  ToDevice(x, y, &x0, &y0);
  ToDevice(x + w, y + h, &x1, &y1);
  const int32_t l = ClampRound(std::min(x0, x1)), t = ClampRound(std::min(y0, y1));
  const int32_t r = ClampRound(std::max(x0, x1)), b = ClampRound(std::max(y0, y1));
  if (r <= l || b <= t || infoBytes < sizeof(BitmapInfoHeader)) return;
  BitmapInfoHeader head;
  std::memcpy(&head, info, sizeof head);
  const int64_t pixels = int64_t{head.width} * std::llabs(int64_t{head.height});
  if (head.width <= 0 || head.height == 0 || pixels > kMaxMetafileBitmapPixels) return;
  if (int64_t{r - l} * int64_t{b - t} > kMaxMetafileBitmapPixels) return;
  // The context works in pixels for bitmaps: leave the fine mapping for the
  // call.
  const int32_t d = dc_->SaveDC();
  dc_->SetMapMode(kMmText);
  dc_->SetWindowOrg(0, 0);
  dc_->SetViewportOrg(0, 0);
  dc_->StretchDIBits(l, t, r - l, b - t, sx, sy, sw, sh, bits, bitsBytes, reinterpret_cast<const BitmapInfo*>(info),
                     infoBytes, 0, kSrcCopy);
  if (d > 0) dc_->RestoreDC(d);
}

void MetaCanvas::ClipRegion(const std::vector<Rect>* rects, int32_t mode) {
  Region r;
  if (rects)
    for (const Rect& x : *rects) r.Union(OuterRect(x));
  if (mode == kRgnCopy) {
    if (!rects) {
      dc_->SelectClipRegion(startClip_ ? &*startClip_ : nullptr);
      return;
    }
    if (startClip_) {
      Region both;
      for (const Rect& a : startClip_->Rects())
        for (const Rect& b : r.Rects()) both.Union(Intersect(a, b));
      r = both;
    }
    dc_->SelectClipRegion(&r);
    return;
  }
  if (!rects) return;
  dc_->ExtSelectClipRegion(&r, mode);
}

void MetaCanvas::IntersectClipRect(double l, double t, double r, double b) {
  double x0, y0, x1, y1;
  ToDevice(l, t, &x0, &y0);
  ToDevice(r, b, &x1, &y1);
  const Region region(Rect{ClampRound(std::min(x0, x1)), ClampRound(std::min(y0, y1)), ClampRound(std::max(x0, x1)),
                           ClampRound(std::max(y0, y1))});
  dc_->ExtSelectClipRegion(&region, kRgnAnd);
}

}  // namespace plat
