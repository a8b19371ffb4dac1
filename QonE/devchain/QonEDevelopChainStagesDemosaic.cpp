// The demosaic branch of the chain: the full demosaic with its paths, raw
// noise reduction, zipper correction and chroma noise reduction or the MV1x
// back end; the reduced half-size demosaic; the RGB-source branch (chroma
// noise reduction or the pyramid); or none. Then the reduced image, cache 2
// and the residual gains when they did not run before the chroma stages.
#include <cmath>
#include <initializer_list>
#include <limits>

#include "QonE/chain/QonERawInfo.h"
#include "QonE/demosaic/QonEISDevelopDC.h"
#include "QonE/demosaic/QonEISDevelopDemosaic0.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV10.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV10Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV15.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV15Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV17.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV17Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV20.h"
#include "QonE/demosaic/QonEISDevelopDemosaicNN.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopChainStagesParts.h"
#include "QonE/develop/QonEISDevelopDemosaicHalfBL.h"
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"
#include "QonE/develop/QonEISDevelopNonlinear.h"
#include "QonE/develop/QonEISFilterCromaNR.h"
#include "QonE/geometry/QonEISFilterPyramid.h"
#include "QonE/rawstages/QonEISDevelopNR.h"
#include "QonE/server/QonEEngineObjects.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using namespace qon_chain_stages;

