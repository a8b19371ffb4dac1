// Conversion of the raw-read parameter block into the classic pipeline's
// develop record. The reader has already written its camera defaults into
// the record; each group of the block overlays them when its mode is one
// that converts, and leaves them otherwise.
#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace {

constexpr int32_t kTop = QonBRawReadParam::kToneEntries - 1;  // 4087

// A factor that can divide a level.
bool Usable(double f) { return f != 0.0 && !std::isnan(f); }

// A gamma that can reach pow; others count as 1.
double UsableGamma(double g) { return g > 0.0 ? g : 1.0; }

// floor(y * 4087 + 0.5), saturated.
int32_t Quantise(double y) { return QonZRoundToInt(y * kTop); }

uint16_t ToTableValue(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

int32_t ToIndex(int32_t v) { return std::clamp(v, 0, kTop); }

// Shading gains: the curve's points (or, for a longer curve, 64 samples
// spread evenly over its x range) with each y turned into the gain 1 / y.
void CopyShadingCurve(const QonZSplineCurve& curve, int32_t& count, QonZVector2* out) {
  const int32_t n = curve.GetCount();
  const QonZVector2* p = curve.GetPoints();
  if (n <= STParam::kMaxPoints) {
    count = n;
    std::copy(p, p + n, out);
  } else {
    count = STParam::kMaxPoints;
    const double x0 = p[0].x, x1 = p[n - 1].x;
    for (int32_t j = 0; j < STParam::kMaxPoints; ++j) {
      const double x = j == STParam::kMaxPoints - 1 ? x1 : x0 + (x1 - x0) * j / (STParam::kMaxPoints - 1);
      out[j] = {x, curve.EvaluateLinear(x, false)};
    }
  }
  for (int32_t j = 0; j < count; ++j) out[j].y = out[j].y > 1e-10 ? 1.0 / out[j].y : 1.0;
}

bool IsIdentity(const QonZMatrix3& m) {
  for (int r = 0; r < 3; ++r)
    if (!IsNearVector3(m.m + 3 * r, QonZMatrix3::Identity.m + 3 * r)) return false;
  return true;
}

// Each existing record matrix i becomes matrix[i] x t; with none, t alone.
void ApplyToMatrices(QonFDevelopParam& r, const QonZMatrix3& t) {
  if (r.matrixCount < 1) {
    r.matrixCount = 1;
    r.colourMatrix[0] = t;
    return;
  }
  const int32_t n = std::min(r.matrixCount, QonFDevelopParam::kMatrixSlotCount);
  for (int32_t i = 0; i < n; ++i) {
    QonZMatrix3& slot = r.MatrixSlot(i);
    t.Multiply(slot, slot);  // slot x t
  }
}

}  // namespace

