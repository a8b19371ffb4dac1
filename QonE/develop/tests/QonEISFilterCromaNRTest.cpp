// Chroma noise reduction: stage properties and settings, the colour axis,
// the transfer cases of both passes on small fixtures, the pre-pass against
// a direct per-pixel computation, the luminance it keeps, its effect on the
// noisy test scene, and the same bytes for every thread split.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "DevelopTestNodes.h"
#include "DevelopTestScene.h"
#include "QonE/develop/QonEISFilterCromaNR.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace {

using qontest::ArraySource;
using qontest::PullRect;
using qontest::Words;
using Pre = ::QonEISFilterCromaNRPreprocess;
using Horizontal = ::QonEISFilterCromaNRH;
using Vertical = ::QonEISFilterCromaNRV;
using Square = ::QonEISFilterCromaNR;
using Stage = ::QonEISFilterCromaNR;

// This fixture has the same name as the global filter class and hides it inside the unnamed
// namespace. That is why the aliases above are taken with a leading :: and the tests below name
// the filter as Square, Stage or ::QonEISFilterCromaNR.
class QonEISFilterCromaNR : public ::testing::Test {};
class QonEISFilterCromaNRThread : public qontest::EngineTest {};

// A filter linked to a source, both held.
template <class F>
struct Linked {
  QonZObjRef source;
  QonZObjRef hold;
  F* stage;
  // The raw stage pointer is borrowed from hold and is valid as long as this struct lives. The
  // link is checked with EXPECT because gtest's ASSERT macros return from the function and cannot
  // be used in a constructor.
  explicit Linked(ArraySource* src, F* f = new F()) : source(src), hold(f), stage(f) {
    EXPECT_EQ(stage->Connect(source), 0);
  }
};

TEST_F(QonEISFilterCromaNR, StagesStateTheirFormatsAndRefuseOthers) {
  struct Row {
    // Held as a bare pointer in the table; the loop wraps it in a reference at the top of its
    // iteration, so a stage must not be used after its own round.
    Stage* stage;
    int32_t id, format, bits, bytes;
    std::vector<int32_t> accepted;
    int32_t nx, ny;  // with the default radius
  };
  // Bits are eight times the bytes. Format 4021 is seven words (colour, guide, threshold: 14
  // bytes), 4022 is four (colour, threshold: 8 bytes) and 48 is three. The accepted lists spell
  // out the order of the chain: pre-pass, then either the square window or the horizontal pass
  // followed by the vertical one.
  std::vector<Row> rows = {
      {new Pre(), 322, 4021, 112, 14, {24, 32, 48, 64, 4010}, 1, 1},
      {new Square(), 323, 48, 48, 6, {4021}, 5, 5},
      {new Horizontal(), 324, 4022, 64, 8, {4021}, 5, 0},
      {new Vertical(), 325, 48, 48, 6, {4022}, 0, 5},
  };
  // Parallel to bpp below: entry k of both describes one source. Format 17 stands in no accepted
  // list, so each stage has to refuse it, and it serves further down as the format a linked source
  // changes to.
  const int32_t formats[] = {17, 24, 32, 48, 64, 4010, 4021, 4022};
  const int32_t bpp[] = {2, 3, 4, 6, 8, 14, 14, 8};
  for (Row& r : rows) {
    QonZObjRef hold(r.stage);
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.stage->GetClassId(), r.id);
    EXPECT_EQ(r.stage->GetPixelFormat(), r.format);
    EXPECT_EQ(r.stage->GetBitsPerPixel(), r.bits);
    EXPECT_EQ(r.stage->GetBytesPerPixel(), r.bytes);
    // The horizontal pass and the square-window form take any count; the
    // pre-pass and the vertical pass, whose work lines per thread are
    // larger, four.
    EXPECT_EQ(r.stage->GetMaxThreadCount(), r.id == 324 || r.id == 323 ? QonEThread::kMaxThreads
                                                                      : ::QonEISFilterCromaNR::kMostWorkLineThreads);
    // Unlinking is a valid request and returns 0, unlike linking a source of a foreign format,
    // which returns -1.
    EXPECT_EQ(r.stage->SetSource(nullptr), 0);
    for (size_t k = 0; k < std::size(formats); ++k) {
      QonZObjRef src(new ArraySource(8, 8, formats[k], bpp[k]));
      const bool ok = std::find(r.accepted.begin(), r.accepted.end(), formats[k]) != r.accepted.end();
      EXPECT_EQ(r.stage->Connect(src), ok ? 0 : -1) << formats[k];
      // A refused node must not become the source, so this comparison has to agree with the result
      // of Connect in both directions.
      EXPECT_EQ(r.stage->GetSource() == qontest::Node(src), ok) << formats[k];
      if (!ok) continue;
      // Starting values that no stage reports, so a call that returns 0 without writing its
      // outputs is noticed.
      int32_t nx = -9, ny = -9;
      EXPECT_EQ(r.stage->GetNeighbourhood(&nx, &ny, 8), 0);
      EXPECT_EQ(nx, r.nx);
      EXPECT_EQ(ny, r.ny);
      // A source that changed its format since: BeginRect refuses.
      static_cast<ArraySource*>(qontest::Node(src))->format_ = 17;
      EXPECT_EQ(r.stage->BeginRect(nullptr, nullptr), -1);
    }
  }
}

