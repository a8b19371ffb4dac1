// Colour-space conversions of single colours and the standard primaries.
#include "QonBasicLibs/colour/QonZColorSpace.h"

#include <cmath>

namespace {
// Stored in an int16_t this is -1. Inversion failures carry a different code, so callers in this
// code compare a status with 0 and not with kFail.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// The threshold is absolute, not relative to the other operands: an XYZ sum of 1e-11 counts as
// black. A NaN compares false and is therefore treated as non-zero.
bool IsZero(double v) { return std::fabs(v) <= 1e-10; }

// The position in the table is the public index, so the order and the length of 7 go together with
// the range check in GetStandardIlluminant.
const QonZVector2 kIlluminants[7] = {{0.4476, 0.4074}, {0.3484, 0.3516}, {0.3101, 0.3163}, {0.3457, 0.3586},
                                     {0.3324, 0.3474}, {0.3128, 0.3292}, {0.2990, 0.3149}};
const QonZVector2 kSRGB[3] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
const QonZVector2 kAdobeRGB[3] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
// White of both RGB spaces. It is not identical to entry 5 of kIlluminants (0.3128, 0.3292), so
// swapping one for the other would shift every matrix built from it.
const QonZVector2 kRGBWhite = {0.3127, 0.3290};

// Scales the colour so that its three components sum to 1, not so that Y is 1. The sRGB red (0.64,
// 0.33) becomes (0.64, 0.33, 0.03).
void ToXyz(double* out, const QonZVector2& c) {
  out[0] = c.x;
  out[1] = c.y;
  out[2] = 1.0 - c.x - c.y;
}

// The matrix whose (stored) rows are the primaries' (x, y, 1 - x - y), so that
// applying it to RGB weights sums the primaries.
QonZMatrix3 PrimaryMatrix(const QonZVector2* p) {
  QonZMatrix3 m;
  for (int k = 0; k < 3; ++k) ToXyz(&m.m[3 * k], p[k]);
  return m;
}

// P^-1 (w) scaled by factor: the primary strengths that make the white.
int16_t WhiteStrengths(double* s, QonZMatrix3* inverse, const QonZVector2* primaries, const QonZVector2& white,
                       double factor) {
  QonZMatrix3 inv;
  // A singular matrix ends here, before s or inverse is written.
  const int16_t st = PrimaryMatrix(primaries).Invert(inv);
  if (st != 0) return st;
  double w[3];
  ToXyz(w, white);
  inv.MultiplyVector(s, w);
  // The factor sets the component sum of the white being made: 1 gives (x, y, 1 - x - y) itself, 3
  // gives three times that. The inverse handed back stays unscaled.
  for (int k = 0; k < 3; ++k) s[k] *= factor;
  if (inverse) *inverse = inv;
  return 0;
}

// Cube-root law with a straight line near black: t = 1 gives 100 and t = 0 gives 0. At the switch
// point 0.008856 the line gives about 7.99959, which is the limit RelativeLuminance and LabToXYZ
// use to choose the branch when going back.
double LightnessOf(double t) { return t > 0.008856 ? 116.0 * std::cbrt(t) - 16.0 : 903.296295513077 * t; }
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.78703703028514 * t + 0.13793103448275862; }
// The limit is the cube root of 0.008856, so this switches where LabF does; 0.1284 is the
// reciprocal of LabF's slope 7.787.
double LabFInverse(double f) {
  return f > 0.2068930344229638 ? f * f * f : (f - 0.13793103448275862) * 0.12841854945736436;
}
// Y / Yn of a lightness.
double RelativeLuminance(double l) {
  // 0.00862 is 1/116 and, in the linear branch, 0.001107 is 1/903.296. Lightness 100 gives f = 1
  // and so a ratio of 1; lightness 5 gives about 0.0055.
  if (l > 7.9995919930638095) {
    const double f = (l + 16.0) * 0.008620689655172414;
    return f * f * f;
  }
  return l * 0.001107056460839347;
}
}  // namespace

