// The sharpness group.
#include "QonG/QonGDPSetSharp.h"

#include <algorithm>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

// Carries the sharpness presets between INI text, a shared preset array and the raw decoder's
// parameters. ReadIni fills the array and makes sure preset 0 is valid, ResolveCameraPresets then
// drops the camera choice when the image record has no sharpness setting, and SetToRawReadParam
// turns the selected preset into integer decoder values. Copying, assigning and merging presets go
// through one all-or-nothing range check, while reading replaces bad keys one at a time. Sets may
// share presets, so reading uses GetAt and changing uses GetAtForWrite.
bool QonGDPSharp::InRanges(int32_t sf, int32_t sd, int32_t nl, int32_t nr, int32_t ac) {
  return sf >= 0 && sf <= 1024 && sd >= 0 && sd <= 1024 && nl >= 0 && nl <= 50 && nr >= 0 && nr <= 256 && ac >= 0 &&
         ac <= 256;
}

int16_t QonGDPSharp::SetValues(int32_t sf, int32_t sd, int32_t nl, int32_t nr, int32_t ac) {
  if (!InRanges(sf, sd, nl, nr, ac)) return -1;
  SharpFactor = sf;
  SharpDetail = sd;
  NoiseLevel = nl;
  NRFactor = nr;
  AntiCromaFactor = ac;
  return 0;
}

// The member initialisers have already run here, so if the source's values fail the range check
// the copy holds the defaults 512, 768, 8, 128, 0, with the source's base part.
QonGDPSharp::QonGDPSharp(const QonGDPSharp& o) : QonGDPBase(o) {
  SetValues(o.SharpFactor, o.SharpDetail, o.NoiseLevel, o.NRFactor, o.AntiCromaFactor);
}

// Values that fail the check leave the five old numbers in place, although the base part has
// already been taken over.
QonGDPSharp& QonGDPSharp::operator=(const QonGDPSharp& o) {
  QonGDPBase::operator=(o);
  SetValues(o.SharpFactor, o.SharpDetail, o.NoiseLevel, o.NRFactor, o.AntiCromaFactor);
  return *this;
}

namespace {
// An outside value is replaced, not clamped: a SharpFactor of 1025 gives the fallback 512, not
// 1024.
int32_t ReadInRange(QonZIniFileIOSection* s, const char* key, int32_t hi, int32_t fallback) {
  int32_t v = 0;
  if (s->GetIntArray(key, &v, 1) != 1 || v < 0 || v > hi) return fallback;
  return v;
}
}  // namespace

// A bad key does not reject the sub-section. The fields can be written without SetValues because
// ReadInRange has already bounded each one, provided the limits here stay equal to those in
// InRanges.
int16_t QonGDPSharp::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  if (!s) return r;
  SharpFactor = ReadInRange(s, "SharpFactor", 1024, 512);
  SharpDetail = ReadInRange(s, "SharpDetail", 1024, 768);
  NoiseLevel = ReadInRange(s, "NoiseLevel", 50, 8);
  NRFactor = ReadInRange(s, "NRFactor", 256, 128);
  AntiCromaFactor = ReadInRange(s, "AntiCromaFactor", 256, 0);
  valid = 1;
  return 0;
}

// A preset that is not valid counts as success and writes nothing, even with a null ini. The first
// failing key ends the chain, so an incomplete section is not added.
int16_t QonGDPSharp::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetInt("SharpFactor", SharpFactor, -1);
  if (r == 0) r = s.SetInt("SharpDetail", SharpDetail, -1);
  if (r == 0) r = s.SetInt("NoiseLevel", NoiseLevel, -1);
  if (r == 0) r = s.SetInt("NRFactor", NRFactor, -1);
  if (r == 0) r = s.SetInt("AntiCromaFactor", AntiCromaFactor, -1);
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

