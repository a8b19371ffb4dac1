// The MV17 pair: the preprocess against its Python model (random, flat and
// edge mosaics on every Bayer layout), the interpolation's building blocks
// against theirs, hand-made MV16P inputs for the blends and classes, one and
// two threads, and the quality against the bilinear stage and LibRaw on the
// test scene and the corpus photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "DemosaicTestSupport.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV17.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV17Preprocess.h"
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"
#include "QonE/server/tests/StageTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;
using Pre = ::QonEISDevelopDemosaicMV17Preprocess;
using Mv17 = ::QonEISDevelopDemosaicMV17;

// The fixtures bear the names of the engine classes they test. Inside this namespace they hide the
// global classes, which is why the code reaches those through the aliases Pre and Mv17 or with a
// leading ::.
class QonEISDevelopDemosaicMV17Preprocess : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV17 : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV17Thread : public qontest::EngineTest {};

using qontest::RunModel;

bool HavePython() { return qontest::HaveProgram("python3"); }

// source -> preprocess -> demosaic [-> back end]
struct Mv17Chain {
  // These three pointers own nothing. The local references of MakeChain end when it returns and
  // end is the one it hands out, so the struct must stay in scope for as long as a test uses src,
  // pre or mv17.
  ArraySource* src = nullptr;
  Pre* pre = nullptr;
  Mv17* mv17 = nullptr;
  QonZObjRef end;
};

Mv17Chain MakeChain(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code, bool backEnd,
                    int32_t threads = 1, int32_t mode = QonEThread::ODD_EVEN) {
  Mv17Chain c;
  // The fourth argument is the pixel format and the last one the layout code. A code from 0 to 3
  // is a Bayer layout and shifts which colour sits at (0, 0).
  c.src = new ArraySource(m, w, h, 17, code);
  QonZObjRef tail(c.src);
  c.pre = new Pre();
  QonZObjRef pre(c.pre);
  EXPECT_EQ(c.pre->Connect(tail), 0);
  // One below the default of 150, as 199 and 99 below are one under the defaults 200 and 100. A
  // chain from here therefore does not show what the defaults give.
  EXPECT_EQ(c.pre->SetNoiseLevel(149), 0);
  // The pre-pass split as the demosaic is.
  c.pre->SetThreadCount(threads, nullptr);
  // The split mode goes to both stages, so a test that varies mode and thread count exercises the
  // pre-pass and the interpolation together.
  c.pre->SetSplitMode(mode);
  c.mv17 = new Mv17();
  QonZObjRef mv(c.mv17);
  EXPECT_EQ(c.mv17->Connect(pre), 0);
  EXPECT_EQ(c.mv17->SetThresholds(199, 99), 0);
  c.mv17->SetThreadCount(threads, nullptr);
  c.mv17->SetSplitMode(mode);
  // The interpolation ends the chain unless a back end follows. Without one, pulling yields
  // _QONEMV1xPIXEL; with one, end delivers _QONZPIXEL48, the type the quality measures take.
  c.end = mv;
  if (backEnd) {
    auto* back = new ::QonEISDevelopDemosaicMV1xBackEnd();
    QonZObjRef b(back);
    EXPECT_EQ(back->Connect(mv), 0);
    c.end = b;
  }
  return c;
}

// Runs the preprocess alone over the whole mosaic. The status of the pull goes to st, which
// callers preset to -2, so a pull that never wrote it would fail their check for 0 as well.
std::vector<_QONEMV16PPIXEL> Preprocess(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code,
                                        int32_t noise, int16_t* st) {
  auto* src = new ArraySource(m, w, h, 17, code);
  QonZObjRef s(src);
  auto* pre = new Pre();
  QonZObjRef hold(pre);
  EXPECT_EQ(pre->Connect(s), 0);
  EXPECT_EQ(pre->SetNoiseLevel(noise), 0);
  return qontest::PullPixels<_QONEMV16PPIXEL>(pre, st);
}

// ---- preprocess ---------------------------------------------------------------

// A 32 x 32 mosaic of two colours on the sides of a straight edge at the
// given angle through the centre, with a little noise.
std::vector<uint16_t> EdgeMosaic(double degrees, int32_t code, uint32_t seed) {
  const int32_t n = 32;
  const double a = degrees * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
  const uint16_t sideA[3] = {3000, 2500, 900}, sideB[3] = {400, 1200, 3500};
  std::mt19937 rng(seed);
  // The lowest level of either side is 400, so with noise the samples stay between 380 and 3520
  // and the cast to 16 bits cannot wrap.
  std::uniform_int_distribution<int32_t> noise(-20, 20);
  std::vector<uint16_t> m(n * n);
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const bool first = (x - 15.5) * ca + (y - 15.5) * sa > 0;
      const int32_t ch = qontest::ChannelOfPhase(QonEDevelopPhase(code, x, y));
      m[y * n + x] = uint16_t((first ? sideA : sideB)[ch] + noise(rng));
    }
  return m;
}

// Sends 14 mosaics for each of the 4 Bayer layouts to the model in one call, then runs the stage
// on the same mosaics and compares the eight fields of each pixel. The first difference ends the
// test, with the case, position and field in its message.
TEST_F(QonEISDevelopDemosaicMV17Preprocess, AgreesWithTheModel) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  struct Case {
    std::string what;
    std::vector<uint16_t> m;
    int32_t code, noise;
  };
  const int32_t n = 32;
  std::vector<Case> cases;
  for (int32_t code = 0; code < 4; ++code) {
    cases.push_back({"random 16-bit", qontest::RandomMosaic(n, n, 11 + code), code, 150});
    cases.push_back({"random 12-bit", qontest::RandomMosaic(n, n, 21 + code, 0, 4095), code, 149});
    cases.push_back({"random, a narrow range", qontest::RandomMosaic(n, n, 31 + code, 1000, 1200), code, 40});
    // A level whose products pass 32 bits.
    cases.push_back({"random, huge level", qontest::RandomMosaic(n, n, 41 + code), code, 1 << 20});
    // The highest level the parameter can hold. Any product of it with a factor above 1 leaves 32
    // bits, so the arithmetic must be done in a wider type to match the model.
    cases.push_back({"random, largest level", qontest::RandomMosaic(n, n, 61 + code), code, INT32_MAX});
    cases.push_back({"flat", std::vector<uint16_t>(n * n, 1234), code, 150});
    // The setter raises the level 0 to 16. With samples only a few units apart, the differences
    // then lie close to the limit between flat and not flat, where an error of one unit changes
    // the decision.
    cases.push_back({"nearly flat", qontest::RandomMosaic(n, n, 51 + code, 2000, 2006), code, 0});
    for (double angle : {0.0, 30.0, 45.0, 90.0, 120.0, 160.0})
      cases.push_back({"edge " + std::to_string(angle), EdgeMosaic(angle, code, uint32_t(angle) + code), code,
                       150});
    // A one-site-wide vertical line and a horizontal one.
    std::vector<uint16_t> line(n * n, 800);
    // The vertical line is drawn first and the horizontal one over it, so the site where they
    // cross, (16, 9), ends at 100 and not at 3000.
    for (int32_t y = 0; y < n; ++y) line[y * n + 16] = 3000;
    for (int32_t x = 0; x < n; ++x) line[9 * n + x] = 100;
    cases.push_back({"thin lines", line, code, 150});
  }
  // One JSON array holds all the cases, so that Python starts once. The model's answers come back
  // as one plain list in the same order, without any separators between cases.
  std::ostringstream js;
  js << "[";
  for (size_t i = 0; i < cases.size(); ++i) {
    js << (i ? "," : "") << "{\"w\":" << n << ",\"h\":" << n << ",\"code\":" << cases[i].code
       << ",\"noise\":" << cases[i].noise << ",\"samples\":[";
    for (size_t k = 0; k < cases[i].m.size(); ++k) js << (k ? "," : "") << cases[i].m[k];
    js << "]}";
  }
  js << "]";
  std::vector<int64_t> model;
  ASSERT_TRUE(RunModel("mv17_preprocess_model.py", js.str(), &model));
  // Eight numbers per pixel: 56 cases of 1024 pixels make 458752. The loops below index the list
  // without further checks, so a short answer has to stop the test here.
  ASSERT_EQ(model.size(), cases.size() * n * n * 8);
  size_t at = 0;
  int32_t nonFlat = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << ", code " << c.code);
    int16_t st = -2;
    const std::vector<_QONEMV16PPIXEL> px = Preprocess(c.m, n, n, c.code, c.noise, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(px.size(), size_t(n * n));
    // The index at runs on across the cases and is not reset. It must advance by eight for each
    // pixel, in the order in which the cases were written.
    for (int32_t i = 0; i < n * n; ++i, at += 8) {
      const _QONEMV16PPIXEL& p = px[i];
      // This order is the contract with the model script. A field added to the pixel or moved here
      // has to be changed there too, and the factor 8 with it.
      const int64_t ours[8] = {p.blue, p.green, p.red, p.sample, p.flat, p.gap, p.hvWeight, p.diagWeight};
      for (int32_t k = 0; k < 8; ++k)
        ASSERT_EQ(ours[k], model[at + k]) << "pixel (" << i % n << ", " << i / n << ") field " << k;
      nonFlat += p.flat == 0;
    }
  }
  // Agreement on flat pixels alone would say little, since these carry neutral values. Of the
  // 57344 pixels more than 10000 must have gone through the classification.
  EXPECT_GT(nonFlat, 10000);
}

