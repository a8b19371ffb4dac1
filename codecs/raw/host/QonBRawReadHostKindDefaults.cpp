// Camera develop defaults per raw kind, for the readers that leave the
// conversion of the parameters to the dispatcher.
//
// Reference values are 8-bit and decoded with the kind's gamma exponent g:
// pw(v, g) = (v / 255)^g. Channels are 0 blue, 1 green, 2 red; gain 1 is the
// red gain and gain 2 the blue gain. q(x) truncates toward zero.
#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSpline.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace {

constexpr int32_t kKeep = INT32_MIN;  // field left as it is
constexpr int32_t kTop = 4087;

double Pw(double v, double g) { return std::pow(v / 255.0, g); }

// Truncation toward zero, saturated to 32 bits (a zero exposure gives an
// infinite level); NaN gives 0.
int32_t Q(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

enum class Levels { kPlain, kReference, kNone, kFixed4087 };
enum class Matrix { kLeave, kNone, kFixed, kFixedTransposed, kFixedOver255, kFixedKeepCount, kFitted };

using LinRow = uint8_t[6];  // x0, x1, x2, y0, y1, y2

constexpr LinRow kLin30[] = {{34, 33, 35, 21, 23, 23}, {94, 93, 92, 112, 113, 113},
                             {137, 136, 135, 159, 160, 160}, {185, 187, 187, 204, 206, 206}};
constexpr LinRow kLin60[] = {{52, 51, 52, 27, 27, 29},       {85, 85, 85, 73, 75, 75},
                             {121, 121, 121, 128, 128, 128}, {159, 159, 159, 175, 175, 176},
                             {200, 200, 200, 212, 212, 213}, {235, 235, 237, 235, 235, 237},
                             {250, 250, 252, 240, 242, 242}};
constexpr LinRow kLin80[] = {{64, 64, 64, 30, 30, 30},       {89, 89, 89, 75, 75, 75},
                             {126, 126, 124, 128, 128, 128}, {162, 162, 160, 176, 176, 176},
                             {200, 200, 196, 212, 212, 212}, {237, 237, 238, 237, 237, 237}};
constexpr LinRow kLin90[] = {{106, 100, 106, 50, 47, 50}, {249, 238, 237, 249, 238, 237}};
constexpr LinRow kLin100[] = {{87, 85, 80, 31, 31, 31},       {92, 90, 87, 39, 39, 39},
                              {97, 95, 91, 47, 47, 47},       {106, 105, 98, 60, 60, 60},
                              {115, 113, 110, 73, 73, 73},    {128, 125, 123, 91, 91, 91},
                              {146, 146, 143, 119, 119, 119}, {166, 167, 162, 141, 141, 141},
                              {184, 183, 181, 157, 157, 157}, {221, 221, 221, 221, 221, 221}};

constexpr double kMatrix21[9] = {1.441, -0.271, 0.029, -0.456, 1.343, -0.57, 0.015, -0.072, 1.541};
constexpr double kMatrix40[9] = {1.92, -0.55, -0.16, -0.88, 1.71, -0.29, -0.04, -0.16, 1.45};
constexpr double kMatrix41[9] = {1.2976, -0.1125, -0.0202, -0.1976, 1.2135, -0.7581, -0.0999, -0.101, 1.7783};
constexpr double kMatrix50[9] = {1.4, -0.2, -0.2, -0.2, 1.4, -0.2, -0.2, -0.2, 1.4};
constexpr double kMatrix51[9] = {2.257, -1.225, -0.032, -0.33, 1.594, -0.263, 0.293, -1.746, 2.453};  // transposed
constexpr double kMatrix70[9] = {391, -78, 27, -110, 368, -178, -25, -34, 407};                      // / 255

struct KindRow {
  int32_t kind;
  Levels levels;
  double M;                 // level scale
  double g;                 // gamma exponent of the 8-bit constants
  int16_t p[3];             // reference-normalised levels: patch values
  int16_t r[3];             //   and their white references (one is 265)
  int32_t white;            // white levels, or kKeep
  const LinRow* lin;        // linearisation rows
  int32_t linCount;         // N, or kKeep
  Matrix matrix;
  const double* fixed;      // the fixed matrix, row by row
  int32_t demosaicA;        // demosaic value a, or kKeep (method and variant are 0)
  int32_t demosaicFlag;     // or kKeep
  int32_t dark;             // dark-level method
  int32_t sharpCount;       // how many of s1..s7 are set
  int32_t sharp[7];
  int32_t fine;             // fine flag, or kKeep
  int32_t sw1[2];           // first-switch values 1 and 2, or kKeep
  int32_t sw2[2];           // second-switch values 1 and 2, or kKeep
  double gamma;
  int32_t outputFlag;       // 0, 1 or kKeep
};

// clang-format off
constexpr KindRow kRows[] = {
  {21, Levels::kPlain, 32767, 0, {}, {}, 32767, nullptr, 0, Matrix::kFixed, kMatrix21,
   50, 0, 3, 7, {768, 3, 2, 4, 0, 64, 200}, 0, {0, 0}, {0, 0}, 2.2, 0},
  {30, Levels::kReference, 65535, 1.8, {185, 214, 166}, {243, 244, 244}, kKeep, kLin30, 4, Matrix::kFitted, nullptr,
   kKeep, kKeep, 3, 2, {128, 7}, kKeep, {150, 20}, {128, 40}, 1.8, kKeep},
  {40, Levels::kPlain, 65535, 0, {}, {}, 65535, nullptr, 0, Matrix::kFixed, kMatrix40,
   kKeep, kKeep, 3, 2, {0, 3}, kKeep, {0, 30}, {128, 40}, 2.2, 0},
  {41, Levels::kPlain, 4095, 0, {}, {}, 3965, nullptr, 0, Matrix::kFixed, kMatrix41,
   kKeep, kKeep, 3, 2, {128, 3}, kKeep, {0, 30}, {128, 40}, 2.2, 0},
  {50, Levels::kReference, 65535, 2.1, {135, 150, 179}, {225, 246, 265}, kKeep, nullptr, kKeep,
   Matrix::kFixedKeepCount, kMatrix50, kKeep, kKeep, 2, 0, {}, kKeep, {kKeep, kKeep}, {kKeep, kKeep}, 2.1, kKeep},
  {51, Levels::kPlain, 4095, 0, {}, {}, 4095, nullptr, 0, Matrix::kFixedTransposed, kMatrix51,
   300, 1, 3, 2, {0, 3}, kKeep, {0, 30}, {0, 40}, 2.2, 0},
  {60, Levels::kReference, 16383, 2.2, {142, 220, 223}, {235, 235, 237}, kKeep, kLin60, 7, Matrix::kFitted, nullptr,
   kKeep, kKeep, 3, 2, {128, 3}, kKeep, {100, 30}, {128, 40}, 2.2, 0},
  {70, Levels::kPlain, 4095, 0, {}, {}, 4095, nullptr, 0, Matrix::kFixedOver255, kMatrix70,
   kKeep, kKeep, 3, 2, {64, 3}, kKeep, {100, 30}, {128, 40}, 2.2, 0},
  {72, Levels::kPlain, 4096, 0, {}, {}, kKeep, nullptr, 0, Matrix::kNone, nullptr,
   kKeep, kKeep, 3, 2, {75, 5}, kKeep, {100, 30}, {128, 40}, 2.2, 0},
  {73, Levels::kPlain, 4096, 0, {}, {}, kKeep, nullptr, 0, Matrix::kNone, nullptr,
   kKeep, kKeep, 3, 2, {75, 5}, kKeep, {100, 30}, {128, 40}, 2.2, 0},
  {74, Levels::kPlain, 4095, 0, {}, {}, 4095, nullptr, 0, Matrix::kFixedOver255, kMatrix70,
   kKeep, kKeep, 3, 2, {64, 3}, kKeep, {100, 30}, {128, 40}, 2.2, 0},
  {80, Levels::kReference, 3967, 2.2, {227, 243, 162}, {237, 237, 237}, 3711, kLin80, 6, Matrix::kFitted, nullptr,
   kKeep, kKeep, 3, 2, {128, 5}, kKeep, {100, 30}, {128, 40}, 2.2, 0},
  {90, Levels::kReference, 32767, 2.2, {234, 243, 223}, {249, 238, 237}, 32384, kLin90, 2, Matrix::kFitted, nullptr,
   kKeep, kKeep, 3, 2, {140, 5}, kKeep, {100, 64}, {144, 50}, 2.2, kKeep},
  {100, Levels::kReference, 32767, 2.2, {162, 185, 142}, {222, 222, 222}, kKeep, kLin100, 10, Matrix::kNone, nullptr,
   kKeep, kKeep, 3, 2, {0, 5}, kKeep, {144, 30}, {128, 50}, 2.2, kKeep},
  {101, Levels::kReference, 32767, 2.2, {146, 190, 155}, {222, 222, 222}, kKeep, kLin100, 10, Matrix::kNone, nullptr,
   kKeep, kKeep, 3, 2, {0, 5}, kKeep, {144, 30}, {128, 50}, 2.2, kKeep},
  {200, Levels::kNone, 0, 0, {}, {}, 1023, nullptr, 0, Matrix::kFixed, kMatrix41,
   kKeep, 1, 3, 7, {346, 3, 32, 112, 0, 64, 200}, 0, {0, 0}, {0, 0}, 2.2, 1},
  {1000, Levels::kFixed4087, 0, 0, {}, {}, kKeep, nullptr, kKeep, Matrix::kLeave, nullptr,
   kKeep, kKeep, 3, 0, {}, kKeep, {kKeep, kKeep}, {kKeep, kKeep}, 2.2, kKeep},
};
// clang-format on

// Fitted colour matrices: three patch colours (rows) wanted and as the
// camera sees them.
using Patch = uint8_t[3];

struct Kind30Preset {
  Patch wanted[3];
  Patch camera[3];
};
constexpr Kind30Preset kPreset30 = {{{173, 77, 44}, {80, 162, 74}, {33, 44, 214}},
                                    {{137, 81, 50}, {94, 140, 95}, {62, 61, 170}}};
constexpr double kScale30 = 0.8873873873873874;

// A grey patch and a ring of coloured patches: preset i is made of grey,
// patch i and patch i + 1 (the last preset wraps round to patch 0).
struct PatchRing {
  Patch greyWanted, greyCamera;
  int32_t count;
  Patch wanted[7];
  Patch camera[7];
};
constexpr PatchRing kRing60 = {{236, 236, 236}, {236, 236, 236}, 7,
                               {{147, 33, 50}, {190, 188, 111}, {97, 157, 64}, {80, 213, 221}, {152, 171, 206},
                                {45, 43, 194}, {144, 83, 201}},
                               {{135, 63, 49}, {188, 184, 135}, {111, 146, 96}, {114, 205, 222}, {152, 171, 200},
                                {46, 64, 178}, {136, 108, 189}}};
constexpr PatchRing kRing80 = {{236, 236, 236}, {236, 236, 236}, 6,
                               {{147, 33, 50}, {97, 157, 64}, {80, 213, 221}, {44, 148, 208}, {45, 43, 194},
                                {144, 83, 201}},
                               {{128, 82, 59}, {108, 137, 106}, {116, 183, 212}, {63, 106, 172}, {46, 53, 132},
                                {127, 104, 149}}};
constexpr PatchRing kRing90 = {{249, 238, 237}, {255, 245, 245}, 7,
                               {{136, 74, 68}, {255, 217, 129}, {112, 190, 110}, {122, 243, 255}, {163, 179, 250},
                                {86, 67, 232}, {147, 86, 252}},
                               {{135, 95, 89}, {246, 217, 180}, {165, 186, 154}, {195, 236, 248}, {190, 198, 228},
                                {103, 115, 195}, {151, 139, 211}}};

QonZMatrix3 PatchMatrix(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2, double g) {
  const uint8_t* rows[3] = {row0, row1, row2};
  QonZMatrix3 m;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) m.m[3 * k + j] = Pw(rows[k][j], g);
  return m;
}

