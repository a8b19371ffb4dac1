// The MV10 pair: OrderFour's table, the estimate's flat, strength, robust
// and normalise cases on hand-made windows, the colour roles at green
// sites, the pre-pass's judgement bytes and the main stage's analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DemosaicTestSupport.h"
#include "QonE/demosaic/QonEDirectionJudge.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV10.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV10Preprocess.h"
#include "QonE/server/tests/StageTestSupport.h"

namespace {

using qontest::ArraySource;
using Pre = ::QonEISDevelopDemosaicMV10Preprocess;
using Mv10 = ::QonEISDevelopDemosaicMV10;

class QonEISDevelopDemosaicMV10Preprocess : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV10 : public qontest::EngineTest {};

TEST_F(QonEISDevelopDemosaicMV10, OrderFourTable) {
  struct Case {
    int32_t in[4], out[4];
  } cases[] = {
      {{5, 6, 1, 2}, {6, 5, 1, 2}}, {{1, 2, 5, 6}, {6, 5, 1, 2}}, {{1, 3, 2, 4}, {3, 4, 1, 2}},
      {{5, 6, 2, 1}, {6, 5, 2, 1}}, {{1, 2, 6, 5}, {6, 5, 1, 2}}, {{1, 4, 3, 2}, {4, 3, 1, 2}},
      {{6, 5, 1, 2}, {6, 5, 1, 2}}, {{2, 1, 5, 6}, {6, 5, 2, 1}}, {{4, 2, 1, 3}, {4, 3, 2, 1}},
      {{6, 5, 2, 1}, {6, 5, 2, 1}}, {{2, 1, 6, 5}, {6, 5, 2, 1}}, {{4, 1, 3, 2}, {4, 3, 1, 2}},
      // The three worked examples.
      {{1, 3, 2, 4}, {3, 4, 1, 2}}, {{4, 3, 2, 1}, {4, 3, 2, 1}}, {{2, 1, 4, 3}, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    int32_t out[4];
    QonEMV10OrderFour(c.in[0], c.in[1], c.in[2], c.in[3], out);
    EXPECT_TRUE(out[0] == c.out[0] && out[1] == c.out[1] && out[2] == c.out[2] && out[3] == c.out[3])
        << c.in[0] << c.in[1] << c.in[2] << c.in[3] << " -> " << out[0] << out[1] << out[2] << out[3];
  }
}

// The table row by row, for every arrangement of values 0..3 (ties
// included).
void TableOrderFour(int32_t a, int32_t b, int32_t c, int32_t d, int32_t o[4]) {
  auto set = [o](int32_t p, int32_t q, int32_t r, int32_t s) { o[0] = p, o[1] = q, o[2] = r, o[3] = s; };
  if (a <= b && c <= d) {
    if (d < a) set(b, a, c, d); else if (b < c) set(d, c, a, b); else set(b, d, a, c);
  } else if (a <= b) {
    if (c < a) set(b, a, c, d); else if (b < d) set(c, d, a, b); else set(b, c, a, d);
  } else if (c <= d) {
    if (d < b) set(a, b, c, d); else if (a < c) set(d, c, a, b); else set(a, d, b, c);
  } else {
    if (c < b) set(a, b, c, d); else if (a < d) set(c, d, a, b); else set(a, c, b, d);
  }
}

TEST_F(QonEISDevelopDemosaicMV10, OrderFourAgreesWithTheTableEverywhere) {
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t a = i & 3, b = (i >> 2) & 3, c = (i >> 4) & 3, d = (i >> 6) & 3;
    int32_t want[4], got[4];
    TableOrderFour(a, b, c, d, want);
    QonEMV10OrderFour(a, b, c, d, got);
    ASSERT_TRUE(std::equal(want, want + 4, got)) << a << b << c << d;
  }
}

// Green minus red at a red site: windows with red `red` at even lines and
// columns, green `gEven` on the centre's lines, `gOdd` on the others, blue
// 100; position 1 (a green of line -2) set to `p1`.
std::vector<uint16_t> Window(int32_t red, int32_t gEven, int32_t gOdd, int32_t p1) {
  std::vector<uint16_t> w(25);
  for (int32_t i = 0; i < 25; ++i) {
    const int32_t r = i / 5, c = i % 5;
    w[i] = uint16_t(r % 2 == 0 ? (c % 2 == 0 ? red : gEven) : (c % 2 == 0 ? gOdd : 100));
  }
  w[1] = uint16_t(p1);
  return w;
}

constexpr int8_t kT1A[16] = {1, 3, 11, 11, 13, 13, 21, 23, 7, 5, 7, 9, 15, 17, 19, 17};
constexpr int8_t kT1B[16] = {2, 2, 10, 12, 12, 14, 22, 22, 2, 10, 12, 14, 10, 12, 14, 22};

TEST_F(QonEISDevelopDemosaicMV10, EstimateCases) {
  struct Case {
    const char* what;
    std::vector<uint16_t> w;
    int64_t base;
    int32_t hv, s;
    bool normalise;
    int64_t want;
    uint8_t flat;
  } cases[] = {
      {"flat area: all differences 0", std::vector<uint16_t>(25, 1234), 1234, 128, 0, false, 1234, 1},
      {"spread below the threshold: flat", Window(1000, 1100, 1150, 1100), 1000, 128, 0, false, 1125, 1},
      // Row differences 100, column differences 300: mean (2400 + 800) x 128 / 2048.
      {"hv 128 weighs both groups alike", Window(1000, 1100, 1300, 1100), 1000, 128, 0, false, 1200, 0},
      {"hv 64 leans to the row group", Window(1000, 1100, 1300, 1100), 1000, 64, 0, false, 1150, 0},
      {"s 255: the weighted mean, not flat", std::vector<uint16_t>(25, 1234), 1234, 128, 255, false, 1234, 0},
      // One row difference of 4000: the mean 443, the network's four middle
      // values 300, 300, 300, 100 give 250.
      {"s 0: the robust value alone", Window(1000, 1100, 1300, 5000), 1000, 128, 0, false, 1250, 0},
      {"s 100: blend of both", Window(1000, 1100, 1300, 5000), 1000, 128, 100, false, 1325, 0},
      {"s 255 with an outlier: the mean", Window(1000, 1100, 1300, 5000), 1000, 128, 255, false, 1443, 0},
      // Base 200 is raised to 400, and so are references of 300: unchanged.
      {"normalise, base 200, references below 400", Window(300, 350, 500, 900), 200, 128, 0, true, 362, 0},
      {"normalise off, the same window", Window(300, 350, 500, 900), 200, 128, 0, false, 362, 0},
      {"normalise, references 800 halve", Window(800, 850, 1000, 1400), 200, 128, 0, true, 281, 0},
      {"normalise off, references 800", Window(800, 850, 1000, 1400), 200, 128, 0, false, 362, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t flat = 9;
    EXPECT_EQ(MV10Estimate(c.w.data(), kT1A, kT1B, c.base, c.hv, c.s, 100, c.normalise, &flat), c.want);
    EXPECT_EQ(flat, c.flat);
  }
  // Normalised differences of 65535 x 65535 / 400 = 10737090 (past 32 bits
  // before the division): the middle four are two of them and two zeros,
  // so m = 10737090 / 2.
  std::vector<uint16_t> big = Window(0, 65535, 0, 65535);
  uint8_t flat = 9;
  EXPECT_EQ(MV10Estimate(big.data(), kT1A, kT1B, 65535, 128, 0, 100, true, &flat), 65535 + 5368545);
  EXPECT_EQ(flat, 0);
  // A second estimate's base can pass 2^23: with 10^7, differences of
  // 65535 against zeros normalise to 65535 x 10^7 / 400 = 1638375000, whose
  // tagged double passes 2^31; all sixteen equal, so m is that value.
  std::vector<uint16_t> wide(25);
  for (int32_t i = 0; i < 25; ++i) wide[i] = i % 2 == 1 ? 65535 : 0;
  EXPECT_EQ(MV10Estimate(wide.data(), kT1A, kT1B, 10000000, 128, 0, 0, true, &flat), 10000000 + 1638375000);
  EXPECT_EQ(flat, 0);
}

std::vector<_QONZPIXEL48> Develop(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code,
                                  std::vector<_QONEMV1xPIXEL>* mv1x = nullptr) {
  QonZObjRef s(new ArraySource(m, w, h, 17, code));
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  EXPECT_EQ(pre->Connect(s), 0);
  auto* mv = new Mv10();
  QonZObjRef hm(mv);
  EXPECT_EQ(mv->Connect(hp), 0);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  EXPECT_EQ(st, 0);
  if (mv1x) *mv1x = px;
  std::vector<_QONZPIXEL48> out;
  for (const _QONEMV1xPIXEL& p : px) out.push_back({p.blue, p.green, p.red});
  return out;
}

// Uniform colour planes come out exactly at every site of every layout:
// a green site takes the colour above and below from T3 and the colour of
// its own line from T4 (swapped roles would exchange red and blue).
TEST_F(QonEISDevelopDemosaicMV10, UniformColourAndGreenSiteRoles) {
  const int32_t w = 12, h = 10;
  qontest::Scene sc;
  sc.width = w;
  sc.height = h;
  for (int32_t i = 0; i < w * h; ++i) sc.rgb.insert(sc.rgb.end(), {1000, 2000, 3000});
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    std::vector<_QONEMV1xPIXEL> mv1x;
    const std::vector<_QONZPIXEL48> px = Develop(qontest::MakeMosaic(sc, code), w, h, code, &mv1x);
    ASSERT_EQ(px.size(), size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i) {
      ASSERT_TRUE(px[i].red == 1000 && px[i].green == 2000 && px[i].blue == 3000) << i;
      ASSERT_EQ(mv1x[i].flat, 1);
      for (uint8_t mark : mv1x[i].marks) ASSERT_EQ(mark, 0);
    }
  }
}

TEST_F(QonEISDevelopDemosaicMV10, OtherPhasesKeepTheSample) {
  const std::vector<uint16_t> m = qontest::RandomMosaic(8, 6, 3, 0, 4095);
  const std::vector<_QONZPIXEL48> px = Develop(m, 8, 6, 5);
  ASSERT_EQ(px.size(), m.size());
  for (size_t i = 0; i < m.size(); ++i) ASSERT_TRUE(px[i].red == m[i] && px[i].green == m[i] && px[i].blue == m[i]);
}

// The pre-pass stores the judgement of each site, and the main stage's
// pass 1 the trimmed means and strength of the neighbourhood.
TEST_F(QonEISDevelopDemosaicMV10Preprocess, JudgementBytesAndSmoothedAnalysis) {
  const int32_t w = 16, h = 12;
  const std::vector<uint16_t> m = qontest::RandomMosaic(w, h, 11, 0, 65535);
  QonZObjRef s(new ArraySource(m, w, h, 17, 1));
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  ASSERT_EQ(pre->Connect(s), 0);
  EXPECT_EQ(pre->GetClassId(), 495);
  EXPECT_EQ(pre->GetPixelFormat(), 4000);
  EXPECT_EQ(pre->GetBytesPerPixel(), 6);
  pre->SetDiagnosticImageMode(true);
  int16_t st = -2;
  const std::vector<_QONEMV10PPIXEL> in = qontest::PullPixels<_QONEMV10PPIXEL>(pre, &st);
  ASSERT_EQ(st, 0);
  QonZObjRef kept;
  ASSERT_EQ(pre->GetDiagnosticImage(&kept), 0);
  const std::vector<uint8_t> keep = qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), QonZRect(0, 0, w, h));
  ASSERT_EQ(keep.size(), size_t(w) * h * 4);
  auto site = [&](int32_t x, int32_t y) { return int32_t(qontest::Site(m, w, h, x, y)); };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t diag = 0, gap = 0;
      const int32_t ph = QonEDevelopPhase(1, x, y);
      const int32_t args[9] = {site(x, y),     site(x, y - 1),     site(x, y + 1),     site(x - 1, y),    site(x + 1, y),
                               site(x - 1, y - 1), site(x + 1, y - 1), site(x - 1, y + 1), site(x + 1, y + 1)};
      const int32_t hv = ph == 0 || ph == 3
                             ? JudgeDirectionRB(&diag, &gap, args[0], args[1], args[2], args[3], args[4], args[5],
                                                args[6], args[7], args[8])
                             : JudgeDirectionG(&diag, &gap, args[0], args[1], args[2], args[3], args[4], args[5],
                                               args[6], args[7], args[8]);
      const size_t i = size_t(y) * w + x;
      ASSERT_TRUE(in[i].sample == m[i] && in[i].gap == gap && in[i].hvWeight == hv && in[i].diagWeight == diag &&
                  in[i].spare == 0)
          << x << "," << y;
      ASSERT_TRUE(keep[4 * i] == hv && keep[4 * i + 1] == gap && keep[4 * i + 2] == diag && keep[4 * i + 3] == 255);
    }
  // The main stage: the weights of pixel (7, 6) from its 3 x 3, the
  // strength from its 5 x 5.
  auto* mv = new Mv10();
  QonZObjRef hm(mv);
  ASSERT_EQ(mv->Connect(hp), 0);
  const std::vector<_QONEMV1xPIXEL> out = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  ASSERT_EQ(st, 0);
  for (int32_t y = 2; y < h - 2; ++y)
    for (int32_t x = 2; x < w - 2; ++x) {
      int32_t hs = 0, hlo = 255, hhi = 0, ds = 0, dlo = 255, dhi = 0, all = 0, n = 0, strong = 0;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
          const _QONEMV10PPIXEL& p = in[size_t(y + dy) * w + x + dx];
          all += p.gap;
          if (p.gap > 40) ++n, strong += p.gap;
          if (dx < -1 || dx > 1 || dy < -1 || dy > 1) continue;
          hs += p.hvWeight, hlo = std::min<int32_t>(hlo, p.hvWeight), hhi = std::max<int32_t>(hhi, p.hvWeight);
          ds += p.diagWeight, dlo = std::min<int32_t>(dlo, p.diagWeight), dhi = std::max<int32_t>(dhi, p.diagWeight);
        }
      int32_t hv = (hs - hlo - hhi) / 7, dg = (ds - dlo - dhi) / 7;
      if (std::abs(hv - 128) < std::abs(dg - 128)) hv = 128; else dg = 128;
      const int32_t strength =
          n <= 5 ? all / 25 : (n <= 8 ? ((9 - n) * all / 25 + (n - 5) * (strong / n)) / 4 : strong / n);
      const _QONEMV1xPIXEL& o = out[size_t(y) * w + x];
      ASSERT_TRUE(o.hvWeight == hv && o.diagWeight == dg && o.strength == strength) << x << "," << y;
    }
}

