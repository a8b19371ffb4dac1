// Nominal exposure-time series and their texts.
#include "QonBasicLibs/metadata/QonZExposureTime.h"

#include <cmath>
#include <cstdio>

namespace {

const uint32_t kFastSeries[] = {4,    5,    6,    8,    10,   13,   15,    20,    25,    30,    45,    50,
                                60,   80,   90,   100,  125,  160,  180,   200,   250,   320,   350,   400,
                                500,  640,  750,  800,  1000, 1250, 1500,  1600,  2000,  2500,  3000,  3200,
                                4000, 5000, 6000, 6400, 8000, 10000, 12000, 12800, 16000, 20000};
const uint32_t kTenthsSeries[] = {3,  4,  5,  6,  7,  8,   10,  13,  15,  16,  20,  25,  30, 32,
                                  40, 50, 60, 80, 100, 130, 150, 200, 250, 300, 380, 470, 600};

// The series entry nearest to v: the first entry not below v, or the one
// before it when v lies below the geometric mean of the two. Past the end,
// the last entry. The product of the neighbours is a 32-bit product, as the
// stored series were chosen for.
uint32_t Nearest(const uint32_t* series, uint32_t count, double v) {
  uint32_t k = 0;
  while (k < count && !(v <= double(series[k]))) ++k;
  if (k == count) return series[count - 1];
  if (k > 0) {
    const uint32_t product = series[k - 1] * series[k];
    if (v < std::sqrt(double(product))) return series[k - 1];
  }
  return series[k];
}

}  // namespace

void RoundExposureTime(ExposureTimeRational* out, double s, const ExposureTimeTables* tables) {
  if (!out) return;
  out->numerator = 0;
  out->denominator = 0;
  // Not a number, not positive, or infinite: no nominal value.
  if (!(s > 0.0) || std::isinf(s)) return;
  const uint32_t* fast = tables ? tables->fastSeries : kFastSeries;
  const uint32_t fastCount = tables ? tables->fastCount : uint32_t(sizeof kFastSeries / sizeof kFastSeries[0]);
  const uint32_t* tenths = tables ? tables->tenthsSeries : kTenthsSeries;
  const uint32_t tenthsCount =
      tables ? tables->tenthsCount : uint32_t(sizeof kTenthsSeries / sizeof kTenthsSeries[0]);
  if (s < 0.275) {
    if (!fast || fastCount == 0) return;
    out->numerator = 1;
    out->denominator = Nearest(fast, fastCount, 1.0 / s);
  } else if (s <= 4.0) {
    if (!tenths || tenthsCount == 0) return;
    const uint32_t w = Nearest(tenths, tenthsCount, 10.0 * s);
    if (w % 10 == 0) {
      out->numerator = w / 10;
      out->denominator = 1;
    } else {
      out->numerator = w;
      out->denominator = 10;
    }
  } else {
    // Whole seconds rounded half up; huge times saturate at the largest
    // count of tenths that still rounds without overflowing.
    const double tenthsOfS = 10.0 * s;
    const double limit = double(UINT32_MAX - 5);
    const uint32_t t = tenthsOfS >= limit ? uint32_t(UINT32_MAX - 5) : uint32_t(tenthsOfS);
    out->numerator = (t + 5) / 10;
    out->denominator = 1;
  }
}

QonZStringEx2 FormatExposureTime(double s, const ExposureTimeTables* tables, bool denominatorOnly,
                                 QonZStringEx2 prefix) {
  ExposureTimeRational r;
  RoundExposureTime(&r, s, tables);
  // Integers only: the texts do not depend on the numeric locale.
  char buf[64];
  if (r.denominator == 1) {
    std::snprintf(buf, sizeof buf, "%u", r.numerator);
  } else if (r.numerator == 1 && r.denominator != 0) {
    if (!denominatorOnly) {
      std::snprintf(buf, sizeof buf, "1/%u", r.denominator);
    } else {
      QonZStringEx2 text(prefix);
      std::snprintf(buf, sizeof buf, "%u", r.denominator);
      text.Append(buf);
      return text;
    }
  } else if (r.numerator == 1 && r.denominator == 0) {
    return QonZStringEx2("Bulb");
  } else if (r.denominator == 10) {
    std::snprintf(buf, sizeof buf, "%u,%u", r.numerator / 10, r.numerator % 10);
  } else {
    return QonZStringEx2();
  }
  return QonZStringEx2(buf);
}
