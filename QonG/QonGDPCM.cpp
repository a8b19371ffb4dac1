// Colour-matrix presets and set: checked setters, effective matrices, INI
// text, hand-over to the raw read and the colour-space mapping of methods.
#include "QonG/QonGDPCM.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonBasicLibs/colour/QonZWBMatrixInterpolation.h"
#include "QonE/chain/QonEChainConversions.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// The preset count that bounds every method code here. The name, section and 3D code tables, the
// kSRGB table and the set template's argument are all sized for 45 methods, so adding a method
// means changing them together.
constexpr int32_t kMethods = 45;
// Longest parent chain followed; a longer one can only be a cycle.
constexpr int32_t kMaxParentLinks = 45;

// The inverse itself is thrown away; only the status of Invert counts. Setters and the INI reader
// use this to keep singular matrices out of a preset.
bool IsInvertible(const QonZMatrix3& m) {
  QonZMatrix3 inverse;
  return m.Invert(inverse) == 0;
}

// Written as a positive range test so that NaN fails it too. A gain of 0 passes, 9.9 is the last
// value accepted.
bool RefGainInRange(double v) { return v >= 0.0 && v <= 9.9; }

// Element (i, j) of one form is element (2-j, 2-i) of the other: the RGB
// form transposed with rows and columns in reverse order (its own inverse).
QonZMatrix3 SwapOrder(const QonZMatrix3& a) {
  // Example: out.m[1] (row 0, column 1) comes from a.m[5] (row 1, column 2), and out.m[5] comes
  // from a.m[1]. Applying the swap twice gives the input back, which is why ReadIni and WriteIni
  // can share this one function. The result is a separate matrix because writing into the source
  // would overwrite elements still to be read.
  QonZMatrix3 out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[3 * i + j] = a.m[3 * (2 - j) + (2 - i)];
  return out;
}

// The index has at least two digits, so ("WBRReference", 0) gives "WBRReference00". The reader and
// the writer both build their keys here and therefore agree on the spelling.
std::string IndexedKey(const char* name, int32_t k) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%02d", name, static_cast<int>(k));
  return buf;
}

// Success means exactly the wanted number of values was delivered; a shorter list counts as a
// missing key, and the callers then use their defaults.
bool ReadOne(QonZIniFileIOSection* s, const char* key, double* out) { return s->GetDoubleArray(key, out, 1) == 1; }
bool ReadThree(QonZIniFileIOSection* s, const char* key, double* out) { return s->GetDoubleArray(key, out, 3) == 3; }

}  // namespace

// --- Tables ----------------------------------------------------------------

const QonZIniEnumName QonGDPSetCM::kMethodNames[46] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET", 2},
    {"PRESET_sRGB", 3},
    {"PRESET_sRGB_FC1", 4},
    {"PRESET_sRGB_SK1", 5},
    {"PRESET_sRGB_T_A", 6},
    {"PRESET_sRGB_T_D50", 7},
    {"PRESET_sRGB_T_D55", 8},
    {"PRESET_sRGB_T_D65", 9},
    {"PRESET_sRGB_T_D75", 10},
    {"PRESET_adobeRGB", 11},
    {"PRESET_adobeRGB_FC1", 12},
    {"PRESET_adobeRGB_SK1", 13},
    {"PRESET_adobeRGB_T_A", 14},
    {"PRESET_adobeRGB_T_D50", 15},
    {"PRESET_adobeRGB_T_D55", 16},
    {"PRESET_adobeRGB_T_D65", 17},
    {"PRESET_adobeRGB_T_D75", 18},
    {"PRESET_KodakProphotoRGB", 19},
    {"PRESET_sRGB_3D_FC2", 20},
    {"PRESET_sRGB_3D_SK2", 21},
    {"PRESET_sRGB_3D_SK3", 22},
    {"PRESET_sRGB_3D_FMV", 23},
    {"PRESET_adobeRGB_3D_FC2", 24},
    {"PRESET_adobeRGB_3D_SK2", 25},
    {"PRESET_adobeRGB_3D_SK3", 26},
    {"PRESET_adobeRGB_3D_FMV", 27},
    {"CAMERA_sRGB", 28},
    {"CAMERA_adobeRGB", 29},
    {"CAMERA_KodakProphotoRGB", 30},
    {"DNG_sRGB", 31},
    {"DNG_sRGB_FC1", 32},
    {"DNG_sRGB_SK1", 33},
    {"DNG_adobeRGB", 34},
    {"DNG_adobeRGB_FC1", 35},
    {"DNG_adobeRGB_SK1", 36},
    {"DNG_sRGB_3D_FC2", 37},
    {"DNG_sRGB_3D_SK2", 38},
    {"DNG_sRGB_3D_SK3", 39},
    {"DNG_sRGB_3D_FMV", 40},
    {"DNG_adobeRGB_3D_FC2", 41},
    {"DNG_adobeRGB_3D_SK2", 42},
    {"DNG_adobeRGB_3D_SK3", 43},
    {"DNG_adobeRGB_3D_FMV", 44},
    {nullptr, -1},
};

