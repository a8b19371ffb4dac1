// The frame of the chain build with fake stages that count constructions:
// reuse, renewal after a change, the sticky change of the demosaic branch,
// the pipelining points, the cache rules and the failure rule.
#include "QonE/devchain/QonEDevelopChainFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/devchain/tests/FakeStages.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonEImageServerFilterCache.h"

namespace {

using qontest::FakeChain;
using qontest::FakeStage;

// Runs the real manager over a small dump while the stages are fakes, so a test can change one
// fake between two builds and compare node addresses to see what was renewed.
class DevelopChainFrame : public qontest::DevchainTest {
protected:
  void SetUp() override {
    DevchainTest::SetUp();
    MakeDump("d.raw", 16, 8);
    block_ = qontest::DumpBlock(16, 8);
    // The dump has no header, so the block that describes its layout must be set before the source
    // is opened. The block is a member declared ahead of the manager and therefore outlives it.
    manager_.SetDevelopParam(&block_, -2, true, 1);
    QonYPathSpecA path = PathSpec("d.raw");
    ASSERT_EQ(manager_.OpenSource(path, nullptr, 0), 0);
    manager_.ClearStagePoints();
    manager_.SetSingleThread();
    // Mode 1 asks for a cache, 0 forbids it and 2 leaves the choice to the build. The baseline is
    // a fixed cache 1 and automatic caches 2 and 3.
    ASSERT_EQ(manager_.SetCacheModes(1, 2, 2), 0);
  }
  // A change made to the chain's fakes after this call takes effect in the next build; the tests
  // rely on this and do not set the table again.
  void Use(const FakeChain& chain) { manager_.SetStageTable(chain.Table()); }
  int16_t Build() { return manager_.BuildDevelopChain(false); }
  // Null when the stage made no node. The pointer is meant for comparing identity and does not
  // keep the node alive.
  QonZObjContents* At(int32_t slot) { return manager_.ChainState().nodes[slot].object; }
  QonZObjContents* Thread(int32_t point) { return manager_.ThreadNodeHolder(point).object; }
  // Every holder's object in chain order, then the thread nodes and the end.
  std::vector<QonZObjContents*> Snapshot() {
    // Slots go in first, so an entry can be indexed directly by its slot number. The thread nodes
    // start at index kSlotCount, and the end of the chain is the entry returned by back().
    std::vector<QonZObjContents*> v;
    for (int s = 0; s < kSlotCount; ++s) v.push_back(At(s));
    for (int p = 0; p < kStagePointCount; ++p) v.push_back(Thread(p));
    v.push_back(manager_.LastNodeHolder().object);
    return v;
  }
  // The source of a filter node.
  static QonEImageServer* SourceOf(QonZObjContents* node) {
    // Both casts are unchecked, so this may be called only on nodes that really are filters, not
    // on the opened source or on an empty slot.
    return static_cast<QonEImageServerFilter*>(static_cast<QonEImageServer*>(node))->GetSource();
  }