namespace {

// Several method codes lead to one path, and a path decides which holders the full branch fills.
// kNone marks a method that the full branch refuses.
enum class Path { kBL, k0, kNN, kMV10, kMV15, kMV16, kMV17, kMV20, kNone };

// Codes 0 to 5 all give kBL, while the other codes must match exactly: 203 and 1000 both give
// kMV16, but 6 or 206 gives kNone and makes RunFullBranch fail.
Path PathOf(int32_t method) {
  if (method >= 0 && method <= 5) return Path::kBL;
  switch (method) {
    case 9:
      return Path::k0;
    case 10:
      return Path::kNN;
    case 100:
    case 101:
      return Path::kMV10;
    case 200:
    case 201:
      return Path::kMV15;
    case 202:
    case 203:
    case 1000:
      return Path::kMV16;
    case 204:
    case 205:
      return Path::kMV17;
    case 300:
      return Path::kMV20;
    default:
      return Path::kNone;
  }
}

// The demosaic paths' holders, NR included.
const int32_t kDemosaicSlots[] = {demosaic0Node, demosaicNNNode, demosaicBLNode, mv10PreNode, mv10Node,
                                  mv15PreNode,   mv15Node,       nrNode,         mv16PreNode, mv16Node,
                                  mv17PreNode,   mv17Node,       mv20Node};
// Both the full branch and the unreduced RGB-source branch fill these three holders, through
// PlaceChroma.
const int32_t kChromaSlots[] = {cnrPreNode, cnrHNode, cnrVNode};
const int32_t kDcSlots[] = {dcPreNode, dcNode};

// The branches use ClearSlot for holders outside the path they take, and DropStage for a stage of
// their own that this build leaves out or renews. The two helpers keep that distinction for whole
// lists.
template <size_t N>
void ClearSlots(QonEDevelopChainBuild& b, const int32_t (&slots)[N]) {
  for (int32_t s : slots) ClearSlot(b, s);
}
template <size_t N>
void DropSlots(QonEDevelopChainBuild& b, const int32_t (&slots)[N]) {
  for (int32_t s : slots) b.DropStage(s);
}

// Empties the points the build does not pass.
int16_t EmptyPoints(QonEDevelopChainBuild& b, std::initializer_list<int32_t> points) {
  // The points are handled in the order given, and the first failure ends the loop, so later
  // points stay untouched.
  for (int32_t p : points)
    if (b.ThreadPoint(p, false) != 0) return kFail;
  return 0;
}

// A caller passes 0 for each value its node does not take. A change in such a value then leaves
// the records equal: the MV10 demosaic stores only p and f, so a new q is no reason to rebuild it.
QonEDemosaicValues Values(int32_t p, uint8_t f, int32_t q, int32_t n) {
  QonEDemosaicValues v;
  v.precision = p;
  v.flag = f;
  v.threshold = q;
  v.noise = n;
  return v;
}

// A stage without setters, reused while nothing changed.
template <class T>
int16_t Plain(QonEDevelopChainBuild& b, int32_t slot, int32_t timedKind = -1) {
  // The record is always the default one, so two builds compare equal and the values never ask for
  // a new node.
  QonEStagePlacement how;
  how.timedKind = timedKind;
  return b.PlaceStage(slot, MakeStageValuesBy(QonEDemosaicValues{}), Maker<T>(), nullptr, how);
}

// The record comparison sees only v, not what f does. A build parameter that f hands to the node
// must therefore be in v too, or a change in it would go unnoticed.
template <class T>
int16_t WithSetup(QonEDevelopChainBuild& b, int32_t slot, const QonEDemosaicValues& v, std::function<int16_t(T*)> f,
                  int32_t timedKind = -1) {
  QonEStagePlacement how;
  how.timedKind = timedKind;
  return b.PlaceStage(slot, MakeStageValuesBy(v), Maker<T>(), SetupOf<T>(std::move(f)), how);
}

// The demosaic values after the chroma fallback and the noise scaling.
struct DemosaicParam {
  // The initial values stand for whatever GetDAParam does not write. In s, -1 asks for the level
  // of the raw record, and a level of 0 or below means no chroma noise reduction.
  int32_t method = 0;
  int32_t p = 100;
  uint8_t f = 0;
  int32_t q = 150;
  int32_t n = 0;
  int32_t s = 0;
};

// This reads the record the nonlinear stage stored, so that stage has to come earlier in the
// table. Without a record the gain counts as 1.0 and the noise level stays unscaled.
double RawOverallGain(const QonEDevelopChainBuild& b) {
  const auto* nl = StageValuesOf<QonENonlinearValues>(b.StoredValues(nonlinearNode));
  return nl ? nl->gains[2] : 1.0;
}

// rawGain affects n alone. A caller that needs only the method or s may pass 1.0, as
// ResidualGainBeforeChroma does.
DemosaicParam ReadDemosaicParam(const QonEDevelopBuildInputs& in, double rawGain) {
  DemosaicParam d;
  d.method = in.param->GetDAParam(&d.p, &d.f, &d.q, &d.n, &d.s);
  // Only the exact value -1 falls back to the record. If the record has no level either, s becomes
  // 0 and the chroma stages are left out.
  if (d.s == -1) d.s = in.record->chromaNoiseLevel.set ? in.record->chromaNoiseLevel.value : 0;
  // The noise level follows the overall gain the raw data has already received: n = 15 with a gain
  // of 1.5 gives 22.5, cut to 22.
  d.n = ScaleNoiseLevel(d.n, rawGain);
  return d;
}

// All three stages share one record and one setup, so a new s affects them together. Both callers
// come here only with s above 0. withAxis is true after a Bayer demosaic and false for an RGB
// source.
int16_t PlaceChroma(QonEDevelopChainBuild& b, int32_t s, bool withAxis) {
  const QonEChromaValues v{s};
  // The static_cast is not checked at run time, so each class in the stages table below has to
  // derive from QonEISFilterCromaNR.
  auto setup = [s, withAxis](QonEImageServerFilter* node) -> int16_t {
    auto* c = static_cast<QonEISFilterCromaNR*>(node);
    int16_t st = c->SetParam(s, -1, -1);
    if (st == 0 && withAxis) st = c->SetColorAxis(-1.0, -1.0);
    return st;
  };
  const struct {
    int32_t slot;
    int32_t timed;
    QonEDevelopChainBuild::NodeMaker make;
    int32_t pointAfter;
  } stages[] = {{cnrPreNode, kTimedCnrPreprocess, Maker<QonEISFilterCromaNRPreprocess>(), kAfterCnrPreprocess},
                {cnrHNode, kTimedCnrH, Maker<QonEISFilterCromaNRH>(), kAfterCnrH},
                {cnrVNode, kTimedCnrV, Maker<QonEISFilterCromaNRV>(), -1}};
  // The table order is the chain order. The last entry has no point of its own (-1), because the
  // point after the whole group, kAfterCnr, is left to the caller.
  for (const auto& st : stages) {
    QonEStagePlacement how;
    how.timedKind = st.timed;
    if (b.PlaceStage(st.slot, MakeStageValuesBy(v), st.make, setup, how) != 0) return kFail;
    if (st.pointAfter >= 0 && Point(b, st.pointAfter, true) != 0) return kFail;
  }
  return 0;
}

// The holders of other paths are emptied first, then the chosen path is placed, then zipper
// correction, and last either chroma noise reduction or the back end. branchKind becomes 1 only on
// success, so after a failed switch from another branch the next build still sees a switch and
// renews the nodes again.
int16_t RunFullBranch(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  const DemosaicParam d = ReadDemosaicParam(in, RawOverallGain(b));
  const Path path = PathOf(d.method);
  if (path == Path::kNone) return kFail;
  // A switch from another branch renews every node of this one.
  if (b.State().branchKind != 1) {
    for (int32_t s : kDemosaicSlots) b.DropStage(s);
    DropSlots(b, kDcSlots);
    DropSlots(b, kChromaSlots);
    b.DropStage(mv1xBackEndNode);
  }
  // The reduced branches' nodes are made new whenever they come back.
  ClearSlot(b, halfBLNode);
  ClearSlot(b, pyramidNode);
  // The test uses the scaled level, so a small gain can switch noise reduction off: n = 1 with a
  // gain of 0.5 is cut to 0.
  const bool withNr = (path == Path::kMV16 || path == Path::kMV17) && d.n > 0;
  // The other paths' holders, outside the chain from now on.
  auto keepOnly = [&](std::initializer_list<int32_t> mine) {
    // nrNode is in no path's own list because its use depends on withNr as well as on the path. It
    // is spared here when this build is going to place it.
    for (int32_t s : kDemosaicSlots) {
      bool own = false;
      for (int32_t m : mine) own = own || m == s;
      if (!own && !(s == nrNode && withNr)) ClearSlot(b, s);
    }
  };
  // From here each step runs only while st is 0, so the first error skips the rest of the path and
  // is turned into kFail by the single check after the switch.
  int16_t st = 0;
  switch (path) {
    case Path::kBL:
      keepOnly({demosaicBLNode});
      // This path has neither a noise reduction nor a pre-pass node, so both points ahead of the
      // demosaic are left empty.
      st = EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess});
      if (st == 0) st = Plain<QonEISDevelopDemosaicBL>(b, demosaicBLNode);
      break;
    case Path::k0:
      keepOnly({demosaic0Node});
      st = EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess});
      if (st == 0) st = Plain<QonEISDevelopDemosaic0>(b, demosaic0Node);
      break;
    case Path::kNN:
      keepOnly({demosaicNNNode});
      st = EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess});
      if (st == 0) st = Plain<QonEISDevelopDemosaicNN>(b, demosaicNNNode);
      break;
    case Path::kMV20: {
      keepOnly({mv20Node});
      QonZObjRef engine;
      // The engine is fetched before any point or node of this path is touched. A missing engine
      // object is a failure even when the call itself returns 0.
      if (GetEngineDevelopCore(&engine) != 0 || !engine.object) return kFail;
      st = EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess});
      if (st == 0)
        st = WithSetup<QonEISDevelopDemosaicMV20>(
            b, mv20Node, QonEDemosaicValues{},
            [engine](QonEISDevelopDemosaicMV20* n) { return n->SetEngine(engine); }, kTimedMV20);
      break;
    }
    case Path::kMV10:
      keepOnly({mv10PreNode, mv10Node});
      st = EmptyPoints(b, {kAfterNr});
      if (st == 0) st = Plain<QonEISDevelopDemosaicMV10Preprocess>(b, mv10PreNode);
      if (st == 0) st = Point(b, kAfterDemosaicPreprocess, true);
      // The pre-pass takes no parameters, so only the demosaic's own record depends on p and f.
      if (st == 0)
        st = WithSetup<QonEISDevelopDemosaicMV10>(b, mv10Node, Values(d.p, d.f, 0, 0),
                                                  [d](QonEISDevelopDemosaicMV10* n) {
                                                    return n->SetParam(static_cast<uint32_t>(d.p), d.f);
                                                  });
      break;
    case Path::kMV15:
      keepOnly({mv15PreNode, mv15Node});
      st = EmptyPoints(b, {kAfterNr});
      // q belongs to the pre-pass and p and n to the demosaic, each in its own record, so a change
      // in q alone leaves the demosaic's record equal. n goes straight to the demosaic here, which
      // is why this path has no separate noise reduction node.
      if (st == 0)
        st = WithSetup<QonEISDevelopDemosaicMV15Preprocess>(
            b, mv15PreNode, Values(0, 0, d.q, 0),
            [d](QonEISDevelopDemosaicMV15Preprocess* n) { return n->SetFlatTolerance(d.q); });
      if (st == 0) st = Point(b, kAfterDemosaicPreprocess, true);
      if (st == 0)
        st = WithSetup<QonEISDevelopDemosaicMV15>(
            b, mv15Node, Values(d.p, 0, 0, d.n),
            [d](QonEISDevelopDemosaicMV15* n) { return n->SetParams(d.p, 256, d.n); }, kTimedMV15);
      break;
    case Path::kMV16:
    case Path::kMV17: {
      const bool v16 = path == Path::kMV16;
      if (v16)
        keepOnly({mv16PreNode, mv16Node});
      else
        keepOnly({mv17PreNode, mv17Node});
      if (withNr) {
        st = WithSetup<QonEISDevelopNR>(b, nrNode, Values(0, 0, 0, d.n),
                                        [d](QonEISDevelopNR* n) { return n->SetLevel(d.n); });
      } else {
        b.DropStage(nrNode);
      }
      // The point is passed in both cases, with withNr telling whether a stage stands in front of
      // it or it has to be empty.
      if (st == 0) st = Point(b, kAfterNr, withNr);
      // The pre-pass splits its lines as its demosaic does.
      if (st == 0) {
        if (v16)
          st = WithSetup<QonEISDevelopDemosaicMV16Preprocess>(
              b, mv16PreNode, Values(0, 0, d.q, 0),
              [d](QonEISDevelopDemosaicMV16Preprocess* n) { return n->SetParam(d.q); }, kTimedMV16);
        else
          st = WithSetup<QonEISDevelopDemosaicMV17Preprocess>(
              b, mv17PreNode, Values(0, 0, d.q, 0),
              [d](QonEISDevelopDemosaicMV17Preprocess* n) { return n->SetNoiseLevel(d.q); }, kTimedMV17);
      }
      if (st == 0) st = Point(b, kAfterDemosaicPreprocess, true);
      if (st == 0) {
        // This is half of p, cut toward zero: p = 75 gives 37. The product is formed in 64 bits
        // because p * 100 would overflow 32 bits for p above about 21 million. The result needs no
        // place in the record, as it follows from p.
        const int32_t second = static_cast<int32_t>(static_cast<int64_t>(d.p) * 100 / 200);
        if (v16)
          st = WithSetup<QonEISDevelopDemosaicMV16>(
              b, mv16Node, Values(d.p, 0, 0, 0),
              [d, second](QonEISDevelopDemosaicMV16* n) { return n->SetParam(d.p, second); }, kTimedMV16);
        else
          st = WithSetup<QonEISDevelopDemosaicMV17>(
              b, mv17Node, Values(d.p, 0, 0, 0),
              [d, second](QonEISDevelopDemosaicMV17* n) { return n->SetParam(d.p, second); }, kTimedMV17);
      }
      break;
    }
    case Path::kNone:
      return kFail;
  }
  if (st == 0) st = Point(b, kAfterDemosaic, true);
  if (st != 0) return kFail;

  // These paths are complete after the demosaic. Only MV10, MV15, MV16 and MV17 go on to zipper
  // correction and then to the back end or the chroma stages, so the holders of those two steps
  // are dropped.
  if (path == Path::kBL || path == Path::k0 || path == Path::kNN || path == Path::kMV20) {
    DropSlots(b, kDcSlots);
    b.DropStage(mv1xBackEndNode);
    b.State().branchKind = 1;
    return 0;
  }

  // Zipper correction.
  int32_t dc = in.param->dcMode;
  // Mode 1000 is handled as 3. After that only 0 to 3 are valid, and 0 means no correction.
  if (dc == 1000) dc = 3;
  if (dc < 0 || dc > 3) return kFail;
  if (dc == 0) {
    DropSlots(b, kDcSlots);
  } else {
    // Mode 2 sets smoothingOnly on both nodes, mode 3 sets rowPassAfter on the main node, and mode
    // 1 sets neither. The pre-pass does not take rowPassAfter, so its record keeps 0 there and
    // stays equal when the mode changes between 1 and 3.
    const QonEDcValues pre{uint8_t(dc == 2), 0};
    const QonEDcValues main{uint8_t(dc == 2), uint8_t(dc == 3)};
    // The pair splits its lines as the MV16 demosaic does.
    QonEStagePlacement split;
    split.timedKind = kTimedMV16;
    if (b.PlaceStage(dcPreNode, MakeStageValuesBy(pre), Maker<QonEISDevelopDCPreprocess>(),
                     SetupOf<QonEISDevelopDCPreprocess>(
                         [pre](QonEISDevelopDCPreprocess* n) { return n->SetParam(pre.smoothingOnly); }),
                     split) != 0 ||
        b.PlaceStage(dcNode, MakeStageValuesBy(main), Maker<QonEISDevelopDC>(),
                     SetupOf<QonEISDevelopDC>([main](QonEISDevelopDC* n) {
                       return n->SetParam(main.smoothingOnly, main.rowPassAfter);
                     }),
                     split) != 0)
      return kFail;
  }
  // With mode 0 the holder has just been dropped, so asking for the node marks the point as empty
  // without testing the mode again.
  if (Point(b, kAfterDc, b.HasNode(dcNode)) != 0) return kFail;

  // Chroma noise reduction, or the back end.
  const int32_t s = (path == Path::kMV16 || path == Path::kMV17) ? d.s : 0;
  if (s > 0) {
    b.MergeBranchChange();
    // The residual gains have to come before the chroma stages here. The last entry of
    // AppendDemosaicStages then leaves them out, on the strength of ResidualGainBeforeChroma; the
    // conditions there and here must stay the same, or the gains would be placed twice or not at
    // all.
    if (InsertResidualGainStage(b) != 0) return kFail;
    if (PlaceChroma(b, s, true) != 0) return kFail;
    b.DropStage(mv1xBackEndNode);
    if (Point(b, kAfterCnr, true) != 0) return kFail;
  } else {
    // The back end and the chroma stages exclude each other: whichever is placed, the other's
    // holders are dropped.
    DropSlots(b, kChromaSlots);
    if (Plain<QonEISDevelopDemosaicMV1xBackEnd>(b, mv1xBackEndNode) != 0) return kFail;
  }
  b.State().branchKind = 1;
  return 0;
}