// With one level at all sites the colour guesses can only be that level, and there is no gap to
// report. Both classes then have to be 128, the neutral value between their two directions.
TEST_F(QonEISDevelopDemosaicMV17Preprocess, UniformMosaicIsFlatEverywhere) {
  for (int32_t code = 0; code < 4; ++code) {
    int16_t st = -2;
    const std::vector<_QONEMV16PPIXEL> px = Preprocess(std::vector<uint16_t>(10 * 8, 3210), 10, 8, code, 150, &st);
    ASSERT_EQ(st, 0);
    for (const _QONEMV16PPIXEL& p : px)
      ASSERT_TRUE(p.blue == 3210 && p.green == 3210 && p.red == 3210 && p.sample == 3210 && p.flat == 1 &&
                  p.gap == 0 && p.hvWeight == 128 && p.diagWeight == 128);
  }
}

// Layout codes above 3 are not interpolated here: the sample is copied to the three colour words
// and the site reported as flat with neutral classes. The width is odd, so a row does not end on a
// full pair of columns.
TEST_F(QonEISDevelopDemosaicMV17Preprocess, OtherLayoutsPassThrough) {
  for (int32_t code : {4, 7, 9, 11, 12}) {
    SCOPED_TRACE(code);
    const std::vector<uint16_t> m = qontest::RandomMosaic(9, 6, uint32_t(code));
    int16_t st = -2;
    const std::vector<_QONEMV16PPIXEL> px = Preprocess(m, 9, 6, code, 150, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(px.size(), m.size());
    for (size_t i = 0; i < m.size(); ++i) {
      const _QONEMV16PPIXEL& p = px[i];
      ASSERT_TRUE(p.blue == m[i] && p.green == m[i] && p.red == m[i] && p.sample == m[i] && p.flat == 1 &&
                  p.gap == 0 && p.hvWeight == 128 && p.diagWeight == 128)
          << i;
    }
  }
}

// A flat pixel must not steer the later stage, so its gap is 0 and its classes are 128 even where
// the noise would favour a direction.
TEST_F(QonEISDevelopDemosaicMV17Preprocess, FlatSitesAreNeutral) {
  const qontest::Scene sc = qontest::MakeScene(200, 120);
  std::vector<uint16_t> m = qontest::MakeMosaic(sc, 2);
  qontest::AddNoise(&m, 6, 3);
  int16_t st = -2;
  const std::vector<_QONEMV16PPIXEL> px = Preprocess(m, sc.width, sc.height, 2, 150, &st);
  ASSERT_EQ(st, 0);
  int32_t flat = 0, other = 0;
  for (const _QONEMV16PPIXEL& p : px) {
    if (p.flat) {
      ++flat;
      ASSERT_TRUE(p.gap == 0 && p.hvWeight == 128 && p.diagWeight == 128);
    } else {
      ++other;
    }
  }
  // The scene has 24000 pixels. Both kinds must be well represented, or the check in the loop
  // would hardly have been put to use.
  EXPECT_GT(flat, 1000);
  EXPECT_GT(other, 1000);
}

// A red site on a one-site-wide vertical red line: the ring of red sites two
// away moves the class above 128, far beyond what the greens alone gave.
TEST_F(QonEISDevelopDemosaicMV17Preprocess, ThinLineOfTheSiteColourMovesTheClass) {
  const int32_t w = 9, h = 9;
  // Code 0: red at even columns of even lines; the line is column 4.
  std::vector<uint16_t> m(w * h);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> d(-30, 30);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t ph = QonEDevelopPhase(0, x, y);
      // Phase 0 is the red site. Red is 3000 on the line and 500 beside it, while the other sites
      // stay within 30 of 1500 and so show the line only as noise.
      m[y * w + x] = uint16_t(ph == 0 ? (x == 4 ? 3000 : 500) : 1500 + d(rng));
    }
  int16_t st = -2;
  const std::vector<_QONEMV16PPIXEL> px = Preprocess(m, w, h, 0, 16, &st);
  ASSERT_EQ(st, 0);
  // The centre (4, 4) lies on the line. The red sites two above and below it are 3000, those two
  // to the left and right 500.
  const _QONEMV16PPIXEL& p = px[4 * w + 4];
  EXPECT_EQ(p.flat, 0);
  EXPECT_EQ(p.hvWeight, 255);  // separation 2500: up-mark limited to 255
  // The same site without the line: the greens' noise decides alone.
  for (int32_t y = 0; y < h; y += 2) m[y * w + 4] = 500;
  // The loop has cleared the centre along with the rest of the column, so it is set again. Now the
  // red sites two away are 500 in both directions and no longer tell row from column.
  m[4 * w + 4] = 3000;
  const std::vector<_QONEMV16PPIXEL> dot = Preprocess(m, w, h, 0, 16, &st);
  EXPECT_NE(dot[4 * w + 4].hvWeight, 255);
}

