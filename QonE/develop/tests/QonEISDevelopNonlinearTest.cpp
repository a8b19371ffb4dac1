// The tone stage: tables from black levels and gains, the normalise rule,
// linearisation composition, the channel of each raw sample from the
// layout code, the 48 and 4010 walks, and the highlight repair.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DevelopTestNodes.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopNonlinear.h"

namespace {

using qontest::ArraySource;
using qontest::Node;
using qontest::PullRect;
using Stage = ::QonEISDevelopNonlinear;

// Runs small sources through the tone stage and checks its curves, lookup tables, level reports
// and output samples. Make links a source to a stage; a test then sets curves directly or through
// SetParam, and opens a rectangle to inspect the tables or pulls the pixels. Channels are ordered
// blue, green, red in curves, tables, levels and colour words alike. The repair arithmetic is
// checked first on bare pixels, then through the stage.
class QonEISDevelopNonlinear : public ::testing::Test {};

// A straight line through the origin acts as a plain gain: Line(0.5) turns sample 1000 into 500.
QonZSplineCurve Line(double y1) {
  QonZSplineCurve c;
  const QonZVector2 p[2] = {{0, 0}, {1, y1}};
  c.SetPoints(p, 2, false);
  return c;
}

// `end` holds the reference to the stage; the two plain pointers let a test change the stage or
// the source after linking.
struct Chain {
  QonZObjRef end;
  Stage* stage;
  ArraySource* src;
};

Chain Make(ArraySource* src) {
  Chain c{QonZObjRef(), new Stage(), src};
  QonZObjRef s(src);
  c.end = QonZObjRef(c.stage);
  EXPECT_EQ(c.stage->Connect(s), 0);
  return c;
}

TEST_F(QonEISDevelopNonlinear, BlackLevelAndGainTables) {
  Chain c = Make(new ArraySource(8, 2, 48, 6));
  // Empty curves: identity tables, lines unchanged.
  for (size_t i = 0; i < c.src->data_.size(); ++i) c.src->data_[i] = uint8_t(i * 37);
  // Masking both bytes limits a sample to 0x0F0F = 3855, within the 4096 table entries, so an
  // identity table can return it unchanged.
  for (auto& b : c.src->data_) b &= 0x0F;  // samples stay below 4096
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(Node(c.end), nullptr, &out), 0);
  EXPECT_EQ(out, c.src->data_);

  // Black 0.0625 lies at 0.0625 * 4095 = 255.94, so entry 255 is still 0 and entry 4095 becomes
  // 3839.06, truncated to 3839.
  ASSERT_EQ(c.stage->SetParam(0.0625, 0.0625, 0.0625, 1, 1, 1, 0, nullptr), 0);
  ASSERT_EQ(c.stage->BeginRect(nullptr, nullptr), 0);
  for (int32_t ch = 0; ch < 3; ++ch) {
    const QonZBuffer<uint16_t>& t = c.stage->GetTable(ch);
    ASSERT_EQ(t.GetCount(), 4096);
    EXPECT_EQ(t.GetData()[255], 0);
    EXPECT_EQ(t.GetData()[4095], 3839);
  }
  c.stage->EndRect();
  uint16_t level[4];
  c.stage->GetMaxPixel(level);
  EXPECT_EQ(level[0], 3839);
  EXPECT_EQ(level[2], 3839);
  EXPECT_EQ(level[3], 65535);

