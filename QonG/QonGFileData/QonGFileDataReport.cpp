// The raw analysis report of a rectangle: raw Bayer figures, the linearly
// developed colour as XYZ and chromaticity, the developed 8-bit colour, and
// one line of key figures for a spreadsheet.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"
#include "QonBasicLibs/core/QonZTextBuffer.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGFileData/QonGFileDataMeasureInternal.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Measures one rectangle of the main file in up to three passes and writes the figures as tabbed
// text: the sensor values, a linear development converted to XYZ, and the normal development. The
// first two passes run only when IsRaw is set, and a pass that fails does not stop the ones after
// it. The linear pass works on a neutralised copy of the develop set, so the record's own settings
// stay unchanged. gClipboard is shared by all records and receives one line of figures when the
// linear pass succeeds; while it is null, no line is made.
QonGFileData::ReportClipboardFunction gClipboard = nullptr;

// The attribute lets the compiler check the arguments against the format, which is parameter 2,
// with the values starting at parameter 3.
void AppendFormat(QonZTextBuffer* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(QonZTextBuffer* text, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  // The result is the full length without the terminator, even when the text was cut. So 511
  // characters still fit in the 512 bytes, while 512 take the longer way below.
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // A negative length means that formatting failed; nothing is appended.
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    text->Append(small);
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  // The first vsnprintf has used up the argument list, so it must be started again before the
  // second pass.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  text->Append(big.c_str());
}

}  // namespace

// Returns the function set before, so that a caller can put it back; null switches the line off.
QonGFileData::ReportClipboardFunction QonGFileData::SetReportClipboard(ReportClipboardFunction fn) {
  ReportClipboardFunction previous = gClipboard;
  gClipboard = fn;
  return previous;
}