  QonBRawReadParam block_;
  QonEDevelopISManager manager_;
};

TEST_F(DevelopChainFrame, TwoBuildsMakeNothingNewAndTheDefaultFormatBecomes32) {
  FakeChain chain;
  Use(chain);
  // The value -2 stands until a build succeeds in reading its source; only then is it replaced by
  // the concrete format.
  EXPECT_EQ(manager_.GetOutputPixelFormat(), -2);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(manager_.GetOutputPixelFormat(), 32);
  const std::vector<QonZObjContents*> first = Snapshot();
  // The counter is shared by all fakes in the program and not reset here, so only its change
  // between two builds means anything.
  const int32_t made = FakeStage::constructions.load();
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(FakeStage::constructions.load(), made);
  EXPECT_EQ(Snapshot(), first);
  // The chain is linked in table order: Distortion's source is SmartSharp2.
  EXPECT_EQ(SourceOf(At(distortionNode)), At(sharpNode));
  // With automatic cache 3 the end may be either node, so the check follows whichever one this
  // build made.
  EXPECT_EQ(manager_.LastNodeHolder().object, At(cacheNode3) ? At(cacheNode3) : At(distortionNode));
}

TEST_F(DevelopChainFrame, AChangedOrDroppedStageRenewsEverythingAfterIt) {
  struct Case {
    const char* what;
    void (*change)(FakeChain&);
    int32_t changedSlot;
  } cases[] = {
      {"changed", [](FakeChain& c) { c.nonlinear->value = 5; }, nonlinearNode},
      {"dropped", [](FakeChain& c) { c.nonlinear->present = false; }, nonlinearNode},
      {"sharpening", [](FakeChain& c) { c.sharp->value = 1; }, sharpNode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeChain chain;
    Use(chain);
    // The manager is shared by the three cases. Without the reset, nodes from the previous case
    // would be in the first build and blur what counts as unchanged.
    manager_.ResetChain();
    ASSERT_EQ(Build(), 0);
    const std::vector<QonZObjContents*> before = Snapshot();
    c.change(chain);
    ASSERT_EQ(Build(), 0);
    const std::vector<QonZObjContents*> after = Snapshot();
    const int32_t fakeSlots[] = {defectsNode, nonlinearNode, mv16PreNode, mv16Node, sharpNode, distortionNode};
    for (int32_t s : fakeSlots) {
      // Slot numbers rise in chain order, so this comparison separates the nodes before the
      // change, which must be kept, from the changed one and those behind it.
      if (s < c.changedSlot) {
        EXPECT_EQ(after[s], before[s]) << s;
      } else if (after[s] != nullptr) {
        EXPECT_NE(after[s], before[s]) << s;
      }
    }
    // Cache 1 lies ahead of every slot changed here, so it keeps its node and with it whatever it
    // already holds.
    EXPECT_EQ(after[cacheNode1], before[cacheNode1]);
    if (c.changedSlot < cacheNode3) {
      // Two null pointers would fail this check, so it also requires that cache 3 was there in at
      // least one of the two builds.
      EXPECT_NE(after[cacheNode3], before[cacheNode3]);
    }
    EXPECT_NE(manager_.LastNodeHolder().object, before.back());
  }
}

TEST_F(DevelopChainFrame, InsideTheBranchTheChangeSticks) {
  FakeChain chain;
  Use(chain);
  ASSERT_EQ(Build(), 0);
  std::vector<QonZObjContents*> before = Snapshot();
  // Only the preprocess's values change: the demosaic after it is new too.
  chain.demosaicPre->value = 3;
  ASSERT_EQ(Build(), 0);
  std::vector<QonZObjContents*> after = Snapshot();
  // The stage that feeds the branch must not be touched by a change inside it; renewal runs only
  // downstream.
  EXPECT_EQ(after[nonlinearNode], before[nonlinearNode]);
  EXPECT_NE(after[mv16PreNode], before[mv16PreNode]);
  EXPECT_NE(after[mv16Node], before[mv16Node]);
  EXPECT_NE(after[sharpNode], before[sharpNode]);
  // Only the demosaic changes: the preprocess before it stays.
  before = after;
  chain.demosaic->value = 4;
  ASSERT_EQ(Build(), 0);
  after = Snapshot();
  EXPECT_EQ(after[mv16PreNode], before[mv16PreNode]);
  EXPECT_NE(after[mv16Node], before[mv16Node]);
  EXPECT_NE(after[sharpNode], before[sharpNode]);
}

TEST_F(DevelopChainFrame, AttachThreadNodeCases) {
  QonZObjRef tail(new FakeStage(0));
  QonZObjContents* const start = tail.object;
  QonZObjRef holder;
  // The flag works both ways: on entry it tells whether a node before this point is new, and on
  // return it is also set if the holder itself changed, so that later stages know to renew.
  bool upstream = false;
  // attach false on an empty holder: no change.
  ASSERT_EQ(AttachThreadNode(&tail, &upstream, &holder, false), 0);
  EXPECT_FALSE(upstream);
  // A new thread node after the tail, which becomes the tail.
  ASSERT_EQ(AttachThreadNode(&tail, &upstream, &holder, true), 0);
  EXPECT_TRUE(upstream);
  ASSERT_NE(holder.object, nullptr);
  EXPECT_EQ(tail.object, holder.object);
  EXPECT_EQ(SourceOf(holder.object), start);
  // Held and nothing upstream changed: nothing moves.
  QonZObjContents* const thread = holder.object;
  QonZObjRef other(new FakeStage(1));
  // Cleared by hand because the previous call set it; left true, the held node would be replaced
  // and this case would not be tested.
  upstream = false;
  ASSERT_EQ(AttachThreadNode(&other, &upstream, &holder, true), 0);
  EXPECT_FALSE(upstream);
  EXPECT_EQ(holder.object, thread);
  // The tail is not moved to the held node in this case either, so it still names the node that
  // was passed in.
  EXPECT_NE(other.object, thread);
  // Held with an upstream change: a new node.
  upstream = true;
  ASSERT_EQ(AttachThreadNode(&other, &upstream, &holder, true), 0);
  EXPECT_NE(holder.object, thread);
  EXPECT_EQ(other.object, holder.object);
  // attach false empties the holder and counts as a change.
  upstream = false;
  ASSERT_EQ(AttachThreadNode(&other, &upstream, &holder, false), 0);
  // Removal must be reported, because the nodes behind the point still read from the thread node
  // that has just been given up.
  EXPECT_TRUE(upstream);
  EXPECT_EQ(holder.object, nullptr);
}

TEST_F(DevelopChainFrame, StagePointFourAfterTheDemosaic) {
  FakeChain chain;
  Use(chain);
  manager_.SetStagePoint(kAfterDemosaic, true);
  ASSERT_EQ(Build(), 0);
  QonZObjContents* const thread = Thread(kAfterDemosaic);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(SourceOf(thread), At(mv16Node));
  // This slot names the node that later stages read as the result of the demosaic branch: the
  // thread node while the point is on, and the demosaic itself once it is off.
  EXPECT_EQ(At(kSlotReducedImage), thread);
  std::vector<QonZObjContents*> before = Snapshot();
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(Snapshot(), before);
  // A change before the branch: a new thread node behind the new demosaic.
  chain.nonlinear->value = 9;
  ASSERT_EQ(Build(), 0);
  EXPECT_NE(Thread(kAfterDemosaic), thread);
  EXPECT_EQ(SourceOf(Thread(kAfterDemosaic)), At(mv16Node));
  EXPECT_EQ(At(kSlotReducedImage), Thread(kAfterDemosaic));
  // Switched off: the holder empties and the stages after it are new.
  before = Snapshot();
  manager_.SetStagePoint(kAfterDemosaic, false);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(Thread(kAfterDemosaic), nullptr);
  EXPECT_EQ(At(mv16Node), before[mv16Node]);
  // Sharpening has the same values as before but read from the thread node, so it has to be made
  // again with the demosaic as its source.
  EXPECT_NE(At(sharpNode), before[sharpNode]);
  EXPECT_EQ(At(kSlotReducedImage), At(mv16Node));
}

TEST_F(DevelopChainFrame, CacheTableHolds) {
  struct Case {
    // In automatic mode, cache 3 appears in these rows when distortion is present or when cache 2
    // is absent. Row two has cache 2 and no distortion, so it gets none; row three adds distortion
    // and gets one. The last row shows that mode 0 wins even with distortion on.
    int32_t modes[3];
    int32_t demosaicSlot;
    bool distortion;
    bool cache1, cache2, cache3;
  } cases[] = {
      // With cache 1 present, BL at shrink 1 makes no automatic cache 2; MV16 does.
      {{1, 2, 2}, demosaicBLNode, false, true, false, true},
      {{1, 2, 2}, mv16Node, false, true, true, false},
      {{1, 2, 2}, mv16Node, true, true, true, true},
      // No cache 1 (the dump is cheap to read): cache 2 follows automatically.
      {{2, 2, 2}, demosaicBLNode, false, false, true, false},
      {{0, 0, 2}, mv16Node, false, false, false, true},
      {{0, 1, 0}, demosaicBLNode, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modes[0] << c.modes[1] << c.modes[2] << " slot " << c.demosaicSlot);
    FakeChain chain;
    chain.demosaicSlot = c.demosaicSlot;
    chain.distortion->present = c.distortion;
    Use(chain);
    // Without the reset, a cache left by the row before could be mistaken for one this row made.
    manager_.ResetChain();
    ASSERT_EQ(manager_.SetCacheModes(c.modes[0], c.modes[1], c.modes[2]), 0);
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(At(cacheNode1) != nullptr, c.cache1);
    EXPECT_EQ(At(cacheNode2) != nullptr, c.cache2);
    EXPECT_EQ(At(cacheNode3) != nullptr, c.cache3);
    for (int32_t s : {cacheNode1, cacheNode2, cacheNode3})
      if (At(s)) {
        // The class id proves that the slot holds a real cache and not merely some node.
        EXPECT_EQ(static_cast<QonEImageServer*>(At(s))->GetClassId(), QonEImageServerFilterCache::kClassId);
      }
  }
}

TEST_F(DevelopChainFrame, AfterAFailingSetterEarlierHoldersAreNewAndTheEndIsOld) {
  FakeChain chain;
  Use(chain);
  ASSERT_EQ(Build(), 0);
  const std::vector<QonZObjContents*> before = Snapshot();
  // Two changes at once: one takes effect early in the chain, then a later stage fails, so the
  // build stops with part of the chain already replaced.
  chain.nonlinear->value = 2;
  chain.sharp->failSetup = true;
  // 0xFFFF as a signed 16-bit value is -1, the usual failure status.
  EXPECT_EQ(Build(), static_cast<int16_t>(0xFFFF));
  EXPECT_NE(At(nonlinearNode), before[nonlinearNode]);
  EXPECT_NE(At(mv16Node), before[mv16Node]);
  // The failing stage and those behind it keep their old nodes and are not emptied, and the end of
  // the chain still names the node of the last successful build.
  EXPECT_EQ(At(sharpNode), before[sharpNode]);
  EXPECT_EQ(At(distortionNode), before[distortionNode]);
  EXPECT_EQ(manager_.LastNodeHolder().object, before.back());
  // The next build keeps what the failed one renewed, and renews the old
  // nodes after it even though their own values did not change: they still
  // read from the replaced nodes.
  const std::vector<QonZObjContents*> failed = Snapshot();
  chain.sharp->failSetup = false;
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(nonlinearNode), failed[nonlinearNode]);
  EXPECT_EQ(At(mv16Node), failed[mv16Node]);
  EXPECT_NE(At(sharpNode), failed[sharpNode]);
  EXPECT_NE(At(distortionNode), failed[distortionNode]);
  EXPECT_EQ(SourceOf(At(distortionNode)), At(sharpNode));
}

TEST_F(DevelopChainFrame, ABuildWithoutASourceChangesNothing) {
  // A separate manager is needed because the fixture's own one already has a source open.
  QonEDevelopISManager bare;
  FakeChain chain;
  bare.SetStageTable(chain.Table());
  const int32_t made = FakeStage::constructions.load();
  EXPECT_EQ(bare.BuildDevelopChain(false), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(FakeStage::constructions.load(), made);
  // A refused build must leave the settings alone too, so the default format is still unresolved.
  EXPECT_EQ(bare.GetOutputPixelFormat(), -2);
  for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(bare.ChainState().nodes[s].object, nullptr);
  EXPECT_EQ(bare.LastNodeHolder().object, nullptr);
}

TEST_F(DevelopChainFrame, ThreadSettingsReachTimedStages) {
  // A timed fake: the thread base of a splitting stage.
  class TimedFake : public FakeStage, public QonEThread {
  public:
    TimedFake() : FakeStage(mv16Node) {}
    // This is the limit that the stage reports to the manager; with multi-threading on, the node
    // is expected to be given both threads.
    int32_t GetMaxThreadCount() override { return 2; }
    int16_t DoWorkerPart(int32_t) override { return 0; }
  };
  auto t = std::make_shared<QonEDevelopStageTable>();
  t->push_back(MakeStageEntry([](QonEDevelopChainBuild& b) {
    QonEStagePlacement how;
    // The placement registers the node under this kind, which is how the manager later finds it
    // for thread settings and statistics.
    how.timedKind = kTimedMV16;
    return b.PlaceStage(mv16Node, MakeStageValues(0), [] { return new TimedFake(); }, nullptr, how);
  }));
  manager_.SetStageTable(t);
  // Undoes the single-thread setting made in SetUp; it has to come before the build for the new
  // node to receive it.
  manager_.SetMultiThread();
  ASSERT_EQ(Build(), 0);
  // The thread class is a second base unrelated to the image server, so only a dynamic cast can
  // cross from one to the other. It gives null for a node without that base.
  auto* node = dynamic_cast<QonEThread*>(static_cast<QonEImageServer*>(At(mv16Node)));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetThreadCount(), 2);
  EXPECT_EQ(node->GetSplitMode(), QonEThread::ODD_EVEN);
  QonEThread::Statistics s;
  EXPECT_EQ(manager_.GetTimedStageStats(kTimedMV16, &s), 0);
  // No stage was placed under this kind, so there is nothing to report.
  EXPECT_EQ(manager_.GetTimedStageStats(kTimedMV15, &s), -1);
}

}  // namespace

