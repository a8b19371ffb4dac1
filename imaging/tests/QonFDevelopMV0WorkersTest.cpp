// The demosaic stages' thread pool, and the MV0 stages and the refinement
// on lines wide enough to be made in batches on it: the output equals the
// line kernels' one line at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "imaging/QonFDevelopMV0.h"
#include "imaging/QonFDevelopMV0Workers.h"
#include "imaging/QonFDevelopMV0_DIR.h"
#include "imaging/QonFDevelopRD_DIR.h"
#include "imaging/QonFDevelopRefine.h"
#include "imaging/tests/QonFDevelopMV0TestSupport.h"

namespace {

using demosaictest::PixelFeed;

TEST(QonFDevelopMV0Workers, EveryItemOnceOnASlotOfItsOwnThread) {
  for (const int32_t threads : {1, 2, 3, 8}) {
    QonFDevelopMV0Workers pool(threads);
    EXPECT_EQ(pool.Slots(), threads);
    // Several rounds on the same pool, of more and of fewer items than
    // threads.
    for (const int32_t n : {0, 1, 2, 7, 64, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " items");
      std::vector<std::atomic<int32_t>> calls(size_t(n) + 1);
      const size_t slots = size_t(threads);
      std::vector<std::atomic<int32_t>> inSlot(slots);
      std::atomic<bool> shared{false}, badSlot{false};
      pool.Run(n, [&](int32_t i, int32_t slot) {
        if (slot < 0 || slot >= threads) {
          badSlot = true;
          return;
        }
        // No two threads at once on a slot.
        if (inSlot[size_t(slot)].fetch_add(1) != 0) shared = true;
        calls[size_t(i)].fetch_add(1);
        inSlot[size_t(slot)].fetch_sub(1);
      });
      EXPECT_FALSE(badSlot);
      EXPECT_FALSE(shared);
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(calls[size_t(i)].load(), 1) << i;
      EXPECT_EQ(calls[size_t(n)].load(), 0);
    }
  }
  // A round posted runs while the poster goes on; a second post waits for
  // the first, and the pool's end for the last.
  for (const int32_t threads : {1, 4}) {
    std::vector<std::atomic<int32_t>> first(40), second(9);
    {
      QonFDevelopMV0Workers pool(threads);
      pool.Post(40, [&](int32_t i, int32_t) { first[size_t(i)].fetch_add(1); });
      pool.Post(9, [&](int32_t i, int32_t) {
        for (const auto& f : first) EXPECT_EQ(f.load(), 1);
        second[size_t(i)].fetch_add(1);
      });
    }
    for (const auto& f : first) EXPECT_EQ(f.load(), 1);
    for (const auto& f : second) EXPECT_EQ(f.load(), 1);
  }
  // Out of range counts are brought into 1 .. 8.
  EXPECT_EQ(QonFDevelopMV0Workers(0).Slots(), 1);
  EXPECT_EQ(QonFDevelopMV0Workers(99).Slots(), 8);
  EXPECT_GE(QonFDevelopMV0Workers::DefaultThreads(), 1);
  EXPECT_LE(QonFDevelopMV0Workers::DefaultThreads(), 8);
}

// The stage pulled whole, against its kernel run line by line on the
// mirrored rows of the same frame.
TEST(QonFDevelopMV0Workers, WideLinesInBatchesEqualTheLineKernels) {
  const int32_t w = QonFDevelopMV0::kThreadedWidth + 45;
  static_assert(QonFDevelopMV0::kThreadedWidth == QonFDevelopMV0_DIR::kThreadedWidth &&
                QonFDevelopMV0::kThreadedWidth == QonFDevelopRefine::kThreadedWidth);
  uint32_t seed = 900;
  // Heights: batches and a part (the two halves of the batch memory both
  // used again), one line, just above one batch.
  for (const int32_t h : {47, 1, 17}) {
    for (const int kind : {0, 3}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", height " + std::to_string(h));
      PixelFeed mosaic = mv0test::Mosaic(kind, w, h, seed++);
      int32_t strength = 150;
      int16_t st = 0;
      QonFDevelopMV0_DIR dirStage;
      const std::vector<DirectionPixel> dir = demosaictest::Pull(dirStage, mosaic, &strength, &st);
      ASSERT_EQ(st, 0);
      std::vector<uint16_t> m48(size_t(w) * h * 3);
      for (size_t i = 0; i < size_t(w) * h; ++i)
        m48[3 * i] = mosaic.px[i].blue, m48[3 * i + 1] = mosaic.px[i].green, m48[3 * i + 2] = mosaic.px[i].red;
      std::vector<DirectionPixel> want(size_t(w) * h);
      for (int32_t y = 0; y < h; ++y) {
        const uint16_t* rows[5];
        for (int32_t k = 0; k < 5; ++k) rows[k] = m48.data() + size_t(DevelopMirror2(y - 2 + k, h)) * w * 3;
        QonFDevelopMV0_DIR::JudgeDirectionLineMV0(y, want.data() + size_t(y) * w, rows, w, strength);
      }
      EXPECT_EQ(std::memcmp(dir.data(), want.data(), want.size() * sizeof(DirectionPixel)), 0);

      for (const MV0Param p : {MV0Param{200, 0}, MV0Param{100, 60}}) {
        PixelFeed feed{dir, w, h, 112};
        QonFDevelopMV0 stage;
        const std::vector<DirectionPixel> got = demosaictest::Pull(stage, feed, &p, &st);
        ASSERT_EQ(st, 0);
        std::vector<int32_t> scratch(size_t(QonFDevelopMV0::kScratchRows) * w);
        for (int32_t y = 0; y < h; ++y) {
          const DirectionPixel* rows[5];
          for (int32_t k = 0; k < 5; ++k) rows[k] = dir.data() + size_t(DevelopMirror2(y - 2 + k, h)) * w;
          QonFDevelopMV0::DemosaicLineMV0(y, want.data() + size_t(y) * w, rows, w, p, scratch.data());
        }
        EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(DirectionPixel)), 0)
            << p.robustTolerance << "/" << p.outlierTolerance;

        // The refinement of that, rows beyond the frame the row on the
        // other side.
        PixelFeed demosaiced{got, w, h, 112};
        QonFDevelopRefine refine;
        const std::vector<DirectionPixel> refined = demosaictest::Pull(refine, demosaiced, nullptr, &st);
        ASSERT_EQ(st, 0);
        for (int32_t y = 0; y < h; ++y) {
          const int32_t up = y >= 1 ? y - 1 : std::min(1, h - 1), down = y + 1 < h ? y + 1 : std::max(y - 1, 0);
          const DirectionPixel* rows[3] = {got.data() + size_t(up) * w, got.data() + size_t(y) * w,
                                           got.data() + size_t(down) * w};
          QonFDevelopRefine::RefineLine(y, want.data() + size_t(y) * w, rows, w);
        }
        EXPECT_EQ(std::memcmp(refined.data(), want.data(), want.size() * sizeof(DirectionPixel)), 0);
      }
    }
  }
}

}  // namespace
