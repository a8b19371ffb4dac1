// The four nodes at the output end of the develop chain: 3-D colour map,
// clipping warning, colour-managed lines and the full-size frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonXcmsTransform.h"
#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/colour/QonZcmsProfile.h"
#include "QonBasicLibs/colour/tests/Color3DMappingFixtures.h"
#include "QonBasicLibs/colour/tests/QonZcmsTestProfiles.h"
#include "QonE/develop/QonEISFilter3DCM.h"
#include "QonE/develop/QonEISFilterCmsTransform.h"
#include "QonE/develop/QonEISFilterWarning.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A node serving given pixel words or bytes with given levels.
class LineSource : public QonEImageServer {
public:
  // Levels are the same for all four channels here; tests that need unequal ones write max_
  // afterwards.
  LineSource(int32_t w, int32_t h, int32_t format, uint16_t level)
      : bounds_(0, 0, w, h), rect_(bounds_), format_(format), data_(size_t(w) * h * Bpp(), 0) {
    for (int i = 0; i < 4; ++i) max_[i] = level;
  }
  static int32_t BytesOf(int32_t format) { return format == 48 ? 6 : 4; }
  int32_t Bpp() const { return BytesOf(format_); }
  // The row stride is bounds_.right, which equals the width because the bounds start at 0. It does
  // not follow rect_, so cropping moves no pixels.
  uint8_t* At(int32_t x, int32_t y) { return data_.data() + (size_t(y) * bounds_.right + x) * Bpp(); }
  uint16_t* Words(int32_t x, int32_t y) { return reinterpret_cast<uint16_t*>(At(x, y)); }

  int32_t GetClassId() override { return 9101; }
  int16_t GetBounds(QonZRect* out) override {
    *out = bounds_;
    return 0;
  }
  int16_t GetRect(QonZRect* out) override {
    *out = rect_;
    return 0;
  }
  int32_t GetPixelFormat() override { return format_; }
  int32_t GetBitsPerPixel() override { return Bpp() * 8; }
  int32_t GetBytesPerPixel() override { return Bpp(); }
  int16_t GetMinPixel(uint16_t out[4]) override {
    std::memset(out, 0, 8);
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    std::memcpy(out, max_, 8);
    return 0;
  }
  // Accepts any rectangle wholly inside the bounds, even one larger than rect_: the intersection
  // with the bounds must leave it unchanged. This is what lets a node behind a cropped source ask
  // for the full size.
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    ResolveRect(&open_, rect, false);
    if ((open_ & bounds_) != open_) return kFail;
    row_ = open_.top;
    return 0;
  }
  // A null line still advances the row, so a skipped line is consumed. Reading past the opened
  // rectangle fails rather than repeating the last row.
  int16_t ReadLine(void* line) override {
    if (row_ >= open_.bottom) return kFail;
    if (line) std::memcpy(line, At(open_.left, row_), size_t(open_.right - open_.left) * Bpp());
    ++row_;
    return 0;
  }
  int16_t EndRect() override { return 0; }

  QonZRect bounds_, rect_, open_;
  // Must stay declared before data_: members are initialised in this order, and the size of data_
  // depends on the format through Bpp().
  int32_t format_;
  std::vector<uint8_t> data_;
  uint16_t max_[4];
  int32_t row_ = 0;
};

// Every line of the node's rectangle (null: GetRect).
std::vector<uint8_t> Pull(QonEImageServer* node, const QonZRect* rect = nullptr) {
  QonZRect r;
  if (rect) r = *rect;
  else node->GetRect(&r);
  const size_t line = size_t(r.right - r.left) * node->GetBytesPerPixel();
  std::vector<uint8_t> out(line * (r.bottom - r.top));
  EXPECT_EQ(node->BeginRect(rect, nullptr), 0);
  for (int32_t y = 0; y < r.bottom - r.top; ++y) EXPECT_EQ(node->ReadLine(out.data() + y * line), 0);
  node->EndRect();
  return out;
}

