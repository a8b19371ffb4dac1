// The raw-domain stages of the chain, on the mosaic before the demosaic:
// the four-colour demosaic, pipelining point 0, defects, green balance,
// point 1, cache 1, black offsets with pre-gains and linearisation,
// shading and lateral colour.
#include <cmath>
#include <limits>

#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopChainStagesParts.h"
#include "QonE/develop/QonEISDevelopNonlinear.h"
#include "QonE/rawstages/QonEISDevelopDefects.h"
#include "QonE/rawstages/QonEISDevelopDemosaic43A.h"
#include "QonE/rawstages/QonEISDevelopTMC.h"
#include "QonE/rawstages/QonEISFilterRB.h"
#include "QonE/rawstages/QonEISFilterShading.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using namespace qon_chain_stages;

namespace {

// The tolerance is absolute, so it suits offsets, shifts and gains from which 1.0 has been
// subtracted. NaN fails both comparisons and counts as not near zero.
bool NearZero(double v) { return v >= -1e-10 && v <= 1e-10; }

// Order matters: two lists with the same points in a different sequence compare as different, and
// the stage is then set up again.
bool SamePoints(const PixelPointList& a, const PixelPointList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int32_t i = 0; i < a.GetCount(); ++i)
    if (a.GetPoint(i).x != b.GetPoint(i).x || a.GetPoint(i).y != b.GetPoint(i).y) return false;
  return true;
}

// The node the chain reads of the four-colour demosaic. A new node is made
// on every build; the chain keeps reading the one it was built on while
// that one still reads from the source, so nodes behind it are reused.
struct Demosaic43AValues {
  // The node that RunDemosaic43A handed on as the tail. It can be older than the one in the node
  // slot, and the reference held here lets the next build find it.
  QonZObjRef inChain;
  // RunDemosaic43A compares sources itself, so a stored record never counts as equal.
  bool Reuses(const Demosaic43AValues&) const { return false; }
};

// Handles patterns 4 to 11; a missing tail gives -1 and leaves by the same early exit, so the code
// below can rely on a tail. The node slot receives the fresh node, while the values record and the
// tail receive the node that later stages read, which may be the previous one.
int16_t RunDemosaic43A(QonEDevelopChainBuild& b) {
  QonEImageServer* tail = static_cast<QonEImageServer*>(b.Tail().object);
  const int32_t pattern = tail ? tail->GetBayerPattern() : -1;
  if (pattern < 4 || pattern > 11) {
    // ClearSlot rather than DropStage, because emptying this slot must not touch the change flags.
    ClearSlot(b, kSlotDemosaic43A);
    return 0;
  }
  auto* node = new (std::nothrow) QonEISDevelopDemosaic43A();
  if (!node) return kFail;
  QonZObjRef fresh(node);
  if (node->Connect(b.Tail()) != 0) return kFail;
  QonZObjRef use = fresh;
  // The stored record has to be read before the slot is overwritten further down, since it is the
  // one link to the node of the previous build.
  if (const auto* rec = StageValuesOf<Demosaic43AValues>(b.StoredValues(kSlotDemosaic43A))) {
    auto* old = dynamic_cast<QonEImageServerFilter*>(static_cast<QonEImageServer*>(rec->inChain.object));
    // An old node that reads from another source would deliver the wrong image, so it is kept only
    // when its source is the very object that is the tail now.
    if (old && old->GetSource() == tail) use = rec->inChain;
  }
  b.State().nodes[kSlotDemosaic43A] = fresh;
  b.State().values[kSlotDemosaic43A] = MakeStageValuesBy(Demosaic43AValues{use});
  b.Tail() = use;
  return 0;
}

// The hot-pixel level of a method; -1 for a method without one.
int32_t HotPixelLevel(int32_t method) {
  static const int32_t kLevels[6] = {0, 11, 12, 22, 23, 33};
  return method >= 0 && method <= 5 ? kLevels[method] : -1;
}

