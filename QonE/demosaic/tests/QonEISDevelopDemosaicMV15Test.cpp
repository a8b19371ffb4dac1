// The MV15 pair: the preprocess's flatness and classes on hand-made 3 x 3
// neighbourhoods, the demosaic's robust estimate and blend on hand-made
// inputs, flat and uniform areas, the diagnostic image, identical results on
// one and two threads, both stages against their Python model, and the
// quality against the bilinear stage and LibRaw on the test scene and the
// corpus photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DemosaicTestSupport.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV15.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV15Preprocess.h"
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"
#include "QonE/server/tests/StageTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;
using Pre = ::QonEISDevelopDemosaicMV15Preprocess;
using Mv15 = ::QonEISDevelopDemosaicMV15;

class QonEISDevelopDemosaicMV15Preprocess : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV15 : public qontest::EngineTest {};
class QonEISDevelopDemosaicMV15Thread : public qontest::EngineTest {};

// source -> preprocess -> demosaic [-> back end]
struct Mv15Chain {
  ArraySource* src = nullptr;
  Pre* pre = nullptr;
  Mv15* mv15 = nullptr;
  ::QonEISDevelopDemosaicMV1xBackEnd* back = nullptr;
  QonZObjRef end;
};

Mv15Chain MakeChain(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code, bool backEnd,
                    int32_t noise = 0, int32_t threads = 1, int32_t mode = QonEThread::LEFT_RIGHT) {
  Mv15Chain c;
  c.src = new ArraySource(m, w, h, 17, code);
  QonZObjRef tail(c.src);
  c.pre = new Pre();
  QonZObjRef pre(c.pre);
  EXPECT_EQ(c.pre->Connect(tail), 0);
  c.mv15 = new Mv15();
  QonZObjRef mv(c.mv15);
  EXPECT_EQ(c.mv15->Connect(pre), 0);
  EXPECT_EQ(c.mv15->SetParams(200, 256, noise), 0);
  c.mv15->SetThreadCount(threads, nullptr);
  c.mv15->SetSplitMode(mode);
  c.end = mv;
  if (backEnd) {
    c.back = new ::QonEISDevelopDemosaicMV1xBackEnd();
    QonZObjRef b(c.back);
    EXPECT_EQ(c.back->Connect(mv), 0);
    c.end = b;
  }
  return c;
}

// ---- preprocess ---------------------------------------------------------------

struct PatternCase {
  const char* what;
  int32_t code;  // puts the centre of the 3 x 3 mosaic at the wanted phase
  uint16_t v[3][3];
  uint8_t flat, strength, hv, diag;
  uint16_t blue, green, red;
};

// Worked by hand with T = 150: tol(v) = 150 v / 4095 + 37.
const PatternCase kPatterns[] = {
    {"red, flat: means around the raw centre", 3, {{1000, 1000, 1000}, {1000, 5000, 1000}, {1000, 1000, 1000}},
     1, 0, 128, 128, 1000, 1000, 5000},
    {"red, greens N S inside W E: column class", 3, {{100, 1500, 3000}, {100, 2000, 3000}, {100, 1500, 3000}},
     0, 0, 255, 128, 2000, 2000, 2000},
    {"blue, green gap 40, columns apart", 0, {{500, 1000, 900}, {1040, 2000, 1040}, {500, 1000, 900}},
     0, 40, 255, 128, 2000, 2000, 2000},
    {"red, green gap 1000, mixed diagonals", 3, {{1000, 1000, 1000}, {2000, 7, 2000}, {1040, 1000, 1020}},
     0, 255, 88, 128, 7, 7, 7},
    {"blue, green gap 1000, rows apart", 0, {{100, 1000, 100}, {2000, 7, 2000}, {200, 1000, 200}},
     0, 255, 28, 128, 7, 7, 7},
    {"red, crossed greens and diagonals", 3, {{500, 1000, 800}, {2000, 9, 1000}, {800, 2000, 500}},
     0, 255, 128, 255, 9, 9, 9},
    {"green (red row), flat", 2, {{1000, 800, 1000}, {1200, 1000, 1200}, {1000, 800, 1000}},
     1, 0, 128, 128, 800, 1000, 1200},
    {"green (blue row), outside its diagonals by 40", 1, {{1000, 500, 1020}, {500, 1060, 500}, {1000, 900, 1020}},
     0, 40, 148, 128, 1060, 1060, 1060},
    {"green (red row), NW Gc SE inside NE SW", 2, {{1000, 300, 900}, {300, 1000, 300}, {1100, 300, 1000}},
     0, 0, 128, 228, 1000, 1000, 1000},
};