// A 16-bit source of random words up to limit, levels (4095 by default).
LineSource* RandomRgb48(int32_t w, int32_t h, uint16_t limit, uint16_t level, uint32_t seed = 3) {
  auto* s = new LineSource(w, h, 48, level);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) s->Words(x, y)[c] = uint16_t(rng() % (uint32_t(limit) + 1));
  return s;
}

// Returns a new object that nothing holds yet; callers pass it to a stage or wrap it in a
// reference at once.
QonZColor3DMapping* LoadedMapping() {
  auto* m = new QonZColor3DMapping(4095);
  // A non-trivial grid: each output channel mixes the three axes.
  auto f = [](int c, int r, int g, int b) {
    return uint16_t((c == 0 ? 300 * r + 50 * g : c == 1 ? 200 * g + 80 * b + 40 * r : 350 * b + 20 * r) + 500);
  };
  EXPECT_EQ(c3dtest::Load(m, c3dtest::CodedStream(c3dtest::TableData(f), 0)), 0);
  return m;
}

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The matrixed line as the stage defines it, in 64 bits, then the limit.
std::vector<uint16_t> Matrixed(const QonEISFilter3DCM& f, const uint16_t* px, int32_t n, int32_t level) {
  std::vector<uint16_t> out(size_t(n) * 3);
  for (int32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      int64_t v = 0;
      for (int k = 0; k < 3; ++k) v += int64_t(f.GetFixedCoefficient(c * 3 + k)) * px[i * 3 + k];
      out[i * 3 + c] = uint16_t(std::clamp<int64_t>(v / 1024, 0, level));
    }
  return out;
}

}  // namespace

class QonEISFilter3DCMTest : public qontest::EngineTest {};

TEST_F(QonEISFilter3DCMTest, MatrixLevelAndMapping) {
  QonEISFilter3DCM f;
  // The identity stays off; near-identity within 1e-10 of each row too.
  ASSERT_EQ(f.SetMatrix(kIdentity), 0);
  EXPECT_FALSE(f.IsMatrixOn());
  // (0.9, 0.05, 0.05) for output blue in the table's order.
  const double m[9] = {0.9, 0.1, 0.0, 0.05, 0.8, 0.1, 0.05, 0.1, 0.9};
  f.SetMatrix(m);
  ASSERT_TRUE(f.IsMatrixOn());
  // The stage stores the transpose of what it is given: output channel 0 uses m[0], m[3] and m[6].
  // 0.9 * 1024 = 921.6 becomes 922 and 0.05 * 1024 = 51.2 becomes 51.
  EXPECT_EQ(f.GetFixedCoefficient(0), 922);
  EXPECT_EQ(f.GetFixedCoefficient(1), 51);
  EXPECT_EQ(f.GetFixedCoefficient(2), 51);
  // Plain rounding would not satisfy this for every row. The middle one rounds to 102 + 819 + 102
  // = 1023, so one unit must be put back for the sum to stay 1024 and greys to stay grey.
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(f.GetFixedCoefficient(row * 3) + f.GetFixedCoefficient(row * 3 + 1) + f.GetFixedCoefficient(row * 3 + 2),
              1024);

  LineSource* src = RandomRgb48(64, 8, 5000, 4095);
  // The source words run up to 5000, above all the levels tried below, so the limit takes effect
  // in each round.
  src->max_[1] = 3000;  // smallest colour level
  src->Words(0, 0)[0] = src->Words(0, 0)[1] = src->Words(0, 0)[2] = 2000;  // a grey
  ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
  // Level settings 0 and -1 follow the smallest source level; 3500 is its own.
  for (int32_t setting : {-1, 0, 3500}) {
    f.SetLevel(setting);
    uint16_t lv[4];
    f.GetMaxPixel(lv);
    const int32_t level = setting >= 1 ? setting : 3000;
    EXPECT_EQ(lv[0], level);
    EXPECT_EQ(lv[3], level);
    const auto out = Pull(&f);
    auto* w = reinterpret_cast<const uint16_t*>(out.data());
    // The source stores its rows without gaps, so all eight lines can be computed as one run of
    // 512 pixels.
    const auto want = Matrixed(f, src->Words(0, 0), 64 * 8, level);
    EXPECT_EQ(std::vector<uint16_t>(w, w + want.size()), want) << setting;
    // Rows summing to 1 keep the grey grey.
    EXPECT_EQ(w[0], 2000);
    EXPECT_EQ(w[1], 2000);
    EXPECT_EQ(w[2], 2000);
  }
  // Identity: only the limit.
  f.SetMatrix(kIdentity);
  f.SetLevel(-1);
  {
    const auto out = Pull(&f);
    auto* w = reinterpret_cast<const uint16_t*>(out.data());
    int bad = 0;
    // With the matrix off the stage still cuts each word at the smallest source level, 3000, and
    // otherwise copies it.
    for (int i = 0; i < 64 * 8 * 3; ++i) bad += w[i] != std::min<uint16_t>(src->Words(0, 0)[i], 3000);
    EXPECT_EQ(bad, 0);
  }
  // With a mapping: the mapping of the matrixed line at the level.
  f.SetMatrix(m);
  QonZColor3DMapping* mapping = LoadedMapping();
  f.SetMapping(mapping);
  const auto out = Pull(&f);
  auto want = Matrixed(f, src->Words(0, 0), 64 * 8, 3000);
  // The expected values go through the mapping in place, after the matrix and its limit. Swapping
  // these two steps would give different colours.
  ASSERT_EQ(mapping->ApplyWithScale(want.data(), want.data(), 64 * 8, 3000), 0);
  auto* w = reinterpret_cast<const uint16_t*>(out.data());
  EXPECT_EQ(std::vector<uint16_t>(w, w + want.size()), want);
  EXPECT_EQ(mapping->GetInputRange(), 4095);  // the shared mapping is never written
  f.SetMapping(nullptr);
}

