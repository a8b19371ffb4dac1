// White-balance presets and set: checks, INI text, hand-over to the raw read,
// camera presets and copying between frames.
#include "QonG/QonGDPWB.h"

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Both ends count as inside, so a gain of 0.0 passes. A NaN fails both comparisons and is refused,
// as in the two range checks below.
bool GainInRange(double v) { return v >= 0.0 && v <= 9.9; }
bool GainsInRange(double r, double b) { return GainInRange(r) && GainInRange(b); }
bool AdjustInRange(double v) { return v >= 0.25 && v <= 4.0; }
bool ShiftInRange(double v) { return v >= -0.1 && v <= 0.1; }

// One number read from the key, or false.
bool ReadOne(QonZIniFileIOSection* s, const char* key, double* out) { return s->GetDoubleArray(key, out, 1) == 1; }

// Preset indexes in file order: value order with 9 before 8 and 20 before 19.
constexpr int32_t kFileOrder[46] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  8,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 20, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};

// Camera record preset entry (E0..E10) of each camera preset 4..14.
constexpr int32_t kCameraEntry[11] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10};

// Raw-read white-balance mode of each camera preset 4..14.
constexpr int32_t kCameraMode[11] = {11, 13, 15, 17, 21, 19, 23, 25, 5, 27, 29};

}  // namespace

// --- Item ------------------------------------------------------------------

QonGDPWB& QonGDPWB::Assign(const QonGDPWB& other) {
  // Assigning to itself changes nothing. Otherwise the base part, temperature, shift and flag are
  // copied first and the multipliers last, because those go through the checked setters and a
  // value out of range leaves this item's own one in place.
  if (&other == this) return *this;
  QonGDPBase::operator=(other);
  Kelvin = other.Kelvin;
  DeltaBlackBody = other.DeltaBlackBody;
  OBShift = other.OBShift;
  gainsFlag = other.gainsFlag;
  if (other.gainsFlag == 1) {
    SetValues(other.WBR, other.WBB, other.WBRAdjust, other.WBBAdjust, other.OBShift);
  } else {
    // The source's WBR and WBB are not taken here. A freshly constructed copy therefore keeps the
    // default gains of 1.0, while an item that is assigned to keeps the gains it had before.
    SetWBAdjust(other.WBRAdjust, other.WBBAdjust);
  }
  return *this;
}

int16_t QonGDPWB::SetWB(double red, double blue) {
  if (!GainsInRange(red, blue)) return -1;
  // The flag is tested as well as the numbers. While it is 0 the stored gains are not the ones in
  // force, so even an equal pair has to go on, clear the temperature and raise the flag.
  if (gainsFlag == 1 && QonZIsNear(WBR, red, 1e-10) && QonZIsNear(WBB, blue, 1e-10)) return 0;
  WBR = red;
  WBB = blue;
  // Kelvin -1.0 means that no temperature is stated; CopyFrom tests for exactly this value. Gains
  // and a temperature are alternatives, so storing one clears the other.
  Kelvin = -1.0;
  DeltaBlackBody = 0.0;
  gainsFlag = 1;
  return 0;
}

int16_t QonGDPWB::SetWBAdjust(double red, double blue) {
  // Both values are checked before either is stored, so a refused pair never leaves one new and
  // one old multiplier.
  if (!AdjustInRange(red) || !AdjustInRange(blue)) return -1;
  WBRAdjust = red;
  WBBAdjust = blue;
  return 0;
}

int16_t QonGDPWB::SetOBShift(double value) {
  if (!ShiftInRange(value)) return -1;
  OBShift = value;
  return 0;
}

int16_t QonGDPWB::SetValues(double wbr, double wbb, double adjustR, double adjustB, double obShift) {
  // There is no rollback. With gains 2.0 and 1.5 and a red adjustment of 5.0, the gains are
  // stored, the adjustment is refused, the call returns -1, and the old adjustments and OB shift
  // remain.
  if (SetWB(wbr, wbb) != 0) return -1;
  if (SetWBAdjust(adjustR, adjustB) != 0) return -1;
  return SetOBShift(obShift);
}

