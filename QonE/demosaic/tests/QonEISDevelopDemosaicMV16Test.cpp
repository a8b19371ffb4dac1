// The MV16 pair: the pre-pass's analysis on hand-made 3 x 3 neighbourhoods,
// the main stage's blend, robust mean and weights on hand-made inputs, the
// diagnostic images, and identical results on one and two threads in every
// split mode with pipelining nodes between the stages.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <vector>

#include "DemosaicTestSupport.h"
#include "Mv16ScalarKernel.h"
#include "Mv16TestSupport.h"
#include "QonE/demosaic/QonEISDevelopDC.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/tests/StageTestSupport.h"

namespace {

using qontest::ArraySource;
using Pre = ::QonEISDevelopDemosaicMV16Preprocess;
class Mv16 : public ::QonEISDevelopDemosaicMV16 {
public:
  void DevelopPixelAlone(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x, int32_t phase) {
    DevelopPixel(out, table, x, phase);
  }
};

class QonEISDevelopDemosaicMV16Preprocess : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV16 : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV16Thread : public qontest::EngineTest {};

using qontest::Mv16PrePass;

// ---- pre-pass -------------------------------------------------------------------

struct NineCase {
  const char* what;
  int32_t code;  // puts the centre of the 3 x 3 mosaic at the wanted phase
  uint16_t v[3][3];
  int32_t t;
  uint8_t flat, gap, hv, diag;
  uint16_t blue, green, red;
};

const NineCase kNine[] = {
    // t(v) = 16 v / 4095 + 4: a level of 0 allows differences of 4.
    {"T 16, level 0: greens 4 apart are flat", 3, {{0, 0, 0}, {0, 9, 0}, {0, 4, 0}}, 16, 1, 0, 128, 128, 0, 1, 9},
    {"T 16, level 0: greens 5 apart are not", 3, {{0, 0, 0}, {0, 9, 0}, {0, 5, 0}}, 16, 0, 0, 128, 128, 0, 1, 9},
    {"T raised from 3 to 16", 3, {{0, 0, 0}, {0, 9, 0}, {0, 4, 0}}, 3, 1, 0, 128, 128, 0, 1, 9},
    // Greens 1000/1010 vertical against 1100/1120 horizontal: g = 90.
    {"red, g 90, diagonals equal: fallback 128", 3, {{500, 1000, 500}, {1100, 7, 1120}, {500, 1010, 500}}, 150, 0,
     90, 128, 128, 500, 1057, 7},
    {"red, g 90, column gap 40: fallback clamped", 3, {{500, 1000, 540}, {1100, 7, 1120}, {500, 1010, 540}}, 150, 0,
     90, 191, 128, 520, 1057, 7},
    {"red, g 90, row gap 30: fallback 68", 3, {{500, 1000, 500}, {1100, 7, 1120}, {530, 1010, 530}}, 150, 0, 90, 68,
     128, 515, 1057, 7},
    {"red, g 90, column gap 100 reaches 64", 3, {{500, 1000, 600}, {1100, 7, 1120}, {500, 1010, 600}}, 150, 0, 90,
     228, 128, 550, 1057, 7},
    {"blue, g 64: row gap decides at level 1", 0, {{500, 1000, 500}, {1074, 7, 1080}, {510, 1010, 510}}, 150, 0, 64,
     118, 128, 7, 1041, 505},
    {"red, quiet: verticals inside horizontals", 3, {{500, 1000, 500}, {700, 7, 1400}, {500, 1100, 500}}, 150, 0, 0,
     255, 128, 500, 1050, 7},
    {"green (red row), outside its diagonals by 120", 2, {{1000, 300, 1080}, {500, 1200, 500}, {1000, 300, 1080}},
     150, 0, 120, 208, 128, 300, 1200, 500},
    {"green (blue row), flat: smoothed green", 1, {{1000, 800, 1000}, {1200, 1008, 1200}, {1000, 800, 1000}}, 150, 1,
     0, 128, 128, 1200, 1004, 800},
    {"green (red row), main diagonal inside the other", 2, {{900, 300, 600}, {300, 1000, 300}, {1100, 300, 900}},
     150, 0, 0, 128, 228, 300, 1000, 300},
};

TEST_F(QonEISDevelopDemosaicMV16Preprocess, AnalysisOfHandMadeNeighbourhoods) {
  for (const NineCase& c : kNine) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> m;
    for (const auto& row : c.v) m.insert(m.end(), row, row + 3);
    const std::vector<_QONEMV16PPIXEL> px = Mv16PrePass(m, 3, 3, c.code, c.t);
    ASSERT_EQ(px.size(), 9u);
    const _QONEMV16PPIXEL& p = px[4];
    EXPECT_EQ(p.flat, c.flat);
    EXPECT_EQ(p.gap, c.gap);
    EXPECT_EQ(p.hvWeight, c.hv);
    EXPECT_EQ(p.diagWeight, c.diag);
    EXPECT_EQ(p.blue, c.blue);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.red, c.red);
    EXPECT_EQ(p.sample, c.v[1][1]);
  }
}

