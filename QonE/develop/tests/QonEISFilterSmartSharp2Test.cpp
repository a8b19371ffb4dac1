// SmartSharp2: stage properties, the identity of the default settings and of
// flat areas, the fold-back of isolated spikes, colour mixing, the 16-bit
// details of strong edges, thresholds that follow the level line by line,
// and random images through all five develop stages of colour noise and
// sharpening.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <cstring>
#include <random>
#include <vector>

#include "DevelopTestNodes.h"
#include "DevelopTestTools.h"
#include "NoiseSharpReference.h"
#include "QonE/develop/QonEISFilterCromaNR.h"
#include "QonE/develop/QonEISFilterSmartSharp2.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;
using qontest::PullRect;
using qontest::Words;
using Sharp = ::QonEISFilterSmartSharp2;
using SharpPre = ::QonEISFilterSmartSharp2Preprocess;

class QonEISFilterSmartSharp2 : public ::testing::Test {};

// Pre-pass and main stage behind a format-48 source.
struct SharpChain {
  SharpPre* pre = new SharpPre();
  Sharp* sharp = new Sharp();
  QonZObjRef source, hp, hs;
  explicit SharpChain(ArraySource* src) : source(src), hp(pre), hs(sharp) {
    EXPECT_EQ(pre->Connect(source), 0);
    EXPECT_EQ(sharp->Connect(hp), 0);
  }
};

// A 4020 source whose every pixel has the colour and the details given,
// except where set.
ArraySource* DetailSource(int32_t w, int32_t h, std::array<uint16_t, 3> colour, std::array<int16_t, 3> detail) {
  auto* src = new ArraySource(w, h, kFormatSS2P, 12);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      _QONESS2PPIXEL p;
      std::memcpy(p.colour, colour.data(), 6);
      std::memcpy(p.detail, detail.data(), 6);
      std::memcpy(src->Pixel(x, y), &p, 12);
    }
  return src;
}

void SetDetail(ArraySource* src, int32_t x, int32_t y, int c, int16_t d) {
  std::memcpy(src->Pixel(x, y) + 6 + 2 * c, &d, 2);
}

TEST_F(QonEISFilterSmartSharp2, StagesStateTheirFormatsAndRefuseOthers) {
  SharpPre pre;
  Sharp sharp;
  EXPECT_EQ(pre.GetClassId(), 320);
  EXPECT_EQ(pre.GetPixelFormat(), 4020);
  EXPECT_EQ(pre.GetBitsPerPixel(), 96);
  EXPECT_EQ(pre.GetBytesPerPixel(), 12);
  EXPECT_EQ(sharp.GetClassId(), 321);
  EXPECT_EQ(sharp.GetPixelFormat(), 48);
  EXPECT_EQ(sharp.GetBitsPerPixel(), 48);
  EXPECT_EQ(sharp.GetBytesPerPixel(), 6);
  EXPECT_EQ(sharp.GetMaxThreadCount(), kMostSharpenThreads);
  EXPECT_EQ(pre.GetMaxThreadCount(), kMostSharpenThreads);
  EXPECT_EQ(pre.SetSource(nullptr), 0);
  EXPECT_EQ(sharp.SetSource(nullptr), 0);
  struct Fmt {
    int32_t format, bpp;
  };
  for (const Fmt f : {Fmt{17, 2}, Fmt{32, 4}, Fmt{48, 6}, Fmt{64, 8}, Fmt{4010, 14}, Fmt{4020, 12}}) {
    SCOPED_TRACE(f.format);
    ArraySource a(8, 8, f.format, f.bpp), b(8, 8, f.format, f.bpp);
    EXPECT_EQ(pre.SetSource(&a), f.format == 48 ? 0 : -1);
    EXPECT_EQ(sharp.SetSource(&b), f.format == 4020 ? 0 : -1);
    int32_t nx = 0, ny = 0;
    if (f.format == 48) {
      EXPECT_EQ(pre.GetNeighbourhood(&nx, &ny, 8), 0);
      EXPECT_EQ(nx * 10 + ny, 22);
      a.format_ = 17;
      EXPECT_EQ(pre.BeginRect(nullptr, nullptr), -1);
    }
    if (f.format == 4020) {
      EXPECT_EQ(sharp.GetNeighbourhood(&nx, &ny, 8), 0);
      EXPECT_EQ(nx * 10 + ny, 11);
      b.format_ = 48;
      EXPECT_EQ(sharp.BeginRect(nullptr, nullptr), -1);
    }
    pre.SetSource(nullptr);
    sharp.SetSource(nullptr);
  }
  int32_t p[8];
  EXPECT_EQ(sharp.GetParam(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]), 0);
  EXPECT_EQ(std::vector<int32_t>(p, p + 8), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, -1, 0}));
  EXPECT_EQ(sharp.SetParam(1, 2, 3, 4, 5, 6, 7, 8), 0);
  EXPECT_EQ(sharp.GetParam(nullptr, &p[1], nullptr, nullptr, nullptr, nullptr, &p[6], nullptr), 0);
  EXPECT_EQ(p[1] * 10 + p[6], 27);
}