TEST_F(QonEISDevelopDemosaicMV15Preprocess, ClassBytesOfHandMadePatterns) {
  for (const PatternCase& c : kPatterns) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> m;
    for (const auto& row : c.v) m.insert(m.end(), row, row + 3);
    auto* src = new ArraySource(m, 3, 3, 17, c.code);
    QonZObjRef s(src);
    auto* pre = new Pre();
    QonZObjRef hold(pre);
    ASSERT_EQ(pre->Connect(s), 0);
    int16_t st = -2;
    const std::vector<_QONEMV15PPIXEL> px = qontest::PullPixels<_QONEMV15PPIXEL>(pre, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(px.size(), 9u);
    const _QONEMV15PPIXEL& p = px[4];
    EXPECT_EQ(p.flat, c.flat);
    EXPECT_EQ(p.strength, c.strength);
    EXPECT_EQ(p.hvWeight, c.hv);
    EXPECT_EQ(p.diagWeight, c.diag);
    EXPECT_EQ(p.blue, c.blue);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.red, c.red);
  }
}

TEST_F(QonEISDevelopDemosaicMV15Preprocess, ToleranceAndOtherLayouts) {
  // Greens 1000 and 1074 differ by more than tol(1000) = 73 at T = 150 and
  // by less than tol(1000) = 197 at T = 400.
  const std::vector<uint16_t> m = {1000, 1000, 1000, 1074, 3000, 1074, 1000, 1000, 1000};
  for (auto [t, flat] : {std::pair{150, 0}, std::pair{400, 1}}) {
    SCOPED_TRACE(t);
    auto* src = new ArraySource(m, 3, 3, 17, 3);
    QonZObjRef s(src);
    auto* pre = new Pre();
    QonZObjRef hold(pre);
    ASSERT_EQ(pre->Connect(s), 0);
    EXPECT_EQ(pre->SetFlatTolerance(t), 0);
    int16_t st = -2;
    EXPECT_EQ(qontest::PullPixels<_QONEMV15PPIXEL>(pre, &st)[4].flat, flat);
  }
  // No Bayer phase: the raw value in every channel, flat, neutral.
  auto* src = new ArraySource(qontest::RandomMosaic(4, 3, 9), 4, 3, 17, 6);
  QonZObjRef s(src);
  auto* pre = new Pre();
  QonZObjRef hold(pre);
  ASSERT_EQ(pre->Connect(s), 0);
  EXPECT_EQ(pre->GetClassId(), 497);
  EXPECT_EQ(pre->GetPixelFormat(), 4001);
  EXPECT_EQ(pre->GetBytesPerPixel(), 10);
  EXPECT_EQ(pre->GetBitsPerPixel(), 80);
  EXPECT_EQ(pre->GetMaxThreadCount(), 1);
  int16_t st = -2;
  const std::vector<_QONEMV15PPIXEL> px = qontest::PullPixels<_QONEMV15PPIXEL>(pre, &st);
  ASSERT_EQ(st, 0);
  for (size_t i = 0; i < px.size(); ++i) {
    uint16_t v;
    std::memcpy(&v, src->data_.data() + 2 * i, 2);
    EXPECT_TRUE(px[i].blue == v && px[i].green == v && px[i].red == v && px[i].flat == 1 && px[i].strength == 0 &&
                px[i].hvWeight == 128 && px[i].diagWeight == 128)
        << i;
  }
}

// ---- demosaic -----------------------------------------------------------------

