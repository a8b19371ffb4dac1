// Corner-based placement forms of drawing objects.
#include "QonBasicLibs/drawing/QonZBSCornerPlacement.h"

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

// Expresses a placement by where it puts the top-left corner of a rectangle. Moving and scaling
// both start from the corner's current position and change the placement in place, returning its
// status.
QonZVector2 QonZBSCornerOffset(const QonZScaleOffset& placement, const QonZRect& rect) {
  return placement.Transform(QonZVector2(rect.left, rect.top));
}

int16_t QonZBSMoveCorner(QonZScaleOffset* placement, const QonZRect& rect, const QonZVector2& to) {
  const QonZVector2 now = QonZBSCornerOffset(*placement, rect);
  const QonZVector2 o = placement->GetOffset();
  // The shift is measured after scaling, so it is added to the offset as it is: a corner at
  // (20,10) sent to (30,10) adds (10,0) at any scale.
  return placement->Set(placement->GetScale(), QonZVector2(o.x + (to.x - now.x), o.y + (to.y - now.y)));
}

int16_t QonZBSScaleAboutCorner(QonZScaleOffset* placement, const QonZRect& rect, double scale) {
  const QonZVector2 at = QonZBSCornerOffset(*placement, rect);
  return placement->SetScaleAroundPoint(scale, &at, nullptr);
}

int16_t QonZBSExcludePlacedRect(QonZBSBase* object, QonZRectList* list, const QonZScaleOffset* outer) {
  if (!object->IsTransparent()) {
    QonZRect r;
    object->GetPlacedRect(&r, outer);
    list->ExcludeRect(r);
  }
  if (QonZBSBase* above = object->GetNextElement()) return above->ExcludeCoveredAreas(list, outer);
  return 0;
}