// The pre-pass's details against the sums over the 21 positions, and the
// two identities: default settings, and a flat area under strong settings.
TEST_F(QonEISFilterSmartSharp2, DefaultsAndFlatAreasGiveTheSource) {
  std::mt19937 rng(5);
  const int32_t w = 31, h = 9;
  std::vector<uint16_t> px(size_t(w) * h * 3);
  for (auto& v : px) v = uint16_t(rng() % 4096);
  auto* src = new ArraySource(px, w, h, 48);
  SharpChain c(src);
  std::vector<uint8_t> preBytes, out;
  ASSERT_EQ(PullRect(c.pre, nullptr, &preBytes), 0);
  auto at = [&](int32_t x, int32_t y, int c2) {
    return int32_t(px[(size_t(qontest::ReflectIndex(y, h)) * w + qontest::ReflectIndex(x, w)) * 3 + c2]);
  };
  const auto* pp = reinterpret_cast<const _QONESS2PPIXEL*>(preBytes.data());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        int32_t n = 0;
        for (int32_t dy = -2; dy <= 2; ++dy)
          for (int32_t dx = -2; dx <= 2; ++dx)
            if (std::abs(dx) + std::abs(dy) < 4) n += at(x + dx, y + dy, ch);
        const int32_t v = at(x, y, ch);
        ASSERT_EQ(pp[size_t(y) * w + x].colour[ch], v);
        ASSERT_EQ(pp[size_t(y) * w + x].detail[ch], v - (n - v) / 20) << x << "," << y;
      }
  ASSERT_EQ(PullRect(c.sharp, nullptr, &out), 0);
  EXPECT_TRUE(Words(out) == px);

  for (uint16_t g : {uint16_t{0}, uint16_t{777}, uint16_t{65535}}) {
    std::vector<uint16_t> flat(size_t(w) * h * 3, g);
    SharpChain f(new ArraySource(flat, w, h, 48));
    f.sharp->SetParam(600, 100, 800, -300, 900, 50, 500, 128);
    ASSERT_EQ(PullRect(f.sharp, nullptr, &out), 0);
    EXPECT_TRUE(Words(out) == flat) << g;
  }
}

// Gain 1 in the middle range (p0 = 256, T1 = 0, T2 = the level), so the
// enhancement is the folded detail itself: the output is v + d'.
// The pre-pass gives the same bytes in every form of its line kernel, on
// random 16-bit images with many words at 0 and 65535 (details that
// saturate) and widths on both sides of a block.
// The last rounds' lines run over several of the lane form's pieces.
TEST_F(QonEISFilterSmartSharp2, PrepassFormsGiveTheSameBytes) {
  std::mt19937 rng(4048);
  for (int round = 0; round < 14; ++round) {
    SCOPED_TRACE(round);
    const int32_t w = round == 12 ? 2049 : (round == 13 ? 3001 : 3 + int32_t(rng() % 70)), h = 3 + int32_t(rng() % 8);
    std::vector<uint16_t> px(size_t(w) * h * 3);
    for (auto& v : px) v = rng() % 3 == 0 ? (rng() % 2 ? 65535 : 0) : uint16_t(rng());
    QonZObjRef s(new ArraySource(px, w, h, 48));
    auto* pre = new SharpPre();
    QonZObjRef hold(pre);
    ASSERT_EQ(pre->Connect(s), 0);
    std::vector<uint8_t> want;
    pre->SetLaneForm(0);
    ASSERT_EQ(PullRect(pre, nullptr, &want), 0);
    for (int32_t form = 1; form <= SharpPre::BestLaneForm(); ++form) {
      pre->SetLaneForm(form);
      std::vector<uint8_t> out;
      ASSERT_EQ(PullRect(pre, nullptr, &out), 0);
      ASSERT_EQ(out, want) << "form " << form;
    }
  }
}

