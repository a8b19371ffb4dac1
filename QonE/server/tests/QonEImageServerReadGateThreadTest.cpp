// The gate in front of a chain: each way a read can end, right or wrong,
// leaves the lock free for the next reader on another thread, and the gate
// reads what its node serves.
#include "QonE/server/QonEImageServerReadGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEISThread.h"

namespace {

// Whether a thread other than the caller can take the lock now.
bool FreeForAnotherThread(QonEChainReadLock& lock) {
  bool free = false;
  // The probe unlocks on the thread that locked, so it leaves the lock as it found it. The join
  // must come before free is read, because the thread writes it through a reference.
  std::thread other([&] {
    free = lock.TryLock();
    if (free) lock.Unlock();
  });
  other.join();
  return free;
}

// A whole read of a w x h 32-bit pattern source through node.
void ReadsThePattern(QonEImageServer* node, int32_t w, int32_t h) {
  const QonZRect whole(0, 0, w, h);
  ASSERT_EQ(node->BeginRect(&whole, nullptr), 0);
  std::vector<uint8_t> line(size_t(w) * 4), want(size_t(w) * 4);
  // The expected rows come from a separate source of the same size, so the helper works for any
  // node in front of a pattern, whatever lies between.
  qontest::PatternSource pattern(w, h, 32);
  for (int32_t y = 0; y < h; ++y) {
    ASSERT_EQ(node->ReadLine(line.data()), 0);
    pattern.Row(y, 0, w, want.data());
    EXPECT_EQ(line, want) << y;
  }
  EXPECT_EQ(node->EndRect(), 0);
}

class QonEImageServerReadGateThread : public qontest::EngineTest {};

TEST_F(QonEImageServerReadGateThread, EveryWayAReadEndsLeavesTheLockToTheNextReader) {
  constexpr int32_t kW = 6, kH = 4;
  // One column wider than the 6-pixel source, which is enough for the rectangle to be refused.
  const QonZRect whole(0, 0, kW, kH), outside(0, 0, kW + 1, kH);
  struct Case {
    const char* name;
    std::function<void(QonEImageServer*)> read;
  };
  const std::vector<Case> cases = {
      {"a whole read",
       [&](QonEImageServer* g) {
         ReadsThePattern(g, kW, kH);
       }},
      {"a refused rectangle without EndRect", [&](QonEImageServer* g) { EXPECT_NE(g->BeginRect(&outside, nullptr), 0); }},
      {"a refused rectangle, then EndRect",
       [&](QonEImageServer* g) {
         EXPECT_NE(g->BeginRect(&outside, nullptr), 0);
         g->EndRect();
       }},
      {"a second BeginRect before the one EndRect",
       [&](QonEImageServer* g) {
         ASSERT_EQ(g->BeginRect(&whole, nullptr), 0);
         ASSERT_EQ(g->ReadLine(nullptr), 0);
         // The first rectangle is given up after one skipped line, with no EndRect. A gate that
         // took one hold per BeginRect would still have one left after the single EndRect, and the
         // probe after the case would fail.
         ASSERT_EQ(g->BeginRect(&whole, nullptr), 0);
         EXPECT_EQ(g->EndRect(), 0);
       }},
      {"a tile image",
       [&](QonEImageServer* g) {
         ASSERT_EQ(g->ReadRect(&whole, nullptr), 0);
         QonZTccb* t = g->GetTccb();
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(t->GetBytesPerPixel(), 4);
         // A read into a tile image ends here and not with EndRect, so this call is what has to
         // give the lock back.
         g->ReleaseTccb();
       }},
      {"a refused tile image, then ReleaseTccb",
       [&](QonEImageServer* g) {
         EXPECT_NE(g->ReadRect(&outside, nullptr), 0);
         g->ReleaseTccb();
       }},
      {"lines taken by a pipelining node's producer thread",
       [&](QonEImageServer* g) {
         QonZObjRef pipe(new QonEISThread());
         auto* p = static_cast<QonEISThread*>(pipe.object);
         // The pipe and this extra reference both go when the lambda returns, so the pipelining
         // node is gone before the lock is probed.
         QonZObjRef gateRef(g);
         ASSERT_EQ(p->Connect(gateRef), 0);
         ReadsThePattern(p, kW, kH);
       }},
      {"a bitmap of the whole",
       [&](QonEImageServer* g) {
         // The caller owns the returned bitmap, hence the unique_ptr.
         std::unique_ptr<QonFBSBitmap> b(g->ReadAllToTccb(nullptr));
         EXPECT_NE(b, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lock, source and gate are new for each case, so a lock left taken by one case can't make the
    // next one fail.
    auto lock = std::make_shared<QonEChainReadLock>();
    QonZObjRef node(new qontest::PatternSource(kW, kH, 32));
    QonZObjRef gate;
    ASSERT_EQ(QonEImageServerReadGate::Wrap(&gate, node, lock), 0);
    auto* g = static_cast<QonEImageServer*>(gate.object);
    EXPECT_EQ(g->GetClassId(), 9001);
    c.read(g);
    // The gate is still alive here, so a free lock is owed to the way the read ended and not to
    // the gate's destructor.
    EXPECT_TRUE(FreeForAnotherThread(*lock));
  }
}

TEST_F(QonEImageServerReadGateThread, AGateDroppedMidReadOnAnotherThreadFreesTheLock) {
  auto lock = std::make_shared<QonEChainReadLock>();
  QonZObjRef node(new qontest::PatternSource(6, 4, 32));
  QonZObjRef gate;
  ASSERT_EQ(QonEImageServerReadGate::Wrap(&gate, node, lock), 0);
  // A gate over a gate of the same lock is the gate itself.
  QonZObjRef again;
  ASSERT_EQ(QonEImageServerReadGate::Wrap(&again, gate, lock), 0);
  EXPECT_EQ(again.object, gate.object);
  // Drops the extra reference, so that held below can become the last one.
  again.SetLocked(nullptr);
  // Begins a read on this thread that no EndRect will ever close. From here on only the gate's
  // destruction can free the lock.
  ASSERT_EQ(static_cast<QonEImageServer*>(gate.object)->BeginRect(nullptr, nullptr), 0);
  EXPECT_FALSE(FreeForAnotherThread(*lock));
  // The last holder is another thread's.
  auto* held = new QonZObjRef(gate);
  gate.SetLocked(nullptr);
  EXPECT_FALSE(FreeForAnotherThread(*lock));
  // The gate dies on a thread that did not begin the read, so the lock must accept a release from
  // a thread other than the one that took it. A std::mutex would not allow that.
  std::thread dropper([held] { delete held; });
  dropper.join();
  EXPECT_TRUE(FreeForAnotherThread(*lock));
}

}  // namespace