// Level 0 is raised to 16, whose threshold at 0 is 4: differences of 4
// are flat, of 5 are not.
TEST_F(QonEISDevelopDemosaicMV17Preprocess, NoiseLevelIsAtLeastSixteen) {
  auto* pre = new Pre();
  QonZObjRef hold(pre);
  EXPECT_EQ(pre->GetNoiseLevel(), 150);
  // Each pair is the level set and the level read back. Values below 16, negative ones included,
  // become 16, and the setter still returns 0; from 16 up they are kept.
  for (auto [set, got] : {std::pair{0, 16}, std::pair{-7, 16}, std::pair{15, 16}, std::pair{16, 16},
                          std::pair{17, 17}, std::pair{900, 900}}) {
    EXPECT_EQ(pre->SetNoiseLevel(set), 0);
    EXPECT_EQ(pre->GetNoiseLevel(), got) << set;
  }
  for (auto [step, flat] : {std::pair{4, 1}, std::pair{5, 0}}) {
    // A red site (code 3 puts red at (1, 1)) with one green neighbour at step.
    std::vector<uint16_t> m(3 * 3, 0);
    // Index 3 is (0, 1), the left neighbour of the centre, and index 4 is the centre itself. All
    // other samples are 0, so this one difference decides whether the centre is flat.
    m[3] = uint16_t(step);
    int16_t st = -2;
    const std::vector<_QONEMV16PPIXEL> px = Preprocess(m, 3, 3, 3, 0, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(px[4].flat, flat) << step;
  }
}

TEST_F(QonEISDevelopDemosaicMV17Preprocess, DiagnosticImageHoldsTheClassBytes) {
  const qontest::Scene sc = qontest::MakeScene(64, 40);
  const std::vector<uint16_t> m = qontest::MakeMosaic(sc, 1);
  auto* src = new ArraySource(m, sc.width, sc.height, 17, 1);
  QonZObjRef s(src);
  auto* pre = new Pre();
  QonZObjRef hold(pre);
  ASSERT_EQ(pre->Connect(s), 0);
  // The mode has to be on before the pixels are pulled, since the image is filled by that run and
  // is compared with the pixels it returned.
  pre->SetDiagnosticImageMode(true);
  int16_t st = -2;
  const std::vector<_QONEMV16PPIXEL> px = qontest::PullPixels<_QONEMV16PPIXEL>(pre, &st);
  ASSERT_EQ(st, 0);
  QonZObjRef kept;
  ASSERT_EQ(pre->GetDiagnosticImage(&kept), 0);
  const std::vector<uint8_t> img =
      qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), QonZRect(0, 0, sc.width, sc.height));
  ASSERT_EQ(img.size(), px.size() * 4);
  int32_t nonFlat = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    const uint8_t* k = &img[4 * i];
    // Four bytes per pixel: row/column class, gap, diagonal class, and 255 for flat or 127 for not
    // flat. The last byte is not the flat field itself, which holds 1 or 0.
    ASSERT_TRUE(k[0] == px[i].hvWeight && k[1] == px[i].gap && k[2] == px[i].diagWeight &&
                k[3] == (px[i].flat ? 255 : 127))
        << i;
    nonFlat += px[i].flat == 0;
  }
  EXPECT_GT(nonFlat, 100);
}

TEST_F(QonEISDevelopDemosaicMV17Preprocess, FormatsAndRefusals) {
  auto* pre = new Pre();
  QonZObjRef hold(pre);
  EXPECT_EQ(pre->GetClassId(), 499);
  EXPECT_EQ(pre->GetPixelFormat(), 4002);
  EXPECT_EQ(pre->GetBytesPerPixel(), 12);
  EXPECT_EQ(pre->GetBitsPerPixel(), 96);
  // Its lines split over up to four threads in blocks.
  EXPECT_EQ(pre->GetMaxThreadCount(), kMostPrePassThreads);
  int32_t count = 0;
  pre->SetThreadCount(16, &count);
  // A request for 16 threads is not an error. It is cut to the stage's limit, and the second
  // argument tells the caller what was granted.
  EXPECT_EQ(count, kMostPrePassThreads);
  // A source with another pixel format is refused at Connect, and BeginRect then reports -1 too.
  QonZObjRef other(new ArraySource(4, 4, 48, 6));
  EXPECT_EQ(pre->Connect(other), -1);
  EXPECT_EQ(pre->BeginRect(nullptr, nullptr), -1);
}

// ---- interpolation: building blocks ---------------------------------------------

