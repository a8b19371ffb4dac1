// The saturation group.
#include "QonG/QonGDPSetSat.h"

#include <cmath>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
// Keeps saturation matrices as presets, reads and writes them as three INI keys, and turns the
// selected method into one matrix for the raw reader. Matrices must be invertible before an item
// stores them. SetToRawReadParam gets its matrix from GetEffectiveMatrix, which may draw on a
// preset, a saturation factor or the camera's picture setting. ResolveCameraPresets settles the
// camera method for files that record no such setting.
const char* const kMatrixKeys[3] = {"MatrixR", "MatrixG", "MatrixB"};

// Invertible with finite elements and a finite inverse: a matrix of
// infinities or NaNs from a file is no colour matrix.
bool Invertible(const QonZMatrix3& m) {
  for (double v : m.m)
    if (!std::isfinite(v)) return false;
  QonZMatrix3 inverse;
  if (m.Invert(inverse) != 0) return false;
  for (double v : inverse.m)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

int16_t QonGDPSat::SetMatrix(const QonZMatrix3* matrix, double factor) {
  const QonZMatrix3& m = matrix ? *matrix : QonZMatrix3::Identity;
  if (!Invertible(m)) return -1;
  // The factor is either finite and at least 0.0, or exactly -1.0, which stands for no factor set.
  if (!(factor >= 0.0 && std::isfinite(factor)) && factor != -1.0) return -1;
  M = m;
  // Without a matrix, -1.0 becomes 1.0; with one it stays -1.0, so copying an item keeps its unset
  // factor.
  ManualSet = !matrix && factor == -1.0 ? 1.0 : factor;
  return 0;
}

int16_t QonGDPSat::SetMatrixChecked(const QonZMatrix3* matrix) {
  const QonZMatrix3& m = matrix ? *matrix : QonZMatrix3::Identity;
  if (!Invertible(m)) return -1;
  M = m;
  return 0;
}

QonGDPSat::QonGDPSat(const QonGDPSat& o) : QonGDPBase(o) { SetMatrix(&o.M, o.ManualSet); }

QonGDPSat& QonGDPSat::operator=(const QonGDPSat& o) {
  QonGDPBase::operator=(o);
  SetMatrix(&o.M, o.ManualSet);
  return *this;
}

int16_t QonGDPSat::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  if (!s) return r;
  QonZMatrix3 m;
  bool complete = true;
  for (int32_t k = 0; k < 3 && complete; ++k) {
    // Room for four values tells an overlong list from one of exactly three; both four and two
    // make the matrix incomplete.
    double v[4] = {};
    complete = s->GetDoubleArray(kMatrixKeys[k], v, 4) == 3;
    // Keys and values run backwards through the matrix: MatrixR fills elements 8, 5 and 2, and
    // MatrixB fills 6, 3 and 0. WriteIni uses the same index, so the two must change together.
    for (int32_t j = 0; j < 3 && complete; ++j) m.m[(2 - j) * 3 + (2 - k)] = v[j];
  }
  // A partial or singular matrix is replaced whole by the identity, and the preset still becomes
  // valid.
  if (!complete || SetMatrixChecked(&m) != 0) M = QonZMatrix3::Identity;
  double f = -1.0;
  if (s->GetDoubleArray("ManualSet", &f, 1) != 1) {
    f = -1.0;
  } else if (!(f >= 0.0) || !std::isfinite(f)) {
    f = 1.0;  // below 0.0, or not a finite number
  }
  ManualSet = f;
  valid = 1;
  return 0;
}

int16_t QonGDPSat::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = 0;
  for (int32_t k = 0; k < 3 && r == 0; ++k) {
    double v[3];
    for (int32_t j = 0; j < 3; ++j) v[j] = M.m[(2 - j) * 3 + (2 - k)];
    r = s.SetDoubleArray(kMatrixKeys[k], v, 3, -1);
  }
  // An unset factor is left out of the file, and ReadIni turns the missing key back into -1.0.
  if (r == 0 && ManualSet >= 0.0) r = s.SetDouble("ManualSet", ManualSet, -1);
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

