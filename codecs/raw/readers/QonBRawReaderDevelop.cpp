// Camera develop defaults of the raw line readers.
#include "codecs/raw/readers/QonBRawReaderDevelop.h"

#include <cmath>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace {

using Family = QonBRawDevelopFamily;

// Turns the user's choices into final numbers by mode: a mode may mean neutral values, the user's
// own, the camera's, or both multiplied. PrepareCameraDevelop works on a copy of the parameters,
// resolves one group after another and stores the results back in that copy. It then fills the
// record's fields directly, and the parameter block's own conversion runs last, so it sees the
// resolved values.
struct ColourBlock {
  int32_t v1, v2, v3;
  uint8_t v4;
  bool hasV5V6;
  int32_t v5, v6, v7, v8, v9;
};

// Values stand in field order, and PrepareCameraDevelop copies them by position into the record.
// Where hasV5V6 is false, v5 and v6 are placeholders and the record keeps its own values for those
// two fields.
constexpr ColourBlock kPlainBlock{0, 0, 100, 0, false, 0, 0, 0, 3, 1};
constexpr ColourBlock kOlympusBlock{0, 0, 300, 1, false, 0, 0, 0, 3, 1};
constexpr ColourBlock kMamiyaBlock{0, 4, 200, 1, true, 150, 0, 0, 3, 1};

// The matrix and colour-space index of a colour-matrix mode.
void ResolveMatrix(Family family, int32_t mode, const QonZMatrix3& w, const QonZMatrix3& camera, QonZMatrix3* out,
                   double* gamma, int32_t* space) {
  QonZMatrix3 product;
  camera.Multiply(product, w);  // W x camera
  *space = -1;
  // Modes 0 and 2 are settled before the family is looked at, so they mean the same for all
  // cameras and leave the caller's gamma and a space of -1.
  if (mode == 0) {
    *out = QonZMatrix3::Identity;
    return;
  }
  if (mode == 2) {
    *out = w;
    return;
  }
  // From here the user's gamma is replaced by 2.2; the other families keep it.
  if (family == Family::kMamiya) {
    *gamma = 2.2;
    if (mode == 101) {
      *out = product;
    } else {
      *out = camera;
      *space = 0;
    }
    return;
  }
  if (family == Family::kOlympus) {
    switch (mode) {
      case 11: *out = camera; *space = 1; return;
      case 12: *out = camera; *space = 2; return;
      case 100: case 101: *out = product; *space = 0; return;
      case 102: *out = product; *space = 1; return;
      case 103: *out = product; *space = 2; return;
      // An unlisted mode falls back to the camera matrix with space 0.
      default: *out = camera; *space = 0; return;
    }
  }
  if (mode == 100 || mode == 101) {
    *out = product;
    return;
  }
  *out = camera;
  *space = 0;
}

void ResolveFilterLevels(const QonBRawCameraDevelop& camera, QonBRawReadParam& p) {
  int32_t q[9] = {};
  uint8_t automatic = 0;
  int32_t s10 = 0;
  const int32_t mode = p.GetSharpParam(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8], &s10);
  if (camera.family == Family::kMamiya) {
    // Modes 10, 11 and 101 keep the user's levels. Others get this fixed set as mode 10, while
    // q[1], q[7], q[8] and s10 pass through as read.
    if (mode < 10 || (mode >= 12 && mode != 101)) {
      q[0] = 128;
      q[2] = 16;
      q[3] = 96;
      q[4] = 0;
      q[5] = 64;
      q[6] = 1;
      automatic = 0;
      p.SetSharpParam(10, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8], &s10);
    }
  } else if (camera.family == Family::kOlympus) {
    if ((mode == 10 || mode == 11) && automatic) {
      // The old q[2] is saved because both new levels derive from it. With ISO 200, q[2] = 30 and
      // q[3] = 50 the results are 60 and 2 * (50 - 30) = 40. The 64-bit product avoids overflow
      // before the division.
      const int32_t q3 = q[2];
      q[2] = int32_t(int64_t(camera.isoSpeed) * q3 / 100);
      q[3] = 2 * (q[3] - q3);
      // Cleared so that the stored levels count as final and are not scaled again by this step.
      automatic = 0;
      p.SetSharpParam(mode, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8], &s10);
    }
  }
}

