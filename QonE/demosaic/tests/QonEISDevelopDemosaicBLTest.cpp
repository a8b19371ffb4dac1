// The simple demosaics: the plain, nearest-neighbour and bilinear stages
// against references computed here from the mosaic, LibRaw's bilinear
// demosaic, and the bilinear stage's clip mode.
#include <gtest/gtest.h>

#include <vector>

#include "DemosaicTestSupport.h"
#include "QonE/demosaic/QonEISDevelopDemosaic0.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/demosaic/QonEISDevelopDemosaicNN.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;
using qontest::Site;

// The fixtures carry the names of the stages they test and hide them inside this namespace, so the
// tests reach the stages through a leading ::, as in ::QonEISDevelopDemosaicBL.
class QonEISDevelopDemosaic0 : public ::testing::Test {};
class QonEISDevelopDemosaicNN : public ::testing::Test {};
class QonEISDevelopDemosaicBL : public ::testing::Test {};

// A connected source and stage. Only hold owns a reference here: src and stage are bare pointers
// for setting levels and parameters, and src stays usable because the connected stage keeps its
// source alive. Keep the Chain for as long as either pointer is in use.
template <class Stage>
struct Chain {
  ArraySource* src;
  Stage* stage;
  QonZObjRef hold;
};

template <class Stage>
Chain<Stage> Make(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code) {
  auto* src = new ArraySource(m, w, h, 17, code);
  QonZObjRef s(src);
  auto* stage = new Stage();
  Chain<Stage> c{src, stage, QonZObjRef(stage)};
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_EQ(stage->Connect(s), 0);
  return c;
}

// Runs one stage over the whole mosaic on a new chain, so no clip mode or level carries over from
// an earlier call.
template <class Stage>
std::vector<_QONZPIXEL48> Develop(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code,
                                  int32_t threads = 1) {
  Chain<Stage> c = Make<Stage>(m, w, h, code);
  EXPECT_EQ(c.stage->SetThreadCount(threads, nullptr), 0);
  // Starts at a value that is not success, so a pull that never sets the status fails the check
  // below.
  int16_t st = -2;
  std::vector<_QONZPIXEL48> px = qontest::PullPixels<_QONZPIXEL48>(c.stage, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(px.size(), size_t(w) * h);
  return px;
}

bool Same(const _QONZPIXEL48& a, const _QONZPIXEL48& b) {
  return a.blue == b.blue && a.green == b.green && a.red == b.red;
}

::testing::AssertionResult Equal(const std::vector<_QONZPIXEL48>& got, const std::vector<_QONZPIXEL48>& want,
                                 int32_t w) {
  // The sizes must agree before the loop, which indexes want by the length of got. A mismatch is
  // reported as column,line: with w = 9, index 20 is 2,2.
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "size " << got.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (!Same(got[i], want[i]))
      return ::testing::AssertionFailure()
             << "at " << i % w << "," << i / w << ": " << got[i].blue << " " << got[i].green << " " << got[i].red
             << " want " << want[i].blue << " " << want[i].green << " " << want[i].red;
  return ::testing::AssertionSuccess();
}

// The bilinear colour of (x, y), written out from the sites' colours.
_QONZPIXEL48 BilinearAt(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code, int32_t x, int32_t y) {
  // Neighbours outside the image come from Site, which reflects them back in. The 32-bit result
  // leaves room for the sums: four samples of 65535 make 262140. The divisions drop the fraction.
  auto v = [&](int32_t dx, int32_t dy) -> uint32_t { return Site(m, w, h, x + dx, y + dy); };
  const uint16_t cross = uint16_t((v(0, -1) + v(0, 1) + v(-1, 0) + v(1, 0)) / 4);
  const uint16_t diag = uint16_t((v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1)) / 4);
  const uint16_t ns = uint16_t((v(0, -1) + v(0, 1)) / 2), we = uint16_t((v(-1, 0) + v(1, 0)) / 2);
  const uint16_t c = uint16_t(v(0, 0));
  // Results are in the pixel's order: blue, green, red. Phase 0 is a red site and 3 a blue one.
  // Phase 1 is a green site with red to its left and right, phase 2 one with blue there, so ns and
  // we change places between the two.
  switch (QonEDevelopPhase(code, x, y)) {
    case 0: return {diag, cross, c};
    case 1: return {ns, c, we};
    case 2: return {we, c, ns};
    default: return {c, cross, diag};
  }
}