TEST_F(QonEISDevelopDemosaicMV15, EstimateKeepsMeanOrTrims) {
  const int32_t b1k[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
  // Differences 100 everywhere, references 1 at samples 1 and 8: only their
  // normalised differences are large, and with spread 0 the equal
  // differences still take the normalised path, which drops them.
  const int32_t a[8] = {101, 1100, 1100, 1100, 1100, 1100, 1100, 101};
  const int32_t b[8] = {1, 1000, 1000, 1000, 1000, 1000, 1000, 1};
  EXPECT_EQ(QonEMV15Estimate(a, b, 1000, 0, 0, 1), 100);
  EXPECT_EQ(QonEMV15Estimate(a, b, 1000, 0, 1, 1), 100);
  // Differences within the spread: their mean, truncated toward zero.
  const int32_t a2[8] = {990, 991, 992, 993, 994, 995, 996, 999};
  EXPECT_EQ(QonEMV15Estimate(a2, b1k, 500, 0, 200, 256), -6);
  // The strength widens the threshold: (10 x 494 / 511) x 4095 / 255 = 144.
  const int32_t a3[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1143};
  EXPECT_EQ(QonEMV15Estimate(a3, b1k, 1000, 10, 1, 256), 17);  // 143 / 8
  const int32_t a4[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1145};
  EXPECT_EQ(QonEMV15Estimate(a4, b1k, 1000, 10, 1, 256), 0);  // trimmed to six zeros
  // A bright reference times a large difference passes 32 bits: samples
  // 2..4 give 65535 * 65535 / 256 = 16776704, 6..8 give 0; trimmed twice:
  // (2 * 16776704 - 16776704) / 2.
  const int32_t a5[8] = {65535, 65535, 65535, 65535, 0, 0, 0, 0};
  const int32_t b5[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(QonEMV15Estimate(a5, b5, 65535, 0, 200, 256), 8388352);
}

// A 7 x 7 input of MV15P pixels around a red site (code 3, centre (3, 3)):
// red 1000 and blue 500 everywhere, green 1000 + dh on the site's rows and
// 1000 + dv on the others, not flat, strength 0, classes hv and 128.
std::vector<uint8_t> BlendInput(int32_t dh, int32_t dv, uint8_t hv) {
  std::vector<uint8_t> bytes(49 * 10);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const uint16_t g = uint16_t(1000 + ((y - 3) % 2 == 0 ? dh : dv));
      const _QONEMV15PPIXEL p = {500, g, 1000, 0, 0, hv, 128};
      std::memcpy(bytes.data() + (y * 7 + x) * 10, &p, 10);
    }
  return bytes;
}

// Row estimate (green 1100, opposite 1100 - 800) against the column
// estimate (green 1300, opposite G - 600), worked by hand.
TEST_F(QonEISDevelopDemosaicMV15, HvClassBlendsRowAndColumnEstimates) {
  struct Case {
    uint8_t hv;
    uint16_t green, blue;
  } cases[] = {{0, 1100, 300}, {128, 1200, 500}, {255, 1299, 698}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.hv));
    auto* src = new ArraySource(7, 7, 4001, 10, 3);
    src->data_ = BlendInput(100, 300, c.hv);
    QonZObjRef s(src);
    auto* mv = new Mv15();
    QonZObjRef hold(mv);
    ASSERT_EQ(mv->Connect(s), 0);
    int16_t st = -2;
    const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
    ASSERT_EQ(st, 0);
    const _QONEMV1xPIXEL& p = px[3 * 7 + 3];
    EXPECT_EQ(p.red, 1000);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.blue, c.blue);
    EXPECT_EQ(p.hvWeight, c.hv);
    EXPECT_EQ(p.diagWeight, 128);
    EXPECT_EQ(p.flat, 0);
    for (uint8_t mark : p.marks) EXPECT_EQ(mark, 0);
  }
}

