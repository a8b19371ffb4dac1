// Develop-chain conversions: exposure and white-balance pre-gains, colour
// matrix and gamma, and the comparisons of the chain build.
#include "QonE/chain/QonEChainConversions.h"

#include <cmath>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
constexpr int16_t kFail = -1;

// The camera entry of an entry mode: -1 the as-shot entry, 0..10 E0..E10;
// false for a mode that names no entry.
bool EntryOfMode(int32_t mode, int32_t* entry) {
  if (mode == 1 || mode == 3) {
    *entry = -1;
    return true;
  }
  if (mode == 4 || mode == 5) {
    *entry = 8;
    return true;
  }
  // Two modes share each entry, the even one first: 12 and 13 both give E1. The odd one also
  // applies the block's own gains in GetWhiteBalancePreGains.
  if (mode >= 10 && mode <= 25) {
    *entry = (mode - 10) / 2;  // E0..E7
    return true;
  }
  if (mode >= 26 && mode <= 29) {
    *entry = 9 + (mode - 26) / 2;  // E9, E10
    return true;
  }
  return false;
}

// A gain the stages can divide by and take the logarithm of.
bool IsUsableGain(double g) { return std::isfinite(g) && g > 0.0; }
}  // namespace

// Returns 0, or -1 with both outputs untouched. Either output may be null. A mode that needs the
// camera record fails when the record or its entry is not set, rather than falling back to neutral
// gains.
int16_t GetWhiteBalancePreGains(double* redGain, double* blueGain, const QonBRawReadParam* block,
                                const QonERawInfo* info) {
  if (!block) return kFail;
  double f[2] = {1.0, 1.0};
  const int32_t mode = block->GetWBParam(&f[0], &f[1], nullptr, nullptr);
  double r = 1.0, b = 1.0;
  int32_t entry = 0;
  if (mode == 0) {
    // no correction
  } else if (mode == 2) {
    r = f[0];
    b = f[1];
  } else if (EntryOfMode(mode, &entry)) {
    if (!info) return kFail;
    const QonERawBalanceItem& e = entry < 0 ? info->asShotWB : info->presetWB[entry];
    if (!e.set) return kFail;
    r = e.redGain;
    b = e.blueGain;
    // Odd modes (and 3) multiply the block's adjustment gains in; 1 and the
    // even entry modes take the entry alone.
    if (mode % 2 == 1 && mode != 1) {
      // With an entry red gain of 2.0 and a block gain of 1.1, mode 13 gives 2.2 where mode 12
      // gives 2.0.
      r *= f[0];
      b *= f[1];
    }
  } else {
    return kFail;
  }
  // Checked after the multiplication, since two usable gains can still overflow to infinity or
  // underflow to zero.
  if (!IsUsableGain(r) || !IsUsableGain(b)) return kFail;
  if (redGain) *redGain = r;
  if (blueGain) *blueGain = b;
  return 0;
}

int16_t GetExposurePreGains(double* total, double* userPart, double* cameraPart, const QonBRawReadParam* block,
                            const QonERawInfo* info) {
  if (!block) return kFail;
  double factor = 1.0;
  const int32_t mode = block->GetBrightnessParam(&factor);
  double user = 1.0, camera = 1.0;
  // Modes 1 and 3 take the camera part, 2 and 3 the user part, and 0 neither. A camera value of
  // 1.5 with a factor of 2 gives a total of 3 in mode 3, 1.5 in mode 1 and 2 in mode 2.
  if (mode == 1 || mode == 3) {
    if (!info || !info->asShotBrightness.set) return kFail;
    camera = info->asShotBrightness.value;
  }
  if (mode == 2 || mode == 3) user = factor;
  // An unknown mode matches no branch above and would otherwise pass as neutral, so it is refused
  // here before any output is written.
  if (mode < 0 || mode > 3) return kFail;
  if (!IsUsableGain(user) || !IsUsableGain(camera) || !IsUsableGain(user * camera)) return kFail;
  if (total) *total = user * camera;
  if (userPart) *userPart = user;
  if (cameraPart) *cameraPart = camera;
  return 0;
}