TEST_F(QonEISDevelopDemosaic0, OwnChannelIsTheMosaicOnBlack) {
  const int32_t w = 9, h = 6;
  // Samples start at 1, so a sample that the stage loses cannot pass for the black of an unfilled
  // channel.
  const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, 7, 1, 65535);
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    std::vector<_QONZPIXEL48> want(size_t(w) * h, _QONZPIXEL48{0, 0, 0});
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t s = m[size_t(y) * w + x];
        _QONZPIXEL48& p = want[size_t(y) * w + x];
        // Phases 1 and 2 are both green sites, so everything but 0 and 3 lands in green.
        const int32_t ph = QonEDevelopPhase(code, x, y);
        (ph == 0 ? p.red : ph == 3 ? p.blue : p.green) = s;
      }
    EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaic0>(m, w, h, code), want, w));
  }
  auto* stage = new ::QonEISDevelopDemosaic0();
  QonZObjRef hold(stage);
  EXPECT_EQ(stage->GetClassId(), 491);
  EXPECT_EQ(stage->GetPixelFormat(), 48);
  EXPECT_EQ(stage->GetBytesPerPixel(), 6);
  EXPECT_EQ(stage->GetBitsPerPixel(), 48);
  EXPECT_EQ(stage->GetMaxThreadCount(), 1);
}

TEST_F(QonEISDevelopDemosaicNN, FollowsItsTable) {
  const int32_t w = 8, h = 7;  // odd height: the last line reads the reflected one
  const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, 11);
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    std::vector<_QONZPIXEL48> want;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        auto v = [&](int32_t dx, int32_t dy) { return Site(m, w, h, x + dx, y + dy); };
        // Each colour from the site of that colour in the 2 x 2 block.
        uint16_t c[4] = {};
        // The block starts at the pixel and extends right and down, so it meets each phase once.
        // At a red site c[0] is the pixel itself and c[3] the sample diagonally below it.
        for (int32_t dy = 0; dy < 2; ++dy)
          for (int32_t dx = 0; dx < 2; ++dx) {
            const int32_t ph = QonEDevelopPhase(code, x + dx, y + dy);
            c[ph] = v(dx, dy);
          }
        // Green does not come from c, since the block holds two greens: a green site keeps its own
        // sample, and a red or blue site takes the one to its right.
        want.push_back({c[3], QonEDevelopPhase(code, x, y) == 1 || QonEDevelopPhase(code, x, y) == 2
                                  ? v(0, 0)
                                  : v(1, 0),
                        c[0]});
      }
    EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaicNN>(m, w, h, code), want, w));
  }
}

// On one thread and with its lines split over several in blocks.
TEST_F(QonEISDevelopDemosaicBL, EqualsAReferenceBilinearEverywhere) {
  // The sizes cover even and odd sides, an image that is all border (2 x 2, which also has fewer
  // lines than 3 or 8 threads), and one with enough lines to share out.
  for (auto [w, h] : {std::pair{10, 6}, std::pair{7, 5}, std::pair{2, 2}, std::pair{97, 61}}) {
    const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, uint32_t(w * h));
    for (int32_t code = 0; code < 4; ++code) {
      std::vector<_QONZPIXEL48> want;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) want.push_back(BilinearAt(m, w, h, code, x, y));
      for (int32_t threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " code " << code << ", " << threads << " threads");
        EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaicBL>(m, w, h, code, threads), want, w));
      }
    }
  }
}

// Averages of equal samples must lose nothing: 4 x 1234 / 4 is 1234 again. The plain stage is left
// out because it fills one channel per pixel.
TEST_F(QonEISDevelopDemosaicBL, UniformMosaicGivesGreyInTheInterpolatingStages) {
  const int32_t w = 6, h = 4;
  const std::vector<uint16_t> m(size_t(w) * h, 1234);
  const _QONZPIXEL48 grey{1234, 1234, 1234};
  const std::vector<_QONZPIXEL48> want(m.size(), grey);
  EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaicBL>(m, w, h, 1), want, w));
  EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaicNN>(m, w, h, 2), want, w));
}

