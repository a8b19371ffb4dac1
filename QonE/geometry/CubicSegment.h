// The six-sample cubic between samples 2 and 3 of six, in integers: the
// resampling of the geometry stages where a row or column is not smooth.
// The coarse fit uses elimination factors of 1/4 throughout; the fine fit
// the exact ones (1/4, 17/64, 64/239, 4/15) on samples scaled by 128. All
// divisions are signed and truncate toward zero. Coefficients and the
// elimination run in 64 bits: the fine fit of 16-bit samples outgrows 32.
// Callers keep one object per thread: its buffers stay allocated across
// fits.
#pragma once

#include <cstdint>

class CubicSegment {
public:
  CubicSegment() = default;
  ~CubicSegment() { Release(); }
  CubicSegment(const CubicSegment&) = delete;
  CubicSegment& operator=(const CubicSegment&) = delete;

  // Records the six samples (kept by pointer until the next fit) and fits
  // them; -1 when the buffers cannot be had, else 0.
  int16_t Fit(const int32_t* samples, bool coarse);
  void FitCoarse();
  void FitFine();
  // The value at v between sample 2 (v = 0) and sample 3 (v = 1024 for the
  // coarse coefficients).
  int64_t Evaluate(int32_t v) const { return EvaluateCoefficients(a, b, c, samples_[2], v); }
  void Release();

  // The coarse coefficients of six samples without the object.
  // Whether six samples are smooth: each of |s0 - s1|, |s1 - s2|, |s1 - s3|,
  // |s2 - s3|, |s0 - s2|, |s2 - s4|, |s3 - s4|, |s3 - s5|, |s4 - s5| at most
  // 32, where the interpolations take the straight line.
  static bool IsSmooth(const int32_t* s) {
    // One test of all nine: d + 32 above 64 as unsigned is |d| above 32.
    auto far = [](int32_t d) { return uint32_t(d + 32) > 64u; };
    return !(far(s[0] - s[1]) | far(s[1] - s[2]) | far(s[1] - s[3]) | far(s[2] - s[3]) | far(s[0] - s[2]) |
             far(s[2] - s[4]) | far(s[3] - s[4]) | far(s[3] - s[5]) | far(s[4] - s[5]));
  }
  static void CoarseCoefficients(const int32_t* y, int32_t* a, int32_t* b, int32_t* c) {
    const int32_t d1 = y[1] - y[0], d2 = y[2] - y[1], d3 = y[3] - y[2], d4 = y[4] - y[3], d5 = y[5] - y[4];
    const int32_t e1 = d2 - d1;
    int32_t e2 = d3 - e1 / 4 - d2;
    int32_t e3 = d4 - e2 / 4 - d3;
    const int32_t e4 = (d5 - e3 / 4 - d4) / 4;
    e3 = (e3 - e4) / 4;
    e2 = (e2 - e3) / 4;
    *a = e3 - e2;
    *b = 3 * e2;
    *c = d3 - 2 * e2 - e3;
  }
  static int64_t EvaluateCoefficients(int64_t a, int64_t b, int64_t c, int64_t y2, int32_t v) {
    const int64_t t = v / 8;
    return (((a * t) / 128 + b) * t / 128 + c) * t / 128 + y2;
  }

  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;

private:
  int64_t* first_ = nullptr;   // first differences (five places)
  int64_t* second_ = nullptr;  // second level (four places)
  const int32_t* samples_ = nullptr;
  uint8_t allocated_ = 0;
};