// A correction set in the record replaces the hot-pixel parameters completely, method and all
// three values. The stage is placed when there is a defect list or a non-zero level, so a list
// alone keeps it in the chain at level 0.
int16_t RunDefects(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  const QonERawInfo& rec = *in.record;
  int32_t method = 0;
  double v[3] = {1.0, 0.0, 0.0};
  if (rec.defectCorrection.set) {
    method = rec.defectCorrection.mode;
    for (int i = 0; i < 3; ++i) v[i] = rec.defectCorrection.values[i];
  } else {
    method = in.param->GetHotPixelParam(&v[0], &v[1], &v[2]);
  }
  QonEDefectsValues now;
  const QonEDefectsValues* before = StageValuesOf<QonEDefectsValues>(b.StoredValues(defectsNode));
  now.level = HotPixelLevel(method);
  // An unlisted method, such as 6, is no failure: the level of the stored record stays in force,
  // or 0 when nothing is stored.
  if (now.level < 0) now.level = before ? before->level : 0;
  // With method 0 the values have no say, so the stored ones are carried over. If only the list
  // keeps the stage alive, a changed but inactive value then does not make Reuses fail.
  for (int i = 0; i < 3; ++i) now.values[i] = method == 0 && before ? before->values[i] : v[i];
  const bool wanted = !in.sourceIsRGB && in.openMode == 0 && in.shrinkFactor <= 2 &&
                      (rec.defectList.set || now.level != 0);
  if (!wanted) {
    b.DropStage(defectsNode);
    return 0;
  }
  if (rec.defectList.set) {
    now.list = rec.defectList.points;
    // The row index is built here, before the list is copied into the stored record and into the
    // setup. An empty list skips it, and a failure ends the build.
    if (now.list.GetCount() > 0 && now.list.SetPixelRowIndex() != 0) return kFail;
  }
  const QonEDefectsValues set = now;
  return b.PlaceStage(defectsNode, MakeStageValuesBy(now), Maker<QonEISDevelopDefects>(),
                      SetupOf<QonEISDevelopDefects>([set](QonEISDevelopDefects* n) -> int16_t {
                        // The list is passed by address from the copy captured in the closure, not
                        // from a local of RunDefects. An empty list goes in as null.
                        int16_t st = n->SetDefectList(set.list.GetCount() > 0 ? &set.list : nullptr);
                        if (st == 0) st = n->SetAutoDefectList(false);
                        if (st == 0) st = n->SetHotPixelParams(set.level, set.values[1], set.values[0], set.values[2]);
                        return st;
                      }));
}

// Runs only on a mosaic opened at full size. Method 0 drops the stage, method 1 takes the record's
// factors, method 2 takes those of the parameters, and another method fails the build instead of
// being skipped.
int16_t RunTmc(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  if (in.sourceIsRGB || in.openMode != 0 || in.shrinkFactor != 1) {
    b.DropStage(tmcNode);
    return 0;
  }
  int32_t kind = 0, first = 0, second = 0;
  const int32_t method = in.param->GetTmcParam(&kind, &first, &second);
  QonETmcValues now;
  if (method == 0) {
    b.DropStage(tmcNode);
    return 0;
  } else if (method == 1) {
    if (in.record->tmc.set) {
      now.first = in.record->tmc.first;
      now.second = in.record->tmc.second;
    }
  } else if (method == 2) {
    // Method 2 is accepted with kind 4 alone; another kind is a failure, not a reason to drop the
    // stage.
    if (kind != 4) return kFail;
    now.first = first;
    now.second = second;
  } else {
    return kFail;
  }
  // One positive factor is enough to keep the stage: 0 and 3 place it, 0 and 0 drop it.
  if (now.first <= 0 && now.second <= 0) {
    b.DropStage(tmcNode);
    return 0;
  }
  return b.PlaceStage(tmcNode, MakeStageValuesBy(now), Maker<QonEISDevelopTMC>(),
                      SetupOf<QonEISDevelopTMC>([now](QonEISDevelopTMC* n) { return n->SetFactors(now.first, now.second); }));
}