TEST_F(QonEISFilterCromaNR, SetParamChecksRangesAndResolvesAutomaticValues) {
  struct PreCase {
    int32_t strength, radius, sensitivity;
    int16_t status;
    int32_t wantRadius, wantSensitivity;
  };
  // An automatic radius (-1) is 1 below strength 128 and 2 from there on. An automatic sensitivity
  // is four times the strength, at most 256: 16 gives 64, 63 gives 252, 64 gives 256. Explicit
  // values are taken as they are, radius 1 to 2 and sensitivity 0 to 256; the rows with status -1
  // step just outside these ranges and outside strength 0 to 256.
  const PreCase pre[] = {
      {0, -1, -1, 0, 1, 0},      {127, -1, -1, 0, 1, 256}, {128, -1, -1, 0, 2, 256}, {256, -1, -1, 0, 2, 256},
      {16, -1, -1, 0, 1, 64},    {64, -1, -1, 0, 1, 256},  {63, -1, -1, 0, 1, 252},  {200, 1, 7, 0, 1, 7},
      {200, 2, 0, 0, 2, 0},      {200, 2, 256, 0, 2, 256}, {-1, 1, 1, -1, 0, 0},     {257, 1, 1, -1, 0, 0},
      {100, 0, 1, -1, 0, 0},     {100, 3, 1, -1, 0, 0},    {100, -2, 1, -1, 0, 0},   {100, 1, 257, -1, 0, 0},
      {100, 1, -2, -1, 0, 0},
  };
  for (const PreCase& c : pre) {
    SCOPED_TRACE(testing::Message() << c.strength << " " << c.radius << " " << c.sensitivity);
    Pre stage;
    // Known settings go in first, so a refused call can be shown to leave all three as they were
    // rather than store the valid part.
    ASSERT_EQ(stage.SetParam(50, 2, 99), 0);
    EXPECT_EQ(stage.SetParam(c.strength, c.radius, c.sensitivity), c.status);
    const bool ok = c.status == 0;
    EXPECT_EQ(stage.GetStrength(), ok ? c.strength : 50);
    EXPECT_EQ(stage.GetRadius(), ok ? c.wantRadius : 2);
    EXPECT_EQ(stage.GetSensitivity(), ok ? c.wantSensitivity : 99);
  }
  struct PassCase {
    int32_t strength, radius;
    int16_t status;
    int32_t want;
  };
  // The automatic radius matches 3 + strength * 6 / 256 rounded to nearest: 21 gives 126 / 256,
  // which rounds to 0 and radius 3, while 22 gives 132 / 256, which rounds to 1 and radius 4. An
  // explicit radius may be 3 to 9.
  const PassCase pass[] = {{0, -1, 0, 3},   {128, -1, 0, 6},  {256, -1, 0, 9},  {21, -1, 0, 3},   {22, -1, 0, 4},
                           {200, 3, 0, 3},  {200, 9, 0, 9},   {200, 2, -1, 0},  {200, 10, -1, 0}, {-1, 5, -1, 0},
                           {257, 5, -1, 0}, {100, -2, -1, 0}};
  for (const PassCase& c : pass) {
    SCOPED_TRACE(testing::Message() << c.strength << " " << c.radius);
    Horizontal h;
    Vertical v;
    for (Stage* s : {static_cast<Stage*>(&h), static_cast<Stage*>(&v)}) {
      // The starting radius 5 is not the wanted value of any accepted row, so a call that reports
      // success without storing anything fails below.
      EXPECT_EQ(s->GetRadius(), 5);
      // The passes do not check the third argument: 12345 is accepted here, while the pre-pass
      // refuses a sensitivity of 257.
      EXPECT_EQ(s->SetParam(c.strength, c.radius, 12345), c.status);
      EXPECT_EQ(s->GetRadius(), c.status == 0 ? c.want : 5);
    }
  }
  // A new pre-pass does not hold what SetParam(128, -1, -1) would resolve to. It starts at radius
  // 1 and sensitivity 128, where the automatic values for that strength are 2 and 256.
  Pre fresh;
  EXPECT_EQ(fresh.GetRadius(), 1);
  EXPECT_EQ(fresh.GetStrength(), 128);
  EXPECT_EQ(fresh.GetSensitivity(), 128);
}

