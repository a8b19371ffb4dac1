// The develop chain build: its frame, the reuse protocol and the pipelining
// and cache points.
#include "QonE/devchain/QonEDevelopChainFrame.h"

#include <mutex>
#include <new>

#include "QonE/bayer/QonEISInputBayerBase.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/chain/QonEChainConversions.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonEImageServerFilterCache.h"
#include "QonE/server/QonEThread.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
// The queue of the pipelining node after the raw source, in lines.
constexpr int32_t kBayerQueueLines = 32;

QonEImageServer* NodeOf(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

// Whether the held filter reads from the tail (nodes that are no filters
// count as linked).
bool IsLinkedTo(const QonZObjRef& holder, const QonZObjRef& tail) {
  auto* filter = dynamic_cast<QonEImageServerFilter*>(NodeOf(holder));
  return !filter || filter->GetSource() == NodeOf(tail);
}

// Connects a new filter to the tail; false when the link is refused.
bool ConnectTo(QonEImageServerFilter* node, const QonZObjRef& tail) { return node->Connect(tail) == 0; }

class FunctionEntry : public QonEDevelopStageEntry {
public:
  explicit FunctionEntry(std::function<int16_t(QonEDevelopChainBuild&)> run) : run_(std::move(run)) {}
  int16_t Run(QonEDevelopChainBuild& build) const override { return run_ ? run_(build) : 0; }

private:
  std::function<int16_t(QonEDevelopChainBuild&)> run_;
};

std::mutex gDefaultTableMutex;
std::shared_ptr<const QonEDevelopStageTable> gDefaultTable;
}  // namespace

void QonEDevelopChainState::Reset() {
  for (int s = kSlotCount - 1; s >= 0; --s) {
    nodes[s].SetLocked(nullptr);
    values[s].reset();
  }
  branchKind = 0;
  lensHandedOver = false;
}

// --- the protocol -----------------------------------------------------------

QonEDevelopChainBuild::QonEDevelopChainBuild(QonEDevelopChainState* state, QonZObjRef* threadNodes,
                                             const QonEDevelopBuildInputs* in)
    : state_(state), threadNodes_(threadNodes), in_(in) {
  tail_.SetLocked(in->source);
}

bool QonEDevelopChainBuild::HasNode(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount && state_->nodes[slot].object != nullptr;
}

QonEImageServer* QonEDevelopChainBuild::Node(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount ? NodeOf(state_->nodes[slot]) : nullptr;
}

const QonEDevelopStageValues* QonEDevelopChainBuild::StoredValues(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount ? state_->values[slot].get() : nullptr;
}

void QonEDevelopChainBuild::Merge(bool changed, bool keepLocal) {
  if (inBranch_) {
    branchChanged_ = branchChanged_ || changed;
    nodeChanged_ = branchChanged_;
    return;
  }
  nodeChanged_ = changed;
  if (!keepLocal) upstreamChanged_ = upstreamChanged_ || changed;
}

void QonEDevelopChainBuild::DropStage(int32_t slot, const QonEStagePlacement& how) {
  const bool held = state_->nodes[slot].object != nullptr;
  state_->nodes[slot].SetLocked(nullptr);
  state_->values[slot].reset();
  Merge(held, how.keepChangeLocal);
}

int16_t QonEDevelopChainBuild::PlaceStage(int32_t slot, std::shared_ptr<const QonEDevelopStageValues> values,
                                          const NodeMaker& make, const NodeSetup& setup,
                                          const QonEStagePlacement& how) {
  QonZObjRef& holder = state_->nodes[slot];
  const QonEDevelopStageValues* stored = state_->values[slot].get();
  bool changed = how.alwaysNew || holder.object == nullptr;
  if (!changed) {
    if (values && stored) {
      changed = !values->Equals(*stored);
    } else {
      changed = (values != nullptr) != (stored != nullptr);
    }
  }
  if (inBranch_) changed = changed || branchChanged_;
  // A kept node must still read from the tail. After a failed build the
  // nodes renewed before the failure carry their new values, so a later
  // node with unchanged values may still hang on the replaced chain; it is
  // made new, or the change would never reach the output.
  if (!changed && !upstreamChanged_ && !IsLinkedTo(holder, tail_)) changed = true;
  if (changed || upstreamChanged_) {
    QonEImageServerFilter* node = make ? make() : nullptr;
    if (!node) return kFail;
    QonZObjRef fresh(node);  // owns the node until it is in the chain
    if (how.timedKind >= 0) {
      if (auto* t = dynamic_cast<QonEThread*>(node)) {
        if (t->SetThreadCount(in_->threadCounts[how.timedKind], nullptr) != 0 ||
            t->SetSplitMode(in_->splitModes[how.timedKind]) != 0)
          return kFail;
      }
    }
    if (setup && setup(node) != 0) return kFail;
    if (!ConnectTo(node, tail_)) return kFail;
    holder = fresh;
    state_->values[slot] = std::move(values);
  }
  tail_ = holder;
  Merge(changed, how.keepChangeLocal);
  return 0;
}

