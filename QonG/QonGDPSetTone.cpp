// The tone group.
#include "QonG/QonGDPSetTone.h"

#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

// Carries the tone presets (contrast, its centre and gamma, and a base curve) between INI text, a
// shared preset array and the raw decoder. ReadIni fills the presets and makes sure preset 0 is
// valid; ResolveCameraPresets then withdraws the camera-dependent ones when the record has no
// contrast setting, and SetToRawReadParam hands the selected preset on. Copying and assigning go
// through one range check that stores all four values or none.
const QonZIniEnumName QonGDPTone::kBaseCurveNames[] = {
    {"NONE", 0}, {"CAMERA", 1}, {"ITU_R_BT709", 2}, {nullptr, 0}};

// A NaN fails each comparison and is therefore rejected along with values outside the limits.
bool QonGDPTone::InRanges(double contrast, double center, double gamma, int32_t baseCurve) {
  return contrast >= 0.2 && contrast <= 5.0 && center >= 0.0 && center <= 1.0 && gamma >= 0.2 && gamma <= 5.0 &&
         baseCurve >= 0 && baseCurve <= 2;
}

int16_t QonGDPTone::SetValues(double contrast, double center, double gamma, int32_t baseCurve) {
  if (!InRanges(contrast, center, gamma, baseCurve)) return -1;
  Contrast = contrast;
  ContrastCenter = center;
  ContrastGamma = gamma;
  BaseCurve = baseCurve;
  return 0;
}

// If the source's values fail the check, the copy keeps the member defaults 1.0, 0.461, 1.0 and no
// base curve.
QonGDPTone::QonGDPTone(const QonGDPTone& other) : QonGDPBase(other) {
  SetValues(other.Contrast, other.ContrastCenter, other.ContrastGamma, other.BaseCurve);
}

// The base part is taken first, so values that fail the check leave the four old ones beside the
// new title and valid flag.
QonGDPTone& QonGDPTone::operator=(const QonGDPTone& other) {
  QonGDPBase::operator=(other);
  SetValues(other.Contrast, other.ContrastCenter, other.ContrastGamma, other.BaseCurve);
  return *this;
}

namespace {
double ReadInRange(QonZIniFileIOSection* s, const char* key, double lo, double hi, double fallback) {
  double v = 0.0;
  // The range test is written as a negation so that NaN also takes the fallback; v < lo || v > hi
  // would let it through.
  if (s->GetDoubleArray(key, &v, 1) != 1 || !(v >= lo && v <= hi)) return fallback;
  return v;
}
}  // namespace

// Each key falls back on its own, so a sub-section with one bad value still gives a valid preset.
// The limits must match InRanges, or a preset read here could later fail to copy.
int16_t QonGDPTone::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  if (!s) return r;
  Contrast = ReadInRange(s, "Contrast", 0.2, 5.0, 1.0);
  ContrastCenter = ReadInRange(s, "ContrastCenter", 0.0, 1.0, 0.461);
  ContrastGamma = ReadInRange(s, "ContrastGamma", 0.2, 5.0, 1.0);
  int32_t curve = 0;
  if (ReadEnumNames(s, "BaseCurve", &curve, kBaseCurveNames, 1) != 1 || curve < 0 || curve > 2) curve = 0;
  BaseCurve = curve;
  valid = 1;
  return 0;
}

// A preset that is not valid returns 0 before ini is looked at. The section is added only after
// all four keys were set.
int16_t QonGDPTone::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetDouble("Contrast", Contrast, -1);
  if (r == 0) r = s.SetDouble("ContrastCenter", ContrastCenter, -1);
  if (r == 0) r = s.SetDouble("ContrastGamma", ContrastGamma, -1);
  if (r == 0) r = WriteEnumNames(&s, "BaseCurve", &BaseCurve, 1, kBaseCurveNames, -1);
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

// Both preset families list the same nine levels in the same order, so a camera preset and its
// fixed partner are 9 apart: 6 and 15 are the two middle ones.
const QonZIniEnumName QonGDPSetTone::kMethodNames[] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET", 2},
    {"CAMERA_PRESET_LOWLOW", 3},
    {"CAMERA_PRESET_LOW", 4},
    {"CAMERA_PRESET_LOWMID", 5},
    {"CAMERA_PRESET_MID", 6},
    {"CAMERA_PRESET_HIGHMID", 7},
    {"CAMERA_PRESET_HIGH", 8},
    {"CAMERA_PRESET_HIGHHIGH", 9},
    {"CAMERA_PRESET_LOWKEY", 10},
    {"CAMERA_PRESET_HIGHKEY", 11},
    {"PRESET_LOWLOW", 12},
    {"PRESET_LOW", 13},
    {"PRESET_LOWMID", 14},
    {"PRESET_MID", 15},
    {"PRESET_HIGHMID", 16},
    {"PRESET_HIGH", 17},
    {"PRESET_HIGHHIGH", 18},
    {"PRESET_LOWKEY", 19},
    {"PRESET_HIGHKEY", 20},
    {nullptr, 0}};

