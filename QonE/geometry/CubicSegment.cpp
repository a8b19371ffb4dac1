// Six-sample cubic segment.
#include "QonE/geometry/CubicSegment.h"

#include <new>

int16_t CubicSegment::Fit(const int32_t* samples, bool coarse) {
  if (!allocated_) {
    first_ = new (std::nothrow) int64_t[6];
    second_ = new (std::nothrow) int64_t[6];
    if (first_ == nullptr || second_ == nullptr) {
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

void CubicSegment::FitFine() {
  const int32_t* y = samples_;
  int64_t* d = first_;
  for (int i = 0; i < 5; ++i) d[i] = 128 * (int64_t(y[i + 1]) - y[i]);
  int64_t* e = second_;
  e[0] = d[1] - d[0];
  e[1] = d[2] - e[0] / 4 - d[1];
  e[2] = d[3] - (17 * e[1]) / 64 - d[2];
  e[3] = (64 * (d[4] - (17 * e[2]) / 64 - d[3])) / 239;
  e[2] = (64 * (e[2] - e[3])) / 239;
  e[1] = (4 * (e[1] - e[2])) / 15;
  a = e[2] - e[1];
  b = 384 * e[1];
  c = 128 * (d[2] - 2 * e[1] - e[2]);
}

void CubicSegment::Release() {
  delete[] first_;
  delete[] second_;
  first_ = second_ = nullptr;
  samples_ = nullptr;
  allocated_ = 0;
}
