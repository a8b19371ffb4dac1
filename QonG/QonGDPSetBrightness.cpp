// The exposure-bias group.
#include "QonG/QonGDPSetBrightness.h"

#include <atomic>
#include <cmath>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
// Written by every default construction of an item, from any thread; every
// writer of one running library writes the same pair.
std::atomic<double> gBiasLower{-3.0};
std::atomic<double> gBiasUpper{3.0};

// Both bounds are included. A NaN fails its comparisons, so it counts as out of range.
bool InRanges(double biasEV, double biasEVAdjust) {
  return biasEV >= QonGDPBrightness::kBiasMin && biasEV <= QonGDPBrightness::kBiasMax &&
         biasEVAdjust >= QonGDPBrightness::kAdjustMin && biasEVAdjust <= QonGDPBrightness::kAdjustMax;
}
}  // namespace

void SetBiasEVLimits() {
  // One limit serves both signs, so the range is symmetric about 0 EV.
  double limit = GetEngineVersion() == 10 ? 2.0 : 3.0;
  gBiasLower.store(-limit, std::memory_order_relaxed);
  gBiasUpper.store(limit, std::memory_order_relaxed);
}

void GetBiasEVLimits(double* lower, double* upper) {
  // Either pointer may be null when the caller wants just one limit.
  if (lower) *lower = gBiasLower.load(std::memory_order_relaxed);
  if (upper) *upper = gBiasUpper.load(std::memory_order_relaxed);
}

int16_t CheckParamRanges(QonGDPBrightness* item, double biasEV, double biasEVAdjust) {
  // The pair is judged as a whole: a valid BiasEV is refused along with a bad BiasEVAdjust.
  if (!item || !InRanges(biasEV, biasEVAdjust)) return -1;
  item->BiasEV = biasEV;
  item->BiasEVAdjust = biasEVAdjust;
  return 0;
}

// The values pass through the range check, not a plain copy. If the source's pair is refused, the
// member initialisers stand and both are 0.0.
QonGDPBrightness::QonGDPBrightness(const QonGDPBrightness& other) : QonGDPBase(other) {
  CheckParamRanges(this, other.BiasEV, other.BiasEVAdjust);
}

QonGDPBrightness& QonGDPBrightness::operator=(const QonGDPBrightness& other) {
  QonGDPBase::operator=(other);
  // The base part is already copied here; a refused pair leaves this item's own two values in
  // place.
  CheckParamRanges(this, other.BiasEV, other.BiasEVAdjust);
  return *this;
}

int16_t QonGDPBrightness::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  if (!s) return r;
  double bias = 0.0, adjust = 0.0;
  // Only BiasEV decides validity. A missing BiasEVAdjust just counts as 0.0.
  bool resolved = s->GetDoubleArray("BiasEV", &bias, 1) == 1;
  if (!resolved) bias = 0.0;
  if (s->GetDoubleArray("BiasEVAdjust", &adjust, 1) != 1) adjust = 0.0;
  // One bad value resets both: BiasEV 2.0 with BiasEVAdjust 1.5 gives 0.0 and 0.0, and the preset
  // is still valid because the key was there.
  if (!InRanges(bias, adjust)) bias = adjust = 0.0;
  BiasEV = bias;
  BiasEVAdjust = adjust;
  valid = resolved ? 1 : 0;
  return 0;
}

int16_t QonGDPBrightness::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // Returning 0 lets QonGDPWriteGroup go on to the next preset; an error would end the group.
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetDouble("BiasEV", BiasEV, -1);
  // Each step runs only after the previous one succeeded, so a section that failed to fill is not
  // added to the file.
  if (r == 0) r = s.SetDouble("BiasEVAdjust", BiasEVAdjust, -1);
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

const QonZIniEnumName QonGDPSetBrightness::kMethodNames[] = {
    {"RELATIVE_CAMERA", 0}, {"RELATIVE_CAMERA_AUTO", 1}, {nullptr, 0}};

int16_t QonGDPSetBrightness::ReadIni(QonZIniFileIO* ini) {
  return QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_BRIGHTNESS], kMethodNames);
}

int16_t QonGDPSetBrightness::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_BRIGHTNESS], kMethodNames);
}

int16_t QonGDPSetBrightness::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const {
  const QonGDPBrightness* p = GetAt(method);
  if (!p || !param) return -1;
  // One EV doubles the gain: a bias of 1.0 with an adjustment of -0.5 gives 2^0.5, about 1.41.
  double gain = std::exp2(p->GetBias());
  // The bias is relative to the camera's exposure (mode 3). A file that
  // records none (a DNG without BaselineExposure) would fail every build
  // with it: its camera part is 1, which mode 2 (the bias alone) gives.
  const int32_t mode = info && !info->asShotBrightness.set ? 2 : 3;
  param->SetBrightnessParam(mode, &gain);
  return 0;
}

int16_t QonGDPSetBrightness::CopyChosenValues(const QonGDPSetBrightness* source, bool biasEV, bool biasEVAdjust) {
  if (!biasEV && !biasEVAdjust) return 0;
  if (!source) return -1;
  int32_t m = source->method;
  if (m < 0 || m >= kCount) return -1;
  // The preset tested is this set's, not the source's. An automatic method passes because its
  // preset may still await the scan.
  if (!GetAt(m)->valid && !IsAutoMethod(m)) return -1;
  method = static_cast<MethodType>(m);
  for (int32_t i = 0; i < kCount; ++i) {
    // Automatic presets hold a scan result, so values from another set are not copied into them.
    if (IsAutoMethod(i)) continue;
    const QonGDPBrightness* theirs = source->GetAt(i);
    if (!theirs->valid || !GetAt(i)->valid) continue;
    QonGDPBrightness* mine = presets.GetAtForWrite(i);
    // Taken again after the write access, so the reads below do not rest on a pointer obtained
    // before it.
    theirs = source->GetAt(i);
    mine->valid = theirs->valid;
    mine->title = theirs->title;
    // A value whose flag is off is passed as this item's own, so the setter still checks a full
    // pair.
    CheckParamRanges(mine, biasEV ? theirs->BiasEV : mine->BiasEV,
                     biasEVAdjust ? theirs->BiasEVAdjust : mine->BiasEVAdjust);
  }
  return 0;
}