TEST_F(QonEISFilterCromaNR, ColorAxisInvertsItsBasisOrStaysOff) {
  Horizontal s;
  EXPECT_FALSE(s.IsColorAxisOn());
  // The pairs span several orders of magnitude, so the inverse is also tried on badly balanced
  // bases.
  for (const auto& ab : {std::pair{0.5, 0.5}, std::pair{1.0, 1.0}, std::pair{0.3, 2.7}, std::pair{1e-3, 40.0},
                         std::pair{123.0, 0.01}}) {
    SCOPED_TRACE(testing::Message() << ab.first << " " << ab.second);
    ASSERT_EQ(s.SetColorAxis(ab.first, ab.second), 0);
    ASSERT_TRUE(s.IsColorAxisOn());
    double a, b;
    s.GetColorAxis(&a, &b);
    EXPECT_EQ(a, ab.first);
    EXPECT_EQ(b, ab.second);
    const double* m = s.GetBasis();
    const double* inv = s.GetInverseBasis();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double p = 0, q = 0;
        // Both products are formed, basis times inverse and inverse times basis, with the matrices
        // stored row by row. Checking both also catches an inverse stored transposed.
        for (int k = 0; k < 3; ++k) p += m[3 * i + k] * inv[3 * k + j], q += inv[3 * i + k] * m[3 * k + j];
        EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(q, i == j ? 1.0 : 0.0, 1e-12);
      }
    // The first basis column is the plane normal (a, ab, b), summing to 1.
    EXPECT_NEAR(m[0] + m[3] + m[6], 1.0, 1e-12);
    // The second over the first element of the normal is ab / a = b. For a = 0.3 and b = 2.7 the
    // normal is (0.3, 0.81, 2.7) / 3.81 and the ratio 2.7. The tolerance scales with b, which runs
    // from 0.01 to 40 here.
    EXPECT_NEAR(m[3] / m[0], ab.second, 1e-9 * ab.second);
  }
  // A value of 0 or less, or values whose basis cannot be formed.
  for (const auto& ab : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}, std::pair{-0.5, 0.5}, std::pair{0.5, -1.0},
                         std::pair{-1.0, -1.0}, std::pair{1e200, 1e200}, std::pair{double(NAN), 1.0}}) {
    SCOPED_TRACE(testing::Message() << ab.first << " " << ab.second);
    // The axis is switched on before each bad pair, so the off state seen afterwards comes from
    // that pair and not from the round before.
    ASSERT_EQ(s.SetColorAxis(0.5, 0.5), 0);
    // Unusable values are a way to switch the axis off, not an error: the call returns 0 and both
    // factors read back as -1.
    ASSERT_EQ(s.SetColorAxis(ab.first, ab.second), 0);
    EXPECT_FALSE(s.IsColorAxisOn());
    double a, b;
    s.GetColorAxis(&a, &b);
    EXPECT_EQ(a, -1.0);
    EXPECT_EQ(b, -1.0);
  }
}

// One 4021 pixel per entry of a line of nine; the pixel at 4 is looked at.
struct HCase {
  const char* what;
  _QONECNRPPIXEL centre;
  std::vector<std::pair<int32_t, std::array<uint16_t, 3>>> similar;  // offset, guide
  // Colour and then the threshold, which the horizontal pass hands on unchanged for the vertical
  // one.
  std::array<uint16_t, 4> want;
};

// With G = s0 + 2 s1 + s2 of the summed guides and Y the same sum of the pixel's own colour, the
// wanted values follow from d0 = (s0 - s1) * Y / G, d2 = (s2 - s1) * Y / G, h = (Y - d0 - d2) / 4
// and the output (h + d0, h, h + d2). For the second case G = 800 and Y = 8000 give d0 = 1000, d2
// = -1000, h = 2000.
TEST_F(QonEISFilterCromaNR, HorizontalPassTakesTheMeanChromaOfSimilarGuides) {
  const HCase cases[] = {
      {"threshold 0 passes", {{100, 200, 300}, {1, 2, 3}, 0}, {{1, {1, 2, 3}}}, {100, 200, 300, 0}},
      // Only its own guide (3 : 2 : 1) at the pixel's luminance 8000.
      {"no similar neighbour", {{1000, 2000, 3000}, {300, 200, 100}, 50}, {}, {3000, 2000, 1000, 50}},
      // Y = 40: 64 in the ratio (d0 = -8, d2 = 8), its own 40 in h = 10.
      {"dark", {{10, 5, 20}, {100, 200, 300}, 9}, {}, {2, 10, 18, 9}},
      // Y = 0, ratio 64: d2 = 64, h = -16 clamps to 0.
      {"clamped low", {{0, 0, 0}, {0, 0, 1000}, 9}, {}, {0, 0, 48, 9}},
      {"clamped high", {{65535, 65535, 65535}, {65535, 0, 0}, 9}, {}, {65535, 0, 0, 9}},
      // Distance 200 < 201 counts, 201 does not; offset 3 is inside the
      // radius, -4 outside. Sums (3100, 3000, 2900) of 3: d0 = 33, d2 = -33
      // (toward zero), h = 1000.
      {"similar ones counted",
       {{1000, 1000, 1000}, {1000, 1000, 1000}, 201},
       {{1, {1100, 1000, 900}}, {-1, {1201, 1000, 1000}}, {3, {1000, 1000, 1000}}, {-4, {1000, 1000, 1000}}},
       {1033, 1000, 967, 201}},
  };
  for (const HCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* src = new ArraySource(9, 2, kFormatCNRP, 14);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        // The filler guide lies far beyond every threshold in the table from each centre's guide,
        // so pixels not listed as similar cannot enter the sums.
        _QONECNRPPIXEL p = {{7, 7, 7}, {60000, 0, 60000}, 1};
        if (x == 4) p = c.centre;
        // Only the guide is replaced; the neighbour keeps threshold 1. A distance of 200 can
        // therefore count only if the threshold of the centre pixel decides, not that of the
        // neighbour.
        for (const auto& [dx, g] : c.similar)
          if (x == 4 + dx) std::memcpy(p.guide, g.data(), 6);
        std::memcpy(src->Pixel(x, y), &p, 14);
      }
    Linked<Horizontal> l(src);
    ASSERT_EQ(l.stage->SetParam(0, 3, 0), 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(l.stage, nullptr, &out), 0);
    const std::vector<uint16_t> w = Words(out);
    // The output has four words per pixel and nine pixels per row, so this reads pixel 4 of both
    // rows. Identical rows show that nothing carries over from one line to the next.
    for (int32_t y = 0; y < 2; ++y)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(w[(size_t(y) * 9 + 4) * 4 + k], c.want[k]) << "word " << k;
  }
}

