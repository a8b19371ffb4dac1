// Shading and red/blue groups: item rules, INI text and hand-over to the
// raw read.
#include "QonG/QonGDPShad.h"

#include "QonG/QonGDPGroupText.h"
#include "QonG/QonGDPValueText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Both limits are included. A NaN fails both comparisons and therefore counts as outside.
bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }

double NumberOr(QonZIniFileIOSection* s, const char* key, double lo, double hi, double fallback) {
  double v = 0.0;
  return QonGDPReadNumber(s, key, &v) && In(v, lo, hi) ? v : fallback;
}

// An angle of view: clamped to 5..125 degrees; 47 degrees when missing.
double ShadAngleOf(QonZIniFileIOSection* s, const char* key) {
  // Unlike NumberOr, a readable angle outside the range moves to the nearer limit: 3 degrees gives
  // 5, and 140 gives 125. The result therefore passes the angle test in SetValues.
  double v = 0.0;
  if (!QonGDPReadNumber(s, key, &v)) return QON_DP_DEG47;
  if (v < QON_DP_DEG5) return QON_DP_DEG5;
  if (v > QON_DP_DEG125) return QON_DP_DEG125;
  return v;
}

// Only the pointer is taken, so the curve has to outlive the list and keep its points meanwhile.
QonBRawReadPointList ListOf(const QonZSplineCurve& c) {
  QonBRawReadPointList list;
  list.count = c.GetCount();
  list.points = c.GetPoints();
  return list;
}

// The address test keeps SetPoints from being handed the curve's own buffer as its source. The
// points keep their given order.
void CopyCurve(QonZSplineCurve& to, const QonZSplineCurve& from) {
  if (&to != &from) to.SetPoints(from.GetPoints(), from.GetCount(), false);
}

}  // namespace

// --- Shading item -----------------------------------------------------------

QonGDPShad& QonGDPShad::Assign(const QonGDPShad& other) {
  if (&other == this) return *this;
  // The base part is taken before the numbers are tested, so it is copied even when SetValues
  // refuses the rest.
  QonGDPBase::operator=(other);
  SetValues(other.ShadFactor, other.ShadCos4, &other.curves[0], &other.curves[1], &other.curves[2], other.ShadAng,
            other.ShadFactorAng, other.ShadAngDef);
  return *this;
}

int16_t QonGDPShad::SetValues(double factor, double cos4, const QonZSplineCurve* blue, const QonZSplineCurve* green,
                              const QonZSplineCurve* red, double angle, double factorAng, double angleDef) {
  // All five numbers are tested before the first store; a single bad one, such as cos4 = 1.2,
  // leaves the item's numbers and curves as they were.
  if (!In(factor, 0.0, 2.0) || !In(cos4, 0.0, 1.0) || !In(angle, QON_DP_DEG5, QON_DP_DEG125) ||
      !In(factorAng, -0.5, 2.0) || !In(angleDef, QON_DP_DEG5, QON_DP_DEG125))
    return -1;
  ShadFactor = factor;
  ShadCos4 = cos4;
  ShadAng = angle;
  ShadFactorAng = factorAng;
  ShadAngDef = angleDef;
  // Same order as the curves member: 0 blue, 1 green, 2 red. A null entry keeps the curve already
  // there, unlike QonGDPUserTone::SetValue, where null means the straight line.
  const QonZSplineCurve* given[3] = {blue, green, red};
  for (int i = 0; i < 3; ++i)
    if (given[i]) CopyCurve(curves[i], *given[i]);
  return 0;
}

// The valid flag and title are left alone too; the numbers are the ones ReadIni falls back to for
// missing keys.
void QonGDPShad::ResetValues() {
  ShadFactor = 1.0;
  ShadCos4 = 1.0;
  ShadFactorAng = 0.0;
  ShadAng = QON_DP_DEG47;
  ShadAngDef = QON_DP_DEG47;
}

int16_t QonGDPShad::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  if (!s) return result;
  ShadFactor = NumberOr(s, "ShadFactor", 0.0, 2.0, 1.0);
  ShadCos4 = NumberOr(s, "ShadCos4", 0.0, 1.0, 1.0);
  // The results of the three list reads are not used: a missing or malformed list does not fail
  // the preset, and a list refused before SetPoints leaves that curve as it stood.
  QonGDPReadPointList(s, "CNVPOLYNUM_B", "CNVPOLY_B", &curves[0]);
  QonGDPReadPointList(s, "CNVPOLYNUM_G", "CNVPOLY_G", &curves[1]);
  QonGDPReadPointList(s, "CNVPOLYNUM_R", "CNVPOLY_R", &curves[2]);
  ShadAng = ShadAngleOf(s, "ShadAng");
  ShadFactorAng = NumberOr(s, "ShadFactorAng", -0.5, 2.0, 0.0);
  ShadAngDef = ShadAngleOf(s, "ShadAngDef");
  // Set once a section was found, even if every key in it was missing and the fallbacks were used.
  valid = 1;
  return 0;
}

