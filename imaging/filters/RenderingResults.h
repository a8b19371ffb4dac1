// Composing rendering results into a 32-bit tiled image, and collecting the
// results of a layer's drawables for a rectangle or a list of them. A list
// is walked from its last element down to the first; each element composes
// its entries from the first up: the first image as an opaque ground, later
// ones copied or blended through their drawable's table.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

// Deletes every element, last first.
void ClearRenderingResults(QonZList* list);

// A rendering-result list that clears itself when it goes out of scope.
class RenderingResultList : public QonZList {
public:
  RenderingResultList() = default;
  ~RenderingResultList() { ClearRenderingResults(this); }
};

// Composes the list into dest from its last element down; the first
// non-zero status stops the walk. An empty list gives 0.
int16_t RenderResultList(QonZTccb* dest, QonZList* list, bool markHoles, int32_t compaction);
// Composes one element (0 when no entry has a source).
int16_t RenderResultElement(QonZTccb* dest, QonZBSRenderingResultElement* element, bool markHoles,
                            int32_t compaction);

// The last drawable of objects renders rect into results (its render status);
// an empty list appends an empty result and gives 0 (-10003 when that
// element cannot be allocated).
int16_t RenderObjectListRect(QonZList* objects, QonZList* results, const QonZRect& rect, void* placement,
                             int32_t mode);
// RenderObjectListRect for every rectangle of rects; the first non-zero
// status is returned at once.
int16_t RenderObjectListRects(QonZList* objects, QonZList* results, QonZRectList* rects, void* placement,
                              int32_t mode);