int16_t GetStandardIlluminant(QonZVector2& out, int32_t index) {
  if (index < 0 || index > 6) return kFail;
  out = kIlluminants[index];
  return 0;
}

int16_t GetSRGBChromaticities(QonZVector2* primaries, QonZVector2* white) {
  for (int k = 0; k < 3; ++k) primaries[k] = kSRGB[k];
  if (white) *white = kRGBWhite;
  return 0;
}

int16_t GetAdobeRGBChromaticities(QonZVector2* primaries, QonZVector2* white) {
  for (int k = 0; k < 3; ++k) primaries[k] = kAdobeRGB[k];
  if (white) *white = kRGBWhite;
  return 0;
}

// The weights sum to 1, so a grey of 200 in all channels keeps the luma 200. Callers must pair
// them with channels in the same stored order.
void GetLumaWeights(double* out) {
  out[0] = 0.0722;
  out[1] = 0.7152;
  out[2] = 0.2126;
}

int16_t XYZToChromaticity(QonZVector2& out, const double* xyz) {
  const double sum = xyz[0] + xyz[1] + xyz[2];
  if (IsZero(sum)) {
    // Black has no chromaticity of its own. The equal-energy point stands in and the status stays
    // 0, which is why XYZToxyY and XYZToUVPrimeY do not test it.
    out = {1.0 / 3, 1.0 / 3};
  } else {
    out = {xyz[0] / sum, xyz[1] / sum};
  }
  return 0;
}

int16_t XYZToxyY(double* out, const double* xyz) {
  QonZVector2 c;
  XYZToChromaticity(c, xyz);
  // Y is copied before out[1] is written, so out may be the same array as xyz.
  out[2] = xyz[1];
  out[0] = c.x;
  out[1] = c.y;
  return 0;
}

int16_t xyYToXYZ(double* out, const double* xyY) {
  const double x = xyY[0], y = xyY[1], Y = xyY[2];
  if (IsZero(y)) {
    // With y = 0 a positive or negative Y has no finite XYZ, so only Y = 0 is accepted, as black.
    if (!IsZero(Y)) return kFail;
    out[0] = out[1] = out[2] = 0.0;
    return 0;
  }
  out[0] = Y / y * x;
  out[1] = Y;
  out[2] = (1.0 - x - y) * Y / y;
  return 0;
}

int16_t ChromaticityToUVPrime(QonZVector2& out, const QonZVector2& xy) {
  // For the white (0.3127, 0.3290) d is 6.3226, which gives u' = 0.1978 and v' = 0.4683.
  // UVPrimeToChromaticity leads those back to the same x and y.
  const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
  if (IsZero(d)) return kFail;
  out = {4.0 * xy.x / d, 9.0 * xy.y / d};
  return 0;
}

int16_t UVPrimeToChromaticity(QonZVector2& out, const QonZVector2& uv) {
  const double d = 3.0 * uv.x - 8.0 * uv.y + 6.0;
  if (IsZero(d)) return kFail;
  out = {4.5 * uv.x / d, 2.0 * uv.y / d};
  return 0;
}

int16_t XYZToUVPrimeY(double* out, const double* xyz) {
  QonZVector2 c, uv;
  XYZToChromaticity(c, xyz);
  if (ChromaticityToUVPrime(uv, c) != 0) return kFail;
  out[2] = xyz[1];
  out[0] = uv.x;
  out[1] = uv.y;
  return 0;
}

int16_t UVPrimeYToXYZ(double* out, const double* uvY) {
  QonZVector2 c;
  if (UVPrimeToChromaticity(c, {uvY[0], uvY[1]}) != 0) return kFail;
  // The intermediate array lets out overlap uvY. A v' of 0 becomes y = 0, so xyYToXYZ then decides
  // whether the colour is black or a failure.
  const double xyY[3] = {c.x, c.y, uvY[2]};
  return xyYToXYZ(out, xyY);
}

