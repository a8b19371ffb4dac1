// The trimming and rotation selection layers of the preview.
#include "Brelmonte/BrelmonteAreaSelect.h"

#include <algorithm>
#include <cmath>

#include "Brelmonte/BrelmonteMain.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "ui/DeviceContext.h"

namespace {

// Draws a selection frame with handles, guide lines and an optional grid, or a line with two end
// handles, and supplies the same geometry for hit tests and repaint areas. A drawing first
// refreshes the display transform and clip rectangle, then maps image coordinates through the
// layer transform composed with the display transform, and places handles around the mapped
// result. Handles are known by their position in the list, so the code that builds it and the code
// that draws it must agree on the order. Light grey strokes and the grid use exclusive-or, the
// other strokes keep the raster operation found on entry, and a scope object restores the context
// afterwards.
constexpr plat::ColorRef kGrey = plat::Rgb(64, 64, 64);
constexpr plat::ColorRef kLightGrey = plat::Rgb(192, 192, 192);

// Callers do their sums in 64 bits and narrow here, so a coordinate pushed past the 32-bit range
// by a large zoom stops at the limit instead of wrapping to the other side.
int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A negative d shrinks. Nothing stops a shrink from crossing the edges: a rectangle 3 wide shrunk
// by 2 comes out with right one less than left.
QonZRect Grown(const QonZRect& r, int32_t d) {
  return QonZRect(Sat(int64_t{r.left} - d), Sat(int64_t{r.top} - d), Sat(int64_t{r.right} + d),
                  Sat(int64_t{r.bottom} + d));
}

// The bytes are stored blue first while Rgb takes red first, hence the reversed indices; the
// fourth byte, alpha, is not used.
plat::ColorRef ToColorRef(const uint8_t c[4]) { return plat::Rgb(c[2], c[1], c[0]); }

// The handle around (x, y) for size s.
QonZRect HandleAt(int64_t x, int64_t y, int32_t s) {
  // For s = 13 the offsets are 6 and 6, so x = 100 gives left 94 and right 106. For an even s = 12
  // they are 6 and 5.
  return QonZRect(Sat(x - s / 2), Sat(y - s / 2), Sat(x + (s - s / 2 - 1)), Sat(y + (s - s / 2 - 1)));
}

void Outline(plat::DeviceContext* dc, const QonZRect& r) { dc->Rectangle(r.left, r.top, r.right, r.bottom); }

// The 1-pixel outline of the ellipse inscribed in r (right and bottom
// excluded) in colour c under raster operation rop: the pixels whose centres
// lie inside the ellipse and that have a 4-neighbour outside it, each drawn
// once, so that an exclusive-or drawing done twice leaves nothing.
void OutlineEllipse(plat::DeviceContext* dc, const QonZRect& r, plat::ColorRef c, int32_t rop) {
  if (r.IsEmpty()) return;
  const double cx = (double(r.left) + double(r.right)) / 2, cy = (double(r.top) + double(r.bottom)) / 2;
  const double a = (double(r.right) - double(r.left)) / 2, b = (double(r.bottom) - double(r.top)) / 2;
  // The columns of row y whose pixel centres lie inside; lo > hi for none.
  const auto span = [&](int64_t y, int64_t* lo, int64_t* hi) {
    *lo = 1;
    *hi = 0;
    if (y < r.top || y >= r.bottom) return;
    // The 0.5 moves from the row number to the pixel centre. For a rectangle from 0 to 12, row 0
    // gives d = -5.5 / 6 and half about 2.4, so the span is columns 4 to 7.
    const double d = (double(y) + 0.5 - cy) / b;
    if (d * d > 1) return;
    const double half = a * std::sqrt(1 - d * d);
    *lo = int64_t(std::ceil(cx - half - 0.5));
    *hi = int64_t(std::floor(cx + half - 0.5));
  };
  const plat::Size size{dc->GetDeviceCaps(plat::kCapHorzRes), dc->GetDeviceCaps(plat::kCapVertRes)};
  // Rows and columns are cut to the device's extent, so the loops stay short even when the
  // rectangle reaches far outside it.
  const int64_t y0 = std::max<int64_t>(r.top, 0), y1 = std::min<int64_t>(r.bottom, size.cy);
  for (int64_t y = y0; y < y1; ++y) {
    int64_t lo, hi, ulo, uhi, dlo, dhi;
    span(y, &lo, &hi);
    span(y - 1, &ulo, &uhi);
    span(y + 1, &dlo, &dhi);
    for (int64_t x = std::max<int64_t>(lo, 0); x <= std::min<int64_t>(hi, int64_t{size.cx} - 1); ++x) {
      // A pixel with both horizontal neighbours inside is still outline when the row above or
      // below does not cover its column. An empty neighbour row has lo 1 and hi 0, which makes the
      // test true for every x, so the top and bottom rows are drawn whole.
      if (!(x == lo || x == hi || x < ulo || x > uhi || x < dlo || x > dhi)) continue;
      const plat::ColorRef old = dc->GetPixel(int32_t(x), int32_t(y));
      // Without a readable old colour there is nothing to combine with, so the pixel is left out.
      if (old == plat::kInvalidColor) continue;
      plat::ColorRef v = c;
      // The raster operation is worked out by hand on the colour read back. With exclusive-or,
      // 0x404040 and pen 0xC0C0C0 give 0x808080, and a second pass gives 0x404040 again.
      // Operations not listed here write c unchanged.
      if (rop == plat::kR2XorPen) v = old ^ c;
      else if (rop == plat::kR2MergePen) v = old | c;
      else if (rop == plat::kR2Not) v = old ^ 0xFFFFFF;
      dc->SetPixel(int32_t(x), int32_t(y), v);
    }
  }
}

// Restores the pen, brush and raster operation of a context on the way out.
class SavedState {
public:
  // Reads the context at once, so dc must not be null, and it must outlive this object because the
  // destructor writes to it.
  explicit SavedState(plat::DeviceContext* dc)
      : dc_(dc), pen_(dc->CurrentPen()), brush_(dc->CurrentBrush()), rop_(dc->GetROP2()) {}
  ~SavedState() {
    dc_->SelectPen(pen_);
    dc_->SelectBrush(brush_);
    dc_->SetROP2(rop_);
  }
  // A copy would restore the same context a second time, possibly over state selected in between.
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;
  // The operation as it was on entry, for code that has since switched the context to
  // exclusive-or.
  int32_t Rop() const { return rop_; }

private:
  plat::DeviceContext* dc_;
  plat::Pen pen_;
  plat::Brush brush_;
  int32_t rop_;
};

}  // namespace