// With the colour axis on, a uniform colour maps to itself through the
// basis and its inverse (both passes).
TEST_F(QonEISFilterCromaNR, ColorAxisKeepsAUniformColour) {
  for (const std::array<uint16_t, 3> c : {std::array<uint16_t, 3>{1000, 2000, 3000}, std::array<uint16_t, 3>{40000, 500, 9},
                                          std::array<uint16_t, 3>{777, 777, 777}}) {
    // Three rows are fewer than the default vertical radius of 5, so the window reaches past the
    // image at every row and the border handling takes part as well.
    auto* src = new ArraySource(12, 3, kFormatCNRP, 14);
    const _QONECNRPPIXEL p = {{c[0], c[1], c[2]}, {c[0], c[1], c[2]}, 100};
    for (int32_t i = 0; i < 36; ++i) std::memcpy(src->data_.data() + 14 * i, &p, 14);
    Linked<Horizontal> h(src);
    ASSERT_EQ(h.stage->SetColorAxis(0.5, 2.0), 0);
    ASSERT_TRUE(h.stage->IsColorAxisOn());
    auto* v = new Vertical();
    QonZObjRef hv(v);
    ASSERT_EQ(v->Connect(h.hold), 0);
    // The two passes get different axes on purpose: each has to undo its own basis, so the colour
    // must survive any pair.
    ASSERT_EQ(v->SetColorAxis(0.3, 0.7), 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(v, nullptr, &out), 0);
    const std::vector<uint16_t> w = Words(out);
    // Exact equality is asked, without a tolerance for the trip through the floating-point basis.
    // The vertical pass drops the threshold, so the words repeat every three.
    for (size_t i = 0; i < w.size(); ++i) ASSERT_EQ(w[i], c[i % 3]) << i;
  }
}

TEST_F(QonEISFilterCromaNR, VerticalPassLeavesPixelsWithoutSimilarNeighbours) {
  struct VCase {
    const char* what;
    // In this format there is no separate guide: the three colour words are both what is compared
    // and what is averaged, and the fourth is the threshold.
    std::array<uint16_t, 4> centre;
    std::vector<std::pair<int32_t, std::array<uint16_t, 3>>> similar;
    std::array<uint16_t, 3> want;
  };
  // In the last case the neighbour is at distance 2000 + 1000 + 0 = 3000, below 4000, so it
  // counts. G is 12000 and Y 4000, which makes d0 = 1000 * 4000 / 12000 = 333, d2 = -333 and h =
  // 1000.
  const VCase cases[] = {
      {"threshold 0", {100, 200, 300, 0}, {{1, {100, 200, 300}}}, {100, 200, 300}},
      {"no similar neighbour", {1000, 2000, 3000, 50}, {}, {1000, 2000, 3000}},
      {"similar ones counted",
       {1000, 1000, 1000, 201},
       {{1, {1100, 1000, 900}}, {-1, {1201, 1000, 1000}}, {3, {1000, 1000, 1000}}, {-4, {1000, 1000, 1000}}},
       {1033, 1000, 967}},
      // The neighbour alone gives the sums with the centre: (3000 + 1000,
      // 2000 + 1000, 1000 + 1000) of 2 at the luminance 4000.
      {"a neighbour's chroma", {1000, 1000, 1000, 4000}, {{2, {3000, 2000, 1000}}}, {1333, 1000, 667}},
  };
  for (const VCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* src = new ArraySource(2, 9, kFormatCNRH, 8);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 2; ++x) {
        std::array<uint16_t, 4> p = {60000, 0, 60000, 1};
        if (y == 4) p = c.centre;
        for (const auto& [dy, q] : c.similar)
          if (y == 4 + dy) std::memcpy(p.data(), q.data(), 6);
        std::memcpy(src->Pixel(x, y), p.data(), 8);
      }
    Linked<Vertical> l(src);
    // Radius 3 around row 4 covers rows 1 to 7, so the entry at offset -4 lies just outside and
    // must have no effect.
    ASSERT_EQ(l.stage->SetParam(0, 3, 0), 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(l.stage, nullptr, &out), 0);
    const std::vector<uint16_t> w = Words(out);
    for (int32_t x = 0; x < 2; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(w[(4 * 2 + size_t(x)) * 3 + k], c.want[k]) << "word " << k;
  }
}