int16_t QonBRawReadParam::SetToDevelopRecord(QonFDevelopParam* record) const {
  if (!record) return static_cast<int16_t>(kFailure);
  QonFDevelopParam& r = *record;

  // 1. Neighbour-difference correction.
  if (tmcMode == 0) {
    r.tmcParam.mode = 2;
    r.tmcParam.coefficient = r.tmcParam.a = r.tmcParam.b = 0;
  } else if (tmcMode == 2) {
    r.tmcParam.mode = tmcValues[0];
    r.tmcParam.coefficient = tmcValues[1];
    r.tmcParam.a = tmcValues[1];
    r.tmcParam.b = tmcValues[2];
  }

  // 2. Shading.
  STParam& st = r.stParam;
  if (shadMode == 2)
    for (int c = 0; c < 3; ++c) CopyShadingCurve(shadCurves[c], st.count[c], st.points[c]);
  if (shadMode == 1 || shadMode == 2) {
    if (shadStrength != 1.0) {
      for (int c = 0; c < 3; ++c) {
        const int32_t n = std::clamp(st.count[c], 0, STParam::kMaxPoints);
        for (int32_t j = 0; j < n; ++j) st.points[c][j].y = (st.points[c][j].y - 1.0) * shadStrength + 1.0;
      }
    }
  } else {
    st.count[0] = st.count[1] = st.count[2] = 0;
  }

  // 3. Demosaic.
  switch (daMode) {
    case 0:
      r.demosaicMethod = 2;
      r.refineCount = 0;
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      r.demosaicMethod = 2;
      r.refineCount = daMode;
      break;
    case 10:
      r.demosaicMethod = 3;
      break;
    case 100:
    case 101:
      r.demosaicMethod = 0;
      r.refineCount = 0;
      if (daMode == 101) {
        r.demosaicParam = daValues[0];
        r.rdFlag = daFlag;
      }
      break;
    case 200:
    case 201:
      r.demosaicMethod = 4;
      r.refineCount = 0;
      if (daMode == 201) {
        r.demosaicParam = daValues[0];
        r.mv0DirParam = daValues[1];
        r.mv0Param2 = daValues[2];
      }
      break;
    default:
      break;
  }

  // 4. Dark level.
  if (dcMode >= 0 && dcMode <= 3) r.nrStrength = dcMode;

  // 5. White balance: channel 0 (blue) by f2, channel 2 (red) by f1. A zero
  // or undefined factor would divide by zero; the levels and gains then stay.
  const bool wbScales = wbMode == 2 || wbMode == 3 || wbMode == 5 || wbMode == 7 ||
                        (wbMode >= 11 && wbMode <= 25 && (wbMode & 1) != 0);
  if (wbScales && Usable(wbFactors[0]) && Usable(wbFactors[1])) {
    if (wbMode == 2) r.gainRed = r.gainBlue = 1.0;
    r.inputScale[0] = QonZRoundToInt(r.inputScale[0] / wbFactors[1]);
    r.inputScale[2] = QonZRoundToInt(r.inputScale[2] / wbFactors[0]);
    r.gainBlue = wbFactors[1] * r.gainBlue;
    r.gainRed = r.gainRed * wbFactors[0];
  }

  // 6. Brightness.
  if ((brightnessMode == 2 || brightnessMode == 3) && Usable(brightnessFactor)) {
    if (brightnessMode == 2) r.gainAll = 1.0;
    const double k = 1.0 / brightnessFactor;
    for (int c = 0; c < 3; ++c) {
      const double v = r.inputScale[c] * k;
      r.inputScale[c] = v > 65535.0 ? 65535 : (v > 0.0 ? static_cast<int32_t>(v) : 0);  // NaN gives 0
    }
    r.gainAll = brightnessFactor * r.gainAll;
  }

  // 7. Saturation matrix.
  QonZMatrix3 sat = QonZMatrix3::Identity;
  if (satMode == 2 && satLevel != 100) {
    const double a = (100 - satLevel) * (1.0 / 300);
    const double d = 1 - 2 * a;
    sat = QonZMatrix3{d, a, a, a, d, a, a, a, d};
  } else if (satMode == 3) {
    sat = satMatrix;
  }

  // 8. Colour matrices (products in ordinary matrix algebra: x.Multiply(out, y) is y x x).
  bool copyGamma = true;
  if (cmMode == 2) {
    r.matrixCount = 1;
    sat.Multiply(r.colourMatrix[0], colourMatrix);  // P x M
  } else if (cmMode >= 100 && cmMode <= 199) {
    QonZMatrix3 t;
    sat.Multiply(t, colourMatrix);  // P x M
    ApplyToMatrices(r, t);
  } else if (cmMode == 0) {
    if (IsIdentity(sat)) {
      r.matrixCount = 0;
    } else {
      r.matrixCount = 1;
      r.colourMatrix[0] = sat;
    }
  } else {
    ApplyToMatrices(r, sat);
    copyGamma = false;
  }
  if (copyGamma) r.outGammaValue[0] = r.outGammaValue[1] = r.outGammaValue[2] = cmGamma;

  // 9. Sharpness after colour correction.
  if (sharpMode == 0) {
    r.sharpOutStrength = 0;
  } else if (sharpMode == 2 || sharpMode == 3) {
    r.sharpOutMode = -1;
    r.sharpOutStrength = sharpValues[0];
    r.sharpOutParam1 = sharpValues[1];
    r.lumaSharpenOn = sharpMode == 2;
  } else if (sharpMode == 10 || sharpMode == 11) {
    r.sharpOutMode = sharpValues[2];
    for (int i = 0; i < 4; ++i) r.smartSharpParam[i] = sharpValues[3 + i];
    r.sharpOutStrength = sharpValues[0];
    r.sharpOutParam1 = sharpValues[1];
    r.smartSharpParam[4] = sharpValues[7];
    r.smartSharpParam[5] = sharpValues[8];
    r.lumaSharpenOn = sharpMode == 10;
  }

  // 10. Extra flag.
  r.olNoiseCutOn = extraFlag != 0 ? 1 : 0;

  // 11. Switches: noise cut (first three and last two values) and DGC.
  if (switch1Mode == 0) {
    r.noiseCutStrength = 0;
  } else if (switch1Mode == 2) {
    r.noiseCutStrength = switch1Values[0];
    r.noiseCutParam[0] = switch1Values[1];
    r.noiseCutParam[1] = switch1Values[2];
  }
  if (switch2Mode == 0) {
    r.noiseCutParam[2] = 0;
  } else if (switch2Mode == 2) {
    r.noiseCutParam[2] = switch2Values[0];
    r.noiseCutParam[3] = switch2Values[1];
  }
  if (switch3Mode == 0) {
    r.dgcOn = 0;
  } else if (switch3Mode == 2) {
    r.dgcParam = switch3Value;
    r.dgcOn = switch3Value != 0 ? 1 : 0;
  }

  // 12. Read mode.
  r.outputMode = (readMode >= 1 && readMode <= 3) ? readMode : 0;

  // 13. Tone tables. The composing modes read the record's entries on a
  // 0..4095 scale and write them on 0..4087.
  const int32_t tm = toneTableMode;
  const bool plainCopy = tm == 20001 || (tm >= 10000 && tm <= 10999 && !r.outCurveOn);
  const bool gammaBuild = tm == 20002 || (tm >= 11000 && tm <= 11999 && !r.outCurveOn);
  if (plainCopy) {
    std::copy(&toneTables[0][0], &toneTables[0][0] + 3 * kToneEntries, &r.outCurveTable[0][0]);
    r.outCurveOn = 1;
  } else if (tm >= 10000 && tm <= 10999) {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < kToneEntries; ++k)
        r.outCurveTable[c][k] = toneTables[c][ToIndex(r.outCurveTable[c][k] * kTop / 4095)];
  } else if (gammaBuild) {
    r.outCurveOn = 1;
    for (int c = 0; c < 3; ++c) {
      const double g = UsableGamma(r.outGammaValue[c]);
      for (int k = 0; k < kToneEntries; ++k) {
        const int32_t i = ToIndex(Quantise(std::pow(static_cast<double>(k) / kTop, 1.0 / g)));
        r.outCurveTable[c][k] = ToTableValue(Quantise(std::pow(toneTables[c][i] / static_cast<double>(kTop), g)));
      }
    }
  } else if (tm >= 11000 && tm <= 11999) {
    for (int c = 0; c < 3; ++c) {
      const double g = UsableGamma(r.outGammaValue[c]);
      for (int k = 0; k < kToneEntries; ++k) {
        const double x = r.outCurveTable[c][k] / 4095.0;
        const int32_t i = ToIndex(Quantise(std::pow(x, 1.0 / g)));
        r.outCurveTable[c][k] = ToTableValue(Quantise(std::pow(toneTables[c][i] / static_cast<double>(kTop), g)));
      }
    }
  } else if (tm == 20000) {
    r.outCurveOn = 0;
  }

  // 14. Output flag.
  if (outputSwitch == 1)
    r.highlightHalve = 0;
  else if (outputSwitch == 2)
    r.highlightHalve = 1;

  // 15. Shrink factor.
  r.shrinkFactor = shrinkFactor;

  // 16. Linearisation curves replace the gain products by the plain factors.
  if (nlCurveSet.HasCurves()) {
    for (int c = 0; c < 3; ++c) r.toneCurve[c] = nlCurveSet.curves[c];
    r.curvePercent = nlCurveSet.scale;
    r.curveRange = nlCurveSet.range;
    for (int c = 0; c < 3; ++c) r.curveGain[c] = nlCurveSet.gains[c];
    r.gainRed = wbFactors[0];
    r.gainBlue = wbFactors[1];
    r.gainAll = brightnessFactor;
  }
  return 0;
}
