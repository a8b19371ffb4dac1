// The rotate filter against an independent numpy model of its four kernels
// (rotate_model.py), in the fixed-point and the double path, and its
// kernel choice, angle normalisation, spline threshold and load failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "imaging/filters/QonFRotate.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "imaging/filters/tests/ZoomTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using zoomtest::Image;

// The tests fill this by position, so a new field belongs at the end or every list has to be
// adapted. A side of -1 leaves the size to the filter, a count of -1 runs to the last line, and x1
// of -1 compares whole lines.
struct Case {
  const char* name;
  int32_t bits;
  int32_t mode;
  double angle;
  int32_t side = -1;
  double originX = 0, originY = 0;
  int32_t first = 0, count = -1;  // lines produced after SkipLines(first)
  int32_t x0 = 0, x1 = -1;        // the pixels compared with the model
};

// Samples and background are widened to 64-bit integers whatever the depth, so one comparison
// serves bytes and words. With a status other than 0, the remaining fields may be unset or the
// samples incomplete.
struct Turned {
  int16_t status = -1;
  QonFRotate::Kernel kernel{};
  bool fixedPoint = false;
  int32_t side = 0;
  std::vector<int64_t> samples;
  std::vector<int32_t> background;
};

// Sets up a complete run, copies what the filter reports about it and collects the lines asked
// for. The default failAt of -1 matches no line, so the reader does not fail.
Turned Rotate(const Image& im, const Case& c, int32_t failAt = -1) {
  filtertest::MemoryLines src;
  src.bytes = im.Bytes();
  src.lineBytes = int32_t(src.bytes.size() / size_t(im.height));
  src.lines = im.height;
  src.failAt = failAt;
  QonFRotate rotate;
  AreaParam p;
  rotate.SetDefaultParam(&p);
  p.destWidth = c.side;
  p.angle = c.angle;
  p.mode = c.mode;
  p.originX = c.originX;
  p.originY = c.originY;
  // The reader's context travels in the parameter here, which is why ProcessNextLine is later
  // called with null.
  p.callbackContext = &src;
  FilterRunDescription in = zoomtest::Describe(im), out;
  out.Init();
  Turned r;
  r.status = rotate.Execute(&in, &out, &filtertest::MemoryLines::Read, &p);
  // The kernel, side and background are read only after a successful Execute.
  if (r.status != 0) return r;
  r.kernel = rotate.GetKernel();
  r.fixedPoint = rotate.IsFixedPoint();
  r.side = rotate.GetSide();
  // The output is square: one side serves as width and height.
  EXPECT_EQ(out.width, r.side);
  EXPECT_EQ(out.height, r.side);
  const int32_t ch = im.Channels();
  for (int32_t k = 0; k < ch; ++k) r.background.push_back(im.Wide() ? rotate.GetBackground16()[k] : rotate.GetBackground8()[k]);
  if (c.first > 0) {
    EXPECT_EQ(rotate.SkipLines(c.first), c.first);
  }
  const int32_t count = c.count < 0 ? r.side - c.first : c.count;
  std::vector<uint8_t> line(size_t(r.side) * ch * (im.Wide() ? 2 : 1));
  r.samples.reserve(size_t(count) * size_t(r.side) * size_t(ch));
  for (int32_t y = 0; y < count; ++y) {
    r.status = rotate.ProcessNextLine(nullptr, line.data());
    if (r.status != 0) return r;
    // Wide samples are put together from two bytes, low byte first: 0x34 followed by 0x12 gives
    // 0x1234.
    for (int32_t i = 0; i < r.side * ch; ++i)
      r.samples.push_back(im.Wide() ? line[2 * size_t(i)] | line[2 * size_t(i) + 1] << 8 : line[size_t(i)]);
  }
  // Everything the caller needs has been copied into the result by now, so the run can be closed.
  rotate.EndRun();
  rotate.ResetRun();
  return r;
}

// The names are part of the text sent to the model, so they have to match the spelling its script
// expects.
const char* KernelName(QonFRotate::Kernel k) {
  switch (k) {
    case QonFRotate::Kernel::RotateBilinear: return "Bilinear";
    case QonFRotate::Kernel::RotateBilinearAlpha: return "BilinearAlpha";
    case QonFRotate::Kernel::RotateSpline: return "Spline";
    case QonFRotate::Kernel::RotateSplineAlpha: return "SplineAlpha";
  }
  return "?";
}