TEST_F(QonEISDevelopDemosaicMV17, BuildingBlocksAgreeWithTheModel) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // The jobs are drawn once and the same numbers go to both sides. It therefore does not matter
  // that another standard library may draw different values from the same seed.
  std::mt19937 rng(1234);
  auto uni = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  std::ostringstream js;
  js << "[";
  bool first = true;
  // Puts a comma before each job but the first. The four kinds of job share one array, so the flag
  // lives across all the loops that write them.
  auto sep = [&]() {
    if (!first) js << ",";
    first = false;
  };
  auto list = [&](const int64_t* v, int32_t n) {
    js << "[";
    for (int32_t i = 0; i < n; ++i) js << (i ? "," : "") << v[i];
    js << "]";
  };
  // One call of QonEMV17DirectionalMean. The arrays have room for four entries, but just the first
  // n are filled, written to the model and meant for the function.
  struct MeanJob {
    int32_t n, t, r;
    int64_t v[4], v2[4], g[4];
    bool hasSecond, hasExtra;
    bool extra[4];
  };
  struct RobustJob {
    int32_t m[8], s[8];
    int64_t z;
    int32_t k, spread;
  };
  std::vector<MeanJob> means;
  std::vector<RobustJob> robusts;
  std::vector<std::pair<int64_t, int32_t>> blends;
  std::vector<std::array<int64_t, 3>> ratios;
  // The remainders by 2, 3 and 5 are independent, so each mix of length, second array and extra
  // flags comes up once in every 30 jobs.
  for (int32_t i = 0; i < 400; ++i) {
    MeanJob j{};
    j.n = i % 2 ? 4 : 2;
    j.t = int32_t(uni(16, 300));
    j.r = int32_t(uni(1, j.n));
    j.hasSecond = i % 3 == 0;
    j.hasExtra = i % 5 == 0;
    for (int32_t k = 0; k < j.n; ++k) {
      j.v[k] = uni(0, 65535);
      // Drawn for each job whether it is used or not. hasSecond and hasExtra decide later if the
      // array is passed or replaced by null.
      j.v2[k] = uni(0, 65535);
      j.g[k] = uni(0, i % 4 == 0 ? 100000 : 600);
      j.extra[k] = uni(0, 1) == 1;
    }
    means.push_back(j);
  }
  for (int32_t i = 0; i < 600; ++i) {
    RobustJob j{};
    const int32_t kind = i % 4;
    const int32_t base = int32_t(uni(0, 65535));
    for (int32_t k = 0; k < 8; ++k) {
      // Agreeing, spread, wild and dark differences.
      j.s[k] = kind == 3 ? int32_t(uni(0, 100)) : int32_t(uni(0, 65535));
      const int32_t diff = kind == 0 ? int32_t(uni(-100, 100)) : int32_t(uni(-65535, 65535));
      // In kind 0 the eight entries share one offset of 0 to 1999 and differ from it by at most
      // 100, save for clamping, so their differences agree. The other kinds draw each difference
      // anew over the whole range.
      j.m[k] = kind == 0 ? std::clamp(j.s[k] + base % 2000 + diff, 0, 65535) : std::clamp(j.s[k] + diff, 0, 65535);
    }
    // This sets the second difference equal to the first, a tie for code that looks for the
    // smallest and largest. The result is not clamped and may leave the 16-bit range, which the
    // int fields can hold.
    if (i % 7 == 0) j.m[1] = j.m[0] - j.s[0] + j.s[1];  // d0 == d1
    // Comes after the tie and overrides it. Whenever i is a multiple of 77 both conditions hold,
    // and all eight differences end up 0.
    if (i % 11 == 0)
      for (int32_t k = 0; k < 8; ++k) j.m[k] = j.s[k];  // all equal
    // One job in nine gets a level from -200 to 64, the region which the ratio form raises to 64.
    // Without these the random draw up to 70000 would seldom reach it.
    j.z = i % 9 == 0 ? uni(-200, 64) : uni(0, 70000);
    j.k = int32_t(uni(0, 255));
    j.spread = int32_t(uni(16, 400));
    robusts.push_back(j);
  }
  for (int32_t i = 0; i < 100; ++i) blends.push_back({uni(0, 3000), int32_t(uni(0, 255))});
  for (int32_t i = 0; i < 100; ++i) ratios.push_back({uni(-70000, 70000), uni(-100, 65535), uni(-100, 65535)});
  // 65535 * 65535 is 4294836225, about twice INT32_MAX, so a signed 32-bit product would come out
  // wrong.
  ratios.push_back({65535, 65535, 64});  // the product passes 32 bits

  for (const MeanJob& j : means) {
    sep();
    js << "{\"op\":\"mean\",\"v\":";
    list(j.v, j.n);
    js << ",\"v2\":";
    if (j.hasSecond)
      list(j.v2, j.n);
    else
      js << "null";
    js << ",\"g\":";
    list(j.g, j.n);
    js << ",\"extra\":";
    if (j.hasExtra) {
      js << "[";
      for (int32_t k = 0; k < j.n; ++k) js << (k ? "," : "") << (j.extra[k] ? "true" : "false");
      js << "]";
    } else {
      js << "null";
    }
    js << ",\"T\":" << j.t << ",\"r\":" << j.r << "}";
  }
  for (const RobustJob& j : robusts) {
    sep();
    int64_t m[8], s[8];
    // The list writer takes 64-bit values, while the function under test takes 32-bit arrays;
    // hence the copies.
    for (int32_t k = 0; k < 8; ++k) m[k] = j.m[k], s[k] = j.s[k];
    js << "{\"op\":\"robust\",\"m\":";
    list(m, 8);
    js << ",\"s\":";
    list(s, 8);
    js << ",\"z\":" << j.z << ",\"k\":" << j.k << ",\"spread\":" << j.spread << "}";
  }
  for (auto [g, k] : blends) {
    sep();
    js << "{\"op\":\"blend\",\"g\":" << g << ",\"k\":" << k << "}";
  }
  for (const auto& r : ratios) {
    sep();
    js << "{\"op\":\"ratio\",\"x\":" << r[0] << ",\"to\":" << r[1] << ",\"from\":" << r[2] << "}";
  }
  js << "]";
  std::vector<int64_t> model;
  ASSERT_TRUE(RunModel("mv17_blocks_model.py", js.str(), &model));
  // A mean answers with four numbers and the other jobs with one: 1600 + 600 + 100 + 101 = 2401.
  ASSERT_EQ(model.size(), means.size() * 4 + robusts.size() + blends.size() + ratios.size());
  // The index runs through the four loops below without a reset. They must therefore visit the
  // kinds in the order in which the jobs were written: means, robust differences, blends, ratios.
  size_t at = 0;
  for (size_t i = 0; i < means.size(); ++i, at += 4) {
    const MeanJob& j = means[i];
    // nullptr here corresponds to the JSON null in the job. Both stand for an argument that was
    // left out, which is not the same as an array of zeros.
    const QonEMV17Mean r = QonEMV17DirectionalMean(j.n, j.v, j.hasSecond ? j.v2 : nullptr, j.g,
                                                   j.hasExtra ? j.extra : nullptr, j.t, j.r);
    ASSERT_EQ(r.value, model[at]) << "mean " << i;
    ASSERT_EQ(r.second, model[at + 1]) << "mean " << i;
    ASSERT_EQ(r.gradient, model[at + 2]) << "mean " << i;
    ASSERT_EQ(r.accepted, model[at + 3]) << "mean " << i;
  }
  for (size_t i = 0; i < robusts.size(); ++i, ++at) {
    const RobustJob& j = robusts[i];
    ASSERT_EQ(QonEMV17RobustDifference(j.m, j.s, j.z, j.k, j.spread), model[at]) << "robust " << i;
  }
  for (size_t i = 0; i < blends.size(); ++i, ++at)
    ASSERT_EQ(QonEMV17BlendWeight(blends[i].first, blends[i].second), model[at]) << "blend " << i;
  for (size_t i = 0; i < ratios.size(); ++i, ++at)
    ASSERT_EQ(QonEMV17RatioTransfer(ratios[i][0], ratios[i][1], ratios[i][2]), model[at]) << "ratio " << i;
}

TEST_F(QonEISDevelopDemosaicMV17, RobustDifferenceCases) {
  const int32_t equalM[8] = {1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800};
  const int32_t equalS[8] = {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700};
  // Eight equal differences: spread 0, the plain mean, no ratio form.
  EXPECT_EQ(QonEMV17RobustDifference(equalM, equalS, 5000, 0, 16), 5100);
  // Levels of 64 or less enter the ratio form as 64. Differences 100 and
  // one outlier each way, so that the ratio form is taken.
  const int32_t m1[8] = {228, 228, 228, 228, 228, 228, 5128, 128};
  const int32_t s1[8] = {128, 128, 128, 128, 128, 128, 128, 128};
  EXPECT_EQ(QonEMV17RobustDifference(m1, s1, 10, 0, 16), 10 + 100 * 64 / 128);  // centre 10 as 64
  const int32_t m2[8] = {110, 110, 110, 110, 110, 110, 5110, 10};
  const int32_t s2[8] = {10, 10, 10, 10, 10, 10, 10, 10};
  EXPECT_EQ(QonEMV17RobustDifference(m2, s2, 128, 0, 16), 128 + 100 * 128 / 64);  // reference 10 as 64
  // Products past 32 bits: a difference of 65535 at level 65535.
  const int32_t m3[8] = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 0};
  // The differences are six times 65471, then 65535 and -65535. The last two are trimmed together
  // with their references 0 and 65535, which leaves the reference at 64. The result, 67106816,
  // shows that the function does not clamp to 16 bits.
  const int32_t s3[8] = {64, 64, 64, 64, 64, 64, 0, 65535};
  EXPECT_EQ(QonEMV17RobustDifference(m3, s3, 65535, 0, 16), 65535 + int64_t(65471) * 65535 / 64);
  // The strength widens the spread limit: 16 + 255 * 4095 / 255.
  const int32_t m4[8] = {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000 + 4110};
  const int32_t s4[8] = {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000};
  // The spread is 4110 and the limit 4111, so the plain mean of the eight is taken: 4110 / 8 =
  // 513.
  EXPECT_EQ(QonEMV17RobustDifference(m4, s4, 0, 255, 16), 4110 / 8);
  // One step less in strength gives 254 * 4095 / 255 = 4078 and a limit of 4094. Now 4110 exceeds
  // it, and trimming removes the one entry that differs.
  EXPECT_EQ(QonEMV17RobustDifference(m4, s4, 0, 254, 16), 0);  // trimmed: six zeros
}

