// Clip regions of the drawing layer.
#include "ui/Region.h"

#include <cstdint>
#include <cstring>

namespace plat {

namespace {

// The parts of a outside b (up to four disjoint rectangles) appended to out.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
  const Rect i = Intersect(a, b);
  if (i.IsEmpty()) {
    out.push_back(a);
    return;
  }
  if (a.top < i.top) out.push_back(Rect{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(Rect{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(Rect{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(Rect{i.right, i.top, a.right, i.bottom});
}

}  // namespace

Region::Region(const Rect& r) {
  if (!r.IsEmpty()) rects_.push_back(r);
}

bool Region::Contains(int32_t x, int32_t y) const {
  for (const Rect& r : rects_)
    if (r.Contains(x, y)) return true;
  return false;
}

Rect Region::Bounds() const {
  if (rects_.empty()) return Rect{};
  Rect b = rects_[0];
  for (const Rect& r : rects_) {
    if (r.left < b.left) b.left = r.left;
    if (r.top < b.top) b.top = r.top;
    if (r.right > b.right) b.right = r.right;
    if (r.bottom > b.bottom) b.bottom = r.bottom;
  }
  return b;
}

void Region::Union(const Rect& r) {
  if (r.IsEmpty()) return;
  // Keep the list disjoint: add only the parts of r no rectangle covers.
  std::vector<Rect> pieces{r};
  for (const Rect& have : rects_) {
    std::vector<Rect> next;
    for (const Rect& p : pieces) Subtract(p, have, next);
    pieces.swap(next);
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Intersect(const Rect& r) {
  std::vector<Rect> out;
  for (const Rect& have : rects_) {
    const Rect i = plat::Intersect(have, r);
    if (!i.IsEmpty()) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::Exclude(const Rect& r) {
  if (r.IsEmpty()) return;
  std::vector<Rect> out;
  for (const Rect& have : rects_) Subtract(have, r, out);
  rects_.swap(out);
}

void Region::Offset(int32_t dx, int32_t dy) {
  for (Rect& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

uint32_t GetRegionData(const Region& region, uint32_t bytes, void* out) {
  const size_t count = region.Rects().size();
  const size_t need = sizeof(RegionDataHeader) + count * sizeof(Rect);
  if (need > UINT32_MAX) return 0;
  if (!out) return uint32_t(need);
  if (bytes < need) return 0;
  RegionDataHeader h;
  h.count = uint32_t(count);
  h.rectBytes = uint32_t(count * sizeof(Rect));
  h.bound = region.Bounds();
  std::memcpy(out, &h, sizeof h);
  if (count) std::memcpy(static_cast<uint8_t*>(out) + sizeof h, region.Rects().data(), count * sizeof(Rect));
  return uint32_t(need);
}

}  // namespace plat