TEST_F(QonEISDevelopDemosaicMV15, UniformMosaicComesOutExactly) {
  const int32_t w = 12, h = 9;
  for (int32_t code = 0; code < 4; ++code)
    for (int32_t noise : {0, 5}) {
      SCOPED_TRACE(::testing::Message() << "code " << code << " noise " << noise);
      Mv15Chain c = MakeChain(std::vector<uint16_t>(size_t(w) * h, 2345), w, h, code, true, noise);
      int16_t st = -2;
      const std::vector<_QONZPIXEL48> px = qontest::PullPixels<_QONZPIXEL48>(qontest::Node(c.end), &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(px.size(), size_t(w) * h);
      for (const _QONZPIXEL48& p : px) ASSERT_TRUE(p.blue == 2345 && p.green == 2345 && p.red == 2345);
    }
}

// Noise level 0: flat pixels leave as the preprocess averaged them; a
// noise level changes some of them on a noisy scene.
TEST_F(QonEISDevelopDemosaicMV15, NoiseLevelZeroKeepsFlatPixels) {
  const qontest::Scene sc = qontest::MakeScene(120, 80);
  std::vector<uint16_t> m = qontest::MakeMosaic(sc, 1);
  qontest::AddNoise(&m, 4, 77);
  auto* src = new ArraySource(m, sc.width, sc.height, 17, 1);
  QonZObjRef s(src);
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  ASSERT_EQ(pre->Connect(s), 0);
  int16_t st = -2;
  const std::vector<_QONEMV15PPIXEL> in = qontest::PullPixels<_QONEMV15PPIXEL>(pre, &st);
  ASSERT_EQ(st, 0);
  for (int32_t noise : {0, 30}) {
    SCOPED_TRACE(noise);
    auto* mv = new Mv15();
    QonZObjRef hm(mv);
    ASSERT_EQ(mv->Connect(hp), 0);
    ASSERT_EQ(mv->SetParams(200, 256, noise), 0);
    const std::vector<_QONEMV1xPIXEL> out = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(out.size(), in.size());
    int32_t flat = 0, kept = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      if (!in[i].flat) continue;
      ++flat;
      kept += std::memcmp(&out[i], &in[i], 10) == 0;
    }
    EXPECT_GT(flat, 1000);
    if (noise == 0)
      EXPECT_EQ(kept, flat);
    else
      EXPECT_LT(kept, flat);
  }
}

// Noise level 1: only equal neighbours count; a flat strict maximum with
// none equal takes the mean of its eight same-colour neighbours.
TEST_F(QonEISDevelopDemosaicMV15, NoiseLevelOneLowersAFlatPeak) {
  std::vector<uint8_t> bytes(49 * 10);
  for (int32_t i = 0; i < 49; ++i) {
    const uint16_t r = uint16_t(800 + i);  // all different red values
    const _QONEMV15PPIXEL p = {700, 900, r, 1, 0, 128, 128};
    std::memcpy(bytes.data() + i * 10, &p, 10);
  }
  _QONEMV15PPIXEL centre = {700, 900, 4000, 1, 0, 128, 128};
  std::memcpy(bytes.data() + 24 * 10, &centre, 10);
  // Same-colour neighbours of (3, 3): (1|3|5, 1|3|5) without the centre.
  int32_t sum = 0;
  for (int32_t y : {1, 3, 5})
    for (int32_t x : {1, 3, 5})
      if (x != 3 || y != 3) sum += 800 + y * 7 + x;
  auto* src = new ArraySource(7, 7, 4001, 10, 3);
  src->data_ = bytes;
  QonZObjRef s(src);
  auto* mv = new Mv15();
  QonZObjRef hold(mv);
  ASSERT_EQ(mv->Connect(s), 0);
  ASSERT_EQ(mv->SetParams(200, 256, 1), 0);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(px[24].red, sum / 8);
  // The flat block also smooths green: (8 x 900 + 8 x 900) / 16.
  EXPECT_EQ(px[24].green, 900);
}

