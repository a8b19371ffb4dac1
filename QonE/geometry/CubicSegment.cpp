// Six-sample cubic segment.
#include "QonE/geometry/CubicSegment.h"

#include <new>

#include "codecs/raw/cpu/QonZAreaBase.h"

int16_t CubicSegment::Fit(const int32_t* samples, bool coarse) {
  if (!allocated_) {
    first_ = new (std::nothrow) int64_t[6];
    second_ = new (std::nothrow) int64_t[6];
    if (first_ == nullptr || second_ == nullptr) {
      // Release frees whichever of the two allocations succeeded, so a failed fit leaves both
      // pointers null and a later Fit tries again.
      Release();
      return -1;
    }
    allocated_ = 1;
  }
  samples_ = samples;
  if (coarse)
    FitCoarse();
  else
    FitFine();
  return 0;
}

void CubicSegment::FitCoarse() {
  const int32_t* y = samples_;
  for (int i = 0; i < 5; ++i) first_[i] = y[i + 1] - y[i];
  int32_t ca, cb, cc;
  CoarseCoefficients(y, &ca, &cb, &cc);
  a = ca;
  b = cb;
  c = cc;
  second_[0] = first_[1] - first_[0];
}

void CubicSegment::FitFine() { FitSixSampleCubic<int64_t>(samples_, first_, second_, &a, &b, &c); }

// Deleting a null pointer does nothing, so this may run before the first fit or twice in a row. It
// also forgets the samples, so Evaluate needs a new Fit first.
void CubicSegment::Release() {
  delete[] first_;
  delete[] second_;
  first_ = second_ = nullptr;
  samples_ = nullptr;
  allocated_ = 0;
}