int16_t QonGDPShad::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  // Each step runs only while r is 0, so the first error code is the one returned and later keys
  // are not attempted.
  int16_t r = s.SetDouble("ShadFactor", ShadFactor, -1);
  if (r == 0) r = s.SetDouble("ShadCos4", ShadCos4, -1);
  // A curve without points writes neither key and still returns 0, so an item with no curves can
  // be saved.
  if (r == 0) r = QonGDPWritePointList(&s, "CNVPOLYNUM_B", "CNVPOLY_B", curves[0]);
  if (r == 0) r = QonGDPWritePointList(&s, "CNVPOLYNUM_G", "CNVPOLY_G", curves[1]);
  if (r == 0) r = QonGDPWritePointList(&s, "CNVPOLYNUM_R", "CNVPOLY_R", curves[2]);
  if (r == 0) r = s.SetDouble("ShadAng", ShadAng, -1);
  if (r == 0) r = s.SetDouble("ShadFactorAng", ShadFactorAng, -1);
  if (r == 0) r = s.SetDouble("ShadAngDef", ShadAngDef, -1);
  if (r != 0) return r;
  // Reached only with a complete section; an earlier failure leaves ini as it was.
  return ini->AddSection(&s, -1, true);
}

// --- Shading set ------------------------------------------------------------

const QonZIniEnumName QonGDPSetShad::kMethodNames[14] = {
    {"NONE", 0},    {"MANUAL", 2}, {"CAMERA", 1},   {"SET", 3},   {"COS4ANG", 4},
    {"PNONE", 5},   {"LOWLOW", 6}, {"LOW", 7},      {"LOWMID", 8}, {"MID", 9},
    {"HIGHMID", 10}, {"HIGH", 11}, {"HIGHHIGH", 12}, {nullptr, -1},
};

// The number in a row follows the set's enum, not the row's position: the second row carries 2
// (kManual) and the third 1 (kCamera). Rows and numbers must stay in step with kMethodNames; the
// null name ends the table.
const QonZIniEnumName QonGDPSetShad::kSections[14] = {
    {"SHAD_NONE", 0},
    {"SHAD_MANUAL", 2},
    {"SHAD_CAMERA", 1},
    {"SHAD_SET", 3},
    {"SHAD_COS4ANG", 4},
    {"SHAD_PRESET_NONE", 5},
    {"SHAD_PRESET_LOWLOW", 6},
    {"SHAD_PRESET_LOW", 7},
    {"SHAD_PRESET_LOWMID", 8},
    {"SHAD_PRESET_MID", 9},
    {"SHAD_PRESET_HIGHMID", 10},
    {"SHAD_PRESET_HIGH", 11},
    {"SHAD_PRESET_HIGHHIGH", 12},
    {nullptr, -1},
};

int16_t QonGDPSetShad::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroupSections(*this, ini, QonGDPGroupTable[QON_DP_SHAD], kMethodNames, kSections);
  // The neutral preset is restored whatever the read returned. The null curve arguments leave its
  // curves alone, and valid has to be set separately because SetValues does not change it.
  if (!GetAt(kNone)->valid) {
    QonGDPShad* p = presets.GetAtForWrite(kNone);
    p->SetValues(1.0, 1.0, nullptr, nullptr, nullptr, QON_DP_DEG47, 0.0, QON_DP_DEG47);
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetShad::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroupSections(*this, ini, QonGDPGroupTable[QON_DP_SHAD], kMethodNames, kSections);
}

