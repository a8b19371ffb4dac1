// Rendering results composed into tiled images.
#include "imaging/filters/RenderingResults.h"

#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "imaging/filters/ZoomedRendering.h"

// Turns collected result elements into pixels and asks a list of drawables to supply them.
// RenderResultList hands elements to RenderResultElement, which sends each stored image through
// RenderTccbZoomed; a non-zero status travels straight back up. Collecting is a separate step that
// fills the results list without touching a destination image.
void ClearRenderingResults(QonZList* list) {
  if (!list) return;
  while (list->GetCount() > 0) delete list->RemoveAt(list->GetCount() - 1);
}

int16_t RenderResultElement(QonZTccb* dest, QonZBSRenderingResultElement* e, bool markHoles, int32_t compaction) {
  if (!e) return 0;
  const QonZRect r = e->rect;
  // Both flags matter only until an image has been drawn: a null entry met later changes nothing,
  // because holeSeen is read just for the first image.
  bool holeSeen = false, first = true;
  int16_t status = 0;
  for (int32_t i = 0; i < e->count && i < QonZBSRenderingResultElement::kMaxRecords && status == 0; ++i) {
    QonZTccb* source = e->images[i];
    if (!source) {
      if (markHoles) holeSeen = true;
      continue;
    }
    const QonZScaleOffset* placement = &e->placements[i];
    // Only 2 and 3 pass through; other values become 1, which ZoomsThroughFilter turns down, so
    // those entries are point-sampled at any scale.
    const int32_t mode = e->modes[i] == 2 || e->modes[i] == 3 ? e->modes[i] : 1;
    LookUpTableHolder* holder = e->holders[i];
    const LookUpTableSet* table = holder ? holder->GetSet() : nullptr;
    if (first && !holder) {
      status = RenderTccbZoomed(source, dest, r, placement, 0, mode, nullptr);
      if (status == 0) {
        QonZArea area;
        area.SetRect(QonZRectD(r));
        const uint8_t opaque = 255;
        status = PaintAreaToTccb(dest, &area, nullptr, nullptr, &opaque, nullptr, true, nullptr, uint8_t(compaction));
      }
    } else if (first) {
      // With a gap below it, the first image is blended through its table over what dest already
      // holds; otherwise it is copied and the table is left out.
      status = holeSeen ? RenderTccbZoomed(source, dest, r, placement, 2, mode, table)
                        : RenderTccbZoomed(source, dest, r, placement, 0, mode, nullptr);
    } else {
      status = holder ? RenderTccbZoomed(source, dest, r, placement, 2, mode, table)
                      : RenderTccbZoomed(source, dest, r, placement, 0, mode, nullptr);
    }
    first = false;
  }
  return status;
}

int16_t RenderResultList(QonZTccb* dest, QonZList* list, bool markHoles, int32_t compaction) {
  if (!list) return 0;
  // Of three elements, 2 is drawn first and 0 last, so element 0 ends on top where they overlap.
  for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
    auto* e = static_cast<QonZBSRenderingResultElement*>(list->GetAt(i));
    if (!e) continue;
    if (int16_t st = RenderResultElement(dest, e, markHoles, compaction)) return st;
  }
  return 0;
}

int16_t RenderObjectListRect(QonZList* objects, QonZList* results, const QonZRect& rect, void* placement,
                             int32_t mode) {
  if (objects && objects->GetCount() > 0) {
    auto* last = static_cast<QonZBSBase*>(objects->GetTail());
    return last->Render(results, rect, placement, mode);
  }
  return AddRenderingResult(results, rect, QonZScaleOffset(), nullptr, 0, 0, nullptr);
}

int16_t RenderObjectListRects(QonZList* objects, QonZList* results, QonZRectList* rects, void* placement,
                              int32_t mode) {
  if (!rects) return 0;
  const int32_t n = rects->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    if (int16_t st = RenderObjectListRect(objects, results, rects->GetAt(i), placement, mode)) return st;
  }
  return 0;
}