TEST_F(QonEISDevelopDemosaicMV16Preprocess, EqualSamplesAndOtherPhases) {
  // All nine equal: flat everywhere, every word the sample.
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    for (const _QONEMV16PPIXEL& p : Mv16PrePass(std::vector<uint16_t>(20, 3333), 5, 4, code))
      ASSERT_TRUE(p.blue == 3333 && p.green == 3333 && p.red == 3333 && p.sample == 3333 && p.flat == 1 &&
                  p.gap == 0 && p.hvWeight == 128 && p.diagWeight == 128);
  }
  // No Bayer phase: the sample in all three words, flat, neutral.
  const std::vector<uint16_t> m = qontest::RandomMosaic(6, 4, 5);
  const std::vector<_QONEMV16PPIXEL> px = Mv16PrePass(m, 6, 4, 6);
  ASSERT_EQ(px.size(), m.size());
  for (size_t i = 0; i < px.size(); ++i)
    ASSERT_TRUE(px[i].blue == m[i] && px[i].green == m[i] && px[i].red == m[i] && px[i].sample == m[i] &&
                px[i].flat == 1 && px[i].gap == 0 && px[i].hvWeight == 128 && px[i].diagWeight == 128)
        << i;
  auto* pre = new Pre();
  QonZObjRef hold(pre);
  EXPECT_EQ(pre->GetClassId(), 499);
  EXPECT_EQ(pre->GetPixelFormat(), 4002);
  EXPECT_EQ(pre->GetBytesPerPixel(), 12);
  EXPECT_EQ(pre->GetBitsPerPixel(), 96);
  EXPECT_EQ(pre->GetMaxThreadCount(), kMostPrePassThreads);
  EXPECT_EQ(pre->GetFlatThreshold(), 150);
  EXPECT_EQ(pre->SetParam(-7), 0);
  EXPECT_EQ(pre->GetFlatThreshold(), 16);
  QonZObjRef other(new ArraySource(4, 4, 4002, 12));
  EXPECT_EQ(pre->Connect(other), -1);
}

// ---- main stage -------------------------------------------------------------------

// A 7 x 7 input around a red site (code 3, centre (3, 3)): samples 1000,
// blue and red words 1000, green words `even` on the centre's rows and
// `odd` on the others; not flat, gap bytes and weights as given.
std::vector<uint8_t> MainInput(uint16_t even, uint16_t odd, uint8_t gap, uint8_t hv) {
  std::vector<uint8_t> bytes(49 * 12);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const _QONEMV16PPIXEL p = {1000, (y - 3) % 2 == 0 ? even : odd, 1000, 1000, 0, gap, hv, 128};
      std::memcpy(bytes.data() + (y * 7 + x) * 12, &p, 12);
    }
  return bytes;
}

_QONEMV1xPIXEL MainCentre(const std::vector<uint8_t>& input, int32_t code = 3) {
  auto* src = new ArraySource(7, 7, 4002, 12, code);
  src->data_ = input;
  QonZObjRef s(src);
  auto* mv = new Mv16();
  QonZObjRef hold(mv);
  EXPECT_EQ(mv->Connect(s), 0);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(px.size(), 49u);
  return px.size() == 49 ? px[24] : _QONEMV1xPIXEL{};
}

