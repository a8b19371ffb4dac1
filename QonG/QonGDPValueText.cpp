// Numbers and point lists of preset sections.
#include "QonG/QonGDPValueText.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZStringEx2.h"

namespace {

// Start of the number in a value: blanks and one leading "+" skipped.
const char* NumberStart(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  // std::from_chars does not accept a leading plus, so "+5" needs it skipped. In "+-5" the plus is
  // kept, which makes the parse fail instead of reading -5.
  if (*p == '+' && p[1] != '-') ++p;
  return p;
}

}  // namespace

// The output is written only on success, so a caller's preset value survives a missing key or bad
// text.
bool QonGDPReadNumber(QonZIniFileIOSection* section, const char* key, double* out) {
  if (!section || !key || !out) return false;
  QonZStringEx2 text;
  if (section->FindValue(key, &text, nullptr) != 0) return false;
  const char* p = NumberStart(text.GetString());
  const char* end = p + std::char_traits<char>::length(p);
  double v = 0.0;
  // Parsing ignores the locale and stops at the first character that does not belong to the
  // number, so "1.5 mm" reads as 1.5.
  auto [stop, ec] = std::from_chars(p, end, v);
  // The finite test is needed because from_chars accepts "inf" and "nan" as numbers.
  if (ec != std::errc() || stop == p || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool QonGDPReadInteger(QonZIniFileIOSection* section, const char* key, int32_t* out) {
  if (!section || !key || !out) return false;
  QonZStringEx2 text;
  if (section->FindValue(key, &text, nullptr) != 0) return false;
  const char* p = NumberStart(text.GetString());
  const char* end = p + std::char_traits<char>::length(p);
  int32_t v = 0;
  // "12.7" reads as 12, since parsing stops at the point; a number too large for int32_t sets ec
  // and is refused.
  auto [stop, ec] = std::from_chars(p, end, v);
  if (ec != std::errc() || stop == p) return false;
  *out = v;
  return true;
}

bool QonGDPReadPointList(QonZIniFileIOSection* section, const char* countKey, const char* listKey,
                         QonZSplineCurve* curve) {
  if (!section || !countKey || !listKey || !curve) return false;
  int32_t n = 0;
  // The count comes from the file: bound it before it sizes anything.
  if (!QonGDPReadInteger(section, countKey, &n) || n < 1 || n > QON_DP_MAX_LIST_POINTS) return false;
  const int32_t values = 2 * n;
  // One slot more than needed exposes a list that is too long: for n = 3 up to seven numbers are
  // requested, and only exactly six are accepted.
  std::unique_ptr<double[]> v(new (std::nothrow) double[size_t(values) + 1]);
  if (!v || section->GetDoubleArray(listKey, v.get(), values + 1) != values) return false;
  std::unique_ptr<QonZVector2[]> points(new (std::nothrow) QonZVector2[size_t(n)]);
  if (!points) return false;
  for (int32_t i = 0; i < n; ++i) points[i] = QonZVector2(v[2 * i], v[2 * i + 1]);
  // The points are sorted by x; until this call the curve has not been touched.
  return curve->SetPoints(points.get(), n, true) == 0;
}

int16_t QonGDPWritePointList(QonZIniFileIOSection* section, const char* countKey, const char* listKey,
                             const QonZSplineCurve& curve) {
  if (!section || !countKey || !listKey) return -1;
  const int32_t n = curve.GetCount();
  // An empty curve is a success that writes no keys, so the callers can go on with their next
  // value.
  if (n < 1 || !curve.GetPoints()) return 0;
  std::unique_ptr<double[]> v(new (std::nothrow) double[size_t(n) * 2]);
  if (!v) return -1;
  for (int32_t i = 0; i < n; ++i) {
    v[2 * i] = curve.GetPoints()[i].x;
    v[2 * i + 1] = curve.GetPoints()[i].y;
  }
  int16_t r = section->SetInt(countKey, n, -1);
  if (r == 0) r = section->SetDoubleArray(listKey, v.get(), 2 * n, -1);
  return r;
}

// The argument must point to the first of three adjacent curves, as in QonGDPShad::curves; null is
// ignored.
void ClearCurveTriple(QonZSplineCurve* first) {
  if (!first) return;
  for (int i = 0; i < 3; ++i) first[i].SetPoints(nullptr, 0, true);
}