// Slot i = inverse(B) x A, slot 16 + i = inverse(B).
void SetFittedPreset(QonFDevelopParam& r, int32_t i, const QonZMatrix3& a, const QonZMatrix3& b) {
  QonZMatrix3 inverse;
  if (b.Invert(inverse) != 0) inverse = QonZMatrix3::Zero;
  a.Multiply(r.colourMatrix[i], inverse);
  r.selectMatrix[i] = inverse;
}

void SetRingPresets(QonFDevelopParam& r, const PatchRing& ring, double g) {
  for (int32_t i = 0; i < ring.count; ++i) {
    const int32_t next = (i + 1) % ring.count;
    SetFittedPreset(r, i, PatchMatrix(ring.greyWanted, ring.wanted[i], ring.wanted[next], g),
                    PatchMatrix(ring.greyCamera, ring.camera[i], ring.camera[next], g));
  }
  r.matrixCount = ring.count;
}

void SetMatrices(QonFDevelopParam& r, const KindRow& row) {
  QonZMatrix3 m;
  if (row.fixed) std::copy(row.fixed, row.fixed + 9, m.m);
  switch (row.matrix) {
    case Matrix::kLeave:
      return;
    case Matrix::kNone:
      r.matrixCount = 0;
      return;
    case Matrix::kFixedTransposed:
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) m.m[3 * k + j] = row.fixed[3 * j + k];
      break;
    case Matrix::kFixedOver255:
      m = QonZMatrix3::Scale(m, 1.0 / 255.0);
      break;
    case Matrix::kFitted:
      if (row.kind == 30) {
        const Kind30Preset& p = kPreset30;
        SetFittedPreset(r, 0, PatchMatrix(p.wanted[0], p.wanted[1], p.wanted[2], row.g),
                        PatchMatrix(p.camera[0], p.camera[1], p.camera[2], row.g));
        r.colourMatrix[0] = QonZMatrix3::Scale(r.colourMatrix[0], kScale30);
        r.matrixCount = 1;
      } else {
        SetRingPresets(r, row.kind == 60 ? kRing60 : row.kind == 80 ? kRing80 : kRing90, row.g);
      }
      return;
    default:
      break;
  }
  r.colourMatrix[0] = m;
  if (row.matrix != Matrix::kFixedKeepCount) r.matrixCount = 1;
}