TEST_F(QonEISFilterSmartSharp2, FoldsIsolatedSpikesBack) {
  struct Case {
    int16_t d;
    int16_t neighbours[8];
    int32_t t3;
    int32_t want;  // d'
  };
  const Case cases[] = {
      {100, {12, 10, 5, 0, -3, 2, 1, 7}, 20, -60},  // 90 >= 20: max(20 - 100 + 20, -100)
      {100, {12, 10, 5, 0, -3, 2, 1, 7}, 100, 10},  // 90 < 100: the second largest
      {100, {10, 10, 5, 0, -3, 2, 1, 7}, 20, -60},  // the second of two equal ones
      {100, {-90, -95, -99, -99, -99, -99, -99, -99}, 0, -100},  // limited to -d
      {-100, {-12, -10, -5, 0, 3, -2, -1, -7}, 20, 60},
      {-100, {-12, -10, -5, 0, 3, -2, -1, -7}, 100, -10},
      {100, {200, 101, 5, 0, -3, 2, 1, 7}, 20, 100},  // not a peak: unchanged
  };
  const int32_t pos[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.d << " T3 " << k.t3);
    auto* src = DetailSource(5, 5, {1000, 2000, 3000}, {0, 0, 0});
    src->level[0] = 4096;
    for (int ch = 0; ch < 3; ++ch) {
      SetDetail(src, 2, 2, ch, k.d);
      for (int i = 0; i < 8; ++i) SetDetail(src, 2 + pos[i][0], 2 + pos[i][1], ch, k.neighbours[i]);
    }
    QonZObjRef s(src);
    auto* sharp = new Sharp();
    QonZObjRef hold(sharp);
    ASSERT_EQ(sharp->Connect(s), 0);
    sharp->SetParam(256, 0, 4096, 0, 0, k.t3, -1, 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(sharp, nullptr, &out), 0);
    const std::vector<uint16_t> wv = Words(out);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(wv[(2 * 5 + 2) * 3 + ch], 1000 * (ch + 1) + k.want) << ch;
  }
}

// Details alike everywhere (no peaks): the three ranges and the mixing.
TEST_F(QonEISFilterSmartSharp2, RangesAndColourMixing) {
  struct Case {
    const char* what;
    std::array<int32_t, 8> p;
    std::array<int16_t, 3> d;
    std::array<int32_t, 3> want;  // enhancements
  };
  // Level 4096: thresholds in level units are the settings themselves.
  const Case cases[] = {
      {"middle range, own negative gain", {512, 10, 1000, 0, 0, 0, 128, 0}, {110, -110, 5}, {200, -50, 0}},
      {"negative gain -1: p0 applies", {512, 10, 1000, 0, 0, 0, -1, 0}, {110, -110, 5}, {200, -200, 0}},
      // T1 = 10: (a - 10) x p3 / 256 with the sign of d, within -a .. a.
      {"noise range smoothed", {512, 10, 1000, 128, 0, 0, -1, 0}, {4, -6, 10}, {-3, 2, 0}},
      {"noise range limited", {512, 10, 1000, -2560, 0, 0, -1, 0}, {4, -6, 10}, {4, -6, 0}},
      // G0 = 512 x 990 / 256 = 1980; above T2 = 1000: 1980 + (a - 1000) x p4 / 256.
      {"upper range", {512, 10, 1000, 0, 128, 0, -1, 0}, {1200, -1100, 1000}, {2080, -2030, 1980}},
      {"upper range below 1 is 0", {-512, 10, 1000, 0, 128, 0, -1, 0}, {1200, -1100, 3}, {0, 0, 0}},
      {"mixing 256: the mean", {256, 0, 4096, 0, 0, 0, -1, 256}, {100, 20, -7}, {37, 37, 37}},
      {"mixing 256 toward zero", {256, 0, 4096, 0, 0, 0, -1, 256}, {-100, -20, 7}, {-37, -37, -37}},
      {"mixing 128", {256, 0, 4096, 0, 0, 0, -1, 128}, {100, 20, -7}, {68, 28, 15}},
      {"mixing above 256 as 256", {256, 0, 4096, 0, 0, 0, -1, 999}, {100, 20, -7}, {37, 37, 37}},
      // p1 x level = 2^32 and p0 x (T2 - T1) = 2^39 need more than 32 bits:
      // T1 = 2^20, so 1000 is noise and p3 = 0 leaves it.
      {"large settings", {1 << 19, 1 << 20, 1 << 21, 0, 0, 0, -1, 0}, {1000, -1000, 5}, {0, 0, 0}},
      // Upper range: G0 = 2^19 x 2^20 / 256 = 2^31 saturates every word.
      {"large gain", {1 << 19, -(1 << 20), 0, 0, 0, 0, -1, 0}, {1000, -1000, 5}, {35535, -30000, 35535}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto* src = DetailSource(4, 3, {30000, 30000, 30000}, k.d);
    src->level[0] = 4096;
    QonZObjRef s(src);
    auto* sharp = new Sharp();
    QonZObjRef hold(sharp);
    ASSERT_EQ(sharp->Connect(s), 0);
    sharp->SetParam(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5], k.p[6], k.p[7]);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(sharp, nullptr, &out), 0);
    const std::vector<uint16_t> wv = Words(out);
    for (size_t i = 0; i < wv.size(); ++i) ASSERT_EQ(int32_t(wv[i]) - 30000, k.want[i % 3]) << i;
  }
}