int16_t XYZToLuv(double* out, const double* xyz, const double* whiteXyz) {
  double c[3], n[3];
  int16_t st = XYZToUVPrimeY(c, xyz);
  if (st == 0) st = XYZToUVPrimeY(n, whiteXyz);
  if (st != 0) return st;
  const double l = LightnessOf(c[2] / n[2]);
  out[0] = l;
  out[1] = 13.0 * l * (c[0] - n[0]);
  out[2] = 13.0 * l * (c[1] - n[1]);
  return 0;
}

int16_t LuvToXYZ(double* out, const double* luv, const double* whiteXyz) {
  const double l = luv[0];
  // Zero and negative lightness return black before the white is looked at, because l is a divisor
  // further down.
  if (l <= 1e-10) {
    out[0] = out[1] = out[2] = 0.0;
    return 0;
  }
  double n[3];
  const int16_t st = XYZToUVPrimeY(n, whiteXyz);
  if (st != 0) return st;
  const double uvY[3] = {luv[1] / (13.0 * l) + n[0], luv[2] / (13.0 * l) + n[1], RelativeLuminance(l) * n[2]};
  return UVPrimeYToXYZ(out, uvY);
}

int16_t XYZToLab(double* out, const double* xyz, const double* whiteXyz) {
  // All inputs are read before out is written, so out may be xyz. The white's components must be
  // non-zero, since they divide directly.
  const double tx = xyz[0] / whiteXyz[0], ty = xyz[1] / whiteXyz[1], tz = xyz[2] / whiteXyz[2];
  const double fy = LabF(ty);
  out[0] = LightnessOf(ty);
  out[1] = 500.0 * (LabF(tx) - fy);
  out[2] = 200.0 * (fy - LabF(tz));
  return 0;
}

int16_t LabToXYZ(double* out, const double* lab, const double* whiteXyz) {
  const double l = lab[0];
  double fy, ty;
  // fy and ty come from the same branch, so that X and Z are rebuilt around the fy that XYZToLab
  // subtracted. For l = 5 the linear branch gives ty = 0.0055 and fy = 0.0431 + 0.1379 = 0.1810.
  if (l > 7.9995919930638095) {
    fy = (l + 16.0) * 0.008620689655172414;
    ty = fy * fy * fy;
  } else {
    ty = l * 0.001107056460839347;
    fy = l * 0.008620689655172407 + 0.13793103448275862;
  }
  // 0.002 and 0.005 undo the factors 500 and 200 of XYZToLab.
  const double fx = lab[1] * 0.002 + fy;
  const double fz = fy - lab[2] * 0.005;
  out[0] = LabFInverse(fx) * whiteXyz[0];
  out[1] = ty * whiteXyz[1];
  out[2] = LabFInverse(fz) * whiteXyz[2];
  return 0;
}

int16_t ChromaticityToRGB(double* rgb, const QonZVector2& xy, const QonZVector2* primaries,
                          const QonZVector2& white) {
  double ws[3], c[3], r[3];
  QonZMatrix3 inv;
  // Factor 3 makes ws three times the strengths of the white, so the division below gives the
  // white 1/3 in each channel. With a white inside the primaries' triangle, a chromaticity outside
  // it gives a negative channel, which is returned unclamped.
  const int16_t st = WhiteStrengths(ws, &inv, primaries, white, 3.0);
  if (st != 0) return st;
  ToXyz(c, xy);
  inv.MultiplyVector(r, c);
  for (int k = 0; k < 3; ++k) rgb[k] = r[k] / ws[k];
  return 0;
}