int16_t QonGDPSetShad::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const {
  // The range is tested before GetAt, since method is used directly as the preset index.
  if (!block || method < 0 || method >= kCount) return -1;
  const QonGDPShad* p = GetAt(method);
  // The cast makes the switch an integer one, so that the labels from the set's own enum can be
  // used with a method of another enum type.
  switch (static_cast<int32_t>(method)) {
    case kNone:
      return block->SetShadParam(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    case kManual:
      // The cos^4 law needs the lens's angle of view from the camera record.
      if (!info) return -1;
      return block->SetShadParam(3, &p->ShadCos4, nullptr, nullptr, nullptr, nullptr);
    case kCos4Ang:
      // Refused without a camera record, as for kManual; the record itself is only tested for
      // presence here. Mode 4 then takes the angle factor and the preset's own ShadAng.
      if (!info) return -1;
      return block->SetShadParam(4, &p->ShadFactorAng, nullptr, nullptr, nullptr, &p->ShadAng);
    // Takes kCamera, kSet and presets 5 to 12: method 9, for example, hands preset 9's factor and
    // three curves in mode 2. The lists are locals and point into the preset, so they are good
    // only during the call.
    default: {
      const QonBRawReadPointList b = ListOf(p->curves[0]), g = ListOf(p->curves[1]), r = ListOf(p->curves[2]);
      return block->SetShadParam(2, &p->ShadFactor, &b, &g, &r, nullptr);
    }
  }
}

int16_t QonGDPSetShad::FindFirstValidPreset(int32_t* out) const {
  // Starts at the middle preset, kMid, and moves outwards, trying the higher neighbour before the
  // lower at each distance. With only 7 and 12 valid, the answer is 7. Preset 5 (PNONE) is not a
  // candidate.
  static const int32_t kOrder[7] = {9, 10, 8, 11, 7, 12, 6};
  return FirstValidOf(kOrder, out);
}

// --- Red/blue item ----------------------------------------------------------

QonGDPRB& QonGDPRB::Assign(const QonGDPRB& other) {
  if (&other == this) return *this;
  // Copied first, so valid and title follow other even if SetValues stores only some of the parts.
  QonGDPBase::operator=(other);
  SetValues(other.RBFactor_R, other.RBFactor_B, &other.redCurve, &other.blueCurve, other.RBFactorMan_R,
            other.RBFactorMan_B);
  return *this;
}

int16_t QonGDPRB::SetValues(double factorR, double factorB, const QonZSplineCurve* red, const QonZSplineCurve* blue,
                            double manR, double manB) {
  int16_t result = -1;
  // The factors are accepted as a pair: with factorR = 1.5 and factorB = 0.5 neither is stored. If
  // a red curve and offsets of 0 come in the same call, the curve is stored and the result is 0.
  if (In(factorR, 0.0, 1.0) && In(factorB, 0.0, 1.0)) {
    RBFactor_R = factorR;
    RBFactor_B = factorB;
    result = 0;
  }
  if (red) {
    CopyCurve(redCurve, *red);
    result = 0;
  }
  if (blue) {
    CopyCurve(blueCurve, *blue);
    result = 0;
  }
  // Tested last because it can overrule an earlier success: a good curve with manR = 2 is stored,
  // yet the call returns -1.
  if (In(manR, -1.0, 1.0) && In(manB, -1.0, 1.0)) {
    RBFactorMan_R = manR;
    RBFactorMan_B = manB;
  } else {
    result = -1;  // refused offsets are a failure even when other parts were stored
  }
  return result;
}

// Both curves, the valid flag and the title stay as they are.
void QonGDPRB::ResetValues() {
  RBFactor_R = RBFactor_B = 1.0;
  RBFactorMan_R = RBFactorMan_B = 0.0;
}

int16_t QonGDPRB::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  if (!s) return result;
  // Each value falls back alone here, unlike the pairs in SetValues: RBFactor_R = 3 reads as 1.0
  // while RBFactor_B = 0.4 is kept.
  RBFactor_R = NumberOr(s, "RBFactor_R", 0.0, 1.0, 1.0);
  RBFactor_B = NumberOr(s, "RBFactor_B", 0.0, 1.0, 1.0);
  // A failed list read is not an error for the preset; one refused before SetPoints leaves the
  // curve unchanged.
  QonGDPReadPointList(s, "RBCNVPOLYNUM_R", "RBCNVPOLY_R", &redCurve);
  QonGDPReadPointList(s, "RBCNVPOLYNUM_B", "RBCNVPOLY_B", &blueCurve);
  RBFactorMan_R = NumberOr(s, "RBFactorMan_R", -1.0, 1.0, 0.0);
  RBFactorMan_B = NumberOr(s, "RBFactorMan_B", -1.0, 1.0, 0.0);
  valid = 1;
  return 0;
}

