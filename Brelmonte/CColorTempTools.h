// Colour-temperature tools of the white-balance pages and chart: the
// black-body locus of the CIE 1931 chromaticity diagram and the direction
// of the colour-compensation axis across it, from fixed spline curves over
// tabulated temperatures, and the conversion matrix from chromaticities to
// the shares of the sRGB primaries.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"

// The sRGB primaries and the D65 white point as chromaticities (x, y, z),
// and the matrix derived from them.
class CColorValueTools {
public:
  CColorValueTools();
  virtual ~CColorValueTools() = default;

  // Row r holds N[0][r], N[1][r], N[2][r], where N turns a chromaticity
  // (x, y, z) into the shares of the red, green and blue primaries, scaled
  // so that the white point gives 1 for each.
  double m_matrix[3][3];
  double m_red[3] = {0.64, 0.33, 0.03};
  double m_green[3] = {0.3, 0.6, 0.1};
  double m_blue[3] = {0.15, 0.06, 0.79};
  double m_white[3] = {0.3127, 0.329, 0.3583};
  double m_scale = 2.88305125;
};

class CColorTempTools : public CColorValueTools {
public:
  // The four curves with their points, sorted by temperature.
  CColorTempTools();
  ~CColorTempTools() override;
  CColorTempTools(const CColorTempTools&) = delete;
  CColorTempTools& operator=(const CColorTempTools&) = delete;

  // Chromaticity x and y of the black body at the temperature (kelvin):
  // the smooth curves, unclamped, so they run on past the table's ends.
  double GetLocusX(double kelvin);
  double GetLocusY(double kelvin);
  // Degrees of the colour-compensation direction at the temperature:
  // atan2 of the direction curves' y and x.
  double GetDirectionAngle(double kelvin);

  static constexpr int32_t kLocusPoints = 45;
  static constexpr int32_t kDirectionPoints = 6;

  QonZSplineCurve m_locusX;
  QonZSplineCurve m_locusY;
  QonZSplineCurve m_directionY;
  QonZSplineCurve m_directionX;
};