TEST_F(QonEISFilter3DCMTest, StrongMatricesDoNotOverflowAndOtherFormatsAreRefused) {
  // Coefficients of +-40 on 16-bit data pass 2^31 in 32-bit sums.
  QonEISFilter3DCM f;
  // Read by columns, output blue is 40 * blue - 39 * green. In units of 1024 the first product is
  // 40960 * 65535 = 2684313600, above 2147483647; a sum wrapped to 32 bits would turn negative and
  // come out as 0 instead of the level.
  const double m[9] = {40, 0, 0, -39, 1, 0, 0, 0, 1};
  f.SetMatrix(m);
  LineSource* src = new LineSource(2, 1, 48, 65535);
  uint16_t* p = src->Words(0, 0);
  p[0] = 65535, p[1] = 0, p[2] = 0;   // blue 40 x 65535: clipped at the level
  p[3] = 65535, p[4] = 65535, p[5] = 0;  // 40 - 39 = 1: unchanged blue
  ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
  const auto out = Pull(&f);
  auto* w = reinterpret_cast<const uint16_t*>(out.data());
  EXPECT_EQ(w[0], 65535);
  EXPECT_EQ(w[3], 65535);
  EXPECT_EQ(w[4], 65535);

  QonEISFilter3DCM g;
  EXPECT_EQ(g.SetSource(nullptr), 0);
  LineSource rgba(2, 1, 32, 255);
  // A refused source must not be kept. Here it is a stack object that goes out of scope with the
  // test, and the next check makes sure the stage holds nothing.
  EXPECT_EQ(g.SetSource(&rgba), -1);
  EXPECT_EQ(g.GetSource(), nullptr);
}

