// Chains dropped on another thread than their builder, and the line FIFO
// shared between a producer and a consumer thread (run under ThreadSanitizer
// by make test-tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "QonE/server/QonZFIFOPixelLine.h"

namespace {

using qontest::PatternSource;
using qontest::WindowNode;

class QonEImageServerFilterStress : public qontest::EngineTest {};

// A chain whose input is a tile-image node loaded from a generated source.
QonZObjRef BuildChain(int links) {
  // s lives only as long as this call, so the input node has to hold the pixels itself once
  // loading returns.
  PatternSource s(40, 30, 32);
  auto* input = new QonEImageServerTccb();
  QonZObjRef tail(input);
  // A failed step gives an empty reference, which the dropping thread detects as a null object.
  if (input->LoadFromServer(&s, nullptr, 1, nullptr, 0, 6, 0) != 0) return QonZObjRef();
  for (int i = 0; i < links; ++i) {
    auto* w = new WindowNode();
    QonZObjRef next(w);
    w->SetMargins(1, 1);
    if (w->Connect(tail) != 0) return QonZObjRef();
    // Only the last link is held from outside. The earlier nodes stay alive through the
    // connections, so releasing the tail lets go of the whole chain.
    tail = next;
  }
  return tail;
}

TEST_F(QonEImageServerFilterStress, ChainsDroppedOnAnotherThread) {
  SetImageInfoPrototype(new QonEImageInfo());
  const int32_t tiles = TccbCount(), windows = WindowNode::alive;
  constexpr int kChains = 40;
  // Sized up front, so the vector never moves its elements while both threads use it.
  std::vector<QonZObjRef> built(kChains);
  std::atomic<int> ready{0};
  std::thread builder([&] {
    for (int i = 0; i < kChains; ++i) {
      built[i] = BuildChain(1 + i % 5);
      // The release store publishes built[i] after it is written. The acquire load in the other
      // thread pairs with it, so each element passes to one thread at a time.
      ready.store(i + 1, std::memory_order_release);
    }
  });
  std::thread dropper([&] {
    for (int i = 0; i < kChains; ++i) {
      while (ready.load(std::memory_order_acquire) <= i) std::this_thread::yield();
      auto* end = static_cast<QonEImageServer*>(built[i].object);
      ASSERT_NE(end, nullptr);
      // Pull a few lines here as well before dropping the chain.
      ASSERT_EQ(end->BeginRect(nullptr, nullptr), 0);
      std::vector<uint8_t> line(30 * 4);
      for (int y = 0; y < 5; ++y) ASSERT_EQ(end->ReadLine(line.data()), 0);
      end->EndRect();
      // Drops the last outside reference here, so the nodes are destroyed on a thread that did not
      // build them.
      built[i].SetLocked(nullptr);
    }
  });
  builder.join();
  dropper.join();
  // Checked after both joins, when every chain must be gone: a node or tile image still held would
  // keep its count above the start value.
  EXPECT_EQ(WindowNode::alive, windows);
  EXPECT_EQ(TccbCount(), tiles);
  SetImageInfoPrototype(nullptr);
}

TEST(QonZFIFOPixelLineStress, ProducerAndConsumerShareTheLines) {
  QonZFIFOPixelLine f;
  // Only 4 lines of 64 bytes serve 3000 writes, so buffers are reused all the time and the
  // producer often has to wait.
  ASSERT_EQ(f.Allocate(4, 64), 0);
  constexpr int kLines = 3000;
  std::thread producer([&] {
    for (int i = 0; i < kLines;) {
      uint8_t* b = nullptr;
      const int16_t st = f.GetFree(&b);
      // Status 1 means that no line is free yet. i is not advanced, so the same number is tried
      // again.
      if (st == 1) {
        std::this_thread::yield();
        continue;
      }
      ASSERT_EQ(st, 0);
      std::memset(b, i & 0xFF, 64);
      std::memcpy(b, &i, sizeof i);
      ASSERT_EQ(f.Put(b), 0);
      ++i;
    }
  });
  for (int i = 0; i < kLines;) {
    if (f.Check(1) != 0) {
      std::this_thread::yield();
      continue;
    }
    const uint8_t* l = f.GetLine(0);
    ASSERT_NE(l, nullptr);
    int got;
    std::memcpy(&got, l, sizeof got);
    ASSERT_EQ(got, i);
    ASSERT_EQ(l[63], i & 0xFF);
    // The result is not used. The call makes the consumer look up the newest line at the moment
    // the producer may be adding one.
    f.GetLine(-1);  // the newest, while the producer appends
    // Release comes after the last access to l, because the producer may then fill that buffer
    // again.
    ASSERT_EQ(f.Release(1), 0);
    ++i;
  }
  producer.join();
  EXPECT_EQ(f.GetFilledCount(), 0);
}

}  // namespace