// The gated mean of the samples (1000, gradient 0) against the colour
// differences of the words (green 1500: +500, blue 500 below green).
TEST_F(QonEISDevelopDemosaicMV16, StrengthBlendsGatedMeanAndColourDifference) {
  struct Case {
    const char* what;
    uint8_t gap;
    uint16_t green, blue;
  } cases[] = {
      {"s 0: a = 296, gated mean alone", 0, 1000, 1000},
      // a = 296 - 100 = 196: (60 x 1500 + 196 x 1000) / 256 = 1117; blue
      // from 1117 - 500 = 617: (60 x 617 + 196 x 1000) / 256 = 910.
      {"s 100: a = 196", 100, 1117, 910},
      {"s 200: colour differences alone", 200, 1500, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const _QONEMV1xPIXEL p = MainCentre(MainInput(1500, 1500, c.gap, 128));
    EXPECT_EQ(p.strength, c.gap);
    EXPECT_EQ(p.red, 1000);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.blue, c.blue);
    EXPECT_EQ(p.flat, 0);
    EXPECT_EQ(p.hvWeight, 128);
    EXPECT_EQ(p.diagWeight, 128);
    for (uint8_t mark : p.marks) EXPECT_EQ(mark, 0);
  }
}

// Strength 200: the row set (+500) against the column set (+300) by h.
TEST_F(QonEISDevelopDemosaicMV16, HvWeightBlendsRowAndColumnSets) {
  struct Case {
    uint8_t hv;
    uint16_t green;
  } cases[] = {{0, 1500}, {128, 1400}, {255, 1300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.hv));
    const _QONEMV1xPIXEL p = MainCentre(MainInput(1500, 1300, 200, c.hv));
    EXPECT_EQ(p.hvWeight, c.hv);
    EXPECT_EQ(p.green, c.green);
  }
}

TEST_F(QonEISDevelopDemosaicMV16, FlatPixelIsCopied) {
  std::vector<uint8_t> in = MainInput(1500, 1300, 200, 30);
  const _QONEMV16PPIXEL flat = {11, 22, 33, 44, 1, 0, 128, 128};
  std::memcpy(in.data() + 24 * 12, &flat, 12);
  const _QONEMV1xPIXEL p = MainCentre(in);
  EXPECT_TRUE(p.blue == 11 && p.green == 22 && p.red == 33 && p.flat == 1 && p.strength == 0 &&
              p.hvWeight == 128 && p.diagWeight == 128);
  for (uint8_t mark : p.marks) EXPECT_EQ(mark, 0);
}

TEST_F(QonEISDevelopDemosaicMV16, RobustMeanCases) {
  struct Case {
    const char* what;
    int32_t a[8], b[8];
    int64_t base;
    int32_t s;
    int64_t want;
  } cases[] = {
      {"eight equal differences", {90, 90, 90, 90, 90, 90, 90, 90}, {20, 20, 20, 20, 20, 20, 20, 20}, 1000, 0, 1070},
      // Extremes at positions 1 and 8 leave 2..7; levels up to 64 scale by
      // L / 64 = 1.
      {"levels at most 64 are not scaled", {0, 100, 100, 100, 100, 100, 100, 1000}, {0}, 10, 0, 110},
      {"references above 64 scale down", {640, 740, 740, 740, 740, 740, 740, 1640},
       {640, 640, 640, 640, 640, 640, 640, 640}, 10, 0, 20},
      // Spread 900 against Te = 200 + ((100 x 324 / 511) x 4095) / 255 =
      // 1211: the mean of all eight; at strength 0 the middle six.
      {"strength widens the threshold", {0, 100, 100, 100, 100, 100, 100, 900}, {0}, 0, 100, 187},
      {"strength 0 trims", {0, 100, 100, 100, 100, 100, 100, 900}, {0}, 0, 0, 100},
      // The smallest (position 2) takes d1, the largest (position 5) d8.
      {"extremes inside move out", {50, -1000, 60, 70, 2000, 80, 90, 100}, {0}, 64, 0, 139},
      // Six middle values 0, 0, 0, 0, 300, 600 spread 600: their middle
      // four 0, 0, 0, 300 spread 300: (300 - 300 - 0) / 2.
      {"twice trimmed", {-5000, 0, 0, 0, 0, 300, 600, 5000}, {0}, 64, 0, 64},
      {"trimmed to four", {-5000, 0, 0, 0, 100, 150, 600, 5000}, {0}, 64, 0, 64 + 250 / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MV16RobustMean(c.a, c.b, c.base, c.s, 200), c.want);
  }
}