// A bright one-pixel line on dark 16-bit data: its detail (47200) is beyond
// 16 bits, kept as 32767, and the line is brightened, its sides darkened.
TEST_F(QonEISFilterSmartSharp2, BrightLineOnDarkDataSharpensTheRightWay) {
  const int32_t w = 9, h = 7;
  std::vector<uint16_t> px(size_t(w) * h * 3, 1000);
  for (int32_t y = 0; y < h; ++y)
    for (int ch = 0; ch < 3; ++ch) px[(size_t(y) * w + 4) * 3 + ch] = 60000;
  auto* src = new ArraySource(px, w, h, 48);
  src->level[0] = 65535;
  SharpChain c(src);
  std::vector<uint8_t> preBytes, out;
  ASSERT_EQ(PullRect(c.pre, nullptr, &preBytes), 0);
  const auto* pp = reinterpret_cast<const _QONESS2PPIXEL*>(preBytes.data());
  EXPECT_EQ(pp[3 * w + 4].detail[1], 32767);
  EXPECT_EQ(pp[3 * w + 3].detail[1], 1000 - (5 * 60000 + 15 * 1000) / 20);
  c.sharp->SetParam(128, 20, 2048, 0, 64, 0, -1, 0);
  ASSERT_EQ(PullRect(c.sharp, nullptr, &out), 0);
  const std::vector<uint16_t> wv = Words(out);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_GT(wv[(3 * w + 4) * 3 + ch], 60000);
    EXPECT_LT(wv[(3 * w + 3) * 3 + ch], 1000);
    EXPECT_LT(wv[(3 * w + 5) * 3 + ch], 1000);
  }
}

// T1 follows the level: at level 4096 the detail 50 is noise (p3 = 0 gives
// no enhancement); after the level drops to 64 (T1 = 32, T2 = 64) the next
// line gains 50 - 32.
// Also on two threads, where the lines are computed ahead in blocks: a
// block made under the old level is made again.
TEST_F(QonEISFilterSmartSharp2, ThresholdsFollowTheLevelAtTheNextLine) {
  for (int32_t threads : {1, 2}) {
    auto* src = DetailSource(4, 4, {500, 500, 500}, {50, 50, 50});
    src->level[0] = 4096;
    QonZObjRef s(src);
    auto* sharp = new Sharp();
    QonZObjRef hold(sharp);
    ASSERT_EQ(sharp->Connect(s), 0);
    sharp->SetThreadCount(threads, nullptr);
    ASSERT_EQ(sharp->GetThreadCount(), threads);
    sharp->SetParam(256, 2048, 4096, 0, 0, 0, -1, 0);
    ASSERT_EQ(sharp->BeginRect(nullptr, nullptr), 0);
    std::vector<uint16_t> line(12);
    const int32_t want[4] = {500, 518, 518, 500};
    for (int32_t y = 0; y < 4; ++y) {
      if (y == 1) src->level[0] = 64;
      if (y == 3) src->level[0] = 4096;
      ASSERT_EQ(sharp->ReadLine(line.data()), 0);
      for (uint16_t v : line) EXPECT_EQ(v, want[y]) << "line " << y << " threads " << threads;
    }
    EXPECT_EQ(sharp->EndRect(), 0);
  }
}