// Method 4 is called "PNONE" here because "NONE" is already method 0; its sub-section still ends
// in "NONE", through kPresetNames.
const QonZIniEnumName QonGDPSetSharp::kMethodNames[] = {
    {"NONE", 0}, {"AUTO", 1},    {"MANUAL", 2}, {"CAMERA", 3},  {"PNONE", 4},    {"LOWLOW", 5},  {"LOW", 6},
    {"LOWMID", 7}, {"MID", 8}, {"HIGHMID", 9}, {"HIGH", 10}, {"HIGHHIGH", 11}, {nullptr, 0}};

namespace {
// The preset sub-sections of methods 4..11 read "SHARP_PRESET_" and the name.
const QonGDPGroupInfo& SharpGroup() { return QonGDPGroupTable[QON_DP_SHARP]; }
const QonGDPGroupInfo kSharpPresetGroup = {"QonGDPSharp", "QonGDPSetSharp", 12, 0, "SHARP_NONE",
                                           "SHARP_METHOD", "SHARP_PRESET_", "METHOD", -1};
const QonZIniEnumName kOwnNames[] = {{"NONE", 0}, {"AUTO", 1}, {"MANUAL", 2}, {"CAMERA", 3}, {nullptr, 0}};
const QonZIniEnumName kPresetNames[] = {{"NONE", 4},    {"LOWLOW", 5}, {"LOW", 6},   {"LOWMID", 7}, {"MID", 8},
                                        {"HIGHMID", 9}, {"HIGH", 10},  {"HIGHHIGH", 11}, {nullptr, 0}};
}  // namespace

int16_t QonGDPSetSharp::ReadIni(QonZIniFileIO* ini) {
  // The method through the frame; the presets of methods 4..11 live in
  // "SHARP_PRESET_" sub-sections, so they are read here.
  static const int32_t kNoPresets[1] = {0};
  // The preset count 0 keeps the frame to the method; the array has one element only because C++
  // has no zero-length arrays.
  int16_t r = QonGDPReadGroup(*this, ini, SharpGroup(), kMethodNames, kNoPresets, 0);
  // The results of the single presets are dropped, so a missing sub-section does not change r,
  // which reports the group read alone.
  for (const QonZIniEnumName* e = kOwnNames; e->name; ++e)
    presets.GetAtForWrite(e->value)->ReadIni(ini, QonGDPPresetSectionName(SharpGroup(), e->name).c_str());
  for (const QonZIniEnumName* e = kPresetNames; e->name; ++e)
    presets.GetAtForWrite(e->value)->ReadIni(ini, QonGDPPresetSectionName(kSharpPresetGroup, e->name).c_str());
  // Method 0 is the last fallback of ResolveCameraPresets, so its preset must be valid even when
  // the text does not define it.
  if (!GetAt(0)->valid) {
    QonGDPSharp* p = presets.GetAtForWrite(0);
    p->SetValues(512, 768, 8, 128, 0);
    p->valid = 1;
  }
  return r;
}

int16_t QonGDPSetSharp::WriteIni(QonZIniFileIO* ini) const {
  if (!ini) return -1;
  QonZIniFileIOSection section;
  section.SetName(SharpGroup().methodSection);
  int32_t m = method;
  if (QonGDPWriteEnumNameValues(&section, SharpGroup().methodKey, &m, 1, kMethodNames, -1) != 0) return -1;
  int16_t r = ini->AddSection(&section, -1, true);
  // Both loops test r first, so the first failure stops all further writing; sections added before
  // it stay in ini.
  for (const QonZIniEnumName* e = kOwnNames; e->name && r == 0; ++e)
    r = GetAt(e->value)->WriteIni(ini, QonGDPPresetSectionName(SharpGroup(), e->name).c_str());
  for (const QonZIniEnumName* e = kPresetNames; e->name && r == 0; ++e)
    r = GetAt(e->value)->WriteIni(ini, QonGDPPresetSectionName(kSharpPresetGroup, e->name).c_str());
  return r;
}