// The three stages behind a source; each stage keeps its settings.
struct Chain3 {
  // These raw pointers are declared ahead of the references, so they are already set when the
  // constructor wraps them. They stay usable as long as the struct lives.
  Pre* preStage = new Pre();
  Horizontal* hStage = new Horizontal();
  Vertical* vStage = new Vertical();
  QonZObjRef source, pre, h, v;
  Chain3(ArraySource* src, int32_t strength, bool pipes = false, int32_t threads = 1, int32_t mode = 1)
      : source(src), pre(preStage), h(hStage), v(vStage) {
    QonZObjRef tail = source;
    // Connects a stage to the current tail and makes it the new tail. With pipes on, a
    // QonEISThread node goes behind every stage, the last one included.
    auto link = [&](QonEImageServerFilter* f, const QonZObjRef& ref) {
      EXPECT_EQ(f->Connect(tail), 0);
      tail = ref;
      if (pipes) {
        auto* t = new QonEISThread();
        QonZObjRef tr(t);
        EXPECT_EQ(t->Connect(tail), 0);
        tail = tr;
      }
    };
    for (Stage* s : {static_cast<Stage*>(preStage), static_cast<Stage*>(hStage),
                                   static_cast<Stage*>(vStage)}) {
      // The -1 arguments leave radius and sensitivity to each stage's automatic choice, so one
      // strength yields different radii in the pre-pass and in the passes.
      EXPECT_EQ(s->SetParam(strength, -1, -1), 0);
      s->SetColorAxis(-1.0, -1.0);
      s->SetThreadCount(threads, nullptr);
      s->SetSplitMode(mode);
    }
    link(preStage, pre);
    link(hStage, h);
    link(vStage, v);
    // The node to pull for the whole chain: the vertical stage itself, or the pipelining node
    // behind it. Pulling pre, h or v instead reads the chain up to that stage.
    end = tail;
  }
  QonZObjRef end;
};

// Equal channels make both chroma differences zero and h = Y / 4, which is the grey itself. The
// ends matter most: for 0 every sum is zero, leaving a ratio no divisor, and for 65535 the
// luminance is 262140, beyond a 16-bit word.
TEST_F(QonEISFilterCromaNR, UniformGreyStaysAsItIs) {
  for (uint16_t g : {uint16_t{0}, uint16_t{10}, uint16_t{1000}, uint16_t{4095}, uint16_t{65535}}) {
    for (int32_t strength : {1, 128, 256}) {
      SCOPED_TRACE(testing::Message() << g << " at " << strength);
      std::vector<uint16_t> grey(size_t(20) * 12 * 3, g);
      Chain3 c(new ArraySource(grey, 20, 12, 48), strength);
      std::vector<uint8_t> out;
      ASSERT_EQ(PullRect(qontest::Node(c.end), nullptr, &out), 0);
      EXPECT_TRUE(Words(out) == grey);
    }
  }
}

// The pre-pass of every source format against the per-pixel sums over the
// box, in every split.
TEST_F(QonEISFilterCromaNR, PrepassMatchesTheDirectBoxOfEverySourceFormat) {
  std::mt19937 rng(7);
  // A width of 41 is no multiple of 8 or 16, so a kernel working on groups of pixels must also
  // finish a remainder.
  const int32_t w = 41, h = 7;
  struct Fmt {
    int32_t format, bpp;
  };
  for (const Fmt f : {Fmt{24, 3}, Fmt{32, 4}, Fmt{48, 6}, Fmt{64, 8}, Fmt{4010, 14}}) {
    auto* src = new ArraySource(w, h, f.format, f.bpp);
    for (auto& b : src->data_) b = uint8_t(rng());
    // Unequal levels show that the reference level is their truncated mean: 759 / 3 = 253 here,
    // and 114535 / 3 = 38178 for the wider formats.
    if (f.format == 24 || f.format == 32) src->level[0] = 255, src->level[1] = 250, src->level[2] = 254;
    else src->level[0] = 65535, src->level[1] = 40000, src->level[2] = 9000;
    QonZObjRef s(src);
    // Reads one channel with coordinates outside the image reflected back in. Pixels of up to four
    // bytes hold a byte per channel; the others hold words with the low byte first.
    auto sample = [&](int32_t x, int32_t y, int32_t c) -> int32_t {
      const uint8_t* p = src->Pixel(qontest::ReflectIndex(x, w), qontest::ReflectIndex(y, h));
      if (f.bpp <= 4) return p[c];
      return p[2 * c] | p[2 * c + 1] << 8;
    };
    const int32_t level = (src->level[0] + src->level[1] + src->level[2]) / 3;
    for (const auto& set : {std::array{128, -1, -1}, std::array{0, 1, 0}, std::array{0, 2, 200}, std::array{256, 1, 0},
                            std::array{40, 2, 77}}) {
      // On one thread in every form of the line kernel.
      for (int32_t threads : {1, 2})
        for (int32_t mode : {0, 1, 2}) {
          // On one thread the mode counter doubles as the lane form, so forms 0, 1 and 2 are all
          // held against the direct sums. With two threads the best form runs under each split.
          const int32_t form = threads == 1 ? mode : Pre::BestLaneForm();
          SCOPED_TRACE(testing::Message() << "format " << f.format << " set " << set[0] << "," << set[1] << ","
                                          << set[2] << " threads " << threads << " mode " << mode << " form " << form);
          auto* pre = new Pre();
          QonZObjRef hold(pre);
          pre->SetLaneForm(form);
          ASSERT_EQ(pre->Connect(s), 0);
          ASSERT_EQ(pre->SetParam(set[0], set[1], set[2]), 0);
          pre->SetThreadCount(threads, nullptr);
          pre->SetSplitMode(mode);
          std::vector<uint8_t> out;
          ASSERT_EQ(PullRect(pre, nullptr, &out), 0);
          EXPECT_EQ(pre->GetReferenceLevel(), level);
          const std::vector<uint16_t> got = Words(out);
          const int32_t r = pre->GetRadius(), area = (2 * r + 1) * (2 * r + 1);
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              // The weight of the box mean in 256ths. Format 4010 adds a share of the pixel's byte
              // 7: with value 100, sensitivity 77 and strength 40 that is 100 * 77 / 256 = 30,
              // plus 40, so 70.
              int32_t wgt = std::min(pre->GetStrength(), 256);
              if (f.format == 4010)
                wgt = std::min(256, src->Pixel(x, y)[7] * pre->GetSensitivity() / 256 + pre->GetStrength());
              const uint16_t* o = &got[(size_t(y) * w + x) * 7];
              for (int c = 0; c < 3; ++c) {
                const int32_t v = sample(x, y, c);
                int32_t sum = 0;
                for (int32_t dy = -r; dy <= r; ++dy)
                  for (int32_t dx = -r; dx <= r; ++dx) sum += sample(x + dx, y + dy, c);
                const int32_t mean = sum / area;
                // Blends the mean into the pixel's own value, truncating. Weight 70 with mean 1000
                // and value 2000 gives (70000 + 372000) / 256 = 1726. The two ends take the value
                // or the mean directly.
                const int32_t guide = wgt < 1 ? v : (wgt >= 256 ? mean : (mean * wgt + v * (256 - wgt)) / 256);
                ASSERT_EQ(o[c], v) << x << "," << y;
                ASSERT_EQ(o[3 + c], guide) << x << "," << y << " c" << c;
              }
              // The threshold for the later passes is a sixteenth of the weighted level: level
              // 38178 at weight 128 gives 19089 / 16 = 1193. Weight 0 gives 0, which makes the
              // passes leave the pixel alone.
              ASSERT_EQ(o[6], wgt < 1 ? 0 : level * wgt / 256 / 16) << x << "," << y;
            }
        }
    }
  }
}

