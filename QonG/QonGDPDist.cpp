// Distortion, highlight and rotation groups: item rules, INI text, the
// manual distortion curve and hand-over to the raw read.
#include "QonG/QonGDPDist.h"

#include <cmath>

#include "QonG/QonGDPGroupText.h"
#include "QonG/QonGDPValueText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// 45 degrees in radians, the largest rotation accepted either way; setting and reading a rotation
// share this limit.
constexpr double kQuarterPi = 0.7853981633974483;

// Both ends count as inside. A NaN fails both comparisons and so lies outside every range, which
// lets the callers reject it without a test of its own.
bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }
bool LevelInRange(int32_t v) { return v >= 0 && v <= 256; }

// An out-of-range number is replaced by the fallback, not pulled to the nearest limit: a
// DistFactor of 1.2 in the file reads as 1.0 because that is its fallback, and a DistMNFactor of
// 1.2 reads as 0.5.
double NumberOr(QonZIniFileIOSection* s, const char* key, double lo, double hi, double fallback) {
  double v = 0.0;
  return QonGDPReadNumber(s, key, &v) && In(v, lo, hi) ? v : fallback;
}

// Works as NumberOr does, for whole levels: a HueFact of 300 gives the fallback 128, while 256 is
// still accepted.
int32_t LevelOr(QonZIniFileIOSection* s, const char* key, int32_t fallback) {
  int32_t v = 0;
  return QonGDPReadInteger(s, key, &v) && LevelInRange(v) ? v : fallback;
}

// A NaN would pass through unchanged, since both comparisons are false for it; SetShiftAng and
// SetShiftAngDef therefore test for it before calling.
double ClampShift(double v) {
  if (v < QON_DP_DEG20) return QON_DP_DEG20;
  if (v > QON_DP_DEG125) return QON_DP_DEG125;
  return v;
}

// A shift angle from the file: clamped; 47 degrees when missing.
double ShiftAngleOf(QonZIniFileIOSection* s, const char* key) {
  double v = 0.0;
  return QonGDPReadNumber(s, key, &v) ? ClampShift(v) : QON_DP_DEG47;
}

// Copies no points: the list refers to those the curve holds, so the curve must stay alive and
// unchanged for as long as the list is used.
QonBRawReadPointList ListOf(const QonZSplineCurve& c) {
  QonBRawReadPointList list;
  list.count = c.GetCount();
  list.points = c.GetPoints();
  return list;
}

bool RotationValuesPass(double rotate, double vertical, double horizontal) {
  return In(rotate, -kQuarterPi, kQuarterPi) && In(vertical, -1.0, 1.0) && In(horizontal, -1.0, 1.0);
}

}  // namespace

int16_t MakeManualDistortionCurve(QonZSplineCurve* curve, double m) {
  // Written as a negated comparison so that a NaN amount is refused together with the negative
  // ones.
  if (!curve || !(m >= 0.0)) return -1;
  // The sign of k gives the direction of the correction: m = 0.5 gives 0 and a flat curve, m = 1
  // gives 0.2 and m = 0 gives -0.2.
  const double k = 0.4 * (m - 0.5);
  QonZVector2 points[20];
  // Starting at 1 keeps x away from 0, which the division below could not take. The points run
  // from x = 0.1 to x = 2.0; with m = 1 the last one is 0.2 * 8 / 2 = 0.8.
  for (int i = 1; i <= 20; ++i) {
    const double x = 0.1 * i;
    points[i - 1] = QonZVector2(x, k * x * x * x / x);
  }
  const int16_t r = curve->SetPoints(points, 20, true);
  if (r != 0) curve->SetPoints(nullptr, 0, false);
  return r;
}

// --- Distortion item --------------------------------------------------------

QonGDPDist& QonGDPDist::Assign(const QonGDPDist& other) {
  if (&other == this) return *this;
  // The base part goes first and unconditionally. If SetValues then refuses the numbers, the
  // target keeps those it had, which in the copy constructor are the member defaults 1.0, 0.5 and
  // 0.0.
  QonGDPBase::operator=(other);
  SetValues(other.DistFactor, other.DistMNFactor, &other.curve, other.DistPow5);
  return *this;
}

int16_t QonGDPDist::SetValues(double factor, double mnFactor, const QonZSplineCurve* c, double pow5) {
  int16_t result = -1;
  if (In(factor, 0.0, 1.0) && In(mnFactor, 0.0, 1.0) && In(pow5, -0.5, 0.5)) {
    DistFactor = factor;
    DistMNFactor = mnFactor;
    DistPow5 = pow5;
    result = 0;
  }
  // Runs even when the numbers were refused, so a result of 0 with a curve given does not tell
  // whether the numbers were stored. With factor 1.5 and a curve, the curve is replaced, the three
  // numbers stay and 0 is returned.
  if (c) {
    // Skips the copy when the caller passes this item's own curve, so that SetPoints is not handed
    // the storage it is about to replace.
    if (c != &curve) curve.SetPoints(c->GetPoints(), c->GetCount(), false);
    result = 0;
  }
  return result;
}