TEST_F(QonEISDevelopDemosaicMV15, DiagnosticImageHoldsTheClassBytes) {
  const qontest::Scene sc = qontest::MakeScene(64, 40);
  const std::vector<uint16_t> m = qontest::MakeMosaic(sc, 0);
  Mv15Chain c = MakeChain(m, sc.width, sc.height, 0, false);
  c.pre->SetDiagnosticImageMode(true);
  c.mv15->SetDiagnosticImageMode(true);
  const QonZRect r(0, 0, sc.width, sc.height);
  int16_t st = -2;
  const std::vector<_QONEMV1xPIXEL> out = qontest::PullPixels<_QONEMV1xPIXEL>(c.mv15, &st);
  ASSERT_EQ(st, 0);
  QonZObjRef keptMv, keptPre;
  ASSERT_EQ(c.mv15->GetDiagnosticImage(&keptMv), 0);
  ASSERT_EQ(c.pre->GetDiagnosticImage(&keptPre), 0);
  const std::vector<uint8_t> imgMv = qontest::TccbBytes(static_cast<QonZTccb*>(keptMv.object), r);
  const std::vector<uint8_t> imgPre = qontest::TccbBytes(static_cast<QonZTccb*>(keptPre.object), r);
  ASSERT_EQ(imgMv.size(), out.size() * 4);
  ASSERT_EQ(imgPre.size(), out.size() * 4);
  // The preprocess's pixels once more, for its own diagnostic image.
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  ASSERT_EQ(pre->Connect(QonZObjRef(c.src)), 0);
  const std::vector<_QONEMV15PPIXEL> in = qontest::PullPixels<_QONEMV15PPIXEL>(pre, &st);
  int32_t nonFlat = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* k = &imgMv[4 * i];
    ASSERT_TRUE(k[0] == out[i].hvWeight && k[1] == out[i].strength && k[2] == out[i].diagWeight &&
                k[3] == (out[i].flat ? 255 : 127))
        << i;
    const uint8_t* q = &imgPre[4 * i];
    ASSERT_TRUE(q[0] == in[i].hvWeight && q[1] == in[i].strength && q[2] == in[i].diagWeight &&
                q[3] == (in[i].flat ? 255 : 127))
        << i;
    nonFlat += out[i].flat == 0;
  }
  EXPECT_GT(nonFlat, 100);
}

TEST_F(QonEISDevelopDemosaicMV15, ParametersAndRefusals) {
  auto* mv = new Mv15();
  QonZObjRef hold(mv);
  EXPECT_EQ(mv->GetClassId(), 498);
  EXPECT_EQ(mv->GetPixelFormat(), 4010);
  EXPECT_EQ(mv->GetBytesPerPixel(), 14);
  EXPECT_EQ(mv->GetBitsPerPixel(), 112);
  EXPECT_EQ(mv->GetMaxThreadCount(), 2);
  EXPECT_EQ(mv->GetSpread(), 200);
  EXPECT_EQ(mv->GetRatioFloor(), 256);
  EXPECT_EQ(mv->GetNoiseLevel(), 0);
  // The ratio floor divides: below 1 it is refused and nothing changes.
  EXPECT_EQ(mv->SetParams(10, 0, 5), -1);
  EXPECT_EQ(mv->SetParams(10, -3, 5), -1);
  EXPECT_EQ(mv->GetSpread(), 200);
  EXPECT_EQ(mv->SetParams(10, 1, 5), 0);
  EXPECT_EQ(mv->GetRatioFloor(), 1);
  QonZObjRef raw(new ArraySource(4, 4, 17, 2));
  EXPECT_EQ(mv->Connect(raw), -1);
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  QonZObjRef other(new ArraySource(4, 4, 4001, 10));
  EXPECT_EQ(pre->Connect(other), -1);
}

// ---- threads --------------------------------------------------------------------