// The horizontal pass gives the same bytes in every form of its line kernel
// (pixel by pixel, 128 and 256 bits), on one and two threads, over random
// guides and thresholds (0, small and the whole range), colours at the
// word's ends and every radius.
TEST_F(QonEISFilterCromaNR, HorizontalFormsGiveTheSameBytes) {
  std::mt19937 rng(4021);
  for (int round = 0; round < 14; ++round) {
    SCOPED_TRACE(round);
    const int32_t w = 8 + int32_t(rng() % 120), h = 2;
    auto* src = new ArraySource(w, h, kFormatCNRP, 14);
    QonZObjRef s(src);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint16_t q[7];
        const uint16_t base = uint16_t(rng());
        // About a quarter of the words sit at 0 or 65535, where signed or saturating vector
        // arithmetic would differ first. The rest lie within 1000 of the pixel's base, wrapping
        // around the word.
        for (int c = 0; c < 6; ++c)
          q[c] = rng() % 4 == 0 ? (rng() % 2 ? 65535 : 0) : uint16_t(base + int32_t(rng() % 2000) - 1000);
        const uint32_t pick = rng() % 4;
        q[6] = uint16_t(pick == 0 ? 0 : (pick == 1 ? rng() : rng() % 3000));
        std::memcpy(src->Pixel(x, y), q, 14);
      }
    // Fourteen rounds go through radius 3 to 9 twice. The second pass falls on rounds of the other
    // parity, so each radius meets both split modes.
    const int32_t radius = 3 + round % 7;
    std::vector<uint8_t> want;
    for (int32_t threads : {1, 2})
      for (int32_t form = 0; form <= Stage::BestLaneForm(); ++form) {
        auto* hs = new Horizontal();
        QonZObjRef hold(hs);
        ASSERT_EQ(hs->SetParam(128, radius, 0), 0);
        hs->SetLaneForm(form);
        hs->SetThreadCount(threads, nullptr);
        hs->SetSplitMode(round % 2 ? QonEThread::LEFT_RIGHT : QonEThread::MTDA_SIMPLE);
        ASSERT_EQ(hs->Connect(s), 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(PullRect(hs, nullptr, &out), 0);
        // The first run, one thread in form 0, becomes the reference; every later run of the round
        // is compared with it.
        if (want.empty()) want = out;
        ASSERT_EQ(out, want) << "threads " << threads << " form " << form;
      }
  }
}

