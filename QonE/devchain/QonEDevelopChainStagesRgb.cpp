// The RGB stages of the chain behind the residual gains: SmartSharp2 with
// point 9, vertical doubling, distortion with rotation and perspective and
// point 10, the zoom, and cache 3.
#include <algorithm>
#include <cmath>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "QonE/chain/QonEChainConversions.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopChainStagesParts.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISFilterSmartSharp2.h"
#include "QonE/geometry/QonEISFilter2xV.h"
#include "QonE/geometry/QonEISFilterDistortion.h"
#include "QonE/geometry/QonEISFilterFZoom.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using namespace qon_chain_stages;

namespace {

// Absolute tolerance, unlike NearRelative, so that angles around 0 can be compared. NaN is near
// nothing.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-10; }

// The grey that fills what the distortion's fit mode 3 leaves uncovered.
const uint16_t kGreyFill[3] = {737, 737, 737};

// Sharpening is a pair of nodes, a preprocess step and the filter reading its result, so both are
// dropped or placed together. It runs only in open mode 0 at full size; there, a method other than
// 0, 1 or 11 fails the build.
int16_t RunSharp(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  int32_t a[10] = {};
  uint8_t a8 = 0;
  const int32_t method =
      in.param->GetSharpParam(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a8, &a[8], &a[9], nullptr);
  if (in.openMode != 0 || in.shrinkFactor != 1 || method == 0) {
    b.DropStage(sharpPreNode);
    b.DropStage(sharpNode);
    return 0;
  }
  if (method == 1) {
    // Method 1 replaces the first parameter with a fixed value and keeps the others as read.
    a[0] = 400;
  } else if (method != 11) {
    return kFail;
  }
  QonESharpValues v;
  // Closes the gaps left by entries 1 and 7, which the filter does not take: values[1] comes from
  // a[2] and values[6] from a[8]. SetParam below relies on this order.
  const int32_t pick[8] = {0, 2, 3, 4, 5, 6, 8, 9};
  for (int i = 0; i < 8; ++i) v.values[i] = a[pick[i]];
  QonEStagePlacement pre;
  pre.timedKind = kTimedSharpPreprocess;
  // The preprocess node has no settings, so it gets default values and no setup. It has to be
  // placed first to become the tail that the filter reads.
  if (b.PlaceStage(sharpPreNode, MakeStageValuesBy(QonESharpValues{}), Maker<QonEISFilterSmartSharp2Preprocess>(),
                   nullptr, pre) != 0)
    return kFail;
  QonEStagePlacement main;
  main.timedKind = kTimedSharp;
  return b.PlaceStage(sharpNode, MakeStageValuesBy(v), Maker<QonEISFilterSmartSharp2>(),
                      SetupOf<QonEISFilterSmartSharp2>([v](QonEISFilterSmartSharp2* n) {
                        const int32_t* p = v.values;
                        return n->SetParam(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
                      }),
                      main);
}

// Asks the chain's source, not the tail, whether doubling is needed. A source that is null or of
// another class yields a null cast and drops the stage.
int16_t RunDoubleV(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  auto* bayer = dynamic_cast<QonEISInputBayerBase*>(in.source);
  if (!bayer || bayer->NeedsVerticalDoubling() != 1) {
    b.DropStage(doubleVNode);
    return 0;
  }
  // Mode 1 is for open mode 0 at full size, mode 0 for everything else.
  const QonEDoubleVValues v{in.openMode == 0 && in.shrinkFactor == 1 ? 1 : 0};
  return b.PlaceStage(doubleVNode, MakeStageValuesBy(v), Maker<QonEISFilter2xV>(),
                      SetupOf<QonEISFilter2xV>([v](QonEISFilter2xV* n) { return n->SetMode(v.mode); }));
}

// The fit mode of the block's fit value: 0 keeps the frame (2), 1 fills it
// (4), 2 keeps the frame with a grey fill (3).
int32_t FitModeOf(int32_t a) { return a == 2 ? 3 : DistortionEdgeKind(a); }

// The camera's two tables blended by t, sorted by x; false without both.
bool BlendTables(const QonERawTwoTableItem& item, double t, QonZSplineCurve* out) {
  const std::vector<QonZVector2>& t1 = item.tables[0];
  const std::vector<QonZVector2>& t2 = item.tables[1];
  if (!item.set || t1.empty() || t1.size() != t2.size()) return false;
  std::vector<QonZVector2> p(t1.size());
  // The weight t belongs to the first table: t = 0.25 with 0.2 and 0.4 gives 0.05 + 0.3 = 0.35.
  // Positions come from the first table alone, so entries are paired by index.
  for (size_t i = 0; i < t1.size(); ++i) p[i] = {t1[i].x, t * t1[i].y + (1.0 - t) * t2[i].y};
  std::stable_sort(p.begin(), p.end(), [](const QonZVector2& l, const QonZVector2& r) { return l.x < r.x; });
  return out->SetPoints(p.data(), static_cast<int32_t>(p.size()), false) == 0;
}

// The distortion stage's values; false when it is left out.
bool DistortionValues(const QonEDevelopChainBuild& b, QonEDistortionValues* v) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  int32_t a = 0, bi = 1;
  double factor = 1.0, c = 1.0, e = 0.0;
  QonZSplineCurve curve;
  int32_t method = in.param->GetDistParam(&factor, &curve, &a, &bi, &c, &e);
  // An alias: GetRotAffineParam writes straight into the values that will be stored.
  double* rot = v->rotation;
  const int32_t rotMode = in.param->GetRotAffineParam(&rot[0], &rot[1], &rot[2], &rot[3]);
  if (method == 10) {
    QonZSplineCurve blended;
    if (BlendTables(in.record->distortionTables, in.param->GetDistortionBlend(), &blended)) {
      curve = blended;
      method = 2;
    }
  }
  v->fitMode = FitModeOf(a);
  v->interpolation = DistortionInterpolationKind(bi);
  // The fourth value is passed to SetPerspective, but does not bring the stage into the chain by
  // itself.
  const bool rotation = !Near(rot[0], 0.0) || !Near(rot[1], 0.0) || !Near(rot[2], 0.0);
  // Rotation without distortion borrows the parameter form with a factor of 0, so the same node
  // can do the turning.
  if (method == 0 && rotMode != 0 && rotation) {
    method = 3;
    factor = 0.0;
    c = 0.0;
  }
  // Method 1 takes its curve from the source's image info and continues as method 2. If there is
  // none, the curve is emptied, so that one read from the parameters is not used in its place.
  if (method == 1) {
    QonEImageServer* tail = in.source;
    QonEImageInfo* info = tail ? tail->GetImageInfo() : nullptr;
    const QonZSplineCurve* cam = info ? info->GetToneCurve(-1.0) : nullptr;
    if (cam)
      curve = *cam;
    else
      curve.FreePoints();
    method = 2;
  }
  v->factor = factor;
  if (method == 2) {
    // A curve needs two points and a positive factor, unless rotation calls for the node anyway.
    // Failing that, the case is judged again below as method 3.
    if ((curve.GetCount() >= 2 && factor > 0) || rotation) {
      v->curveForm = true;
      v->curve = curve;
      return true;
    }
    method = 3;
  }
  // c = 0.5 with e = 0 counts as no distortion, so a factor of 1 with these values and no rotation
  // leaves the stage out.
  if (method == 3 && ((factor > 0 && (!Near(c, 0.5) || !Near(e, 0.0))) || rotation)) {
    v->curveForm = false;
    v->c = c;
    v->e = e;
    return true;
  }
  return false;
}

// Failure here is not passed on: a setup that does not succeed drops the stage and returns 0.
int16_t RunDistortion(QonEDevelopChainBuild& b) {
  QonEDistortionValues v;
  if (!DistortionValues(b, &v)) {
    b.DropStage(distortionNode);
    return 0;
  }
  auto values = MakeStageValuesBy(v);
  // The setup reads the curve through this pointer into the record, which `values` keeps alive
  // during PlaceStage.
  const auto* set = StageValuesOf<QonEDistortionValues>(values.get());
  QonZObjRef tail = b.Tail();
  QonEStagePlacement how;
  how.timedKind = kTimedDistortion;
  const int16_t st = b.PlaceStage(
      distortionNode, values, Maker<QonEISFilterDistortion>(),
      SetupOf<QonEISFilterDistortion>([set, tail](QonEISFilterDistortion* n) -> int16_t {
        // Each call runs only if the ones before returned 0, so the first failure is the one
        // reported. Connect has to precede the rotation, perspective and distortion calls.
        int16_t r = n->SetFitMode(set->fitMode);
        if (r == 0) r = n->SetInterpolation(set->interpolation);
        // Rotation, perspective and the mapping are set up against the source.
        if (r == 0) r = n->Connect(tail);
        if (r == 0) r = n->SetRotation(set->rotation[0]);
        if (r == 0) r = n->SetPerspective(set->rotation[1], set->rotation[2], set->rotation[3]);
        if (r == 0)
          r = set->curveForm ? n->SetDistortion(set->factor, &set->curve)
                             : n->SetDistortionParam(set->factor, set->c, set->e, 0.03);
        return r;
      }),
      how);
  // A stage that cannot be set up is left out; the chain goes on without it.
  if (st != 0) {
    b.DropStage(distortionNode);
    return 0;
  }
  // Set on the node in the slot after placement, outside the setup, so it does not depend on
  // whether the setup ran for this build.
  if (v.fitMode == 3) {
    auto* node = dynamic_cast<QonEISFilterDistortion*>(b.Node(distortionNode));
    if (node) node->SetFillPixel(kGreyFill);
  }
  return 0;
}

// A scale within a relative 1e-10 of 1 needs no node; the tail then passes through unchanged.
int16_t RunZoom(QonEDevelopChainBuild& b) {
  const double z = b.Inputs().param->GetOutputScale();
  if (NearRelative(z, 1.0)) {
    b.DropStage(fzoomNode);
    return 0;
  }
  const QonEZoomValues v{z};
  return b.PlaceStage(fzoomNode, MakeStageValuesBy(v), Maker<QonEISFilterFZoom>(),
                      SetupOf<QonEISFilterFZoom>([z](QonEISFilterFZoom* n) { return n->SetScale(z); }));
}

}  // namespace