int16_t RGBToChromaticity(QonZVector2& out, const double* rgb, const QonZVector2* primaries,
                          const QonZVector2& white) {
  double a[3], xyz[3];
  // Factor 1 is enough here: a common scale of the strengths, or of rgb, cancels in the division
  // by the sum.
  const int16_t st = WhiteStrengths(a, nullptr, primaries, white, 1.0);
  if (st != 0) return st;
  const double scaled[3] = {rgb[0] * a[0], rgb[1] * a[1], rgb[2] * a[2]};
  PrimaryMatrix(primaries).MultiplyVector(xyz, scaled);
  const double sum = xyz[0] + xyz[1] + xyz[2];
  out = {xyz[0] / sum, xyz[1] / sum};
  return 0;
}

int16_t SRGBChromaticityToRGB(double* rgb, const QonZVector2& xy) {
  return ChromaticityToRGB(rgb, xy, kSRGB, kRGBWhite);
}

int16_t SRGBToChromaticity(QonZVector2& out, const double* rgb) {
  return RGBToChromaticity(out, rgb, kSRGB, kRGBWhite);
}

int16_t AdobeRGBChromaticityToRGB(double* rgb, const QonZVector2& xy) {
  return ChromaticityToRGB(rgb, xy, kAdobeRGB, kRGBWhite);
}

int16_t SRGBTriplesToChromaticities(QonZVector2* out, const double* rgb9) {
  for (int k = 0; k < 3; ++k) {
    // The nine values are packed triples; colour 1 starts at element 3.
    const int16_t st = SRGBToChromaticity(out[k], rgb9 + 3 * k);
    if (st != 0) return st;
  }
  return 0;
}

int16_t BuildRGBToXYZMatrix(QonZMatrix3& out, const QonZVector2* primaries, const QonZVector2& white) {
  double s[3];
  const int16_t st = WhiteStrengths(s, nullptr, primaries, white, 3.0);
  if (st != 0) return st;
  QonZMatrix3 m = PrimaryMatrix(primaries);
  // Works on a local copy, so out is set once the matrix is complete. With the white (0.3127,
  // 0.3290), RGB (1, 1, 1) gives (0.9381, 0.9870, 1.0749), so Y of the white is not 1.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) m.m[3 * k + j] *= s[k];
  out = m;
  return 0;
}

int16_t BuildXYZToRGBMatrix(QonZMatrix3& out, const QonZVector2* primaries, const QonZVector2& white) {
  QonZMatrix3 toXyz;
  const int16_t st = BuildRGBToXYZMatrix(toXyz, primaries, white);
  if (st != 0) return st;
  return toXyz.Invert(out);
}

int16_t BuildRGBToRGBMatrix(QonZMatrix3& out, const QonZVector2* primaries1, QonZVector2 white1,
                            const QonZVector2* primaries2, QonZVector2 white2) {
  QonZMatrix3 toXyz, fromXyz;
  // Both matrices carry the same factor 3, so it cancels. When the two whites are equal, (1, 1, 1)
  // maps to (1, 1, 1); otherwise the white's tint stays visible in the result.
  int16_t st = BuildRGBToXYZMatrix(toXyz, primaries1, white1);
  if (st == 0) st = BuildXYZToRGBMatrix(fromXyz, primaries2, white2);
  if (st != 0) return st;
  fromXyz.Multiply(out, toXyz);
  return 0;
}

int16_t PolarToPoint(QonZVector2& out, const QonZVector2& polar, const QonZVector2& offset) {
  // The angle is in radians and measured from the y axis: radius 2, angle 0 and offset (1, 1) give
  // (1, 3).
  out = QonZVector2(polar.x * std::sin(polar.y), polar.x * std::cos(polar.y)) + offset;
  return 0;
}

double* MultiplyMatrixVector(double* out, const QonZMatrix3& m, const double* v) { return m.MultiplyVector(out, v); }

QonZMatrix3& MultiplyMatrices(QonZMatrix3& out, const QonZMatrix3& first, const QonZMatrix3& second) {
  return first.Multiply(out, second);
}