void WriteToneTables(const QonBRawCameraDevelop& camera, const QonBRawReadParam& p, QonFDevelopParam* r) {
  if (camera.family != Family::kOlympus) {
    r->outCurveOn = 0;
    return;
  }
  int32_t count = 0;
  const uint16_t* table = GetOlympusToneCurveTable(&count, nullptr, OlympusToneIndex(p.toneTableMode, camera.toneSetting));
  QonZVector2 points[1024];
  // Both axes are brought to 0..1: entry 1023 lands on x = 1, and a table value of 65535 on y = 1.
  for (int32_t i = 0; i < count && i < 1024; ++i) points[i] = QonZVector2{i / 1023.0, table[i] / 65535.0};
  QonZSplineCurve spline;
  spline.SetPoints(points, count < 1024 ? count : 1024, false);
  const int32_t last = QonFDevelopParam::kToneEntries - 1;
  for (int32_t j = 0; j <= last; ++j) {
    // The curve's output is scaled by the last index, not by 65535, so 1.0 becomes last. Adding
    // 0.5 before floor rounds to nearest, and the clamp keeps the cast to uint16_t in range.
    double v = std::floor(spline.EvaluateSmooth(double(j) / last, false) * last + 0.5);
    v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
    for (auto& t : r->outCurveTable) t[j] = uint16_t(v);
  }
  r->outCurveOn = 1;
}

}  // namespace