TEST_F(QonEISDevelopDemosaicMV16, ParametersAndRefusals) {
  auto* mv = new Mv16();
  QonZObjRef hold(mv);
  EXPECT_EQ(mv->GetClassId(), 500);
  EXPECT_EQ(mv->GetPixelFormat(), 4010);
  EXPECT_EQ(mv->GetBytesPerPixel(), 14);
  EXPECT_EQ(mv->GetBitsPerPixel(), 112);
  EXPECT_EQ(mv->GetMaxThreadCount(), QonEThread::kMaxThreads);
  EXPECT_EQ(mv->GetSplitMode(), QonEThread::ODD_EVEN);
  EXPECT_EQ(mv->GetSpreadThreshold(), 200);
  EXPECT_EQ(mv->GetGradientThreshold(), 100);
  EXPECT_EQ(mv->SetParam(3, 15), 0);
  EXPECT_EQ(mv->GetSpreadThreshold(), 16);
  EXPECT_EQ(mv->GetGradientThreshold(), 16);
  QonZObjRef raw(new ArraySource(4, 4, 17, 2));
  EXPECT_EQ(mv->Connect(raw), -1);
  QonZObjRef wrong(new ArraySource(4, 4, 4001, 10));
  EXPECT_EQ(mv->Connect(wrong), -1);
}

// Both stages' diagnostic images: hvWeight, gap or strength, diagWeight,
// and 255 for flat pixels, 127 for the others.
TEST_F(QonEISDevelopDemosaicMV16, DiagnosticImagesHoldTheAnalysis) {
  const qontest::Scene sc = qontest::MakeScene(64, 40);
  const std::vector<uint16_t> m = qontest::MakeMosaic(sc, 1);
  const std::vector<_QONEMV16PPIXEL> in = Mv16PrePass(m, sc.width, sc.height, 1);
  QonZObjRef s(new ArraySource(m, sc.width, sc.height, 17, 1));
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  ASSERT_EQ(pre->Connect(s), 0);
  auto* mv = new Mv16();
  QonZObjRef hm(mv);
  ASSERT_EQ(mv->Connect(hp), 0);
  mv->SetThreadCount(2, nullptr);
  pre->SetDiagnosticImageMode(true);
  mv->SetDiagnosticImageMode(true);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> out = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  ASSERT_EQ(st, 0);
  const QonZRect r(0, 0, sc.width, sc.height);
  QonZObjRef keptMv, keptPre;
  ASSERT_EQ(mv->GetDiagnosticImage(&keptMv), 0);
  ASSERT_EQ(pre->GetDiagnosticImage(&keptPre), 0);
  const std::vector<uint8_t> imgMv = qontest::TccbBytes(static_cast<QonZTccb*>(keptMv.object), r);
  const std::vector<uint8_t> imgPre = qontest::TccbBytes(static_cast<QonZTccb*>(keptPre.object), r);
  ASSERT_EQ(imgMv.size(), out.size() * 4);
  ASSERT_EQ(imgPre.size(), in.size() * 4);
  int32_t flat = 0, other = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* k = &imgMv[4 * i];
    ASSERT_TRUE(k[0] == out[i].hvWeight && k[1] == out[i].strength && k[2] == out[i].diagWeight &&
                k[3] == (out[i].flat ? 255 : 127))
        << i;
    const uint8_t* q = &imgPre[4 * i];
    ASSERT_TRUE(q[0] == in[i].hvWeight && q[1] == in[i].gap && q[2] == in[i].diagWeight &&
                q[3] == (in[i].flat ? 255 : 127))
        << i;
    (in[i].flat ? flat : other) += 1;
  }
  EXPECT_GT(flat, 20);
  EXPECT_GT(other, 100);
}

// ---- threads -------------------------------------------------------------------

