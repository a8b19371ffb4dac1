// The frame of the develop chain build: the holders of the chain's nodes with
// the values each node was built with, the stage table that decides the
// stages in chain order, and the reuse protocol every stage follows.
//
// Reuse protocol: a stage that does not belong empties its holder (a change
// when it held a node); a stage that belongs keeps its node when neither its
// values nor anything upstream changed, else gets a new node connected to
// the tail. The tail then moves to the stage's node. A kept node that no
// longer reads from the tail (a build failed after renewing nodes before
// it) is made new as well. Inside the demosaic
// branch a change sticks: every later node of the branch is made new, and
// the change reaches the upstream flag only where the table merges it.
//
// The build runs under the manager's lock on the caller's thread; the stage
// table itself is immutable and shared by every manager that uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"

class QonBRawReadParam;
class QonEDevelopISManager;
class QonEImageInfo;
class QonEImageServer;
class QonEImageServerFilter;
class QonERawInfo;

// The holders of the chain's stage nodes, in chain order.
enum QonEStageSlot : int32_t {
  kSlotDemosaic43A,
  defectsNode,
  tmcNode,
  cacheNode1,
  nonlinearNode,
  shadingNode,
  rbNode,
  demosaic0Node,
  demosaicNNNode,
  demosaicBLNode,
  mv10PreNode,
  mv10Node,
  mv15PreNode,
  mv15Node,
  nrNode,
  mv16PreNode,
  mv16Node,
  mv17PreNode,
  mv17Node,
  mv20Node,
  dcPreNode,
  dcNode,
  cnrPreNode,
  cnrHNode,
  cnrVNode,
  mv1xBackEndNode,
  pyramidNode,
  halfBLNode,
  kSlotReducedImage,
  cacheNode2,
  residualGainNode,
  sharpPreNode,
  sharpNode,
  doubleVNode,
  distortionNode,
  fzoomNode,
  cacheNode3,
  colourMapNode,
  backEndNode,
  rotateMirrorNode,
  warningNode,
  colourTransformNode,
  fullSizeNode,
  kSlotCount
};

// The values a stage node was built with. Immutable once stored, so copies
// of a manager share them.
class QonEDevelopStageValues {
public:
  virtual ~QonEDevelopStageValues() = default;
  virtual bool Equals(const QonEDevelopStageValues& other) const = 0;
};

// Values of any type with operator==.
template <class T>
class QonEDevelopStageValuesT : public QonEDevelopStageValues {
public:
  explicit QonEDevelopStageValuesT(const T& v) : value(v) {}
  bool Equals(const QonEDevelopStageValues& other) const override {
    const auto* o = dynamic_cast<const QonEDevelopStageValuesT<T>*>(&other);
    return o != nullptr && o->value == value;
  }
  T value;
};

template <class T>
std::shared_ptr<const QonEDevelopStageValues> MakeStageValues(const T& v) {
  return std::make_shared<const QonEDevelopStageValuesT<T>>(v);
}

// The chain working state a manager keeps from one build to the next.
struct QonEDevelopChainState {
  QonZObjRef nodes[kSlotCount];
  std::shared_ptr<const QonEDevelopStageValues> values[kSlotCount];
  // 1 after a build of the full demosaic branch, else the shrink factor of
  // the reduced branch; 0 before any build.
  int32_t branchKind = 0;
  // The lens values last handed to a GP source.
  bool lensHandedOver = false;
  double lens[3] = {0.0, 0.0, 0.0};

  // Every holder emptied and every value dropped.
  void Reset();
};

// Values the build computes once from the parameters and the record before
// the stages run.
struct QonEDevelopBuildInputs {
  const QonBRawReadParam* param = nullptr;
  const QonERawInfo* record = nullptr;
  QonEImageInfo* info = nullptr;
  QonEImageServer* source = nullptr;
  bool fullSize = false;
  bool sourceIsRGB = false;
  int32_t openMode = 0;
  int32_t shrinkFactor = 1;
  int32_t outputPixelFormat = 32;
  bool useImageOrientation = true;
  int32_t orientation = 1;
  int32_t cacheModes[3] = {2, 2, 2};
  int32_t exposurePreGainMode = 2;
  int32_t whiteBalancePreGainMode = 2;
  uint8_t stagePoints[11] = {};
  int32_t threadCounts[10] = {};
  int32_t splitModes[10] = {};
  double warningLevels[2] = {-1.0, -1.0};
  QonZObjRef colourTransform;
  // Exposure: total, user part, camera part; white balance: red, blue.
  double exposureGains[3] = {1.0, 1.0, 1.0};
  double whiteBalanceGains[2] = {1.0, 1.0};
  // Highlight repair values, all -1 unless the group's method is 2.
  int32_t highlight[3] = {-1, -1, -1};