// One and two threads in every split mode: the same pixels and the same
// diagnostic image at widths 1, 7 and 6001.
TEST_F(QonEISDevelopDemosaicMV15Thread, TwoThreadsGiveTheResultOfOne) {
  for (int32_t width : {1, 7, 6001}) {
    const int32_t srcWidth = width == 1 ? 5 : width, height = width > 100 ? 8 : 12;
    qontest::Scene sc = qontest::TileScene(qontest::MakeScene(200, 100), srcWidth, height);
    std::vector<uint16_t> m = qontest::MakeMosaic(sc, 2);
    qontest::AddNoise(&m, 30, uint64_t(width));
    const QonZRect r = width == 1 ? QonZRect(2, 0, 3, height) : QonZRect(0, 0, width, height);
    auto run = [&](int32_t threads, int32_t mode, std::vector<uint8_t>* keep) {
      Mv15Chain c = MakeChain(m, srcWidth, height, 2, false, 20, threads, mode);
      c.mv15->SetDiagnosticImageMode(true);
      int16_t st = -2;
      std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(c.mv15, &st, &r);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(c.mv15->GetThreadCount(), threads);
      QonZObjRef kept;
      EXPECT_EQ(c.mv15->GetDiagnosticImage(&kept), 0);
      if (kept.object) *keep = qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), r);
      std::vector<uint8_t> bytes(px.size() * 14);
      std::memcpy(bytes.data(), px.data(), bytes.size());
      return bytes;
    };
    std::vector<uint8_t> keep1;
    const std::vector<uint8_t> one = run(1, QonEThread::LEFT_RIGHT, &keep1);
    ASSERT_EQ(one.size(), size_t(width) * height * 14);
    ASSERT_EQ(keep1.size(), size_t(width) * height * 4);
    for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " mode " << mode);
      std::vector<uint8_t> keep2;
      EXPECT_EQ(run(2, mode, &keep2), one);
      EXPECT_EQ(keep2, keep1);
    }
  }
}

// ---- quality ----------------------------------------------------------------------

std::vector<_QONZPIXEL48> Bilinear(const std::vector<uint16_t>& m, int32_t w, int32_t h) {
  auto* src = new ArraySource(m, w, h, 17, 0);
  QonZObjRef s(src);
  auto* bl = new ::QonEISDevelopDemosaicBL();
  QonZObjRef hold(bl);
  EXPECT_EQ(bl->Connect(s), 0);
  int16_t st = -2;
  return qontest::PullPixels<_QONZPIXEL48>(bl, &st);
}

// The PSNR of bilinear, MV15 and LibRaw at qualities 0, 1 and 3 on a
// scene; with a region, MV15's and bilinear's also over that region.
struct Quality {
  double bl = 0, mv15 = 0, blRegion = 0, mv15Region = 0;
};

template <class Where>
Quality MeasureQuality(const qontest::Scene& sc, const char* name, Where region) {
  Quality q;
  const std::vector<uint16_t> m = qontest::MakeMosaic(sc, 0);
  const std::vector<_QONZPIXEL48> bl = Bilinear(m, sc.width, sc.height);
  Mv15Chain c = MakeChain(m, sc.width, sc.height, 0, true);
  int16_t st = -2;
  const std::vector<_QONZPIXEL48> mv = qontest::PullPixels<_QONZPIXEL48>(qontest::Node(c.end), &st);
  EXPECT_EQ(st, 0);
  q.bl = qontest::ScenePsnr(bl, sc, 2);
  q.mv15 = qontest::ScenePsnr(mv, sc, 2);
  q.blRegion = qontest::ScenePsnr(bl, sc, 2, region);
  q.mv15Region = qontest::ScenePsnr(mv, sc, 2, region);
  std::cout << "[ quality  ] " << name << ": bilinear " << q.bl << " dB, MV15 " << q.mv15 << " dB"
            << qontest::LibRawFigures(m, sc, 2);
  std::cout << "; region: bilinear " << q.blRegion << " dB, MV15 " << q.mv15Region << " dB\n";
  return q;
}

// On the scene's zone plate and 30-degree stripes, where the direction
// matters, MV15 beats bilinear. Over the whole scene it does not: at the
// 2.5-pixel red and cyan bars the channels move against each other, so the
// colour differences the estimates take from the neighbouring bar are of
// the wrong sign (the ratio correction then multiplies them by brightness
// ratios of eight and more; without it the bars still lose).
TEST_F(QonEISDevelopDemosaicMV15, QualityOnTheSceneBeatsBilinearAtEdges) {
  const int32_t w = 600, h = 400;
  const Quality q = MeasureQuality(qontest::MakeScene(w, h), "scene 600 x 400", [&](int32_t x, int32_t y) {
    const double dx = x - 0.25 * w, dy = y - 0.55 * h, r = 0.2 * h;
    const bool plate = dx * dx + dy * dy < r * r;
    const bool stripes = x > 0.52 * w && x < 0.95 * w && y > 0.45 * h && y < 0.7 * h;
    return plate || stripes;
  });
  EXPECT_GT(q.mv15Region, q.blRegion + 3);
  EXPECT_GT(q.mv15, 10);
}