TEST_F(QonEISFilter3DCMTest, RandomLinesEqualTheMatrixThenTheMapping) {
  // Random words (also above the level), matrices from mild to strong and
  // levels from tiny to full: the line equals the 64-bit matrix with its
  // limit, then QonZColor3DMapping::ApplyWithScale at the level.
  QonZColor3DMapping* mapping = LoadedMapping();
  QonZObjRef keep(mapping);
  std::mt19937 rng(92);
  std::uniform_real_distribution<double> mild(-0.3, 1.3), strong(-45.0, 45.0);
  const uint16_t levels[] = {1, 2, 255, 4095, 16383, 50000, 65535};
  for (int trial = 0; trial < 14; ++trial) {
    // Fourteen trials over seven levels: each level meets one mild matrix in the first half and
    // one strong matrix in the second.
    const uint16_t level = levels[trial % 7];
    double m[9];
    for (double& v : m) v = trial < 7 ? mild(rng) : strong(rng);
    // Trial 3 replaces its matrix with the identity, so the branch with the matrix off and the
    // mapping on is covered too.
    if (trial == 3) std::copy(kIdentity, kIdentity + 9, m);
    QonEISFilter3DCM f;
    f.SetMatrix(m);
    f.SetMapping(mapping);
    LineSource* src = RandomRgb48(97, 3, 65535, level, 100 + trial);
    ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
    const auto out = Pull(&f);
    std::vector<uint16_t> want(src->Words(0, 0), src->Words(0, 0) + 97 * 3 * 3);
    // Mirrors the stage: a matrix that counts as off skips the fixed-point step, but the words are
    // still limited to the level before the mapping sees them.
    if (f.IsMatrixOn()) want = Matrixed(f, want.data(), 97 * 3, level);
    else
      for (uint16_t& v : want) v = std::min(v, level);
    ASSERT_EQ(mapping->ApplyWithScale(want.data(), want.data(), 97 * 3, level), 0);
    auto* w = reinterpret_cast<const uint16_t*>(out.data());
    EXPECT_EQ(std::vector<uint16_t>(w, w + want.size()), want) << "trial " << trial;
  }
}