// Empties, without counting it as a change, the holders of the branches
// this build does not take: always the demosaic paths, DC and the back end.
void ClearOtherBranches(QonEDevelopChainBuild& b, bool pyramid, bool halfBL, bool chroma) {
  // A caller passes false for holders it fills itself or has already dealt with. The reduced
  // branch spares halfBLNode, and the RGB-source branch spares pyramidNode.
  if (pyramid) ClearSlot(b, pyramidNode);
  if (halfBL) ClearSlot(b, halfBLNode);
  ClearSlots(b, kDemosaicSlots);
  ClearSlots(b, kDcSlots);
  if (chroma) ClearSlots(b, kChromaSlots);
  ClearSlot(b, mv1xBackEndNode);
}

// The half-size demosaic or the pyramid at the shrink factor, made new
// when the previous build's branch was another.
template <class T>
int16_t PlaceReduction(QonEDevelopChainBuild& b, int32_t slot) {
  const int32_t shrink = b.Inputs().shrinkFactor;
  QonEStagePlacement how;
  // branchKind holds 1 after a full build and the shrink factor after a reduced one. Going from
  // full to shrink 2 therefore forces a new node, while a second build at 2 may reuse it, and a
  // change from 2 to 4 forces one again.
  how.alwaysNew = b.State().branchKind != shrink;
  if (b.PlaceStage(slot, MakeStageValuesBy(QonEBranchValues{shrink}), Maker<T>(),
                   [shrink](QonEImageServerFilter* n) { return n->SetReduction(shrink); }, how) != 0)
    return kFail;
  // Written only once the node is placed, so a failed switch is still seen as a switch by the next
  // build.
  b.State().branchKind = shrink;
  return 0;
}

