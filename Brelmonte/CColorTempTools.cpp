// Colour-temperature tools of the white-balance pages and chart.
#include "Brelmonte/CColorTempTools.h"

#include <cmath>

namespace {

// Turns a colour temperature into a point of the black-body locus and an angle across it, and
// prepares the matrix from chromaticities to primary shares. The base constructor inverts the
// matrix of the primaries held in the class. The derived constructor then loads two constant
// tables into four curves keyed by kelvin, one for each coordinate. The getters do no more than
// evaluate those curves, so they depend on the constructor having filled them.
struct LocusPoint {
  double kelvin, x, y;
};

constexpr LocusPoint kLocus[CColorTempTools::kLocusPoints] = {
    {1000, 0.6528, 0.3444}, {1500, 0.5857, 0.3931}, {2000, 0.5267, 0.4133}, {2100, 0.516, 0.4146},
    {2200, 0.5056, 0.4152}, {2300, 0.4957, 0.4152}, {2400, 0.4862, 0.4147}, {2500, 0.477, 0.4137},
    {2600, 0.4682, 0.4123}, {2700, 0.4599, 0.4106}, {2800, 0.4519, 0.4086}, {2900, 0.4442, 0.4065},
    {3000, 0.4369, 0.4041}, {3100, 0.43, 0.4016},   {3200, 0.4234, 0.399},  {3300, 0.4171, 0.3963},
    {3400, 0.411, 0.3935},  {3500, 0.4053, 0.3907}, {3600, 0.3999, 0.3879}, {3700, 0.3947, 0.3851},
    {3800, 0.3897, 0.3823}, {3900, 0.385, 0.3795},  {4000, 0.3805, 0.3768}, {4100, 0.3761, 0.374},
    {4200, 0.372, 0.3714},  {4300, 0.3681, 0.3687}, {4400, 0.3644, 0.3661}, {4500, 0.3608, 0.3636},
    {4600, 0.3574, 0.3611}, {4700, 0.3541, 0.3586}, {4800, 0.351, 0.3562},  {4900, 0.348, 0.3539},
    {5000, 0.3451, 0.3516}, {5200, 0.3397, 0.3472}, {5400, 0.3348, 0.3431}, {5600, 0.3302, 0.3391},
    {5800, 0.326, 0.3354},  {6000, 0.3221, 0.3318}, {6500, 0.3135, 0.3237}, {7000, 0.3064, 0.3166},
    {7500, 0.3004, 0.3103}, {8000, 0.2952, 0.3048}, {9000, 0.2869, 0.2956}, {10000, 0.2807, 0.2884},
    {30000, 0.2501, 0.2489},
};

// The members run y before x, the reverse of LocusPoint. The table is filled by position, so
// swapping them would mirror the angles.
struct DirectionPoint {
  double kelvin, y, x;
};

constexpr DirectionPoint kDirection[CColorTempTools::kDirectionPoints] = {
    {1515, 0.1, 0.115}, {2000, 0.095, 0.125}, {2500, 0.075, 0.13},
    {3333, 0.05, 0.14}, {5000, 0.015, 0.15},  {10000, -0.07, 0.135},
};

// Radians to degrees as the chart uses it.
constexpr double kDegrees = 57.29577951308232;

}  // namespace

CColorValueTools::CColorValueTools() {
  const double* p[3] = {m_red, m_green, m_blue};
  // The cofactor matrix of P (rows: the primaries, columns: x, y, z).
  double a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // For i = 0, j = 1 this picks rows 1, 2 and columns 2, 0: 0.1 * 0.15 - 0.3 * 0.79 = -0.222.
      const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
      // Cyclic minors carry the sign (-1)^(i+j) already.
      a[i][j] = p[r0][c0] * p[r1][c1] - p[r0][c1] * p[r1][c0];
    }
  for (int i = 0; i < 3; ++i) {
    // Scaling by the white point cancels the determinant, so it is never computed. For red the sum
    // is about 0.0475 and k about 21.05.
    const double k = 1.0 / (a[i][0] * m_white[0] + a[i][1] * m_white[1] + a[i][2] * m_white[2]);
    for (int j = 0; j < 3; ++j) m_matrix[j][i] = k * a[i][j];  // stored transposed
  }
  m_scale = 2.88305125;
}

CColorTempTools::CColorTempTools() {
  QonZVector2 x[kLocusPoints], y[kLocusPoints];
  for (int32_t i = 0; i < kLocusPoints; ++i) {
    x[i] = QonZVector2(kLocus[i].kelvin, kLocus[i].x);
    y[i] = QonZVector2(kLocus[i].kelvin, kLocus[i].y);
  }
  m_locusX.SetPoints(x, kLocusPoints, true);
  m_locusY.SetPoints(y, kLocusPoints, true);
  QonZVector2 dy[kDirectionPoints], dx[kDirectionPoints];
  for (int32_t i = 0; i < kDirectionPoints; ++i) {
    dy[i] = QonZVector2(kDirection[i].kelvin, kDirection[i].y);
    dx[i] = QonZVector2(kDirection[i].kelvin, kDirection[i].x);
  }
  m_directionY.SetPoints(dy, kDirectionPoints, true);
  m_directionX.SetPoints(dx, kDirectionPoints, true);
}

// Frees the curves in the reverse of the order in which the constructor filled them.
CColorTempTools::~CColorTempTools() {
  m_directionX.FreePoints();
  m_directionY.FreePoints();
  m_locusY.FreePoints();
  m_locusX.FreePoints();
}

double CColorTempTools::GetLocusX(double kelvin) { return m_locusX.EvaluateSmooth(kelvin, false); }

double CColorTempTools::GetLocusY(double kelvin) { return m_locusY.EvaluateSmooth(kelvin, false); }

double CColorTempTools::GetDirectionAngle(double kelvin) {
  // The table's pair for 5000 K, y 0.015 and x 0.15, gives about 5.7 degrees; the pair for 10000 K
  // gives about -27.4, so the angle changes sign in between.
  const double y = m_directionY.EvaluateSmooth(kelvin, false);
  const double x = m_directionX.EvaluateSmooth(kelvin, false);
  return std::atan2(y, x) * kDegrees;
}