int16_t QonGDPSetTone::ReadIni(QonZIniFileIO* ini) {
  int16_t r = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_TONE], kMethodNames);
  // ResolveCameraPresets can fall back to method 0, so its preset is made valid even when the text
  // lacks it. The result of the group read is still returned.
  if (!GetAt(0)->valid) {
    QonGDPTone* p = presets.GetAtForWrite(0);
    p->SetValues(1.0, 0.461, 1.0, QonGDPTone::kCurveNone);
    p->valid = 1;
  }
  return r;
}

int16_t QonGDPSetTone::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_TONE], kMethodNames);
}

int16_t QonGDPSetTone::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const {
  int32_t m = method;
  if (m < 0 || m >= kCount || !param) return -1;
  if (m == 0) {
    param->SetToneTable(20000, nullptr, nullptr, nullptr, 0, 0);
    param->SetToneCurveParam(0, nullptr, nullptr);
    param->SetContrastParam(0, nullptr, nullptr, nullptr, nullptr);
    return 0;
  }
  int32_t index = m;
  // Code 2 gives 3 + 2 = 5, "CAMERA_PRESET_LOWMID". The codes end at preset 9, so the low-key and
  // high-key presets 10 and 11 are reached only as methods of their own.
  if (m == 1) {
    int32_t code = info ? info->pictureSetting3.value : -1;
    index = code >= 0 && code <= 6 ? 3 + code : kPresetMid;
  }
  const QonGDPTone* p = GetAt(index);
  param->SetContrastParam(2, &p->Contrast, &p->ContrastCenter, &p->ContrastGamma, nullptr);
  // The decoder's curve modes are not the BaseCurve numbers: 2 becomes mode 3, while 0 and 1 stay
  // the same.
  int32_t curveMode = p->BaseCurve == 1 ? 1 : p->BaseCurve == 2 ? 3 : 0;
  param->SetToneCurveParam(curveMode, nullptr, nullptr);
  return 0;
}

// No flag set returns 0 before source is looked at. The method is taken only if this set has a
// valid preset for it, and this is tested before anything changes.
int16_t QonGDPSetTone::CopyChosenValues(const QonGDPSetTone* source, bool contrast, bool center, bool gamma,
                                        bool baseCurve) {
  if (!contrast && !center && !gamma && !baseCurve) return 0;
  if (!source) return -1;
  int32_t m = source->method;
  if (m < 0 || m >= kCount || !GetAt(m)->valid) return -1;
  method = static_cast<MethodType>(m);
  for (int32_t i = 0; i < kCount; ++i) {
    // Camera-dependent presets keep this set's values, although a camera method itself can be
    // taken over above.
    if (IsCameraMethod(i) || !source->GetAt(i)->valid || !GetAt(i)->valid) continue;
    QonGDPTone* mine = presets.GetAtForWrite(i);
    const QonGDPTone* theirs = source->GetAt(i);
    mine->valid = theirs->valid;
    mine->title = theirs->title;
    // Unchosen values are fed back from this preset, because SetValues tests and stores the four
    // as one group.
    mine->SetValues(contrast ? theirs->Contrast : mine->Contrast, center ? theirs->ContrastCenter : mine->ContrastCenter,
                    gamma ? theirs->ContrastGamma : mine->ContrastGamma,
                    baseCurve ? theirs->BaseCurve : mine->BaseCurve);
  }
  return 0;
}

int16_t QonGDPSetTone::ResolveCameraPresets(const QonERawInfo& info) {
  bool known = info.pictureSetting3.set != 0;
  // Preset 15 does not depend on the camera, so the loop cannot clear it and this choice stays
  // right throughout.
  int32_t fallback = GetAt(kPresetMid)->valid ? kPresetMid : 0;
  for (int32_t i = 1; i <= 11; ++i) {
    if (!IsCameraMethod(i)) continue;
    if (GetAt(i)->valid && !known) presets.GetAtForWrite(i)->valid = 0;
    // A method whose preset was already not valid moves too, even with the setting present. With
    // method 5 and no setting, the pass i = 5 clears the preset and moves the method to 15 or 0,
    // which no later pass matches.
    if (!GetAt(i)->valid && method == i) method = static_cast<MethodType>(fallback);
  }
  return 0;
}