void QonGDPWB::ResetValues() {
  WBR = WBB = 1.0;
  gainsFlag = 1;
  Kelvin = -1.0;
  DeltaBlackBody = 0.0;
  WBRAdjust = WBBAdjust = 1.0;
  OBShift = 0.0;
}

int16_t QonGDPWB::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  // Without a section nothing below runs, and the caller gets the code that BeginReadPreset left
  // in result.
  if (!s) return result;
  double r = 0, b = 0;
  // The gains count only as a pair: one key missing or out of range discards both.
  if (ReadOne(s, "WBR", &r) && ReadOne(s, "WBB", &b) && GainsInRange(r, b)) {
    SetWB(r, b);
  } else {
    // Flag 0 together with Kelvin -1.0 describes a preset that states no balance at all. The set's
    // ReadIni drops an automatic preset with flag 0, and CopyFrom stops with -1 on a valid one in
    // this state that it has to convert.
    WBR = WBB = 1.0;
    Kelvin = -1.0;
    DeltaBlackBody = 0.0;
    gainsFlag = 0;
  }
  double ar = 0, ab = 0;
  // The adjustments are also a pair. If red is 1.2 and blue is 5.0, both become 1.0 rather than
  // red alone being kept.
  if (ReadOne(s, "WBRAdjust", &ar) && ReadOne(s, "WBBAdjust", &ab) && AdjustInRange(ar) && AdjustInRange(ab)) {
    WBRAdjust = ar;
    WBBAdjust = ab;
  } else {
    WBRAdjust = WBBAdjust = 1.0;
  }
  double k = 0;
  // A temperature takes precedence over gains from the same section. WBR and WBB keep the numbers
  // just read, but flag 0 puts them out of force until something calls SetWB. Kelvin itself is not
  // range-checked here.
  if (ReadOne(s, "Kelvin", &k)) {
    double d = 0;
    if (ReadOne(s, "DeltaBlackBody", &d)) DeltaBlackBody = d;
    Kelvin = k;
    gainsFlag = 0;
  }
  double shift = 0;
  OBShift = (ReadOne(s, "OBShift", &shift) && ShiftInRange(shift)) ? shift : 0.0;
  // Finding the section is enough to make the preset valid; missing or unusable keys have already
  // been replaced by neutral values above.
  valid = 1;
  return 0;
}

int16_t QonGDPWB::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // Returning 0 lets the set's write loop pass over such a preset without stopping. A temperature
  // preset that has not been resolved is among those left out, since its flag is still 0.
  if (!valid || gainsFlag != 1) return 0;
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  // The keys are collected in a local section that joins the file only after all five succeeded,
  // so an error here leaves no partial section behind.
  int16_t r = s.SetDouble("WBR", WBR, -1);
  if (r == 0) r = s.SetDouble("WBB", WBB, -1);
  if (r == 0) r = s.SetDouble("WBRAdjust", WBRAdjust, -1);
  if (r == 0) r = s.SetDouble("WBBAdjust", WBBAdjust, -1);
  if (r == 0) r = s.SetDouble("OBShift", OBShift, -1);
  if (r != 0) return r;
  return ini->AddSection(&s, -1, true);
}

// --- Set -------------------------------------------------------------------

const char* const QonGDPSetWB::kShootingTimeTitle = "撮影時設定";