int16_t QonEDevelopChainBuild::ThreadPoint(int32_t point, bool attach) {
  if (point < 0 || point >= 11) return kFail;
  const void* held = threadNodes_[point].object;
  const int16_t st = AttachThreadNode(&tail_, &upstreamChanged_, &threadNodes_[point], attach);
  // The raw source makes lines far faster than the demosaic takes them: its
  // queue stays full, so a deep one only holds memory. Set on a new node
  // only: a held one may be serving a pull.
  if (st == 0 && point == kAfterBayerInput && threadNodes_[point].object != held)
    if (auto* node = dynamic_cast<QonEISThread*>(NodeOf(threadNodes_[point]))) node->SetFifoDepth(kBayerQueueLines);
  return st;
}

int16_t QonEDevelopChainBuild::PlaceCache(int32_t k) {
  static const int32_t kSlots[3] = {cacheNode1, cacheNode2, cacheNode3};
  if (k < 0 || k > 2) return kFail;
  const int32_t mode = in_->cacheModes[k];
  bool wanted = mode == 1;
  if (mode != 0 && mode != 1) {
    if (k == 0) {
      wanted = NodeOf(tail_) && NodeOf(tail_)->IsCostlySource();
    } else if (k == 1) {
      wanted = !HasNode(cacheNode1) || HasNode(mv10Node) || HasNode(mv15Node) || HasNode(mv16Node) ||
               HasNode(mv20Node) || in_->shrinkFactor != 1;
    } else {
      wanted = !HasNode(cacheNode2) || HasNode(distortionNode);
    }
  }
  const int32_t slot = kSlots[k];
  if (!wanted) {
    DropStage(slot);
    return 0;
  }
  // A cache has no values of its own: it stays while nothing upstream changed.
  return PlaceStage(slot, nullptr, [] { return new (std::nothrow) QonEImageServerFilterCache(); }, nullptr);
}

void QonEDevelopChainBuild::MarkReducedImage() { state_->nodes[kSlotReducedImage] = tail_; }

void QonEDevelopChainBuild::BeginBranch() {
  inBranch_ = true;
  branchChanged_ = false;
}

void QonEDevelopChainBuild::MergeBranchChange() { upstreamChanged_ = upstreamChanged_ || branchChanged_; }

void QonEDevelopChainBuild::EndBranch() {
  MergeBranchChange();
  inBranch_ = false;
  branchChanged_ = false;
}

int16_t AttachThreadNode(QonZObjRef* tail, bool* upstreamChanged, QonZObjRef* threadNode, bool attach) {
  if (!tail || !upstreamChanged || !threadNode) return -1;
  if (!attach) {
    if (threadNode->object) *upstreamChanged = true;
    threadNode->SetLocked(nullptr);
    return 0;
  }
  if (threadNode->object && !*upstreamChanged) {
    // The held node stays. When it still reads from the tail it stays in
    // the chain too (the tail moves to it), so that an unchanged build ends
    // with the same nodes; otherwise the stage before it was made new and
    // the chain goes on from that stage.
    if (IsLinkedTo(*threadNode, *tail)) *tail = *threadNode;
    return 0;
  }
  auto* node = new (std::nothrow) QonEISThread();
  if (!node) return -1;
  QonZObjRef fresh(node);
  if (node->Connect(*tail) != 0) return -1;
  *threadNode = fresh;
  *tail = fresh;
  *upstreamChanged = true;
  return 0;
}

// --- entries and tables -----------------------------------------------------

std::shared_ptr<const QonEDevelopStageEntry> MakeStageEntry(std::function<int16_t(QonEDevelopChainBuild&)> run) {
  return std::make_shared<const FunctionEntry>(std::move(run));
}

std::shared_ptr<const QonEDevelopStageEntry> MakeThreadPointEntry(
    int32_t point, std::function<bool(const QonEDevelopChainBuild&)> condition) {
  return MakeStageEntry([point, condition](QonEDevelopChainBuild& b) -> int16_t {
    const bool on = b.Inputs().stagePoints[point] != 0 && (!condition || condition(b));
    return b.ThreadPoint(point, on) == 0 ? 0 : kFail;
  });
}

std::shared_ptr<const QonEDevelopStageEntry> MakeCacheEntry(int32_t k) {
  return MakeStageEntry([k](QonEDevelopChainBuild& b) { return b.PlaceCache(k); });
}

std::shared_ptr<const QonEDevelopStageEntry> MakeReducedImageEntry() {
  return MakeStageEntry([](QonEDevelopChainBuild& b) -> int16_t {
    b.MarkReducedImage();
    return 0;
  });
}