// UNDEFINED is a real entry with code -1, so an undefined colour space can be written to the text
// and read back. The closing entry also carries -1 and differs only by its null name.
const QonZIniEnumName QonGDPSetCM::kColorSpaceNames[5] = {
    {"UNDEFINED", -1}, {"sRGB", 0}, {"adobeRGB", 1}, {"KodakProphotoRGB", 2}, {nullptr, -1}};

// Indexed by method code, in the same order as kMethodNames. Each entry is "CM_" plus the method's
// name, except entry 0, which is CM_NOTHING while the method is called NONE.
const char* const QonGDPSetCM::kSectionNames[45] = {
    "CM_NOTHING",
    "CM_CAMERA",
    "CM_SET",
    "CM_PRESET_sRGB",
    "CM_PRESET_sRGB_FC1",
    "CM_PRESET_sRGB_SK1",
    "CM_PRESET_sRGB_T_A",
    "CM_PRESET_sRGB_T_D50",
    "CM_PRESET_sRGB_T_D55",
    "CM_PRESET_sRGB_T_D65",
    "CM_PRESET_sRGB_T_D75",
    "CM_PRESET_adobeRGB",
    "CM_PRESET_adobeRGB_FC1",
    "CM_PRESET_adobeRGB_SK1",
    "CM_PRESET_adobeRGB_T_A",
    "CM_PRESET_adobeRGB_T_D50",
    "CM_PRESET_adobeRGB_T_D55",
    "CM_PRESET_adobeRGB_T_D65",
    "CM_PRESET_adobeRGB_T_D75",
    "CM_PRESET_KodakProphotoRGB",
    "CM_PRESET_sRGB_3D_FC2",
    "CM_PRESET_sRGB_3D_SK2",
    "CM_PRESET_sRGB_3D_SK3",
    "CM_PRESET_sRGB_3D_FMV",
    "CM_PRESET_adobeRGB_3D_FC2",
    "CM_PRESET_adobeRGB_3D_SK2",
    "CM_PRESET_adobeRGB_3D_SK3",
    "CM_PRESET_adobeRGB_3D_FMV",
    "CM_CAMERA_sRGB",
    "CM_CAMERA_adobeRGB",
    "CM_CAMERA_KodakProphotoRGB",
    "CM_DNG_sRGB",
    "CM_DNG_sRGB_FC1",
    "CM_DNG_sRGB_SK1",
    "CM_DNG_adobeRGB",
    "CM_DNG_adobeRGB_FC1",
    "CM_DNG_adobeRGB_SK1",
    "CM_DNG_sRGB_3D_FC2",
    "CM_DNG_sRGB_3D_SK2",
    "CM_DNG_sRGB_3D_SK3",
    "CM_DNG_sRGB_3D_FMV",
    "CM_DNG_adobeRGB_3D_FC2",
    "CM_DNG_adobeRGB_3D_SK2",
    "CM_DNG_adobeRGB_3D_SK3",
    "CM_DNG_adobeRGB_3D_FMV",
};

// Indexed by method code; nonzero exactly for the methods with "3D" in their name. The adobeRGB
// codes are the sRGB ones plus 100 (10 and 110, 21 and 121), and the DNG methods 37..44 repeat the
// codes of 20..27. SetToRawReadParam hands a nonzero code to the raw read as cmVariant.
const int32_t QonGDPSetCM::k3DCodes[45] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0..19
    10, 20, 21, 30, 110, 120, 121, 130,                          // 20..27
    0, 0, 0, 0, 0, 0, 0, 0, 0,                                   // 28..36
    10, 20, 21, 30, 110, 120, 121, 130,                          // 37..44
};

// -1 counts as valid: it is the UNDEFINED entry of kColorSpaceNames, not an error.
bool IsValidCMColorSpace(int32_t code) { return code >= -1 && code <= 2; }
const QonZIniEnumName* InitCMMethodNames() { return QonGDPSetCM::kMethodNames; }
const QonZIniEnumName* InitColorSpaceNames() { return QonGDPSetCM::kColorSpaceNames; }

double MilliToUnit(int32_t milli) { return milli * 0.001; }