void QonGDPDist::ResetValues() {
  DistFactor = 1.0;
  DistMNFactor = 0.5;
  DistPow5 = 0.0;
}

int16_t QonGDPDist::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  // A null section ends the read with the code that BeginReadPreset left in result; the values
  // below are then not touched.
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  if (!s) return result;
  DistFactor = NumberOr(s, "DistFactor", 0.0, 1.0, 1.0);
  DistMNFactor = NumberOr(s, "DistMNFactor", 0.0, 1.0, 0.5);
  DistPow5 = NumberOr(s, "DistPow5", -0.5, 0.5, 0.0);
  QonGDPReadPointList(s, "DistCNVPOLYNUM", "DistCNVPOLY", &curve);
  // Set last, and whatever the point list gave: a section that exists makes the preset valid even
  // if its numbers all fell back to their defaults.
  valid = 1;
  return 0;
}

int16_t QonGDPDist::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // Comes before the argument check, so an invalid preset counts as success and writes nothing
  // even when ini is null.
  if (!valid) return 0;
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetDouble("DistFactor", DistFactor, -1);
  if (r == 0) r = s.SetDouble("DistMNFactor", DistMNFactor, -1);
  if (r == 0) r = s.SetDouble("DistPow5", DistPow5, -1);
  if (r == 0) r = QonGDPWritePointList(&s, "DistCNVPOLYNUM", "DistCNVPOLY", curve);
  if (r != 0) return r;
  // Reached only when all the values were set, so a failure on the way leaves no half-filled
  // section in the file object.
  return ini->AddSection(&s, -1, true);
}

// --- Distortion set ---------------------------------------------------------

const QonZIniEnumName QonGDPSetDist::kMethodNames[13] = {
    {"NONE", 0},   {"MANUAL", 2}, {"CAMERA", 1},  {"POW3", 3},  {"PNONE", 4},     {"LOWLOW", 5}, {"LOW", 6},
    {"LOWMID", 7}, {"MID", 8},    {"HIGHMID", 9}, {"HIGH", 10}, {"HIGHHIGH", 11}, {nullptr, -1},
};

// Carries the same values in the same order as kMethodNames; LOWLOW and DIST_PRESET_LOWLOW are
// both 5. The second column, not the row, is the method number: MANUAL stands in the second row
// but is 2, and CAMERA in the third is 1. Keep both tables in step when adding a method.
const QonZIniEnumName QonGDPSetDist::kSections[13] = {
    {"DIST_NONE", 0},
    {"DIST_MANUAL", 2},
    {"DIST_CAMERA", 1},
    {"DIST_POW3", 3},
    {"DIST_PRESET_NONE", 4},
    {"DIST_PRESET_LOWLOW", 5},
    {"DIST_PRESET_LOW", 6},
    {"DIST_PRESET_LOWMID", 7},
    {"DIST_PRESET_MID", 8},
    {"DIST_PRESET_HIGHMID", 9},
    {"DIST_PRESET_HIGH", 10},
    {"DIST_PRESET_HIGHHIGH", 11},
    {nullptr, -1},
};

int16_t QonGDPSetDist::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroupSections(*this, ini, QonGDPGroupTable[QON_DP_DIST], kMethodNames, kSections);
  // Done whatever the read returned, so that preset 0 is valid afterwards even if the group could
  // not be read; the read's own code is still returned. GetAtForWrite is called just when a change
  // is needed, because copies of a set share their presets.
  if (!GetAt(kNone)->valid) {
    QonGDPDist* p = presets.GetAtForWrite(kNone);
    p->SetValues(1.0, 0.5, nullptr, 0.0);
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetDist::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroupSections(*this, ini, QonGDPGroupTable[QON_DP_DIST], kMethodNames, kSections);
}

