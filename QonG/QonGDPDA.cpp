// Demosaic, dark-level and linearisation groups: item rules, INI text and
// hand-over to the raw read.
#include "QonG/QonGDPDA.h"

#include "QonG/QonGDPGroupText.h"
#include "QonG/QonGDPValueText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Both ends belong to each of these ranges, and the upper end 999 is also the value from which
// SetToRawReadParam measures the precision.
bool PrecisionInRange(int32_t v) { return v >= 0 && v <= 999; }
bool NoiseInRange(int32_t v) { return v >= 0 && v <= 200; }
bool LowpassInRange(int32_t v) { return v >= 1 && v <= 3; }
bool LpfInRange(int32_t v) { return v >= 0 && v <= 256; }

// The fourth value, lpfLevel, is not part of this check: SetValues and AssignChecked store it as
// given, and only ReadIni holds it to 0..256.
bool ChecksPass(int32_t precision, int32_t noise, int32_t lowpass) {
  return PrecisionInRange(precision) && NoiseInRange(noise) && LowpassInRange(lowpass);
}

// The key's integer when it reads and passes the check, else the fallback.
template <class Check>
int32_t IntegerOr(QonZIniFileIOSection* s, const char* key, Check check, int32_t fallback) {
  int32_t v = 0;
  // A value out of range is replaced, not clamped: a DemosaicPrecision of 1200 reads as the
  // fallback 800, not as 999.
  return QonGDPReadInteger(s, key, &v) && check(v) ? v : fallback;
}

// An empty section of that name, appended (or in place of one so named).
int16_t AddEmptySection(QonZIniFileIO* ini, const char* name) {
  // The section's presence is the whole message for the dark-level presets; the linearisation
  // presets add their curve lists to it afterwards.
  if (!ini || !name) return -1;
  QonZIniFileIOSection s;
  s.SetName(name);
  return ini->AddSection(&s, -1, true);
}

}  // namespace

// --- Demosaic item ----------------------------------------------------------

QonGDPDA& QonGDPDA::AssignChecked(const QonGDPDA& other) {
  if (&other == this) return *this;
  // The base part is copied before the check, so it is taken even when the values are refused. The
  // four values go together or not at all.
  QonGDPBase::operator=(other);
  if (ChecksPass(other.demosaicPrecision, other.rawNRLevel, other.lowpassLevel)) {
    demosaicPrecision = other.demosaicPrecision;
    rawNRLevel = other.rawNRLevel;
    lowpassLevel = other.lowpassLevel;
    lpfLevel = other.lpfLevel;
  }
  return *this;
}

int16_t QonGDPDA::SetValues(int32_t precision, int32_t noise, int32_t lowpass, int32_t lpf) {
  // Everything is checked before anything is stored, so -1 leaves all four values as they were.
  if (!ChecksPass(precision, noise, lowpass)) return -1;
  demosaicPrecision = precision;
  rawNRLevel = noise;
  lowpassLevel = lowpass;
  lpfLevel = lpf;
  return 0;
}

void QonGDPDA::ResetValues() {
  // The same numbers serve as fallbacks in ReadIni; keep the two in step, so that a preset with no
  // keys equals a reset one.
  demosaicPrecision = 800;
  rawNRLevel = 0;
  lowpassLevel = 1;
  lpfLevel = 0;
}

int16_t QonGDPDA::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  // Without a section the values stay as they are and the caller gets the code that
  // BeginReadPreset left in result.
  if (!s) return result;
  // Each key falls back by itself, so one missing or bad entry does not spoil the others and the
  // preset still becomes valid.
  demosaicPrecision = IntegerOr(s, "DemosaicPrecision", PrecisionInRange, 800);
  rawNRLevel = IntegerOr(s, "RawNRLevel", NoiseInRange, 0);
  lowpassLevel = IntegerOr(s, "LowpassLevel", LowpassInRange, 1);
  lpfLevel = IntegerOr(s, "LPFLevel", LpfInRange, 0);
  valid = 1;
  return 0;
}

int16_t QonGDPDA::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // A preset that is not valid is left out of the file, which counts as success even without a
  // file object.
  if (!valid) return 0;
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  // The section is built locally and added only when all four keys were set, so a failure never
  // leaves a partial section in the file.
  int16_t r = s.SetInt("DemosaicPrecision", demosaicPrecision, -1);
  if (r == 0) r = s.SetInt("RawNRLevel", rawNRLevel, -1);
  if (r == 0) r = s.SetInt("LowpassLevel", lowpassLevel, -1);
  if (r == 0) r = s.SetInt("LPFLevel", lpfLevel, -1);
  if (r != 0) return r;
  return ini->AddSection(&s, -1, true);
}

// --- Demosaic set -----------------------------------------------------------