void SetLevels(QonFDevelopParam& r, const KindRow& row, double e, double g1, double g2) {
  const double d[3] = {g2, 1.0, g1};
  switch (row.levels) {
    case Levels::kPlain: {
      const double m = row.M / e;
      r.inputScale[0] = Q(m / g2);
      r.inputScale[1] = Q(m);
      r.inputScale[2] = Q(m / g1);
      break;
    }
    case Levels::kReference:
      for (int c = 0; c < 3; ++c) r.inputScale[c] = Q(Pw(row.p[c], row.g) * row.M / Pw(row.r[c], row.g) / e / d[c]);
      break;
    case Levels::kFixed4087:
      for (int c = 0; c < 3; ++c) r.inputScale[c] = kTop;
      break;
    case Levels::kNone:
      return;  // black and channel levels stay
  }
  for (int c = 0; c < 3; ++c) r.black[c] = 0;
}

void SetLinearisation(QonFDevelopParam& r, const KindRow& row) {
  if (row.linCount == kKeep) return;
  r.linPointCount = row.linCount;
  for (int32_t i = 0; i < row.linCount; ++i)
    for (int c = 0; c < 3; ++c) {
      r.linPoints[c][i].input = Q(Pw(row.lin[i][c], row.g) * kTop);
      r.linPoints[c][i].output = Q(Pw(row.lin[i][3 + c], row.g) * kTop);
    }
}