const double* MamiyaCameraMatrix() {
  // The transpose of the table the backs were measured with.
  static const double kTable[9] = {2.134545, -1.096463, -0.038083, -0.230441, 1.652633,
                                   -0.422192, 0.209964, -1.664493, 2.454529};
  // Built once, on the first call; the static array keeps the returned pointer valid for later
  // callers. Entry m[1] is kTable[3], -0.230441.
  static const double* const kMatrix = [] {
    static double m[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[3 * i + j] = kTable[3 * j + i];
    return m;
  }();
  return kMatrix;
}

// Selectors outside the listed ones, such as 3, hand back fileSetting unchanged and unchecked.
int32_t OlympusToneIndex(int32_t selector, int32_t fileSetting) {
  switch (selector) {
    case 0: case 10000: case 11000: case 20000: case 20001: case 20002: return 0;
    case 1: case 10001: case 11001: return 1;
    case 2: case 10002: case 11002: return 2;
    default: return fileSetting;
  }
}

int16_t PrepareCameraDevelop(const QonBRawCameraDevelop& camera, QonFDevelopParam* record,
                             const QonBRawReadParam* param, int32_t* flag) {
  // The copy takes all the changes below, so the caller's block stays as it was; a null param
  // starts from a default block.
  QonBRawReadParam p = param ? *param : QonBRawReadParam();
  // White balance.
  double r = 1.0, b = 1.0, g2 = 0.0, g3 = 0.0;
  // Mode 0 gives neutral gains, 2 keeps the user's, 3 multiplies them by the camera's (1.5 on a
  // camera gain of 2.0 gives 3.0), and other modes take the camera's alone.
  const int32_t wbMode = p.GetWBParam(&r, &b, &g2, &g3);
  if (wbMode == 0) {
    r = b = 1.0;
  } else if (wbMode == 3) {
    r *= camera.gains[0];
    b *= camera.gains[1];
  } else if (wbMode != 2) {
    r = camera.gains[0];
    b = camera.gains[1];
  }
  // Stored as mode 2, the one whose gains are taken as they stand, so the camera's gains are not
  // applied twice.
  p.SetWBParam(2, &r, &b, nullptr, nullptr);
  // Gain level.
  double g = 1.0;
  const int32_t gainMode = p.GetBrightnessParam(&g);
  if (gainMode == 0)
    g = 1.0;
  else if (gainMode == 3)
    g *= camera.gains[2];
  else if (gainMode != 2)
    g = camera.gains[2];
  p.SetBrightnessParam(2, &g);
  // Saturation.
  if (camera.family == Family::kMamiya) {
    int32_t level = 100, value = 0;
    double satMatrix[9];
    const int32_t satMode = p.GetSatParam(&level, satMatrix, &value);
    // Only the level and value go back; the matrix just read is dropped. Mode 0 forces the level
    // to 100.
    p.SetSatParam(2, satMode == 0 ? 100 : level, nullptr, value);
  }
  // Colour matrix.
  QonZMatrix3 w, cam, result;
  double gamma = 2.2;
  int32_t space = -1;
  const int32_t cmMode = p.GetCMParam(w.m, &gamma, &space);
  for (int i = 0; i < 9; ++i) cam.m[i] = camera.matrix[i];
  // Must run before the record is filled: it settles the gamma, which goes into the parameter copy
  // and later into outGammaValue, as well as the matrix and space.
  ResolveMatrix(camera.family, cmMode, w, cam, &result, &gamma, &space);
  p.SetCMParam(2, result.m, &gamma, nullptr);
  if (flag) *flag = space;
  ResolveFilterLevels(camera, p);

  // Without a record only this block is skipped; *flag is already set and the conversion below is
  // still called.
  if (record) {
    QonFDevelopParam& rec = *record;
    const double white = camera.white;
    for (int32_t& s : rec.saturation) s = camera.white;
    QonZSplineCurveSet3 set;
    set.scale = 100.0;
    set.range = white;
    const uint16_t* bl = camera.black;
    // The middle point holds the output at 0 up to the black level. Curves 0, 1 and 2 take black
    // entries 3, 1 and 0; entry 2 is not used.
    const QonZVector2 c0[3] = {{0, 0}, {double(bl[3]), 0}, {white, white}};
    const QonZVector2 c1[3] = {{0, 0}, {double(bl[1]), 0}, {white, white}};
    const QonZVector2 c2[3] = {{0, 0}, {double(bl[0]), 0}, {white, white}};
    SetCurveSetPoints(set, c0, 3, c1, 3, c2, 3);
    for (int i = 0; i < 3; ++i) {
      rec.toneCurve[i].SetPoints(set.curves[i].GetPoints(), set.curves[i].GetCount(), false);
      rec.curveGain[i] = 1.0;
    }
    rec.curvePercent = 100.0;
    rec.curveRange = white;
    rec.gainRed = r;
    rec.gainBlue = b;
    rec.gainAll = g;
    rec.black[0] = 0;
    const ColourBlock& cb = camera.family == Family::kMamiya    ? kMamiyaBlock
                            : camera.family == Family::kOlympus ? kOlympusBlock
                                                                : kPlainBlock;
    rec.sharpRawStrength = cb.v1;
    rec.demosaicMethod = cb.v2;
    rec.demosaicParam = cb.v3;
    rec.rdFlag = cb.v4;
    if (cb.hasV5V6) {
      rec.mv0DirParam = cb.v5;
      rec.mv0Param2 = cb.v6;
    }
    rec.refineCount = cb.v7;
    rec.nrStrength = cb.v8;
    rec.matrixCount = cb.v9;
    rec.colourMatrix[0] = result;
    rec.sharpOutStrength = 384;
    rec.sharpOutParam1 = 3;
    rec.sharpOutMode = 32;
    rec.smartSharpParam[0] = 112;
    rec.smartSharpParam[1] = 0;
    rec.smartSharpParam[2] = 64;
    rec.smartSharpParam[3] = 200;
    rec.lumaSharpenOn = 0;
    rec.smartSharpParam[4] = 0;
    rec.smartSharpParam[5] = 0;
    WriteToneTables(camera, p, &rec);
    for (double& gv : rec.outGammaValue) gv = gamma;
  }
  return p.SetToDevelopRecord(record);
}