// Writes one case as one line of text. Kernel, arithmetic path, side and background are those the
// filter reported, so the model checks the pixels that follow from these choices but not the
// choices themselves; other tests cover those.
std::string ModelLine(const Image& im, const Case& c, const Turned& r) {
  std::ostringstream o;
  char num[64];
  o << KernelName(r.kernel) << ' ' << (r.fixedPoint ? 1 : 0) << ' ' << im.width << ' ' << im.height << ' '
    << im.Channels() << ' ' << (im.Wide() ? 1 : 0) << ' ' << r.side;
  for (double v : {c.angle, c.originX, c.originY}) {
    // Seventeen significant digits carry a double through text without loss, so the model computes
    // with the very same angle and origin.
    std::snprintf(num, sizeof num, " %.17g", v);
    o << num;
  }
  // Always four values, with 0 for the missing channel of a three-channel image, so the later
  // fields keep their places.
  for (int32_t k = 0; k < 4; ++k) o << ' ' << (k < int32_t(r.background.size()) ? r.background[size_t(k)] : 0);
  const int32_t count = c.count < 0 ? r.side - c.first : c.count;
  // The -1 defaults are replaced by real bounds here; x1 is exclusive.
  o << ' ' << c.first << ' ' << count << ' ' << c.x0 << ' ' << (c.x1 < 0 ? r.side : c.x1);
  for (int32_t v : im.samples) o << ' ' << v;
  o << '\n';
  return o.str();
}

