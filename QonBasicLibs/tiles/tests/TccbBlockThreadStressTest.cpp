// Block access between threads: a reader never sees a block half written,
// also while a line writer keeps blocks locked between its lines, and the
// orders of block locks that threads may take (both read a block and then
// both write it, each reads one image's block and writes the other's, many
// readers of one block and a writer) all finish. One line access object
// used by two threads at once refuses the second instead of breaking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

constexpr int32_t kBlockBytes = 4096;  // 32 x 32 pixels of 4 bytes

class TccbBlockThreadStress : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(kBlockBytes, 256, 4096);
  }
  // A 2 x 2 block image, every pixel v.
  QonZTccb* Uniform(uint32_t v) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    const int32_t w = 64, h = 64;
    std::vector<uint32_t> px(size_t(w) * h, v);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  static int32_t Pixels(QonZTccb* t) { return t->GetBlockWidth() * t->GetBlockHeight(); }
  // The value of a block whose pixels all hold one, else 0 (a torn block).
  static uint32_t UniformValue(const void* data, int32_t n) {
    const auto* p = static_cast<const uint32_t*>(data);
    for (int32_t i = 1; i < n; ++i)
      if (p[i] != p[0]) return 0;
    return p[0];
  }
  static void Fill(QonZTccbBlockRef& ref, int32_t n, uint32_t v) {
    auto* p = static_cast<uint32_t*>(ref.data);
    for (int32_t i = 0; i < n; ++i) p[i] = v;
  }
  // Runs the threads' bodies at once; a run that does not end within a
  // minute is a deadlock, and the process stops at once with the case's name
  // rather than hanging until the runner's time-out.
  static void RunOrDie(const std::string& name, std::vector<std::function<void()>> bodies) {
    std::vector<std::thread> threads;
    auto all = std::async(std::launch::async, [&] {
      for (auto& b : bodies) threads.emplace_back(b);
      for (auto& t : threads) t.join();
    });
    if (all.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "deadlock: %s\n", name.c_str());
      std::abort();
    }
  }
};

}  // namespace

TEST_F(TccbBlockThreadStress, LockOrdersBetweenThreadsFinish) {
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    QonZTccb* a = Uniform(0xFF000001u);
    QonZTccb* b = Uniform(0xFF000002u);
    const int32_t n = Pixels(a);
    std::atomic<int> failures{0};
    auto expect = [&](bool ok) {
      if (!ok) failures.fetch_add(1);
    };

    // Both threads read block (0, 0) of a, then both write it; each keeps
    // seeing the bytes it locked for reading.
    {
      std::barrier both(2);
      auto body = [&](uint32_t mine) {
        return [&, mine] {
          QonZTccbBlockRef r, w;
          expect(a->LockBlockRead(&r, 0, 0) == 0);
          const uint32_t seen = UniformValue(r.data, n);
          both.arrive_and_wait();
          expect(a->LockBlockWrite(&w, 0, 0, false) == 0);
          Fill(w, n, mine);
          expect(a->UnlockBlock(&w, true) == 0);
          expect(UniformValue(r.data, n) == seen && seen != 0);
          expect(a->UnlockBlock(&r, false) == 0);
        };
      };
      RunOrDie("read then write on two threads", {body(0xFF0000A1u), body(0xFF0000A2u)});
      uint32_t v = 0;
      expect(a->GetPixel(5, 5, &v) == 0 && (v == 0xFF0000A1u || v == 0xFF0000A2u));
    }

    // One thread reads a's block and writes b's, the other the reverse; then
    // the same with each write held over the other thread's read.
    {
      std::barrier both(2);
      auto cross = [&](QonZTccb* readFrom, QonZTccb* writeTo, uint32_t mine) {
        return [&, readFrom, writeTo, mine] {
          QonZTccbBlockRef r, w;
          expect(readFrom->LockBlockRead(&r, 1, 0) == 0);
          both.arrive_and_wait();
          expect(writeTo->LockBlockWrite(&w, 1, 0, false) == 0);
          Fill(w, n, mine);
          expect(writeTo->UnlockBlock(&w, true) == 0);
          expect(readFrom->UnlockBlock(&r, false) == 0);
        };
      };
      RunOrDie("read one image, write the other", {cross(a, b, 0xFF0000B1u), cross(b, a, 0xFF0000B2u)});
      auto writeThenRead = [&](QonZTccb* writeTo, QonZTccb* readFrom, uint32_t mine) {
        return [&, writeTo, readFrom, mine] {
          QonZTccbBlockRef w, r;
          expect(writeTo->LockBlockWrite(&w, 0, 1, false) == 0);
          Fill(w, n, mine);
          both.arrive_and_wait();
          expect(readFrom->LockBlockRead(&r, 0, 1) == 0);
          expect(UniformValue(r.data, n) != 0);
          expect(readFrom->UnlockBlock(&r, false) == 0);
          both.arrive_and_wait();
          expect(writeTo->UnlockBlock(&w, true) == 0);
        };
      };
      RunOrDie("write one image, read the other", {writeThenRead(a, b, 0xFF0000C1u), writeThenRead(b, a, 0xFF0000C2u)});
    }

    // Eight readers hold block (1, 1) while a writer changes it: the writer
    // does not wait for them, and each keeps the bytes it locked.
    {
      constexpr int kReaders = 8;
      std::barrier held(kReaders + 1), written(kReaders + 1);
      std::vector<std::function<void()>> bodies;
      for (int i = 0; i < kReaders; ++i)
        bodies.push_back([&] {
          QonZTccbBlockRef r;
          expect(a->LockBlockRead(&r, 1, 1) == 0);
          const uint32_t seen = UniformValue(r.data, n);
          held.arrive_and_wait();
          written.arrive_and_wait();
          expect(seen == 0xFF000001u && UniformValue(r.data, n) == seen);
          expect(a->UnlockBlock(&r, false) == 0);
        });
      bodies.push_back([&] {
        held.arrive_and_wait();
        QonZTccbBlockRef w;
        expect(a->LockBlockWriteHeld(&w, 1, 1, false) == 0);
        Fill(w, n, 0xFF0000D1u);
        expect(a->UnlockBlock(&w, true) == 0);
        written.arrive_and_wait();
      });
      RunOrDie("many readers and a writer", bodies);
      uint32_t v = 0;
      expect(a->GetPixel(40, 40, &v) == 0 && v == 0xFF0000D1u);
    }
    ASSERT_EQ(failures.load(), 0) << "round " << round;
    a->DeleteSelf();
    b->DeleteSelf();
  }
}