TEST_F(QonEISDevelopDemosaicMV17, BlendWeightAndRatioTransfer) {
  // The values follow (1184 - g) / 4 - K for a gradient g and a strength K, for instance 1020 / 4
  // = 255 at g = 164. The weight is not limited to 0..256, so a caller has to handle both ends.
  EXPECT_EQ(QonEMV17BlendWeight(0, 0), 296);
  EXPECT_EQ(QonEMV17BlendWeight(160, 0), 256);
  EXPECT_EQ(QonEMV17BlendWeight(164, 0), 255);
  EXPECT_EQ(QonEMV17BlendWeight(1184, 0), 0);
  EXPECT_EQ(QonEMV17BlendWeight(1187, 0), 0);   // -3 / 4 truncates toward zero
  EXPECT_EQ(QonEMV17BlendWeight(1188, 0), -1);
  EXPECT_EQ(QonEMV17BlendWeight(0, 100), 196);
  EXPECT_EQ(QonEMV17RatioTransfer(1000, 2000, 500), 4000);
  // The target level 10 counts as 64, which gives 128 instead of 20.
  EXPECT_EQ(QonEMV17RatioTransfer(1000, 10, 500), 1000 * 64 / 500);
  // A source level of 0 counts as 64 too. This keeps the division defined and gives 1000 * 640 /
  // 64.
  EXPECT_EQ(QonEMV17RatioTransfer(1000, 640, 0), 10000);
  EXPECT_EQ(QonEMV17RatioTransfer(65535, 65535, 64), int64_t(65535) * 65535 / 64);
}

// ---- interpolation: the node on hand-made MV16P inputs -------------------------

// A 9 x 9 MV16P input on code 0 (a red site at the centre (4, 4)): colour
// words blue 800, red 1000, green 1500 + dh on even lines and 1500 + dv on
// odd ones; samples `sample`; every pixel not flat with the given gap and
// row/column class; diagonal class 128.
ArraySource* HandInput(int32_t dh, int32_t dv, uint16_t sample, uint8_t gap, uint8_t hv) {
  // Format 4002 with 12 bytes per pixel is what the preprocess delivers, so the interpolation
  // accepts this source in its place. The caller passes the returned pointer on to Centre, which
  // puts it under a reference.
  auto* src = new ArraySource(9, 9, 4002, 12, 0);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      // The alternating green is how a test tells the direction sets apart: neighbours in the
      // centre's row bring dh, those in its column dv. With dh equal to dv the class has no
      // effect.
      const _QONEMV16PPIXEL p = {800, uint16_t(1500 + (y % 2 ? dv : dh)), 1000, sample, 0, gap, hv, 128};
      std::memcpy(src->data_.data() + (y * 9 + x) * 12, &p, 12);
    }
  return src;
}

// Runs the interpolation with its default thresholds and one output pixel in view. The callers do
// not use the source again after this call.
_QONEMV1xPIXEL Centre(ArraySource* src) {
  QonZObjRef s(src);
  auto* mv = new Mv17();
  QonZObjRef hold(mv);
  EXPECT_EQ(mv->Connect(s), 0);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  EXPECT_EQ(st, 0);
  // Index 40 is 4 * 9 + 4, the centre. If the pull came back short, a zeroed pixel is returned
  // instead of reading past the end, and the caller's comparisons report it.
  return px.size() == 81 ? px[40] : _QONEMV1xPIXEL{};
}

// The directional green is the samples' 3000 (all gradients 0); the colour
// differences give the red centre's sample plus 500. The strength K sets the
// blend weight a = 296 - K: 256 and more keep the directional value, K of
// 192 and more skip it.
TEST_F(QonEISDevelopDemosaicMV17, StrengthSetsTheBlend) {
  // At K = 41 the weight is 255 and the result 768500 / 256 = 3001; at 191 it is 105 and the
  // result 3294. The step from there to 3500 at 192 is the cut-off itself, not rounding. The pairs
  // 40/41 and 191/192 pin both limits.
  struct Case {
    uint8_t k;
    uint16_t green;
  } cases[] = {{0, 3000}, {40, 3000}, {41, (1 * 3500 + 255 * 3000) / 256}, {100, (60 * 3500 + 196 * 3000) / 256},
               {191, (151 * 3500 + 105 * 3000) / 256}, {192, 3500}, {255, 3500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.k));
    // All gaps are equal, so the window statistic returns that same value and the strength checked
    // next is exactly c.k.
    const _QONEMV1xPIXEL p = Centre(HandInput(0, 0, 3000, c.k, 128));
    EXPECT_EQ(p.strength, c.k);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.red, 1000);  // the own word
    EXPECT_EQ(p.flat, 0);
    for (uint8_t mark : p.marks) EXPECT_EQ(mark, 0);
  }
}

// With K = 200 the colour differences alone decide: row sets give green
// 1000 + 500 + dh, column sets 1000 + 500 + dv, blended by the class M.
TEST_F(QonEISDevelopDemosaicMV17, RowColumnClassBlendsTheSets) {
  // The class weighs the column sets by M and the row sets by 256 - M. As M ends at 255 the column
  // value is not quite reached: (1600 + 255 * 1800) / 256 = 1799.
  struct Case {
    uint8_t m;
    uint16_t green;
  } cases[] = {{0, 1600}, {128, 1700}, {255, 1799}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.m));
    const _QONEMV1xPIXEL p = Centre(HandInput(100, 300, 1000, 200, c.m));
    EXPECT_EQ(p.hvWeight, c.m);
    EXPECT_EQ(p.diagWeight, 128);
    EXPECT_EQ(p.green, c.green);
    // Blue: the row sets pair blue with green of odd lines (1800), the
    // column sets with green of even lines (1600).
    const int64_t oh = c.green + (800 - 1800), ov = c.green + (800 - 1600);
    // At M = 128 green is 1700, the two blues are 700 and 900, and the blend gives 800. At M = 255
    // it is (799 + 255 * 999) / 256 = 998. Blue builds on the green already found, not on the
    // sample.
    EXPECT_EQ(p.blue, (oh * (256 - c.m) + ov * c.m) / 256);
  }
}