// Runs every case and compares with the model, sample for sample.
void ExpectModel(const std::vector<std::pair<Image, Case>>& cases, bool fixedPoint) {
  // All cases run first and the model is started once with all their lines. A failed assertion
  // leaves only this helper, so the calling test carries on after it.
  std::string input;
  std::vector<Turned> runs;
  for (const auto& [im, c] : cases) {
    Turned r = Rotate(im, c);
    ASSERT_EQ(r.status, 0) << c.name;
    ASSERT_EQ(r.fixedPoint, fixedPoint) << c.name;
    input += ModelLine(im, c, r);
    if (c.x1 >= 0) {
      // Outside the compared pixels every pixel is the background.
      const int32_t ch = im.Channels();
      std::vector<int64_t> window;
      size_t bad = 0;
      for (size_t i = 0; i < r.samples.size(); ++i) {
        // Finds the column of a sample: with 4 channels and a side of 65536, sample 262148 belongs
        // to pixel 65537, which is column 1 of the second line.
        const int32_t x = int32_t(i / size_t(ch)) % r.side;
        if (x >= c.x0 && x < c.x1) window.push_back(r.samples[i]);
        else if (r.samples[i] != r.background[i % size_t(ch)] && bad++ < 3)
          ADD_FAILURE() << c.name << " sample " << i << ": " << r.samples[i] << " is not the background";
      }
      EXPECT_EQ(bad, 0u) << c.name;
      // From here on the samples are just the window, the same set the model returns for this
      // case.
      r.samples = window;
    }
    runs.push_back(std::move(r));
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("rotate_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& got = runs[i].samples;
    ASSERT_EQ(got.size(), model[i].size()) << cases[i].second.name;
    // Every difference is counted, but only the first three are printed, so a badly wrong kernel
    // does not flood the log.
    size_t bad = 0;
    for (size_t j = 0; j < got.size(); ++j)
      if (got[j] != model[i][j] && bad++ < 3)
        ADD_FAILURE() << cases[i].second.name << " sample " << j << ": " << got[j] << " model " << model[i][j];
    EXPECT_EQ(bad, 0u) << cases[i].second.name;
  }
}

TEST(QonFRotate, FixedPointKernelsEqualModel) {
  std::vector<std::pair<Image, Case>> cases;
  const Image rgba = zoomtest::Picture(11, 8, 32, 7, 20), rgba16 = zoomtest::Picture(9, 7, 64, 8, 20);
  const Image rgb = zoomtest::Picture(10, 6, 24, 9), rgb16 = zoomtest::Picture(7, 9, 48, 10);
  // Modes 8 and 10 take the bilinear kernels, 0 and 2 the spline ones. Modes 10 and 2 ask for the
  // alpha variants, which the three-channel images do not get.
  for (int32_t mode : {8, 10, 0, 2}) {
    cases.push_back({rgba, {"rgba", 32, mode, 30.0}});
    cases.push_back({rgba, {"rgba -73.5 offset", 32, mode, -73.5, 17, 0.75, -1.25}});
    cases.push_back({rgba16, {"rgba16", 64, mode, 123.0}});
    cases.push_back({rgb, {"rgb", 24, mode, 190.0}});
    cases.push_back({rgb16, {"rgb16", 48, mode, -15.0}});
  }
  // At angle 0 the sine is 0, so the source position moves along one axis only.
  cases.push_back({rgba, {"rgba at 0", 32, 8, 0.0}});
  ExpectModel(cases, true);
}

// The fixed-point path on a side of 65000 at 45 degrees: centre times 32768
// and the coefficient products are far beyond 2^31. With originX 30000 the
// 4 x 3 source shows near (11284, 53716); with originX 86529.03125 the
// positions near (64000, 1000) lie 2^32 / 32768 pixels right of it, where
// 32-bit positions would wrap back into the source, and must show the
// background. Both against the model, a window of a few lines each.
TEST(QonFRotate, FixedPointPositionsBeyond32BitsEqualModel) {
  std::vector<std::pair<Image, Case>> cases;
  const Image rgba = zoomtest::Picture(4, 3, 32, 13, 20), rgba16 = zoomtest::Picture(4, 3, 64, 14, 20);
  for (int32_t mode : {8, 10, 0, 2})
    for (const Image* im : {&rgba, &rgba16}) {
      const int32_t bits = im->bits;
      cases.push_back({*im, {"in view", bits, mode, 45.0, 65000, 30000.0, 0.0, 53711, 10, 11276, 11292}});
      cases.push_back({*im, {"past 2^32", bits, mode, 45.0, 65000, 86529.03125, 0.0, 996, 10, 63992, 64008}});
    }
  ExpectModel(cases, true);
  // The first kind of window shows source pixels, so the comparison is not
  // one of backgrounds alone.
  for (const Image* im : {&rgba, &rgba16}) {
    const Turned r = Rotate(*im, {"in view", im->bits, 8, 45.0, 65000, 30000.0, 0.0, 53711, 10});
    ASSERT_EQ(r.status, 0);
    size_t shown = 0;
    // All four channels are counted over whole lines, as this case sets no column window. The 4 x
    // 3 source has 48 samples, so more than 20 is within reach only if a good part of it is in
    // view.
    for (size_t i = 0; i < r.samples.size(); ++i) shown += r.samples[i] != r.background[i % 4];
    EXPECT_GT(shown, 20u);
  }
}

TEST(QonFRotate, DoublePathOnForcedSideEqualsModel) {
  std::vector<std::pair<Image, Case>> cases;
  const Image rgba = zoomtest::Picture(9, 7, 32, 11, 20), rgb16 = zoomtest::Picture(8, 6, 48, 12);
  for (int32_t mode : {8, 10, 0, 2}) {
    // A side of 65536 takes the double path, where 65000 above still ran in fixed point. The small
    // source lies around the centre at 32768, so a few lines and 32 columns there are enough.
    cases.push_back({rgba, {"rgba side 65536", 32, mode, 33.0, 65536, 0.3, -0.2, 32765, 2, 32752, 32784}});
    cases.push_back({rgb16, {"rgb16 side 65536", 48, mode, -140.0, 65536, 0, 0, 32766, 1, 32752, 32784}});
  }
  ExpectModel(cases, false);
}

// The loops keep to outputs whose two neighbours both lie in the source: x from 1 to 3 needs
// columns 0 to 3, and y from 1 to 3 needs rows 0 to 2. Output (2, 1), for example, is the mean of
// source pixels (1, 0) and (2, 0).
TEST(QonFRotate, AngleZeroShowsSourceHalfAPixelLeftAndOneUp) {
  Image im = zoomtest::Picture(4, 3, 24, 3);
  const Turned r = Rotate(im, {"4x3", 24, 8, 0.0});
  ASSERT_EQ(r.status, 0);
  // Five is the diagonal of a 4 x 3 image, so the source fits at any angle.
  ASSERT_EQ(r.side, 5);
  auto src = [&](int32_t x, int32_t y, int32_t c) { return int64_t(im.samples[size_t((y * 4 + x) * 3 + c)]); };
  // (x - 0.5, y - 1.0): the mean of source pixels x - 1 and x of row y - 1.
  for (int32_t y = 1; y <= 3; ++y)
    for (int32_t x = 1; x <= 3; ++x)
      for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(r.samples[size_t((y * 5 + x) * 3 + c)], (src(x - 1, y - 1, c) + src(x, y - 1, c)) / 2)
            << x << "," << y;
}

TEST(QonFRotate, EquivalentAnglesGiveTheSameOutput) {
  const Image im = zoomtest::Picture(9, 6, 32, 5, 20);
  // Each pair is one full turn apart, on both sides of zero. The samples must be identical, so the
  // angle has to be brought into one range before its sine and cosine are taken.
  for (auto [a, b] : {std::pair{370.0, 10.0}, std::pair{-190.0, 170.0}, std::pair{-90.0, 270.0}}) {
    for (int32_t mode : {8, 2}) {
      const Turned x = Rotate(im, {"a", 32, mode, a}), y = Rotate(im, {"b", 32, mode, b});
      ASSERT_EQ(x.status, 0);
      EXPECT_EQ(x.samples, y.samples) << a << " and " << b;
    }
  }
}

TEST(QonFRotate, ModeChoosesTheKernel) {
  AreaParam p;
  QonFRotate().SetDefaultParam(&p);
  EXPECT_EQ(p.mode, 8);
  // The rows with 24 bits and mode 10 or 2 matter most: an alpha mode on an image without a fourth
  // channel falls back to the plain kernel.
  const struct {
    int32_t bits, mode;
    QonFRotate::Kernel kernel;
  } table[] = {
      {32, 8, QonFRotate::Kernel::RotateBilinear},       {32, 0, QonFRotate::Kernel::RotateSpline},
      {32, 10, QonFRotate::Kernel::RotateBilinearAlpha}, {24, 10, QonFRotate::Kernel::RotateBilinear},
      {32, 2, QonFRotate::Kernel::RotateSplineAlpha},    {24, 2, QonFRotate::Kernel::RotateSpline},
      {64, 10, QonFRotate::Kernel::RotateBilinearAlpha}, {48, 0, QonFRotate::Kernel::RotateSpline},
  };
  for (const auto& t : table) {
    // One output line is enough, as only the choice of kernel is checked.
    const Turned r = Rotate(zoomtest::Picture(3, 3, t.bits, 1), {"k", t.bits, t.mode, 20.0, -1, 0, 0, 0, 1});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.kernel, t.kernel) << t.bits << " bits, mode " << t.mode;
  }
}