BrelmonteAreaSelect::BrelmonteAreaSelect(BrelmonteMain* owner, QonZTccb* image, const QonZRect& limit,
                                         const QonZRect& selection, const QonZScaleOffset& transform)
    : owner_(owner), limit_(limit), selection_(selection), transform_(transform) {
  image_.SetLocked(image);
  std::copy(colour1_, colour1_ + 4, colour2_);
}

// The cast relies on the constructor having stored a QonZTccb in the holder.
QonZTccb* BrelmonteAreaSelect::GetImage() const { return static_cast<QonZTccb*>(image_.object); }

QonZRect BrelmonteAreaSelect::Map(const QonZRect& r, const QonZScaleOffset& t) {
  if (r.IsEmpty()) return QonZRect();
  return t.TransformRect(r);
}

QonZRect BrelmonteAreaSelect::GetSelectionRect(const QonZScaleOffset* target) const {
  return Map(selection_, target ? transform_.Compose(*target) : transform_);
}

QonZRect BrelmonteAreaSelect::GetLimitRect(const QonZScaleOffset* target) const {
  return Map(limit_, target ? transform_.Compose(*target) : transform_);
}

// The selection decides whether there is a rectangle, but the limit gives its extent. The margin
// makes room for handles centred on the limit's edge, so the result covers the selection's handles
// as long as the selection lies inside the limit. A mapped limit of (100, 100, 300, 200) with size
// 13 gives (94, 94, 306, 206).
QonZRect BrelmonteAreaSelect::GetBoundingRect(QonZRect* out, const QonZScaleOffset* target) {
  QonZRect r;
  if (!selection_.IsEmpty()) {
    const QonZRect w = GetLimitRect(target);
    const int32_t s = handleSize_;
    if (!w.IsEmpty())
      r = QonZRect(Sat(int64_t{w.left} - s / 2), Sat(int64_t{w.top} - s / 2), Sat(int64_t{w.right} + (s - s / 2 - 1)),
                   Sat(int64_t{w.bottom} + (s - s / 2 - 1)));
  }
  if (out) *out = r;
  return r;
}