bool QonESharpValues::Reuses(const QonESharpValues& s) const { return std::equal(values, values + 8, s.values); }

// The form, factor and modes must match exactly, while rotation has a small tolerance. Only the
// active form's data is compared, so a leftover c or e does not matter to a curve.
bool QonEDistortionValues::Reuses(const QonEDistortionValues& s) const {
  if (curveForm != s.curveForm || factor != s.factor || fitMode != s.fitMode || interpolation != s.interpolation)
    return false;
  for (int i = 0; i < 4; ++i)
    if (!Near(rotation[i], s.rotation[i])) return false;
  return curveForm ? curve.IsEqual(s.curve) : Near(c, s.c) && Near(e, s.e);
}

bool QonEZoomValues::Reuses(const QonEZoomValues& s) const { return NearRelative(factor, s.factor); }

// The order fixes what each stage reads: sharpening comes before the geometry, and the zoom works
// on the corrected image. Conditions of the points look at node slots, so each point stands behind
// the stage that fills its slot.
void AppendRgbStages(QonEDevelopStageTable& t) {
  t.push_back(MakeStageEntry(RunSharp));
  t.push_back(MakeThreadPointEntry(kAfterSharp, [](const QonEDevelopChainBuild& b) { return b.HasNode(sharpNode); }));
  t.push_back(MakeStageEntry(RunDoubleV));
  t.push_back(MakeStageEntry(RunDistortion));
  t.push_back(
      MakeThreadPointEntry(kAfter2xV, [](const QonEDevelopChainBuild& b) { return b.HasNode(doubleVNode); }));
  t.push_back(MakeStageEntry(RunZoom));
  t.push_back(MakeCacheEntry(2));
}
