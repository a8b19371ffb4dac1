// The zoom filter: its kernel choice, the copy and nearest kernels, skips and
// the halving pyramid; the reductions and enlargements against an
// independent numpy model bit for bit, hand-worked cases of their weights
// and fractions, and ImageMagick's box reduction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/filters/tests/ZoomTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using zoomtest::Flat;
using zoomtest::Image;
using zoomtest::Picture;
using zoomtest::Result;
using zoomtest::Config;
using zoomtest::Zoom;
using K = QonFZoom::Kernel;

// The steps are source pixels per destination pixel, above 1.0 reducing and below 1.0 enlarging.
// Giving them directly lets a case ask for footprints unrelated to the size of its source.
Config Steps(double sx, double sy, int32_t dw, int32_t dh, int32_t mode = 0) {
  Config s;
  s.stepX = sx;
  s.stepY = sy;
  s.destWidth = dw;
  s.destHeight = dh;
  s.mode = mode;
  return s;
}

// Here the filter works out the step itself, separately across and down. A reduction uses source /
// destination, so 3 into 2 gives 1.5. An enlargement uses (source - 1) / (destination - 1), so 5
// into 9 gives 4 / 8 = 0.5 and the outer pixels line up. The default destBits of -1 is what the
// cases that keep the source's depth pass.
Config Size(int32_t dw, int32_t dh, int32_t mode = 0, int32_t destBits = -1) {
  Config s;
  s.destWidth = dw;
  s.destHeight = dh;
  s.mode = mode;
  s.destBits = destBits;
  return s;
}

// ---- Kernel choice ----

TEST(QonFZoom, KernelChoiceTable) {
  struct Row {
    const char* what;
    int32_t bits;
    Config setup;
    K kernel;
  };
  // Neighbouring rows pin the limits between kernels. RGB at 5.0 still weighs by coverage while
  // 5.01 takes the box, and 2.000001 in one direction is enough to lose the halving kernel.
  // Footprints count in source pixels: 256 x 128 = 32768 moves 16-bit RGB to the wide kernel, and
  // 4096 x 2048 = 8388608 does so for 8 bits. One direction below 1.0 is enough for an enlargement
  // kernel.
  const std::vector<Row> rows = {
      {"5.0 rgb mode 0", 24, Steps(5.0, 5.0, 4, 4), K::AreaCoverageRgb},
      {"5.01 rgb", 24, Steps(5.01, 5.01, 4, 4), K::AreaBoxRgb},
      {"mode 16 at 3.0", 24, Steps(3.0, 3.0, 4, 4, 16), K::AreaBoxRgb},
      {"exact half", 24, Steps(2.0, 2.0, 4, 4), K::Halve8},
      {"exact half mode 16", 8, Steps(2.0, 2.0, 4, 4, 16), K::Halve8},
      {"half and a hair", 24, Steps(2.0, 2.000001, 4, 4), K::AreaCoverageRgb},
      {"alpha 10x10", 32, Steps(10.0, 10.0, 2, 2, 2), K::AreaBoxAlpha},
      {"alpha 200x200", 32, Steps(200.0, 200.0, 1, 1, 2), K::AreaBox},
      {"alpha 5x5", 32, Steps(5.0, 5.0, 2, 2, 32), K::AreaCoverageAlpha},
      {"mode 4 enlargement", 24, Steps(0.5, 0.5, 8, 8, 4), K::NearestNeighbour},
      {"mode 5 acts as 4", 24, Steps(0.5, 0.5, 8, 8, 5), K::NearestNeighbour},
      {"mode 11 acts as 10", 32, Steps(0.5, 0.5, 8, 8, 11), K::EnlargeSplineAlpha},
      {"four channels mode 0", 32, Steps(3.0, 3.0, 2, 2, 0), K::AreaCoverage},
      {"four channels mode 0 enlarging", 32, Steps(0.5, 0.5, 8, 8, 0), K::EnlargeSpline8},
      {"three channels mode 2", 24, Steps(3.0, 3.0, 2, 2, 2), K::AreaCoverageRgb},
      {"enlarge across, reduce down", 24, Steps(0.5, 2.0, 8, 2), K::EnlargeSpline8},
      {"linear enlargement", 24, Steps(0.5, 0.5, 8, 8, 8), K::EnlargeBilinear8},
      {"8 to 16 enlargement", 24, [] { Config s = Steps(0.5, 0.5, 8, 8); s.destBits = 48; return s; }(),
       K::EnlargeSpline},
      {"one step", 24, Steps(1.0, 1.0, 4, 4), K::CopyLine},
      {"one channel 3.0", 8, Steps(3.0, 3.0, 2, 2), K::AreaCoverage},
      {"one channel 6.0", 8, Steps(6.0, 6.0, 2, 2), K::AreaBox},
      {"16-bit rgb 5.0", 48, Steps(5.0, 5.0, 2, 2), K::AreaCoverageRgb16},
      {"16-bit rgb 6.0", 48, Steps(6.0, 6.0, 2, 2), K::AreaBoxRgb16},
      {"16-bit rgb area 32768", 48, Steps(256.0, 128.0, 1, 1), K::AreaCoverageWide16},
      {"16-bit four channels", 64, Steps(2.0, 2.0, 2, 2), K::AreaCoverageWide16},
      {"8-bit area 8388608", 8, Steps(4096.0, 2048.0, 1, 1), K::AreaCoverageWide},
  };
  for (const Row& r : rows) {
    // Only the status and the kernel are compared, so a flat source of 32 x 32 serves even the
    // 4096 x 2048 footprint.
    const Image im = Flat(32, 32, r.bits, 9);
    const Result res = Zoom(im, r.setup, false);
    EXPECT_EQ(res.status, 0) << r.what;
    // Comparing the names instead of the enum values makes a failure print which kernel ran.
    EXPECT_STREQ(zoomtest::KernelName(res.kernel), zoomtest::KernelName(r.kernel)) << r.what;
  }
  // A step this small is refused, and the kernel must then read None, so a caller cannot mistake
  // the refused run for a chosen kernel.
  const Result tiny = Zoom(Flat(8, 8, 24, 9), Steps(0.0005, 0.0005, 8, 8), false);
  EXPECT_EQ(tiny.status, -1);
  EXPECT_EQ(tiny.kernel, K::None);
}