int16_t QonGDPSetDist::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const {
  // The range check protects the GetAt calls below, which take the method as an index.
  if (!block || method < 0 || method >= kCount) return -1;
  int32_t m = method;
  if (m == kNone) return block->SetDistParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (m == kCamera) {
    // The camera's own correction is not handed from here.
    if (info) return -1;
    // Only m changes; method stays kCamera, and the test further down relies on that. Without a
    // record, CAMERA thus takes its numbers from preset 8 but goes through the manual branch: a
    // DistMNFactor of 0.5 there gives a flat curve.
    m = kMid;
  }
  if (m == kPow3) {
    const QonGDPDist* p = GetAt(kPow3);
    return block->SetDistParam(3, &p->DistFactor, nullptr, nullptr, nullptr, &p->DistMNFactor, &p->DistPow5);
  }
  // Tests method as well as m because m is already kMid for CAMERA; testing m alone would send
  // that case to the stored curve of preset 8.
  if (m == kManual || static_cast<int32_t>(method) == kCamera) {
    const QonGDPDist* p = GetAt(m);
    QonZSplineCurve manual;
    const int16_t r = MakeManualDistortionCurve(&manual, p->DistMNFactor);
    if (r != 0) return r;
    // The list points into the local curve manual, which lives until the call below has returned.
    const QonBRawReadPointList list = ListOf(manual);
    return block->SetDistParam(2, &p->DistFactor, &list, nullptr, nullptr, nullptr, nullptr);
  }
  // Methods 4 to 11 end here. They hand over the preset's stored curve under the same code 2 as
  // the manual one, but with no factor.
  const QonBRawReadPointList list = ListOf(GetAt(m)->curve);
  return block->SetDistParam(2, nullptr, &list, nullptr, nullptr, nullptr, nullptr);
}

int16_t QonGDPSetDist::FindFirstValidPreset(int32_t* out) const {
  // Starts at the middle preset and moves outwards, trying the stronger neighbour before the
  // weaker: with just 6 and 10 valid, the result is 10. Preset 4 (PNONE) is not a candidate.
  static const int32_t kOrder[7] = {8, 9, 7, 10, 6, 11, 5};
  return FirstValidOf(kOrder, out);
}

// --- Highlight item ---------------------------------------------------------

QonGDPCL& QonGDPCL::Assign(const QonGDPCL& other) {
  if (&other == this) return *this;
  QonGDPBase::operator=(other);
  // All three levels or none: one level of 300 in other leaves the target's three as they were,
  // although valid and title have already been taken over.
  if (LevelInRange(other.LuminanceFact) && LevelInRange(other.HueFact) && LevelInRange(other.HighestFact)) {
    LuminanceFact = other.LuminanceFact;
    HueFact = other.HueFact;
    HighestFact = other.HighestFact;
  }
  return *this;
}

void QonGDPCL::ResetValues() {
  LuminanceFact = 64;
  HueFact = 128;
  HighestFact = 0;
}

int16_t QonGDPCL::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  if (!s) return result;
  // Here the levels are checked one by one, unlike in Assign, so one bad entry does not cost the
  // other two.
  LuminanceFact = LevelOr(s, "LuminanceFact", 64);
  HueFact = LevelOr(s, "HueFact", 128);
  HighestFact = LevelOr(s, "HighestFact", 0);
  valid = 1;
  return 0;
}

int16_t QonGDPCL::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetInt("LuminanceFact", LuminanceFact, -1);
  if (r == 0) r = s.SetInt("HueFact", HueFact, -1);
  if (r == 0) r = s.SetInt("HighestFact", HighestFact, -1);
  if (r != 0) return r;
  return ini->AddSection(&s, -1, true);
}

// --- Highlight set ----------------------------------------------------------

const QonZIniEnumName QonGDPSetCL::kMethodNames[6] = {
    {"NONE", 0},
    {"SET", 1},
    {"PRESET_HUESAVE_LOW", 2},
    {"PRESET_HUESAVE_MID", 3},
    {"PRESET_HUESAVE_HIGH", 4},
    {nullptr, -1},
};

int16_t QonGDPSetCL::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_CL], kMethodNames);
  // Guarantees a usable middle preset with the default levels 64, 128 and 0 after every read, a
  // failed one included.
  if (!GetAt(kHueSaveMid)->valid) {
    QonGDPCL* p = presets.GetAtForWrite(kHueSaveMid);
    p->ResetValues();
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetCL::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_CL], kMethodNames);
}

int16_t QonGDPSetCL::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* /*info*/) const {
  if (!block || method < 0 || method >= kCount) return -1;
  const QonGDPCL* p = GetAt(method);
  // The levels are handed over for NONE too; the first argument, 0 or 2, tells the cases apart.
  // SET and the hue-saving presets all give 2 and differ in their levels alone.
  return block->SetCLParam(static_cast<int32_t>(method) == kNone ? 0 : 2, &p->LuminanceFact, &p->HueFact, &p->HighestFact);
}