  // Normalise: k = gain / (1 - the largest black level).
  ASSERT_EQ(c.stage->SetParam(0.1, 0.05, 0.02, 2.0, 1.5, 1.0, 1, nullptr), 0);
  // The largest black level is 0.1, so k = 1 / 0.9 = 1.111. Gains are passed in the order red,
  // blue, green, giving slopes of 2.222, 1.667 and 1.111.
  const double k = 1 / 0.9;
  EXPECT_NEAR(c.stage->GetCurve(Stage::kGreen).GetPoints()[2].y, k, 1e-12);
  EXPECT_NEAR(c.stage->GetCurve(Stage::kRed).GetPoints()[2].y, 2.0 * k, 1e-12);
  EXPECT_NEAR(c.stage->GetCurve(Stage::kBlue).GetPoints()[2].y, 1.5 * k, 1e-12);
  EXPECT_NEAR(c.stage->GetCurve(Stage::kRed).EvaluateLinear(0.6, false), (0.6 - 0.1) * 2 * k, 1e-12);
  // A largest black level of 1 would divide by zero: refused, curves kept.
  EXPECT_EQ(c.stage->SetParam(1.0, 0.05, 0.02, 1, 1, 1, 1, nullptr), -1);
  // The largest of the three levels decides, so 1.5 in second place is refused as well.
  EXPECT_EQ(c.stage->SetParam(0.1, 1.5, 0.02, 1, 1, 1, 1, nullptr), -1);
  EXPECT_NEAR(c.stage->GetCurve(Stage::kRed).GetPoints()[2].y, 2.0 * k, 1e-12);
}

TEST_F(QonEISDevelopNonlinear, UnusableValuesGiveZeroEntries) {
  Chain c = Make(new ArraySource(4, 2, 48, 6));
  const QonZSplineCurve inf = Line(std::numeric_limits<double>::infinity());
  const QonZSplineCurve neg = Line(-1.0);
  c.stage->SetCurves(&inf, &neg, nullptr);
  // A table has one entry more than its channel's level: 4095 gives 4096 entries, 0 gives a single
  // one.
  c.src->level[2] = 0;  // red level 0: the table {0}
  ASSERT_EQ(c.stage->BeginRect(nullptr, nullptr), 0);
  for (int32_t i = 1; i <= 4095; i += 1000) {
    EXPECT_EQ(c.stage->GetTable(Stage::kGreen).GetData()[i], 0);
  }
  // Infinite (and, at 0, undefined) curve values give 0.
  EXPECT_EQ(c.stage->GetTable(Stage::kBlue).GetData()[0], 0);
  EXPECT_EQ(c.stage->GetTable(Stage::kBlue).GetData()[4095], 0);
  ASSERT_EQ(c.stage->GetTable(Stage::kRed).GetCount(), 1);
  EXPECT_EQ(c.stage->GetTable(Stage::kRed).GetData()[0], 0);
  c.stage->EndRect();
}

TEST_F(QonEISDevelopNonlinear, RawSamplesTakeTheChannelOfTheirPhase) {
  // Distinct curves show which table each sample went through.
  for (int32_t code : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(code);
    // Every sample is 1000, so the output value alone tells which curve was used.
    auto* src = new ArraySource(9, 7, 17, 2, code);
    for (int32_t i = 0; i < 63; ++i) {
      const uint16_t v = 1000;
      std::memcpy(src->data_.data() + 2 * i, &v, 2);
    }
    Chain c = Make(src);
    const QonZSplineCurve b = Line(0.25), g = Line(0.5), r = Line(2.0);
    c.stage->SetCurves(&b, &g, &r);
    // The odd origin and the skipped lines would expose a phase counted from the rectangle or from
    // the lines served instead of from source coordinates.
    const QonZRect rect(1, 1, 8, 7);
    const std::vector<bool> skip = {false, true, false, false, true, false};
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(Node(c.end), &rect, &out, &skip), 0);
    const auto* w = reinterpret_cast<const uint16_t*>(out.data());
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
      if (skip[y - rect.top]) continue;
      for (int32_t x = rect.left; x < rect.right; ++x) {
        const int32_t phase = QonEDevelopPhase(code, x, y);
        // Phase 0 is red (gain 2, 2000), phase 3 blue (gain 0.25, 250), phases 1 and 2 green
        // (500). Code 5 gives none of these, so its samples must stay 1000.
        const uint16_t expect = phase < 0 || phase > 3 ? 1000 : (phase == 0 ? 2000 : phase == 3 ? 250 : 500);
        ASSERT_EQ(w[(y - rect.top) * rect.Width() + (x - rect.left)], expect) << x << "," << y;
      }
    }
  }
}

