// Slider value texts, formatted and parsed in the "C" number form.
#include "QonG/QonGSliderText.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// printf's "%.Nf" / "%+.Nf" in the "C" locale.
std::string FixedText(double v, int decimals, bool sign) {
  // 400 bytes hold the longest text asked for here: a sign, the 309 integer digits of the largest
  // double, the point and 4 decimals make 315.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  // to_chars writes a minus itself, also for -0.0, so a plus goes only before values whose sign
  // bit is clear; NaN gets none.
  if (sign && !std::signbit(v) && !std::isnan(v)) s.insert(s.begin(), '+');
  return s;
}

// scanf's "%lf" in the "C" locale: leading white space, an optional sign,
// a number. Returns the end of the number, or null when none is there.
const char* ReadNumber(const char* text, double* out) {
  if (!text) return nullptr;
  // Created on the first call and kept for the life of the process, so parsing needs no setlocale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  double v = strtod_l(text, &end, cLocale);
  if (end == text) return nullptr;
  *out = v;
  return end;
}

// The tolerance is relative: 0 matches only 0, and NaN matches nothing.
bool Near(double read, double v) {
  double tol = std::fabs(v * 1e-10);
  return read >= v - tol && read <= v + tol;
}

int16_t FormatShortest(double v, QonZStringEx2* out, bool sign) {
  std::string s;
  // 0.25 fails as "0.2" and stops at "0.25"; 1/3 fails as "0.333" and leaves the loop for
  // "0.3333".
  for (int d = 1; d <= 3; ++d) {
    s = FixedText(v, d, sign);
    double back = 0.0;
    if (ReadNumber(s.c_str(), &back) && Near(back, v)) {
      if (out) *out = s.c_str();
      return 0;
    }
  }
  if (out) *out = FixedText(v, 4, sign).c_str();
  return 0;
}

}  // namespace

int16_t FormatShortestValue(const double* value, QonZStringEx2* out) {
  return FormatShortest(value ? *value : 0.0, out, false);
}

int16_t FormatShortestSignedValue(const double* value, QonZStringEx2* out) {
  return FormatShortest(value ? *value : 0.0, out, true);
}

int16_t ParseValueText(const char* text, double* out) {
  double v = 0.0;
  if (!ReadNumber(text, &v)) return -1;
  if (out) *out = v;
  return 0;
}

int16_t ParseSignedValueText(const char* text, double* out) { return ParseValueText(text, out); }

int16_t ParseFractionText(const char* text, double* out) {
  double a = 0.0;
  const char* p = ReadNumber(text, &a);
  if (!p) return -1;
  double result = a;
  if (*p == '/') {
    while (*p == '/') ++p;
    double b = 0.0;
    // "1/4" gives 0.25, while "1/" and "1/x" keep the 1 read first.
    if (ReadNumber(p, &b) && b != 0.0) result = a / b;
  }
  if (out) *out = result;
  return 0;
}

int16_t FormatSignedValue(double value, QonZStringEx2* out, const char* const* fractions) {
  if (fractions) {
    for (const char* const* f = fractions; *f; ++f) {
      double w = 0.0;
      // The list's own spelling is returned, so "+1/3" comes back for a value of 1.0/3; 0.3333
      // lies outside the tolerance and is formatted as a number.
      if (ParseFractionText(*f, &w) == 0 && Near(w, value)) {
        if (out) *out = *f;
        return 0;
      }
    }
  }
  return FormatShortest(value, out, true);
}
