// Colour matching: the chart area of a frame is developed linearly, every
// patch measured, and a colour conversion (matrix, white balance,
// brightness) fitted to the chart's reference colours.
#include <cmath>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZColorChart.h"
#include "QonBasicLibs/colour/QonZColorChartMatch.h"
#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZColorMatrix.h"
#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using qonfd::AppendFormat;
using qonfd::Held;

// The index is the method code, so the order of the names is fixed: 6 gives CIE_LAB. Codes outside
// 0 to 7 give "Unknown".
const char* QonGFileData::GetEstimateMethodName(int32_t method) {
  static const char* const kNames[] = {"RGB",    "HUEDIFF",     "EQUAL_ENERGY", "CIE_UV",
                                       "CIE_LUV", "CIE_LUV_LCH", "CIE_LAB",      "CIE_LAB_LCH"};
  return method >= 0 && method < 8 ? kNames[method] : "Unknown";
}

namespace {

// A difference counted in turns brought into -0.5 .. 0.5.
double WrapHalfTurn(double d) {
  // Hue is circular: 0.95 against 0.05 differs by 0.9 and becomes -0.1, the short way round. One
  // correction is enough because two hues within one turn differ by at most 1.
  if (d > 0.5) return d - 1.0;
  if (d < -0.5) return d + 1.0;
  return d;
}

int32_t SaturatedInt(double v) {
  // The negated test also catches NaN, which becomes INT32_MIN. Converting a NaN or an
  // out-of-range double to int32_t directly is undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// The linear measuring conversion: no gamma, 16-bit range, no curve.
void InitMeasuringBlock(QonZColorConversionBlock& block) {
  block.InitColorConversionBlock();
  block.SetToneParams(1.0, 65535.0, 0, nullptr, 100.0, 1.0, 1.0, 1.0);
}

bool AllZero(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] != 0.0) return false;
  return true;
}

}  // namespace