TEST_F(QonEISDevelopNonlinear, LinearisationThenBlackAndGainEqualsBothInTurn) {
  QonZSplineCurve lin[3];
  const QonZVector2 pb[4] = {{0, 0}, {0.2, 0.3}, {0.7, 0.8}, {1, 1}};
  const QonZVector2 pg[3] = {{0, 0}, {0.5, 0.4}, {1, 1}};
  lin[0].SetPoints(pb, 4, false);
  lin[1].SetPoints(pg, 3, false);  // red keeps no linearisation
  auto source = [] {
    auto* s = new ArraySource(64, 4, 48, 6);
    auto* w = reinterpret_cast<uint16_t*>(s->data_.data());
    // 97 has no common factor with 4096, so the 768 samples are all different and spread over the
    // whole range.
    for (int32_t i = 0; i < 64 * 4 * 3; ++i) w[i] = uint16_t((i * 97) % 4096);
    return s;
  };
  Chain one = Make(source());
  ASSERT_EQ(one.stage->SetParam(0.05, 0.04, 0.03, 1.8, 1.4, 1.1, 0, lin), 0);
  // The reference chain has two stages: the first only linearises, the second applies black level
  // and gain to its output.
  Chain first = Make(source());
  first.stage->SetCurves(&lin[0], &lin[1], nullptr);
  auto* second = new Stage();
  QonZObjRef secondRef(second);
  ASSERT_EQ(second->Connect(first.end), 0);
  ASSERT_EQ(second->SetParam(0.05, 0.04, 0.03, 1.8, 1.4, 1.1, 0, nullptr), 0);
  // The composed curve is the two applied in turn.
  for (double x = 0; x <= 1.0; x += 1.0 / 512)
    for (int32_t ch = 0; ch < 3; ++ch) {
      // The linearisation has to be the inner curve, as black levels apply to linearised values.
      // The step of 1/512 is exact in binary, so x reaches 1.0 itself.
      const double inTurn = second->GetCurve(ch).EvaluateLinear(first.stage->GetCurve(ch).EvaluateLinear(x, false), false);
      ASSERT_NEAR(one.stage->GetCurve(ch).EvaluateLinear(x, false), inTurn, 1e-9) << x << " " << ch;
    }
  std::vector<uint8_t> a, b;
  ASSERT_EQ(PullRect(Node(one.end), nullptr, &a), 0);
  ASSERT_EQ(PullRect(second, nullptr, &b), 0);
  ASSERT_EQ(a.size(), b.size());
  const auto* wa = reinterpret_cast<const uint16_t*>(a.data());
  const auto* wb = reinterpret_cast<const uint16_t*>(b.data());
  // Two stages truncate twice: within one level (gains above 1 make it two).
  for (size_t i = 0; i < a.size() / 2; ++i) ASSERT_NEAR(wa[i], wb[i], 2) << i;
}

TEST_F(QonEISDevelopNonlinear, FormatsAndRefusal) {
  Stage* stage = new Stage();
  QonZObjRef hold(stage);
  QonZObjRef wrong(new ArraySource(4, 4, 24, 3));
  EXPECT_EQ(stage->Connect(wrong), -1);
  auto* src = new ArraySource(3, 2, kFormatMV1x, 14);
  for (size_t i = 0; i < src->data_.size(); ++i) src->data_[i] = uint8_t(i + 1);
  QonZObjRef s(src);
  ASSERT_EQ(stage->Connect(s), 0);
  const QonZSplineCurve half = Line(0.5);
  stage->SetCurves(&half, &half, &half);
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(stage, nullptr, &out), 0);
  for (int32_t p = 0; p < 6; ++p) {
    const uint8_t* in = src->data_.data() + 14 * p;
    const uint8_t* o = out.data() + 14 * p;
    for (int32_t k = 0; k < 3; ++k) {
      uint16_t v, r;
      std::memcpy(&v, in + 2 * k, 2);
      std::memcpy(&r, o + 2 * k, 2);
      // Samples above the level use the last table entry. On a little-endian machine the second
      // pixel starts with bytes 15 and 16, which is 4111, limited to 4095 and halved to 2047.
      EXPECT_EQ(r, std::min<uint16_t>(v, 4095) / 2);
    }
    EXPECT_EQ(0, std::memcmp(in + 6, o + 6, 8)) << p;  // analysis bytes untouched
  }
  // Changing the format after linking tests the check in BeginRect, separate from the one in
  // Connect.
  src->format_ = 24;
  EXPECT_EQ(stage->BeginRect(nullptr, nullptr), -1);
  EXPECT_EQ(stage->GetClassId(), 471);
}