TEST_F(QonEISDevelopDemosaicMV15, QualityOnTheCorpusPhoto) {
  qontest::Scene photo;
  if (!qontest::LoadCorpusScene(&photo)) GTEST_SKIP() << "corpus photo TIFF/libtiffpic_dscf0013.tif absent";
  const Quality q = MeasureQuality(photo, "corpus photo", [](int32_t, int32_t) { return true; });
  EXPECT_GT(q.mv15, q.bl);
}

}  // namespace

namespace {

// The main stage's output bytes on a fixed set of mosaics, with the
// builder's default parameters and with a noise level, a low spread and a
// low ratio floor.
TEST_F(QonEISDevelopDemosaicMV15, OutputBytesStayTheSame) {
  struct Case {
    int32_t spread, floor, noise;
    uint64_t hash;
  } cases[] = {{200, 256, 0, 0xe729f8dc469087d6ull}, {40, 16, 25, 0x498fdeab35fe0d99ull}};
  // Every form of the line kernel (pixel by pixel, 128 and 256 bits).
  for (int32_t form = 0; form <= Mv15::BestLaneForm(); ++form) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "form " << form << " spread " << c.spread << " floor " << c.floor
                                        << " noise " << c.noise);
      const uint64_t hash = qontest::MainStageHash<_QONEMV1xPIXEL>([&](QonZObjRef source, QonZObjRef* hold) {
        auto* pre = new Pre();
        QonZObjRef hp(pre);
        EXPECT_EQ(pre->Connect(source), 0);
        auto* mv = new Mv15();
        *hold = QonZObjRef(mv);
        EXPECT_EQ(mv->Connect(hp), 0);
        EXPECT_EQ(mv->SetParams(c.spread, c.floor, c.noise), 0);
        mv->SetLaneForm(form);
        return static_cast<QonEImageServer*>(mv);
      });
      EXPECT_EQ(hash, c.hash) << std::hex << hash;
    }
  }
}

// ---- against the model ------------------------------------------------------

// The n x n crop of the scene at (x0, y0), as a mosaic of the layout code.
std::vector<uint16_t> SceneCrop(const qontest::Scene& sc, int32_t x0, int32_t y0, int32_t n, int32_t code) {
  qontest::Scene crop;
  crop.width = crop.height = n;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x)
      for (int32_t c = 0; c < 3; ++c) crop.rgb.push_back(sc.At(x0 + x, y0 + y, c));
  return qontest::MakeMosaic(crop, code);
}