TEST(QonFZoom, RefusesNegativeOriginsAndFootprintsPastTheSource) {
  // Two pixels of 2.5 columns need 5 of the 8, so this setup would fit. The negative origin is
  // then the one reason for the refusal.
  Config s = Steps(2.5, 2.5, 2, 2);
  s.originY = -0.5;
  EXPECT_EQ(Zoom(Flat(8, 8, 24, 9), s, false).status, -1);
  // Put back to 0 so that the next refusal can come from originX alone.
  s.originY = 0;
  s.originX = -1;
  EXPECT_EQ(Zoom(Flat(8, 8, 24, 9), s, false).status, -1);
  // Ten destination pixels of 3 source columns each start past 8 columns.
  EXPECT_EQ(Zoom(Flat(8, 8, 24, 9), Steps(3.0, 3.0, 10, 2), false).status, -1);
  // The three pixels start at columns 0, 3 and 6. The last one covers 6 to 9, one column past the
  // source, and is still accepted: the start has to lie inside, not the end.
  EXPECT_EQ(Zoom(Flat(8, 8, 24, 9), Steps(3.0, 3.0, 3, 2), false).status, 0);
}

// ---- Copy, nearest, skips ----

TEST(QonFZoom, CopyLineSkipsToTheOrigin) {
  Image im = Flat(4, 8, 24, 0);
  // Each row holds ten times its own number, so the first sample of an output line tells which
  // source row was copied.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t i = 0; i < 12; ++i) im.samples[size_t(y) * 12 + i] = y * 10;
  Config s = Steps(1.0, 1.0, 4, 3);
  // The fraction of the origin is dropped: 2.5 starts at row 2, whose samples are 20, without
  // mixing in row 3.
  s.originY = 2.5;
  const Result r = Zoom(im, s);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.kernel, K::CopyLine);
  // 4 pixels x 3 channels x 3 lines = 36 samples. A line is 12 samples long, so indexes 0, 12 and
  // 24 are the line starts.
  ASSERT_EQ(r.samples.size(), 36u);
  EXPECT_EQ(r.samples[0], 20);
  EXPECT_EQ(r.samples[12], 30);
  EXPECT_EQ(r.samples[24], 40);
  EXPECT_EQ(r.reads, 5);  // rows 0 and 1 passed over, then 2, 3, 4

  // Depth changes on the way: 255 -> 4087, 0 -> 7, and back.
  Image two = Flat(2, 2, 24, 0);
  two.samples = {0, 255, 128, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Result wide = Zoom(two, Size(2, 2, 0, 48));
  ASSERT_EQ(wide.status, 0);
  EXPECT_EQ(wide.samples[0], 7);
  EXPECT_EQ(wide.samples[1], 4087);
  // Widening is v * 16 + 7, here 2055. Narrowing divides by 16 and drops the rest, so the added 7
  // vanishes on the way back: 4087 / 16 = 255, 16 / 16 = 1 and 15 / 16 = 0.
  EXPECT_EQ(wide.samples[2], 128 * 16 + 7);
  Image deep = Flat(1, 1, 48, 0);
  deep.samples = {4087, 16, 15};
  const Result narrow = Zoom(deep, Size(1, 1, 0, 24));
  EXPECT_EQ(narrow.samples, (std::vector<int32_t>{255, 1, 0}));
}