TEST_F(QonEISDevelopNonlinear, HighlightRepair) {
  struct Case {
    uint16_t in[3];
    int32_t L, a, b, c;
    uint16_t out[3];
  };
  // In the last case the sum is kept but for truncation, 106535 against 106534: each word's
  // distance from the mean 35511.67 shrinks by the same factor, about 0.1495, which brings the
  // largest down to 40000.
  const Case cases[] = {
      // Only blue above: redistributed, then limited to L.
      {{4000, 3000, 2500}, 3000, 256, 256, 0, {3000, 3000, 3000}},
      // Boost 16 with all three above: grey at the integer mean.
      {{5000, 4500, 4201}, 4000, 256, 256, 16, {4567, 4567, 4567}},
      // All above without boost: all L.
      {{5000, 4500, 4201}, 4000, 0, 0, 0, {4000, 4000, 4000}},
      // None above: unchanged.
      {{100, 200, 300}, 4000, 256, 256, 0, {100, 200, 300}},
      // 16-bit levels: the products pass 32 bits.
      {{65535, 40000, 1000}, 40000, 256, 256, 0, {40000, 36182, 30352}},
  };
  for (const Case& k : cases) {
    // RepairPixel changes the words in place, so it works on a copy of the case.
    uint16_t w[3] = {k.in[0], k.in[1], k.in[2]};
    Stage::RepairPixel(w, k.L, k.a, k.b, k.c);
    EXPECT_EQ(w[0], k.out[0]) << k.in[0];
    EXPECT_EQ(w[1], k.out[1]) << k.in[0];
    EXPECT_EQ(w[2], k.out[2]) << k.in[0];
  }

  // Through the stage: a blue gain lifts blue past the common level.
  auto* src = new ArraySource(1, 1, 48, 6);
  // Blue 3000 becomes about 4500 with gain 1.5, above the common level 4095, while green and red
  // stay below it.
  const uint16_t px[3] = {3000, 4000, 1000};
  std::memcpy(src->data_.data(), px, 6);
  Chain c = Make(src);
  const QonZSplineCurve up = Line(1.5);
  c.stage->SetCurves(&up, nullptr, nullptr);
  // 256 is the largest value accepted here; a refused call leaves the repair off.
  EXPECT_EQ(c.stage->SetHighlight(257, 0, 0), -1);
  EXPECT_FALSE(c.stage->IsHighlightRepairOn());
  ASSERT_EQ(c.stage->SetHighlight(256, 256, 0), 0);
  uint16_t level[4];
  c.stage->GetMaxPixel(level);
  EXPECT_EQ(level[0], 4095);  // the smallest of 6142, 4095, 4095
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(Node(c.end), nullptr, &out), 0);
  // Blue is taken from the stage's own table, which is not limited to the common level, so the
  // expected pixel does not depend on how 4500 was rounded.
  uint16_t w[3] = {c.stage->GetTable(Stage::kBlue).GetData()[3000], 4000, 1000};
  EXPECT_GT(w[0], 4095);
  Stage::RepairPixel(w, 4095, 256, 256, 0);
  uint16_t got[3];
  std::memcpy(got, out.data(), 6);
  EXPECT_EQ(got[0], w[0]);
  EXPECT_EQ(got[1], w[1]);
  EXPECT_EQ(got[2], w[2]);
  EXPECT_LE(got[0], 4095);
  // A first value of -1 is accepted and switches the repair off, whatever the last value is here.
  ASSERT_EQ(c.stage->SetHighlight(-1, 0, 5), 0);
  EXPECT_FALSE(c.stage->IsHighlightRepairOn());
}

}  // namespace