int16_t BrelmonteAreaSelect::AddUpdateRects(QonZRectList* list, const QonZScaleOffset* target) {
  if (!list || selection_.IsEmpty()) return 0;
  const QonZRect r = GetBoundingRect(nullptr, target);
  if (!r.IsEmpty()) list->AddRect(r);
  return 0;
}

int16_t BrelmonteAreaSelect::GetHandleRects(const QonZRect& r, QonZRectList* list, int32_t grow) {
  if (!list) return 0;
  const int32_t s = handleSize_;
  const int64_t cx = (int64_t{r.left} + r.right) / 2, cy = (int64_t{r.top} + r.bottom) / 2;
  // Empty placeholders are not grown: (0, 0, 0, 0) grown by 3 would become a real rectangle around
  // the window origin and could be hit.
  const auto add = [&](const QonZRect& h) { list->AddTail(grow > 0 && !h.IsEmpty() ? Grown(h, grow) : h); };
  add(HandleAt(r.left, r.top, s));
  add(HandleAt(r.right, r.top, s));
  add(HandleAt(r.right, r.bottom, s));
  add(HandleAt(r.left, r.bottom, s));
  add(HandleAt(cx, cy, s));
  // The entry is added even when there is no room, because later handles are found by index. A
  // rectangle from 0 to 100 has centre 50 and gets the circle at 75; one from 0 to 98 has centre
  // 49, needs 99, and gets the empty placeholder.
  add(int64_t{r.right} >= cx + 50 ? HandleAt(cx + 25, cy, s) : QonZRect());
  if (fixedAspect_) return 0;
  // The middles of the edges, on the visible part of an edge that is only
  // partly inside the clip rectangle.
  int64_t mx = cx, my = cy;
  if (!clip_.IsEmpty()) {
    // With r from 0 to 1000 and a clip from 0 to 400, the top and bottom handles move from 500 to
    // 200 and stay within reach. If r lies wholly outside the clip, the true middles are kept.
    const QonZRect v = r & clip_;
    if (!v.IsEmpty()) {
      if (v.left != r.left || v.right != r.right) mx = (int64_t{v.left} + v.right) / 2;
      if (v.top != r.top || v.bottom != r.bottom) my = (int64_t{v.top} + v.bottom) / 2;
    }
  }
  add(HandleAt(mx, r.top, s));
  add(HandleAt(r.right, my, s));
  add(HandleAt(mx, r.bottom, s));
  add(HandleAt(r.left, my, s));
  return 0;
}

int16_t BrelmonteAreaSelect::GetGuideLines(const QonZRect& r, QonZRectList* list, int32_t /*grow*/) {
  if (!list || r.IsEmpty()) return -1;
  // Both thirds are measured from their own edge, so the rounding remainder falls in the middle
  // band: a width of 100 starting at 0 gives lines at 33 and 67. The ends are pulled in by one
  // pixel to keep clear of the outline.
  const int64_t w3 = (int64_t{r.right} - r.left) / 3, h3 = (int64_t{r.bottom} - r.top) / 3;
  const auto line = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    list->AddTail(QonZRect(Sat(x0), Sat(y0), Sat(x1), Sat(y1)));
  };
  line(r.left + w3, int64_t{r.top} + 1, r.left + w3, int64_t{r.bottom} - 1);
  line(r.right - w3, int64_t{r.top} + 1, r.right - w3, int64_t{r.bottom} - 1);
  line(int64_t{r.left} + 1, r.top + h3, int64_t{r.right} - 1, r.top + h3);
  line(int64_t{r.left} + 1, r.bottom - h3, int64_t{r.right} - 1, r.bottom - h3);
  const int64_t cx = (int64_t{r.left} + r.right) / 2, cy = (int64_t{r.top} + r.bottom) / 2;
  // Half the length of the cross's arms, taken from the shorter side so the cross keeps equal
  // arms: thirds of 33 and 20 give 3.
  const int64_t half = std::min(w3, h3) / 6;
  line(cx - half, cy, cx + half, cy);
  line(cx, cy - half, cx, cy + half);
  return 0;
}