// Layout codes without a Bayer phase: all three stages write black.
TEST_F(QonEISDevelopDemosaicBL, OtherLayoutsGiveBlackInAllThreeStages) {
  const int32_t w = 5, h = 4;
  // No sample is 0, so a black result cannot have been copied from the mosaic.
  const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, 3, 1, 65535);
  const std::vector<_QONZPIXEL48> black(m.size(), _QONZPIXEL48{0, 0, 0});
  for (int32_t code : {4, 9, 11, 12, -1}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaicBL>(m, w, h, code), black, w));
    EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaicNN>(m, w, h, code), black, w));
    EXPECT_TRUE(Equal(Develop<::QonEISDevelopDemosaic0>(m, w, h, code), black, w));
  }
}

TEST_F(QonEISDevelopDemosaicBL, EqualsLibRawBilinearInside) {
  if (!qontest::HaveProgram("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const std::string folder = qontest::MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  const int32_t w = 64, h = 48;
  // Full range, and peaking below white.
  for (uint32_t hi : {65535u, 40000u}) {
    const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, hi, 0, hi);
    for (int32_t code = 0; code < 4; ++code) {
      SCOPED_TRACE(::testing::Message() << "peak " << hi << " code " << code);
      qontest::Rgb16Image ref;
      ASSERT_TRUE(qontest::LibRawDemosaic(folder, m, w, h, code, 0, &ref));
      const std::vector<_QONZPIXEL48> ours = Develop<::QonEISDevelopDemosaicBL>(m, w, h, code);
      // Every differing pixel is counted but only the first three are printed; the check after the
      // loops reports the total.
      int32_t differ = 0;
      // The outermost ring is skipped, so only pixels whose eight neighbours are all real samples
      // are compared, and the way each side treats the border does not matter.
      for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x) {
          const _QONZPIXEL48& p = ours[size_t(y) * w + x];
          // The reference stores red, green, blue, the reverse of the field order in _QONZPIXEL48.
          const uint16_t* q = &ref.rgb[(size_t(y) * w + x) * 3];
          if (p.red != q[0] || p.green != q[1] || p.blue != q[2])
            if (++differ < 4)
              ADD_FAILURE() << "at " << x << "," << y << ": " << p.red << " " << p.green << " " << p.blue
                            << " vs " << q[0] << " " << q[1] << " " << q[2];
        }
      EXPECT_EQ(differ, 0);
    }
  }
  std::filesystem::remove_all(folder);
}

// A red site (code 0, centre of a 5 x 5 mosaic) with one sample of each
// colour set to a probe value; the clip level of that colour is 4090.
TEST_F(QonEISDevelopDemosaicBL, ClipModeReplacesAtTheLevelOfEachColour) {
  const int32_t w = 5, h = 5;
  // In blue, green, red order. The values lie far below the mosaic's 1000, so interpolation cannot
  // produce them and a match means the pixel was replaced.
  const uint16_t colour[3] = {11, 22, 33};
  struct Case {
    int32_t x, y;  // the probed site
    int32_t level;  // index of its colour's level (0 blue, 1 green, 2 red)
  } cases[] = {{2, 2, 2}, {2, 1, 1}, {3, 2, 1}, {1, 1, 0}, {3, 3, 0}};
  // The probed sites are the centre and four of its neighbours, two green and two blue: one
  // clipped sample among those the centre is built from is enough to replace it.
  for (const Case& c : cases)
    for (uint16_t probe : {uint16_t(4089), uint16_t(4090), uint16_t(4095)}) {
      SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " = " << probe);
      std::vector<uint16_t> m(size_t(w) * h, 1000);
      m[size_t(c.y) * w + c.x] = probe;
      Chain<::QonEISDevelopDemosaicBL> ch = Make<::QonEISDevelopDemosaicBL>(m, w, h, 0);
      // Only the probed colour is near its level; the others are far above.
      for (int32_t k = 0; k < 3; ++k) ch.src->level[k] = k == c.level ? 4095 : 60000;
      // 4095 x 0.999 is 4090.9, cut to 4090 and not rounded up. The other colours get 59940, out
      // of reach of any probe.
      ASSERT_EQ(ch.stage->SetClipMode(colour, 0.999), 0);
      int16_t st = -2;
      const std::vector<_QONZPIXEL48> px = qontest::PullPixels<_QONZPIXEL48>(ch.stage, &st);
      ASSERT_EQ(st, 0);
      EXPECT_EQ(ch.stage->GetClipLevels()[c.level], 4090);
      const _QONZPIXEL48& centre = px[2 * w + 2];
      const bool replaced = Same(centre, {11, 22, 33});
      // The level itself counts as clipped: 4090 replaces, 4089 does not.
      EXPECT_EQ(replaced, probe >= 4090);
      // Just below the level the probe is used as an ordinary sample: 4089 above the centre gives
      // green (4089 + 3 x 1000) / 4 = 1772.
      if (!replaced) {
        EXPECT_TRUE(Same(centre, BilinearAt(m, w, h, 0, 2, 2)));
      }
    }
}