// Works out black offsets, pre-gains and linearisation curves, and places the stage if at least
// one of them has an effect. The values are stored even when the stage is dropped, because
// InsertResidualGainStage divides by the gains applied here.
int16_t RunNonlinear(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  const double dark = in.param->darkLevel;
  QonENonlinearValues now;
  // The dark level enters with its sign reversed and a weight per channel: -0.02 gives offsets of
  // 0.03, about 0.0133 and 0.02. A positive dark level gives negative offsets, which can cancel
  // part of the black level added next.
  now.offsets[0] = -1.5 * dark;
  now.offsets[1] = -(2.0 / 3.0) * dark;
  now.offsets[2] = -dark;
  if (in.record->blackLevelSet) {
    QonEImageServer* tail = static_cast<QonEImageServer*>(b.Tail().object);
    uint16_t level[4] = {0, 0, 0, 0};
    if (!tail || tail->GetMaxPixel(level) != 0) return kFail;
    // A white level of 0 leaves no scale for the black levels.
    if (level[0] == 0 || level[1] == 0 || level[2] == 0) return kFail;
    const uint16_t* k = in.record->blackLevels;
    // Black levels become fractions of the maximum pixel. The two arrays run in opposite channel
    // order, hence k[0] over level[2] and k[3] over level[0]; k[1] and k[2] are averaged for the
    // middle channel. Levels of 510 and 514 with a maximum of 4096 add 0.125.
    now.offsets[0] += double(k[0]) / level[2];
    now.offsets[1] += 0.5 * (double(k[1]) + double(k[2])) / level[1];
    now.offsets[2] += double(k[3]) / level[0];
  }
  for (double& o : now.offsets) {
    // Written as a negated comparison so that NaN also becomes 0, like a negative offset.
    if (!(o > 0.0)) o = 0.0;
    // Black at or above white leaves nothing to scale (a division by zero).
    if (!(o < 1.0)) return kFail;
  }
  // The modes choose how much gain is applied before the demosaic: 0 the full gain, 2 a stepped
  // one. With another mode, or an RGB source, the gains keep their initial values.
  if (!in.sourceIsRGB) {
    if (in.whiteBalancePreGainMode == 0) {
      now.gains[0] = in.whiteBalanceGains[0];
      now.gains[1] = in.whiteBalanceGains[1];
    } else if (in.whiteBalancePreGainMode == 2) {
      now.gains[0] = QuantiseGainToSteps(in.whiteBalanceGains[0]);
      now.gains[1] = QuantiseGainToSteps(in.whiteBalanceGains[1]);
    }
    if (in.exposurePreGainMode == 0) {
      now.gains[2] = in.exposureGains[0];
    } else if (in.exposurePreGainMode == 2) {
      now.gains[2] = ExposureStepGain(in.exposureGains[0], in.exposureGains[1], in.exposureGains[2]);
    }
  }
  now.linearisation = in.param->GetNLParam();
  bool wanted = false;
  for (int i = 0; i < 3; ++i) {
    // A curve counts from two points up; a shorter one does not bring the stage into the chain.
    wanted = wanted || !NearZero(now.offsets[i]) || !NearZero(now.gains[i] - 1.0) ||
             now.linearisation.curves[i].GetCount() >= 2;
  }
  auto values = MakeStageValuesBy(now);
  if (!wanted) {
    b.DropStage(nonlinearNode);
    // The residual gains of this build read what this stage applied.
    b.State().values[nonlinearNode] = values;
    return 0;
  }
  const int16_t st = b.PlaceStage(nonlinearNode, values, Maker<QonEISDevelopNonlinear>(),
                                  SetupOf<QonEISDevelopNonlinear>([now](QonEISDevelopNonlinear* n) {
                                    return n->SetParam(now.offsets[0], now.offsets[1], now.offsets[2], now.gains[0],
                                                       now.gains[1], now.gains[2], 1, now.linearisation.curves);
                                  }));
  // Stored again after placement so that the slot holds exactly this build's values even if a node
  // was reused. Reuses allows a small tolerance, so an older record could differ slightly from
  // them.
  if (st == 0) b.State().values[nonlinearNode] = values;
  return st;
}

bool HasTwoPoints(const QonZSplineCurve* c) { return c != nullptr && c->GetCount() >= 2; }