// Luminance c0 + 2 c1 + c2 of each pass's output against its centre's, and
// the square-window form on the same data.
TEST_F(QonEISFilterCromaNR, PassesKeepTheLuminanceOfTheirCentre) {
  std::mt19937 rng(11);
  const int32_t w = 64, h = 24;
  std::vector<uint16_t> px(size_t(w) * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    // Colours stay between 2000 and 24998, well away from the ends of the word, so that clamping
    // is not what moves the luminance.
    const int32_t base = 2000 + int32_t(rng() % 20000);
    for (int c = 0; c < 3; ++c) px[i + c] = uint16_t(base + int32_t(rng() % 3000));
  }
  auto* src = new ArraySource(px, w, h, 48);
  src->level[0] = src->level[1] = src->level[2] = 65535;
  QonZObjRef s(src);
  for (int32_t strength : {64, 128, 256}) {
    SCOPED_TRACE(strength);
    auto* pre = new Pre();
    QonZObjRef hp(pre);
    ASSERT_EQ(pre->Connect(s), 0);
    ASSERT_EQ(pre->SetParam(strength, -1, -1), 0);
    std::vector<uint8_t> preBytes, hBytes, vBytes, sqBytes;
    ASSERT_EQ(PullRect(pre, nullptr, &preBytes), 0);
    auto* hs = new Horizontal();
    QonZObjRef hh(hs);
    ASSERT_EQ(hs->Connect(hp), 0);
    ASSERT_EQ(hs->SetParam(strength, -1, -1), 0);
    ASSERT_EQ(PullRect(hs, nullptr, &hBytes), 0);
    auto* vs = new Vertical();
    QonZObjRef hv(vs);
    ASSERT_EQ(vs->Connect(hh), 0);
    ASSERT_EQ(vs->SetParam(strength, -1, -1), 0);
    ASSERT_EQ(PullRect(vs, nullptr, &vBytes), 0);
    auto* sq = new Square();
    QonZObjRef hq(sq);
    ASSERT_EQ(sq->Connect(hp), 0);
    ASSERT_EQ(sq->SetParam(strength, 3, 0), 0);
    ASSERT_EQ(PullRect(sq, nullptr, &sqBytes), 0);
    const std::vector<uint16_t> p = Words(preBytes), hw = Words(hBytes), vw = Words(vBytes), sw = Words(sqBytes);
    // The output (h + d0, h, h + d2) has luminance 4h + d0 + d2. Since h comes from an integer
    // division by 4, up to 3 is lost, which is the tolerance used below.
    auto lum = [](const uint16_t* c) { return int32_t{c[0]} + 2 * c[1] + c[2]; };
    int32_t changed = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      const uint16_t* centre = &p[7 * i];
      EXPECT_LE(std::abs(lum(&hw[4 * i]) - lum(centre)), 3) << i;
      EXPECT_LE(std::abs(lum(&vw[3 * i]) - lum(&hw[4 * i])), 3) << i;
      // The square window reads the pre-pass directly, so it is measured against the pre-pass
      // colour and not against the horizontal result.
      EXPECT_LE(std::abs(lum(&sw[3 * i]) - lum(centre)), 3) << i;
      changed += std::memcmp(&vw[3 * i], centre, 6) != 0;
    }
    // A chain that copied its input would pass all the luminance checks above; this one requires
    // more than half the pixels to differ.
    EXPECT_GT(changed, w * h / 2);  // the colour did change
  }
}

// Chroma-only noise on the test scene (the luminance of every pixel kept):
// strength 128 at least halves the deviation of c0 - c1 and c2 - c1 in a
// flat part of the background and keeps the discs' edges in place.
TEST_F(QonEISFilterCromaNR, HalvesChromaNoiseOfTheSceneAndKeepsDiscEdges) {
  const int32_t w = 600, h = 400;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  auto clean48 = [&](int32_t x, int32_t y, int32_t c) { return int32_t(scene.At(x, y, 2 - c)); };  // blue first
  std::vector<uint16_t> noisy(size_t(w) * h * 3);
  std::mt19937 rng(0x5EED);
  std::normal_distribution<double> n(0.0, 40.0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Both offsets are rounded to even numbers so that (a + b) / 2 is exact. With a = 30 and b =
      // -10 the channels move by +30, -10 and -10, and 30 - 20 - 10 = 0 keeps the luminance.
      const int32_t a = 2 * int32_t(std::lround(n(rng) / 2)), b = 2 * int32_t(std::lround(n(rng) / 2));
      uint16_t* p = &noisy[(size_t(y) * w + x) * 3];
      // c0 + a, c2 + b, c1 - (a + b) / 2: c0 + 2 c1 + c2 unchanged.
      p[0] = uint16_t(std::clamp(clean48(x, y, 0) + a, 0, 65535));
      p[1] = uint16_t(std::clamp(clean48(x, y, 1) - (a + b) / 2, 0, 65535));
      p[2] = uint16_t(std::clamp(clean48(x, y, 2) + b, 0, 65535));
    }
  Chain3 c(new ArraySource(noisy, w, h, 48), 128);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(PullRect(qontest::Node(c.end), nullptr, &bytes), 0);
  const std::vector<uint16_t> out = Words(bytes);

  auto deviation = [&](const uint16_t* img, int32_t ca) {
    // Against the clean scene's own chroma, in the background's flat top
    // left (a gentle gradient, no feature within 20 pixels).
    double s = 0, s2 = 0;
    int32_t k = 0;
    for (int32_t y = 20; y < 100; ++y)
      for (int32_t x = 20; x < 150; ++x) {
        const uint16_t* p = img + (size_t(y) * w + x) * 3;
        const double d = (double(p[ca]) - p[1]) - (clean48(x, y, ca) - clean48(x, y, 1));
        s += d, s2 += d * d, ++k;
      }
    // Standard deviation as the root of mean square minus squared mean, so a constant colour shift
    // does not count as noise.
    return std::sqrt(s2 / k - (s / k) * (s / k));
  };
  for (int32_t ca : {0, 2}) {
    const double before = deviation(noisy.data(), ca), after = deviation(out.data(), ca);
    SCOPED_TRACE(testing::Message() << "c" << ca << " " << before << " -> " << after);
    EXPECT_LT(after, before / 2);
  }

  // Chroma profiles along the disc centres' line, averaged over five lines:
  // the half-way crossing of each edge against the clean scene's.
  const int32_t yc = int32_t(0.22 * h), radius = int32_t(0.07 * std::min(w, h));
  for (double fx : {0.58, 0.72, 0.86}) {
    const int32_t xc = int32_t(fx * w);
    for (int32_t ca : {0, 2}) {
      auto profile = [&](auto&& value, int32_t x) {
        double s = 0;
        for (int32_t y = yc - 2; y <= yc + 2; ++y) s += value(x, y);
        return s / 5;
      };
      auto cleanChroma = [&](int32_t x, int32_t y) { return double(clean48(x, y, ca) - clean48(x, y, 1)); };
      auto outChroma = [&](int32_t x, int32_t y) {
        const uint16_t* p = &out[(size_t(y) * w + x) * 3];
        return double(p[ca]) - p[1];
      };
      for (int32_t side : {-1, 1}) {
        const double inside = profile(cleanChroma, xc), outside = profile(cleanChroma, xc + side * (radius + 8));
        if (std::fabs(inside - outside) < 200) continue;  // no chroma edge in this channel
        const double mid = (inside + outside) / 2;
        auto crossing = [&](auto&& value) {
          for (int32_t x = xc; x != xc + side * (radius + 8); x += side) {
            const double a = profile(value, x) - mid, b = profile(value, x + side) - mid;
            // Interpolates between two neighbouring pixels on opposite sides of the half-way
            // value. With a = 60 and b = -40 the crossing lies 0.6 of a pixel from x. Opposite
            // signs keep a - b from being zero.
            if ((a >= 0) != (b >= 0)) return x + side * a / (a - b);
          }
          // Marks a profile that never crosses. The clean scene is checked for it explicitly; a
          // lost edge in the output fails the distance check instead.
          return -1e9;
        };
        const double want = crossing(cleanChroma), got = crossing(outChroma);
        SCOPED_TRACE(testing::Message() << "disc " << fx << " c" << ca << " side " << side);
        EXPECT_GT(want, -1e8);
        EXPECT_LE(std::fabs(got - want), 1.0) << want << " " << got;
      }
    }
  }
}