TEST_F(QonEISFilter3DCMTest, KernelFormsGiveTheSameBytes) {
  // Node values over the whole 16-bit range, random words, widths around
  // the eight-pixel groups, matrices from none to beyond 32-bit sums, with
  // and without the mapping: every form gives the 64-bit matrix and the
  // mapping's own result.
  QonZColor3DMapping* mapping = new QonZColor3DMapping(4095);
  QonZObjRef keep(mapping);
  auto noise = [](int c, int r, int g, int b) {
    // A multiplicative hash whose upper 16 bits are kept. Neighbouring grid nodes become
    // unrelated, so a wrong node or weight in the interpolation changes the result visibly.
    uint32_t h = uint32_t(c * 1000003 + r * 7919 + g * 104729 + b * 1299709) * 2654435761u;
    return uint16_t(h >> 16);
  };
  ASSERT_EQ(c3dtest::Load(mapping, c3dtest::CodedStream(c3dtest::TableData(noise), 0)), 0);
  const double mild[9] = {1.2, -0.1, 0.0, -0.15, 1.25, -0.1, -0.05, -0.15, 1.1};
  // Products of coefficient * 1024 * 65535 fit in 31 bits while the absolute coefficients of an
  // output channel sum to less than about 32. The largest sum here is 19.8, so 32-bit arithmetic
  // still holds; in the next matrix it is 79 and does not.
  const double near32[9] = {9.5, -9.9, 0.3, -10.0, 9.8, 0.0, 0.2, 0.1, -10.4};
  const double beyond[9] = {40, 0, 0, -39, 1, 0, 0, 0, 1};
  const double* matrices[] = {kIdentity, mild, near32, beyond};
  const uint16_t levels[] = {1, 255, 4095, 16383, 65535};
  const QonEISFilter3DCM::KernelForm forms[] = {QonEISFilter3DCM::KernelForm::kPortable,
                                                QonEISFilter3DCM::KernelForm::kAvx2};
  // Without AVX2 there is no second form to compare, so the whole test is skipped, including the
  // comparison with the reference.
  if (!QonEISFilter3DCM::HasAvx2()) GTEST_SKIP() << "no AVX2 here";
  uint32_t seed = 1;
  for (bool mapped : {true, false}) {
    for (const double* m : matrices) {
      for (uint16_t level : levels) {
        // Widths below, at and just above one group of eight, and 61 = 7 * 8 + 5 for several
        // groups with a remainder.
        for (int32_t width : {1, 7, 8, 9, 61}) {
          // Changed for every combination but shared by both forms and the reference source, so
          // all three see the same pixels.
          ++seed;
          std::vector<uint8_t> outs[2];
          for (int form = 0; form < 2; ++form) {
            QonEISFilter3DCM f;
            f.SetKernelForm(forms[form]);
            f.SetMatrix(m);
            f.SetMapping(mapped ? mapping : nullptr);
            ASSERT_EQ(f.Connect(QonZObjRef(RandomRgb48(width, 2, 65535, level, seed))), 0);
            outs[form] = Pull(&f);
          }
          EXPECT_EQ(outs[0], outs[1]) << "level " << level << " width " << width << " matrix " << m[0];
          // Against the matrix and the mapping applied apart.
          QonEISFilter3DCM f;
          f.SetMatrix(m);
          LineSource* src = RandomRgb48(width, 2, 65535, level, seed);
          ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
          std::vector<uint16_t> want(src->Words(0, 0), src->Words(0, 0) + size_t(width) * 2 * 3);
          if (f.IsMatrixOn()) {
            want = Matrixed(f, want.data(), width * 2, level);
          } else {
            for (uint16_t& v : want) v = std::min(v, level);
          }
          if (mapped) {
            ASSERT_EQ(mapping->ApplyWithScale(want.data(), want.data(), width * 2, level), 0);
          }
          // Comparing the AVX2 bytes is enough here, since the portable ones have just been
          // checked against them.
          auto* w = reinterpret_cast<const uint16_t*>(outs[1].data());
          EXPECT_EQ(std::vector<uint16_t>(w, w + want.size()), want) << "level " << level << " width " << width;
        }
      }
    }
  }
}

TEST_F(QonEISFilter3DCMTest, ChainsOfDifferentLevelsShareOneMappingThread) {
  // Two chains with levels 4095 and 16383 on one mapping, pulled at once,
  // each give what they give alone.
  QonZColor3DMapping* mapping = LoadedMapping();
  QonZObjRef keep(mapping);
  const double m[9] = {0.9, 0.1, 0.0, 0.05, 0.8, 0.1, 0.05, 0.1, 0.9};
  QonEISFilter3DCM a, b;
  for (auto [f, level] : {std::pair{&a, uint16_t(4095)}, std::pair{&b, uint16_t(16383)}}) {
    f->SetMatrix(m);
    f->SetMapping(mapping);
    // The level also serves as the limit and the seed, so the two chains read different pixels as
    // well as scaling differently.
    ASSERT_EQ(f->Connect(QonZObjRef(RandomRgb48(256, 64, level, level, level))), 0);
  }
  // Each chain is first pulled with no other running. If a stage left its level in the shared
  // mapping, a concurrent pull would scale with the other chain's level and differ from these
  // bytes.
  const auto aloneA = Pull(&a), aloneB = Pull(&b);
  std::vector<uint8_t> togetherA, togetherB;
  for (int round = 0; round < 4; ++round) {
    // Each thread writes its own vector and both are joined before the comparison, so the results
    // themselves need no lock.
    std::thread ta([&] { togetherA = Pull(&a); });
    std::thread tb([&] { togetherB = Pull(&b); });
    ta.join();
    tb.join();
    EXPECT_EQ(togetherA, aloneA);
    EXPECT_EQ(togetherB, aloneB);
  }
  a.SetMapping(nullptr);
  b.SetMapping(nullptr);
}

class QonEISFilterWarningTest : public qontest::EngineTest {};