// The class bytes of the 4 x 4 window, trimmed, and the one nearer 128
// made neutral; the strength of the 5 x 5 window.
TEST_F(QonEISDevelopDemosaicMV17, ClassAndStrengthStatistics) {
  auto* src = HandInput(0, 0, 3000, 0, 128);
  // Reads the pixel, changes the three bytes and writes it back, so the colour words and the
  // sample of the hand-made input survive.
  auto set = [&](int32_t x, int32_t y, uint8_t gap, uint8_t hv, uint8_t dg) {
    _QONEMV16PPIXEL p;
    std::memcpy(&p, src->data_.data() + (y * 9 + x) * 12, 12);
    p.gap = gap;
    p.hvWeight = hv;
    p.diagWeight = dg;
    std::memcpy(src->data_.data() + (y * 9 + x) * 12, &p, 12);
  };
  // 4 x 4 window: columns 3..6, lines 3..6. hv 200 everywhere there but one
  // 10 and one 250, both trimmed; diagonal 60 everywhere, nearer to 128.
  for (int32_t y = 3; y <= 6; ++y)
    for (int32_t x = 3; x <= 6; ++x) set(x, y, 0, 200, 60);
  set(3, 3, 0, 10, 60);
  set(6, 6, 0, 250, 60);
  // 5 x 5 window: seven gaps of 100 (n = 7), the rest 0.
  for (int32_t i = 0; i < 7; ++i) {
    _QONEMV16PPIXEL p;
    std::memcpy(&p, src->data_.data() + ((2 + i / 5) * 9 + 2 + i % 5) * 12, 12);
    p.gap = 100;
    std::memcpy(src->data_.data() + ((2 + i / 5) * 9 + 2 + i % 5) * 12, &p, 12);
  }
  const _QONEMV1xPIXEL p = Centre(src);
  // Without the 10 and the 250, fourteen values of 200 remain. That is 72 away from 128 and the
  // diagonal 60 is 68 away, so the diagonal class is the one made neutral.
  EXPECT_EQ(p.hvWeight, 200);
  EXPECT_EQ(p.diagWeight, 128);
  // The mean over all 25 sites is 28, that over the seven gaps 100. With seven gaps each counts
  // half: (56 + 200) / 4 = 64.
  EXPECT_EQ(p.strength, ((9 - 7) * 700 / 25 + (7 - 5) * (700 / 7)) / 4);
}

TEST_F(QonEISDevelopDemosaicMV17, UniformMosaicEqualsTheFirstGuesses) {
  const int32_t w = 12, h = 9;
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    const std::vector<uint16_t> m = qontest::MakeMosaic(
        [&] {
          qontest::Scene sc;
          sc.width = w;
          sc.height = h;
          sc.rgb.assign(size_t(w) * h * 3, 0);
          // The three channels differ but each is constant, so a stage that compared samples of
          // different colours would not report flat sites here.
          for (size_t i = 0; i < sc.rgb.size(); i += 3) sc.rgb[i] = 2000, sc.rgb[i + 1] = 1200, sc.rgb[i + 2] = 700;
          return sc;
        }(),
        code);
    Mv17Chain c = MakeChain(m, w, h, code, false);
    int16_t st = -2;
    const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(c.mv17, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(px.size(), size_t(w) * h);
    for (const _QONEMV1xPIXEL& p : px)
      ASSERT_TRUE(p.red == 2000 && p.green == 1200 && p.blue == 700 && p.flat == 1 && p.strength == 0 &&
                  p.hvWeight == 128 && p.diagWeight == 128);
  }
}

// Sites of other layouts keep their words whatever their class bytes say.
TEST_F(QonEISDevelopDemosaicMV17, OtherLayoutsKeepTheirWords) {
  auto* src = new ArraySource(7, 7, 4002, 12, 5);
  std::mt19937 rng(3);
  for (int32_t i = 0; i < 49; ++i) {
    const uint16_t v = uint16_t(rng() & 0xFFFF);
    // Not flat, with a gap and a strong row/column class: on a Bayer layout such a pixel would be
    // interpolated. Here the layout code 5 of the source has to prevail over these bytes.
    const _QONEMV16PPIXEL p = {v, v, v, v, 0, 90, 170, 128};
    std::memcpy(src->data_.data() + i * 12, &p, 12);
  }
  QonZObjRef s(src);
  auto* mv = new Mv17();
  QonZObjRef hold(mv);
  ASSERT_EQ(mv->Connect(s), 0);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  ASSERT_EQ(st, 0);
  for (int32_t i = 0; i < 49; ++i) {
    _QONEMV16PPIXEL in;
    std::memcpy(&in, src->data_.data() + i * 12, 12);
    ASSERT_TRUE(px[i].blue == in.sample && px[i].green == in.sample && px[i].red == in.sample) << i;
  }
}

// Results beyond 0..65535 are clamped. Equal colour differences at a
// strength that skips the directional means: green = sample + (G - R),
// blue = green + (B - G).
TEST_F(QonEISDevelopDemosaicMV17, WrittenWordsAreClamped) {
  // The first case also shows the order of the steps. Green comes to 131070 and blue to 131070 -
  // 65535 = 65535; had green been clamped before blue was formed, blue would be 0.
  struct Case {
    _QONEMV16PPIXEL in;
    uint16_t green, blue;
  } cases[] = {
      {{0, 65535, 0, 65535, 0, 255, 128, 128}, 65535, 65535},  // 131070 and 65535
      {{0, 0, 60000, 0, 0, 255, 128, 128}, 0, 0},              // -60000 and -60000
  };
  for (const Case& c : cases) {
    auto* src = new ArraySource(9, 9, 4002, 12, 0);
    for (int32_t i = 0; i < 81; ++i) std::memcpy(src->data_.data() + i * 12, &c.in, 12);
    const _QONEMV1xPIXEL p = Centre(src);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.blue, c.blue);
    // Red is the input's red word and not the sample: in the first case that word is 0 while the
    // sample is 65535.
    EXPECT_EQ(p.red, c.in.red);
  }
}

TEST_F(QonEISDevelopDemosaicMV17, ThresholdsFormatsAndRefusals) {
  auto* mv = new Mv17();
  QonZObjRef hold(mv);
  EXPECT_EQ(mv->GetClassId(), 500);
  EXPECT_EQ(mv->GetPixelFormat(), 4010);
  EXPECT_EQ(mv->GetBytesPerPixel(), 14);
  EXPECT_EQ(mv->GetBitsPerPixel(), 112);
  EXPECT_EQ(mv->GetMaxThreadCount(), QonEThread::kMaxThreads);
  EXPECT_EQ(mv->GetSplitMode(), QonEThread::ODD_EVEN);
  EXPECT_EQ(mv->GetSpreadThreshold(), 200);
  EXPECT_EQ(mv->GetDirectionThreshold(), 100);
  // Both thresholds have a lower limit of 16. As with the noise level, a smaller or negative value
  // is raised and not reported as an error.
  EXPECT_EQ(mv->SetThresholds(5, -1), 0);
  EXPECT_EQ(mv->GetSpreadThreshold(), 16);
  EXPECT_EQ(mv->GetDirectionThreshold(), 16);
  EXPECT_EQ(mv->SetThresholds(199, 99), 0);
  EXPECT_EQ(mv->GetSpreadThreshold(), 199);
  EXPECT_EQ(mv->GetDirectionThreshold(), 99);
  // Neither raw samples nor the 10-byte format 4001 will do as input. The stage needs the class
  // bytes of the 12-byte pixel, so it cannot be connected straight to a mosaic.
  QonZObjRef raw(new ArraySource(4, 4, 17, 2));
  EXPECT_EQ(mv->Connect(raw), -1);
  QonZObjRef mv15p(new ArraySource(4, 4, 4001, 10));
  EXPECT_EQ(mv->Connect(mv15p), -1);
}

