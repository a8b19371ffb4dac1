// Overlay display layers: tiled images centred on image positions and
// polygon outlines with handles.
#include "display/ui/QonXDispLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "ui/DeviceContext.h"

namespace {

// Works out which window pixels each overlay covers and paints the overlays that meet an update
// area. Items keep their positions in image coordinates, and a placement turns these into window
// pixels each time, so nothing has to be recomputed when the view moves. The rectangle methods
// feed AddUpdateRects, IntersectsUpdate collects those rectangles to test a layer as a whole, and
// Draw then tests item by item. Edges are computed in 64 bits and clamped at the end, so extreme
// coordinates saturate instead of wrapping.
QonZRect Grown(const QonZRect& r, int32_t d) {
  // Widening comes before the sum: a right edge of 2147483646 grown by 3 becomes 2147483647, where
  // 32-bit arithmetic would overflow.
  const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return QonZRect(sat(int64_t{r.left} - d), sat(int64_t{r.top} - d), sat(int64_t{r.right} + d),
                  sat(int64_t{r.bottom} + d));
}

QonZVector2 Mapped(const QonZVector2& p, const QonZScaleOffset* placement) {
  return placement ? placement->Transform(p) : p;
}

// Adds r to u, an empty u taking r as it is.
void Unite(QonZRect* u, const QonZRect& r) {
  // Items without an image or with too few points yield an all-zero rectangle, which must not pull
  // the union towards the origin.
  if (r.IsEmpty()) return;
  *u = u->IsEmpty() ? r : u->GetUnionRect(r);
}

// A layer kind can be found or created by name only if its record is listed here.
const QonXRuntimeClass* const kClasses[] = {&QonXDispLayerBase::kRuntimeClass, &QonXDispLayerTCCB::kRuntimeClass,
                                            &QonXDispLayerPolygon::kRuntimeClass};

}  // namespace

// The small epsilon absorbs rounding noise: 9.99999999999 gives 10, while 9.9 still gives 9.
int32_t QonXFloorPixel(double v) { return ToIntWithEpsilon(v); }
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t QonXNearestPixel(double v) { return QonZSaturateToInt(std::floor(v + 0.5)); }

// No factory, because the base class is abstract; QonXCreateDispLayer returns null for this name.
const QonXRuntimeClass QonXDispLayerBase::kRuntimeClass = {"QonXDispLayerBase", nullptr, nullptr};
const QonXRuntimeClass QonXDispLayerTCCB::kRuntimeClass = {"QonXDispLayerTCCB", &QonXDispLayerBase::kRuntimeClass,
                                                           &QonXDispLayerTCCB::CreateObject};
const QonXRuntimeClass QonXDispLayerPolygon::kRuntimeClass = {
    "QonXDispLayerPolygon", &QonXDispLayerBase::kRuntimeClass, &QonXDispLayerPolygon::CreateObject};