void SetRemaining(QonFDevelopParam& r, const KindRow& row) {
  r.demosaicMethod = 0;
  if (row.demosaicA != kKeep) r.demosaicParam = row.demosaicA;
  if (row.demosaicFlag != kKeep) r.rdFlag = static_cast<uint8_t>(row.demosaicFlag);
  r.refineCount = 0;
  r.nrStrength = row.dark;
  int32_t* sharp[7] = {&r.sharpOutStrength,    &r.sharpOutParam1,     &r.sharpOutMode,       &r.smartSharpParam[0],
                       &r.smartSharpParam[1], &r.smartSharpParam[2], &r.smartSharpParam[3]};
  for (int32_t i = 0; i < row.sharpCount; ++i) *sharp[i] = row.sharp[i];
  if (row.fine != kKeep) r.lumaSharpenOn = static_cast<uint8_t>(row.fine);
  if (row.sw1[0] != kKeep) {
    r.noiseCutStrength = row.sw1[0];
    r.noiseCutParam[0] = row.sw1[1];
  }
  if (row.sw2[0] != kKeep) {
    r.noiseCutParam[2] = row.sw2[0];
    r.noiseCutParam[3] = row.sw2[1];
  }
  for (int c = 0; c < 3; ++c) r.outGammaValue[c] = row.gamma;
  if (row.outputFlag != kKeep) r.highlightHalve = static_cast<uint8_t>(row.outputFlag);
  if (row.white != kKeep)
    for (int c = 0; c < 3; ++c) r.saturation[c] = row.white;
  r.sharpRawStrength = 0;
}