// Random 16-bit images and settings, extreme ones included, through the
// chroma stages and both sharpening stages (the sanitizer builds check the
// arithmetic and the memory).
TEST_F(QonEISFilterSmartSharp2, RandomImagesThroughAllFiveStages) {
  std::mt19937 rng(99);
  const int32_t extremes[] = {INT32_MIN, -65536, -1, 0, 1, 4096, 65536, INT32_MAX};
  for (int round = 0; round < 24; ++round) {
    const int32_t w = 2 + int32_t(rng() % 40), h = 2 + int32_t(rng() % 12);
    std::vector<uint16_t> px(size_t(w) * h * 3);
    const uint32_t mask = round % 3 == 0 ? 0xFFFF : (round % 3 == 1 ? 0x0FFF : 0x8001);
    for (auto& v : px) v = uint16_t(rng() & mask);
    auto* src = new ArraySource(px, w, h, 48);
    for (int k = 0; k < 3; ++k) src->level[k] = uint16_t(rng());
    QonZObjRef tail(src);
    auto link = [&](QonEImageServerFilter* f) {
      QonZObjRef r(f);
      EXPECT_EQ(f->Connect(tail), 0);
      tail = r;
    };
    const int32_t strength = int32_t(rng() % 257);
    auto* pre = new QonEISFilterCromaNRPreprocess();
    pre->SetParam(strength, -1, -1);
    auto* hs = new QonEISFilterCromaNRH();
    hs->SetParam(strength, -1, 0);
    hs->SetThreadCount(2, nullptr);
    auto* vs = new QonEISFilterCromaNRV();
    vs->SetParam(strength, int32_t(3 + rng() % 7), 0);
    if (round % 4 == 1)
      for (QonEISFilterCromaNR* s : {static_cast<QonEISFilterCromaNR*>(pre), static_cast<QonEISFilterCromaNR*>(hs),
                                     static_cast<QonEISFilterCromaNR*>(vs)})
        s->SetColorAxis(0.2 + (rng() % 100) / 10.0, 0.1 + (rng() % 100) / 7.0);
    link(pre);
    link(hs);
    link(vs);
    link(new SharpPre());
    auto* sharp = new Sharp();
    int32_t p[8];
    for (int32_t& v : p) v = round % 2 ? extremes[rng() % 8] : int32_t(rng() % 2048) - 512;
    sharp->SetParam(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    link(sharp);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(qontest::Node(tail), nullptr, &out), 0) << round;
    EXPECT_EQ(out.size(), px.size() * 2);
  }
}