const QonXRuntimeClass* QonXFindRuntimeClass(const char* name) {
  if (!name) return nullptr;
  for (const QonXRuntimeClass* c : kClasses)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

// The factories use new, so the caller owns the layer until it hands it on, for instance to a
// display's overlay list.
QonXDispLayerBase* QonXCreateDispLayer(const char* name) {
  const QonXRuntimeClass* c = QonXFindRuntimeClass(name);
  return c && c->create ? c->create() : nullptr;
}

// Walks from the object's own record up the base pointers and compares addresses, not names. A
// null argument gives false, as the loop ends before null is compared.
bool QonXDispLayerBase::IsKindOf(const QonXRuntimeClass* c) const {
  for (const QonXRuntimeClass* k = GetRuntimeClass(); k; k = k->base)
    if (k == c) return true;
  return false;
}

int16_t QonXDispLayerBase::AddUpdateRects(QonZRectList* list, const QonZScaleOffset* placement) {
  if (!visible_ || !list) return 0;
  QonZRect r;
  // The call is virtual, so a derived kind that overrides only its bounding rectangle gets
  // matching update rectangles from here.
  GetBoundingRect(&r, placement);
  if (!r.IsEmpty()) list->AddRect(r);
  return 0;
}

bool QonXDispLayerBase::IntersectsUpdate(QonZRectList* list, const QonZScaleOffset* placement) {
  if (!list) return false;
  QonZRectList own;
  // Visibility is left to the virtual AddUpdateRects, and the kinds differ: hidden polygons report
  // nothing, while hidden tiled images still report their shown items.
  AddUpdateRects(&own, placement);
  bool meets = false;
  for (int32_t i = 0, n = own.GetCount(); i < n && !meets; ++i) meets = list->IntersectsRect(own.GetAt(i));
  own.Clear();
  return meets;
}

bool QonXDispLayerBase::HitTestHandle(const QonZVector2&, const QonZScaleOffset&, int32_t*, int32_t*) {
  return false;
}

// ---- tiled images ----------------------------------------------------------

QonXDispLayerBase* QonXDispLayerTCCB::CreateObject() { return new QonXDispLayerTCCB(); }

QonZRect QonXDispLayerTCCB::GetImageRect(QonZRect* out, int32_t index, const QonZScaleOffset* placement) {
  QonZRect r;
  QonXDispLayerTCCBItem* item = index >= 0 ? GetItem(index) : nullptr;
  if (item && item->image) {
    QonZRect valid;
    item->image->GetRect(&valid);
    // Integer halves keep the rectangle symmetric about the centre pixel. An image 5 wide at
    // window x 10.7 has half 2 and centre 10, so it covers 8 to 12, the right edge excluded. An
    // image 1 wide gives an empty rectangle, which the other methods skip.
    const int32_t hw = valid.Width() / 2, hh = valid.Height() / 2;
    const QonZVector2 c = Mapped(QonZVector2(item->x, item->y), placement);
    const int64_t cx = QonXFloorPixel(c.x), cy = QonXFloorPixel(c.y);
    const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    r = QonZRect(sat(cx - hw), sat(cy - hh), sat(cx + hw), sat(cy + hh));
  }
  if (out) *out = r;
  return r;
}

// Only stores the position and repaints nothing. The reported rectangles move with it, so the old
// area has to be collected before this call and the new one after it.
int16_t QonXDispLayerTCCB::SetImagePosition(const QonZVector2& p, int32_t index) {
  QonXDispLayerTCCBItem* item = index >= 0 ? GetItem(index) : nullptr;
  // As an int16_t this value is -1, so comparing the result with the int 0xFFFF does not match;
  // test for nonzero.
  if (!item) return int16_t(0xFFFF);
  item->x = p.x;
  item->y = p.y;
  return 0;
}

int16_t QonXDispLayerTCCB::GetImagePosition(QonZVector2* out, int32_t index) {
  QonXDispLayerTCCBItem* item = index >= 0 ? GetItem(index) : nullptr;
  if (!item || !out) return int16_t(0xFFFF);
  *out = QonZVector2(item->x, item->y);
  return 0;
}

QonZRect QonXDispLayerTCCB::GetBoundingRect(QonZRect* out, const QonZScaleOffset* placement) {
  QonZRect u;
  for (int32_t i = 0, n = items_.GetCount(); i < n; ++i) {
    if (GetItem(i)->shown) Unite(&u, GetImageRect(nullptr, i, placement));
  }
  // The margin is added only to a non-empty union; growing an all-zero one would report (-3, -3,
  // 3, 3), an area where nothing is drawn.
  if (!u.IsEmpty()) u = Grown(u, 3);
  if (out) *out = u;
  return u;
}

// One rectangle per item instead of their union, so two small images at opposite ends of the
// window do not cause everything between them to be repainted.
int16_t QonXDispLayerTCCB::AddUpdateRects(QonZRectList* list, const QonZScaleOffset* placement) {
  if (!list) return 0;
  for (int32_t i = 0, n = items_.GetCount(); i < n; ++i) {
    if (!GetItem(i)->shown) continue;
    const QonZRect r = GetImageRect(nullptr, i, placement);
    if (!r.IsEmpty()) list->AddRect(Grown(r, 3));
  }
  return 0;
}

int16_t QonXDispLayerTCCB::Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
                                const QonZScaleOffset*) {
  if (!visible_ || !dc || !update) return 0;
  std::vector<uint32_t> pixels;
  for (int32_t i = 0, n = items_.GetCount(); i < n; ++i) {
    QonXDispLayerTCCBItem* item = GetItem(i);
    if (!item->shown || !item->image || item->image->GetBytesPerPixel() != 4) continue;
    const QonZRect r = GetImageRect(nullptr, i, &placement);
    // The list only decides whether an item is drawn at all; one that meets it is drawn whole,
    // also outside the update rectangles.
    if (r.IsEmpty() || !update->IntersectsRect(r)) continue;
    const int32_t w = r.Width(), h = r.Height();
    const QonZRect source(0, 0, w, h);
    // The buffer is reused between items and must be zeroed each time: a pixel the copy does not
    // write then has coverage 0 and is skipped.
    pixels.assign(size_t(w) * size_t(h), 0);
    if (item->image->CopyRectPixels(source, source, pixels.data(), w, h) != 0) continue;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
        // Coverage is a yes or no here: any nonzero value draws the pixel fully, without blending.
        if ((p >> 24) == 0) continue;
        // The value reads as coverage, red, green, blue from the top byte down: 0xFF102030 gives
        // red 0x10, green 0x20, blue 0x30.
        dc->SetPixel(r.left + x, r.top + y, plat::Rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
    }
  }
  return 0;
}

