// The framework's run description, defaults and shared tables.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "display/QonXPixelKernels.h"
#include "imaging/filters/QonFBase.h"
#include "imaging/filters/QonFNxN.h"
#include "platform/Random15.h"

namespace {

// The least filter: every required slot, nothing else.
class PlainFilter : public QonFBase {
public:
  // The caller may pass null when it does not want the info; the shared tables are prepared either
  // way.
  int16_t Init(FilterInfo* info) override {
    if (info) *info = FilterInfo{0, 4};
    PrepareFilterTables();
    return 0;
  }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription*, FilterRunDescription*, FilterLineReader, const void*) override {
    return 0;
  }
  int16_t ProcessNextLine(void*, void*) override { return 0; }
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  // Only 32 bits are accepted, which is why 24 serves as the refused depth below.
  int16_t CheckBitsPerPixel(int32_t bits) override { return bits == 32 ? 0 : kFilterBadFormat; }
};

}  // namespace

TEST(QonFBase, RunDescriptionInitClearsAll75WordsButBitsPerPixel) {
  FilterRunDescription d;
  // The filler is non-zero in each byte, so a word that Init forgets keeps 0xA5A5A5A5 and is
  // found.
  std::memset(static_cast<void*>(&d), 0xA5, sizeof d);
  d.Init();
  uint32_t words[75];
  // 75 words are 300 bytes; a change in the structure's size stops the build here instead of
  // misplacing the index below.
  static_assert(sizeof words == sizeof d);
  std::memcpy(words, &d, sizeof d);
  for (int i = 0; i < 75; ++i) EXPECT_EQ(words[i], i == 6 ? 24u : 0u) << "word " << i;
  EXPECT_EQ(d.bitsPerPixel, 24);
}

TEST(QonFBase, DefaultsAnswerNotSupportedAndThePixelItself) {
  PlainFilter f;
  FilterRunDescription run;
  run.Init();
  uint8_t pixels[4] = {};
  EXPECT_EQ(f.PreScan(&run, nullptr, nullptr, nullptr, 0), kFilterNotSupported);
  EXPECT_EQ(f.ProcessLine(pixels, 1), kFilterNotSupported);
  // As a signed 16-bit status, 35534 is 35534 - 65536 = -30002.
  EXPECT_EQ(uint16_t(kFilterNotSupported), 35534);
  EXPECT_FALSE(f.IsPointFilter());
  // The nines differ from the expected result, so the default has to write the rectangle and not
  // just return its address.
  QonZRect r(9, 9, 9, 9);
  EXPECT_EQ(f.GetAreaOfEffect(&r, &run, nullptr), &r);
  EXPECT_EQ(r, QonZRect(0, 0, 1, 1));
  EXPECT_EQ(f.CheckBitsPerPixel(24), kFilterBadFormat);
  EXPECT_EQ(uint16_t(kFilterBadFormat), 35535);
}

TEST(QonFBase, NeighbourhoodAreas) {
  const struct {
    // Right and bottom are exclusive: left is -(n / 2) and right is left + n. For 21 that gives
    // -10 and 11; the even 4 gives -2 and 2, one more line before the pixel than after it.
    int32_t n;
    QonZRect want;
  } cases[] = {{1, {0, 0, 1, 1}}, {3, {-1, -1, 2, 2}}, {4, {-2, -2, 2, 2}}, {21, {-10, -10, 11, 11}}};
  for (const auto& c : cases) EXPECT_EQ(NeighbourhoodArea(c.n), c.want) << c.n;
  QonFNxN nxn;
  NxNParam p;
  nxn.SetDefaultParam(&p);
  QonZRect r;
  // Without parameters the filter answers as for a 3 by 3 kernel.
  EXPECT_EQ(*nxn.GetAreaOfEffect(&r, nullptr, nullptr), QonZRect(-1, -1, 2, 2));
  p.kernelSize = 21;
  EXPECT_EQ(*nxn.GetAreaOfEffect(&r, nullptr, &p), QonZRect(-10, -10, 11, 11));
}

TEST(QonFBase, InitFillsTheSharedTablesOnceAndNeverReseedsTheNoise) {
  // The display's generator is where the display left it: a filter's Init
  // from another thread must not move it back to the seed.
  plat::SeedRandom15(12345);
  const int32_t first = plat::Random15();
  plat::SeedRandom15(12345);
  plat::Random15();
  // This is the second value after the seed, which the generator must still deliver once the
  // threads are done.
  const int32_t second = plat::Random15();
  plat::SeedRandom15(12345);
  plat::Random15();
  std::vector<std::thread> threads;
  // Four threads with 50 calls each give the one-time setup a chance to run concurrently.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      PlainFilter f;
      FilterInfo info;
      for (int k = 0; k < 50; ++k) f.Init(&info);
    });
  // All threads must have ended before the generator is read, or a late Init could go unnoticed.
  for (auto& t : threads) t.join();
  EXPECT_EQ(plat::Random15(), second);
  // With equal values a generator moved back to the seed could not be told from an untouched one.
  EXPECT_NE(first, second);
  const QonXDispTables& t = QonXGetDispTables();
  // 63 * 63 = 3969, and 3969 >> 4 = 248, which still fits a byte.
  EXPECT_EQ(t.product[63][63], uint8_t((63 * 63) >> 4));
  EXPECT_EQ(t.product[5][7], uint8_t(35 >> 4));
}
