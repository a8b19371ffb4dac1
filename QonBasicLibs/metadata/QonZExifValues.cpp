// Exif value conversions and display texts.
#include "QonBasicLibs/metadata/QonZExifValues.h"

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace {

// printf in the "C" locale, whatever the process's numeric locale.
QonZStringEx2 FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
QonZStringEx2 FormatC(const char* format, ...) {
  // Created on first use and kept. uselocale switches the calling thread alone, so other threads
  // keep their locale; if creation fails, the text is formatted in the current locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (cLocale) uselocale(previous);
  return QonZStringEx2(buf);
}

}  // namespace

QonZPoint OrientPointInRect(const QonZRect& r, const QonZPoint& p, int32_t orientation, const QonZPoint& origin) {
  const int32_t dx = p.x - r.left, dy = p.y - r.top;
  // The -1 is there because right and bottom are exclusive. In the rectangle (0, 0, 4, 3), point
  // (1, 0) with code 6 has my = 2 and dx = 1 and lands on (2, 1) of a 3 by 4 frame.
  const int32_t mx = r.right - 1 - p.x, my = r.bottom - 1 - p.y;
  int32_t x = dx, y = dy;
  switch (orientation) {
    case 2: x = mx, y = dy; break;
    case 3: x = mx, y = my; break;
    case 4: x = dx, y = my; break;
    case 5: x = dy, y = dx; break;
    case 6: x = my, y = dx; break;
    case 7: x = my, y = mx; break;
    case 8: x = dy, y = mx; break;
    default: break;
  }
  return QonZPoint(x + origin.x, y + origin.y);
}

double ApertureValueToFNumber(double av) {
  if (av == ExifNoValue) return av;
  // 2 to the power 2.5 is 5.657, which would print as 5.7; the customary marking is 5.6.
  if (av == 5.0) return 5.6;
  return Pow2(av * 0.5);
}

double ShutterSpeedValueToExposureTime(double tv) {
  if (tv == ExifNoValue) return tv;
  return Pow2(-tv);
}

double Log2(double x) { return std::log(x) / std::log(2.0); }

double Pow2(double x) { return std::pow(2.0, x); }

QonZStringEx2 FormatFNumberText(double f) {
  if (f < 1.0) return FormatC("F%-4.2f", f);
  if (f < 10.0) return FormatC("F%-4.1f", f);
  return FormatC("F%-4.0f", f);
}

QonZStringEx2 FormatExposureTimeText(double t) {
  // The bound of 0.334 lets a third of a second print as 1/3; 0.4 takes the next branch and prints
  // 1/2.5.
  if (t < 0.334) return FormatC("1/%-5.0f", 1.0 / t);
  if (t < 0.999) return FormatC("1/%-3.1f  ", 1.0 / t);
  if (t < 9.99) return FormatC("%-3.1f sec", t);
  return FormatC("%-3.0f sec", t);
}

QonZStringEx2 FormatExposureBiasText(double ev) {
  if (ev == 0.0) return QonZStringEx2(" 0.0EV");
  // The value is negated so that printf adds no ASCII minus after the full-width sign.
  if (ev < 0.0) return FormatC("%s%3.1fEV", kExifBiasMinus, -ev);
  return FormatC("%s%3.1fEV", kExifBiasPlus, ev);
}