// Columns alternating between lo and lo + step: at a threshold step the
// window is smooth and the step linear; one more takes the cubic.
TEST(QonFRotate, SplineThresholdSwitchesToTheCubic) {
  // The threshold is 32 for 8-bit samples and 512 for 16-bit ones; each is tried exactly on it and
  // one above.
  for (auto [bits, step] : {std::pair{24, 32}, std::pair{48, 512}}) {
    for (int32_t extra : {0, 1}) {
      Image im;
      im.width = 12;
      im.height = 12;
      im.bits = bits;
      const int32_t lo = bits == 24 ? 100 : 1600, d = step + extra;
      for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
          for (int32_t c = 0; c < 3; ++c) im.samples.push_back(x % 2 ? lo + d : lo);
      // Side 17, angle 0: output (x, y) shows (x - 2.5, y - 2.5).
      const Turned r = Rotate(im, {"t", bits, 0, 0.0, 17});
      ASSERT_EQ(r.status, 0);
      // Output (8, 8) shows position 5.5, halfway between columns 5 and 6, where the two
      // interpolations differ. Every row is alike, so the vertical position plays no part.
      const int64_t v = r.samples[size_t((8 * 17 + 8) * 3)];
      // Equal weights of 512 out of 1024. For 100 and 132 this gives 116; for 100 and 133 it also
      // gives 116 after the shift, so the other case passes only if the cubic moves the result.
      const int64_t linear = (int64_t(lo) * 512 + int64_t(lo + d) * 512) >> 10;
      if (extra == 0) EXPECT_EQ(v, linear) << bits << " bits, difference " << d;
      else EXPECT_NE(v, linear) << bits << " bits, difference " << d;
    }
  }
}

