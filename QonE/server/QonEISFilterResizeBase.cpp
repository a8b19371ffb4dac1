// Rectangle mapping of the resizing stages.
#include "QonE/server/QonEISFilterResizeBase.h"

// Both queries read the source's rectangle and pass it, if not empty, through the overridable
// MapFromSource.
int16_t QonEISFilterResizeBase::GetBounds(QonZRect* out) {
  const int16_t st = QonEImageServerFilter::GetBounds(out);
  if (st == 0 && !out->IsEmpty()) {
    const QonZRect source = *out;
    MapFromSource(out, source, source);
  }
  return st;
}

int16_t QonEISFilterResizeBase::GetRect(QonZRect* out) {
  const int16_t st = QonEImageServerFilter::GetRect(out);
  if (st == 0 && !out->IsEmpty()) {
    // The copy keeps the input intact while an override writes to out.
    const QonZRect source = *out;
    QonZRect bounds;
    // Calls the base directly, because the reference must be in unmapped source coordinates.
    QonEImageServerFilter::GetBounds(&bounds);
    MapFromSource(out, source, bounds);
  }
  return st;
}

int16_t QonEISFilterResizeBase::MapFromSource(QonZRect* out, const QonZRect& source, const QonZRect&) {
  *out = source;
  return 0;
}

int16_t QonEISFilterResizeBase::MapToSource(QonZRect* out, const QonZRect& output, const QonZRect&) {
  *out = output;
  return 0;
}
