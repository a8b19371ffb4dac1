// Offset and scale of a drawing object taken at the placed top-left corner
// of its rectangle instead of at the placement's origin: the offset is where
// the corner lands, and a change of scale keeps the corner where it is.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZVector2.h"

namespace qon_bs {

// Where the rectangle's top-left corner lands under the placement.
inline QonZVector2 CornerOffset(const QonZScaleOffset& placement, const QonZRect& rect) {
  return placement.Transform(QonZVector2(rect.left, rect.top));
}

// Moves the placement so that the corner lands at p; the scale stays.
inline int16_t MoveCornerTo(QonZScaleOffset* placement, const QonZRect& rect, const QonZVector2& p) {
  const QonZVector2 now = CornerOffset(*placement, rect);
  const QonZVector2 o = placement->GetOffset();
  return placement->Set(placement->GetScale(), QonZVector2(o.x + (p.x - now.x), o.y + (p.y - now.y)));
}

// Sets the scale around the placed corner, which keeps its place.
inline int16_t ScaleAroundCorner(QonZScaleOffset* placement, const QonZRect& rect, double scale) {
  const QonZVector2 at = CornerOffset(*placement, rect);
  return placement->SetScaleAroundPoint(scale, &at, nullptr);
}

}  // namespace qon_bs