TEST_F(QonEISDevelopDemosaicMV17, DiagnosticImageHoldsTheClassBytes) {
  const qontest::Scene sc = qontest::MakeScene(64, 40);
  Mv17Chain c = MakeChain(qontest::MakeMosaic(sc, 3), sc.width, sc.height, 3, false, 2);
  c.mv17->SetDiagnosticImageMode(true);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> out = qontest::PullPixels<_QONEMV1xPIXEL>(c.mv17, &st);
  ASSERT_EQ(st, 0);
  QonZObjRef kept;
  ASSERT_EQ(c.mv17->GetDiagnosticImage(&kept), 0);
  const std::vector<uint8_t> img =
      qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), QonZRect(0, 0, sc.width, sc.height));
  ASSERT_EQ(img.size(), out.size() * 4);
  int32_t nonFlat = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* k = &img[4 * i];
    // The same layout as the preprocess image, except that the second byte holds the strength
    // found from the window in place of the single gap.
    ASSERT_TRUE(k[0] == out[i].hvWeight && k[1] == out[i].strength && k[2] == out[i].diagWeight &&
                k[3] == (out[i].flat ? 255 : 127))
        << i;
    nonFlat += out[i].flat == 0;
  }
  EXPECT_GT(nonFlat, 100);
}

// ---- threads --------------------------------------------------------------------

// One and two threads in every split mode: the same pixels and the same
// diagnostic image at widths 1, 7 and 6001.
TEST_F(QonEISDevelopDemosaicMV17Thread, TwoThreadsGiveTheResultOfOne) {
  for (int32_t width : {1, 7, 6001}) {
    // A one-pixel-wide result is cut from a source of 5 columns, because the line buffer needs
    // that width. The wide case makes do with 8 lines.
    const int32_t srcWidth = width == 1 ? 5 : width, height = width > 100 ? 8 : 12;
    qontest::Scene sc = qontest::TileScene(qontest::MakeScene(200, 100), srcWidth, height);
    std::vector<uint16_t> m = qontest::MakeMosaic(sc, 1);
    qontest::AddNoise(&m, 30, uint64_t(width));
    // For width 1 the rect covers column 2 alone, so the single output column has real neighbours
    // on both sides.
    const QonZRect r = width == 1 ? QonZRect(2, 0, 3, height) : QonZRect(0, 0, width, height);
    auto run = [&](int32_t threads, int32_t mode, std::vector<uint8_t>* keep) {
      Mv17Chain c = MakeChain(m, srcWidth, height, 1, false, threads, mode);
      c.mv17->SetDiagnosticImageMode(true);
      int16_t st = -2;
      std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(c.mv17, &st, &r);
      EXPECT_EQ(st, 0);
      // Confirms that the requested count was granted. If it had been cut to one, the comparison
      // of two threads with one would hold without testing anything.
      EXPECT_EQ(c.mv17->GetThreadCount(), threads);
      QonZObjRef kept;
      EXPECT_EQ(c.mv17->GetDiagnosticImage(&kept), 0);
      if (kept.object) *keep = qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), r);
      // Whole pixels are compared as bytes, so class, strength and mark fields have to agree as
      // well as the colours.
      std::vector<uint8_t> bytes(px.size() * 14);
      std::memcpy(bytes.data(), px.data(), bytes.size());
      return bytes;
    };
    std::vector<uint8_t> keep1;
    const std::vector<uint8_t> one = run(1, QonEThread::ODD_EVEN, &keep1);
    ASSERT_EQ(one.size(), size_t(width) * height * 14);
    ASSERT_EQ(keep1.size(), size_t(width) * height * 4);
    for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " mode " << mode);
      std::vector<uint8_t> keep;
      // One thread is run in each mode too: the mode alone must not change a result. The
      // two-thread run below then differs from it in a single setting.
      EXPECT_EQ(run(1, mode, &keep), one);
      EXPECT_EQ(keep, keep1);
      EXPECT_EQ(run(2, mode, &keep), one);
      EXPECT_EQ(keep, keep1);
    }
  }
}

// Counts how often each column's kernel runs.
class CountingMv17 : public Mv17 {
public:
  // Atomics can be neither copied nor moved, so the vector gets its final size here and must not
  // grow later. The counters start at 0.
  explicit CountingMv17(int32_t width) : counts_(size_t(width)) {}
  std::vector<std::atomic<int32_t>> counts_;

protected:
  void DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x, int32_t phase) override {
    // Relaxed order is enough, as the counter publishes no other data and is read after the pull
    // has returned. It must be atomic, since two threads may work on the same column.
    counts_[size_t(x)].fetch_add(1, std::memory_order_relaxed);
    // The real kernel still runs, so the threads are loaded as in normal use.
    Mv17::DevelopPixel(out, table, x, phase);
  }
};

// Two threads in every split mode compute each pixel of a line once: in
// LEFT_RIGHT the parts claim pixels through the base's atomic word.
TEST_F(QonEISDevelopDemosaicMV17Thread, EveryPixelIsComputedOnce) {
  for (int32_t width : {1, 2, 7, 64, 6001}) {
    // Width 1 is a column of a wider mosaic, as the line buffer needs.
    const int32_t height = 6, srcWidth = width < 5 ? 5 : width;
    const std::vector<uint16_t> m = qontest::RandomMosaic(srcWidth, height, uint32_t(width), 0, 4095);
    // The rect begins at column 0 and is width columns wide, so the column numbers given to the
    // kernel fit the counters.
    const QonZRect r(0, 0, width, height);
    for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " mode " << mode);
      auto* src = new ArraySource(m, srcWidth, height, 17, 2);
      QonZObjRef s(src);
      auto* pre = new Pre();
      QonZObjRef hp(pre);
      ASSERT_EQ(pre->Connect(s), 0);
      auto* mv = new CountingMv17(width);
      QonZObjRef hm(mv);
      ASSERT_EQ(mv->Connect(hp), 0);
      mv->SetThreadCount(2, nullptr);
      mv->SetSplitMode(mode);
      int16_t st = -2;
      qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st, &r);
      ASSERT_EQ(st, 0);
      // A column is worked on once per line, six times in all. A count of 5 would mean a skipped
      // pixel, one of 7 a pixel taken by both threads.
      for (int32_t x = 0; x < width; ++x) ASSERT_EQ(mv->counts_[size_t(x)].load(), height) << x;
    }
  }
}

// ---- quality ----------------------------------------------------------------------

std::vector<_QONZPIXEL48> Bilinear(const std::vector<uint16_t>& m, int32_t w, int32_t h) {
  // The layout code is fixed at 0, so the mosaic passed in must have been made with that code, as
  // MeasureQuality does.
  auto* src = new ArraySource(m, w, h, 17, 0);
  QonZObjRef s(src);
  auto* bl = new ::QonEISDevelopDemosaicBL();
  QonZObjRef hold(bl);
  EXPECT_EQ(bl->Connect(s), 0);
  int16_t st = -2;
  return qontest::PullPixels<_QONZPIXEL48>(bl, &st);
}

