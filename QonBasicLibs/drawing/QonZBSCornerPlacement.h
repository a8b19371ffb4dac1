// Placement forms of drawing objects whose offset is the top-left corner of
// their own rectangle (bitmap surfaces, previews): the corner through the
// placement, moving it, scaling about it, and the opaque object's part in
// ExcludeCoveredAreas.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZBSBase;
class QonZRectList;

// The rectangle's top-left corner through the placement.
QonZVector2 QonZBSCornerOffset(const QonZScaleOffset& placement, const QonZRect& rect);
// Moves the placement so that the corner lands on to.
int16_t QonZBSMoveCorner(QonZScaleOffset* placement, const QonZRect& rect, const QonZVector2& to);
// Changes the scale, the corner staying where it is.
int16_t QonZBSScaleAboutCorner(QonZScaleOffset* placement, const QonZRect& rect, double scale);
// Unless the object is transparent, removes its placed rectangle from the
// list; then passes the call to the element above.
int16_t QonZBSExcludePlacedRect(QonZBSBase* object, QonZRectList* list, const QonZScaleOffset* outer);