// The five stages on random images against the plain Python reference,
// word for word, for several strengths, radii and sharpening settings.
TEST_F(QonEISFilterSmartSharp2, FiveStagesMatchAnIndependentComputation) {
  if (!qontest::HaveProgram("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qonSharpRef" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string script = (dir / "reference.py").string();
  std::ofstream(script) << qontest::kNoiseSharpReferencePy;
  struct Case {
    int32_t w, h, strength, sensitivity, radiusPre, radiusH, radiusV;
    uint32_t mask;
    std::array<int32_t, 8> p;
  };
  const Case cases[] = {
      {23, 13, 128, -1, -1, -1, -1, 0xFFFF, {384, 40, 400, 128, 64, 30, 256, 64}},
      {17, 9, 256, 0, 1, 9, 3, 0x0FFF, {700, 0, 4096, -200, 300, 0, -1, 256}},
      {30, 11, 60, 17, 2, 4, 7, 0xFFFF, {-300, 500, 100, 500, -64, 2000, 900, 0}},
      {9, 15, 0, -1, -1, -1, -1, 0x3FFF, {256, 0, 4096, 0, 0, 100, -1, 128}},
      {19, 8, 200, 30, 2, 5, 5, 0xFFFF, {300000, 70000, 90000, -70000, 2000000, 50000, 123456, 10}},
      {12, 12, 255, -1, 1, 6, 6, 0xFFFF, {3000, -70000, -50000, 70000, -2000000, -50000, 9, 300}},
  };
  std::mt19937 rng(2024);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " strength " << k.strength);
    std::vector<uint16_t> px(size_t(k.w) * k.h * 3);
    // Blotches: smooth colour with a random offset per 3 x 3 cell and noise.
    for (int32_t y = 0; y < k.h; ++y)
      for (int32_t x = 0; x < k.w; ++x)
        for (int c = 0; c < 3; ++c)
          px[(size_t(y) * k.w + x) * 3 + c] = uint16_t((((x / 3) * 7919 + (y / 3) * 104729 + c * 31337) % 9000 +
                                                        1000 * c + rng() % 600 + (x == 5 ? 40000 : 0)) & k.mask);
    auto* src = new ArraySource(px, k.w, k.h, 48);
    const uint16_t level[3] = {uint16_t(k.mask), uint16_t(k.mask - 3), uint16_t(k.mask / 2)};
    std::memcpy(src->level, level, 6);
    QonZObjRef tail(src);
    auto link = [&](QonEImageServerFilter* f) {
      QonZObjRef r(f);
      ASSERT_EQ(f->Connect(tail), 0);
      tail = r;
    };
    auto* pre = new QonEISFilterCromaNRPreprocess();
    ASSERT_EQ(pre->SetParam(k.strength, k.radiusPre, k.sensitivity), 0);
    auto* hs = new QonEISFilterCromaNRH();
    ASSERT_EQ(hs->SetParam(k.strength, k.radiusH, 0), 0);
    // One thread, two with the halves, two claiming from both ends.
    const int32_t which = int32_t(&k - cases) % 3;
    hs->SetThreadCount(which == 0 ? 1 : 2, nullptr);
    hs->SetSplitMode(which == 1 ? QonEThread::MTDA_SIMPLE : QonEThread::LEFT_RIGHT);
    auto* vs = new QonEISFilterCromaNRV();
    ASSERT_EQ(vs->SetParam(k.strength, k.radiusV, 0), 0);
    // The pre-pass and the vertical pass as the horizontal one (with two
    // threads their lines in blocks).
    pre->SetThreadCount(which == 0 ? 1 : 2, nullptr);
    vs->SetThreadCount(which == 0 ? 1 : 2, nullptr);
    auto* sharp = new Sharp();
    sharp->SetParam(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5], k.p[6], k.p[7]);
    // The sharpening pair on one thread, or its lines in blocks over two.
    auto* sharpPre = new SharpPre();
    sharpPre->SetThreadCount(which == 0 ? 1 : 2, nullptr);
    sharp->SetThreadCount(which == 0 ? 1 : 2, nullptr);
    link(pre);
    link(hs);
    link(vs);
    link(sharpPre);
    link(sharp);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(qontest::Node(tail), nullptr, &out), 0);

    std::ostringstream in;
    in << k.w << " " << k.h << " " << level[0] << " " << level[1] << " " << level[2] << " " << pre->GetStrength()
       << " " << pre->GetSensitivity() << " " << pre->GetRadius() << " " << hs->GetRadius() << " " << vs->GetRadius();
    for (int32_t v : k.p) in << " " << v;
    for (uint16_t v : px) in << " " << v;
    const std::string inPath = (dir / "in.txt").string(), outPath = (dir / "out.txt").string();
    std::ofstream(inPath) << in.str();
    ASSERT_EQ(qontest::RunProgram({QON_TEST_PYTHON, script, inPath, outPath}), 0);
    std::ifstream res(outPath);
    const std::vector<uint16_t> got = Words(out);
    size_t i = 0;
    for (int32_t v; res >> v; ++i) {
      ASSERT_LT(i, got.size());
      ASSERT_EQ(got[i], v) << "pixel " << i / 3 % k.w << "," << i / 3 / k.w << " word " << i % 3;
    }
    EXPECT_EQ(i, got.size());
  }
  fs::remove_all(dir);
}


