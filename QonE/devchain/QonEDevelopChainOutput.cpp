// The output stages of the develop chain.
#include "QonE/devchain/QonEDevelopChainOutput.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/colour/QonZcmsTransform.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/chain/QonEChainConversions.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/develop/QonEISFilter3DCM.h"
#include "QonE/develop/QonEISFilterCmsTransform.h"
#include "QonE/develop/QonEISFilterWarning.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilterBackEnd.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
// Reads as -1 once narrowed to int16_t, the same value the curve makers below return. The build
// stops at a stage result that is not 0.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// The dark level the raw stages subtract, in units of the full scale; the
// black point adds it to the user's black level.
double DarkLevelValue(const QonBRawReadParam& p) { return p.darkLevel; }

// Points (x_i, f(x_i)) for x_i = i / (n - 1).
template <class F>
int16_t SetSampled(QonZSplineCurve& curve, int32_t n, F f) {
  // n must be at least 2, or the division by n - 1 breaks; both curve makers check it first. With
  // n = 256 the step is 1/255 and the last point lies exactly at x = 1.
  std::vector<QonZVector2> pts(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / (n - 1);
    pts[static_cast<size_t>(i)] = QonZVector2{x, f(x)};
  }
  return curve.SetPoints(pts.data(), n, false);
}

// A curve at x as the user tone evaluates it; a curve that cannot describe
// a function (fewer than two points) is the identity.
double EvaluateUserCurve(QonZSplineCurve& c, int32_t smooth, double x) {
  if (c.GetCount() < 2) return x;
  // A curve of exactly two points goes to the linear evaluation even when smoothing is asked for.
  if (smooth != 0 && c.GetCount() != 2) return c.EvaluateSmooth(x, false);
  return c.EvaluateLinear(x, true);
}