// WriteIni uses a preset's index to pick its name from this table, so entry i must hold value i.
// Moving an entry would write presets under another preset's name; a different order in the file
// belongs in kFileOrder.
const QonZIniEnumName QonGDPSetWB::kMethodNames[47] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET", 2},
    {"AUTO", 3},
    {"C_FINE", 4},
    {"C_CLOUDY", 5},
    {"C_SHADY", 6},
    {"C_FLUORESCENT_DAYLIGHT", 7},
    {"C_FLUORESCENT_DAYTIMEWHITE", 8},
    {"C_FLUORESCENT_WHITE", 9},
    {"C_TUNGSTEN", 10},
    {"C_FLASH", 11},
    {"C_AUTO", 12},
    {"C_GRAY", 13},
    {"C_ABSOLUTE", 14},
    {"L_FINE", 15},
    {"L_CLOUDY", 16},
    {"L_SHADY", 17},
    {"L_FLUORESCENT_DAYLIGHT", 18},
    {"L_FLUORESCENT_DAYTIMEWHITE", 19},
    {"L_FLUORESCENT_WHITE", 20},
    {"L_TUNGSTEN", 21},
    {"L_FLASH", 22},
    {"K_FINE_AFTERNOON", 23},
    {"K_FINE", 24},
    {"K_FINE_CLOUDY", 25},
    {"K_CLOUDY", 26},
    {"K_SHADY", 27},
    {"K_SHADY_FINE", 28},
    {"K_TWILIGHT", 29},
    {"K_FLUORESCENT_DAYLIGHT", 30},
    {"K_FLUORESCENT_DAYTIMEWHITE", 31},
    {"K_FLUORESCENT_WHITE", 32},
    {"K_FLUORESCENT_WARMWHITE", 33},
    {"K_FLUORESCENT_LUMP", 34},
    {"K_FL3_DAYLIGHT", 35},
    {"K_FL3_DAYTIMEWHITE", 36},
    {"K_FL3_WHITE1", 37},
    {"K_FL3_WHITE2", 38},
    {"K_FL3_WARMWHITE", 39},
    {"K_FL3_LUMP1", 40},
    {"K_FL3_LUMP2", 41},
    {"K_TUNGSTEN", 42},
    {"K_FLASH", 43},
    {"K_FLASH2", 44},
    {"K_FLASH3", 45},
    {nullptr, -1},
};

int16_t QonGDPSetWB::ReadIni(QonZIniFileIO* ini) {
  const QonGDPGroupInfo& group = QonGDPGroupTable[QON_DP_WB];
  int16_t result = QonGDPReadGroup(*this, ini, group, kMethodNames, kFileOrder, 46);
  QonGDPWB* none = presets.GetAtForWrite(kNone);
  // Whatever the file says, preset 0 ends up with gains of 1.0 and flag 1. Its adjustments and OB
  // shift stay as they were read.
  if (!(none->gainsFlag == 1 && QonZIsNear(none->WBR, 1.0, 1e-10) && QonZIsNear(none->WBB, 1.0, 1e-10))) {
    none->WBR = none->WBB = 1.0;
    none->Kelvin = -1.0;
    none->DeltaBlackBody = 0.0;
  }
  none->gainsFlag = 1;
  // An automatic preset is usable only with gains. One read with a temperature alone, or with
  // neither, is marked invalid.
  if (GetAt(kAuto)->gainsFlag == 0) presets.GetAtForWrite(kAuto)->valid = 0;
  // Preset 0 must be valid because ResolveCameraPresets falls back to it. When it is not, it gets
  // neutral values throughout, this time including the adjustments and the OB shift.
  if (!GetAt(kNone)->valid) {
    none = presets.GetAtForWrite(kNone);
    none->SetValues(1.0, 1.0, 1.0, 1.0, 0.0);
    none->valid = 1;
  }
  return result;
}

int16_t QonGDPSetWB::WriteIni(QonZIniFileIO* ini) const {
  if (!ini) return -1;
  const QonGDPGroupInfo& group = QonGDPGroupTable[QON_DP_WB];
  QonZIniFileIOSection section;
  section.SetName(group.methodSection);
  int32_t m = method;
  if (QonGDPWriteEnumNameValues(&section, group.methodKey, &m, 1, kMethodNames, -1) != 0) return -1;
  int16_t r = ini->AddSection(&section, -1, true);
  if (r != 0) return r;
  for (int32_t k = 0; k < 46; ++k) {
    const int32_t i = kFileOrder[k];
    std::string name = QonGDPPresetSectionName(group, kMethodNames[i].name);
    // Invalid presets and those without gains return 0 here and the loop goes on. A real error
    // ends it, with the sections added so far left in the file.
    r = GetAt(i)->WriteIni(ini, name.c_str());
    if (r != 0) return r;
  }
  return 0;
}