// Rounds to the nearest thousandth with halves going up: 1.2348 becomes floor(1235.3) = 1235, and
// -0.0016 becomes floor(-1.1) = -2. A null pointer gives 0.
int32_t UnitToMilli(const double* value) {
  if (!value) return 0;
  const double v = std::floor(*value * 1000.0 + 0.5);
  // NaN and values outside the int32_t range have to be caught before the cast, because converting
  // them to an integer is undefined behaviour. NaN becomes 0; large values, infinities included,
  // stop at the nearest limit.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// --- Item ------------------------------------------------------------------

QonGDPCM::QonGDPCM(const QonGDPCM& other) : QonGDPBase(other) { CopyFields(other); }

// The self check skips work that would only assign every field, array and calculator to itself.
QonGDPCM& QonGDPCM::operator=(const QonGDPCM& other) {
  if (&other != this) {
    QonGDPBase::operator=(other);
    CopyFields(other);
  }
  return *this;
}

QonGDPCM::~QonGDPCM() = default;

// Shared by the copy constructor and the assignment, and through the assignment by ResetValues. A
// field added to the class has to be added here, or copies lose it and a reset leaves its old
// value in place. The title and the valid flag are not copied here, since the base class copies
// them.
void QonGDPCM::CopyFields(const QonGDPCM& other) {
  parentMethod = other.parentMethod;
  matrix = other.matrix;
  estimateVal = other.estimateVal;
  gamma = other.gamma;
  colorSpace = other.colorSpace;
  trueColor = other.trueColor;
  wbR = other.wbR;
  wbB = other.wbB;
  baseWB = other.baseWB;
  baseKelvin = other.baseKelvin;
  deltaBlackBody = other.deltaBlackBody;
  refCount = other.refCount;
  refMatrices.Assign(other.refMatrices);
  refWB.Assign(other.refWB);
  refEstimateVals.Assign(other.refEstimateVals);
  baseRefCount = other.baseRefCount;
  baseRefWB.Assign(other.baseRefWB);
  baseRefKelvin.Assign(other.baseRefKelvin);
  baseRefDelta.Assign(other.baseRefDelta);
  wbCalc.Assign(other.wbCalc);
}

// Resets by assigning a default-constructed preset, so the defaults stay in one place, the member
// initialisers. That assignment also replaces title and valid, hence they are saved before it and
// put back after it.
void QonGDPCM::ResetValues() {
  const QonZStringEx2 keepTitle = title;
  const uint8_t keepValid = valid;
  QonGDPCM fresh;
  *this = fresh;
  title = keepTitle;
  valid = keepValid;
}

// Replaces the reference matrices that GetMatrix blends between, each with the gains it belongs to
// (x for R, y for B). A count below 1 is a valid request for no references and succeeds; a count
// above kMaxReferences is refused, not cut as in SetBaseWB. Without refEstimates each estimate
// becomes -1.0, the same value ReadIni uses for a missing one.
int16_t QonGDPCM::SetMatrixReferences(int32_t count, const QonZMatrix3* refs, const QonZVector2* refGains,
                                      const double* refEstimates) {
  if (count < 1) {
    refCount = 0;
    return 0;
  }
  if (count > kMaxReferences || !refs || !refGains) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsInvertible(refs[i]) || !RefGainInRange(refGains[i].x) || !RefGainInRange(refGains[i].y)) return -1;
    *refMatrices.GetAtForWrite(i) = refs[i];
    *refWB.GetAtForWrite(i) = refGains[i];
    *refEstimateVals.GetAtForWrite(i) = refEstimates ? refEstimates[i] : -1.0;
  }
  // The count is raised only after every entry has passed its checks.
  refCount = count;
  return 0;
}

// Sets the matrix side of a preset. The flag valid, the true-colour fields and the base white
// balance are not touched, so callers set those separately, as the set's ReadIni does for NONE. A
// null matrix means identity.
int16_t QonGDPCM::SetValues(const QonZMatrix3* m, double g, int32_t space, double estimate, int32_t count,
                            const QonZMatrix3* refs, const QonZVector2* refGains, const double* refEstimates,
                            int32_t parent) {
  const QonZMatrix3 candidate = m ? *m : QonZMatrix3::Identity;
  if (!IsInvertible(candidate)) return -1;
  // The negated form also refuses a NaN gamma, which would slip through a test such as g < 0.2 ||
  // g > 5.0.
  if (!(g >= 0.2 && g <= 5.0)) return -1;
  if (!IsValidCMColorSpace(space)) return -1;
  // Comes after the other checks because it is the first step that writes to the preset. A bad
  // matrix, gamma or colour space is thus refused while the preset is still unchanged.
  if (SetMatrixReferences(count, refs, refGains, refEstimates) != 0) return -1;
  parentMethod = parent;
  matrix = candidate;
  estimateVal = estimate;
  gamma = g;
  colorSpace = space;
  // The calculator takes its primaries from the matrix: a new matrix needs
  // a new calculator.
  wbCalc.SetLocked(nullptr);
  return 0;
}

