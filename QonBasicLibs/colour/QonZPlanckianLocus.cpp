// The Planckian-locus table, its derived curves and the colour-temperature
// conversions.
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"

namespace {
// Converts between colour temperature and chromaticity, with a signed deviation from the Planckian
// locus. The first conversion that needs them builds shared tables from the constant rows: u and v
// as curves over mired, and the points where neighbouring isotherms cross. MiredToUV goes from
// temperature to (u, v) and UVToMired searches the segments for the way back, both using the same
// crossings. The kelvin, xy and RGB functions are chains of unit conversions around these two, and
// pass on a nonzero status as failure.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// Rows of (mired, u, v, t); the isotherm through (u, v) runs along (1, 1/t).
// A negative mired ends the table.
constexpr double kLocus[][4] = {
    {0, 0.180046, 0.263577, -4.09562},    {10, 0.180638, 0.265948, -3.9133},
    {20, 0.181309, 0.268506, -3.71055},   {30, 0.182067, 0.271236, -3.49513},
    {40, 0.182919, 0.274118, -3.2742},    {50, 0.183872, 0.277131, -3.05386},
    {60, 0.184932, 0.280251, -2.8389},    {70, 0.186103, 0.283452, -2.63279},
    {80, 0.187389, 0.286709, -2.43778},   {90, 0.188792, 0.289997, -2.25517},
    {100, 0.190312, 0.293293, -2.08544},  {110, 0.191949, 0.296575, -1.92856},
    {120, 0.193701, 0.299825, -1.78409},  {130, 0.195566, 0.303025, -1.65136},
    {140, 0.19754, 0.306162, -1.52956},   {150, 0.199619, 0.309223, -1.41784},
    {160, 0.201799, 0.312199, -1.31534},  {170, 0.204074, 0.315083, -1.22121},
    {180, 0.20644, 0.317868, -1.13468},   {190, 0.208891, 0.32055, -1.05503},
    {200, 0.211423, 0.323126, -0.981592}, {210, 0.21403, 0.325595, -0.913771},
    {220, 0.216706, 0.327956, -0.851035}, {230, 0.219449, 0.330208, -0.792904},
    {240, 0.222251, 0.332354, -0.739154}, {250, 0.22511, 0.334393, -0.688801},
    {260, 0.22802, 0.336329, -0.642113},  {270, 0.230978, 0.338163, -0.598586},
    {280, 0.233979, 0.339897, -0.557953}, {290, 0.23702, 0.341536, -0.519975},
    {300, 0.240097, 0.34308, -0.484439},  {310, 0.243206, 0.344534, -0.451151},
    {320, 0.246345, 0.345901, -0.419941}, {330, 0.249511, 0.347183, -0.390652},
    {340, 0.252699, 0.348384, -0.363145}, {350, 0.255909, 0.349508, -0.337292},
    {360, 0.259136, 0.350557, -0.312978}, {370, 0.262379, 0.351534, -0.290097},
    {380, 0.265635, 0.352443, -0.268554}, {390, 0.268902, 0.353287, -0.248261},
    {400, 0.272179, 0.354069, -0.229137}, {410, 0.275462, 0.354791, -0.211108},
    {420, 0.27875, 0.355457, -0.194104},  {430, 0.282042, 0.35607, -0.178063},
    {440, 0.285335, 0.356631, -0.162926}, {450, 0.288629, 0.357144, -0.148638},
    {460, 0.291922, 0.357611, -0.135149}, {470, 0.295211, 0.358034, -0.122412},
    {480, 0.298497, 0.358417, -0.110382}, {490, 0.301778, 0.35876, -0.099019},
    {500, 0.305053, 0.359066, -0.088284}, {510, 0.308318, 0.359338, -0.078141},
    {520, 0.311578, 0.359577, -0.068557}, {530, 0.314828, 0.359785, -0.059499},
    {540, 0.318068, 0.359964, -0.050939}, {550, 0.321297, 0.360115, -0.042848},
    {560, 0.324514, 0.36024, -0.0352},    {570, 0.327718, 0.360342, -0.02797},
    {580, 0.330909, 0.36042, -0.021135},  {590, 0.334087, 0.360477, -0.014673},
    {600, 0.33725, 0.360513, -0.008564},  {610, 0.340397, 0.360531, -0.002787},
    {620, 0.34353, 0.360531, 0.002674},   {630, 0.346646, 0.360515, 0.007839},
    {640, 0.349746, 0.360483, 0.012722},  {-1, 0, 0, 0},
};

// Process-wide derived tables; written once under the build lock, then read-only.
struct LocusTables {
  // Both curves hold one point per table row at the same mired values, so an index means the same
  // row in each.
  QonZSplineCurve u, v;  // (mired, u) and (mired, v)
  // Entry i is where the isotherms of rows i and i + 1 meet.
  std::unique_ptr<QonZVector2[]> crossings;
  // Can be less than the number of row pairs, since the build stops at the first unusable pair.
  int32_t crossingCount = 0;
  // Set last, with release order; a reader that sees true with acquire order may use the other
  // fields without the lock.
  std::atomic<bool> built{false};
  std::mutex buildLock;
};

LocusTables& Tables() {
  static LocusTables* t = new LocusTables;  // never destroyed: threads may still convert at exit
  return *t;
}

bool IsZero(double v) { return std::fabs(v) <= 1e-10; }

// A zero vector stays zero instead of being divided by its length.
QonZVector2 Unit(const QonZVector2& d) {
  const double l = d.GetLength();
  return l == 0 ? QonZVector2(0, 0) : d / l;
}

// The caller must hold buildLock. On an error built stays false, so a later conversion tries
// again.
int16_t BuildLocked(LocusTables& t) {
  int32_t n = 0;
  while (kLocus[n][0] >= 0) ++n;
  std::unique_ptr<QonZVector2[]> ul(new (std::nothrow) QonZVector2[n]), vl(new (std::nothrow) QonZVector2[n]),
      dirs(new (std::nothrow) QonZVector2[n]), cross(new (std::nothrow) QonZVector2[n - 1]);
  if (!ul || !vl || !dirs || !cross) return -1;
  for (int32_t i = 0; i < n; ++i) {
    ul[i] = {kLocus[i][0], kLocus[i][1]};
    vl[i] = {kLocus[i][0], kLocus[i][2]};
    const double s = 1.0 / kLocus[i][3];
    // Both forms lie on the same line, but this choice keeps the v component from being negative.
    // Neighbouring directions then stay close where t changes sign: row 610 gives about (-1, 359)
    // and row 620 about (1, 374) before scaling.
    dirs[i] = Unit(s >= 0 ? QonZVector2(1, s) : QonZVector2(-1, -s));
  }
  int16_t st = t.u.SetPoints(ul.get(), n, false);
  if (st == 0) st = t.v.SetPoints(vl.get(), n, false);
  if (st != 0) return st;
  int32_t filled = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    // p_i - s d_i = p_i+1 - r d_i+1: where the isotherms of rows i and i+1 meet.
    const QonZVector2 p0(kLocus[i][1], kLocus[i][2]), p1(kLocus[i + 1][1], kLocus[i + 1][2]);
    const QonZVector2 d0 = dirs[i], d1 = dirs[i + 1], delta = p1 - p0;
    // Cramer's rule for the two unknowns s and r; a zero determinant means the isotherms are
    // parallel.
    const double det = d0.x * (-d1.y) - (-d1.x) * d0.y;
    if (det == 0) return -10101;
    const double s = (delta.x * d1.y - d1.x * delta.y) / det;
    const double r = (d0.y * delta.x - d0.x * delta.y) / det;
    // A negative distance puts the crossing on the other side of the locus. Stopping here, rather
    // than skipping the pair, keeps entry i matched to rows i and i + 1.
    if (s < 0 || r < 0) break;
    cross[filled++] = p0 - d0 * s;
  }
  t.crossings = std::move(cross);
  t.crossingCount = filled;
  t.built.store(true, std::memory_order_release);
  return 0;
}