TEST(QonFZoom, NearestNeighbourReadsEachSourceRowOnce) {
  Image im = Flat(3, 2, 8, 0);
  im.samples = {1, 2, 3, 4, 5, 6};
  const Result r = Zoom(im, Steps(0.5, 0.5, 6, 4, 4));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.kernel, K::NearestNeighbour);
  // Lines 1 and 3 repeat rows 0 and 1 without reading them again (the
  // caller's buffer keeps them: here every line gets a fresh buffer, so the
  // repeated lines are what the filter wrote, i.e. nothing, zeros).
  EXPECT_EQ(r.reads, 2);
  EXPECT_EQ(std::vector<int32_t>(r.samples.begin(), r.samples.begin() + 6), (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(std::vector<int32_t>(r.samples.begin() + 12, r.samples.begin() + 18),
            (std::vector<int32_t>{4, 4, 5, 5, 6, 6}));
  // With a depth change the conversion line keeps the row.
  Config wide = Steps(0.5, 0.5, 6, 4, 4);
  wide.destBits = 16;
  const Result w = Zoom(im, wide);
  EXPECT_EQ(w.reads, 2);
  EXPECT_EQ(w.samples[6], 1 * 16 + 7);
  EXPECT_EQ(w.samples[18], 4 * 16 + 7);
}

TEST(QonFZoom, SkipLinesStopsAtTheEnd) {
  zoomtest::Prepared run(Picture(30, 30, 24, 1), Size(10, 25));
  ASSERT_EQ(run.status, 0);
  QonFZoom& zoom = run.zoom;
  // 10 pixels of 3 bytes make one output line.
  std::vector<uint8_t> line(30);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(zoom.ProcessNextLine(nullptr, line.data()), 0);
  // The return value is the number of lines really passed over: 25 in all less the 5 already
  // delivered leaves 20, although 50 were asked for.
  EXPECT_EQ(zoom.SkipLines(50), 20);
  EXPECT_EQ(zoom.ProcessNextLine(nullptr, line.data()), -1);
  // Ending a run that is already used up still succeeds, and a line asked for afterwards is
  // refused just as before.
  EXPECT_EQ(zoom.EndRun(), 0);
  EXPECT_EQ(zoom.ProcessNextLine(nullptr, line.data()), -1);
}

// The sizes of each level of a pyramid run, last level first.
std::vector<int32_t> Chain(int32_t sw, int32_t sh, int32_t dw, int32_t dh, int16_t* status) {
  const Image im = Flat(sw, sh, 8, 3);
  auto p = zoomtest::Param(Size(dw, dh, 16));
  // This reader stands in for a picture and fills 1000 bytes whatever the width, so Chain needs a
  // source row of at least 1000 bytes, which is what its callers pass. A null buffer marks a row
  // that is passed over and must not be written to.
  static int16_t (*none)(void*, void*) = [](void*, void* b) -> int16_t {
    if (b) std::memset(b, 3, 1000);
    return 0;
  };
  const FilterRunDescription in = zoomtest::Describe(im);
  QonFZoom zoom;
  *status = zoom.ExecutePyramid(&in, nullptr, none, p.get());
  std::vector<int32_t> sizes;
  // The outer zoom does the last reduction and GetSubZoom leads back towards the source. Inserting
  // at the front therefore lists the widths in the order the rows pass through them, such as 500,
  // 250, 125, 100. After a refused start the list stays empty.
  for (QonFZoom* z = &zoom; z && *status == 0; z = z->GetSubZoom()) sizes.insert(sizes.begin(), z->GetOutputWidth());
  if (*status == 0) {
    // Taking at least one pixel keeps line[0] valid whatever dw is.
    std::vector<uint8_t> line(size_t(std::max(dw, 1)) * 2);
    for (int32_t y = 0; y < dh; ++y) EXPECT_EQ(zoom.ProcessNextLine(nullptr, line.data()), 0);
    // The flat value has to survive the whole chain of levels, not just the last one.
    EXPECT_EQ(line[0], 3);
  }
  return sizes;
}

TEST(QonFZoom, ExecutePyramidHalvesToTheTarget) {
  int16_t st = 0;
  // Halving stops at 125, because the next half, 62, would fall below the target of 100. One
  // ordinary reduction of 1.25 finishes the job.
  EXPECT_EQ(Chain(1000, 1000, 100, 100, &st), (std::vector<int32_t>{500, 250, 125, 100}));
  EXPECT_EQ(st, 0);
  // Here the halves land on the target exactly, so no further level is added.
  EXPECT_EQ(Chain(1000, 1000, 125, 125, &st), (std::vector<int32_t>{500, 250, 125}));
  // Half the width, 500, is already less than 600. The single zoom then does everything, though
  // the height shrinks tenfold.
  EXPECT_EQ(Chain(1000, 1000, 600, 100, &st), (std::vector<int32_t>{600}));
  Chain(1000, 1000, 0, 100, &st);
  EXPECT_EQ(st, -1);

  // destWidth -1 with a scale above 2.0: a plain run.
  const Image im = Flat(10, 10, 8, 3);
  auto p = zoomtest::Param(Size(-1, 0, 16));
  p->scale = 0.25;
  const FilterRunDescription in = zoomtest::Describe(im);
  QonFZoom zoom;
  EXPECT_EQ(zoom.ExecutePyramid(&in, nullptr, &filtertest::MemoryLines::Read, p.get()), 0);
  EXPECT_EQ(zoom.GetSubZoom(), nullptr);
  // The same zoom object is started a second time with another scale. The check is that no sub
  // zoom exists afterwards; the status of this start is not looked at.
  p->scale = 3.0;
  zoom.ExecutePyramid(&in, nullptr, &filtertest::MemoryLines::Read, p.get());
  EXPECT_EQ(zoom.GetSubZoom(), nullptr);
}

TEST(QonFZoom, FlatAreasComeBackUnchangedByEveryKernel) {
  struct Row {
    int32_t bits;
    Config setup;
  };
  std::vector<Row> rows;
  // 5 depths x 5 modes x 7 steps make 175 setups. Mode 4 drops the steps 0.3 and 0.5 at each
  // depth, which leaves 165.
  for (int32_t bits : {8, 24, 32, 48, 64})
    for (int32_t mode : {0, 2, 4, 8, 16})
      for (double step : {0.3, 0.5, 1.0, 1.5, 2.0, 3.0, 7.0})
        // Nearest neighbour writes nothing for a repeated row (the caller's
        // buffer keeps it); here every line has a fresh buffer.
        if (mode != 4 || step >= 1.0) rows.push_back({bits, Steps(step, step, 3, 3, mode)});
  for (const Row& r : rows) {
    // 1237 does not fit into 8 bits, so a 16-bit kernel that lost the upper bits on the way would
    // show up.
    const int32_t v = r.bits >= 48 ? 1237 : 77;
    // Three pixels at the largest step, 7.0, use up the 21 columns and rows exactly. Weights that
    // do not add up to their divisor would shift the value.
    const Result res = Zoom(Flat(21, 21, r.bits, v), r.setup);
    ASSERT_EQ(res.status, 0) << r.bits << " " << r.setup.mode << " " << r.setup.stepX;
    for (int32_t s : res.samples)
      ASSERT_EQ(s, v) << r.bits << " mode " << r.setup.mode << " step " << r.setup.stepX << " "
                      << zoomtest::KernelName(res.kernel);
  }
}

// ---- Against the model ----

void ExpectModel(const std::vector<std::pair<Image, Config>>& cases, const char* suite,
                 const std::vector<K>& expected = {}) {
  // The zooms run first and their cases are gathered into one text, so the model script is started
  // once per suite. Statuses and kernels are thus checked even where the script cannot run and the
  // comparison is skipped.
  std::string input;
  std::vector<Result> results;
  for (size_t i = 0; i < cases.size(); ++i) {
    results.push_back(Zoom(cases[i].first, cases[i].second));
    // An ASSERT in a helper leaves the helper but not the test that called it. The tests therefore
    // call ExpectModel as their last statement.
    ASSERT_EQ(results.back().status, 0) << suite << " case " << i;
    // Kernels are matched to cases by position, and a list that is empty or shorter leaves the
    // remaining cases without this check.
    if (i < expected.size()) {
      EXPECT_STREQ(zoomtest::KernelName(results.back().kernel), zoomtest::KernelName(expected[i])) << "case " << i;
    }
    // The case text is built from the result as well, so this has to come after the Zoom call.
    input += zoomtest::ModelCase(cases[i].first, cases[i].second, results.back());
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("zoom_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  // Both size checks are ASSERTs because the loops below index the model and the samples side by
  // side.
  ASSERT_EQ(model.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<int32_t>& got = results[i].samples;
    ASSERT_EQ(model[i].size(), got.size()) << suite << " case " << i;
    // The counter goes up at each mismatch, but only the first three are printed, so a kernel that
    // is wrong everywhere does not flood the log. The check after the loop reports the total.
    size_t bad = 0;
    for (size_t j = 0; j < got.size(); ++j)
      if (got[j] != model[i][j] && bad++ < 3)
        ADD_FAILURE() << suite << " case " << i << " (" << zoomtest::KernelName(results[i].kernel) << ") sample " << j
                      << ": " << got[j] << " model " << model[i][j];
    EXPECT_EQ(bad, 0u) << suite << " case " << i;
  }
}

TEST(QonFZoomReduction, AreaKernelsEqualTheModel) {
  std::vector<std::pair<Image, Config>> c;
  std::vector<K> k;
  // Pushing the case and its kernel together keeps both lists the same length, which the matching
  // by position relies on. The setup is copied, so a caller may go on changing its own.
  auto add = [&](Image im, Config s, K kernel) {
    c.emplace_back(std::move(im), s);
    k.push_back(kernel);
  };
  // Each case takes the next seed. A case inserted in the middle changes the pictures of those
  // after it, so new ones disturb least at the end.
  uint32_t seed = 10;
  add(Picture(12, 9, 24, seed++), Size(8, 6), K::AreaCoverageRgb);               // 1.5
  add(Picture(12, 9, 24, seed++), Size(4, 3), K::AreaCoverageRgb);               // 3.0
  add(Picture(13, 7, 24, seed++), Size(5, 3), K::AreaCoverageRgb);               // 2.6 x 2.33
  add(Picture(13, 7, 24, seed++), Size(5, 3, 0, 48), K::AreaCoverageRgb);        // to 16 bits
  // The same sizes chose coverage at mode 0; mode 16 asks for the box. Counts 9 and 16 lie on the
  // two sides of the quotient table's limit, so both ways of dividing are run.
  add(Picture(12, 9, 24, seed++), Size(4, 3, 16), K::AreaBoxRgb);                // count 9
  add(Picture(16, 8, 24, seed++), Size(4, 2, 16), K::AreaBoxRgb);                // count 16
  add(Picture(16, 8, 24, seed++), Size(4, 2, 16, 48), K::AreaBoxRgb);            // count 16, to 16 bits
  add(Picture(50, 21, 24, seed++), Size(7, 3), K::AreaBoxRgb);                   // 7.14 x 7
  add(Picture(15, 10, 8, seed++), Size(6, 4), K::AreaCoverage);                  // one channel
  add(Picture(15, 10, 8, seed++), Size(6, 4, 0, 16), K::AreaCoverage);           // 8 -> 16
  add(Picture(15, 10, 8, seed++), Size(6, 4, 16), K::AreaBox);                   // one channel box
  add(Picture(17, 13, 32, seed++), Size(5, 4), K::AreaCoverage);                 // four, no alpha weighting
  add(Picture(43, 29, 32, seed++), Size(6, 4), K::AreaBox);                      // 7.2 x 7.25
  add(Picture(17, 13, 32, seed++), Size(5, 4, 2), K::AreaCoverageAlpha);         // 3.4 x 3.25
  add(Picture(17, 13, 32, seed++, 60), Size(5, 4, 32, 64), K::AreaCoverageAlpha);  // to 16 bits
  add(Picture(60, 30, 32, seed++, 40), Size(6, 3, 2), K::AreaBoxAlpha);          // 10 x 10
  add(Picture(19, 11, 48, seed++), Size(11, 6), K::AreaCoverageRgb16);           // 1.73 x 1.83
  add(Picture(19, 11, 48, seed++), Size(5, 3, 0, 24), K::AreaCoverageRgb16);     // to 8 bits
  add(Picture(30, 13, 48, seed++), Size(5, 2), K::AreaBoxRgb16);                 // 6 x 6.5
  add(Picture(30, 13, 48, seed++), Size(5, 2, 0, 24), K::AreaBoxRgb16);
  add(Picture(17, 13, 64, seed++), Size(5, 4), K::AreaCoverageWide16);
  add(Picture(17, 13, 64, seed++), Size(5, 4, 0, 32), K::AreaCoverageWide16);
  add(Picture(7, 1, 24, seed++), Size(1, 1), K::AreaBoxRgb);                     // one pixel, 7 x 1
  add(Picture(1, 5, 24, seed++), Size(1, 2), K::AreaCoverageRgb);                // 1 x 2.5
  add(Picture(9, 9, 24, seed++), Size(1, 1), K::AreaBoxRgb);                     // 9 x 9 into one
  Config origin = Size(6, 4);
  origin.originY = 0.999;  // fraction above 511/512
  // The destination is kept at 6 x 4, less than the 8 x 6 that would fit, to leave room for the
  // shifted start: 0.999 + 4 * 1.5 = 6.999 of 9 rows.
  origin.stepX = origin.stepY = 1.5;
  add(Picture(12, 9, 24, seed++), origin, K::AreaCoverageRgb);
  origin.originY = 0.3;
  add(Picture(12, 9, 24, seed++), origin, K::AreaCoverageRgb);
  origin.mode = 16;
  add(Picture(12, 9, 24, seed++), origin, K::AreaBoxRgb);
  ExpectModel(c, "reduction", k);
}

TEST(QonFZoomReduction, HalveEqualsTheModelInBothForms) {
  std::vector<std::pair<Image, Config>> c;
  std::vector<K> k;
  uint32_t seed = 40;
  for (bool simd : {false, true})
    for (int32_t bits : {8, 24, 32}) {
      Config s = Size(5, 3);
      // Both flags are set because the SIMD form needs the two together.
      s.mmx = s.sse = simd;
      // The setup is copied into the list here, before destBits changes, so each round adds one
      // case per destination depth: 12 cases in all.
      c.emplace_back(Picture(10, 6, bits, seed++), s);
      s.destBits = bits == 8 ? 16 : bits * 2;  // the SIMD form serves 8-bit destinations only
      c.emplace_back(Picture(10, 6, bits, seed++), s);
      k.push_back(K::Halve8);
      k.push_back(K::Halve8);
    }
  ExpectModel(c, "halve", k);
}

TEST(QonFZoomReduction, WideCoverageEqualsTheModel) {
  // Footprints of more than 8388608 pixels: the steps run far past a small
  // source, whose last row and column then repeat.
  Config s = Steps(2900.5, 2900.25, 1, 2);
  // The second line starts at row 0.25 + 2900.25 = 2900.5, far below the 40 rows, and so rests on
  // the repeated last row alone. One footprint is 2900.5 x 2900.25, about 8412175 pixels, just
  // above the limit.
  s.originY = 0.25;
  Config wide = s;
  wide.destBits = 48;
  ExpectModel({{Picture(64, 40, 24, 77), s}, {Picture(64, 40, 8, 78), s}, {Picture(64, 40, 24, 79), wide}}, "wide",
              {K::AreaCoverageWide, K::AreaCoverageWide, K::AreaCoverageWide});
}

TEST(QonFZoomReduction, HandWorkedWeights) {
  // 1.5 x 1.5: pixel 0 takes columns 0 (256) and 1 (128) of rows 0 (256) and
  // 1 (128); pixel 1 starts at column 1 with 128. Sample = 90x + 30y.
  Image ramp = Flat(3, 3, 24, 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x)
      for (int32_t c = 0; c < 3; ++c) ramp.samples[size_t(y * 3 + x) * 3 + c] = 90 * x + 30 * y;
  Result r = Zoom(ramp, Size(2, 2));
  ASSERT_EQ(r.kernel, K::AreaCoverageRgb);
  // In 256ths the four weights are 256, 128, 128 and 64, which add up to 576. The samples 0, 90,
  // 30 and 120 give 11520 + 3840 + 7680 = 23040. Pixel 1 weighs 90, 180, 120 and 210 with 128,
  // 256, 64 and 128, which gives 92160.
  EXPECT_EQ(r.samples[0], 23040 / 576);  // 40
  EXPECT_EQ(r.samples[3], 92160 / 576);  // 160

  // 3.0 x 3.0 on whole pixels: column 3 and row 3 begin at the footprint's
  // end and weigh 0.
  Image blocks = Flat(6, 6, 24, 250);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x)
      for (int32_t c = 0; c < 3; ++c) blocks.samples[size_t(y * 6 + x) * 3 + c] = 10;
  r = Zoom(blocks, Size(2, 2));
  // Any weight left on column 3 or row 3 would mix in 250 and lift this sample above 10.
  EXPECT_EQ(r.samples[0], 10);
  EXPECT_EQ(r.samples[3], 250);
  EXPECT_EQ(r.samples[6], 250);

  // A fraction above 511/512 skips the first row; 0.99 does not.
  Image top = Flat(3, 6, 24, 0);
  // Nine samples are the whole first row, the one row that is not black, so the result tells
  // whether it was used.
  for (int32_t i = 0; i < 9; ++i) top.samples[size_t(i)] = 255;
  Config s = Steps(1.5, 1.5, 2, 2);
  s.originY = 0.999;
  EXPECT_EQ(Zoom(top, s).samples[0], 0);
  s.originY = 0.99;
  // At 0.99 about 2.56 of 256 remain as the weight of row 0, out of 384 for the footprint: 255 *
  // 2.56 / 384 is about 1.7, still above 0.
  EXPECT_GT(Zoom(top, s).samples[0], 0);

  // The quotient table serves counts below 16.
  for (int32_t n : {1, 9, 15})
    for (int32_t v : {0, 8, 9, 100, 4095}) EXPECT_EQ(QonFZoom::AreaQuotientRow(n)[v], std::min(255, v / n));
  // Count 0 has a row of its own that reads 0 here, so looking it up does not divide by zero.
  EXPECT_EQ(QonFZoom::AreaQuotientRow(0)[100], 0);

  // Alpha 0 everywhere gives 0 in all four channels, both alpha kernels.
  for (double step : {3.0, 10.0}) {
    Image clear = Flat(30, 30, 32, 200);
    // Alpha is the fourth sample of a pixel. The colours stay at 200, so a kernel that ignored the
    // zero weights would return them.
    for (size_t i = 3; i < clear.samples.size(); i += 4) clear.samples[i] = 0;
    const Result a = Zoom(clear, Steps(step, step, 3, 3, 2));
    EXPECT_TRUE(a.kernel == K::AreaCoverageAlpha || a.kernel == K::AreaBoxAlpha);
    for (int32_t v : a.samples) EXPECT_EQ(v, 0);
  }
  // Half opaque red, half transparent green: pure red, alpha about half.
  Image half = Flat(4, 2, 32, 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      // The channels run blue, green, red, alpha, which puts red at index 2.
      int32_t* p = &half.samples[size_t(y * 4 + x) * 4];
      if (x < 2) p[2] = p[3] = 255;
      else p[1] = 255;
    }
  r = Zoom(half, Size(1, 1, 2));
  // Green has alpha 0 and adds nothing to the colour, so red is not thinned to 127. Alpha itself
  // is a plain mean, 4 * 255 / 8 = 127.5, cut to 127.
  EXPECT_EQ(r.samples, (std::vector<int32_t>{0, 0, 255, 127}));

  // Means of 255 and 0 written to 16 bits.
  Image bw = Flat(6, 6, 24, 255);
  // 54 samples are the upper three rows of 18, exactly the footprint of the first output line.
  // Sample 6 opens the second line, which sees white only.
  for (int32_t i = 0; i < 54; ++i) bw.samples[size_t(i)] = 0;
  r = Zoom(bw, Size(2, 2, 0, 48));
  EXPECT_EQ(r.samples[0], 7);
  EXPECT_EQ(r.samples[6], 4087);
}

TEST(QonFZoomReduction, HalveRoundsDownPlainAndUpInSimd) {
  Image im = Flat(2, 2, 24, 2);
  // The four pixels 1, 2, 2, 2 have a mean of 7 / 4 = 1.75, which tells the two roundings apart: 1
  // going down, 2 going up.
  im.samples[0] = im.samples[1] = im.samples[2] = 1;
  Config s = Size(1, 1);
  Result plain = Zoom(im, s);
  EXPECT_EQ(plain.kernel, K::Halve8);
  EXPECT_FALSE(plain.simd);
  EXPECT_EQ(plain.samples, (std::vector<int32_t>{1, 1, 1}));
  s.mmx = s.sse = true;
  Result simd = Zoom(im, s);
  EXPECT_TRUE(simd.simd);
  EXPECT_EQ(simd.samples, (std::vector<int32_t>{2, 2, 2}));
  // One channel: each destination line is a buffer of exactly dw bytes.
  Image one = Flat(2, 2, 8, 2);
  one.samples[0] = 1;
  EXPECT_EQ(Zoom(one, Size(1, 1)).samples, (std::vector<int32_t>{1}));
  EXPECT_EQ(Zoom(one, s).samples, (std::vector<int32_t>{2}));
  s.mmx = false;
  EXPECT_FALSE(Zoom(im, s).simd);  // SSE without MMX: the plain form
}

// Reductions by whole factors against ImageMagick's box filter.
TEST(QonFZoomReduction, WholeFactorsAgreeWithImageMagickBox) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const Image im = Picture(60, 60, 24, 5);
  // The process id keeps test programs that run at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qon-zoom-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The braces close the stream, and so flush it, before convert opens the file.
    std::ofstream f(dir / "in.rgb", std::ios::binary);
    for (int32_t v : im.samples) f.put(char(v));
  }
  // 60 divides evenly by each factor, so footprints begin on whole pixels and a coverage mean
  // equals a box mean.
  for (int32_t factor : {2, 3, 4, 5}) {
    const int32_t dw = 60 / factor, dh = 60 / factor;
    const Result r = Zoom(im, Size(dw, dh));
    ASSERT_EQ(r.status, 0);
    // Raw RGB has no header, so size and depth must be given. The exclamation mark demands the
    // exact size instead of keeping the proportions.
    const std::string cmd = "convert -size 60x60 -depth 8 rgb:'" + (dir / "in.rgb").string() + "' -filter box -resize " +
                            std::to_string(dw) + "x" + std::to_string(dh) + "! -depth 8 rgb:'" +
                            (dir / "out.rgb").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(dir / "out.rgb", std::ios::binary);
    std::vector<char> theirs((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(theirs.size(), r.samples.size()) << factor;
    int32_t worst = 0;
    // The cast through uint8_t matters where char is signed: a byte of 200 would otherwise read as
    // -56. The tolerance of 1 leaves room for another rounding of the same mean.
    for (size_t i = 0; i < theirs.size(); ++i) worst = std::max(worst, std::abs(r.samples[i] - int32_t(uint8_t(theirs[i]))));
    EXPECT_LE(worst, 1) << "factor " << factor << " " << zoomtest::KernelName(r.kernel);
  }
  std::filesystem::remove_all(dir);
}

// ---- Enlargements ----

TEST(QonFZoomEnlargement, KernelsEqualTheModel) {
  std::vector<std::pair<Image, Config>> c;
  std::vector<K> k;
  auto add = [&](Image im, Config s, K kernel) {
    c.emplace_back(std::move(im), s);
    k.push_back(kernel);
  };
  uint32_t seed = 60;
  add(Picture(8, 6, 24, seed++), Size(20, 15), K::EnlargeSpline8);
  add(Picture(9, 7, 8, seed++), Size(25, 16), K::EnlargeSpline8);
  add(Picture(8, 6, 32, seed++), Size(21, 13), K::EnlargeSpline8);
  add(Picture(8, 6, 24, seed++), Size(20, 15, 8), K::EnlargeBilinear8);
  Config mmx = Size(20, 15, 8);
  mmx.mmx = true;
  add(Picture(8, 6, 32, seed++), mmx, K::EnlargeBilinear8);
  add(Picture(8, 6, 32, seed++), Size(19, 14, 2), K::EnlargeSplineAlpha);
  add(Picture(8, 6, 32, seed++, 40), Size(19, 14, 10), K::EnlargeSplineAlpha);
  add(Picture(8, 6, 64, seed++), Size(19, 14, 2), K::EnlargeSplineAlpha);
  add(Picture(8, 6, 64, seed++, 40), Size(19, 14, 2, 32), K::EnlargeSplineAlpha);
  add(Picture(8, 6, 32, seed++), Size(19, 14, 2, 64), K::EnlargeSplineAlpha);
  add(Picture(8, 6, 24, seed++), Size(20, 15, 0, 48), K::EnlargeSpline);
  add(Picture(9, 7, 8, seed++), Size(20, 15, 0, 16), K::EnlargeSpline);
  add(Picture(8, 6, 48, seed++), Size(20, 15), K::EnlargeSpline);
  add(Picture(8, 6, 48, seed++), Size(20, 15, 0, 24), K::EnlargeSpline);
  add(Picture(8, 6, 48, seed++), Size(20, 15, 8), K::EnlargeSpline);
  add(Picture(5, 8, 24, seed++), Size(9, 4), K::EnlargeSpline8);  // 0.5 across, 2.0 down
  add(Picture(1, 1, 24, seed++), Size(3, 3), K::EnlargeSpline8);  // one pixel
  // The source width decides here: 3 columns into 101 give 2 / 100 = 0.02 and 4 columns give 3 /
  // 100 = 0.03, one on each side of the switch between the two kinds of position.
  add(Picture(3, 4, 24, seed++), Size(101, 7), K::EnlargeSpline8);        // 0.02: double positions
  add(Picture(3, 4, 24, seed++), Size(101, 7, 8), K::EnlargeBilinear8);   // 0.02
  add(Picture(4, 4, 24, seed++), Size(101, 7), K::EnlargeSpline8);        // 0.03: 16.16
  add(Picture(4, 4, 32, seed++), Size(101, 7, 8), K::EnlargeBilinear8);   // 0.03
  add(Picture(4, 4, 48, seed++), Size(101, 7), K::EnlargeSpline);         // 16.16 always
  add(Picture(3, 4, 32, seed++), Size(101, 7, 2), K::EnlargeSplineAlpha);  // 1/1048576
  // The last pixel sits at 0.5 + 16 * 0.37 = 6.42 and the last line at 0.25 + 18 * 0.29 = 5.47,
  // both inside the 9 x 8 source.
  Config origin = Steps(0.37, 0.29, 17, 19);
  origin.originX = 0.5;
  origin.originY = 0.25;
  add(Picture(9, 8, 24, seed++), origin, K::EnlargeSpline8);
  origin.mode = 2;
  add(Picture(9, 8, 32, seed++), origin, K::EnlargeSplineAlpha);
  ExpectModel(c, "enlargement", k);
}

TEST(QonFZoomEnlargement, OneVerticalPassServesEveryRowOfTheInterval) {
  // fy = 0 and yq = 341: K = 4 and F = 0, 341, 682, 1023; the fourth line
  // comes from the cache at 1023/1024, not from row 1.
  Image im = Flat(1, 2, 8, 0);
  im.samples = {0, 255};
  // Two rows into four lines give a step of 1 / 3, which is 341 in 1024ths after cutting. Three
  // such steps reach 1023, so the last line is 254 and not the 255 of row 1.
  const Result r = Zoom(im, Size(1, 4, 8));
  ASSERT_EQ(r.kernel, K::EnlargeBilinear8);
  EXPECT_EQ(r.samples, (std::vector<int32_t>{0, 341 * 255 / 1024, 682 * 255 / 1024, 1023 * 255 / 1024}));
}

TEST(QonFZoomEnlargement, SmoothnessThresholds) {
  struct Row {
    int32_t bits;
    int32_t jump;
    bool smooth;
  };
  // The pairs sit on both sides of the largest jump that still counts as smooth. The 16-bit limit
  // is the 8-bit one times 16: 32 * 16 = 512.
  for (const Row& row : {Row{24, 32, true}, Row{24, 33, false}, Row{48, 512, true}, Row{48, 513, false}}) {
    Image im = Flat(8, 1, row.bits, 0);
    // The left half stays 0, so the only edge lies between columns 3 and 4.
    for (int32_t x = 4; x < 8; ++x)
      for (int32_t c = 0; c < 3; ++c) im.samples[size_t(x) * 3 + c] = row.jump;
    const Result r = Zoom(im, Size(29, 1));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.kernel, row.bits == 24 ? K::EnlargeSpline8 : K::EnlargeSpline);
    bool linear = true;
    for (int32_t i = 0; i < 29; ++i) {
      // This repeats linear interpolation with 16.16 positions and a 10-bit fraction. The step is
      // 7 / 28 = 0.25, so pixel 13 sits at 3.25: cx = 3, f = 256, and a jump of 32 gives 32 * 256
      // / 1024 = 8.
      const int64_t p = int64_t(i) * int64_t(r.stepX * 65536);
      const int32_t cx = int32_t(p >> 16), f = int32_t((p >> 6) & 1023);
      const int32_t l = cx < 4 ? 0 : row.jump, rr = cx + 1 < 4 ? 0 : row.jump;
      const int32_t line = l == rr ? l : (l * (1024 - f) + rr * f) / 1024;
      linear = linear && r.samples[size_t(i) * 3] == line;
    }
    // Up to the limit the spline kernel has to match the straight line at each pixel; one above
    // it, at least one pixel has to differ.
    EXPECT_EQ(linear, row.smooth) << row.bits << " jump " << row.jump;
  }
}

TEST(QonFZoomEnlargement, PositionsAndEdges) {
  // The right edge repeats: destination pixels on the last column keep its value.
  Image ramp = Flat(4, 1, 24, 0);
  for (int32_t x = 0; x < 4; ++x)
    for (int32_t c = 0; c < 3; ++c) ramp.samples[size_t(x) * 3 + c] = 10 * x + 50;
  for (int32_t mode : {0, 8}) {
    const Result r = Zoom(ramp, Steps(0.5, 1.0, 8, 1, mode));
    EXPECT_EQ(r.samples[18], 80) << mode;  // 3.0
    EXPECT_EQ(r.samples[21], 80) << mode;  // 3.5: columns past the last repeat it
  }
  // A transparent pixel beside opaque red: the colour stays red, alpha ramps.
  Image pair = Flat(2, 1, 32, 0);
  pair.samples = {0, 0, 0, 0, 0, 0, 255, 255};
  const Result a = Zoom(pair, Size(5, 1, 2));
  ASSERT_EQ(a.kernel, K::EnlargeSplineAlpha);
  for (int32_t i = 0; i < 5; ++i) {
    // Even pixel 0, which lies wholly on the transparent black pixel, is expected to be red: a
    // colour with alpha 0 has no weight.
    EXPECT_EQ(a.samples[size_t(i) * 4 + 2], 255) << i;
    EXPECT_EQ(a.samples[size_t(i) * 4 + 0], 0) << i;
    // The step is 1 / 4, so alpha runs 0, 63, 127, 191, 255.
    EXPECT_EQ(a.samples[size_t(i) * 4 + 3], 255 * 256 * i / 1024) << i;
  }
}

TEST(QonFZoomEnlargement, ReaderFailureLeavesThePositionUnchanged) {
  zoomtest::Prepared run(Picture(8, 8, 24, 3), Size(16, 16), 2);
  ASSERT_EQ(run.status, 0);
  std::vector<uint8_t> line(48);
  EXPECT_EQ(run.zoom.ProcessNextLine(nullptr, line.data()), -1);
  // The failure hits the very first line, so the counter must still be 0: a line that was not
  // delivered does not count.
  EXPECT_EQ(run.zoom.GetCurrentLine(), 0);
}

}  // namespace