// The half-size demosaic does the whole work of this branch, so of the points up to kAfterCnr only
// kAfterDemosaic is passed with a stage.
int16_t RunReducedBranch(QonEDevelopChainBuild& b) {
  if (EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess, kAfterDc, kAfterCnr}) != 0) return kFail;
  if (PlaceReduction<QonEISDevelopDemosaicHalfBL>(b, halfBLNode) != 0) return kFail;
  if (Point(b, kAfterDemosaic, true) != 0) return kFail;
  ClearOtherBranches(b, true, false, true);
  return 0;
}

// An RGB source needs no demosaic. With a shrink factor other than 1 the pyramid is the only
// stage; at full size it is chroma noise reduction or nothing.
int16_t RunRgbSourceBranch(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  if (EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess, kAfterDemosaic, kAfterDc, kAfterCnr}) != 0) return kFail;
  if (in.shrinkFactor != 1) {
    if (PlaceReduction<QonEISFilterPyramid>(b, pyramidNode) != 0) return kFail;
    ClearOtherBranches(b, false, true, true);
    return 0;
  }
  b.DropStage(pyramidNode);
  int32_t s = 0;
  // Only the method and s matter here, so null is passed for the other four values.
  const int32_t method = in.param->GetDAParam(nullptr, nullptr, nullptr, nullptr, &s);
  // The chroma stages run only for the method codes of the MV16 path; any other method sets s to 0
  // and the holders are dropped below.
  if (method != 202 && method != 203 && method != 1000) s = 0;
  if (s > 0) {
    if (PlaceChroma(b, s, false) != 0) return kFail;
  } else {
    DropSlots(b, kChromaSlots);
  }
  // The chroma holders keep their nodes for the next build.
  ClearOtherBranches(b, false, true, false);
  return 0;
}