int16_t QonGFileData::AnalizeImage(QonZTextBuffer* text, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  qonfd::TraceScope trace("QonGFileData::AnalizeImage()", __FILE__, __LINE__);
  if (!text) return QON_FD_FAIL;
  // The buffer is emptied even if every pass fails later. Parts already written stay in it when
  // the returned status is not 0.
  text->Assign("");
  int16_t status = -1;
  const QonZRect rect(left, top, right, bottom);
  GetMainPathA(nullptr);
  if (IsRaw) {
    // Raw basics.
    if (GetMainImageInfo(false)) {
      if (const QonERawInfo* info = GetMainRawReadParam(false)) {
        AppendFormat(text, "RAW (BAYER) 基本情報\n");
        if (info->blackLevelSet) {
          AppendFormat(text, "\t         OB 補正値:\tR=%3d GinR=%3d GinB=%3d B=%3d\n", int(info->blackLevels[0]),
                       int(info->blackLevels[1]), int(info->blackLevels[2]), int(info->blackLevels[3]));
          status = 0;
        }
      }
    }
    // Bayer scan.
    double mean[4] = {0, 0, 0, 0}, range[4] = {0, 0, 0, 0};
    QonZRect used;
    // The rectangle comes back in used, clipped to the sensor image, and the text shows that one
    // rather than the one asked for.
    const bool bayer = ScanBayerData(&mean[0], &mean[1], &mean[2], &mean[3], &range[0], &range[1], &range[2],
                                     &range[3], rect, &used) == 0;
    if (!bayer) {
      AppendFormat(text, "RAW (BAYER) スキャン失敗\n");
    } else {
      // The two greens should agree on an even grey area. With means of 1000 and 1010 the
      // difference is 10 and the ratio 10 / 2010, printed as 0.004975.
      const double diff = std::fabs(mean[1] - mean[2]);
      AppendFormat(text,
                   "RAW (BAYER) スキャン領域(%4d,%4d)-(%4d,%4d) [Width=%2d, Height=%2d]\n"
                   "\t            平均値:\tR=%6.1f GinR=%6.1f GinB=%6.1f B=%6.1f\n"
                   "\t最大値と最小値の差:\tR=%6.2f GinR=%6.2f GinB=%6.2f B=%6.2f\n"
                   "\t    GinRとGinBの差:|GinR-GinB|=%f |GinR-GinB|/(GinR+GinB)=%f\n",
                   used.left, used.top, used.right, used.bottom, used.Width(), used.Height(), mean[0], mean[1],
                   mean[2], mean[3], range[0], range[1], range[2], range[3], diff, diff / (mean[1] + mean[2]));
      status = 0;
    }
    // Linear developed image.
    if (QonGDevelopParam* own = GetDevelopParam()) {
      // The copy is what gets neutralised; own is still needed unchanged below, for its white
      // balance gains and its colour matrix.
      QonGDevelopParam set(*own);
      QonBRawReadParam block;
      double lin[3] = {0, 0, 0};
      QonZRect measured;
      // From here each step runs only while r is 0, so the first failure skips the rest and ends
      // up in status.
      int16_t r = qonfd::Neutralise(
          set, {qonfd::kToneLinear, qonfd::kUserToneOff, qonfd::kSharpOff, qonfd::kCMForCalc, qonfd::kSatOff}, false,
          0.0);
      if (r == 0) r = FillRawReadParam(&set, &block);
      if (r == 0) r = ScanDevelopedArea(lin, rect, 1, &set, &measured, nullptr);
      // NaN fails as well as zero.
      if (r == 0 && !(lin[0] > 0.0 && lin[1] > 0.0 && lin[2] > 0.0)) r = -1;
      QonZMatrix3 m;
      if (r == 0) {
        // Each gain is the product of the base value and its adjustment: 2.0 with an adjustment of
        // 1.1 gives 2.2. Only red and blue have one here.
        const QonZVector2 gains(own->wb.GetWBR() * own->wb.GetWBRAdjust(), own->wb.GetWBB() * own->wb.GetWBBAdjust());
        r = qonfd::CalcMatrixReversed(own->cm, &m, qonfd::kPresetSRGB, &gains);
      }
      QonZVector2 primaries[3], white;
      QonZMatrix3 n, nm;
      if (r == 0) r = GetSRGBChromaticities(primaries, &white);
      if (r == 0) r = BuildRGBToXYZMatrix(n, primaries, white);
      double xyz[3] = {0, 0, 0};
      QonZVector2 xy;
      if (r == 0) {
        n.Multiply(nm, m);
        nm.MultiplyVector(xyz, lin);
        // Scales Y so that 1.0 reads as 100, thus 0.18 becomes 18.00. The chromaticity is a ratio
        // of the three values and is not changed by this.
        for (double& v : xyz) v *= 100.0;
        r = XYZToChromaticity(xy, xyz);
      }
      // Replaces whatever the Bayer passes stored, so a failed linear pass hides their success
      // unless the last pass sets 0 again.
      status = r;
      if (r == 0) {
        AppendFormat(text,
                     "LINEAR DEVELOPED IMAGE スキャン領域(%4d,%4d)-(%4d,%4d) [Width=%2d, Height=%2d]\n"
                     "\t            平均値:\tX=%6.2f Y=%6.2f Z=%6.2f\n"
                     "\t            平均値:\tx=%6.4f y=%6.4f Y=%6.2f\n",
                     measured.left, measured.top, measured.right, measured.bottom, measured.Width(), measured.Height(),
                     xyz[0], xyz[1], xyz[2], xy.x, xy.y, xyz[1]);
        double kelvin = 0, deviation = 0;
        // Without a colour temperature only this line is left out; the status stays 0.
        if (ChromaticityToKelvin(&kelvin, xy, &deviation) == 0)
          AppendFormat(text, "\t            平均値:\t%6.0fK+%6.4f\n", kelvin, deviation);
        if (gClipboard) {
          char line[160];
          // Without Bayer figures their three columns hold "-".
          if (bayer)
            std::snprintf(line, sizeof line, "%8.6f\t%8.6f\t%7.3f\t%6.1f\t%6.1f\t%6.1f", xy.x, xy.y, xyz[1], mean[0],
                          (mean[1] + mean[2]) * 0.5, mean[3]);
          else
            std::snprintf(line, sizeof line, "%8.6f\t%8.6f\t%7.3f\t-\t-\t-", xy.x, xy.y, xyz[1]);
          gClipboard(line);
        }
      }
    }
  }
  // Developed image, for every record.
  double dev[3] = {0, 0, 0};
  QonZRect measured;
  if (ScanDevelopedArea(dev, rect, 1, nullptr, &measured, nullptr) == 0) {
    // The measured values are fractions of full scale, so 0.5 is printed as 127.50.
    AppendFormat(text,
                 "DEVELOPED IMAGE (8Bit BGR) スキャン領域(%4d,%4d)-(%4d,%4d) [Width=%2d, Height=%2d]\n"
                 "\t            平均値:\tR=%6.2f G=%6.2f B=%6.2f\n",
                 measured.left, measured.top, measured.right, measured.bottom, measured.Width(), measured.Height(),
                 dev[0] * 255.0, dev[1] * 255.0, dev[2] * 255.0);
    status = 0;
  }
  return status;
}