// A smooth curve through five control points sampled into the three tone
// tables, then raised in place to the power 2.2 on a 1 / 2.2 grid.
void SetCheezToneTables(QonFDevelopParam& r) {
  const double cx[5] = {0, 32, 128, 240, 255};
  const double cy[5] = {0, 20, 128, 240, 255};
  double x[5], y[5];
  for (int i = 0; i < 5; ++i) {
    x[i] = cx[i] * kTop / 255.0;
    y[i] = cy[i] / 255.0;
  }
  QonZSpline spline;
  QonZVector2 p;
  if (spline.SetPoints(5, x, y, 1.0, kTop) > 0 && spline.GetFirstPoint(p, nullptr, nullptr)) {
    do {
      if (p.x >= 0.0 && p.x <= kTop) {
        const int32_t v = std::clamp(Q(std::clamp(p.y, 0.0, 1.0) * kTop), 0, kTop);
        for (int c = 0; c < 3; ++c) r.outCurveTable[c][Q(p.x)] = static_cast<uint16_t>(v);
      }
    } while (spline.GetNextPoint(p, nullptr, nullptr));
  }
  // Index i >= k for every k, so each entry is read before it is replaced.
  for (int c = 0; c < 3; ++c) {
    uint16_t* t = r.outCurveTable[c];
    for (int32_t k = 0; k <= kTop; ++k) {
      const int32_t i = std::clamp(Q(std::pow(k / double(kTop), 1.0 / 2.2) * kTop), 0, kTop);
      t[k] = static_cast<uint16_t>(std::clamp(Q(std::pow(t[i] / double(kTop), 2.2) * kTop), 0, kTop));
    }
  }
  r.outCurveOn = 0;
}

// Shading gains of kinds 100 and 101, 32 points per channel. The leading
// points and the last point of each table are the camera's; the points
// between were made for this program, not measured: x evenly spaced up to
// the last point, y rising smoothly from the last leading point, continuing
// its slope and bending up to the last point as u^3.
struct ShadingPoint {
  double x, y;
};
struct ShadingShape {
  int32_t lead;
  ShadingPoint first[4];
  ShadingPoint last;
};
constexpr ShadingShape kShading100[3] = {
    {4, {{0.0108, 1.0}, {0.035, 1.0031}, {0.0658, 1.0082}, {0.0976, 1.0166}}, {0.9893, 4.0282}},
    {1, {{0.0108, 1.0}}, {0.9892, 4.239}},
    {1, {{0.0108, 1.0}}, {0.9893, 4.5435}}};