// Pixels near a strong edge of the scene: some channel changes by more than
// 400 (a tenth of the scale) to a neighbour within two pixels.
std::vector<uint8_t> EdgeMask(const qontest::Scene& sc) {
  // A border of two pixels stays 0, because the neighbours looked at lie two columns or lines away
  // and would fall outside the image.
  std::vector<uint8_t> mask(size_t(sc.width) * sc.height, 0);
  for (int32_t y = 2; y < sc.height - 2; ++y)
    for (int32_t x = 2; x < sc.width - 2; ++x)
      for (int32_t c = 0; c < 3 && !mask[size_t(y) * sc.width + x]; ++c)
        for (auto [dx, dy] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-2, 0}, std::pair{0, -2}})
          if (std::abs(int32_t(sc.At(x, y, c)) - sc.At(x + dx, y + dy, c)) > 400) {
            mask[size_t(y) * sc.width + x] = 1;
            // Leaves the loop over the neighbours; the loop over the channels then ends by its own
            // test of the mask.
            break;
          }
  return mask;
}

// Edge pixels with a channel off by more than 10 % of its true value (at
// least 10 % of an eighth of the scale).
int64_t OffPixels(const std::vector<_QONZPIXEL48>& px, const qontest::Scene& sc, const std::vector<uint8_t>& mask) {
  int64_t n = 0;
  for (int32_t y = 0; y < sc.height; ++y)
    for (int32_t x = 0; x < sc.width; ++x) {
      if (!mask[size_t(y) * sc.width + x]) continue;
      const _QONZPIXEL48& p = px[size_t(y) * sc.width + x];
      const int32_t ours[3] = {p.red, p.green, p.blue};
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t t = sc.At(x, y, c);
        // Multiplying by 10 avoids a division and its rounding. A true value of 3000 allows an
        // error of 300; one of 100 is treated as 512, so that an error of 51 passes and 52 counts.
        if (std::abs(ours[c] - t) * 10 > std::max(t, 512)) {
          ++n;
          // A pixel counts once, however many of its channels are off.
          break;
        }
      }
    }
  return n;
}

// The first pair holds PSNR values in dB, where more is better; the second counts edge pixels that
// are off, where fewer is better. edges is the number of pixels these counts are taken from.
struct Quality {
  double bl = 0, mv17 = 0;
  int64_t blOff = 0, mv17Off = 0, edges = 0;
};

Quality MeasureQuality(const qontest::Scene& sc, const char* name) {
  Quality q;
  const std::vector<uint16_t> m = qontest::MakeMosaic(sc, 0);
  const std::vector<_QONZPIXEL48> bl = Bilinear(m, sc.width, sc.height);
  // The back end is included so that both results have the same pixel type and can go through the
  // same measures.
  Mv17Chain c = MakeChain(m, sc.width, sc.height, 0, true, 2);
  int16_t st = -2;
  const std::vector<_QONZPIXEL48> mv = qontest::PullPixels<_QONZPIXEL48>(qontest::Node(c.end), &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(mv.size(), bl.size());
  // The loops behind the measures index by the scene's size. On a mismatch the zeroed result is
  // returned, and the check above has already failed the test.
  if (mv.size() != bl.size()) return q;
  const std::vector<uint8_t> mask = EdgeMask(sc);
  // The mask holds 0 or 1, so the sum is the number of edge pixels.
  for (uint8_t v : mask) q.edges += v;
  q.bl = qontest::ScenePsnr(bl, sc, 2);
  q.mv17 = qontest::ScenePsnr(mv, sc, 2);
  q.blOff = OffPixels(bl, sc, mask);
  q.mv17Off = OffPixels(mv, sc, mask);
  std::cout << "[ quality  ] " << name << ": bilinear " << q.bl << " dB, MV17 " << q.mv17 << " dB (unclipped "
            << qontest::ScenePsnrUnclipped(mv, sc, 2) << ")";
  // The LibRaw figures are printed for comparison and do not enter the result, so the tests give
  // the same verdict with or without the program.
  if (qontest::HaveProgram("dcraw_emu")) {
    const std::string folder = qontest::MakeTempFolder();
    qontest::Rgb16Image ref;
    if (qontest::LibRawDemosaic(folder, m, sc.width, sc.height, 0, 3, &ref)) {
      std::vector<_QONZPIXEL48> lr(size_t(ref.width) * ref.height);
      // The image is stored red first while the pixel begins with blue, hence the reversed
      // indices.
      for (size_t i = 0; i < lr.size(); ++i) lr[i] = {ref.rgb[3 * i + 2], ref.rgb[3 * i + 1], ref.rgb[3 * i]};
      std::cout << ", LibRaw q3 " << qontest::ScenePsnr(lr, sc, 2) << " dB (edge pixels off by over 10 %: "
                << OffPixels(lr, sc, mask) << ")";
    }
    std::filesystem::remove_all(folder);
  }
  std::cout << "; of " << q.edges << " edge pixels off by over 10 %: bilinear " << q.blOff << ", MV17 "
            << q.mv17Off << "\n";
  return q;
}

TEST_F(QonEISDevelopDemosaicMV17, QualityOnTheScene) {
  const Quality q = MeasureQuality(qontest::MakeScene(600, 400), "scene 600 x 400");
  // The bound is the bilinear result on the same mosaic and not a fixed number of dB, so it holds
  // for whatever scene is passed in.
  EXPECT_GE(q.mv17, q.bl);
  EXPECT_LE(q.mv17Off, q.blOff);
}

TEST_F(QonEISDevelopDemosaicMV17, QualityOnTheCorpusPhoto) {
  qontest::Scene photo;
  if (!qontest::LoadCorpusScene(&photo)) GTEST_SKIP() << "corpus photo TIFF/libtiffpic_dscf0013.tif absent";
  const Quality q = MeasureQuality(photo, "corpus photo");
  // Measured 33.68 dB against bilinear's 31.98 dB. Compared as written,
  // 31.92 dB: a few hundred red words lie beyond the photo's 12-bit range,
  // where in dark, textured parts the ratio forms divide by green levels
  // raised only to 64.
  EXPECT_GE(q.mv17, q.bl);
  EXPECT_LE(q.mv17Off, q.blOff);
}

// The main stage's output bytes on a fixed set of mosaics.
TEST_F(QonEISDevelopDemosaicMV17, OutputBytesStayTheSame) {
  const uint64_t hash = qontest::MainStageHash<_QONEMV1xPIXEL>([](QonZObjRef source, QonZObjRef* hold) {
    auto* pre = new Pre();
    QonZObjRef hp(pre);
    // The noise level is 149 but the two thresholds of the interpolation stay at their defaults,
    // so changing a default also changes the hash.
    pre->SetNoiseLevel(149);
    EXPECT_EQ(pre->Connect(source), 0);
    // This stage is passed out through hold, because the local references end with the lambda
    // while the caller still has to pull from the returned pointer.
    auto* mv = new Mv17();
    *hold = QonZObjRef(mv);
    EXPECT_EQ(mv->Connect(hp), 0);
    return static_cast<QonEImageServer*>(mv);
  });
  // One number stands for all the output bytes. It tells that something changed but not where; the
  // comparisons with the models above are the place to narrow that down.
  EXPECT_EQ(hash, 0x5779a7b5d214b84dull) << std::hex << hash;
}

}  // namespace
