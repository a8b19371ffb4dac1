// The default operations of the filter interface and the shared tables.
#include "imaging/filters/QonFBase.h"

#include <cstring>
#include <mutex>

#include "display/QonXPixelKernels.h"

void FilterRunDescription::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  bitsPerPixel = 24;
}

int16_t QonFBase::PreScan(const FilterRunDescription*, FilterLineReader, void*, void*, uint32_t) {
  return kFilterNotSupported;
}

bool QonFBase::IsPointFilter() { return false; }

int16_t QonFBase::ProcessLine(void*, int32_t) { return kFilterNotSupported; }

QonZRect* QonFBase::GetAreaOfEffect(QonZRect* out, const FilterRunDescription*, const void*) {
  out->Set(0, 0, 1, 1);
  return out;
}

QonZRect NeighbourhoodArea(int32_t n) {
  const int32_t h = n / 2;
  return QonZRect(-h, -h, n - h, n - h);
}

void PrepareFilterTables() {
  // The display rewrites and reseeds on each of its set-ups; the filters
  // only need the tables to exist, so they fill them once and leave the
  // generator alone.
  static std::once_flag once;
  std::call_once(once, [] { QonXFillDitherTables(); });
}