// Stores the base white balance and its reference points. Every way out clears wbCalc, so no
// calculator built from earlier values remains. Null baseGains store (0, 0), which WriteIni and
// MergeFrom treat as no base. The deviation must satisfy d * d <= 2, so about -1.414 to 1.414, and
// for the base itself kNoDeviation is refused.
int16_t QonGDPCM::SetBaseWB(const QonZVector2* baseGains, double kelvin, double deviation, int32_t count,
                            const QonZVector2* refGains, const double* refKelvins, const double* refDeviations) {
  if ((baseGains && !(baseGains->x >= 0 && baseGains->y >= 0)) || !(kelvin >= 0) || deviation == kNoDeviation ||
      !(deviation * deviation <= 2.0)) {
    wbCalc.SetLocked(nullptr);
    return -1;
  }
  baseWB = baseGains ? *baseGains : QonZVector2(0.0, 0.0);
  baseKelvin = kelvin;
  deltaBlackBody = deviation;
  if (!refKelvins || !refGains || count < 1) {
    baseRefCount = 0;
  } else {
    // Surplus references are dropped without an error; the first kMaxReferences are kept.
    if (count > kMaxReferences) count = kMaxReferences;
    for (int32_t i = 0; i < count; ++i) {
      if (!(refGains[i].x >= 0 && refGains[i].y >= 0 && refKelvins[i] >= 0)) {
        // The entries before the bad one stay in use: if entry 2 of 5 has a negative gain, the
        // count becomes 2 and the call returns -1. The base values stored above stay as well.
        baseRefCount = i;
        wbCalc.SetLocked(nullptr);
        return -1;
      }
      *baseRefWB.GetAtForWrite(i) = refGains[i];
      *baseRefKelvin.GetAtForWrite(i) = refKelvins[i];
      // A reference may lack a deviation, unlike the base. One that is out of range or NaN is
      // stored as kNoDeviation and does not fail the call.
      const double d = refDeviations ? refDeviations[i] : kNoDeviation;
      *baseRefDelta.GetAtForWrite(i) = (d != kNoDeviation && d * d <= 2.0) ? d : kNoDeviation;
    }
    baseRefCount = count;
  }
  wbCalc.SetLocked(nullptr);
  return 0;
}

// Gives the matrix that is effective for the given gains. A normal preset blends its reference
// matrices by the gains; a true-colour preset rescales its own matrix by the ratio of its stored
// gains to the given ones. Null gains, no references or a failed blend all yield the stored
// matrix, so out is filled whenever it is not null.
void QonGDPCM::GetMatrix(QonZMatrix3* out, const QonZVector2* gains) const {
  if (!out) return;
  QonZMatrix3 result = matrix;
  if (!trueColor) {
    if (refCount >= 1 && gains) {
      // The limit keeps the loop inside the two local arrays, which are needed because the
      // interpolation takes plain arrays.
      const int32_t n = refCount < kMaxReferences ? refCount : kMaxReferences;
      QonZMatrix3 refs[kMaxReferences];
      QonZVector2 at[kMaxReferences];
      for (int32_t i = 0; i < n; ++i) {
        refs[i] = *refMatrices.GetAt(i);
        at[i] = *refWB.GetAt(i);
      }
      QonZMatrix3 blended;
      if (InterpolateMatrixByWB(blended, *gains, refs, at, n) == 0) result = blended;
    }
  } else if (gains && gains->x > 0 && gains->y > 0) {
    // Row 0 belongs to camera B, row 2 to camera R; then every output
    // component's coefficients are scaled to sum to 1. A gain at or below 0
    // or a column that sums to (nearly) 0 leaves the preset's own matrix.
    QonZMatrix3 t = matrix;
    // Example: with wbR 2.0 and gains->x 1.6, row 2 is multiplied by 1.25. With the B ratio at 1,
    // a column (0.25, 0.5, 0.25) becomes (0.25, 0.5, 0.3125).
    for (int j = 0; j < 3; ++j) {
      t.m[j] *= wbB / gains->y;
      t.m[6 + j] *= wbR / gains->x;
    }
    bool usable = true;
    double sums[3];
    for (int j = 0; j < 3; ++j) {
      // Sums run down a column because pixels multiply from the left, so a column holds one output
      // component's coefficients. The column (0.25, 0.5, 0.3125) sums to 1.0625 and is scaled to
      // about (0.235, 0.471, 0.294).
      sums[j] = t.m[j] + t.m[3 + j] + t.m[6 + j];
      // The negated comparison marks a NaN sum as unusable too. One bad column is enough to give
      // up the whole rescaling, so a matrix is never scaled in part.
      if (!(std::fabs(sums[j]) > 1e-12)) usable = false;
    }
    if (usable) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.m[3 * i + j] /= sums[j];
      result = t;
    }
  }
  *out = result;
}