int32_t BrelmonteAreaSelect::HitHandles(const QonZScaleOffset* target, QonZRectList* list, int32_t grow) {
  if (selection_.IsEmpty()) return -1;
  // Without a target the owner's zoom is read afresh, whereas the clip rectangle used for the edge
  // handles is the one stored by the last drawing or by SetClipRect.
  QonZScaleOffset display = target ? *target : (owner_ ? owner_->GetZoomTransform() : display_);
  return GetHandleRects(GetSelectionRect(&display), list, grow);
}

QonZScaleOffset BrelmonteAreaSelect::TakeOwnerState(const QonZScaleOffset& placement) {
  if (owner_) {
    display_ = owner_->GetZoomTransform();
    clip_ = owner_->GetPicViewRect();
  } else {
    display_ = placement;
  }
  return display_;
}

// Expects a null brush to be selected already, since Rectangle fills its inside with the current
// brush. The context is left in exclusive-or with the light grey pen.
void BrelmonteAreaSelect::DrawHandle(plat::DeviceContext* dc, const QonZRect& h, const uint8_t colour[4], bool round,
                                     int32_t rop) {
  const auto shape = [&](const QonZRect& r) {
    if (round)
      OutlineEllipse(dc, r, dc->CurrentPen().colour, dc->GetROP2());
    else
      Outline(dc, r);
  };
  // The round shape reads its colour and operation back from the context, so both must be set
  // before shape is called.
  dc->SetROP2(rop);
  dc->SelectPen(plat::SolidPen(ToColorRef(colour)));
  shape(h);
  shape(Grown(h, -2));
  dc->SetROP2(plat::kR2XorPen);
  dc->SelectPen(plat::SolidPen(kLightGrey));
  shape(Grown(h, -1));
}

int16_t BrelmonteAreaSelect::Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
                                  const QonZScaleOffset* /*extra*/) {
  if (!dc) return 0;
  SavedState saved(dc);
  // Done ahead of the visibility test, so a hidden layer also picks up the current zoom and clip
  // rectangle for later hit tests.
  const QonZScaleOffset display = TakeOwnerState(placement);
  dc->SelectBrush(plat::NullBrush());
  // The grid over the trimming rectangle, lines every step from the centre.
  if (grid_) {
    const QonZRect t = GetSelectionRect(&display);
    if (!t.IsEmpty()) {
      // The added 4 keeps the step above zero for tiny rectangles, as it is divided by below. A
      // 200 x 100 rectangle gives 29.
      const int64_t step = std::min<int64_t>(t.Width(), t.Height()) / 4 + 4;
      const int64_t cx = (int64_t{t.left} + t.right) / 2, cy = (int64_t{t.top} + t.bottom) / 2;
      dc->SetROP2(plat::kR2XorPen);
      dc->SelectPen(plat::SolidPen(kGrey));
      // Starts at the leftmost line that is a whole number of steps from the centre. With left 0,
      // centre 100 and step 29 that is 13, and the lines then pass through 100 exactly.
      for (int64_t x = cx - (cx - t.left) / step * step; x < t.right; x += step) {
        dc->MoveTo(int32_t(x), t.top);
        dc->LineTo(int32_t(x), t.bottom);
      }
      for (int64_t y = cy - (cy - t.top) / step * step; y < t.bottom; y += step) {
        dc->MoveTo(t.left, int32_t(y));
        dc->LineTo(t.right, int32_t(y));
      }
    }
  }
  if (!IsVisible() || limit_.IsEmpty()) return 0;
  // A null update list means draw without this test.
  if (update && !IntersectsUpdate(update, &display)) return 0;
  const QonZRect sel = GetSelectionRect(&display);
  const QonZRect lim = GetLimitRect(&display);
  // The grid may have left the context in exclusive-or, so the operation for the plain strokes
  // comes from the saved state.
  const int32_t rop = saved.Rop();
  dc->SetROP2(rop);
  dc->SelectPen(plat::SolidPen(kGrey));
  Outline(dc, lim);
  if (!sel.IsEmpty()) {
    dc->SelectPen(plat::SolidPen(ToColorRef(colour1_)));
    Outline(dc, sel);
    // This outline and the first leave a one-pixel gap, which the exclusive-or outline below
    // fills.
    Outline(dc, Grown(sel, 2));
    dc->SetROP2(plat::kR2XorPen);
    dc->SelectPen(plat::SolidPen(kLightGrey));
    Outline(dc, Grown(sel, 1));
    QonZRectList handles;
    GetHandleRects(sel, &handles, 0);
    for (int32_t i = 0, n = handles.GetCount(); i < n; ++i) {
      const QonZRect h = handles.GetAt(i);
      // Skips the circle's placeholder without disturbing the index that tells the round handle
      // from the square ones.
      if (h.IsEmpty()) continue;
      const bool round = i == kHandleCircle;
      DrawHandle(dc, h, round ? colour2_ : colour1_, round, rop);
    }
  }
  QonZRectList lines;
  // An empty selection yields -1 and no lines. Otherwise no pen is selected here: the lines use
  // the light grey one left by the last handle.
  if (GetGuideLines(sel, &lines, 0) == 0) {
    dc->SetROP2(plat::kR2XorPen);
    for (int32_t i = 0, n = lines.GetCount(); i < n; ++i) {
      const QonZRect l = lines.GetAt(i);
      dc->MoveTo(l.left, l.top);
      dc->LineTo(l.right, l.bottom);
    }
  }
  return 0;
}