// Pre-pass -> [pipelining node] -> MV16 -> [pipelining node] -> DC pair: the
// pixels and MV16's diagnostic image with one thread, and with two, three
// and eight (MV16 and the DC pair alike) in every split mode; without the
// diagnostic image (blocks of whole lines shared out) the same pixels again.
TEST_F(QonEISDevelopDemosaicMV16Thread, TwoThreadsGiveTheResultOfOne) {
  for (int32_t width : {1, 7, 601}) {
    const int32_t srcWidth = width == 1 ? 5 : width, height = 12;
    const qontest::Scene sc = qontest::TileScene(qontest::MakeScene(200, 100), srcWidth, height);
    std::vector<uint16_t> m = qontest::MakeMosaic(sc, 2);
    qontest::AddNoise(&m, 30, uint64_t(width));
    const QonZRect r = width == 1 ? QonZRect(2, 0, 3, height) : QonZRect(0, 0, width, height);
    auto run = [&](int32_t threads, int32_t mode, bool nodes, std::vector<uint8_t>* keep) {
      QonZObjRef tail(new ArraySource(m, srcWidth, height, 17, 2));
      auto link = [&](QonEImageServerFilter* f) {
        QonZObjRef next(f);
        EXPECT_EQ(f->Connect(tail), 0);
        tail = next;
      };
      // The pre-pass split as MV16 is.
      auto* pre = new Pre();
      pre->SetThreadCount(threads, nullptr);
      pre->SetSplitMode(mode);
      pre->SetDiagnosticImageMode(keep != nullptr);
      link(pre);
      if (nodes) link(new QonEISThread());
      auto* mv = new Mv16();
      mv->SetThreadCount(threads, nullptr);
      mv->SetSplitMode(mode);
      mv->SetDiagnosticImageMode(keep != nullptr);
      link(mv);
      if (nodes) link(new QonEISThread());
      // The DC pair split as MV16 is.
      auto* dcPre = new ::QonEISDevelopDCPreprocess();
      auto* dc = new ::QonEISDevelopDC();
      for (QonEThread* t : {static_cast<QonEThread*>(dcPre), static_cast<QonEThread*>(dc)}) {
        t->SetThreadCount(threads, nullptr);
        t->SetSplitMode(mode);
      }
      link(dcPre);
      link(dc);
      int16_t st = -2;
      std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(qontest::Node(tail), &st, &r);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(mv->GetThreadCount(), mode == QonEThread::MTDA_SIMPLE ? std::min(threads, 2) : threads);
      if (keep) {
        QonZObjRef kept;
        EXPECT_EQ(mv->GetDiagnosticImage(&kept), 0);
        if (kept.object) *keep = qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), r);
      }
      std::vector<uint8_t> bytes(px.size() * 14);
      std::memcpy(bytes.data(), px.data(), bytes.size());
      return bytes;
    };
    std::vector<uint8_t> keep1;
    const std::vector<uint8_t> one = run(1, QonEThread::ODD_EVEN, false, &keep1);
    ASSERT_EQ(one.size(), size_t(r.Width()) * height * 14);
    ASSERT_EQ(keep1.size(), size_t(r.Width()) * height * 4);
    for (bool nodes : {false, true})
      for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE})
        for (int32_t threads : {2, 3, 8, 16}) {
          SCOPED_TRACE(::testing::Message() << "width " << width << " mode " << mode << " nodes " << nodes
                                            << " threads " << threads);
          std::vector<uint8_t> keep2;
          EXPECT_EQ(run(threads, mode, nodes, &keep2), one);
          EXPECT_EQ(keep2, keep1);
          EXPECT_EQ(run(threads, mode, nodes, nullptr), one);
        }
  }
}

// Random 16-bit mosaics over the whole range through both stages.
TEST_F(QonEISDevelopDemosaicMV16, RandomFullRangeMosaics) {
  for (int32_t code = 0; code < 4; ++code) {
    const std::vector<uint16_t> m = qontest::RandomMosaic(37, 23, 1000 + code);
    QonZObjRef s(new ArraySource(m, 37, 23, 17, code));
    auto* pre = new Pre();
    QonZObjRef hp(pre);
    ASSERT_EQ(pre->Connect(s), 0);
    auto* mv = new Mv16();
    QonZObjRef hm(mv);
    ASSERT_EQ(mv->Connect(hp), 0);
    mv->SetThreadCount(2, nullptr);
    int16_t st = -2;
    const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(px.size(), m.size());
    // The site's own colour keeps its sample.
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 37; ++x) {
        const _QONEMV1xPIXEL& p = px[size_t(y) * 37 + x];
        const uint16_t v = m[size_t(y) * 37 + x];
        const int32_t ph = QonEDevelopPhase(code, x, y);
        const uint16_t own = ph == 0 ? p.red : (ph == 3 ? p.blue : p.green);
        if (!p.flat) {
          ASSERT_EQ(own, v) << x << "," << y;
        }
      }
  }
}