// The pixel of one output position by the bilinear rule, null where none of
// its four neighbours lies in the source.
// A default run (angle 0) over an image's lines, kept beside it.
struct Started {
  // The parameter holds a pointer to this member, so a Started object must stay where it was built
  // and not be copied or moved.
  filtertest::MemoryLines src;
  QonFRotate rotate;
  AreaParam p{};
  FilterRunDescription in{};
  int16_t status = -1;
  // The constructor cannot return a failure, so it keeps the status of Execute and each test has
  // to check it first.
  Started(const Image& im, int32_t failAt) : in(zoomtest::Describe(im)) {
    src.bytes = im.Bytes();
    src.lineBytes = int32_t(src.bytes.size() / size_t(im.height));
    src.lines = im.height;
    src.failAt = failAt;
    rotate.SetDefaultParam(&p);
    p.callbackContext = &src;
    status = rotate.Execute(&in, nullptr, &filtertest::MemoryLines::Read, &p);
  }
};

TEST(QonFRotate, PixelAtFollowsTheBilinearRule) {
  const Image im = zoomtest::Picture(4, 3, 32, 6, 0);
  Started run(im, -1);
  ASSERT_EQ(run.status, 0);
  // No output line has been asked for yet, so PixelAt has to get the source loaded by itself.
  QonFRotate& rotate = run.rotate;
  // Angle 0, side 5: output (x, y) shows (x - 0.5, y - 1).
  const auto* px = static_cast<const uint8_t*>(rotate.PixelAt(2, 2));
  ASSERT_NE(px, nullptr);
  // Output (2, 2) shows (1.5, 1), so each channel is the truncated mean of columns 1 and 2 in row
  // 1.
  for (int32_t c = 0; c < 4; ++c)
    EXPECT_EQ(px[c], (im.samples[size_t((1 * 4 + 1) * 4 + c)] + im.samples[size_t((1 * 4 + 2) * 4 + c)]) / 2);
  // Output (0, 0) shows (-0.5, -1). Of its four neighbours only source pixel (0, 0) exists, and
  // one is enough for a result.
  EXPECT_NE(rotate.PixelAt(0, 0), nullptr) << "neighbour (0, 0) is inside";
  // Output (0, 4) shows (-0.5, 3), and the three source rows end at 2.
  EXPECT_EQ(rotate.PixelAt(0, 4), nullptr) << "row 3 lies below the source";
  EXPECT_EQ(rotate.PixelAt(5, 1), nullptr) << "column 4 lies right of the source";
  EXPECT_TRUE(rotate.HasPixelAtOrigin());
}

TEST(QonFRotate, FarCentresTakeDoublesAndNoNumbersAreRefused) {
  const Image im = zoomtest::Picture(6, 5, 32, 4);
  // A centre far outside: every pixel is the background, in doubles.
  const Turned far = Rotate(im, {"far", 32, 8, 30.0, -1, 5e15, -3e14});
  ASSERT_EQ(far.status, 0);
  // The side is left to the filter here, so the distant centre alone is what rules out fixed
  // point.
  EXPECT_FALSE(far.fixedPoint);
  for (size_t i = 0; i < far.samples.size(); ++i) ASSERT_EQ(far.samples[i], far.background[i % 4]);
  // Neither a NaN angle nor an infinite origin gives a usable source position, so the run must
  // report a failure and not produce pixels.
  EXPECT_EQ(Rotate(im, {"nan", 32, 8, std::nan("")}).status, kFilterFailed);
  EXPECT_EQ(Rotate(im, {"inf", 32, 8, 0.0, -1, INFINITY}).status, kFilterFailed);
}

TEST(QonFRotate, ReaderFailingOnTheThirdLineFreesTheSource) {
  const Image im = zoomtest::Picture(6, 5, 32, 4);
  Started run(im, 2);
  // Execute succeeds although the third source line will fail, because the source is not read
  // until output is asked for.
  ASSERT_EQ(run.status, 0);
  QonFRotate& rotate = run.rotate;
  std::vector<uint8_t> line(size_t(rotate.GetSide()) * 4);
  // Even the first output line fails, since the whole source has to be in memory before any of it
  // can be turned.
  EXPECT_EQ(rotate.ProcessNextLine(nullptr, line.data()), kRotateSourceNotLoaded);
  EXPECT_FALSE(rotate.IsSourceLoaded());
  // The two lines read before the failure are given up too, so no partly loaded source stays
  // behind.
  EXPECT_EQ(rotate.GetHeldSourceLines(), 0);
  // Output (2, 2) lies well inside the picture, so null here means that there is no source and not
  // that the position misses it.
  EXPECT_EQ(rotate.PixelAt(2, 2), nullptr);
}

}  // namespace