// One chain serves all the steps, and each step relies on the levels, flag and scale left by the
// one before, so their order matters.
TEST_F(QonEISDevelopDemosaicBL, ClipLevelsFollowTheSourceAndTheFlag) {
  const int32_t w = 6, h = 4;
  const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, 5, 100, 3000);
  const uint16_t colour[3] = {1, 2, 3};
  Chain<::QonEISDevelopDemosaicBL> ch = Make<::QonEISDevelopDemosaicBL>(m, w, h, 2);
  std::vector<_QONZPIXEL48> want;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) want.push_back(BilinearAt(m, w, h, 2, x, y));
  // The samples start at 100, so no interpolated pixel can equal this colour.
  const std::vector<_QONZPIXEL48> replaced(m.size(), _QONZPIXEL48{1, 2, 3});
  int16_t st = -2;
  // Below every level: interpolated.
  ASSERT_EQ(ch.stage->SetClipMode(colour, 1.0), 0);
  EXPECT_TRUE(Equal(qontest::PullPixels<_QONZPIXEL48>(ch.stage, &st), want, w));
  // A white level of 0 replaces every pixel, at the next rectangle.
  for (int32_t k = 0; k < 3; ++k) ch.src->level[k] = 0;
  EXPECT_TRUE(Equal(qontest::PullPixels<_QONZPIXEL48>(ch.stage, &st), replaced, w));
  EXPECT_EQ(ch.stage->GetClipLevels()[0], 0);
  // Cleared flag: never replaced, the scale kept.
  ASSERT_EQ(ch.stage->SetClipMode(nullptr, 0.5), 0);
  EXPECT_FALSE(ch.stage->IsClipMode());
  EXPECT_EQ(ch.stage->GetClipScale(), 1.0);
  EXPECT_TRUE(Equal(qontest::PullPixels<_QONZPIXEL48>(ch.stage, &st), want, w));
  EXPECT_EQ(st, 0);
  // A scale beyond the pixel range is limited to 65535.
  for (int32_t k = 0; k < 3; ++k) ch.src->level[k] = 65535;
  ASSERT_EQ(ch.stage->SetClipMode(colour, 4.0), 0);
  EXPECT_TRUE(Equal(qontest::PullPixels<_QONZPIXEL48>(ch.stage, &st), want, w));
  // Checked directly because the pixels cannot show it: 65535 x 4 cut to 16 bits would be 65532,
  // still above every sample here.
  EXPECT_EQ(ch.stage->GetClipLevels()[1], 65535);
}

TEST_F(QonEISDevelopDemosaicBL, RefusesOtherSources) {
  auto* stage = new ::QonEISDevelopDemosaicBL();
  QonZObjRef hold(stage);
  EXPECT_EQ(stage->GetClassId(), 493);
  QonZObjRef rgb(new ArraySource(4, 4, 48, 6));
  // A refused source must not spoil the stage: it accepts a proper one next.
  EXPECT_EQ(stage->Connect(rgb), -1);
  auto* src = new ArraySource(4, 4, 17, 2);
  QonZObjRef s(src);
  ASSERT_EQ(stage->Connect(s), 0);
  // The source changes after a successful Connect, so BeginRect has to check the pixel size again
  // and not rely on the earlier test.
  src->bpp_ = 4;
  EXPECT_EQ(stage->BeginRect(nullptr, nullptr), -1);
}

}  // namespace
