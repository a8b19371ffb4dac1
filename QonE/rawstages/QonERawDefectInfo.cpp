// The raw information record with its defect list.
#include "QonE/rawstages/QonERawDefectInfo.h"

#include <new>

// Clones the record with its list, giving null when memory runs out, and finds the list through
// the base class.
QonERawInfo* QonERawInfoWithDefects::Clone() const { return new (std::nothrow) QonERawInfoWithDefects(*this); }

const PixelPointList* QonERawDefectListOf(const QonERawInfo* info) {
  const auto* own = dynamic_cast<const QonERawInfoWithDefects*>(info);
  if (own == nullptr || !own->defectListSet) return nullptr;
  // Points into the record, so it lives no longer.
  return &own->defectList;
}