// The main stage's output bytes on a fixed set of mosaics.
TEST_F(QonEISDevelopDemosaicMV16, OutputBytesStayTheSame) {
  const uint64_t hash = qontest::MainStageHash<_QONEMV1xPIXEL>([](QonZObjRef source, QonZObjRef* hold) {
    auto* pre = new Pre();
    QonZObjRef hp(pre);
    EXPECT_EQ(pre->Connect(source), 0);
    auto* mv = new Mv16();
    *hold = QonZObjRef(mv);
    EXPECT_EQ(mv->Connect(hp), 0);
    return static_cast<QonEImageServer*>(mv);
  });
  EXPECT_EQ(hash, 0x31f6111fa9899544ull) << std::hex << hash;
}

void KernelMatchesTheScalarCopyOnce(bool wide) {
  SCOPED_TRACE(wide ? "256-bit lanes" : "128-bit lanes");
  // Robust means of sets with many ties and of any words.
  std::mt19937 gen(wide ? 11 : 12);
  std::uniform_int_distribution<int32_t> step(0, 6), word(0, 65535), strength(0, 255);
  std::uniform_int_distribution<int64_t> base(-1000, 140000);
  int32_t wrongMeans = 0;
  for (int32_t i = 0; i < 200000; ++i) {
    int32_t a[8], b[8];
    int64_t a64[8], b64[8];
    for (int32_t k = 0; k < 8; ++k) {
      a[k] = i % 2 ? word(gen) : step(gen) * 300;
      b[k] = i % 2 ? word(gen) : step(gen) * 20;
      a64[k] = a[k];
      b64[k] = b[k];
    }
    const int64_t bs = base(gen);
    const int32_t s = i % 3 ? 0 : strength(gen);
    if (MV16RobustMean(a, b, bs, s, 200) != mv16scalar::Kernel::Robust(a64, b64, bs, s, 200) && ++wrongMeans <= 5)
      ADD_FAILURE() << "robust mean, case " << i;
  }
  EXPECT_EQ(wrongMeans, 0);
  // Four sets at once around one base, as the stage's lanes take a pixel's
  // sets: lanes of ties and of any words side by side, so that some lanes
  // agree while others trim.
  std::uniform_int_distribution<int32_t> base16(0, 65535), threshold(16, 400);
  for (int32_t i = 0; i < 50000; ++i) {
    int32_t a[4][8], b[4][8];
    int64_t got[4];
    const int32_t bs = i % 5 ? base16(gen) : int32_t(step(gen)) * 20;
    const int32_t s = i % 3 ? 0 : strength(gen), t1 = i % 2 ? 200 : threshold(gen);
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t j = 0; j < 8; ++j) {
        const bool any = (i + k) % 3 == 0;
        a[k][j] = any ? word(gen) : step(gen) * 300;
        b[k][j] = any ? word(gen) : step(gen) * 20;
      }
    MV16RobustMeans4(a, b, bs, s, t1, got);
    for (int32_t k = 0; k < 4; ++k) {
      int64_t a64[8], b64[8];
      for (int32_t j = 0; j < 8; ++j) {
        a64[j] = a[k][j];
        b64[j] = b[k][j];
      }
      if (got[k] != mv16scalar::Kernel::Robust(a64, b64, bs, s, t1) && ++wrongMeans <= 5)
        ADD_FAILURE() << "four robust means, case " << i << " lane " << k;
    }
  }
  EXPECT_EQ(wrongMeans, 0);
  // Eight sets at once, each around its own base at its own strength, as
  // the stage's lanes take eight pixels: sets of tied differences of
  // unequal words (which of the tied ones leaves then shows) beside sets of
  // any words, bases from black to the top of the words.
  for (int32_t i = 0; i < 30000; ++i) {
    int32_t a[8][8], b[8][8], bs[8], s[8];
    int64_t got[8];
    const int32_t t1 = i % 2 ? 200 : threshold(gen);
    for (int32_t k = 0; k < 8; ++k) {
      const bool any = (i + k) % 3 == 0;
      bs[k] = (i + k) % 5 ? base16(gen) : int32_t(step(gen)) * 20;
      s[k] = (i + k) % 3 ? 0 : strength(gen);
      for (int32_t j = 0; j < 8; ++j) {
        b[k][j] = any ? word(gen) : step(gen) * 20;
        a[k][j] = any ? word(gen) : b[k][j] + step(gen) * 300;
      }
    }
    MV16RobustMeans8(a, b, bs, s, t1, got);
    for (int32_t k = 0; k < 8; ++k) {
      int64_t a64[8], b64[8];
      for (int32_t j = 0; j < 8; ++j) {
        a64[j] = a[k][j];
        b64[j] = b[k][j];
      }
      if (got[k] != mv16scalar::Kernel::Robust(a64, b64, bs[k], s[k], t1) && ++wrongMeans <= 5)
        ADD_FAILURE() << "eight robust means, case " << i << " lane " << k;
    }
  }
  EXPECT_EQ(wrongMeans, 0);
  struct Case {
    const char* what;
    uint32_t lo, hi;     // words and samples
    uint32_t gapHi;      // gap bytes 0..gapHi
    int32_t t1, t2;
  } cases[] = {
      {"16-bit words, any gap", 0, 65535, 255, 200, 100},
      {"12-bit noise, low gaps", 0, 4095, 70, 200, 100},
      {"narrow range: agreeing sets", 1900, 2100, 60, 200, 100},
      {"levels below 64", 0, 80, 255, 16, 16},
      {"wide thresholds", 0, 65535, 120, 5000, 3000},
  };
  const int32_t w = 67, h = 29;
  for (const Case& c : cases)
    for (int32_t code = 0; code < 4; ++code) {
      SCOPED_TRACE(::testing::Message() << c.what << ", code " << code);
      std::mt19937 rng(uint32_t(code) * 77 + c.hi + c.gapHi);
      std::uniform_int_distribution<uint32_t> word(c.lo, c.hi), gap(0, c.gapHi), weight(1, 255), any(0, 99);
      std::vector<_QONEMV16PPIXEL> in(size_t(w) * h);
      for (_QONEMV16PPIXEL& p : in) {
        p.blue = uint16_t(word(rng));
        p.green = uint16_t(word(rng));
        p.red = uint16_t(word(rng));
        p.sample = uint16_t(word(rng));
        p.flat = any(rng) < 8;
        p.gap = uint8_t(gap(rng));
        p.hvWeight = uint8_t(any(rng) < 20 ? 128 : weight(rng));
        p.diagWeight = uint8_t(any(rng) < 20 ? 128 : weight(rng));
      }
      auto* src = new ArraySource(w, h, 4002, 12, code);
      std::memcpy(src->data_.data(), in.data(), src->data_.size());
      QonZObjRef hs(src);
      auto* mv = new Mv16();
      QonZObjRef hm(mv);
      ASSERT_EQ(mv->Connect(hs), 0);
      ASSERT_EQ(mv->SetParam(c.t1, c.t2), 0);
      int16_t st = -2;
      const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(px.size(), in.size());
      int32_t wrong = 0;
      for (int32_t y = 3; y < h - 3; ++y) {
        const _QONEMV16PPIXEL* rows[7];
        for (int32_t dy = -3; dy <= 3; ++dy) rows[dy + 3] = in.data() + size_t(y + dy) * w;
        for (int32_t x = 3; x < w - 3; ++x) {
          _QONEMV1xPIXEL want;
          mv16scalar::DevelopPixel(rows + 3, x, QonEDevelopPhase(code, x, y), c.t1, c.t2, &want);
          const _QONEMV1xPIXEL& got = px[size_t(y) * w + x];
          if (std::memcmp(&got, &want, sizeof want) != 0 && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << ": blue " << got.blue << "/" << want.blue << " green "
                          << got.green << "/" << want.green << " red " << got.red << "/" << want.red;
          // The kernel called by itself, outside a line of the stage.
          _QONEMV1xPIXEL alone;
          mv->DevelopPixelAlone(&alone, rows + 3, x, QonEDevelopPhase(code, x, y));
          if (std::memcmp(&alone, &want, sizeof want) != 0 && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " by itself";
        }
      }
      EXPECT_EQ(wrong, 0);
    }
}

// Random pre-pass pixels of several kinds through the stage against the
// frozen scalar kernel, pixel for pixel over the interior (the kernel reads
// three pixels around each), in the 128-bit and (where the processor has
// them) the 256-bit forms.
TEST_F(QonEISDevelopDemosaicMV16, KernelMatchesTheScalarCopy) {
  const bool wideByDefault = QonEMV16UseWideLanes(true);
  for (bool wide : {false, true}) {
    if (QonEMV16UseWideLanes(wide) != wide) continue;
    KernelMatchesTheScalarCopyOnce(wide);
  }
  QonEMV16UseWideLanes(wideByDefault);
}

}  // namespace