// The title is always taken over. When both presets have a nonzero base white balance this one
// keeps its own; otherwise the base and its references come from the other preset.
int16_t QonGDPCM::MergeFrom(const QonGDPCM* other) {
  if (!other) return -1;
  title = other->title;
  if (!(baseWB.GetLength() != 0 && other->baseWB.GetLength() != 0)) {
    const int32_t n = other->baseRefCount < kMaxReferences ? other->baseRefCount : kMaxReferences;
    QonZVector2 gains[kMaxReferences];
    double kelvins[kMaxReferences], deltas[kMaxReferences];
    for (int32_t i = 0; i < n; ++i) {
      gains[i] = *other->baseRefWB.GetAt(i);
      kelvins[i] = *other->baseRefKelvin.GetAt(i);
      deltas[i] = *other->baseRefDelta.GetAt(i);
    }
    const QonZVector2 base = other->baseWB;
    // Going through SetBaseWB instead of copying the fields applies its checks and drops the
    // calculator that belonged to the old base.
    SetBaseWB(&base, other->baseKelvin, other->deltaBlackBody, n, gains, kelvins, deltas);
  }
  return 0;
}

// Only a missing section fails the read, and it leaves the old values in place. Once the section
// is found, every missing or unusable key is replaced by a default, so nothing from an earlier
// read survives in the fields read here.
int16_t QonGDPCM::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t result = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &result);
  if (!s) return result;

  // The parent is held back until the matrix is known to be good. It describes what this matrix is
  // multiplied onto, so when the matrix falls back to identity the parent falls back to none.
  int32_t parent = 0;
  if (QonGDPReadEnumNameValues(s, "ParentMethod", &parent, QonGDPSetCM::kMethodNames, 1) < 1) parent = 0;
  double rows[9];
  if (ReadThree(s, "MatrixR", rows) && ReadThree(s, "MatrixG", rows + 3) && ReadThree(s, "MatrixB", rows + 6)) {
    QonZMatrix3 rgb(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7], rows[8]);
    // The text holds the matrix in RGB row order, the preset in the engine's order; WriteIni
    // applies the same swap on the way out.
    QonZMatrix3 engine = SwapOrder(rgb);
    if (IsInvertible(engine)) {
      matrix = engine;
      parentMethod = parent;
    } else {
      matrix = QonZMatrix3::Identity;
      parentMethod = 0;
    }
  } else {
    matrix = QonZMatrix3::Identity;
    parentMethod = 0;
  }

  double v = 0;
  estimateVal = ReadOne(s, "MatrixEstimateVal", &v) ? v : -1.0;
  // An out-of-range gamma is replaced by 2.2, not moved to the nearest limit: 6.0 in the text
  // gives 2.2, not 5.0.
  gamma = (ReadOne(s, "Gamma", &v) && v >= 0.2 && v <= 5.0) ? v : 2.2;
  int32_t space = -1;
  if (QonGDPReadEnumNameValues(s, "CS", &space, QonGDPSetCM::kColorSpaceNames, 1) < 1 ||
      !IsValidCMColorSpace(space))
    space = -1;
  colorSpace = space;
  uint8_t flag = 0;
  trueColor = (s->GetBool("TrueColor", &flag, 1) == 1 && flag) ? 1 : 0;
  wbR = ReadOne(s, "WBR", &v) ? v : 1.0;
  wbB = ReadOne(s, "WBB", &v) ? v : 1.0;

  QonZMatrix3 refs[kMaxReferences];
  QonZVector2 refGains[kMaxReferences];
  double refEstimates[kMaxReferences];
  int32_t n = 0;
  // References are numbered from 00 without gaps. The first index that lacks a gain or a matrix
  // row ends the list, so with 00, 01 and 03 present only two are read. The estimate is optional
  // and does not end it.
  for (; n < kMaxReferences; ++n) {
    double r = 0, b = 0, mr[3], mg[3], mb[3];
    if (!ReadOne(s, IndexedKey("WBRReference", n).c_str(), &r) ||
        !ReadOne(s, IndexedKey("WBBReference", n).c_str(), &b) ||
        !ReadThree(s, IndexedKey("MatrixRReference", n).c_str(), mr) ||
        !ReadThree(s, IndexedKey("MatrixGReference", n).c_str(), mg) ||
        !ReadThree(s, IndexedKey("MatrixBReference", n).c_str(), mb))
      break;
    refGains[n] = QonZVector2(r, b);
    refs[n] = SwapOrder(QonZMatrix3(mr[0], mr[1], mr[2], mg[0], mg[1], mg[2], mb[0], mb[1], mb[2]));
    refEstimates[n] = ReadOne(s, IndexedKey("MatrixEstimateValReference", n).c_str(), &v) ? v : -1.0;
  }
  // SetMatrixReferences writes entries while it checks them, so after a refusal the arrays may mix
  // old and new ones. A count of 0 keeps GetMatrix from using them; the preset itself stays usable
  // with its single matrix.
  if (SetMatrixReferences(n, refs, refGains, refEstimates) != 0) refCount = 0;

  QonZVector2 baseGains[kMaxReferences];
  double baseKelvins[kMaxReferences], baseDeltas[kMaxReferences];
  int32_t nb = 0;
  for (; nb < kMaxReferences; ++nb) {
    double values[4];
    const int32_t got = s->GetDoubleArray(IndexedKey("BaseWBReference", nb).c_str(), values, 4);
    // Three values are gain R, gain B and kelvin; the fourth, the deviation, is optional.
    if (got < 3) break;
    baseGains[nb] = QonZVector2(values[0], values[1]);
    baseKelvins[nb] = values[2];
    baseDeltas[nb] = got >= 4 ? values[3] : kNoDeviation;
  }
  double br = 0, bb = 0, bk = 0, bd = 0;
  bool baseSet = false;
  // All four keys are needed. If one is missing, the references collected above are not used
  // either, because they are only passed on together with the base.
  if (ReadOne(s, "BaseWBR", &br) && ReadOne(s, "BaseWBB", &bb) && ReadOne(s, "BaseKelvin", &bk) &&
      ReadOne(s, "DeltaBlackBody", &bd)) {
    const QonZVector2 base(br, bb);
    baseSet = SetBaseWB(&base, bk, bd, nb, baseGains, baseKelvins, baseDeltas) == 0;
  }
  if (!baseSet) SetBaseWB(nullptr, 0.0, 0.0, 0, nullptr, nullptr, nullptr);
  // Set last, once every field holds either a read value or its default. BeginReadPreset cleared
  // it at the start.
  valid = 1;
  return 0;
}