// Both stages, every output byte, against the model written from the
// description: scene crops at the colour bars and a saturated disc, random
// full-range samples, a quiet mosaic with noise; every Bayer layout and one
// without; the builder's defaults and a noise level with a low spread and a
// low ratio floor; every form of the main stage's line kernel.
TEST_F(QonEISDevelopDemosaicMV15, AgreesWithAnIndependentModel) {
  if (!qontest::HaveProgram("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const int32_t n = 32;
  struct Params {
    int32_t tolerance, spread, floor, noise;
  } const params[] = {{150, 200, 256, 0}, {60, 40, 16, 25}};
  struct Case {
    std::string what;
    std::vector<uint16_t> m;
    int32_t code;
    Params p;
  };
  const qontest::Scene scene = qontest::MakeScene(600, 400);
  std::vector<Case> cases;
  for (const Params& p : params) {
    for (int32_t code = 0; code < 4; ++code) {
      cases.push_back({"colour bars", SceneCrop(scene, 304, 290, n, code), code, p});
      cases.push_back({"saturated disc edge", SceneCrop(scene, 448, 96, n, code), code, p});
      cases.push_back({"random 16-bit", qontest::RandomMosaic(n, n, 70 + code), code, p});
      std::vector<uint16_t> quiet(n * n, 2000);
      qontest::AddNoise(&quiet, 12, 80 + code);
      cases.push_back({"quiet with noise", quiet, code, p});
    }
    cases.push_back({"no Bayer layout", qontest::RandomMosaic(n, n, 90), 5, p});
  }
  std::ostringstream js;
  js << "[";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    js << (i ? "," : "") << "{\"w\":" << n << ",\"h\":" << n << ",\"code\":" << c.code << ",\"T\":" << c.p.tolerance
       << ",\"spread\":" << c.p.spread << ",\"floor\":" << c.p.floor << ",\"noise\":" << c.p.noise
       << ",\"samples\":[";
    for (size_t k = 0; k < c.m.size(); ++k) js << (k ? "," : "") << c.m[k];
    js << "]}";
  }
  js << "]";
  std::vector<int64_t> model;
  ASSERT_TRUE(qontest::RunModel("mv15_model.py", js.str(), &model));
  ASSERT_EQ(model.size(), cases.size() * n * n * 7 * 2);

  int32_t nonFlat = 0;
  for (int32_t form = 0; form <= Mv15::BestLaneForm(); ++form) {
    size_t at = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", code " << c.code << ", tolerance " << c.p.tolerance
                                        << ", params " << c.p.spread << "/" << c.p.floor << "/" << c.p.noise
                                        << ", form " << form);
      auto* src = new ArraySource(c.m, n, n, 17, c.code);
      QonZObjRef s(src);
      auto* pre = new Pre();
      QonZObjRef hp(pre);
      ASSERT_EQ(pre->Connect(s), 0);
      ASSERT_EQ(pre->SetFlatTolerance(c.p.tolerance), 0);
      int16_t st = -2;
      const std::vector<_QONEMV15PPIXEL> pp = qontest::PullPixels<_QONEMV15PPIXEL>(pre, &st);
      ASSERT_EQ(st, 0);
      auto* mv = new Mv15();
      QonZObjRef hm(mv);
      ASSERT_EQ(mv->Connect(hp), 0);
      ASSERT_EQ(mv->SetParams(c.p.spread, c.p.floor, c.p.noise), 0);
      mv->SetLaneForm(form);
      const std::vector<_QONEMV1xPIXEL> mp = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(pp.size(), size_t(n * n));
      ASSERT_EQ(mp.size(), size_t(n * n));
      int32_t wrong = 0;
      for (int32_t stage = 0; stage < 2; ++stage)
        for (int32_t i = 0; i < n * n; ++i, at += 7) {
          int64_t got[7];
          if (stage == 0) {
            const _QONEMV15PPIXEL& p = pp[i];
            const int64_t v[7] = {p.blue, p.green, p.red, p.flat, p.strength, p.hvWeight, p.diagWeight};
            std::copy(v, v + 7, got);
            nonFlat += form == 0 && !p.flat;
          } else {
            const _QONEMV1xPIXEL& p = mp[i];
            const int64_t v[7] = {p.blue, p.green, p.red, p.flat, p.strength, p.hvWeight, p.diagWeight};
            std::copy(v, v + 7, got);
            EXPECT_EQ(p.marks[0] | p.marks[1] | p.marks[2] | p.marks[3], 0);
          }
          if (std::equal(got, got + 7, model.begin() + at)) continue;
          if (++wrong > 3) continue;
          ADD_FAILURE() << (stage ? "demosaic" : "preprocess") << " pixel (" << i % n << ", " << i / n
                        << "): got " << got[0] << " " << got[1] << " " << got[2] << " " << got[3] << " " << got[4]
                        << " " << got[5] << " " << got[6] << ", model " << model[at] << " " << model[at + 1] << " "
                        << model[at + 2] << " " << model[at + 3] << " " << model[at + 4] << " " << model[at + 5]
                        << " " << model[at + 6];
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  // The cases reach the classification and interpolation, not only flat sites.
  EXPECT_GT(nonFlat, int32_t(cases.size()) * n * n / 4);
}

}  // namespace