constexpr ShadingShape kShading101[3] = {{1, {{0.0108, 1.0}}, {0.9893, 2.3142}},
                                         {1, {{0.0108, 1.0}}, {0.9907, 2.4315}},
                                         {1, {{0.0108, 1.0}}, {0.9922, 2.7227}}};

void SetShading(QonFDevelopParam& r, const ShadingShape* shapes) {
  constexpr int32_t n = 32;
  for (int c = 0; c < 3; ++c) {
    const ShadingShape& s = shapes[c];
    QonZVector2* out = r.stParam.points[c];
    for (int32_t j = 0; j < s.lead; ++j) out[j] = {s.first[j].x, s.first[j].y};
    const ShadingPoint k = s.first[s.lead - 1];
    const double slope = s.lead > 1 ? (k.y - s.first[s.lead - 2].y) / (k.x - s.first[s.lead - 2].x) : 0.0;
    const double span = s.last.x - k.x;
    const double bend = s.last.y - k.y - slope * span;
    for (int32_t j = s.lead; j < n - 1; ++j) {
      const double u = double(j - (s.lead - 1)) / (n - s.lead);
      out[j] = {k.x + span * u, k.y + slope * span * u + bend * u * u * u};
    }
    out[n - 1] = {s.last.x, s.last.y};
    r.stParam.count[c] = n;
  }
}

// Kind 200: each channel's linearisation curve goes through the origin, the
// black point at 0 (given twice) and the end point 1023.
void SetBlackPointCurves(QonFDevelopParam& r) {
  QonZSplineCurveSet3 set;
  // Range and percent first: the points are scaled by them.
  SetCurveRangeAndGains(set, 100.0, 1023.0, 1.0, 1.0, 1.0);
  const QonZVector2 points[3] = {{0, 0}, {0, 0}, {1023, 1023}};
  if (SetCurveSetPoints(set, points, 3, points, 3, points, 3) == 0)
    for (int c = 0; c < 3; ++c) r.toneCurve[c] = set.curves[c];
  r.curveRange = set.range;
  r.curvePercent = set.scale;
  for (int c = 0; c < 3; ++c) r.curveGain[c] = set.gains[c];
}

const KindRow* FindRow(int32_t kind) {
  for (const KindRow& row : kRows)
    if (row.kind == kind) return &row;
  return nullptr;
}

}  // namespace

int16_t QonBRawReadHost::SetKindDefaults(QonFDevelopParam* record, double exposure, double gain1, double gain2,
                                         int32_t kind) {
  if (!record) return kStatusFailure;
  QonFDevelopParam& r = *record;
  r.gainRed = gain1;
  r.gainBlue = gain2;
  r.gainAll = exposure;
  const KindRow* row = FindRow(kind);
  if (!row) return kStatusFailure;

  // The Olympus kind's levels see its own white-balance bias.
  const double g1 = kind == 60 ? gain1 * 1.588 : gain1;
  const double g2 = kind == 60 ? gain2 * 0.646 : gain2;
  SetLevels(r, *row, exposure, g1, g2);
  SetLinearisation(r, *row);
  SetMatrices(r, *row);
  SetRemaining(r, *row);

  switch (kind) {
    case 21:
      r.outCurveOn = 0;
      r.gammaAValue = r.gammaBValue = 1.0;
      break;
    case 60:
      r.dgcParam = 0;
      r.gammaAValue = r.gammaBValue = 1.0;
      break;
    case 80:
      r.tmcParam.mode = 1;
      r.tmcParam.coefficient = 25;
      break;
    case 90:
      SetCheezToneTables(r);
      break;
    case 100:
    case 101:
      SetShading(r, kind == 100 ? kShading100 : kShading101);
      r.rsScale[0] = 0.997;
      r.rsScale[1] = 1.004;
      break;
    case 200:
      SetBlackPointCurves(r);
      r.gainRed = gain1;
      r.gainBlue = gain2;
      r.gainAll = exposure;
      break;
    default:
      break;
  }
  return 0;
}