TEST_F(DevelopChainFrame, TheWarningStageNeedsBothLevels) {
  bool seen = false;
  auto t = std::make_shared<QonEDevelopStageTable>();
  // This stage places no node; it only records what the build inputs say each time the table is
  // run. It refers to a local variable, so the table must not be built after the test body ends.
  t->push_back(MakeStageEntry([&seen](QonEDevelopChainBuild& b) -> int16_t {
    seen = b.Inputs().WarningWanted();
    return 0;
  }));
  manager_.SetStageTable(t);
  struct Case {
    double first, second;
    bool wanted;
  } cases[] = {{-1.0, -1.0, false}, {-1.0, 0.5, false}, {0.9, -1.0, false}, {0.9, 0.1, true}, {0.0, 0.0, true}};
  for (const Case& c : cases) {
    manager_.SetWarningLevels(c.first, c.second);
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(seen, c.wanted) << c.first << " " << c.second;
  }
  manager_.ClearWarningLevels();
  ASSERT_EQ(Build(), 0);
  EXPECT_FALSE(seen);
}

TEST_F(DevelopChainFrame, StatisticsOfStagePointsAndTimedStages) {
  FakeChain chain;
  Use(chain);
  manager_.SetStagePoint(kAfterDemosaic, true);
  QonZObjRef end;
  // No build was asked for before this, so the call has to build the chain as well as hand out its
  // end.
  ASSERT_EQ(manager_.GetDevelopedImageServer(&end, false), 0);
  auto* last = static_cast<QonEImageServer*>(end.object);
  QonZRect r;
  last->GetRect(&r);
  ASSERT_EQ(last->BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(size_t(r.Width()) * last->GetBytesPerPixel());
  // The lines have to be pulled from the end of the chain, because the thread node counts what its
  // consumer takes. The read is closed before the statistics are asked for.
  for (int32_t y = r.top; y < r.bottom; ++y) ASSERT_EQ(last->ReadLine(line.data()), 0);
  last->EndRect();
  QonEISThread::Statistics s;
  ASSERT_EQ(manager_.GetStagePointStats(kAfterDemosaic, &s), 0);
  EXPECT_EQ(s.consumerLines, r.Height());
  EXPECT_EQ(manager_.GetStagePointStats(kAfterDemosaic, nullptr), -1);
  // This point was never switched on, so it has no thread node; the next index, 11, is not a stage
  // point at all. Both are refused in the same way.
  EXPECT_EQ(manager_.GetStagePointStats(kAfterDc, &s), -1);
  EXPECT_EQ(manager_.GetStagePointStats(11, &s), -1);
  QonEThread::Statistics t;
  // The fake demosaic has no thread base.
  EXPECT_EQ(manager_.GetTimedStageStats(kTimedMV16, &t), -1);
  EXPECT_EQ(manager_.GetTimedStageStats(10, &t), -1);
  EXPECT_EQ(manager_.GetTimedStageStats(kTimedMV16, nullptr), -1);
}