// The tests run in order of precedence: an RGB source is handled first whatever the open mode, and
// a non-zero open mode comes before the shrink factor. EndBranch is reached on failure too, so it
// always pairs with BeginBranch.
int16_t RunBranch(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  b.BeginBranch();
  int16_t st = 0;
  if (in.sourceIsRGB) {
    st = RunRgbSourceBranch(b);
  } else if (in.openMode != 0) {
    // No branch stage is placed in this mode: the holders of all branches are emptied, and
    // branchKind still takes the shrink factor.
    b.State().branchKind = in.shrinkFactor;
    ClearOtherBranches(b, true, true, true);
    st = EmptyPoints(b, {kAfterNr, kAfterDemosaicPreprocess, kAfterDemosaic, kAfterDc, kAfterCnr});
  } else if (in.shrinkFactor == 1) {
    st = RunFullBranch(b);
  } else {
    st = RunReducedBranch(b);
  }
  b.EndBranch();
  return st;
}

}  // namespace

// The new gain is the reference, so the tolerance grows with it: for a gain of 2.0 a stored value
// may differ by about 2e-10. The highlight values are integers and must match exactly.
bool QonEResidualGainValues::Reuses(const QonEResidualGainValues& s) const {
  for (int i = 0; i < 3; ++i)
    if (!NearRelative(s.gains[i], gains[i]) || highlight[i] != s.highlight[i]) return false;
  return true;
}