// ---- polygons --------------------------------------------------------------

QonXDispLayerBase* QonXDispLayerPolygon::CreateObject() { return new QonXDispLayerPolygon(); }

QonZRect QonXDispLayerPolygon::GetPolygonRect(QonZRect* out, int32_t index, const QonZScaleOffset* placement) {
  QonZRect r;
  QonXDispLayerPolygonItem* item = visible_ && index >= 0 ? GetItem(index) : nullptr;
  if (item && item->points.GetCount() >= 2) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (int32_t k = 0, n = item->points.GetCount(); k < n; ++k) {
      const QonZVector2 p = Mapped(item->points.GetPoint(k), placement);
      const int64_t x = QonXNearestPixel(p.x), y = QonXNearestPixel(p.y);
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    const int64_t h = item->handles ? item->handleHalfSize : 0;
    const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Right and bottom are exclusive, hence the extra 1. Points (10, 10) and (20, 15) with handles
    // of half-size 3 give (7, 7, 24, 19).
    r = QonZRect(sat(x0 - h), sat(y0 - h), sat(x1 + h + 1), sat(y1 + h + 1));
  }
  if (out) *out = r;
  return r;
}

QonZRect QonXDispLayerPolygon::GetBoundingRect(QonZRect* out, const QonZScaleOffset* placement) {
  QonZRect u;
  if (visible_) {
    for (int32_t i = 0, n = items_.GetCount(); i < n; ++i) Unite(&u, GetPolygonRect(nullptr, i, placement));
    if (!u.IsEmpty()) u = Grown(u, 3);
  }
  if (out) *out = u;
  return u;
}

int16_t QonXDispLayerPolygon::AddUpdateRects(QonZRectList* list, const QonZScaleOffset* placement) {
  if (!visible_ || !list) return 0;
  // The frame shortcut holds for a lone rectangle, the usual selection box: leaving out its
  // interior saves repainting everything it encloses.
  QonXDispLayerPolygonItem* item = items_.GetCount() == 1 ? GetItem(0) : nullptr;
  if (item && item->points.GetCount() == 4) {
    QonZPoint p[4];
    for (int k = 0; k < 4; ++k) {
      const QonZVector2 v = Mapped(item->points.GetPoint(k), placement);
      p[k] = QonZPoint(QonXFloorPixel(v.x), QonXFloorPixel(v.y));
    }
    // Accepts the corners whether the first edge is vertical or horizontal. The comparison uses
    // whole pixels, so edges that differ by a fraction within the same pixel still count as
    // axis-parallel.
    const bool frame = (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y) ||
                       (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x);
    if (frame) {
      // Corners in either order give the same frame.
      const int64_t l = std::min(p[0].x, p[2].x), t = std::min(p[0].y, p[2].y);
      const int64_t r = std::max(p[0].x, p[2].x), b = std::max(p[0].y, p[2].y);
      const int64_t h = item->handles ? item->handleHalfSize : 0;
      const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
      const QonZRect outer(sat(l - h), sat(t - h), sat(r + h + 1), sat(b + h + 1));
      // Corners (10, 10) and (50, 40) with half-size 4 give outer (6, 6, 55, 45) and inner (15,
      // 15, 46, 36), a ring 9 pixels wide that holds the line and the handles. Without handles it
      // is one pixel wide.
      const QonZRect inner(sat(l + h + 1), sat(t + h + 1), sat(r - h), sat(b - h));
      QonZRect pieces[4];
      const int n = QonZRect::SubtractRect(pieces, outer, inner);
      for (int i = 0; i < n; ++i)
        if (!pieces[i].IsEmpty()) list->AddRect(pieces[i]);
      return 0;
    }
  }
  return QonXDispLayerBase::AddUpdateRects(list, placement);
}

bool QonXDispLayerPolygon::SegmentTouchesRects(const QonZVector2& p, const QonZVector2& q, QonZRectList* list) {
  if (!list) return false;
  const bool vertical = p.x == q.x, horizontal = p.y == q.y;
  // A slanted segment is reported as touching without looking at the list, even an empty one; this
  // costs some extra drawing but never drops an edge.
  if (!vertical && !horizontal) return true;
  for (int32_t i = 0, n = list->GetCount(); i < n; ++i) {
    const QonZRect r = list->GetAt(i);
    if (vertical) {
      const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
      // The one-pixel margin applies across the segment only. A line at x 10 touches a rectangle
      // whose left edge is 11, since 11 - 1 <= 10; along the line the ranges must really meet.
      if (r.left - 1.0 <= p.x && p.x <= r.right + 1.0 && r.top <= hi && lo <= r.bottom) return true;
    } else {
      const double lo = std::min(p.x, q.x), hi = std::max(p.x, q.x);
      if (r.top - 1.0 <= p.y && p.y <= r.bottom + 1.0 && r.left <= hi && lo <= r.right) return true;
    }
  }
  return false;
}