int16_t QonGDPSetSharp::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const {
  int32_t m = method;
  if (m < 0 || m >= kCount || !param) return -1;
  if (m == 0) {
    param->SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    return 0;
  }
  int32_t index = m;
  // The camera method never uses the values of preset 3. Code 3 gives 5 + 3 = 8, the middle
  // preset, which a null record or a code outside 0..6 also gets.
  if (m == kCamera) {
    int32_t code = info ? info->pictureSetting2.value : -1;
    index = code >= 0 && code <= 6 ? 5 + code : kMid;
  }
  const QonGDPSharp* p = GetAt(index);
  const int32_t sf = p->SharpFactor, sd = p->SharpDetail, nl = p->NoiseLevel, nr = p->NRFactor,
                ac = p->AntiCromaFactor;
  // Integer steps that multiply before dividing, so small factors are not lost. The defaults 512,
  // 768, 128, 0 give a = 512 * 768 / 1024 = 384, f = 32 and g = 128 * 199 / 256 + 1 = 100. For h
  // the cap is 256 * 300 / 256 + 100 = 400, so a / 2 = 192 wins; with AntiCromaFactor 256 the cap
  // falls to 100 and wins instead.
  int32_t a = sf * sd / 1024;
  int32_t f = sf * 64 / 1024;
  int32_t g = (256 - nr) * 199 / 256 + 1;
  int32_t h = std::min(a / 2, (256 - ac) * 300 / 256 + 100);
  int32_t five = 5, nl80 = nl + 80;
  uint8_t flag = 0;
  param->SetSharpParam(11, &a, &five, &nl, &nl80, &nr, &f, &g, &flag, &h, &ac, nullptr);
  return 0;
}

// With no flag set nothing happens and a null source is accepted. The source's method must be
// valid in this set, and that is checked before the first write, so -1 means no change.
int16_t QonGDPSetSharp::CopyChosenValues(const QonGDPSetSharp* source, bool sf, bool sd, bool nl, bool nr, bool ac) {
  if (!sf && !sd && !nl && !nr && !ac) return 0;
  if (!source) return -1;
  int32_t m = source->method;
  if (m < 0 || m >= kCount || !GetAt(m)->valid) return -1;
  method = static_cast<MethodType>(m);
  for (int32_t i = 0; i < kCount; ++i) {
    // Preset 3 is skipped but its method can still be taken over, since the camera method draws
    // its numbers from presets 5..11.
    if (i == kCamera || !source->GetAt(i)->valid || !GetAt(i)->valid) continue;
    QonGDPSharp* mine = presets.GetAtForWrite(i);
    const QonGDPSharp* t = source->GetAt(i);
    mine->valid = t->valid;
    mine->title = t->title;
    // Values that are not chosen are passed back in as they are, because SetValues checks and
    // stores all five together.
    mine->SetValues(sf ? t->SharpFactor : mine->SharpFactor, sd ? t->SharpDetail : mine->SharpDetail,
                    nl ? t->NoiseLevel : mine->NoiseLevel, nr ? t->NRFactor : mine->NRFactor,
                    ac ? t->AntiCromaFactor : mine->AntiCromaFactor);
  }
  return 0;
}

int16_t QonGDPSetSharp::ResolveCameraPresets(const QonERawInfo& info) {
  int32_t fallback = GetAt(kMid)->valid ? kMid : 0;
  if (GetAt(kCamera)->valid && !info.pictureSetting2.set) presets.GetAtForWrite(kCamera)->valid = 0;
  // This also moves the method when preset 3 was already not valid, even if the record has the
  // setting.
  if (!GetAt(kCamera)->valid && method == kCamera) method = static_cast<MethodType>(fallback);
  return 0;
}

int16_t QonGDPSetSharp::FindFirstValidPreset(int32_t* out) const {
  // Starts at the middle preset and works outwards, the higher neighbour first; presets 0..4 are
  // not candidates.
  static constexpr int32_t kOrder[] = {8, 9, 7, 10, 6, 11, 5};
  return FirstValidOf(kOrder, out);
}