QonEImageServer* NodeOf(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

// --- stored values --------------------------------------------------------

struct ColourMapValues {
  int32_t number = 0;
  QonZMatrix3 matrix;
  // The comparison takes 3x3 arrays, so the nine flat elements are unpacked first: m[5] lands in
  // a[1][2]. PlaceStage keeps the stage's node only while this holds and nothing upstream changed.
  bool operator==(const ColourMapValues& o) const {
    double a[3][3], b[3][3];
    for (int i = 0; i < 9; ++i) {
      a[i / 3][i % 3] = matrix.m[i];
      b[i / 3][i % 3] = o.matrix.m[i];
    }
    return number == o.number && !AreVectorTriplesDifferent(a, b);
  }
};

// The block carries gamma, tone curve, source white and contrast, so a change in one of them shows
// up here through the block's own comparison and gives a new back end node.
struct BackEndValues {
  QonZColorConversionBlock block;
  int32_t outputFormat = 32;
  QonZSplineCurve curves[4];  // master, first, second, third channel
  int32_t smooth[4] = {1, 1, 1, 1};
  int32_t black = 0;
  int32_t precision = 0;
  bool operator==(const BackEndValues& o) const {
    if (block != o.block || outputFormat != o.outputFormat || black != o.black || precision != o.precision)
      return false;
    for (int i = 0; i < 4; ++i)
      if (!curves[i].IsEqual(o.curves[i]) || smooth[i] != o.smooth[i]) return false;
    return true;
  }
};

// --- the stages -------------------------------------------------------------

// Colour inputs, 3-D colour map, saturation, block, back end and the image
// information, in one entry: they share the matrix and the block.
int16_t RunColourAndBackEnd(QonEDevelopChainBuild& b) {
  // The matrix is handed along through this entry. ComputeOutputColour yields it, the colour map
  // stage takes it over when there is one, saturation is multiplied into what is left, and the
  // block gets the result. Taking these steps in another order would apply the matrix twice or
  // lose the saturation.
  const QonEDevelopBuildInputs& in = b.Inputs();
  QonEDevelopOutputColour colour;
  if (ComputeOutputColour(&colour, in.param, in.record, in.exposureGains[0]) != 0) return kFail;
  // The source's levels: the stages before keep the source's scale, and
  // the white-balance gains must not be normalised away per channel.
  if (!in.source || !NodeOf(b.Tail())) return kFail;
  // The first level is the white of the colour map and of the tone parameters; all four go to the
  // back end as its source white.
  uint16_t levels[4] = {0, 0, 0, 0};
  in.source->GetMaxPixel(levels);
  QonZMatrix3 m = colour.matrix;

  // 3-D colour map.
  const int32_t n = in.param->colourMapNumber;
  QonZObjRef mapping;
  // A map number without a mapping object does not fail the build: the stage is left out and the
  // matrix stays with the block.
  if (n != 0 && GetEngine3DColorMap(&mapping, n) == 0 && mapping.object) {
    ColourMapValues v;
    v.number = n;
    v.matrix = m;
    auto* map = static_cast<QonZColor3DMapping*>(mapping.object);
    // One and a half times the source white, rounded down: 16383 gives 24574. The sum is formed in
    // 32 bits because three times a 16-bit level can exceed 65535.
    const int32_t level = (3 * int32_t{levels[0]}) / 2;
    const QonZMatrix3 stageMatrix = m;
    const int16_t st = b.PlaceStage(
        colourMapNode, MakeStageValues(v), [] { return new (std::nothrow) QonEISFilter3DCM(); },
        [&](QonEImageServerFilter* node) -> int16_t {
          // PlaceStage calls the setup before it returns, and only for a new node, so the locals
          // captured by reference are still alive here.
          auto* f = static_cast<QonEISFilter3DCM*>(node);
          f->SetMatrix(stageMatrix.m);
          f->SetMapping(map);
          f->SetLevel(level);
          return 0;
        });
    if (st != 0) return st;
    // This holds for a kept node too: it was built with a matrix that compared equal.
    m = QonZMatrix3::Identity;  // the stage applied it
  } else {
    // Dropping a held map counts as a change, so the back end is made new and connects to the node
    // before the map.
    b.DropStage(colourMapNode);
  }

  // With the colour map in place m is the identity here, so the block carries the saturation
  // alone, behind the map.
  if (ApplySaturation(&m, in.param, in.record) != 0) return kFail;

  // The block.
  QonZColorConversionBlock block;
  const QonZMatrix3 identity = QonZMatrix3::Identity;
  if (block.SetInputOutputMatrices(&identity, &m) != 0) return kFail;
  if (block.SetToneParams(colour.gamma, static_cast<double>(levels[0]), colour.toneCurve.GetCount(),
                          colour.toneCurve.GetPoints(), 100.0, 1.0, 1.0, 1.0) != 0)
    return kFail;
  if (block.SetCurveSet3(colour.hasCurveSet ? &colour.curveSet : nullptr) != 0) return kFail;
  if (block.SetExponent(colour.contrastGain) != 0) return kFail;
  if (block.SetCurveSet4(&colour.contrastSet) != 0) return kFail;

  // The user tone and the back end's own values.
  BackEndValues v;
  v.block = block;
  v.outputFormat = in.outputPixelFormat;
  // The call fills the black level, curves and smooth flags that take part in the comparison. Its
  // result decides further down whether the curves are used at all.
  const int32_t userTone =
      in.param->GetUserToneParam(&v.black, &v.curves[0], &v.smooth[0], &v.curves[1], &v.smooth[1], &v.curves[2],
                                 &v.smooth[2], &v.curves[3], &v.smooth[3]);
  v.precision = in.param->GetBackEndMode();
  // Any other format fails the build, so the setup below has only two cases to tell apart.
  if (v.outputFormat != 32 && v.outputFormat != 64) return kFail;

  const int32_t highlight[2] = {in.highlight[0], in.highlight[1]};
  const QonEDevelopBuildInputs* inputs = &in;
  const int16_t st = b.PlaceStage(
      backEndNode, MakeStageValues(v), [] { return new (std::nothrow) QonEImageServerFilterBackEnd(); },
      [&](QonEImageServerFilter* node) -> int16_t {
        auto* be = static_cast<QonEImageServerFilterBackEnd*>(node);
        be->SetHighlightParams(highlight[0], highlight[1]);
        if (be->SetDevelopState(&v.block) != 0) return kFail;
        if (v.precision == 1) be->SetTableScale(16);
        // Index 0 of the curves and flags is the master, so channel k sits at k + 1. The contrast
        // set goes first in the array and the user tone second.
        if (userTone == 1) {
          const int32_t channelSmooth[3] = {v.smooth[1], v.smooth[2], v.smooth[3]};
          QonZSplineCurveSet3 sets[2];
          sets[0] = colour.contrastSet;
          sets[1] = MakeUserToneSet(v.curves[0], v.smooth[0], &v.curves[1], channelSmooth);
          be->SetUserCurves(1.0, sets, 2);
        }
        // The output white follows the format: 64 has 16 bits per channel, 32 has 8.
        const uint16_t top = inputs->outputPixelFormat == 64 ? 65535 : 255;
        const uint16_t max[4] = {top, top, top, top};
        if (be->SetOutputFormat(inputs->outputPixelFormat) != 0) return kFail;
        if (be->SetMaxPixel(max) != 0) return kFail;
        return be->SetSourceWhite(levels);
      });
  if (st != 0) return st;

  // The chain's image information, on every build.
  QonEImageInfo* info = NodeOf(b.Tail())->GetImageInfo();
  if (!info) return kFail;
  if (info->SetColorSpace(colour.colourSpace) != 0) return kFail;
  if (info->SetDevelopState(&block) != 0) return kFail;
  const int32_t k = colour.colourSpace;
  // A colour space outside 0..2, such as the initial -1, clears the profile instead of failing.
  info->SetIccProfile(k >= 0 && k <= 2 ? GetIccProfileBuffer(k) : nullptr);
  return 0;
}

int16_t RunRotateMirror(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  // 1 is the upright EXIF orientation. It stands when the image's own orientation is not wanted or
  // there is no image information, so that only the requested one counts.
  int32_t o = 1;
  if (in.useImageOrientation) {
    if (QonEImageInfo* info = NodeOf(b.Tail())->GetImageInfo()) o = info->GetOrientation();
  }
  const int32_t r = ComposeExifOrientation(o, in.orientation);
  QonEStagePlacement how;
  // The change need not reach the upstream flag: the stages that follow in the table are made new
  // on every build in which they belong.
  how.keepChangeLocal = true;
  // Nothing to turn, so no node is spent on it. An image stored with 6 and a requested 8 cancel
  // out and end here.
  if (r == 1) {
    b.DropStage(rotateMirrorNode, how);
    return 0;
  }
  // Only 2 to 8 get past this check, since 1 has already returned.
  if (r < 1 || r > 8) return kFail;
  return b.PlaceStage(
      rotateMirrorNode, MakeStageValues(r), [] { return new (std::nothrow) QonEImageServerFilterRotateMirror(); },
      [r](QonEImageServerFilter* node) -> int16_t {
        return static_cast<QonEImageServerFilterRotateMirror*>(node)->SetOrientationCode(r) == 0 ? 0 : kFail;
      },
      how);
}

int16_t RunWarning(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  // One level left at -1 is enough to take the stage out.
  if (!in.WarningWanted()) {
    b.DropStage(warningNode);
    return 0;
  }
  QonEStagePlacement how;
  // No values are stored for this stage, so PlaceStage could not notice new levels; a kept node
  // would go on marking with the old ones.
  how.alwaysNew = true;
  const double first = in.warningLevels[0], second = in.warningLevels[1];
  return b.PlaceStage(
      warningNode, nullptr, [] { return new (std::nothrow) QonEISFilterWarning(); },
      [first, second](QonEImageServerFilter* node) -> int16_t {
        return static_cast<QonEISFilterWarning*>(node)->SetFactors(first, second, -1.0);
      },
      how);
}

int16_t RunColourTransform(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  if (!in.colourTransform.object) {
    b.DropStage(colourTransformNode);
    return 0;
  }
  // The transform works on 8-bit lines only.
  if (in.outputPixelFormat == 64) return kFail;
  QonEStagePlacement how;
  // As with the warning, no values are stored, so a replaced transform would go unnoticed if the
  // node were kept.
  how.alwaysNew = true;
  auto* transform = static_cast<QonZcmsTransform*>(in.colourTransform.object);
  return b.PlaceStage(
      colourTransformNode, nullptr, [] { return new (std::nothrow) QonEISFilterCmsTransform(); },
      [transform](QonEImageServerFilter* node) -> int16_t {
        return static_cast<QonEISFilterCmsTransform*>(node)->SetTransform(transform);
      },
      how);
}

int16_t RunFullSize(QonEDevelopChainBuild& b) {
  if (!b.Inputs().fullSize) {
    b.DropStage(fullSizeNode);
    return 0;
  }
  QonEStagePlacement how;
  // The stage has neither values nor a setup. While it is wanted, each successful build ends in a
  // new last node.
  how.alwaysNew = true;
  return b.PlaceStage(fullSizeNode, nullptr, [] { return new (std::nothrow) QonEISFilterFullSize(); }, nullptr, how);
}
}  // namespace