int16_t QonGDPCM::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // A preset that is not valid counts as written without producing a section. This lets the set's
  // WriteIni call every preset in turn without testing the flag.
  if (!valid) return 0;
  if (!ini || !subSection) return -1;
  // The section is built locally and added to the file only at the end. Each step runs only while
  // r is 0, so the first error stops the rest and no half-filled section reaches ini.
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = 0;
  // NONE is left out, since the reader takes a missing ParentMethod as 0.
  if (parentMethod != 0) r = QonGDPWriteEnumNameValues(&s, "ParentMethod", &parentMethod, 1, QonGDPSetCM::kMethodNames, -1);
  const QonZMatrix3 rgb = SwapOrder(matrix);
  if (r == 0) r = s.SetDoubleArray("MatrixR", rgb.m, 3, -1);
  if (r == 0) r = s.SetDoubleArray("MatrixG", rgb.m + 3, 3, -1);
  if (r == 0) r = s.SetDoubleArray("MatrixB", rgb.m + 6, 3, -1);
  if (r == 0) r = s.SetDouble("MatrixEstimateVal", estimateVal, -1);
  if (r == 0) r = s.SetDouble("Gamma", gamma, -1);
  if (r == 0) r = QonGDPWriteEnumNameValues(&s, "CS", &colorSpace, 1, QonGDPSetCM::kColorSpaceNames, -1);
  const int32_t n = refCount < kMaxReferences ? refCount : kMaxReferences;
  for (int32_t k = 0; r == 0 && k < n; ++k) {
    const QonZVector2 g = *refWB.GetAt(k);
    const QonZMatrix3 m = SwapOrder(*refMatrices.GetAt(k));
    r = s.SetDouble(IndexedKey("WBRReference", k).c_str(), g.x, -1);
    if (r == 0) r = s.SetDouble(IndexedKey("WBBReference", k).c_str(), g.y, -1);
    if (r == 0) r = s.SetDoubleArray(IndexedKey("MatrixRReference", k).c_str(), m.m, 3, -1);
    if (r == 0) r = s.SetDoubleArray(IndexedKey("MatrixGReference", k).c_str(), m.m + 3, 3, -1);
    if (r == 0) r = s.SetDoubleArray(IndexedKey("MatrixBReference", k).c_str(), m.m + 6, 3, -1);
    if (r == 0) r = s.SetDouble(IndexedKey("MatrixEstimateValReference", k).c_str(), *refEstimateVals.GetAt(k), -1);
  }
  // A base is written only when it has a nonzero gain and a kelvin value that is not practically
  // 0.
  if (r == 0 && baseWB.GetLength() != 0 && !(baseKelvin >= -1e-10 && baseKelvin <= 1e-10)) {
    r = s.SetDouble("BaseWBR", baseWB.x, -1);
    if (r == 0) r = s.SetDouble("BaseWBB", baseWB.y, -1);
    if (r == 0) r = s.SetDouble("BaseKelvin", baseKelvin, -1);
    if (r == 0) r = s.SetDouble("DeltaBlackBody", deltaBlackBody, -1);
  }
  const int32_t nb = baseRefCount < kMaxReferences ? baseRefCount : kMaxReferences;
  for (int32_t k = 0; r == 0 && k < nb; ++k) {
    const QonZVector2 g = *baseRefWB.GetAt(k);
    const double values[4] = {g.x, g.y, *baseRefKelvin.GetAt(k), *baseRefDelta.GetAt(k)};
    // The kNoDeviation marker never reaches the text: such an entry is written with three values,
    // and the reader restores the marker when the fourth is missing.
    r = s.SetDoubleArray(IndexedKey("BaseWBReference", k).c_str(), values, values[3] == kNoDeviation ? 3 : 4, -1);
  }
  if (r != 0) return r;
  return ini->AddSection(&s, -1, true);
}