// The three stages on MV1x data give the same bytes with one, two and more
// threads in every split, with pipelining nodes between them or without.
TEST_F(QonEISFilterCromaNRThread, SameBytesWithEverySplitAndPipeline) {
  std::mt19937 rng(3);
  // Width 9 leaves seven threads hardly a pixel each, which tries the narrowest splits; 1001 gives
  // uneven strips of ordinary size.
  for (const int32_t w : {9, 1001}) {
    const int32_t h = 12;
    auto make = [&] {
      auto* src = new ArraySource(w, h, kFormatMV1x, 14);
      // Seeded by the width alone, so every call builds the same bytes and each chain can own a
      // fresh source.
      std::mt19937 r2{uint32_t(w)};
      for (size_t i = 0; i < src->data_.size(); ++i) src->data_[i] = uint8_t(r2());
      for (size_t i = 0; i < src->data_.size(); i += 14)
        for (int c = 0; c < 3; ++c) src->data_[i + 2 * c + 1] &= 0x1F;  // 13-bit colour
      src->level[0] = src->level[1] = src->level[2] = 8191;
      return src;
    };
    for (int32_t strength : {40, 128, 256}) {
      SCOPED_TRACE(testing::Message() << "width " << w << " strength " << strength);
      std::vector<uint8_t> ref[3];
      {
        // The references come from one thread without pipelining nodes, one for each stage, and
        // this chain is gone before the others are built.
        Chain3 c(make(), strength);
        ASSERT_EQ(PullRect(qontest::Node(c.pre), nullptr, &ref[0]), 0);
        ASSERT_EQ(PullRect(qontest::Node(c.h), nullptr, &ref[1]), 0);
        ASSERT_EQ(PullRect(qontest::Node(c.v), nullptr, &ref[2]), 0);
      }
      for (int32_t threads : {1, 2, 3, 7})
        for (int32_t mode : {0, 1, 2})
          for (bool pipes : {false, true}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << " mode " << mode << " pipes " << pipes);
            Chain3 c(make(), strength, pipes, threads, mode);
            // MTDA_SIMPLE splits in two whatever the count.
            EXPECT_EQ(c.hStage->GetThreadCount(), mode == 2 ? std::min(threads, 2) : threads);
            std::vector<uint8_t> got;
            ASSERT_EQ(PullRect(qontest::Node(c.end), nullptr, &got), 0);
            ASSERT_TRUE(got == ref[2]);
            // The inner stages are pulled again from the same chain after its end was read, so a
            // difference is traced to the stage that causes it, and reading a stage a second time
            // is covered too.
            ASSERT_EQ(PullRect(qontest::Node(c.h), nullptr, &got), 0);
            ASSERT_TRUE(got == ref[1]);
            ASSERT_EQ(PullRect(qontest::Node(c.pre), nullptr, &got), 0);
            ASSERT_TRUE(got == ref[0]);
          }
    }
    (void)rng;
  }
}

}  // namespace