const QonZIniEnumName QonGDPSetDA::kMethodNames[10] = {
    {"BAYER", 0},      {"NEAREST", 1},    {"BILINEAR", 2},   {"LOWPASS", 3},    {"MORVELIN10", 4},
    {"MORVELIN15", 5}, {"MORVELIN16", 6}, {"MORVELIN17", 7}, {"MORVELIN20", 8}, {nullptr, -1},
};

int16_t QonGDPSetDA::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_DA], kMethodNames);
  // MORVELIN16 is made usable whatever the file held, even when reading the group failed; the
  // group's code is still what the caller gets.
  QonGDPDA* p = presets.GetAtForWrite(kMorvelin16);
  if (!p->valid) {
    p->ResetValues();
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetDA::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_DA], kMethodNames);
}

int16_t QonGDPSetDA::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* /*info*/) const {
  if (!block || method < 0 || method >= kCount) return -1;
  const QonGDPDA* p = GetAt(method);
  // The demosaics take the distance of the precision from its top, and
  // three quarters of it as their second threshold.
  const int32_t a = 999 - p->demosaicPrecision;
  const int32_t b = a * 3 / 4;
  const uint8_t f = 1;
  switch (static_cast<int32_t>(method)) {
    case kBayer:
      return block->SetDAParam(9, nullptr, nullptr, nullptr, 0, 0);
    case kNearest:
      return block->SetDAParam(10, nullptr, nullptr, nullptr, 0, 0);
    case kBilinear:
      return block->SetDAParam(0, nullptr, nullptr, nullptr, 0, 0);
    case kLowpass: {
      // Level 1 gives code 1 and level 3 gives 5; level 2, and any value outside the range, gives
      // 3.
      const int32_t code = p->lowpassLevel == 1 ? 1 : p->lowpassLevel == 3 ? 5 : 3;
      return block->SetDAParam(code, nullptr, nullptr, nullptr, 0, 0);
    }
    case kMorvelin10:
      // a, b and f are locals handed over by address, so the pointers are good only during the
      // call. This method passes neither the second threshold nor the noise level.
      return block->SetDAParam(101, &a, &f, nullptr, 0, 0);
    case kMorvelin15:
      // Unlike the two methods below, this one passes 0 in place of lpfLevel, so that setting has
      // no effect here.
      return block->SetDAParam(201, &a, &f, &b, p->rawNRLevel, 0);
    case kMorvelin16:
      return block->SetDAParam(203, &a, &f, &b, p->rawNRLevel, p->lpfLevel);
    case kMorvelin17:
      return block->SetDAParam(205, &a, &f, &b, p->rawNRLevel, p->lpfLevel);
    // The range check above leaves MORVELIN20 for this branch; none of the preset's values are
    // passed on.
    default:
      return block->SetDAParam(300, nullptr, nullptr, nullptr, 0, 0);
  }
}

int16_t QonGDPSetDA::CopyValues(const QonGDPSetDA* other, bool precision, bool noise, bool lowpass, bool lpf) {
  // Nothing asked for is success, even with a null other, so this test stands before the null
  // check.
  if (!precision && !noise && !lowpass && !lpf) return 0;
  if (!other) return -1;
  const int32_t m = other->method;
  // The method is taken over only when this set's own preset for it is valid; on -1 nothing has
  // changed.
  if (m < 0 || m >= kCount || !GetAt(m)->valid) return -1;
  method = other->method;
  for (int32_t i = 0; i < kCount; ++i) {
    const QonGDPDA* theirs = other->GetAt(i);
    // Only presets valid on both sides take part, so the copy cannot switch a preset on.
    if (!theirs->valid || !GetAt(i)->valid) continue;
    QonGDPDA* mine = presets.GetAtForWrite(i);
    if (mine == theirs) continue;
    mine->valid = theirs->valid;
    mine->title = theirs->title;
    // Values not asked for are passed back as our own, so the mix is checked as a whole. Example:
    // with precision alone, their 600 and our 800, 50, 2 give 600, 50, 2. If the mix is refused,
    // our values stay, but the title has been taken.
    mine->SetValues(precision ? theirs->demosaicPrecision : mine->demosaicPrecision,
                    noise ? theirs->rawNRLevel : mine->rawNRLevel, lowpass ? theirs->lowpassLevel : mine->lowpassLevel,
                    lpf ? theirs->lpfLevel : mine->lpfLevel);
  }
  return 0;
}

// --- Dark level -------------------------------------------------------------

int16_t QonGDPDC::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  // There are no values to read: a section that is found makes the preset valid, and a missing one
  // switches it off.
  valid = s ? 1 : 0;
  return result;
}

int16_t QonGDPDC::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  return AddEmptySection(ini, subSection);
}

const QonZIniEnumName QonGDPSetDC::kMethodNames[5] = {
    {"NONE", 0}, {"AVG", 1}, {"FIXAVG", 2}, {"FIX", 3}, {nullptr, -1},
};

// Indexed by method, so it must keep the order of kMethodNames: NONE gives 0, AVG 2, FIXAVG 3 and
// FIX 1.
const int32_t QonGDPSetDC::kModes[4] = {0, 2, 3, 1};