TEST_F(QonEISDevelopDemosaicMV10, ParametersAndRefusals) {
  auto* mv = new Mv10();
  QonZObjRef hold(mv);
  EXPECT_EQ(mv->GetClassId(), 496);
  EXPECT_EQ(mv->GetPixelFormat(), 4010);
  EXPECT_EQ(mv->GetBytesPerPixel(), 14);
  EXPECT_EQ(mv->GetMaxThreadCount(), 1);
  EXPECT_EQ(mv->GetFlatThreshold(), 100u);
  EXPECT_EQ(mv->GetNormalise(), 0);
  EXPECT_EQ(mv->SetParam(7, 1), 0);
  EXPECT_EQ(mv->GetFlatThreshold(), 7u);
  EXPECT_EQ(mv->GetNormalise(), 1);
  QonZObjRef raw(new ArraySource(4, 4, 17, 2));
  EXPECT_EQ(mv->Connect(raw), -1);
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  QonZObjRef other(new ArraySource(4, 4, 4000, 6));
  EXPECT_EQ(pre->Connect(other), -1);
}

// The main stage's output bytes on a fixed set of mosaics.
TEST_F(QonEISDevelopDemosaicMV10, OutputBytesStayTheSame) {
  const uint64_t hash = qontest::MainStageHash<_QONEMV1xPIXEL>([](QonZObjRef source, QonZObjRef* hold) {
    auto* pre = new Pre();
    QonZObjRef hp(pre);
    EXPECT_EQ(pre->Connect(source), 0);
    auto* mv = new Mv10();
    *hold = QonZObjRef(mv);
    EXPECT_EQ(mv->Connect(hp), 0);
    return static_cast<QonEImageServer*>(mv);
  });
  EXPECT_EQ(hash, 0x5d61257b9c765a11ull) << std::hex << hash;
}