TEST_F(TccbBlockThreadStress, ReadersSeeWholeVersionsWhileAnotherThreadRewrites) {
  QonZTccb* t = Uniform(0xFF000000u);
  const int32_t n = Pixels(t), bw = t->GetBlockWidth(), bh = t->GetBlockHeight();
  constexpr uint32_t kVersions = 3000;
  std::atomic<bool> wholeDone{false}, done{false};
  std::atomic<int> torn{0}, reads{0};
  // The writer rewrites block (0, 0) whole, version after version, through
  // the rectangle copy and a held write lock; then pixel by pixel.
  std::thread writer([&] {
    while (reads.load() < 3) std::this_thread::yield();
    std::vector<uint32_t> px(static_cast<size_t>(n));
    for (uint32_t v = 1; v <= kVersions; ++v) {
      const uint32_t value = 0xFF000000u | v;
      if (v % 2) {
        std::fill(px.begin(), px.end(), value);
        t->CopyBlocksFrom(QonZRect(0, 0, bw, bh), QonZRect(0, 0, bw, bh), px.data(), bw, bh);
      } else {
        QonZTccbBlockRef w;
        if (t->LockBlockWriteHeld(&w, 0, 0, false) == 0) {
          Fill(w, n, value);
          t->UnlockBlock(&w, true);
        }
      }
    }
    wholeDone.store(true);
    const uint32_t last = 0xFF000000u | (kVersions + 1);
    for (int32_t i = 0; i < n; ++i) t->SetPixel(i % bw, i / bw, &last);
    done.store(true);
  });
  // One reader of each kind. A pixel's version never goes back; a copy of
  // the block taken before the pixel-by-pixel pass is one version whole; a
  // block held for reading does not change while it is held.
  std::thread pixels([&] {
    uint32_t last = 0;
    while (!done.load()) {
      uint32_t v = 0;
      if (t->GetPixel(7, 9, &v) != 0 || v < last) torn.fetch_add(1);
      last = v;
      reads.fetch_add(1);
    }
  });
  std::thread copies([&] {
    std::vector<uint32_t> buffer(static_cast<size_t>(n));
    while (!done.load()) {
      t->CopyRectPixels(QonZRect(0, 0, bw, bh), QonZRect(0, 0, bw, bh), buffer.data(), bw, bh);
      if (!wholeDone.load() && UniformValue(buffer.data(), n) == 0) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  std::thread held([&] {
    std::vector<uint32_t> first(static_cast<size_t>(n));
    while (!done.load()) {
      QonZTccbBlockRef r;
      if (t->LockBlockRead(&r, 0, 0) != 0) continue;
      std::memcpy(first.data(), r.data, size_t(n) * 4);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (std::memcmp(first.data(), r.data, size_t(n) * 4) != 0) torn.fetch_add(1);
      t->UnlockBlock(&r, false);
      reads.fetch_add(1);
    }
  });
  writer.join();
  pixels.join();
  copies.join();
  held.join();
  EXPECT_EQ(torn.load(), 0);
  uint32_t v = 0;
  EXPECT_EQ(t->GetPixel(bw - 1, bh - 1, &v), 0);
  EXPECT_EQ(v, 0xFF000000u | (kVersions + 1));
  t->DeleteSelf();
}

TEST_F(TccbBlockThreadStress, ReadersSeeWholeLinesWhileALineWriterHoldsBlocks) {
  // The image's blocks are its own, so the writer writes them in place and
  // keeps a block row locked while its lines stay in it.
  QonZTccb* t = Uniform(0xFF000000u);
  const int32_t bw = t->GetBlockWidth(), bh = t->GetBlockHeight(), n = bw * bh;
  const QonZRect all(0, 0, 2 * bw, 2 * bh);
  constexpr uint32_t kVersions = 300;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0}, failed{0};
  // Writes every line of the image with one version, top to bottom.
  std::thread writer([&] {
    while (reads.load() < 4) std::this_thread::yield();
    std::vector<uint32_t> line(static_cast<size_t>(2 * bw));
    for (uint32_t v = 1; v <= kVersions; ++v) {
      std::fill(line.begin(), line.end(), 0xFF000000u | v);
      QonZTccbLineAccess w;
      if (w.Open(t, 1, true, &all) != 0) failed.fetch_add(1);
      for (int32_t y = 0; y < all.bottom; ++y) {
        if (w.WriteLine(line.data()) != 0) failed.fetch_add(1);
        if (y % 4 == 0) std::this_thread::yield();
      }
      w.Close();
    }
    done.store(true);
  });
  // A block's lines as copied at one moment: each line one version, later
  // lines never newer, at most one version apart (the writer was between
  // two lines of one pass); false for a torn copy.
  auto wholeLines = [&](const uint32_t* p, int32_t stride) {
    const uint32_t first = p[0], last = p[size_t(bh - 1) * stride];
    if (first < last || first - last > 1) return false;
    uint32_t above = first;
    for (int32_t y = 0; y < bh; ++y) {
      const uint32_t* l = p + size_t(y) * stride;
      if (l[0] > above || UniformValue(l, bw) != l[0]) return false;
      above = l[0];
    }
    return true;
  };
  std::thread held([&] {
    std::vector<uint32_t> first(static_cast<size_t>(n));
    while (!done.load()) {
      QonZTccbBlockRef r;
      if (t->LockBlockRead(&r, 0, 0) != 0) {
        failed.fetch_add(1);
        continue;
      }
      std::memcpy(first.data(), r.data, size_t(n) * 4);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (!wholeLines(first.data(), bw) || std::memcmp(first.data(), r.data, size_t(n) * 4) != 0) torn.fetch_add(1);
      t->UnlockBlock(&r, false);
      reads.fetch_add(1);
    }
  });
  std::thread copies([&] {
    std::vector<uint32_t> buffer(static_cast<size_t>(n));
    while (!done.load()) {
      t->CopyRectPixels(QonZRect(bw, bh, 2 * bw, 2 * bh), QonZRect(0, 0, bw, bh), buffer.data(), bw, bh);
      if (!wholeLines(buffer.data(), bw)) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  std::thread pixels([&] {
    uint32_t last = 0;
    while (!done.load()) {
      uint32_t v = 0;
      if (t->GetPixel(bw + 3, 5, &v) != 0 || v < last) torn.fetch_add(1);
      last = v;
      reads.fetch_add(1);
    }
  });
  // A line reader holds its blocks between lines: each block's part of a
  // line is one version.
  std::thread lines([&] {
    std::vector<uint32_t> line(static_cast<size_t>(2 * bw));
    while (!done.load()) {
      QonZTccbLineAccess r;
      if (r.Open(t, 1, false, &all) != 0) failed.fetch_add(1);
      for (int32_t y = 0; y < all.bottom; ++y) {
        if (r.ReadLine(line.data()) != 0) failed.fetch_add(1);
        if (UniformValue(line.data(), bw) == 0 || UniformValue(line.data() + bw, bw) == 0) torn.fetch_add(1);
      }
      reads.fetch_add(1);
    }
  });
  writer.join();
  held.join();
  copies.join();
  pixels.join();
  lines.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(failed.load(), 0);
  std::vector<uint32_t> back(size_t(4) * n);
  ASSERT_EQ(t->CopyRectPixels(all, all, back.data(), 2 * bw, 2 * bh), 0);
  EXPECT_EQ(UniformValue(back.data(), 4 * n), 0xFF000000u | kVersions);
  t->DeleteSelf();
}

TEST_F(TccbBlockThreadStress, OneLineAccessUsedByTwoThreadsRefusesTheSecond) {
#ifndef NDEBUG
  GTEST_SKIP() << "a debug build stops at the second user";
#endif
  QonZTccb* t = PatternImage(64, 64);
  // One reader object over many lines (below the picture they read the
  // fill); two threads read through it at once.
  const QonZRect tall(0, 0, 64, 64 * 200);
  QonZTccbLineAccess shared;
  ASSERT_EQ(shared.Open(t, 1, false, &tall), 0);
  std::atomic<int> ok{0}, refused{0}, other{0};
  auto body = [&] {
    std::vector<uint32_t> line(64);
    for (int i = 0; i < tall.bottom / 2; ++i) {
      const int16_t st = shared.ReadLine(line.data());
      (st == 0 ? ok : st == QON_TCCB_LINE_ACCESS ? refused : other).fetch_add(1);
    }
  };
  std::thread a(body), b(body);
  a.join();
  b.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(ok.load() + refused.load(), tall.bottom);
  EXPECT_EQ(shared.Close(), 0);
  t->DeleteSelf();
}