int16_t QonGDPRB::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  // Both pointers are needed only for a valid item; one that is not valid has already returned 0.
  if (!ini || !subSection) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetDouble("RBFactor_R", RBFactor_R, -1);
  if (r == 0) r = s.SetDouble("RBFactor_B", RBFactor_B, -1);
  if (r == 0) r = QonGDPWritePointList(&s, "RBCNVPOLYNUM_R", "RBCNVPOLY_R", redCurve);
  if (r == 0) r = QonGDPWritePointList(&s, "RBCNVPOLYNUM_B", "RBCNVPOLY_B", blueCurve);
  if (r == 0) r = s.SetDouble("RBFactorMan_R", RBFactorMan_R, -1);
  if (r == 0) r = s.SetDouble("RBFactorMan_B", RBFactorMan_B, -1);
  if (r != 0) return r;
  // Adding the section last keeps a half-filled one out of ini when a key could not be set.
  return ini->AddSection(&s, -1, true);
}

// --- Red/blue set -----------------------------------------------------------

const QonZIniEnumName QonGDPSetRB::kMethodNames[13] = {
    {"NONE", 0},   {"CAMERA", 1}, {"MANUAL", 2},  {"LINEAR", 3}, {"PNONE", 4},     {"LOWLOW", 5}, {"LOW", 6},
    {"LOWMID", 7}, {"MID", 8},    {"HIGHMID", 9}, {"HIGH", 10},  {"HIGHHIGH", 11}, {nullptr, -1},
};

// Row position and number agree here, unlike the shading table. The numbers are preset indices and
// have to match the set's enum and kMethodNames.
const QonZIniEnumName QonGDPSetRB::kSections[13] = {
    {"RB_NONE", 0},
    {"RB_CAMERA", 1},
    {"RB_MANUAL", 2},
    {"RB_LINEAR", 3},
    {"RB_PRESET_NONE", 4},
    {"RB_PRESET_LOWLOW", 5},
    {"RB_PRESET_LOW", 6},
    {"RB_PRESET_LOWMID", 7},
    {"RB_PRESET_MID", 8},
    {"RB_PRESET_HIGHMID", 9},
    {"RB_PRESET_HIGH", 10},
    {"RB_PRESET_HIGHHIGH", 11},
    {nullptr, -1},
};

int16_t QonGDPSetRB::ReadIni(QonZIniFileIO* ini) {
  int16_t result = QonGDPReadGroupSections(*this, ini, QonGDPGroupTable[QON_DP_RB], kMethodNames, kSections);
  // Gives the neutral preset factors of 1 and offsets of 0 whenever the read left it not valid,
  // even after an error; its curves are not replaced.
  if (!GetAt(kNone)->valid) {
    QonGDPRB* p = presets.GetAtForWrite(kNone);
    p->SetValues(1.0, 1.0, nullptr, nullptr, 0.0, 0.0);
    p->valid = 1;
  }
  return result;
}

int16_t QonGDPSetRB::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroupSections(*this, ini, QonGDPGroupTable[QON_DP_RB], kMethodNames, kSections);
}

int16_t QonGDPSetRB::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const {
  if (!block || method < 0 || method >= kCount) return -1;
  // A local copy, because the camera case may switch to another preset without changing the set's
  // chosen method.
  int32_t m = method;
  if (m == kNone) return block->SetRBParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (m == kCamera) {
    // With a camera record the chain takes the record's own curves (and
    // builds no stage when it has none); without one, the middle preset.
    if (info) {
      // The curve arguments are null on purpose: only the camera preset's two factors go along
      // with this mode.
      const QonGDPRB* p = GetAt(kCamera);
      return block->SetRBParam(kCameraCurvesMode, &p->RBFactor_R, &p->RBFactor_B, nullptr, nullptr, nullptr,
                               nullptr);
    }
    // Falls through to the last call, so preset 8's factors and curves are handed in mode 2, just
    // as if "MID" had been chosen.
    m = kMid;
  }
  const QonGDPRB* p = GetAt(m);
  // The one method that hands over the manual offsets; it passes no curves.
  if (m == kLinear)
    return block->SetRBParam(3, &p->RBFactor_R, &p->RBFactor_B, nullptr, nullptr, &p->RBFactorMan_R,
                             &p->RBFactorMan_B);
  // Reached for kManual, presets 4 to 11 and the camera method without a record. The lists point
  // into the preset and are used only within the call.
  const QonBRawReadPointList red = ListOf(p->redCurve), blue = ListOf(p->blueCurve);
  return block->SetRBParam(2, &p->RBFactor_R, &p->RBFactor_B, &red, &blue, nullptr, nullptr);
}

int16_t QonGDPSetRB::FindFirstValidPreset(int32_t* out) const {
  // The same outward search as for shading, around kMid = 8 and with the higher neighbour first;
  // preset 4 (PNONE) is left out.
  static const int32_t kOrder[7] = {8, 9, 7, 10, 6, 11, 5};
  return FirstValidOf(kOrder, out);
}