// Every output pointer may be null, and the numeric ones are written only after the fit has
// succeeded, so an earlier failure leaves them untouched. The report is written last. An error in
// its colour conversion is returned although the fitted values are already in place.
int16_t QonGFileData::CalcColorMatching(double matrixOut[9], double* redGain, double* blueGain, double* brightness,
                                        double* estimate, const QonZPoint corners[4], const QonYPathSpecA& chartFile,
                                        int32_t method, const double params[3], bool useNonLinear, int32_t space,
                                        QonZStringEx2* report) {
  GetMainPathA(nullptr);
  if (!IsRaw || !corners) return QON_FD_FAIL;
  QonZVector2 primaries[3], white;
  // Starts as a failure, so a space code other than 0 or 1 ends at the check below.
  int16_t r = QON_FD_FAIL;
  if (space == 0)
    r = GetSRGBChromaticities(primaries, &white);
  else if (space == 1)
    r = GetAdobeRGBChromaticities(primaries, &white);
  if (r != 0) return QON_FD_FAIL;

  // The chart definition.
  QonZColorChart chart;
  {
    QonZObjRef holder;
    if ((r = chartFile.OpenStorage(holder)) != 0) return r;
    auto* storage = Held<QonZStorageFile>(holder);
    if (!storage) return QON_FD_FAIL;
    if ((r = storage->Open(1)) != 0) return r;
    r = chart.Load(storage);
    // Closed before the result of Load is looked at, so the chart file does not stay open after a
    // failed load.
    storage->Close();
    if (r != 0) return r;
  }

  // The linear measuring parameters and a chain of this call's own.
  QonGDevelopParam* own = GetDevelopParam();
  if (!own) return QON_FD_FAIL;
  // A copy takes the measuring settings, and the record's own parameters keep theirs.
  QonGDevelopParam set(*own);
  // The chain stops at the first setter that fails, with its code in r. White balance gains of
  // 1.0, a linear tone and the switched-off sharpening and saturation keep the record's look out
  // of the measured values.
  if ((r = set.SetBiasEV(-1.0)) != 0 || (r = set.SetWBManual(1.0, 1.0)) != 0 || (r = set.SetToneLinear()) != 0 ||
      (r = set.SetSharpOff()) != 0 || (r = set.SetCMForCalc()) != 0 || (r = set.SetSatOff()) != 0)
    return r;
  QonBRawReadParam block;
  if ((r = FillRawReadParam(&set, &block)) != 0) return r;
  QonZObjRef made;
  QonEDevelopISManager* m = qonfd::NewManager(&made) ? Held<QonEDevelopISManager>(made) : nullptr;
  if (!m) return QON_FD_FAIL;
  m->SetCacheModes(0, 0, 0);
  m->SetDevelopParam(&block, 64, false, 1);
  QonYPathSpecA main;
  GetMainPathA(&main);
  if ((r = m->OpenSource(main, nullptr, 0)) != 0) return r;
  QonZObjRef serverHolder;
  if ((r = m->GetDevelopedImageServer(&serverHolder, false)) != 0) return r;
  QonEImageServer* node = Held<QonEImageServer>(serverHolder);
  // Eight bytes a pixel is four 16-bit channels, the layout the line buffer below is sized for.
  // Any other depth would make ReadLine and the buffer disagree.
  if (!node || node->GetBytesPerPixel() != 8) return QON_FD_FAIL;

  // The bounding box of the corners.
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::fmin(minX, corners[i].x);
    maxX = std::fmax(maxX, corners[i].x);
    minY = std::fmin(minY, corners[i].y);
    maxY = std::fmax(maxY, corners[i].y);
  }
  // The box is rounded outward: corners from 10.3 to 20.6 give 10 to 21. The 1e-10 absorbs
  // rounding noise, so a right edge at 200.00000000001 stays 200 instead of taking in one more
  // column.
  const QonZRect box(SaturatedInt(std::floor(minX + 1e-10)), SaturatedInt(std::floor(minY + 1e-10)),
                     SaturatedInt(std::ceil(maxX - 1e-10)), SaturatedInt(std::ceil(maxY - 1e-10)));
  // Only the image's own pixels are measured: a patch cut by the image's
  // edge keeps too few of them and counts as not measured.
  QonZRect bounds;
  if ((r = node->GetBounds(&bounds)) != 0) return r;
  const QonZRect scan = box & bounds;
  if (scan.Width() < 1 || scan.Height() < 1) return QON_FD_FAIL;

  QonZColorConversionBlock measuring;
  InitMeasuringBlock(measuring);
  QonZVector2 points[4];
  for (int i = 0; i < 4; ++i) points[i] = QonZVector2(corners[i].x, corners[i].y);
  if ((r = node->BeginRect(&scan, nullptr)) != 0) return r;
  r = chart.BeginMeasurement(scan, points, 64, &measuring);
  if (r == 0) {
    std::vector<uint16_t> line(size_t(scan.Width()) * 4);
    // Neither ReadLine nor AccumulateLine is told a row number, so each line read must be passed
    // on once and in order from the top. The first failure ends the loop with its code in r.
    for (int32_t y = scan.top; y < scan.bottom && r == 0; ++y) {
      r = node->ReadLine(line.data());
      if (r == 0) r = chart.AccumulateLine(line.data());
    }
    if (r == 0) r = chart.DropSparsePatches();
  }
  // Reached after a failed measurement as well, so a rectangle that was begun is ended before r is
  // examined.
  node->EndRect();
  if (r != 0) return r;

  // The fit.
  QonZColorMatrix fitter;
  // No parameters: the fit's own weights stay.
  const double weights[3] = {fitter.weights[0], fitter.weights[1], fitter.weights[2]};
  fitter.SetMetric(method, params ? params : weights);
  // The measured values are 16-bit.
  fitter.clampLimit = 65535.0;
  QonZColorMatchTarget match;
  match.fitter = &fitter;
  for (int i = 0; i < 3; ++i) match.targetPrimaries[i] = primaries[i];
  match.useTargetPrimaries = 1;
  QonZColorConversionBlock fitted;
  InitMeasuringBlock(fitted);
  if ((r = match.MatchChartToConversion(fitted, chart, useNonLinear, 65535.0, -1.0)) != 0) return r;
  QonZMatrix3 matrix;
  double red = 1.0, blue = 1.0, green = 1.0;
  fitted.GetMatrixAndGains(&matrix, &red, &blue, &green);
  // A green gain of 1.0 stands for a brightness of 128.
  const double bright = green * 256.0 * 0.5;
  if (matrixOut)
    for (int i = 0; i < 9; ++i) matrixOut[i] = matrix.m[i];
  if (redGain) *redGain = red;
  if (blueGain) *blueGain = blue;
  if (brightness) *brightness = bright;
  if (estimate) *estimate = match.fitError;
  if (!report) return 0;

  report->Empty();
  report->Append("Color Matching Result\n");
  AppendFormat(report, "bUseNonLinear=%d\n", useNonLinear ? 1 : 0);
  AppendFormat(report, "EstimateMethod=%s\n", GetEstimateMethodName(method));
  QonZStringEx2 printed;
  PrintMatrix3x3(matrix, printed, nullptr);
  report->Append("Matrix\n");
  report->Append(printed);
  AppendFormat(report, "WB=%6.4f %6.4f\nBrightness=%6.4f\nEstimateVal=%lf\n", red, blue, bright, match.fitError);

  // A chart with a colour space of its own gives XYZ targets.
  const bool ownSpace = chart.xyY && !AllZero(chart.whiteScalingInverse.m, 9) && !AllZero(chart.referenceWhite, 3);
  int16_t status = 0;
  double sums[3] = {0, 0, 0};
  int32_t count = 0;
  for (int32_t i = 0; i < chart.measurements.GetCount(); ++i) {
    const QonZColorChartMeasurement& patch = *chart.measurements.At(i);
    // With no accepted pixel the mean below would divide by zero. Such a patch is listed as an
    // error and stays out of the RMS figures.
    if (patch.accepted <= 0) {
      AppendFormat(report, "%2d:Scanning Error\n", int(i));
      continue;
    }
    double mean[3], corrected[3], target[3];
    for (int k = 0; k < 3; ++k) mean[k] = patch.sums[k] / double(patch.accepted);
    fitted.ConvertColor(corrected, mean);
    AppendFormat(report, "%2d:ScanColor=%7.1f %7.1f %7.1f ", int(i), mean[0], mean[1], mean[2]);
    AppendFormat(report, "CorrectColor=%7.1f %7.1f %7.1f ", corrected[0], corrected[1], corrected[2]);
    patch.GetColor(target);
    if (ownSpace) {
      // These are the chromaticities of the X, Y and Z axes, so XYZ is handled as if it were an
      // RGB space. Giving the chart's white on both sides keeps that white neutral in the
      // conversion.
      const QonZVector2 xyzPrimaries[3] = {{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}};
      QonZVector2 chartWhite;
      QonZMatrix3 toWorking, reversed;
      int16_t c = XYZToChromaticity(chartWhite, chart.referenceWhite);
      if (c == 0) c = BuildRGBToRGBMatrix(toWorking, xyzPrimaries, chartWhite, primaries, chartWhite);
      if (c == 0) {
        toWorking.Reversed(reversed);
        double mapped[3];
        reversed.MultiplyVector(mapped, target);
        for (int k = 0; k < 3; ++k) target[k] = mapped[k];
      }
      // When the conversion failed, the target is still printed, in the chart's own values, and
      // the error becomes the method's result.
      status = c;
    }
    // A target outside the working space can have negative channels, which are cut to zero before
    // the HSV comparison.
    for (double& v : target)
      if (v < 0.0) v = 0.0;
    AppendFormat(report, "TargetColor=%7.1f %7.1f %7.1f Fact=%4.1f ", target[0], target[1], target[2],
                 patch.patch.weight);
    double hc, sc, vc, ht, st, vt;
    RGBToHSV(corrected[0], corrected[1], corrected[2], &hc, &sc, &vc);
    RGBToHSV(target[0], target[1], target[2], &ht, &st, &vt);
    // Hue and saturation differences are scaled to 256, so a tenth of a turn prints as 25.6. The
    // value difference is left in its own unit.
    const double diff[3] = {WrapHalfTurn(hc - ht) * 256.0, (sc - st) * 256.0, vc - vt};
    AppendFormat(report, "Diff(H,S,V)=%+6.2f %+6.2f %+6.2f\n", diff[0], diff[1], diff[2]);
    // The hue of a near-grey colour swings with the smallest channel difference and would swamp
    // the RMS, so only colour patches are summed.
    if (!patch.patch.gray) {
      for (int k = 0; k < 3; ++k) sums[k] += diff[k] * diff[k];
      ++count;
    }
  }
  AppendFormat(report, "RMS Diff(H,S,V)[カラーパッチのみ] = %6.2f %6.2f %6.2f\n", std::sqrt(sums[0] / count),
               std::sqrt(sums[1] / count), std::sqrt(sums[2] / count));
  return status;
}