int16_t QonGDPSetDC::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_DC], kMethodNames);
  // FIXAVG is valid after every read, whether or not the file has its section.
  presets.GetAtForWrite(kFixAvg)->valid = 1;
  return result;
}

int16_t QonGDPSetDC::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_DC], kMethodNames);
}

int16_t QonGDPSetDC::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* /*info*/) const {
  // The range check also guards the index into kModes below.
  if (!block || method < 0 || method >= kCount) return -1;
  return block->SetDCParam(kModes[method]);
}

// --- Linearisation item -----------------------------------------------------

void QonGDPNonLinear::CopyValues(const QonGDPNonLinear& other) {
  QonGDPBase::operator=(other);
  curves = other.curves;
}

int16_t QonGDPNonLinear::SetValue(const QonZSplineCurveSet3* record) {
  // A null record and one without curves both mean no linearisation: the stored curves are emptied
  // and the result is still 0.
  if (record && record->HasCurves()) {
    curves = *record;
  } else {
    ClearCurveTriple(curves.curves);
  }
  return 0;
}

void QonGDPNonLinear::ResetValues() { ClearCurveTriple(curves.curves); }

int16_t QonGDPNonLinear::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t found = 0;
  // A missing section is no error for this item: the code in found is dropped, and the curves stay
  // as they were.
  if (!BeginReadPreset(ini, subSection, &found)) return 0;
  // Working curves in channel order blue, green, red; a list that does not
  // load leaves its working curve empty.
  QonZSplineCurve work[3];
  work[2].LoadFromIni(ini, subSection, "RNum", "RPoints");
  work[1].LoadFromIni(ini, subSection, "GNum", "GPoints");
  const int16_t blue = work[0].LoadFromIni(ini, subSection, "BNum", "BPoints");
  int16_t result = 0;
  // One curve of two or more points is enough to replace all three, so channels absent from the
  // file become empty. Example: only a red list of five points gives red its curve, empties green
  // and blue, and returns 0. If none qualifies, the old curves stay and the blue list's code is
  // returned.
  if (work[0].GetCount() >= 2 || work[1].GetCount() >= 2 || work[2].GetCount() >= 2) {
    for (int i = 0; i < 3; ++i) curves.curves[i] = work[i];
  } else {
    result = blue;
  }
  valid = 1;
  return result;
}

int16_t QonGDPNonLinear::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  // The section is put in first, empty, so that the curve lists below have a place under that
  // name.
  int16_t r = AddEmptySection(ini, subSection);
  if (r != 0) return r;
  static const char* const kKeys[3][2] = {{"BNum", "BPoints"}, {"GNum", "GPoints"}, {"RNum", "RPoints"}};
  // Red is written first and blue last, while the index follows the stored order blue, green, red;
  // kKeys uses that same index. A curve below two points is left out, which ReadIni turns back
  // into an empty one if another curve loads.
  for (int i = 2; i >= 0; --i) {
    if (curves.curves[i].GetCount() < 2) continue;
    r = curves.curves[i].SaveToIni(ini, subSection, kKeys[i][0], kKeys[i][1]);
    if (r != 0) return r;
  }
  return 0;
}

// --- Linearisation set ------------------------------------------------------

const QonZIniEnumName QonGDPSetNonLinear::kMethodNames[3] = {{"NONE", 0}, {"SET", 1}, {nullptr, -1}};

int16_t QonGDPSetNonLinear::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_NONLINEAR], kMethodNames);
  // After a read every method has a valid preset; those the file did not supply get empty curves,
  // which SetToRawReadParam treats as no linearisation.
  for (int32_t i = 0; i < kCount; ++i) {
    if (GetAt(i)->valid) continue;
    QonGDPNonLinear* p = presets.GetAtForWrite(i);
    p->ResetValues();
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetNonLinear::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_NONLINEAR], kMethodNames);
}

int16_t QonGDPSetNonLinear::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* /*info*/) const {
  if (!block || method < 0 || method >= kCount) return -1;
  // NONE passes no curves even if its preset holds some.
  if (static_cast<int32_t>(method) == kNone) return block->SetNLParam(nullptr);
  // A copy of the preset's record, so that the block never shares its points.
  QonZSplineCurveSet3 record = GetAt(method)->curves;
  // SET without curves ends up the same as NONE.
  return block->SetNLParam(record.HasCurves() ? &record : nullptr);
}

// These three hand out constant static tables: there is nothing to free, and they can be called at
// any time and repeatedly.
const QonZIniEnumName* InitDAMethodNames() { return QonGDPSetDA::kMethodNames; }
const QonZIniEnumName* InitDCMethodNames() { return QonGDPSetDC::kMethodNames; }
const QonZIniEnumName* InitNLMethodNames() { return QonGDPSetNonLinear::kMethodNames; }