// --- generated curves ---------------------------------------------------------

int16_t MakeValueCurve(QonZSplineCurve& curve, int32_t n, double v) {
  // Written as a negated comparison so that NaN is refused as well.
  if (n < 2 || !(v > 0.0)) return -1;
  // A power curve: v = 2 takes 0.25 to 0.5, and v = 1 gives the straight line.
  return SetSampled(curve, n, [v](double x) { return std::pow(x, 1.0 / v); });
}

int16_t MakeContrastCurve(QonZSplineCurve& curve, int32_t n, double a, double b, double third) {
  // b must lie strictly inside 0..1 because both b and 1 - b are divisors below.
  if (n < 2 || !(a > 0.0) || !(b > 0.0 && b < 1.0) || !(third > 0.0)) return -1;
  const double e = std::pow(a, third);
  return SetSampled(curve, n, [e, b](double x) {
    // Two power arcs that meet at the pivot b, which maps to itself, as do 0 and 1. With a = 2, b
    // = 0.5 and third = 1, 0.25 falls to 0.125 and 0.75 rises to 0.875. With a = 1 the curve is
    // the straight line.
    if (x <= b) return b * std::pow(x / b, e);
    return 1.0 - (1.0 - b) * std::pow((1.0 - x) / (1.0 - b), e);
  });
}

