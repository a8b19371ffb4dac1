// Filter chains on several threads at once: each run has a context of its
// own over the shared tables, so results equal those of one thread, and a
// chain over an image another thread reads leaves the reader consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFMono.h"
#include "imaging/filters/QonFParamClasses.h"

namespace {

// Runs filter chains concurrently and checks that threads do not change the outcome. The fixture
// fills images from a seed, applies a chain picked by a seed and copies the pixels out, so equal
// seeds must give equal bytes wherever the chain ran. One test compares threaded chains with
// sequential ones, one reads pixels while chains rewrite them, and one crosses two in-place
// filters so that each takes the other's image as its mask. The workers have finished before their
// images are deleted.
class FilterChainThreadStress : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096, 512, 16384);
  }
  QonZTccb* Image(int32_t bpp, int32_t w, int32_t h, uint32_t seed) {
    QonZTccb* t = sec->CreateTccb(bpp, nullptr, 0, -1, 0, "image");
    std::mt19937 rng(seed);
    std::vector<uint8_t> line(size_t(w) * bpp);
    QonZTccbSequential* s = t->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < h; ++y) {
      for (size_t i = 0; i < line.size(); i += 2) {
        const uint32_t v = rng();
        line[i] = uint8_t(v);
        // With 8 bytes per pixel the high byte of a 16-bit sample keeps only four bits, so samples
        // stay at 4095 or below: a draw ending in 0xABCD stores CD 0B, the sample 0x0BCD.
        line[i + 1] = bpp == 8 ? uint8_t(v >> 8 & 0x0F) : uint8_t(v >> 8);
      }
      s->WriteLine(line.data());
    }
    QonZTccb::CloseSequential(s);
    return t;
  }
  static std::vector<uint8_t> Pixels(QonZTccb* t, int32_t w, int32_t h) {
    std::vector<uint8_t> v(size_t(w) * h * size_t(t->GetBytesPerPixel()));
    t->CopyRectPixels(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), v.data(), w, h);
    return v;
  }
  // Sepia, then mono in weighted mode over a rectangle, colour only for
  // odd seeds.
  static int16_t Chain(QonZTccb* t, uint32_t seed) {
    QonZList list;
    list.AddTail(CreateFilterParamClass(kFilterIdSepia2, nullptr));
    // Of the seeds 0 to 5 only 0 and 3 add mono, with greyMode 0 and 1; the others run sepia
    // alone.
    if (seed % 3 == 0) {
      auto* mono = CreateFilterParamClass(kFilterIdMono, nullptr);
      MonoParam p{};
      p.greyMode = int32_t(seed % 2);
      mono->SetParam(&p);
      list.AddTail(mono);
    }
    const QonZRect r(3, 1, 70, 61);
    return ApplyFilterParamList(t, &list, &r, nullptr, nullptr, seed % 2 ? 1 : 4, nullptr, 0);
  }
};

}  // namespace

TEST_F(FilterChainThreadStress, ChainsOnSeveralThreadsEqualOneThread) {
  constexpr int32_t kThreads = 6, W = 72, H = 64;
  std::vector<std::vector<uint8_t>> want(kThreads);
  for (int32_t i = 0; i < kThreads; ++i) {
    QonZTccb* t = Image(i % 2 ? 8 : 4, W, H, uint32_t(i));
    ASSERT_EQ(Chain(t, uint32_t(i)), 0);
    want[size_t(i)] = Pixels(t, W, H);
    t->DeleteSelf();
  }
  std::vector<QonZTccb*> images;
  // The images are built before any thread starts, from the same seeds as the sequential pass, so
  // only the chains overlap.
  for (int32_t i = 0; i < kThreads; ++i) images.push_back(Image(i % 2 ? 8 : 4, W, H, uint32_t(i)));
  // -7 is a status that differs from success, so a thread that stored nothing cannot pass. Each
  // thread writes its own element, which needs no lock.
  std::vector<int16_t> status(kThreads, -7);
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { status[size_t(i)] = Chain(images[size_t(i)], uint32_t(i)); });
  for (auto& t : threads) t.join();
  for (int32_t i = 0; i < kThreads; ++i) {
    EXPECT_EQ(status[size_t(i)], 0) << i;
    EXPECT_EQ(Pixels(images[size_t(i)], W, H), want[size_t(i)]) << i;
    images[size_t(i)]->DeleteSelf();
  }
}

TEST_F(FilterChainThreadStress, AChainOverAnImageAnotherThreadReads) {
  constexpr int32_t W = 72, H = 64;
  QonZTccb* t = Image(4, W, H, 42);
  const auto before = Pixels(t, W, H);
  std::atomic<bool> done{false};
  std::atomic<int32_t> reads{0};
  std::atomic<bool> changed{false};
  std::thread reader([&] {
    // Every pixel read is the one from before or the sepia of it: sepia
    // leaves alpha alone, so alpha never changes.
    while (!done.load()) {
      // One pass samples 10 lines by 15 columns, 150 pixels, then looks at done again.
      for (int32_t y = 0; y < H; y += 7)
        for (int32_t x = 0; x < W; x += 5) {
          uint32_t v = 0;
          // The top byte of the value is alpha, byte 3 of the pixel in the copy taken earlier.
          if (t->GetPixel(x, y, &v) == 0 && (v >> 24) != before[(size_t(y) * W + x) * 4 + 3]) changed.store(true);
          reads.fetch_add(1);
        }
    }
  });
  // The chains start once the reader is reading.
  while (reads.load() == 0) std::this_thread::yield();
  // EXPECT lets the test go on to the join after a failure; returning with the reader still
  // joinable would terminate the program.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Chain(t, 1), 0);
  done.store(true);
  reader.join();
  EXPECT_FALSE(changed.load()) << "alpha changed under the reader";
  t->DeleteSelf();
}

namespace {

// Inverts the colour bytes of the selected channels.
int16_t InvertSelected(void*, uint8_t* pixels, int32_t count, int32_t, const uint8_t* select, const uint8_t*,
                       uint8_t*) {
  // The loop counts bytes, four to a pixel, and skips every fourth, alpha. select has one entry
  // per byte, and null selects all channels.
  for (int32_t i = 0; i < count * 4; ++i)
    if (i % 4 != 3 && (!select || select[i])) pixels[i] = uint8_t(~pixels[i]);
  return 0;
}

}  // namespace

TEST_F(FilterChainThreadStress, TwoImagesFilteredInPlaceEachWithTheOtherAsMaskFinish) {
  constexpr int32_t W = 72, H = 64, kRuns = 40;
  QonZTccb* a = Image(4, W, H, 7);
  QonZTccb* b = Image(4, W, H, 8);
  auto run = [&](QonZTccb* image, QonZTccb* mask) {
    int16_t st = 0;
    for (int32_t i = 0; i < kRuns && st == 0; ++i)
      st = ApplyToBlocksInPlace(image, QonZRect(0, 0, W, H), InvertSelected, nullptr, nullptr, nullptr, mask, nullptr);
    return st;
  };
  // The outer task lets the test wait with a time limit on both filters; each get() alone would
  // block for as long as its filter does.
  auto both = std::async(std::launch::async, [&] {
    auto first = std::async(std::launch::async, run, a, b);
    auto second = std::async(std::launch::async, run, b, a);
    return first.get() == 0 && second.get() == 0;
  });
  // A future from std::async waits in its destructor, so a plain test failure here would hang on
  // the stuck threads. Aborting ends the program.
  if (both.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: two in-place filters with crossed masks\n");
    std::abort();
  }
  EXPECT_TRUE(both.get());
  a->DeleteSelf();
  b->DeleteSelf();
}