// --- Set -------------------------------------------------------------------

QonGDPSetCM::QonGDPSetCM(const QonGDPSetCM& other)
    : QonGDPSetTemplate<QonGDPCM, QonGDPTypeDefine::_CM_METHOD, 45, 0>(other), csTitleCount(other.csTitleCount) {
  for (int i = 0; i < 2; ++i) {
    csTitles[i].text = other.csTitles[i].text;
    csTitles[i].colorSpace = other.csTitles[i].colorSpace;
  }
}

// Assign covers what the template holds; the colour-space titles are this class's own and are
// copied by hand, here and in the copy constructor. A new member has to be added in both places.
QonGDPSetCM& QonGDPSetCM::operator=(const QonGDPSetCM& other) {
  if (&other == this) return *this;
  Assign(other);
  csTitleCount = other.csTitleCount;
  for (int i = 0; i < 2; ++i) {
    csTitles[i].text = other.csTitles[i].text;
    csTitles[i].colorSpace = other.csTitles[i].colorSpace;
  }
  return *this;
}

// A missing or unusable method does not stop the read: the method becomes 0, the error is
// remembered, and titles and presets are still read. The result therefore reports on the method
// alone.
int16_t QonGDPSetCM::ReadIni(QonZIniFileIO* ini) {
  int16_t result = 0;
  int32_t at = -1;
  QonZIniFileIOSection* section = ini ? ini->FindSection("CM_METHOD", &at, false, true) : nullptr;
  int32_t m = 0;
  if (!section || QonGDPReadEnumNameValues(section, "METHOD", &m, kMethodNames, 1) < 1) {
    m = 0;
    result = QON_DP_ERR_MANDATORY;
  } else if (m < 0 || m >= kMethods) {
    m = 0;
    result = QON_DP_ERR_INDEX;
  }
  method = static_cast<MethodType>(m);

  at = -1;
  if (QonZIniFileIOSection* titles = ini ? ini->FindSection("CM_CSTITLE", &at, false, true) : nullptr) {
    QonZStringEx2 text;
    if (titles->FindValue("sRGBTitle", &text, nullptr) == 0) {
      csTitles[0].text = text;
      csTitles[0].colorSpace = 0;
      if (titles->FindValue("adobeRGBTitle", &text, nullptr) == 0) {
        csTitles[1].text = text;
        csTitles[1].colorSpace = 1;
        csTitleCount = 2;
      }
    }
  }

  // The results of the single presets are ignored on purpose of the format: a preset without a
  // section is simply left with valid at 0. A null ini passes through here as well, since
  // BeginReadPreset accepts it.
  for (int32_t i = 0; i < kMethods; ++i) {
    presets.Detach();
    Write(i)->ReadIni(ini, kSectionNames[i]);
  }
  // NONE is usable even when the text has no section for it: identity matrix, gamma 2.2, undefined
  // colour space, no references and no parent.
  if (!GetAt(kNone)->valid) {
    QonGDPCM* none = Write(kNone);
    none->SetValues(nullptr, 2.2, -1, -1.0, 0, nullptr, nullptr, nullptr, 0);
    none->SetBaseWB(nullptr, 0.0, 0.0, 0, nullptr, nullptr, nullptr);
    none->valid = 1;
  }
  return result;
}

// Stops at the first error; sections added to ini before it remain there.
int16_t QonGDPSetCM::WriteIni(QonZIniFileIO* ini) const {
  if (!ini) return -1;
  QonZIniFileIOSection section;
  section.SetName("CM_METHOD");
  const int32_t m = method;
  int16_t r = QonGDPWriteEnumNameValues(&section, "METHOD", &m, 1, kMethodNames, -1);
  if (r != 0) return r;
  r = ini->AddSection(&section, -1, true);
  if (r != 0) return r;
  if (csTitleCount >= 1) {
    QonZIniFileIOSection titles;
    titles.SetName("CM_CSTITLE");
    r = titles.SetValue("sRGBTitle", csTitles[0].text.GetString(), -1, true);
    if (r == 0 && csTitleCount >= 2) r = titles.SetValue("adobeRGBTitle", csTitles[1].text.GetString(), -1, true);
    if (r == 0) r = ini->AddSection(&titles, -1, true);
    if (r != 0) return r;
  }
  for (int32_t i = 0; i < kMethods; ++i) {
    r = GetAt(i)->WriteIni(ini, kSectionNames[i]);
    if (r != 0) return r;
  }
  return 0;
}

int16_t QonGDPSetCM::CalcMatrix(QonZMatrix3* out, int32_t m, const QonZVector2* gains) const {
  if (m < 0 || m >= kMethods) return -1;
  return CalcItemMatrix(out, GetAt(m), gains);
}

