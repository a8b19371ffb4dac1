// Clip regions of the drawing layer: a list of disjoint rectangles.
#pragma once

#include <vector>

#include "ui/DrawingTypes.h"

namespace plat {

class Region {
public:
  Region() = default;
  explicit Region(const Rect& r);

  bool IsEmpty() const { return rects_.empty(); }
  const std::vector<Rect>& Rects() const { return rects_; }
  bool Contains(int32_t x, int32_t y) const;
  // The smallest rectangle holding the region ({0,0,0,0} when empty).
  Rect Bounds() const;

  void Union(const Rect& r);
  void Intersect(const Rect& r);
  void Exclude(const Rect& r);
  void Offset(int32_t dx, int32_t dy);

private:
  std::vector<Rect> rects_;
};

// The region as a block: this header, then count rectangles.
struct RegionDataHeader {
  uint32_t size = 32;  // of the header
  uint32_t type = 1;   // rectangles
  uint32_t count = 0;
  uint32_t rectBytes = 0;
  Rect bound;
};
// Bytes the block of region takes when out is null; else the block is
// written to out when it fits in bytes (the bytes written), 0 otherwise.
uint32_t GetRegionData(const Region& region, uint32_t bytes, void* out);

}  // namespace plat