std::shared_ptr<const QonEDevelopStageTable> MakeFrameStageTable() {
  auto t = std::make_shared<QonEDevelopStageTable>();
  t->push_back(MakeThreadPointEntry(kAfterBayerInput));
  t->push_back(MakeThreadPointEntry(
      kAfterTmc, [](const QonEDevelopChainBuild& b) { return b.HasNode(defectsNode) || b.HasNode(tmcNode); }));
  t->push_back(MakeCacheEntry(0));
  t->push_back(MakeReducedImageEntry());
  t->push_back(MakeCacheEntry(1));
  t->push_back(MakeThreadPointEntry(kAfterSharp, [](const QonEDevelopChainBuild& b) { return b.HasNode(sharpNode); }));
  t->push_back(
      MakeThreadPointEntry(kAfter2xV, [](const QonEDevelopChainBuild& b) { return b.HasNode(doubleVNode); }));
  t->push_back(MakeCacheEntry(2));
  return t;
}

std::shared_ptr<const QonEDevelopStageTable> GetDefaultStageTable() {
  std::lock_guard<std::mutex> g(gDefaultTableMutex);
  if (!gDefaultTable) gDefaultTable = MakeFrameStageTable();
  return gDefaultTable;
}

void SetDefaultStageTable(std::shared_ptr<const QonEDevelopStageTable> table) {
  std::lock_guard<std::mutex> g(gDefaultTableMutex);
  gDefaultTable = std::move(table);
}

// --- the build --------------------------------------------------------------

int16_t QonEDevelopISManager::BuildLocked(bool fullSize) {
  QonZRecursiveLockGuard g(&lock_);
  QonEImageServer* source = static_cast<QonEImageServer*>(source_.object);
  if (!source) return kFail;
  QonEImageInfo* info = source->GetImageInfo();
  QonERawInfo* record = info ? info->GetRawInfo() : nullptr;
  if (!record) return kFail;
  auto* bayer = dynamic_cast<QonEISInputBayerBase*>(source);
  if (bayer && bayer->CheckRawReadParam(&rawReadParam_) != 0) return kFail;

  QonEDevelopBuildInputs in;
  in.param = &rawReadParam_;
  in.record = record;
  in.info = info;
  in.source = source;
  in.fullSize = fullSize;
  in.sourceIsRGB = source->GetPixelFormat() == 48;
  in.openMode = openMode_.load(std::memory_order_relaxed);
  in.shrinkFactor = rawReadParam_.shrinkFactor;
  int32_t format = outputPixelFormat_.load(std::memory_order_relaxed);
  if (format == -2) {
    format = 32;
    outputPixelFormat_.store(32, std::memory_order_relaxed);
  }
  in.outputPixelFormat = format;
  in.useImageOrientation = useImageOrientation_.load(std::memory_order_relaxed) != 0;
  in.orientation = orientation_.load(std::memory_order_relaxed);
  for (int k = 0; k < 3; ++k) in.cacheModes[k] = cacheModes_[k].load(std::memory_order_relaxed);
  in.exposurePreGainMode = exposurePreGainMode_.load(std::memory_order_relaxed);
  in.whiteBalancePreGainMode = whiteBalancePreGainMode_.load(std::memory_order_relaxed);
  for (int i = 0; i < kStagePointCount; ++i) in.stagePoints[i] = stagePoints_[i].load(std::memory_order_relaxed);
  for (int k = 0; k < kTimedStageCount; ++k) {
    in.threadCounts[k] = threadCounts_[k].load(std::memory_order_relaxed);
    in.splitModes[k] = splitModes_[k].load(std::memory_order_relaxed);
  }
  in.warningLevels[0] = warningLevels_[0].load(std::memory_order_relaxed);
  in.warningLevels[1] = warningLevels_[1].load(std::memory_order_relaxed);
  in.colourTransform = colourTransform_;

  if (GetExposurePreGains(&in.exposureGains[0], &in.exposureGains[1], &in.exposureGains[2], &rawReadParam_,
                          record) != 0)
    return kFail;
  if (GetWhiteBalancePreGains(&in.whiteBalanceGains[0], &in.whiteBalanceGains[1], &rawReadParam_, record) != 0)
    return kFail;
  int32_t h[3] = {-1, -1, -1};
  if (rawReadParam_.GetCLParam(&h[0], &h[1], &h[2]) == 2)
    for (int i = 0; i < 3; ++i) in.highlight[i] = h[i];
  // The GP input hands the lens values to its record; only a change is
  // handed over, so that builds do not write the record while another
  // thread pulls the chain.
  if (auto* gp = static_cast<QonEISInputBayerGP*>(AsGPInput(source))) {
    const double* lens = rawReadParam_.appendixLens;
    if (!chain_.lensHandedOver || lens[0] != chain_.lens[0] || lens[1] != chain_.lens[1] ||
        lens[2] != chain_.lens[2]) {
      gp->SetLensValues(lens);
      for (int i = 0; i < 3; ++i) chain_.lens[i] = lens[i];
      chain_.lensHandedOver = true;
    }
  }

  std::shared_ptr<const QonEDevelopStageTable> table = stageTable_ ? stageTable_ : GetDefaultStageTable();
  QonEDevelopChainBuild build(&chain_, threadNodes_, &in);
  for (const auto& entry : *table) {
    if (entry && entry->Run(build) != 0) return kFail;
  }
  lastNode_ = build.Tail();
  return 0;
}