int16_t QonGDPSetWB::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* /*info*/) {
  const int32_t m = method;
  if (m < 0 || m >= kCount || !block) return -1;
  const QonGDPWB* p = GetAt(m);
  // The multipliers start as the adjustments alone, which is what the camera modes are given. Only
  // the last branch below multiplies in the preset's own gains: WBR 2.0 with an adjustment of 1.1
  // is handed over as 2.2 with mode 2.
  double r = p->WBRAdjust, b = p->WBBAdjust;
  int32_t mode = 2;
  if (m == kNone) {
    mode = 0;
  } else if (m == kCamera) {
    mode = 3;
  } else if (m >= kFirstCameraPreset && m <= kLastCameraPreset) {
    // The table is indexed from the first camera preset: method 8 gives index 4 and mode 21,
    // method 9 gives index 5 and mode 19.
    mode = kCameraMode[m - kFirstCameraPreset];
  } else {
    // "SET", "AUTO" (resolved or not: an unresolved automatic preset holds
    // gains 1.0, so it develops with its adjustments alone) and the light and
    // temperature presets.
    r = p->WBR * p->WBRAdjust;
    b = p->WBB * p->WBBAdjust;
  }
  if (mode == 0) {
    // Mode 0 carries no multipliers, so the adjustments of preset 0 have no effect on the
    // development; its OB shift is still handed over below.
    block->SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  } else {
    block->SetWBParam(mode, &r, &b, nullptr, nullptr);
  }
  // The OB shift travels in the block's fifth white-balance value.
  block->wbFifth = p->OBShift;
  return 0;
}

int16_t QonGDPSetWB::ResolveCameraPresets(const QonERawInfo* info, const QonGDPSetCM* cm) {
  // Stays -1 until one of the two halves below has run; each half works without the other.
  int16_t result = -1;
  auto dropCameraMethod = [this]() {
    // Acts only while the shooting-time preset is the current method, so a user's other choice is
    // kept. The fallback is preset 24 when it is valid, else preset 0.
    if (static_cast<int32_t>(method) == kCamera) method = static_cast<MethodType>(GetAt(kFine)->valid ? kFine : kNone);
  };
  if (info) {
    // The two states use different fields of the record: asShotWB2 creates a preset that is not
    // there yet, asShotWB refreshes one that is already valid.
    if (!GetAt(kCamera)->valid) {
      if (!info->asShotWB2.set) {
        dropCameraMethod();
      } else {
        // A new item starts with gains of 1.0 and flag 1. If the recorded gains are out of range,
        // the preset is still stored as valid with those neutral gains.
        QonGDPWB item;
        item.valid = 1;
        item.title = kShootingTimeTitle;
        if (GainsInRange(info->asShotWB2.redGain, info->asShotWB2.blueGain))
          item.SetWB(info->asShotWB2.redGain, info->asShotWB2.blueGain);
        SetAt(kCamera, &item);
      }
    } else {
      QonGDPWB item(*GetAt(kCamera));
      if (!info->asShotWB.set) {
        // Only the valid mark is cleared; title and values stay in the item. The method then has
        // to leave this preset, since it can no longer be chosen.
        item.valid = 0;
        SetAt(kCamera, &item);
        dropCameraMethod();
      } else if (GainsInRange(info->asShotWB.redGain, info->asShotWB.blueGain)) {
        item.SetWB(info->asShotWB.redGain, info->asShotWB.blueGain);
        SetAt(kCamera, &item);
      }
    }
    for (int32_t i = kFirstCameraPreset; i <= kLastCameraPreset; ++i) {
      if (!GetAt(i)->valid) continue;
      // Preset numbers and record entries differ in order at one place: preset 8 reads entry 5 and
      // preset 9 reads entry 4. An entry with gains out of range leaves the preset's present gains
      // alone.
      const QonERawBalanceItem& e = info->presetWB[kCameraEntry[i - kFirstCameraPreset]];
      if (!GainsInRange(e.redGain, e.blueGain)) continue;
      QonGDPWB item(*GetAt(i));
      item.SetWB(e.redGain, e.blueGain);
      SetAt(i, &item);
    }
    result = 0;
  }
  if (cm) {
    for (int32_t i = kFirstTemperaturePreset; i <= kLastTemperaturePreset; ++i) {
      const QonGDPWB* p = GetAt(i);
      // Only presets still held as a temperature are converted. SetWB then sets the flag and
      // clears Kelvin, so a second call skips them, even with another calibration; converting anew
      // needs the temperature to be read again.
      if (!p->valid || p->gainsFlag != 0) continue;
      QonGDPWB item(*p);
      double r = 1.0, b = 1.0;
      cm->KelvinToWB(&r, &b, p->Kelvin, p->DeltaBlackBody);
      item.SetWB(r, b);
      SetAt(i, &item);
    }
    result = 0;
  }
  return result;
}