// Reduces the parameter methods to three forms: 1 for curves, 3 for lens data, 4 for an angle. A
// method whose data is missing or whose factor is near zero becomes 0 and drops the stage, while
// an unlisted method fails the build.
int16_t RunShading(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  QonEShadingValues now;
  double f = 0.0, p = 0.0;
  int32_t method = in.param->GetShadParam(&f, &now.curves[0], &now.curves[1], &now.curves[2], &p);
  now.factor = f;
  QonEImageInfo* info = in.info;
  switch (method) {
    case 0:
      break;
    case 1: {
      if (NearZero(f) || !info) {
        method = 0;
        break;
      }
      const QonZSplineCurve* cam[3] = {info->GetCurve1(), info->GetCurve2(), info->GetCurve3()};
      if (!HasTwoPoints(cam[0]) && !HasTwoPoints(cam[1]) && !HasTwoPoints(cam[2])) {
        method = 0;
        break;
      }
      // Without a usable first camera curve, the one read from the parameters stays in place. The
      // other two channels fall back to whatever curve 0 now holds, so this assignment has to come
      // before the loop.
      if (HasTwoPoints(cam[0])) now.curves[0] = *cam[0];
      for (int i = 1; i < 3; ++i) now.curves[i] = HasTwoPoints(cam[i]) ? *cam[i] : now.curves[0];
      break;
    }
    case 2:
      if (NearZero(f)) method = 0;
      break;
    case 3:
      if (NearZero(f) || !info) {
        method = 0;
        break;
      }
      now.lens[0] = info->GetSensorSize();
      now.lens[1] = info->GetLensFocalLength();
      now.lens[2] = info->GetFocalLength35mm();
      // The lens form needs all three numbers; the negated test also rejects NaN.
      if (!(now.lens[0] > 0 && now.lens[1] > 0 && now.lens[2] > 0)) method = 0;
      break;
    case 4:
      if (NearZero(f) || NearZero(p)) method = 0;
      now.angle = p;
      break;
    case 10:
      if (in.record->shadingCurves.set) {
        method = 2;
        for (int i = 0; i < 3; ++i) now.curves[i] = in.record->shadingCurves.curves[i];
      } else {
        method = 0;
      }
      break;
    default:
      return kFail;
  }
  if (method == 0) {
    b.DropStage(shadingNode);
    return 0;
  }
  // Camera, parameter and record curves are all stored as method 1, so a change of origin with
  // identical curves and factor still matches in Reuses. Fields the chosen form does not use are
  // emptied below.
  now.method = method == 2 ? 1 : method;
  if (now.method != 1)
    for (auto& c : now.curves) c.FreePoints();
  if (now.method != 3)
    for (double& l : now.lens) l = 0.0;
  if (now.method != 4) now.angle = 0.0;
  auto values = MakeStageValuesBy(now);
  // The setup reads the stored record through this pointer, which stays valid because `values`
  // holds the record throughout the PlaceStage call.
  const auto* set = StageValuesOf<QonEShadingValues>(values.get());
  return b.PlaceStage(shadingNode, values, Maker<QonEISFilterShading>(),
                      SetupOf<QonEISFilterShading>([set](QonEISFilterShading* n) -> int16_t {
                        if (set->method == 1)
                          return n->SetShadingCurves(set->factor, &set->curves[0], &set->curves[1], &set->curves[2]);
                        if (set->method == 3) return n->SetCos4FromLens(set->factor, 2.0 * set->lens[0], set->lens[1]);
                        return n->MakeCos4Curve(set->factor, set->angle);
                      }));
}

// Lateral colour is optional to the chain: whatever goes wrong in its setup, this returns 0 and
// later stages read the tail without it.
int16_t RunRb(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  QonERbValues now;
  now.kernelSize = in.openMode == 0 && in.shrinkFactor == 1 ? 5 : 3;
  int32_t method = in.param->GetRBParam(&now.red, &now.blue, &now.curves[0], &now.curves[1], &now.p, &now.q);
  // Method 10 becomes method 2 once the record's curves are loaded. Without them it stays 10 and
  // is dropped by the test below.
  if (method == 10 && in.record->lateralColourCurves.set) {
    method = 2;
    for (int i = 0; i < 2; ++i) now.curves[i] = in.record->lateralColourCurves.curves[i];
  }
  // Method 0, an unlisted method and the camera's data the file lacks: the
  // stage leaves the chain, so no reused node reads through an old one.
  if (method != 2 && method != 3) {
    b.DropStage(rbNode);
    return 0;
  }
  // With both shifts near zero the stage is still placed, as kind 0. It then goes through
  // SetLinearShift like kind 3, and its curves are freed.
  now.kind = NearZero(now.red) && NearZero(now.blue) ? 0 : method;
  if (now.kind != 2)
    for (auto& c : now.curves) c.FreePoints();
  else
    now.p = now.q = 0.0;
  auto values = MakeStageValuesBy(now);
  const auto* set = StageValuesOf<QonERbValues>(values.get());
  // Taken before PlaceStage so that the setup can connect the node to the image this stage reads.
  QonZObjRef tail = b.Tail();
  const int16_t st =
      b.PlaceStage(rbNode, values, Maker<QonEISFilterRB>(), SetupOf<QonEISFilterRB>([set, tail](QonEISFilterRB* n) {
                     n->SetMethod(set->kernelSize);
                     // The shift mappings are built against the source's bounds.
                     int16_t r = n->Connect(tail);
                     if (r != 0) return r;
                     if (set->kind == 2) return n->SetShiftCurves(set->red, set->blue, &set->curves[0], &set->curves[1]);
                     return n->SetLinearShift(set->red, set->blue, &set->p, &set->q);
                   }));
  // A stage that cannot be set up is left out; the chain goes on without it.
  if (st != 0) b.DropStage(rbNode);
  return 0;
}

}  // namespace