// The tables, built on first use when start-up has not built them yet.
LocusTables* ReadyTables() {
  LocusTables& t = Tables();
  if (!t.built.load(std::memory_order_acquire) && InitPlanckianLocusTables() != 0) return nullptr;
  return &t;
}
}  // namespace

int16_t InitPlanckianLocusTables() {
  LocusTables& t = Tables();
  if (t.built.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> g(t.buildLock);
  // Another thread may have finished the build while this one waited for the lock.
  if (t.built.load(std::memory_order_acquire)) return 0;
  return BuildLocked(t);
}

int16_t KelvinToMired(double& out, double value) {
  // Written as a negated test so that NaN is refused along with zero and negative values. 5000 K
  // gives 200 mired.
  if (!(value > 0)) return kFail;
  out = 1000000.0 / value;
  return 0;
}

int16_t MiredToUV(QonZVector2& out, double mired, double deviation) {
  // The range is that of the table; 640 mired is 1562.5 K, so lower temperatures fail. NaN fails
  // too.
  if (!(mired >= 0 && mired <= 640)) return kFail;
  LocusTables* t = ReadyTables();
  if (!t || t->crossingCount < 1) return kFail;
  const QonZVector2 p(t->u.EvaluateLinear(mired, false), t->v.EvaluateLinear(mired, false));
  // Rows are 10 mired apart, so 205 gives row 20. The small addend keeps a quotient rounded just
  // below a whole number in its proper row.
  int32_t k = static_cast<int32_t>(std::floor(mired / 10 + 1e-10));
  // At 640 the row is 64, while the last possible crossing is 63, between rows 63 and 64.
  if (k > t->crossingCount - 1) k = t->crossingCount - 1;
  if (k < 0) k = 0;
  // The line from the crossing through the locus point is the isotherm for this mired. The
  // crossing lies on the side of smaller v, so a positive deviation moves towards larger v.
  out = p + Unit(p - t->crossings[k]) * deviation;
  return 0;
}

int16_t UVToMired(double* mired, const QonZVector2& q, double* deviation) {
  LocusTables* t = ReadyTables();
  if (!t || t->u.GetCount() < 2 || !t->crossings) return -1;
  const QonZVector2* us = t->u.GetPoints();
  const QonZVector2* vs = t->v.GetPoints();
  // Segment i needs both its end rows and crossing i.
  const int32_t segments = std::min(t->u.GetCount() - 1, t->crossingCount);
  for (int32_t i = 0; i < segments; ++i) {
    const QonZVector2 p0(us[i].y, vs[i].y), p1(us[i + 1].y, vs[i + 1].y);
    // The line from the crossing to q is the isotherm through q; the loop looks for the segment
    // that this line cuts.
    const QonZVector2 a = Unit(q - t->crossings[i]);
    const QonZVector2 e = p0 - p1;
    const double L = e.GetLength();
    const QonZVector2 eh = e / L;
    // Turned to a fixed side of the segment, so that the deviation has the same sign as in
    // MiredToUV even when q lies beyond the crossing.
    const QonZVector2 w = a.x * eh.y - a.y * eh.x >= 0 ? a : -a;
    const double det = w.y * eh.x - w.x * eh.y;
    // The line is parallel to the segment, or q is the crossing itself and has no direction.
    if (det == 0) continue;
    // q - p1 = s * eh + dev * w
    const QonZVector2 r = q - p1;
    const double s = (r.x * w.y - w.x * r.y) / det;
    const double dev = (eh.x * r.y - r.x * eh.y) / det;
    // s runs from 0 at row i + 1 to L at row i. The tolerance at both ends keeps a point on a
    // shared row from falling between two segments; the first match wins.
    const bool inside = (s >= -1e-10 && s <= L) || std::fabs(s - L) <= std::fabs(1e-10 * L);
    if (!inside) continue;
    // Between rows 200 and 210, s = L / 4 gives 0.75 * 210 + 0.25 * 200 = 207.5.
    if (mired) *mired = ((L - s) * us[i + 1].x + s * us[i].x) / L;
    if (deviation) *deviation = dev;
    return 0;
  }
  // No segment matched, and neither output has been written.
  return -1;
}

int16_t KelvinToChromaticity(QonZVector2& out, double kelvin, double deviation) {
  double m;
  if (KelvinToMired(m, kelvin) != 0) return kFail;
  QonZVector2 uv;
  if (MiredToUV(uv, m, deviation) != 0) return kFail;
  // CIE 1960 (u, v) to xy with numerator and denominator halved. For 5000 K, (0.211423, 0.323126)
  // gives a denominator of 0.918919 and xy of about (0.3451, 0.3516).
  const double den = uv.x - 4 * uv.y + 2;
  if (IsZero(den)) return kFail;
  out = {1.5 * uv.x / den, uv.y / den};
  return 0;
}

int16_t ChromaticityToMired(double* mired, const QonZVector2& xy, double* deviation) {
  const double den = -2 * xy.x + 12 * xy.y + 3;
  if (IsZero(den)) return kFail;
  // The inverse of the formula in KelvinToChromaticity; v is the 1960 coordinate with factor 6,
  // not the 1976 one with 9.
  return UVToMired(mired, {4 * xy.x / den, 6 * xy.y / den}, deviation);
}

namespace {
// Mired to kelvin for an optional output; the deviation is written with it.
int16_t FinishKelvin(int16_t st, double m, double dev, double* kelvin, double* deviation) {
  if (st != 0) return st;
  if (kelvin) {
    // Mired 0, the first row, has no finite temperature. Returning here leaves both outputs
    // unwritten.
    if (!(m > 0)) return kFail;
    *kelvin = 1000000.0 / m;
  }
  if (deviation) *deviation = dev;
  return 0;
}
}  // namespace

int16_t ChromaticityToKelvin(double* kelvin, const QonZVector2& xy, double* deviation) {
  // Local results keep the caller's outputs untouched unless the whole conversion succeeds.
  double m = 0, dev = 0;
  const int16_t st = ChromaticityToMired(&m, xy, &dev);
  return FinishKelvin(st, m, dev, kelvin, deviation);
}

int16_t KelvinToRGB(double* rgb, const QonZVector2* primaries, const QonZVector2& white, double kelvin,
                    double deviation) {
  QonZVector2 xy;
  const int16_t st = KelvinToChromaticity(xy, kelvin, deviation);
  if (st != 0) return st;
  return ChromaticityToRGB(rgb, xy, primaries, white);
}

int16_t RGBToKelvin(double* kelvin, const double* rgb, const QonZVector2* primaries, const QonZVector2& white,
                    double* deviation) {
  QonZVector2 xy;
  // The RGB triple is first reduced to a chromaticity under the given primaries and white; from
  // there the path is that of ChromaticityToKelvin.
  const int16_t st = RGBToChromaticity(xy, rgb, primaries, white);
  if (st != 0) return st;
  double m = 0, dev = 0;
  const int16_t sm = ChromaticityToMired(&m, xy, &dev);
  return FinishKelvin(sm, m, dev, kelvin, deviation);
}