// ---- the rotation line ------------------------------------------------------

QonZRect BrelmonteLineSelect::GetLinePoints(const QonZScaleOffset* target) const {
  // The end points are transformed singly, not through Map, because a line may be horizontal,
  // vertical or run right to left, which as a rectangle would count as empty. The result can
  // therefore have left above right.
  const QonZScaleOffset t = target ? transform_.Compose(*target) : transform_;
  const QonZVector2 a = t.Transform(QonZVector2(selection_.left, selection_.top));
  const QonZVector2 b = t.Transform(QonZVector2(selection_.right, selection_.bottom));
  return QonZRect(QonXFloorPixel(a.x), QonXFloorPixel(a.y), QonXFloorPixel(b.x), QonXFloorPixel(b.y));
}

int16_t BrelmonteLineSelect::GetEndHandles(QonZRectList* list, int32_t grow) {
  if (!list) return 0;
  const QonZRect p = GetLinePoints(&display_);
  for (const QonZRect& h : {HandleAt(p.left, p.top, handleSize_), HandleAt(p.right, p.bottom, handleSize_)})
    list->AddTail(grow > 0 ? Grown(h, grow) : h);
  return 0;
}

int16_t BrelmonteLineSelect::Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc,
                                  QonZRectList* /*update*/, const QonZScaleOffset* /*extra*/) {
  if (!dc) return 0;
  // Must come before DrawLine, which takes its display transform from the stored state.
  TakeOwnerState(placement);
  return DrawLine(dc);
}

int16_t BrelmonteLineSelect::DrawLine(plat::DeviceContext* dc) {
  // Compares with the zero rectangle instead of asking IsEmpty, so that a level line such as (10,
  // 50) to (200, 50) is still drawn.
  if (!dc || !IsVisible() || selection_ == QonZRect()) return 0;
  SavedState saved(dc);
  const QonZRect p = GetLinePoints(&display_);
  const auto segment = [&](int32_t d) {
    dc->MoveTo(Sat(int64_t{p.left} - d), Sat(int64_t{p.top} - d));
    dc->LineTo(Sat(int64_t{p.right} - d), Sat(int64_t{p.bottom} - d));
  };
  dc->SelectBrush(plat::NullBrush());
  dc->SelectPen(plat::SolidPen(ToColorRef(colour1_)));
  // These two strokes run in the operation the caller set, as it has not been changed yet.
  segment(0);
  segment(2);
  dc->SetROP2(plat::kR2XorPen);
  dc->SelectPen(plat::SolidPen(kLightGrey));
  segment(1);
  QonZRectList handles;
  GetEndHandles(&handles, 0);
  // The context is in exclusive-or by now, so the handles are given the operation saved on entry.
  for (int32_t i = 0, n = handles.GetCount(); i < n; ++i)
    DrawHandle(dc, handles.GetAt(i), colour1_, false, saved.Rop());
  return 0;
}