int16_t QonGDPSetWB::CopyFrom(const QonGDPSetWB* source, const QonGDPSetCM* targetCM, const QonGDPSetCM* sourceCM,
                              bool balance, bool adjustments, bool sameCamera, bool titles) {
  if (!source) return -1;
  int16_t result = 0;
  const int32_t m = source->method;
  // The balance is taken over only if the source's method is valid in this set too, or is the
  // automatic one. Otherwise this part is skipped and result stays 0.
  if (balance && ((m >= 0 && m < kCount && GetAt(m)->valid) || IsAutoMethod(m))) {
    // The method changes before any preset is converted. If the loop stops early, the new method
    // and the presets already converted remain.
    method = static_cast<MethodType>(m);
    for (int32_t i = 0; i < kCount; ++i) {
      // The shooting-time, automatic and camera presets belong to one frame's own record, so their
      // gains do not travel. That leaves presets 0, 2 and 15..45.
      if (i == kCamera || i == kAuto || (i >= kFirstCameraPreset && i <= kLastCameraPreset)) continue;
      const QonGDPWB* theirs = source->GetAt(i);
      if (!theirs->valid || !GetAt(i)->valid) continue;
      double r = 0, b = 0;
      if (theirs->gainsFlag == 1) {
        double k = 0, d = 0;
        // Gains suit one camera's response only, so they go to a temperature by the source's
        // calibration and back to gains by the target's.
        int16_t code = sourceCM ? sourceCM->WBToKelvin(&k, theirs->WBR, theirs->WBB, &d) : -1;
        if (code == 0) code = targetCM ? targetCM->KelvinToWB(&r, &b, k, d) : -1;
        if (code != 0) {
          // Between frames of the same camera the gains can be used unchanged when a conversion
          // fails or a calibration is absent. For different cameras the loop ends with the error
          // code.
          if (!sameCamera) {
            result = code;
            break;
          }
          r = theirs->WBR;
          b = theirs->WBB;
        }
      } else {
        if (theirs->Kelvin == -1.0) {
          result = -1;
          break;
        }
        const int16_t code =
            targetCM ? targetCM->KelvinToWB(&r, &b, theirs->Kelvin, theirs->DeltaBlackBody) : -1;
        if (code != 0) {
          result = code;
          break;
        }
      }
      // Checked here so that an unusable pair is reported in result; the return value of SetWB
      // below is not looked at.
      if (!GainsInRange(r, b)) {
        result = -1;
        break;
      }
      presets.GetAtForWrite(i)->SetWB(r, b);
    }
  }
  // This part and the next run even after the balance part has failed, and they cover the camera
  // and automatic presets as well.
  if (adjustments) {
    for (int32_t i = 0; i < kCount; ++i) {
      const QonGDPWB* theirs = source->GetAt(i);
      if (!theirs->valid || !GetAt(i)->valid) continue;
      QonGDPWB* mine = presets.GetAtForWrite(i);
      // The qualified call copies the base class part alone. The full assignment would also bring
      // the source's gains, temperature and OB shift.
      mine->QonGDPBase::operator=(*theirs);
      mine->SetWBAdjust(theirs->WBRAdjust, theirs->WBBAdjust);
    }
  }
  if (titles) {
    for (int32_t i = 0; i < kCount; ++i) {
      const QonGDPWB* theirs = source->GetAt(i);
      if (!theirs->valid || !GetAt(i)->valid) continue;
      QonGDPWB* mine = presets.GetAtForWrite(i);
      mine->QonGDPBase::operator=(*theirs);
      // The OB shift travels together with the titles, not with the adjustments.
      mine->SetOBShift(theirs->OBShift);
    }
  }
  return result;
}