const QonZIniEnumName QonGDPSetSat::kMethodNames[] = {
    {"NONE", 0},           {"CAMERA", 1},         {"SET_MATRIX", 2},      {"MANUAL", 3},
    {"MONO", 4},           {"MONO2", 5},          {"PRESET_LOWLOW", 6},   {"PRESET_LOW", 7},
    {"PRESET_LOWMID", 8},  {"PRESET_MID", 9},     {"PRESET_HIGHMID", 10}, {"PRESET_HIGH", 11},
    {"PRESET_HIGHHIGH", 12}, {nullptr, 0}};

int16_t QonGDPSetSat::ReadIni(QonZIniFileIO* ini) {
  int16_t r = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_SAT], kMethodNames);
  // Method 0 is made usable even when the text lacks its preset: identity matrix, factor 1.0.
  if (!GetAt(0)->valid) {
    QonGDPSat* p = presets.GetAtForWrite(0);
    p->SetMatrix(nullptr, -1.0);
    p->valid = 1;
  }
  return r;
}

int16_t QonGDPSetSat::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_SAT], kMethodNames);
}

// Valid flags are not consulted here; a preset's matrix is used as it stands.
int16_t QonGDPSetSat::GetEffectiveMatrix(QonZMatrix3* out, const QonERawInfo* info) const {
  int32_t m = method;
  if (m < 0 || m >= kCount || !out) return -1;
  switch (m) {
    case 0:
      *out = QonZMatrix3::Identity;
      break;
    case 1: {
      // Codes 0 to 6 select presets 6 to 12, so code 2 gives preset 8, PRESET_LOWMID. Without
      // info, or with another code, kPresetMid is used.
      int32_t code = info ? info->pictureSetting1.value : -1;
      *out = GetAt(code >= 0 && code <= 6 ? 6 + code : kPresetMid)->M;
      break;
    }
    case 3:
      out->SetSaturation(GetAt(3)->ManualSet);
      break;
    // The weights 0.3, 0.6 and 0.1 are fixed and add up to 1.0; the preset's own matrix is not
    // read.
    case 4:
      *out = QonZMatrix3(0.3, 0.3, 0.3, 0.6, 0.6, 0.6, 0.1, 0.1, 0.1);
      break;
    default:
      *out = GetAt(m)->M;
      break;
  }
  return 0;
}

int16_t QonGDPSetSat::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const {
  if (!param) return -1;
  if (method == 0) {
    param->SetSatParam(0, 100, nullptr, 0);
    return 0;
  }
  QonZMatrix3 m;
  int16_t r = GetEffectiveMatrix(&m, info);
  if (r != 0) return r;
  // Every method but 0 reaches the raw parameters as mode 3 with its finished matrix.
  param->SetSatParam(3, 100, m.m, 0);
  return 0;
}

int16_t QonGDPSetSat::ResolveCameraPresets(const QonERawInfo& info) {
  int32_t fallback = GetAt(kPresetMid)->valid ? kPresetMid : 0;
  // This comes before the method check, so a camera preset invalidated here also moves the method
  // to the fallback.
  if (GetAt(kCamera)->valid && !info.pictureSetting1.set) presets.GetAtForWrite(kCamera)->valid = 0;
  if (!GetAt(kCamera)->valid && method == kCamera) method = static_cast<MethodType>(fallback);
  return 0;
}

int16_t QonGDPSetSat::FindFirstValidPreset(int32_t* out) const {
  // Starts at the middle preset and moves outwards, trying the higher neighbour before the lower
  // one.
  static constexpr int32_t kOrder[] = {9, 10, 8, 11, 7, 12, 6};
  return FirstValidOf(kOrder, out);
}