// Every kernel form gives the one-by-one form's bytes: thresholds from
// none to all-flat, normalise on and off, widths down to two pixels, every
// layout and one without a Bayer phase, on full-range and quiet mosaics;
// the whole image, then a piece of it from the same node.
TEST_F(QonEISDevelopDemosaicMV10, LaneFormsGiveTheSameBytes) {
  struct Param {
    uint32_t threshold;
    uint8_t normalise;
  } params[] = {{100, 0}, {0, 0}, {3000, 0}, {0xFFFFFFFFu, 0}, {100, 1}};
  struct Size {
    int32_t w, h;
  } sizes[] = {{61, 23}, {2, 4}, {3, 3}, {4, 2}, {17, 6}};
  auto run = [](const std::vector<uint16_t>& m, Size sz, int32_t code, Param pa, int32_t form) {
    auto* pre = new Pre();
    QonZObjRef hp(pre);
    EXPECT_EQ(pre->Connect(QonZObjRef(new ArraySource(m, sz.w, sz.h, 17, code))), 0);
    auto* mv = new Mv10();
    QonZObjRef hm(mv);
    EXPECT_EQ(mv->Connect(hp), 0);
    mv->SetParam(pa.threshold, pa.normalise);
    mv->SetLaneForm(form);
    int16_t st = -2;
    std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
    EXPECT_EQ(st, 0);
    const QonZRect piece(sz.w / 3, sz.h / 4, sz.w, sz.h - 1);
    const std::vector<_QONEMV1xPIXEL> part = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st, &piece);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(part.size(), size_t(piece.right - piece.left) * (piece.bottom - piece.top));
    px.insert(px.end(), part.begin(), part.end());
    std::vector<uint8_t> b(px.size() * sizeof(_QONEMV1xPIXEL));
    if (!b.empty()) std::memcpy(b.data(), px.data(), b.size());
    return b;
  };
  const int32_t forms = Mv10::BestLaneForm();
  for (const Size& sz : sizes)
    for (int32_t code : {0, 1, 2, 3, 5})
      for (uint32_t seed : {1u, 2u}) {
        const std::vector<uint16_t> m = seed == 1 ? qontest::RandomMosaic(sz.w, sz.h, 40 + code)
                                                  : qontest::RandomMosaic(sz.w, sz.h, 50 + code, 1950, 2050);
        for (const Param& pa : params) {
          const std::vector<uint8_t> want = run(m, sz, code, pa, 0);
          ASSERT_GT(want.size(), size_t(sz.w) * sz.h * sizeof(_QONEMV1xPIXEL));
          for (int32_t form = 1; form <= forms; ++form) {
            const std::vector<uint8_t> got = run(m, sz, code, pa, form);
            const auto at = std::mismatch(want.begin(), want.end(), got.begin()).first - want.begin();
            ASSERT_EQ(got, want) << "size " << sz.w << "x" << sz.h << " code " << code << " seed " << seed
                                 << " threshold " << pa.threshold << " normalise " << int(pa.normalise) << " form "
                                 << form << " first byte " << at;
          }
        }
      }
}

}  // namespace