const QonGDPWB* QonGDPSetWB::Current() const {
  const int32_t m = method;
  return (m >= 0 && m < kCount) ? GetAt(m) : nullptr;
}

double QonGDPSetWB::GetWBR() const {
  const QonGDPWB* p = Current();
  // A preset still held as a temperature gives 0.0 here, so its gains can be asked for only after
  // ResolveCameraPresets. The adjustment getters need no gains and answer for any valid preset.
  return (p && p->valid && p->gainsFlag == 1) ? p->WBR : 0.0;
}

double QonGDPSetWB::GetWBB() const {
  const QonGDPWB* p = Current();
  return (p && p->valid && p->gainsFlag == 1) ? p->WBB : 0.0;
}

double QonGDPSetWB::GetWBRAdjust() const {
  const QonGDPWB* p = Current();
  return (p && p->valid) ? p->WBRAdjust : 0.0;
}

double QonGDPSetWB::GetWBBAdjust() const {
  const QonGDPWB* p = Current();
  return (p && p->valid) ? p->WBBAdjust : 0.0;
}

int16_t QonGDPSetWB::PresetPosition(int32_t first, int32_t last, int32_t m, int32_t* position) const {
  if (m < first || m > last || !GetAt(m)->valid) return -1;
  int32_t n = 0;
  // The position is the number of valid presets before m. With 4, 6 and 7 valid, method 7 is at
  // position 2.
  for (int32_t i = first; i < m; ++i) n += GetAt(i)->valid ? 1 : 0;
  if (position) *position = n;
  return 0;
}

int16_t QonGDPSetWB::PresetAt(int32_t first, int32_t last, int32_t position, int32_t* m) const {
  if (position < 0) return -1;
  int32_t n = 0;
  for (int32_t i = first; i <= last; ++i) {
    if (!GetAt(i)->valid) continue;
    // The reverse of PresetPosition: with 4, 6 and 7 valid, position 1 gives method 6. A position
    // past the last valid preset runs out of the loop and returns -1, leaving *m untouched.
    if (n++ == position) {
      if (m) *m = i;
      return 0;
    }
  }
  return -1;
}

int16_t QonGDPSetWB::GetCameraPresetPosition(int32_t m, int32_t* position) const {
  return PresetPosition(kFirstCameraPreset, kLastCameraPreset, m, position);
}
int16_t QonGDPSetWB::GetCameraPresetAt(int32_t position, int32_t* m) const {
  return PresetAt(kFirstCameraPreset, kLastCameraPreset, position, m);
}
int16_t QonGDPSetWB::GetLightPresetPosition(int32_t m, int32_t* position) const {
  return PresetPosition(kFirstLightPreset, kLastLightPreset, m, position);
}
int16_t QonGDPSetWB::GetLightPresetAt(int32_t position, int32_t* m) const {
  return PresetAt(kFirstLightPreset, kLastLightPreset, position, m);
}