TEST_F(QonEISFilterWarningTest, FlagsAndThresholds) {
  struct Case {
    double f0, f1, f2;
    uint16_t level;
    uint8_t b, g, r;
    uint8_t flag;
    int32_t s, h, k;  // thresholds of the blue channel
  } cases[] = {
      {0.0, 1.0, -1.0, 255, 0, 0, 0, 129, 0, 255, -255},        // black: examined + shadow
      {0.0, 1.0, -1.0, 255, 255, 0, 0, 65, 0, 255, -255},       // blue at the limit
      {0.0, 0.5, 0.5, 255, 0, 200, 10, 1 + 8 + 32, 0, 127, 128},  // blue empty, green strong
      {0.0, 1.0, 0.5, 255, 0, 200, 10, 9, 0, 255, 128},
      {-1.0, -1.0, -1.0, 255, 0, 0, 0, 1, -255, -255, -255},     // every test off
      // Thresholds only: ceil(4095 * 0.02) = 82, floor(4095 * 0.98) = 4013,
      // ceil(0.5 * 4095) = 2048; exact products are not moved by the 1e-10.
      {0.02, 0.98, -1.0, 4095, 0, 0, 0, 0, 82, 4013, -4095},
      {0.0, 1.0, 0.5, 4095, 0, 0, 0, 0, 0, 4095, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0 << " " << c.f1 << " " << c.f2 << " level " << c.level);
    auto* src = new LineSource(2, 1, 32, c.level);
    uint8_t* p = src->At(0, 0);
    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    p[4] = p[5] = p[6] = 0, p[7] = 0;  // alpha 0: never marked
    QonEISFilterWarning f;
    f.SetFactors(c.f0, c.f1, c.f2);
    ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
    const auto out = Pull(&f);
    EXPECT_EQ(f.GetThreshold(0, 0), c.s);
    EXPECT_EQ(f.GetThreshold(1, 0), c.h);
    EXPECT_EQ(f.GetThreshold(2, 0), c.k);
    // Flags are compared only at level 255; the rows at 4095 serve to check how the thresholds are
    // rounded.
    if (c.level == 255) {
      EXPECT_EQ(out[3], c.flag);
    }
    EXPECT_EQ(out[7], 0);
    // The marks go into the fourth byte alone; the three colour bytes must come through unchanged.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), std::vector<uint8_t>(p, p + 3));
  }
}

TEST_F(QonEISFilterWarningTest, SkippedLinesKeepRowsAndOtherFormatsFail) {
  auto* src = new LineSource(3, 4, 32, 255);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      uint8_t* p = src->At(x, y);
      // The first byte of each row is 60 times its number, so one byte tells which row was
      // delivered.
      p[0] = p[1] = p[2] = uint8_t(y * 60 + x), p[3] = 255;
    }
  QonEISFilterWarning f;
  ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
  ASSERT_EQ(f.BeginRect(nullptr, nullptr), 0);
  uint8_t line[12];
  ASSERT_EQ(f.ReadLine(nullptr), 0);
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line[0], 60);  // row 1, not row 0 again
  f.EndRect();

  QonEISFilterWarning g;
  // This stage accepts the link to a 48-bit source and refuses when reading begins, whereas the
  // 3-D colour map refuses such a mismatch in SetSource.
  ASSERT_EQ(g.Connect(QonZObjRef(new LineSource(2, 2, 48, 4095))), 0);
  EXPECT_EQ(g.BeginRect(nullptr, nullptr), -1);
}