int16_t QonGDPSetCL::ApplyEditedLevels(int32_t luminance, int32_t hue) {
  if (!HasSeveralValidPresets()) return -1;
  method = static_cast<MethodType>(kSet);
  // Edits a copy and assigns it back, so a refused level keeps its present value: luminance 300
  // with hue 100 changes the hue alone. The method has by then become SET even if both levels are
  // refused.
  QonGDPCL edited(*GetAt(kSet));
  if (LevelInRange(luminance)) edited.LuminanceFact = luminance;
  if (LevelInRange(hue)) edited.HueFact = hue;
  presets.GetAtForWrite(kSet)->Assign(edited);
  return 0;
}

// --- Rotation item ----------------------------------------------------------

QonGDPRotAffine& QonGDPRotAffine::Assign(const QonGDPRotAffine& other) {
  if (&other == this) return *this;
  QonGDPBase::operator=(other);
  SetValues(other.RotateAng, other.VirticalAffineFactor, other.HorizontalAffineFactor, other.ShiftAng,
            other.ShiftAngDef);
  return *this;
}

int16_t QonGDPRotAffine::SetValues(double rotate, double vertical, double horizontal, double shift,
                                   double shiftDef) {
  // The check precedes every store, so a refused call leaves the five values as one consistent
  // set.
  if (!RotationValuesPass(rotate, vertical, horizontal)) return -1;
  RotateAng = rotate;
  VirticalAffineFactor = vertical;
  HorizontalAffineFactor = horizontal;
  ShiftAng = shift;
  ShiftAngDef = shiftDef;
  return 0;
}

int16_t QonGDPRotAffine::SetShiftAng(double angle) {
  if (std::isnan(angle)) return -1;
  ShiftAng = ClampShift(angle);
  return 0;
}

int16_t QonGDPRotAffine::SetShiftAngDef(double angle) {
  if (std::isnan(angle)) return -1;
  ShiftAngDef = ClampShift(angle);
  return 0;
}

void QonGDPRotAffine::ResetValues() {
  RotateAng = VirticalAffineFactor = HorizontalAffineFactor = 0.0;
  ShiftAng = ShiftAngDef = QON_DP_DEG47;
}

int16_t QonGDPRotAffine::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  if (!s) return result;
  // A bad rotation or factor becomes 0, meaning no correction, whereas the shift angles below are
  // clamped: 10 degrees reads as 20, and a missing angle as 47.
  RotateAng = NumberOr(s, "RotateAng", -kQuarterPi, kQuarterPi, 0.0);
  VirticalAffineFactor = NumberOr(s, "VirticalAffineFactor", -1.0, 1.0, 0.0);
  HorizontalAffineFactor = NumberOr(s, "HorizontalAffineFactor", -1.0, 1.0, 0.0);
  ShiftAng = ShiftAngleOf(s, "ShiftAng");
  ShiftAngDef = ShiftAngleOf(s, "ShiftAngDef");
  valid = 1;
  return 0;
}

int16_t QonGDPRotAffine::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetDouble("RotateAng", RotateAng, -1);
  if (r == 0) r = s.SetDouble("VirticalAffineFactor", VirticalAffineFactor, -1);
  if (r == 0) r = s.SetDouble("HorizontalAffineFactor", HorizontalAffineFactor, -1);
  if (r == 0) r = s.SetDouble("ShiftAng", ShiftAng, -1);
  if (r == 0) r = s.SetDouble("ShiftAngDef", ShiftAngDef, -1);
  if (r != 0) return r;
  return ini->AddSection(&s, -1, true);
}

// --- Rotation set -----------------------------------------------------------

const QonZIniEnumName QonGDPSetRotAffine::kMethodNames[3] = {{"NONE", 0}, {"MANUAL", 1}, {nullptr, -1}};

int16_t QonGDPSetRotAffine::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_ROTAFFINE], kMethodNames);
  // Preset 0 is made valid with zero rotation and factors if the file did not supply it, without
  // altering the code returned.
  if (!GetAt(kNone)->valid) {
    QonGDPRotAffine* p = presets.GetAtForWrite(kNone);
    p->ResetValues();
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetRotAffine::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_ROTAFFINE], kMethodNames);
}

int16_t QonGDPSetRotAffine::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* /*info*/) const {
  if (!block) return -1;
  if (static_cast<int32_t>(method) == kNone) return block->SetRotAffineParam(0, nullptr, nullptr, nullptr, nullptr);
  // With NONE handled above, this leaves MANUAL as the one method that reaches the preset, and
  // also serves as the range check.
  if (static_cast<int32_t>(method) != kManual) return -1;
  const QonGDPRotAffine* p = GetAt(kManual);
  // ShiftAng is the angle handed over; ShiftAngDef stays in the preset and is not passed on.
  return block->SetRotAffineParam(1, &p->RotateAng, &p->VirticalAffineFactor, &p->HorizontalAffineFactor,
                                  &p->ShiftAng);
}