// The sharpening stage, pixel by pixel in 128-bit integers: fold-back
// against the second largest (smallest) neighbour, the three ranges, the
// colour mixing. Edges repeat the first or last two pixels alternately.
std::vector<uint16_t> DirectSharp(const std::vector<_QONESS2PPIXEL>& px, int32_t w, int32_t h, int64_t level,
                                  const std::array<int32_t, 8>& p) {
  using Big = __int128;
  const Big lim = Big(1) << 48;
  auto limit = [&](Big v) { return int64_t(v > lim ? lim : (v < -lim ? -lim : v)); };
  auto scale = [&](Big a, Big b) { return limit(a * b / 256); };
  auto refl = [](int32_t i, int32_t n) { return i < 0 ? (-i) & 1 : (i >= n ? (n - 1) - ((i - (n - 1)) & 1) : i); };
  const int64_t t1 = p[1] * level / 4096, t2 = p[2] * level / 4096, t3 = p[5] * level / 4096;
  const int64_t m7 = std::clamp<int64_t>(p[7], 0, 256);
  std::vector<uint16_t> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t e[3];
      for (int c = 0; c < 3; ++c) {
        const int64_t d = px[size_t(y) * w + x].detail[c];
        std::vector<int64_t> n;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx || dy) n.push_back(px[size_t(refl(y + dy, h)) * w + refl(x + dx, w)].detail[c]);
        std::sort(n.begin(), n.end());
        int64_t dp = d;
        if (std::abs(d) > t1 && d > 0 && d > n[6]) dp = d - n[6] < t3 ? n[6] : std::max(2 * n[6] - d + t3, -d);
        if (std::abs(d) > t1 && d < 0 && d < n[1]) dp = n[1] - d < t3 ? n[1] : std::min(2 * n[1] - d - t3, -d);
        const int64_t a = std::abs(dp), sign = dp < 0 ? -1 : 1;
        const bool neg = dp < 0 && p[6] >= 0;
        const int64_t g = neg ? p[6] : p[0];
        int64_t ec = 0;
        if (a == 0) {
          ec = 0;
        } else if (a > t2) {
          ec = limit(Big(scale(g, t2 - t1)) + scale(a - t2, p[4]));
          ec = ec < 1 ? 0 : sign * ec;
        } else if (a > t1) {
          ec = sign * scale(a - t1, g);
        } else {
          ec = std::clamp(sign * scale(a - t1, p[3]), -a, a);
        }
        e[c] = ec;
      }
      if (m7 > 0) {
        const int64_t s = (e[0] + e[1] + e[2]) * m7;
        for (int64_t& v : e) v = (v * (256 - m7) * 3 + s) / 768;
      }
      for (int c = 0; c < 3; ++c)
        out.push_back(uint16_t(std::clamp<int64_t>(px[size_t(y) * w + x].colour[c] + e[c], 0, 65535)));
    }
  return out;
}

// Random details over the whole 16-bit range (their extremes often) under
// ordinary and extreme settings and levels, word for word against the
// direct computation.
TEST_F(QonEISFilterSmartSharp2, RandomDetailsMatchTheDirectComputation) {
  std::mt19937 rng(4020);
  const int32_t extremes[] = {INT32_MIN, -65536, -4096, -1, 0, 1, 256, 4096, 65536, INT32_MAX};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int32_t w = 3 + int32_t(rng() % 50), h = 3 + int32_t(rng() % 10);
    std::vector<_QONESS2PPIXEL> px(size_t(w) * h);
    for (_QONESS2PPIXEL& q : px)
      for (int c = 0; c < 3; ++c) {
        q.colour[c] = uint16_t(rng());
        const uint32_t pick = rng() % 8;
        q.detail[c] = int16_t(pick == 0 ? -32768 : (pick == 1 ? 32767 : (pick < 4 ? int32_t(rng() % 200) - 100
                                                                                   : int32_t(rng() & 0xFFFF) - 32768)));
      }
    auto* src = new ArraySource(w, h, kFormatSS2P, 12);
    std::memcpy(src->Pixel(0, 0), px.data(), px.size() * 12);
    src->level[0] = uint16_t(round % 5 == 0 ? 65535 : rng());
    QonZObjRef s(src);
    auto* sharp = new Sharp();
    QonZObjRef hold(sharp);
    ASSERT_EQ(sharp->Connect(s), 0);
    std::array<int32_t, 8> p;
    for (int32_t& v : p) v = round % 3 == 2 ? extremes[rng() % 10] : int32_t(rng() % 1200) - 200;
    if (round % 3 == 0) p = {384, 40, 400, 128, 64, 30, 256, 64};
    sharp->SetParam(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    const std::vector<uint16_t> want = DirectSharp(px, w, h, src->level[0], p);
    // Every form of the line kernel (pixel by pixel, 128 and 256 bits).
    for (int32_t form = 0; form <= Sharp::BestLaneForm(); ++form) {
      sharp->SetLaneForm(form);
      std::vector<uint8_t> out;
      ASSERT_EQ(PullRect(sharp, nullptr, &out), 0);
      ASSERT_EQ(Words(out), want) << "form " << form;
    }
  }
}

}  // namespace