namespace {

const char* kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// An uncompressed 8-bit RGB TIFF without white point or primaries.
bool WriteRgbTiff(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Appends the low n bytes of a value, lowest first, as the "II" byte order in the header
  // requires.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  // The directory ends at 8 + 2 + 120 + 4 = 134. The three bit depths take six bytes, too many for
  // an entry's four-byte value field, so they are stored there and the pixels start at 140. The
  // count must match the entry calls below, or every offset shifts.
  const uint32_t entries = 10, ifdEnd = 8 + 2 + entries * 12 + 4, bps = ifdEnd, data = bps + 6;
  put(entries, 2);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    // Writing a two-byte value as four bytes works because of the byte order: the value field is
    // filled from its low end and the rest is zero.
    put(tag, 2), put(type, 2), put(count, 4), put(value, 4);
  };
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 3, bps);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, data);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, h);
  entry(279, 4, 1, uint32_t(rgb.size()));
  entry(284, 3, 1, 1);
  put(0, 4);
  put(8, 2), put(8, 2), put(8, 2);
  b.insert(b.end(), rgb.begin(), rgb.end());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  // The file is closed before the write result is considered, so it is released on failure too,
  // and an error that shows only when the buffer is flushed is reported.
  return fclose(f) == 0 && ok;
}

// The RGB bytes of a TIFF through ImageMagick, no colour management.
std::vector<uint8_t> ReadRgb(const std::string& tiff, const std::string& raw) {
  // A failed conversion yields an empty vector, which the caller's size check catches before any
  // pixel is compared.
  if (!qontest::RunTool({"convert", tiff, "-depth", "8", "rgb:" + raw})) return {};
  return qontest::ReadAll(raw);
}

// A transform from sRGB into the Adobe-compatible profile, held by
// reference (null when the profile is not installed).
QonXcmsTransform* ToAdobe(icctest::OpenedProfile* adobe) {
  // Null is returned both when the profile cannot be opened and when the transform cannot be
  // created; in the second case the new object is deleted here because nothing else refers to it.
  if (!adobe->Open(qontest::ReadAll(kAdobe))) return nullptr;
  auto* t = new QonXcmsTransform();
  if (!t->Create(adobe, nullptr, 0, false, nullptr)) {
    delete t;
    return nullptr;
  }
  return t;
}

}  // namespace

class QonEISFilterCmsTransformTest : public qontest::EngineTest {};

TEST_F(QonEISFilterCmsTransformTest, AgreesWithTificcAndKeepsTheFourthByte) {
  icctest::OpenedProfile adobe;
  QonXcmsTransform* t = ToAdobe(&adobe);
  if (!t) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  // The second probe asks the shell whether the command exists, so a tificc that ends with an
  // error code on -v is still found.
  if (!qontest::RunTool({"tificc", "-v"}) && !qontest::RunTool({"sh", "-c", "command -v tificc"}))
    QON_SKIP_WITHOUT_TOOL("tificc", "liblcms2-utils");
  const int32_t w = 600, h = 400;
  auto* src = new LineSource(w, h, 32, 255);
  std::mt19937 rng(11);
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = src->At(x, y);
      for (int c = 0; c < 4; ++c) p[c] = uint8_t(rng());
      // The node's pixels are blue first while the TIFF is red first, so the bytes are swapped
      // here and swapped back in the comparison. The random fourth byte stays out of the file.
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  QonEISFilterCmsTransform f;
  ASSERT_EQ(f.Connect(QonZObjRef(src)), 0);
  // Without a transform lines pass unchanged.
  EXPECT_EQ(Pull(&f), src->data_);
  f.SetTransform(t);
  const auto out = Pull(&f);

  const std::string in = Folder() + "/in.tif", conv = Folder() + "/out.tif";
  ASSERT_TRUE(WriteRgbTiff(in, w, h, rgb));
  ASSERT_TRUE(qontest::RunTool({"tificc", "-o", kAdobe, in, conv}));
  const auto ref = ReadRgb(conv, Folder() + "/out.rgb");
  ASSERT_EQ(ref.size(), size_t(w) * h * 3);
  int differ = 0, alpha = 0;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    // A pixel counts once if any of its channels differs, and the accepted count is zero: the
    // stage has to match the tool to the last bit.
    differ += out[i * 4] != ref[i * 3 + 2] || out[i * 4 + 1] != ref[i * 3 + 1] || out[i * 4 + 2] != ref[i * 3];
    alpha += out[i * 4 + 3] != src->data_[i * 4 + 3];
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(alpha, 0);
  f.SetTransform(nullptr);
}