// Multiplies the matrices along the parent chain, each taken for the same gains. Parents must be
// valid presets, while the item's own flag is not looked at. Example: if the item names method 3
// as parent and 3 has none, the result is matrix 3 times the item's matrix.
int16_t QonGDPSetCM::CalcItemMatrix(QonZMatrix3* out, const QonGDPCM* item, const QonZVector2* gains) const {
  if (!item) return -1;
  // Walk up to the first preset without a parent, then apply the matrices
  // from that one down: pixel x root x ... x item.
  const QonGDPCM* chain[kMaxParentLinks + 1];
  int32_t n = 0;
  chain[n++] = item;
  while (chain[n - 1]->parentMethod != 0) {
    const int32_t q = chain[n - 1]->parentMethod;
    if (q < 0 || q >= kMethods) return -1;
    const QonGDPCM* parent = GetAt(q);
    // The length test comes before the store below, so a cycle of parents ends with -1 when the
    // array is full instead of running past it.
    if (!parent->valid || n == kMaxParentLinks + 1) return -1;
    chain[n++] = parent;
  }
  // With a null out the call only checks that the chain can be resolved.
  if (!out) return 0;
  QonZMatrix3 result;
  chain[n - 1]->GetMatrix(&result, gains);
  for (int32_t k = n - 2; k >= 0; --k) {
    QonZMatrix3 own;
    chain[k]->GetMatrix(&own, gains);
    own.Multiply(result, result);  // result := result x own
  }
  *out = result;
  return 0;
}

int16_t QonGDPSetCM::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const {
  if (!block) return -1;
  // CAMERA is narrowed to the camera method of the colour space recorded in the raw info: value 0,
  // 1 or 2 selects kCameraSRGB plus that value. Without a usable value it stays CAMERA. Only the
  // local copy changes, the stored method does not.
  int32_t m = method;
  if (m == kCamera && info && info->colourSpace.set && info->colourSpace.value >= 0 && info->colourSpace.value <= 2)
    m = kCameraSRGB + info->colourSpace.value;
  if (m < 0 || m >= kMethods) return -1;
  const QonGDPCM* p = GetAt(m);
  QonZVector2 g;
  const bool haveGains = GetWhiteBalancePreGains(&g.x, &g.y, block, info) == 0;
  // The chain is resolved before the method is looked at, so an unresolvable parent fails the call
  // before SetCMParam is reached, for the camera methods too. Without gains every preset in the
  // chain supplies its stored matrix.
  QonZMatrix3 M;
  if (CalcItemMatrix(&M, p, haveGains ? &g : nullptr) != 0) return -1;
  if (m == kNone || m == kCamera) {
    block->SetCMParam(0, nullptr, nullptr, nullptr);
    return 0;
  }
  if (k3DCodes[m] != 0) block->cmVariant = k3DCodes[m];
  if (m >= kCameraSRGB && m <= kCameraSRGB + 2 && info) {
    // Items 7, 8 and 9 of the camera's matrices belong to the three camera colour spaces. One that
    // is set replaces the matrix computed from the presets, while gamma and colour space still
    // come from the preset.
    const QonERawMatrixItem& own = info->cameraMatrix[7 + (m - kCameraSRGB)];
    if (own.set) M = own.matrix;
  }
  const double g2 = p->gamma;
  const int32_t space = IsValidCMColorSpace(p->colorSpace) ? p->colorSpace : -1;
  block->SetCMParam(2, M.m, &g2, &space);
  return 0;
}

// Works in two steps: the table reduces a method to the sRGB member of its kind, then the switch
// moves that to adobeRGB if asked. Method 25 with colour space 0 gives 21; method 38 with colour
// space 1 gives 38 + 4 = 42. Methods without a counterpart of their own, such as 6..10, reduce to
// 3 and so end at 3 or 11.
int32_t QonGDPSetCM::GetMethodForColorSpace(int32_t m, int32_t colorSpace) {
  // The sRGB method of each method's kind.
  static const int8_t kSRGB[45] = {3,  3,  3,  3,  4,  5,  3,  3,  3,  3,  3,  3,  4,  5,  3,
                                   3,  3,  3,  3,  3,  20, 21, 22, 23, 20, 21, 22, 23, 3,  3,
                                   3,  31, 32, 33, 31, 32, 33, 37, 38, 39, 40, 37, 38, 39, 40};
  // Any colour space other than sRGB and adobeRGB gives method 3, whatever the method was.
  if (colorSpace != 0 && colorSpace != 1) return 3;
  const int32_t s = (m >= 0 && m < kMethods) ? kSRGB[m] : 3;
  if (colorSpace == 0) return s;
  // Only values from kSRGB arrive here. The offsets differ because the plain DNG group has three
  // methods per colour space (31..33, then 34..36) and the 3D groups have four.
  switch (s) {
    case 3: return 11;
    case 4: return 12;
    case 5: return 13;
    case 31: case 32: case 33: return s + 3;
    default: return s + 4;  // 20..23 -> 24..27, 37..40 -> 41..44
  }
}
