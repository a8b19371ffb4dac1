// One rendering result.
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"

#include <new>

// Builds the elements of a result list: the constructor fills record 0, matching the initial count
// of 1, and AppendRecord stacks further records above it. AddRenderingResult makes a new element
// and hands it to the list's tail.
QonZBSRenderingResultElement::QonZBSRenderingResultElement(const QonZRect& r, const QonZScaleOffset& placement,
                                                           QonZTccb* image, int32_t mode, int32_t type,
                                                           LookUpTableHolder* holder)
    : rect(r) {
  placements[0] = placement;
  images[0] = image;
  modes[0] = mode;
  types[0] = type;
  holders[0] = holder;
}

bool QonZBSRenderingResultElement::AppendRecord(const QonZScaleOffset& placement, QonZTccb* image, int32_t mode,
                                                int32_t type, LookUpTableHolder* holder) {
  // count is also the next free index, so at 64 the writes below would run past the arrays.
  if (count >= kMaxRecords) return false;
  placements[count] = placement;
  images[count] = image;
  modes[count] = mode;
  types[count] = type;
  holders[count] = holder;
  ++count;
  return true;
}

int16_t AddRenderingResult(QonZList* results, const QonZRect& rect, const QonZScaleOffset& placement,
                           QonZTccb* image, int32_t mode, int32_t type, LookUpTableHolder* holder) {
  // Without a list there is nothing to collect, which counts as success.
  if (!results) return 0;
  auto* e = new (std::nothrow) QonZBSRenderingResultElement(rect, placement, image, mode, type, holder);
  if (!e) return int16_t(-10003);
  results->AddTail(e);
  return 0;
}
