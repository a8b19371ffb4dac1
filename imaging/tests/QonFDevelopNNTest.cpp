// The nearest-neighbour demosaic stage against a numpy model of its table.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopNN.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// 48-bit lines whose channel k holds 3 v + k, so that a wrong channel shows.
struct ChannelLines {
  // One mosaic value per site, row by row; `next` is the row the reader hands out next, so an
  // object serves one pass and a second run needs a new one.
  std::vector<uint16_t> v;
  int32_t w = 0, h = 0, next = 0;
  static int16_t Read(void* context, void* line) {
    auto* s = static_cast<ChannelLines*>(context);
    // After the last row the reader returns -1, so a stage that reads more rows than the mosaic
    // has fails its call instead of reading past `v`.
    if (s->next >= s->h) return -1;
    uint16_t* out = static_cast<uint16_t*>(line);
    for (int32_t x = 0; x < s->w; ++x)
      for (int k = 0; k < 3; ++k) out[3 * x + k] = uint16_t(3 * s->v[size_t(s->next) * s->w + x] + k);
    ++s->next;
    return 0;
  }
};

FilterRunDescription MosaicRun(int32_t w, int32_t h, int32_t bits = 48) {
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = h, d.bitsPerPixel = bits, d.imageWidth = w, d.imageHeight = h;
  return d;
}

TEST(QonFDevelopNN, EqualsTheModelOnRandomMosaics) {
  // The small sizes take away neighbours: 2 x 1 and 1 x 1 have no second row, 1 x 5 and 1 x 1 no
  // second column.
  const int32_t sizes[][2] = {{9, 7}, {16, 4}, {2, 1}, {1, 5}, {1, 1}, {3, 2}, {33, 9}};
  uint32_t seed = 1;
  for (const auto& s : sizes) {
    const int32_t w = s[0], h = s[1];
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    // The cap of 20000 keeps 3 v + k within 16 bits: 3 * 20000 + 2 = 60002.
    ChannelLines src{developtest::RandomValues(size_t(w) * h, seed++, 0, 20000), w, h};
    QonFDevelopNN nn;
    // Both fields start at 9, so the zeros expected below prove that Init wrote them.
    FilterInfo info{9, 9};
    ASSERT_EQ(nn.Init(&info), 0);
    EXPECT_EQ(info.prescan, 0u);
    EXPECT_EQ(info.paramSize, 0u);
    const FilterRunDescription run = MosaicRun(w, h);
    ASSERT_EQ(nn.Execute(&run, nullptr, ChannelLines::Read, nullptr), 0);
    std::vector<DirectionPixel> out(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) ASSERT_EQ(nn.ProcessNextLine(&src, out.data() + size_t(y) * w), 0);
    nn.EndRun();
    std::ostringstream in;
    in << w << " " << h;
    // The model gets the bare values v, without the factor 3 or the channel offset; the comparison
    // adds both.
    for (uint16_t v : src.v) in << " " << v;
    std::vector<std::vector<int64_t>> model;
    if (!developtest::RunModel("nn", in.str(), &model)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
    ASSERT_EQ(model.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const DirectionPixel& p = out[i];
      ASSERT_EQ(model[i].size(), 3u);
      // The offset tells which channel was read as well as which site: a green taken from value 50
      // must be 151, and 150 would mean that channel 0 was read.
      EXPECT_EQ(p.blue, 3 * model[i][0] + 0) << i;
      EXPECT_EQ(p.green, 3 * model[i][1] + 1) << i;
      EXPECT_EQ(p.red, 3 * model[i][2] + 2) << i;
      // This stage finds no direction, so both codes stay at the neutral 128 and no flag, gap or
      // mark is set.
      EXPECT_EQ(p.flat, 0);
      EXPECT_EQ(p.gap, 0);
      EXPECT_EQ(p.direction, 128);
      EXPECT_EQ(p.diagonal, 128);
      for (uint8_t m : p.marks) EXPECT_EQ(m, 0);
    }
  }
}

TEST(QonFDevelopNN, FirstRowLooksAtTheSecondAndColumnZeroAtColumnOne) {
  // 4 x 2: R G R G / G B G B with distinct values.
  ChannelLines src{{10, 20, 30, 40, 50, 60, 70, 80}, 4, 2};
  QonFDevelopNN nn;
  const FilterRunDescription run = MosaicRun(4, 2);
  ASSERT_EQ(nn.Execute(&run, nullptr, ChannelLines::Read, nullptr), 0);
  DirectionPixel a[4], b[4];
  ASSERT_EQ(nn.ProcessNextLine(&src, a), 0);
  ASSERT_EQ(nn.ProcessNextLine(&src, b), 0);
  // Turns a mosaic value into what channel c of its site holds: 60 read as blue gives 180, 10 read
  // as red gives 32.
  auto v = [](int x, int c) { return uint16_t(3 * x + c); };
  // Red at (0, 0): blue from above-right (the second row's column 1).
  EXPECT_EQ(a[0].blue, v(60, 0));
  // Green comes from 50 in the row below, not from 20 at the right, which is green too.
  EXPECT_EQ(a[0].green, v(50, 1));
  EXPECT_EQ(a[0].red, v(10, 2));
  // Green at (0, 1) of the blue row: blue from column 1, red from above.
  EXPECT_EQ(b[0].blue, v(60, 0));
  EXPECT_EQ(b[0].red, v(10, 2));
  // Blue at (3, 1): red from above-left.
  EXPECT_EQ(b[3].red, v(30, 2));
  // Green again comes from the other row, 40 above, and not from 70 at the left.
  EXPECT_EQ(b[3].green, v(40, 1));
}

TEST(QonFDevelopNN, RefusesWhatItCannotRead) {
  QonFDevelopNN nn;
  FilterRunDescription run = MosaicRun(4, 2, 64);
  EXPECT_EQ(nn.Execute(&run, nullptr, ChannelLines::Read, nullptr), -30001);
  // A fresh description, so that the reserved flag is the only reason left to refuse.
  run = MosaicRun(4, 2);
  run.reservedFlag = 1;
  // The status is a negative int16_t compared by its bits: -30006 reads as 65536 - 30006 = 35530.
  EXPECT_EQ(uint16_t(nn.Execute(&run, nullptr, ChannelLines::Read, nullptr)), 35530);
  EXPECT_EQ(nn.PreScan(&run, ChannelLines::Read, nullptr, nullptr, 0), kFilterNotSupported);
}

}  // namespace