// Starts from identity, gamma 2.2 and index -1, and each mode replaces only what it defines. The
// outputs are optional and are written together at the end, so a failure leaves them untouched.
int16_t GetColorMatrixAndGamma(QonZMatrix3* matrix, double* gamma, int32_t* index, const QonBRawReadParam* block,
                               const QonERawInfo* info) {
  if (!block) return kFail;
  QonZMatrix3 blockMatrix;
  double factor = 1.0;
  int32_t blockIndex = -1;
  const int32_t mode = block->GetCMParam(blockMatrix.m, &factor, &blockIndex);
  // The camera matrix Mk of the record, null when it is not set.
  auto entry = [info](int k) -> const QonERawMatrixItem* {
    // k counts from 1 while the array counts from 0, so M1 sits in cameraMatrix[0]. A null record
    // is treated like an unset entry.
    if (!info || k < 1 || k > QonERawInfo::kCameraMatrixCount) return nullptr;
    const QonERawMatrixItem& e = info->cameraMatrix[k - 1];
    return e.set ? &e : nullptr;
  };
  QonZMatrix3 m = QonZMatrix3::Identity;
  double g = 2.2;
  int32_t idx = -1;
  // start x Mk: the product with the entry as Multiply's argument.
  auto times = [&m](const QonZMatrix3& start, const QonERawMatrixItem& e) { start.Multiply(m, e.matrix); };
  switch (mode) {
    case 0:
      g = factor;
      break;
    case 1:
    case 100: {
      const QonZMatrix3& start = mode == 1 ? QonZMatrix3::Identity : blockMatrix;
      // Set first so that a missing M1 still succeeds, with the start matrix alone and index -1.
      // Modes 10 to 12 and 101 to 103 fail when their entry is missing.
      m = start;
      g = mode == 1 ? 2.2 : factor * 2.2;
      if (const QonERawMatrixItem* e = entry(1)) {
        times(start, *e);
        idx = info->colourSpace.set ? info->colourSpace.value : -1;
      }
      break;
    }
    case 2:
      m = blockMatrix;
      g = factor;
      // An index outside 0..2 becomes -1, but the block's matrix and gamma are still used.
      idx = blockIndex >= 0 && blockIndex <= 2 ? blockIndex : -1;
      break;
    case 10:
    case 101:
    case 11:
    case 102: {
      const bool fromBlock = mode == 101 || mode == 102;
      // Modes 10 and 101 pair M8 with index 0, 11 and 102 pair M9 with index 1. The 100s start
      // from the block's matrix and scale 2.2 by its factor.
      const QonERawMatrixItem* e = entry(mode == 10 || mode == 101 ? 8 : 9);
      if (!e) return kFail;
      times(fromBlock ? blockMatrix : QonZMatrix3::Identity, *e);
      g = fromBlock ? factor * 2.2 : 2.2;
      idx = mode == 10 || mode == 101 ? 0 : 1;
      break;
    }
    case 12:
    case 103: {
      const QonERawMatrixItem* e = entry(10);
      if (!e) return kFail;
      // Both modes take M10 as it is and keep gamma 2.2; even 103 ignores the block's matrix and
      // factor.
      m = e->matrix;
      idx = 2;
      break;
    }
    case 500:
    case 501:
    case 502:
    case 503:
    case 504:
    case 505:
      // Modes 500..505 select M2..M7, with index 0 for even modes and 1 for odd: 503 gives M5 and
      // index 1. An unset entry is no failure and leaves the defaults.
      if (const QonERawMatrixItem* e = entry(mode - 498)) {
        times(QonZMatrix3::Identity, *e);
        idx = (mode - 500) % 2;
      }
      break;
    default:
      return kFail;
  }
  if (matrix) *matrix = m;
  if (gamma) *gamma = g;
  if (index) *index = idx;
  return 0;
}

bool AreVectorTriplesDifferent(const double a[3][3], const double b[3][3]) {
  for (int k = 0; k < 3; ++k)
    if (!IsNearVector3(a[k], b[k])) return true;
  return false;
}

void ClearCurve(QonZSplineCurve& curve) { curve.SetPoints(nullptr, 0, true); }

// A single point counts as no curve.
bool HasCurvePoints(const QonZSplineCurve& curve) { return curve.GetCount() >= 2; }

bool AreCurvesDifferent(const QonZSplineCurve& a, const QonZSplineCurve& b) { return !a.IsEqual(b); }

// The counts are in points of two values each, so a count of 3 compares six values, in order.
// Equal counts of zero or less match whatever the pointers are.
bool ArePixelListsEqual(int32_t countA, const uint16_t* a, int32_t countB, const uint16_t* b) {
  if (countA != countB) return false;
  if (countA <= 0) return true;
  // With a positive count, a null list equals only another null list.
  if (!a || !b) return a == b;
  for (int32_t i = 0; i < 2 * countA; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Gives back the same pointer or null, so callers can test the result directly; a null node is
// accepted.
QonEImageServer* AsGPInput(QonEImageServer* node) { return node && node->GetClassId() == 451 ? node : nullptr; }

int32_t DistortionEdgeKind(int32_t a) { return a == 1 ? 4 : 2; }

// 0 gives 2, 2 gives 5, and any other value, 1 included, gives 3.
int32_t DistortionInterpolationKind(int32_t b) { return b == 0 ? 2 : b == 2 ? 5 : 3; }