  // The clipping-warning stage belongs in the chain only with both levels
  // set: it marks pixels against both thresholds.
  bool WarningWanted() const { return warningLevels[0] != -1.0 && warningLevels[1] != -1.0; }
};

// Options of one stage placement.
struct QonEStagePlacement {
  // Made new on every build whatever its values.
  bool alwaysNew = false;
  // Its change does not reach the upstream flag.
  bool keepChangeLocal = false;
  // The timed stage kind whose thread settings a new node gets; -1 none.
  int32_t timedKind = -1;
};

// One build in progress: the local state of the protocol over a manager's
// working state.
class QonEDevelopChainBuild {
public:
  using NodeMaker = std::function<QonEImageServerFilter*()>;
  // Gives a new node its values; non-zero fails the build.
  using NodeSetup = std::function<int16_t(QonEImageServerFilter*)>;

  QonEDevelopChainBuild(QonEDevelopChainState* state, QonZObjRef* threadNodes, const QonEDevelopBuildInputs* in);

  const QonEDevelopBuildInputs& Inputs() const { return *in_; }
  QonZObjRef& Tail() { return tail_; }
  bool UpstreamChanged() const { return upstreamChanged_; }
  bool NodeChanged() const { return nodeChanged_; }
  bool InBranch() const { return inBranch_; }
  bool HasNode(int32_t slot) const;
  QonEImageServer* Node(int32_t slot) const;
  const QonEDevelopStageValues* StoredValues(int32_t slot) const;
  QonEDevelopChainState& State() { return *state_; }

  // The stage does not belong in this chain.
  void DropStage(int32_t slot, const QonEStagePlacement& how = {});
  // The stage belongs with these values: kept, or made, set up and
  // connected to the tail; the tail moves to it. 0, or 0xFFFF when the node
  // cannot be made, set up or connected (nothing of this stage changes).
  int16_t PlaceStage(int32_t slot, std::shared_ptr<const QonEDevelopStageValues> values, const NodeMaker& make,
                     const NodeSetup& setup, const QonEStagePlacement& how = {});
  // The pipelining point: attach or empty its thread node (AttachThreadNode).
  int16_t ThreadPoint(int32_t point, bool attach);
  // Cache k (0..2) by the manager's cache mode and the automatic rule.
  int16_t PlaceCache(int32_t k);
  // The reduced image holder takes the tail.
  void MarkReducedImage();
  // The demosaic branch: sticky node changes from here on.
  void BeginBranch();
  // The branch's change reaches the upstream flag (the branch stays open).
  void MergeBranchChange();
  // MergeBranchChange and the branch ends.
  void EndBranch();

private:
  void Merge(bool changed, bool keepLocal);

  QonEDevelopChainState* state_;
  QonZObjRef* threadNodes_;
  const QonEDevelopBuildInputs* in_;
  QonZObjRef tail_;
  bool upstreamChanged_ = false;
  bool nodeChanged_ = false;
  bool inBranch_ = false;
  bool branchChanged_ = false;
};

// One entry of the stage table.
class QonEDevelopStageEntry {
public:
  virtual ~QonEDevelopStageEntry() = default;
  // 0 to go on; any other value fails the build.
  virtual int16_t Run(QonEDevelopChainBuild& build) const = 0;
};

using QonEDevelopStageTable = std::vector<std::shared_ptr<const QonEDevelopStageEntry>>;

// An entry that runs a function.
std::shared_ptr<const QonEDevelopStageEntry> MakeStageEntry(std::function<int16_t(QonEDevelopChainBuild&)> run);
// The frame's own entries.
std::shared_ptr<const QonEDevelopStageEntry> MakeThreadPointEntry(
    int32_t point, std::function<bool(const QonEDevelopChainBuild&)> condition = nullptr);
std::shared_ptr<const QonEDevelopStageEntry> MakeCacheEntry(int32_t k);
std::shared_ptr<const QonEDevelopStageEntry> MakeReducedImageEntry();

// The frame without stages: pipelining points 0 and 1, cache 1, the reduced
// image, cache 2, points 9 and 10, cache 3. The stage groups of the chain
// fill the places between.
std::shared_ptr<const QonEDevelopStageTable> MakeFrameStageTable();
// The table new managers use (initially the frame); replaced by the chain's
// stage groups at engine start.
std::shared_ptr<const QonEDevelopStageTable> GetDefaultStageTable();
void SetDefaultStageTable(std::shared_ptr<const QonEDevelopStageTable> table);

// The pipelining protocol of one stage point. attach false: the holder is
// emptied (a change when it held a node). attach true with a held node and
// no upstream change: the node stays, and becomes the tail when it still
// reads from the tail. Otherwise a new pipelining node is
// connected to the tail and becomes it, and the upstream flag is set. 0, or
// -1 when the node cannot be made or connected.
int16_t AttachThreadNode(QonZObjRef* tail, bool* upstreamChanged, QonZObjRef* threadNode, bool attach);
