// Fake develop stages for the chain tests: transparent nodes that count
// their constructions, and stage entries whose presence, values and set-up
// result the test controls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "QonE/devchain/QonEDevelopChainFrame.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServerFilter.h"

namespace qontest {

class FakeStage : public QonEImageServerFilter {
public:
  explicit FakeStage(int32_t slot) : slot_(slot) { constructions.fetch_add(1, std::memory_order_relaxed); }
  int32_t GetClassId() override { return 9500 + slot_; }
  int32_t Slot() const { return slot_; }
  static inline std::atomic<int32_t> constructions{0};

private:
  int32_t slot_;
};

// What one fake stage does in the next build.
struct FakeKnob {
  bool present = true;
  int32_t value = 0;
  bool failSetup = false;
  // Adds the block's first sharpening value to the stage's value.
  bool fromBlock = false;
};

inline std::shared_ptr<const QonEDevelopStageEntry> FakeEntry(int32_t slot, std::shared_ptr<FakeKnob> knob,
                                                              int32_t timedKind = -1) {
  return MakeStageEntry([slot, knob, timedKind](QonEDevelopChainBuild& b) -> int16_t {
    if (!knob->present) {
      b.DropStage(slot);
      return 0;
    }
    const int32_t v = knob->value + (knob->fromBlock ? b.Inputs().param->sharpValues[0] : 0);
    QonEStagePlacement how;
    how.timedKind = timedKind;
    return b.PlaceStage(
        slot, MakeStageValues(v), [slot] { return new (std::nothrow) FakeStage(slot); },
        [knob](QonEImageServerFilter*) -> int16_t { return knob->failSetup ? -1 : 0; }, how);
  });
}

inline std::shared_ptr<const QonEDevelopStageEntry> BranchEntry(bool begin) {
  return MakeStageEntry([begin](QonEDevelopChainBuild& b) -> int16_t {
    if (begin) {
      b.BeginBranch();
    } else {
      b.EndBranch();
    }
    return 0;
  });
}

// A chain shaped like the real one: Defects, point 1, cache 1, Nonlinear,
// the branch (MV16 preprocess, point 3, MV16, point 4), the reduced image,
// cache 2, SmartSharp2, point 9, Distortion, cache 3.
struct FakeChain {
  std::shared_ptr<FakeKnob> defects = std::make_shared<FakeKnob>();
  std::shared_ptr<FakeKnob> nonlinear = std::make_shared<FakeKnob>();
  std::shared_ptr<FakeKnob> demosaicPre = std::make_shared<FakeKnob>();
  std::shared_ptr<FakeKnob> demosaic = std::make_shared<FakeKnob>();
  std::shared_ptr<FakeKnob> sharp = std::make_shared<FakeKnob>();
  std::shared_ptr<FakeKnob> distortion = std::make_shared<FakeKnob>();
  // The demosaic's holder: MV16 (makes cache 2 automatic) or BL (does not).
  int32_t demosaicSlot = mv16Node;

  std::shared_ptr<const QonEDevelopStageTable> Table() const {
    auto t = std::make_shared<QonEDevelopStageTable>();
    t->push_back(MakeThreadPointEntry(kAfterBayerInput));
    t->push_back(FakeEntry(defectsNode, defects));
    t->push_back(MakeThreadPointEntry(kAfterTmc, [](const QonEDevelopChainBuild& b) { return b.HasNode(defectsNode); }));
    t->push_back(MakeCacheEntry(0));
    t->push_back(FakeEntry(nonlinearNode, nonlinear));
    t->push_back(BranchEntry(true));
    t->push_back(FakeEntry(mv16PreNode, demosaicPre));
    t->push_back(MakeThreadPointEntry(kAfterDemosaicPreprocess));
    t->push_back(FakeEntry(demosaicSlot, demosaic, demosaicSlot == mv16Node ? kTimedMV16 : -1));
    t->push_back(MakeThreadPointEntry(kAfterDemosaic));
    t->push_back(BranchEntry(false));
    t->push_back(MakeReducedImageEntry());
    t->push_back(MakeCacheEntry(1));
    t->push_back(FakeEntry(sharpNode, sharp, kTimedSharp));
    t->push_back(MakeThreadPointEntry(kAfterSharp, [](const QonEDevelopChainBuild& b) { return b.HasNode(sharpNode); }));
    t->push_back(FakeEntry(distortionNode, distortion, kTimedDistortion));
    t->push_back(MakeCacheEntry(2));
    return t;
  }
};

}  // namespace qontest