int16_t QonXDispLayerPolygon::Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* update,
                                   const QonZScaleOffset*) {
  if (!visible_ || !dc || !update || !IntersectsUpdate(update, &placement)) return 0;
  std::vector<QonZVector2> window;
  for (int32_t i = 0, n = items_.GetCount(); i < n; ++i) {
    QonXDispLayerPolygonItem* item = GetItem(i);
    const int32_t count = item->points.GetCount();
    if (count < 2) continue;
    const plat::ColorRef line = plat::Rgb(item->lineColour[2], item->lineColour[1], item->lineColour[0]);
    const plat::ColorRef fill = plat::Rgb(item->fillColour[2], item->fillColour[1], item->fillColour[0]);
    const plat::Pen oldPen = dc->SelectPen(plat::SolidPen(line, item->penWidth));
    // The brush reaches only the handle squares drawn by Rectangle. The outline consists of
    // separate lines, so the polygon's interior is not filled.
    const plat::Brush oldBrush = dc->SelectBrush(item->filled ? plat::SolidBrush(fill) : plat::NullBrush());
    window.clear();
    for (int32_t k = 0; k < count; ++k) window.push_back(placement.Transform(item->points.GetPoint(k)));
    const int32_t h = item->handleHalfSize;
    const auto square = [&](const QonZVector2& v, int32_t extra) {
      const int64_t x = QonXFloorPixel(v.x), y = QonXFloorPixel(v.y);
      const auto sat = [](int64_t a) { return int32_t(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX)); };
      return QonZRect(sat(x - h), sat(y - h), sat(x + h + extra), sat(y + h + extra));
    };

    // Removes the holes cut for the previous item. Draw also leaves with no clip region selected,
    // so a caller that needs one must select it again.
    dc->SelectClipRegion(nullptr);
    if (item->handles) {
      // Edges stop at the handles.
      for (const QonZVector2& v : window) {
        const QonZRect s = square(v, 0);
        const plat::Region hole(plat::Rect{s.left, s.top, s.right, s.bottom});
        // Each handle square is subtracted from what the earlier ones left, so the holes add up.
        dc->ExtSelectClipRegion(&hole, plat::kRgnDiff);
      }
    }
    const auto edge = [&](const QonZVector2& a, const QonZVector2& b) {
      if (!SegmentTouchesRects(a, b, update)) return;
      dc->MoveTo(QonXFloorPixel(a.x), QonXFloorPixel(a.y));
      dc->LineTo(QonXFloorPixel(b.x), QonXFloorPixel(b.y));
    };
    for (int32_t k = 1; k < count; ++k) edge(window[size_t(k) - 1], window[size_t(k)]);
    if (item->closed) edge(window.back(), window.front());

    // The holes must go before the handles are drawn, or each handle would be clipped away by its
    // own hole.
    dc->SelectClipRegion(nullptr);
    if (item->handles) {
      for (const QonZVector2& v : window) {
        if (!update->IntersectsRect(square(v, 1))) continue;
        const QonZRect s = square(v, 0);
        dc->Rectangle(s.left, s.top, s.right, s.bottom);
      }
    }
    // Restored for every item, so the device context gets its own pen and brush back.
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
  }
  return 0;
}

bool QonXDispLayerPolygon::HitTestHandle(const QonZVector2& point, const QonZScaleOffset& placement, int32_t* item,
                                         int32_t* index) {
  const QonZVector2 at = placement.InverseTransformPoint(point);
  // Runs backwards because later polygons are drawn over earlier ones.
  for (int32_t i = items_.GetCount() - 1; i >= 0; --i) {
    QonXDispLayerPolygonItem* p = GetItem(i);
    if (p->points.GetCount() < 2) continue;
    // The point was converted to image coordinates, so the tolerance must be too: half-size 4 at
    // scale 2 is 2 image units.
    const double tolerance = p->handleHalfSize / placement.GetScale();
    const int32_t k = p->points.FindPointNear(at, tolerance, tolerance, 0, -1);
    if (k >= 0) {
      if (item) *item = i;
      if (index) *index = k;
      return true;
    }
  }
  if (item) *item = -1;
  if (index) *index = -1;
  return false;
}