bool QonEDefectsValues::Reuses(const QonEDefectsValues& s) const {
  return SamePoints(list, s.list) && level == s.level && values[0] == s.values[0] && values[1] == s.values[1] &&
         values[2] == s.values[2];
}

// Offsets and gains are recomputed from floating-point input on each build, so they are compared
// with a relative tolerance; the curve sets are left to IsCurveSetEqual.
bool QonENonlinearValues::Reuses(const QonENonlinearValues& s) const {
  for (int i = 0; i < 3; ++i)
    if (!NearRelative(s.offsets[i], offsets[i]) || !NearRelative(s.gains[i], gains[i])) return false;
  return IsCurveSetEqual(linearisation, s.linearisation);
}

// Compares just the fields the method uses; the last line serves method 4. The factor must match
// exactly.
bool QonEShadingValues::Reuses(const QonEShadingValues& s) const {
  if (method != s.method || factor != s.factor) return false;
  if (method == 1) return curves[0].IsEqual(s.curves[0]) && curves[1].IsEqual(s.curves[1]) && curves[2].IsEqual(s.curves[2]);
  if (method == 3) return lens[0] == s.lens[0] && lens[1] == s.lens[1] && lens[2] == s.lens[2];
  return angle == s.angle;
}

// Kind 2 is decided by its curves, kinds 0 and 3 by p and q.
bool QonERbValues::Reuses(const QonERbValues& s) const {
  if (kind != s.kind || red != s.red || blue != s.blue || kernelSize != s.kernelSize) return false;
  if (kind == 2) return curves[0].IsEqual(s.curves[0]) && curves[1].IsEqual(s.curves[1]);
  return p == s.p && q == s.q;
}

// The tolerance scales with the reference, so the argument order matters slightly, and a reference
// of 0 demands an exact match.
bool NearRelative(double value, double reference) {
  return std::fabs(value - reference) <= 1e-10 * std::fabs(reference);
}

// Rounds the gain to the nearest 0.3 stop. For 1.5, log2 is about 0.585, times 10/3 about 1.95,
// rounded 2, and 2^0.6 gives about 1.516.
double QuantiseGainToSteps(double gain) {
  const double t = std::floor(std::log2(gain) * (10.0 / 3.0) + 0.5);
  int32_t steps = 0;
  // The limits are tested before the cast, since converting an out-of-range double to int32_t is
  // undefined. A gain of 0 gives minus infinity, takes this branch and ends as 0. A negative gain
  // gives NaN, passes none of the tests, and keeps 0 steps, a gain of 1.
  if (t <= -2147483648.0) {
    steps = std::numeric_limits<int32_t>::min();
  } else if (t >= 2147483647.0) {
    steps = std::numeric_limits<int32_t>::max();
  } else if (t == t) {
    steps = static_cast<int32_t>(t);
  }
  return std::pow(2.0, 0.3 * steps);
}

// Returns the camera part, doubled or halved only when user part and total both lie beyond the
// same kind of limit. A user part of 5 with a total of 5 doubles it; a user part of 5 with a total
// of 3 leaves it alone.
double ExposureStepGain(double total, double userPart, double cameraPart) {
  if (userPart < 0.49 || userPart > 4.01) {
    if (total > 4.01) return 2.0 * cameraPart;
    if (total < 0.49) return 0.5 * cameraPart;
  }
  return cameraPart;
}

// Table order is chain order, as each stage reads the tail left by the one before. The condition
// of the second point looks at slots that RunDefects and RunTmc fill or empty, so it must follow
// both.
void AppendRawDomainStages(QonEDevelopStageTable& t) {
  t.push_back(MakeStageEntry(RunDemosaic43A));
  t.push_back(MakeThreadPointEntry(kAfterBayerInput));
  t.push_back(MakeStageEntry(RunDefects));
  t.push_back(MakeStageEntry(RunTmc));
  t.push_back(MakeThreadPointEntry(
      kAfterTmc, [](const QonEDevelopChainBuild& b) { return b.HasNode(defectsNode) || b.HasNode(tmcNode); }));
  t.push_back(MakeCacheEntry(0));
  t.push_back(MakeStageEntry(RunNonlinear));
  t.push_back(MakeStageEntry(RunShading));
  t.push_back(MakeStageEntry(RunRb));
}