TEST_F(QonEISFilterCmsTransformTest, FormatsFullSizeAndSkippedLines) {
  QonEISFilterCmsTransform f;
  EXPECT_EQ(f.SetSource(nullptr), 0);
  LineSource wide(4, 4, 48, 4095);
  EXPECT_EQ(f.SetSource(&wide), -1);
  // With no source linked, since the wide one was just refused, a read cannot be opened.
  EXPECT_EQ(f.BeginRect(nullptr, nullptr), QonEImageServer::kFail);

  // A cropped source: the full-size node serves its bounds.
  auto* src = new LineSource(8, 6, 32, 255);
  // The crop is 4 by 3 pixels inside 8 by 6, so a node that passed on the source's rectangle would
  // return a smaller image than the one compared below.
  src->rect_ = QonZRect(2, 1, 6, 4);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) src->At(x, y)[0] = uint8_t(y * 8 + x);
  QonEISFilterFullSize full;
  ASSERT_EQ(full.Connect(QonZObjRef(src)), 0);
  QonZRect r;
  full.GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 8, 6));
  EXPECT_EQ(Pull(&full), src->data_);
  EXPECT_EQ(full.GetClassId(), 341);

  // A skipped line is skipped upstream, with or without a transform.
  icctest::OpenedProfile adobe;
  QonXcmsTransform* t = ToAdobe(&adobe);
  QonEISFilterCmsTransform g;
  ASSERT_EQ(g.Connect(QonZObjRef(new LineSource(8, 6, 32, 255))), 0);
  // Marks the fourth byte of the first pixel in row 1 while all others stay 0, so reading 77 after
  // one skipped line proves that the row was consumed upstream.
  static_cast<LineSource*>(g.GetSource())->At(0, 1)[3] = 77;
  // When the profile is not installed t is null, and the loop repeats the run without a transform
  // instead of skipping the test.
  for (QonXcmsTransform* with : {static_cast<QonXcmsTransform*>(nullptr), t}) {
    g.SetTransform(with);
    ASSERT_EQ(g.BeginRect(nullptr, nullptr), 0);
    uint8_t line[32];
    ASSERT_EQ(g.ReadLine(nullptr), 0);
    ASSERT_EQ(g.ReadLine(line), 0);
    EXPECT_EQ(line[3], 77);
    g.EndRect();
  }
  g.SetTransform(nullptr);
}

TEST_F(QonEISFilterCmsTransformTest, TransformReplacedWhileLinesAreReadThread) {
  // Declared before the stage and the thread, so the profile is destroyed after both and stays
  // available to the transforms being built.
  icctest::OpenedProfile adobe;
  if (!adobe.Open(qontest::ReadAll(kAdobe))) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  QonEISFilterCmsTransform f;
  ASSERT_EQ(f.Connect(QonZObjRef(new LineSource(256, 200, 32, 255))), 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    int i = 0;
    while (!done.load()) {
      QonXcmsTransform* t = nullptr;
      // Alternates between a new transform and none, so lines meet both the change from one to the
      // other and the plain copy. A transform that cannot be created also ends as null.
      if (++i % 2) {
        t = new QonXcmsTransform();
        if (!t->Create(&adobe, nullptr, 0, false, nullptr)) {
          delete t;
          t = nullptr;
        }
      }
      f.SetTransform(t);  // the previous one goes when its last line ends
    }
  });
  // Which transform a line meets depends on timing, so only complete, successful reads are checked
  // and not the colours.
  for (int round = 0; round < 20; ++round) EXPECT_EQ(Pull(&f).size(), size_t(256) * 200 * 4);
  // Must be set before the join, since the swapping loop ends on nothing else.
  done = true;
  swapper.join();
  f.SetTransform(nullptr);
}
