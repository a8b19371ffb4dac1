// Resolving the automatic brightness and white-balance presets of a
// record's parameters on its image.
#include <cmath>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"

using qonfd::Held;

namespace qonfd {

// The manager's analysis: the exposure by its calculator (method 10) within
// -2 .. 5 EV, the white balance within the given limits, and dropping the
// earlier results. The scan runs with the manager's own scan context.
int16_t CalcAutoExposure(QonEDevelopISManager* m, double* ev, QonZProgress* progress) {
  return m ? m->CalcAutoExposure(ev, -2.0, 5.0, 10, progress) : QON_FD_FAIL;
}
int16_t CalcAutoWhiteBalance(QonEDevelopISManager* m, double lower, double upper, double* red, double* blue,
                             QonZProgress* progress) {
  return m ? m->CalcAutoWhiteBalance(red, blue, lower, upper, progress) : QON_FD_FAIL;
}
bool Cancelled(QonZProgress* progress) { return progress && progress->IsCancelled(); }
int16_t ClearAnalysisResults(QonEDevelopISManager* m) { return m ? m->ClearAnalysisResults() : QON_FD_FAIL; }

}  // namespace qonfd

// Works on a duplicate of the record's parameters and hands it over in one SetDevelopParam at the
// end, so a failed setup leaves the record's own set alone. Returns 1 both when nothing needed
// resolving and when the job was cancelled. A scan that fails is not reported: its preset just
// stays as it was.
int16_t QonGFileData::ResolveAutoDevelopParam(uint8_t releaseAfter, uint8_t force, int32_t reduction, int32_t size,
                                              QonZProgress* progress) {
  QonGDevelopParam* p = GetDevelopParam();
  if (!p) return QON_FD_FAIL;
  const QonGDPBrightness* bright = p->brightness.GetAt(1);
  const QonGDPWB* wb = p->wb.GetAt(QonGDPSetWB::kAuto);
  // A preset already marked valid is not scanned again. With force set, both are computed anew,
  // provided the preset exists.
  const bool needExposure = bright && !bright->valid;
  const bool needWB = wb && !wb->valid;
  if (!needExposure && !needWB && !force) return 1;
  static QonYPerformanceProfiler section("QonGFileData::ResolveAutoDevelopParam() : オートスキャン時間");
  QonEProfilerScope timed(section);
  // Read before SetUpAnalysisWB, which may fill these holders. Afterwards it would no longer show
  // whether the record had a manager before this call.
  const bool hadManagers = AnalysisISMan.object || ISMan.object || ThumbnailISMan.object;
  QonZObjRef k(p->Dup());
  auto* r = Held<QonGDevelopParam>(k);
  if (!r) return QON_FD_FAIL;
  {
    QonZContentsLock guard;
    const int16_t st = SetUpAnalysisWB(&guard, force != 0, reduction, size);
    if (st != 0) return st;
    QonEDevelopISManager* m = Held<QonEDevelopISManager>(AnalysisISMan);
    // Must come before both scans, so that a forced run does not meet results of an earlier one.
    if (force) qonfd::ClearAnalysisResults(m);
    double ev = 0.0;
    if ((needExposure || force) && bright && qonfd::CalcAutoExposure(m, &ev, progress) == 0) {
      QonEImageInfo* info = m->GetImageInfo();
      const double scale = info ? info->GetScaleFactor() : 1.0;
      // A scale factor of 2.0 already counts as one EV, so log2(2.0) = 1 is taken off. Zero or a
      // negative factor has no logarithm and is skipped.
      if (scale > 0.0) ev -= std::log2(scale);
      // The scan may find up to 5 EV, but the preset holds -2 to 2 in steps of a hundredth: 1.2345
      // becomes 123 * 0.01 = 1.23, and 3.7 becomes 2.0.
      const double bias = QonZRoundToInt(QonZLimitValue(-2.0, 2.0, ev) * 100.0) * 0.01;
      QonGDPBrightness preset(*bright);
      if (bias >= -10.0 && bias <= 10.0) preset.BiasEV = bias;
      preset.valid = 1;
      r->brightness.SetAt(1, &preset);
    }
    double red = 0.0, blue = 0.0;
    // A stop asked during the exposure's scan leaves the balance's alone.
    if ((needWB || force) && wb && !QonZStopRequested() && !qonfd::Cancelled(progress) &&
        qonfd::CalcAutoWhiteBalance(m, 0.1, 9.9, &red, &blue, progress) == 0) {
      red = QonZLimitValue(0.0, 9.9, red);
      blue = QonZLimitValue(0.0, 9.9, blue);
      QonGDPWB preset(*wb);
      // Gains equal to the stored ones within 1e-10 are not set again, and then only the two flags
      // below are written.
      const bool same = preset.gainsFlag && QonZIsNear(preset.WBR, red, 1e-10) && QonZIsNear(preset.WBB, blue, 1e-10);
      if (!same) preset.SetValues(red, blue, preset.WBRAdjust, preset.WBBAdjust, preset.OBShift);
      preset.gainsFlag = 1;
      preset.valid = 1;
      r->wb.SetAt(QonGDPSetWB::kAuto, &preset);
    }
  }
  // A cancelled job leaves the record's parameters as they were.
  const int16_t result = qonfd::Cancelled(progress) ? int16_t(1) : SetDevelopParam(r);
  // The images are dropped only when no manager existed before this call, the caller asked for it
  // and the record is not the current one. Managers that were there earlier may still be in use
  // for display.
  if (!hadManagers && releaseAfter && !IsCurrentRecord()) ClearImages();
  return result;
}