int32_t ScaleNoiseLevel(int32_t n, double gain) {
  const double v = std::trunc(double(n) * gain);
  // Only NaN differs from itself. This test and the two limits must come before the cast, since
  // converting NaN or an out-of-range double to int32_t is undefined. Both limits are exact as
  // doubles.
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// This repeats the choices RunBranch and RunFullBranch make on the way to the chroma stages: Bayer
// source, open mode 0, full size, an MV16 or MV17 method and s above 0 after the fallback to the
// record.
bool qon_chain_stages::ResidualGainBeforeChroma(const QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  if (in.sourceIsRGB || in.openMode != 0 || in.shrinkFactor != 1) return false;
  const DemosaicParam d = ReadDemosaicParam(in, 1.0);
  const Path path = PathOf(d.method);
  return (path == Path::kMV16 || path == Path::kMV17) && d.s > 0;
}

// The stage applies what is left of the build's gains after the nonlinear stage has applied its
// part: a red gain of 2.0 of which 1.6 is already applied leaves 1.25. That stage's record must
// therefore be up to date before this runs.
int16_t qon_chain_stages::InsertResidualGainStage(QonEDevelopChainBuild& b) {
  const QonEDevelopBuildInputs& in = b.Inputs();
  // The applied gains start at 1.0, so without a stored record the full gains are applied here.
  QonENonlinearValues applied;
  if (const auto* nl = StageValuesOf<QonENonlinearValues>(b.StoredValues(nonlinearNode))) {
    for (int i = 0; i < 3; ++i) applied.gains[i] = nl->gains[i];
  }
  QonEResidualGainValues v;
  v.gains[0] = in.whiteBalanceGains[0] / applied.gains[0];
  v.gains[1] = in.whiteBalanceGains[1] / applied.gains[1];
  v.gains[2] = in.exposureGains[0] / applied.gains[2];
  for (int i = 0; i < 3; ++i) {
    v.highlight[i] = in.highlight[i];
    // A zero among the applied gains shows up here as an infinite or NaN quotient. Those, zero and
    // negative results end the build step before a node is placed.
    if (!std::isfinite(v.gains[i]) || !(v.gains[i] > 0)) return kFail;
  }
  return b.PlaceStage(residualGainNode, MakeStageValuesBy(v), Maker<QonEISDevelopNonlinear>(),
                      SetupOf<QonEISDevelopNonlinear>([v](QonEISDevelopNonlinear* n) {
                        // The three offsets are fixed at 0, so the stage only multiplies and
                        // limits. The values that vary between builds, gains and highlights, are
                        // exactly those in the record.
                        int16_t st = n->SetParam(0.0, 0.0, 0.0, v.gains[0], v.gains[1], v.gains[2], 1, nullptr);
                        if (st == 0) st = n->SetHighlight(v.highlight[0], v.highlight[1], v.highlight[2]);
                        return st;
                      }));
}

// The residual gains come last, behind the reduced image and cache 2, unless the branch entry has
// already placed them ahead of the chroma stages.
void AppendDemosaicStages(QonEDevelopStageTable& t) {
  t.push_back(MakeStageEntry(RunBranch));
  t.push_back(MakeReducedImageEntry());
  t.push_back(MakeCacheEntry(1));
  t.push_back(MakeStageEntry([](QonEDevelopChainBuild& b) -> int16_t {
    // Returning 0 without touching residualGainNode matters here, because the branch entry of this
    // same build has just filled that holder.
    if (ResidualGainBeforeChroma(b)) return 0;
    return InsertResidualGainStage(b) == 0 ? 0 : kFail;
  }));
}