// --- colour inputs ------------------------------------------------------------

int16_t ComputeOutputColour(QonEDevelopOutputColour* out, const QonBRawReadParam* param, const QonERawInfo* record,
                            double totalGain) {
  // On a failure further down, out may already be partly filled; the caller must not use it then.
  if (!out || !param) return kFail;
  double gamma = 1.0;
  int32_t space = -1;
  if (GetColorMatrixAndGamma(&out->matrix, &gamma, &space, param, record) != 0) return kFail;
  out->colourSpace = space;

  // Base tone curve and curve set.
  QonZSplineCurve t;
  QonZSplineCurveSet3 givenSet;
  const int32_t toneMethod = param->GetToneCurveParam(&t, &givenSet);
  out->hasCurveSet = false;
  // Gamma and a tone curve exclude each other: where a method brings a curve or a curve set, gamma
  // becomes 1, or the tone would be applied twice.
  switch (toneMethod) {
    case 0:
      ClearCurve(t);
      break;
    case 1:
      // Without a curve in the record the method falls back to method 0: empty curve, and the
      // gamma found with the matrix stays. A curve that is set but has fewer than two points fails
      // the build.
      if (!record || !record->toneCurve.set) {
        ClearCurve(t);
      } else {
        if (record->toneCurve.curve.GetCount() < 2) return kFail;
        t = record->toneCurve.curve;
        gamma = 1.0;
      }
      break;
    case 2:
      // The curve that GetToneCurveParam put into t is used as it is.
      gamma = 1.0;
      break;
    case 3:
      if (MakeValueCurve(t, 256, 1.0) != 0) return kFail;
      gamma = 1.0;
      break;
    case 10:
    case 11:
    case 12:
      if (!record) return kFail;
      out->hasCurveSet = true;
      // Methods 10 to 12 pick the record's sets 0 to 2, so 11 takes curveSet[1].
      out->curveSet = record->curveSet[toneMethod - 10].curves;
      ClearCurve(t);
      gamma = 1.0;
      break;
    case 13:
      out->hasCurveSet = true;
      out->curveSet = givenSet;
      ClearCurve(t);
      gamma = 1.0;
      break;
    default:
      return kFail;
  }
  out->gamma = gamma;

  // Black point: a knee at the user's black level plus the dark level.
  int32_t black = 0;
  param->GetUserToneParam(&black, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The user's level counts in thousandths of full scale: 10 adds 0.01 to the dark level.
  const double x = static_cast<uint16_t>(black) * 0.001 + DarkLevelValue(*param);
  if (x > 0.0) {
    // The knee moves with the exposure gain. For x = 0.01 and a gain of 2 it lies at 0.02 and puts
    // out 0.02 / 256, about 0.00008: what lies below is pressed close to black, and the rest
    // climbs to 1.
    const double y = std::clamp(x * totalGain, 0.0, 1.0);
    const QonZVector2 knee[3] = {{0.0, 0.0}, {y, y / 256.0}, {1.0, 1.0}};
    QonZSplineCurve k;
    if (k.SetPoints(knee, 3, false) != 0) return kFail;
    t = t.Compose(k);
  }
  out->toneCurve = t;

  // Contrast.
  double a = 1.0, c = 0.461, e = 1.0;
  const int32_t contrastMethod = param->GetContrastParam(&a, &c, &e, nullptr);
  // Cleared first, so that method 0 leaves an empty set and nothing remains from earlier use of
  // out.
  out->contrastSet = QonZSplineCurveSet3();
  if (contrastMethod == 0) {
    out->contrastGain = 1.0;
  } else if (contrastMethod == 2) {
    QonZSplineCurve cc;
    if (MakeContrastCurve(cc, 256, a, c, 1.0) != 0) return kFail;
    if (SetCurveSetPointsAll(out->contrastSet, cc.GetPoints(), cc.GetCount()) != 0) return kFail;
    // Zero has no reciprocal. For e = 2 the gain is 0.5.
    if (!(e != 0.0)) return kFail;
    out->contrastGain = 1.0 / e;
  } else {
    return kFail;
  }
  return 0;
}

int16_t ApplySaturation(QonZMatrix3* m, const QonBRawReadParam* param, const QonERawInfo* record) {
  if (!m || !param) return kFail;
  int32_t level = 100;
  QonZMatrix3 ms;
  const int32_t method = param->GetSatParam(&level, ms.m, nullptr);
  // X with the current matrix as Multiply's argument: M x X.
  auto apply = [m](const QonZMatrix3& x) {
    // The product goes to a temporary because m is still being read while it is formed.
    QonZMatrix3 r;
    x.Multiply(r, *m);
    *m = r;
  };
  switch (method) {
    case 0:
      return 0;
    case 2: {
      QonZMatrix3 s;
      // The level is a percentage: 100 gives a factor of 1, 150 gives 1.5.
      if (s.SetSaturation(level * 0.01) != 0) return kFail;
      apply(s);
      return 0;
    }
    case 3:
      apply(ms);
      return 0;
    case 30:
    case 31:
    case 32:
      // Methods 30 to 32 pick matrices 0 to 2. A missing record leaves the matrix as it is,
      // whereas the record's tone sets in ComputeOutputColour fail without one.
      apply(record ? record->furtherMatrix[method - 30].matrix : QonZMatrix3::Identity);
      return 0;
    default:
      return kFail;
  }
}

QonZSplineCurveSet3 MakeUserToneSet(const QonZSplineCurve& master, int32_t masterSmooth,
                                    const QonZSplineCurve channels[3], const int32_t channelSmooth[3]) {
  // Copied because the evaluation takes a curve it may modify, while the argument is const.
  QonZSplineCurve u = master;
  QonZVector2 m[256];
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    m[i] = QonZVector2{x, EvaluateUserCurve(u, masterSmooth, x)};
  }
  QonZSplineCurve tables[3];
  for (int k = 0; k < 3; ++k) {
    // A channel without a curve takes the master table directly.
    if (channels[k].GetCount() < 1) {
      tables[k].SetPoints(m, 256, false);
      continue;
    }
    QonZSplineCurve c = channels[k];
    QonZVector2 pts[256];
    for (int i = 0; i < 256; ++i) {
      // The channel curve acts first, and its result, rounded to the nearest of 256 steps, is the
      // index into the master table. An output of 0.5 becomes 127.5 + 0.5 = 128 and reads m[128].
      const double v = std::floor(EvaluateUserCurve(c, channelSmooth[k], m[i].x) * 255.0 + 0.5);
      // A smooth curve may overshoot 0..1; clamping before the cast keeps the index inside the
      // table.
      const int ci = static_cast<int>(std::clamp(v, 0.0, 255.0));
      pts[i] = QonZVector2{m[i].x, m[ci].y};
    }
    tables[k].SetPoints(pts, 256, false);
  }
  // Blue, green, red: the third, second and first channel tables.
  QonZSplineCurveSet3 set;
  set.curves[0] = tables[2];
  set.curves[1] = tables[1];
  set.curves[2] = tables[0];
  return set;
}

void AppendOutputStages(QonEDevelopStageTable& table) {
  // The order is the chain order, as each entry connects to the tail the one before left. The back
  // end must come first: it sets the output format, and the colour transform relies on its 8-bit
  // lines.
  table.push_back(MakeStageEntry(RunColourAndBackEnd));
  table.push_back(MakeStageEntry(RunRotateMirror));
  table.push_back(MakeStageEntry(RunWarning));
  table.push_back(MakeStageEntry(RunColourTransform));
  table.push_back(MakeStageEntry(RunFullSize));
}
