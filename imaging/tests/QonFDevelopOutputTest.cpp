// The finished lines of the develop pipeline: highlight repair, output
// curves, the 8- and 16-bit encodings and the inspection views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/QonFDevelop.h"
#include "imaging/tests/QonFDevelopTestSupport.h"

namespace {

using developtest::Geometry;
using developtest::MosaicFeed;
using developtest::PlainParam;
using C = QonFDevelopStageClass;

struct Px {
  uint16_t c0, c1, c2;
};

TEST(QonFDevelopOutput, HighlightsOfTheWorkedCases) {
  struct Case {
    const char* what;
    bool scaled;
    int32_t gain, compress;
    Px in, want;
  };
  const Case cases[] = {
      {"scaled, at white", true, 0, 256, {4087, 4087, 4087}, {4087, 4087, 4087}},
      {"halve, at white", false, 0, 256, {4087, 4087, 4087}, {4087, 4087, 4087}},
      {"scaled, all above", true, 0, 256, {5000, 5000, 5000}, {4087, 4087, 4087}},
      {"halve, all above", false, 0, 256, {5000, 5000, 5000}, {4087, 4087, 4087}},
      {"scaled, red above", true, 0, 256, {1000, 2000, 5000}, {1130, 1869, 4087}},
      // 6087 is halved to 5087 first, then the red case of the sum.
      {"halve, red above", false, 0, 256, {1000, 2000, 6087}, {1139, 1860, 4087}},
      {"halve, blue above", false, 0, 256, {6087, 2000, 1000}, {4087, 1860, 1139}},
      {"halve, none above", false, 0, 256, {10, 4087, 20}, {10, 4087, 20}},
      // k = 0 presses the channel to white before the sum is shared out.
      {"scaled, compressed", true, 0, 0, {1000, 2000, 5000}, {1000 * 0 + 1130, 1869, 4087}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonFDevelopParam p;
    p.highlightScaled = c.scaled;
    p.highlightHalve = !c.scaled;
    p.highlightGain = c.gain;
    p.highlightCompress = c.compress;
    uint16_t px[4] = {c.in.c0, c.in.c1, c.in.c2, 9};
    QonFDevelop::RepairHighlights(p, px);
    if (std::string(c.what) == "scaled, compressed") {
      // With the red channel at H the sum is 1000 + 2000 + 4087: T = -1087
      // and D = 2 * 4087 - 3000 = 5174.
      EXPECT_EQ(px[0], (-1087 * 3087 + 4087 * 2087) / 5174);
      EXPECT_EQ(px[1], (-1087 * 2087 + 4087 * 3087) / 5174);
      EXPECT_EQ(px[2], 4087);
    } else {
      EXPECT_EQ(px[0], c.want.c0);
      EXPECT_EQ(px[1], c.want.c1);
      EXPECT_EQ(px[2], c.want.c2);
    }
  }
  // Neither mode: nothing changes.
  QonFDevelopParam p;
  p.highlightHalve = 0;
  uint16_t px[4] = {5000, 6000, 7000, 8000};
  QonFDevelop::RepairHighlights(p, px);
  EXPECT_EQ(px[0], 5000);
  EXPECT_EQ(px[3], 8000);
}

// A pipeline at F = 2 over one line of values given per output pixel as
// (blue, green, red), with a gain matrix m on the diagonal.
struct LineRig {
  QonFDevelop d;
  MosaicFeed feed;
  int32_t w = 0;
  int16_t Build(const std::vector<Px>& px, QonFDevelopParam p) {
    w = int32_t(px.size());
    feed.w = 2 * w, feed.h = 2;
    feed.m.assign(size_t(4 * w), 0);
    for (int32_t x = 0; x < w; ++x) {
      feed.m[2 * x] = px[x].c2;              // red
      feed.m[2 * x + 1] = px[x].c1;          // green
      feed.m[2 * w + 2 * x] = px[x].c1;      // green
      feed.m[2 * w + 2 * x + 1] = px[x].c0;  // blue
    }
    const QonBRawRunGeometry g = Geometry(w, 1);
    return d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr);
  }
};

TEST(QonFDevelopOutput, EncodingsFollowTheirTables) {
  std::vector<Px> px;
  for (int v : {0, 1, 2, 17, 255, 1000, 2047, 3000, 4000, 4086, 4087}) px.push_back({uint16_t(v), uint16_t(v / 2), uint16_t(4087 - v)});
  const double gammas[] = {1.8, 2.2, 1.0};
  for (double gamma : gammas) {
    SCOPED_TRACE(gamma);
    QonFDevelopParam p = PlainParam(2);
    for (double& g : p.outGammaValue) g = gamma;
    LineRig r8, r16;
    ASSERT_EQ(r8.Build(px, p), 0);
    ASSERT_EQ(r16.Build(px, p), 0);
    std::vector<uint8_t> b(px.size() * 4);
    std::vector<uint16_t> s(px.size() * 4);
    ASSERT_EQ(r8.d.ReadLine(&r8.feed, b.data()), 0);
    ASSERT_EQ(r16.d.ReadLine16(&r16.feed, reinterpret_cast<uint8_t*>(s.data())), 0);
    for (size_t x = 0; x < px.size(); ++x) {
      const int v[3] = {px[x].c0, px[x].c1, px[x].c2};
      for (int c = 0; c < 3; ++c) {
        const double e = std::pow(v[c] / 4087.0, 1.0 / gamma);
        EXPECT_EQ(b[4 * x + c], int(e * 255.0 + 0.5)) << x << " " << c;
        const double t = gamma == 1.0 ? v[c] * 65535.0 / 4087.0 : std::trunc(e * 65535.0);
        const int want16 = v[c] == 0 ? 0 : v[c] >= 4087 ? 65535 : int(std::floor(t + 0.5));
        EXPECT_EQ(s[4 * x + c], want16) << x << " " << c;
      }
      EXPECT_EQ(b[4 * x + 3], 255);
      EXPECT_EQ(s[4 * x + 3], 65535);
    }
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[4 * 10], 65535);
  }
}

TEST(QonFDevelopOutput, MatrixHighlightsAndOutputCurves) {
  // A matrix of 1.5 lifts samples above white: the halve repair brings
  // them back, then the output curve (4087 - v) is applied.
  QonFDevelopParam p = PlainParam(2);
  p.matrixCount = 1;
  p.colourMatrix[0] = QonZMatrix3(1.5, 0, 0, 0, 1.5, 0, 0, 0, 1.5);
  p.highlightHalve = 1;
  p.outCurveOn = 1;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4088; ++i) p.outCurveTable[c][i] = uint16_t(4087 - i);
  LineRig r;
  ASSERT_EQ(r.Build({{1000, 2000, 4058}, {4000, 4000, 4000}, {100, 200, 300}}, p), 0);
  std::vector<uint16_t> s(12);
  ASSERT_EQ(r.d.ReadLine16(&r.feed, reinterpret_cast<uint8_t*>(s.data())), 0);
  // (1500, 3000, 6087) -> halve -> (1139, 1860... ) computed as above.
  uint16_t px[4] = {1500, 3000, 6087, 0};
  QonFDevelop::RepairHighlights(p, px);
  auto enc = [](int v) { return uint16_t(v <= 0 ? 0 : v >= 4087 ? 65535 : std::floor(v * 65535.0 / 4087.0 + 0.5)); };
  for (int c = 0; c < 3; ++c) EXPECT_EQ(s[c], enc(4087 - px[c])) << c;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(s[4 + c], enc(0)) << c;  // all above white
  EXPECT_EQ(s[8], enc(4087 - 150));
}

// A stage that writes a fixed pattern: DirectionPixel lines whose marks
// follow the column, or 64-bit lines whose fourth sample is 37 x column.
class PatternStage : public QonFBase {
public:
  explicit PatternStage(QonFDevelopStageClass c) : c_(c) {}
  int16_t Init(FilterInfo*) override { return 0; }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription*, FilterLineReader, const void*) override {
    w_ = in->width;
    return 0;
  }
  int16_t ProcessNextLine(void*, void* line) override {
    if (c_ == C::kNR) {
      auto* d = static_cast<DirectionPixel*>(line);
      for (int32_t x = 0; x < w_; ++x) {
        d[x] = DirectionPixel{};
        for (int k = 0; k < 4; ++k) d[x].marks[k] = (x >> k) & 1;
      }
    } else {
      auto* s = static_cast<uint16_t*>(line);
      for (int32_t x = 0; x < w_; ++x) s[4 * x] = s[4 * x + 1] = s[4 * x + 2] = 0, s[4 * x + 3] = uint16_t(37 * x);
    }
    return 0;
  }
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t) override { return 0; }

private:
  QonFDevelopStageClass c_;
  int32_t w_ = 0;
};

QonFBase* CreatePattern(QonFDevelopStageClass c) { return new PatternStage(c); }

class StageSwap {
public:
  StageSwap(std::initializer_list<QonFDevelopStageClass> classes) : classes_(classes) {
    for (auto c : classes_) saved_.push_back(QonFDevelopSetStageCreator(c, CreatePattern));
  }
  ~StageSwap() {
    for (size_t i = 0; i < classes_.size(); ++i) QonFDevelopSetStageCreator(classes_[i], saved_[i]);
  }

private:
  std::vector<QonFDevelopStageClass> classes_;
  std::vector<QonFDevelopStageCreator> saved_;
};

TEST(QonFDevelopOutput, InspectionViews) {
  const int32_t w = 16, h = 2;
  const std::vector<uint16_t> mosaic = developtest::RandomValues(size_t(w) * h, 11, 0, 4087);
  auto run = [&](QonFDevelopParam p, bool sixteen, std::vector<uint8_t>* out) {
    QonFDevelop d;
    MosaicFeed feed{mosaic, w, h};
    const QonBRawRunGeometry g = Geometry(w, h);
    EXPECT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
    out->assign(size_t(w) * 8, 0);
    int16_t st = 0;
    for (int y = 0; y < h && st == 0; ++y) st = sixteen ? d.ReadLine16(&feed, out->data()) : d.ReadLine(&feed, out->data());
    return uint16_t(st);
  };
  std::vector<uint8_t> out;
  QonFDevelopParam p = PlainParam();

  // View 1: the second line, each pixel the channel of its site scaled by
  // the white level.
  p.outputMode = 1;
  p.saturation[0] = 4087;
  ASSERT_EQ(run(p, false, &out), 0);
  for (int32_t x = 0; x < w; ++x) {
    const int keep = x & 1 ? 0 : 1;  // odd row: green, blue
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(out[4 * x + c], c == keep ? mosaic[w + x] * 255 / 4087 : 0) << x << " " << c;
  }
  ASSERT_EQ(run(p, true, &out), 0);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(out.data());
  for (int32_t x = 0; x < w; ++x) {
    const int keep = x & 1 ? 0 : 1;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s[4 * x + c], c == keep ? mosaic[w + x] * 65535u / 4087u : 0u);
  }
  {
    // At F = 2 the view shows pixel 2 x of each source line it reads.
    QonFDevelopParam q = p;
    q.shrinkFactor = 2;
    QonFDevelop d;
    MosaicFeed feed{mosaic, w, h};
    const QonBRawRunGeometry g = Geometry(w / 2, 1);
    ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &q, nullptr, nullptr), 0);
    std::vector<uint8_t> line(size_t(w / 2) * 8);
    ASSERT_EQ(d.ReadLine(&feed, line.data()), 0);
    for (int32_t x = 0; x < w / 2; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(line[4 * x + c], c == 2 ? mosaic[2 * x] * 255 / 4087 : 0) << x;
  }
  p.saturation[0] = 0;  // no white level: nothing to scale by
  EXPECT_EQ(run(p, false, &out), 0xFFFF);

  // View 2: the demosaic's codes; NN has no direction.
  p.outputMode = 2;
  ASSERT_EQ(run(p, false, &out), 0);
  for (int32_t x = 0; x < w; ++x) {
    EXPECT_EQ(out[4 * x], 128);
    EXPECT_EQ(out[4 * x + 1], 0);
    EXPECT_EQ(out[4 * x + 2], 128);
    EXPECT_EQ(out[4 * x + 3], 255);
  }
  EXPECT_EQ(run(p, true, &out), 0xFFFF);  // the 16-bit read knows views 0 and 1 only

  // View 3: the alternation smoothing's marks; none without that stage.
  p.outputMode = 3;
  EXPECT_EQ(run(p, false, &out), 0xFFFF);
  {
    StageSwap swap({C::kNR});
    QonFDevelopParam q = p;
    q.nrStrength = 3;
    ASSERT_EQ(run(q, false, &out), 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t want1 = (x & 8) ? 64 : (x & 4) ? 128 : 0;
      EXPECT_EQ(out[4 * x + 2], (x & 1) ? 255 : 0) << x;
      EXPECT_EQ(out[4 * x + 0], (x & 2) ? 255 : 0) << x;
      EXPECT_EQ(out[4 * x + 1], want1) << x;
    }
  }

  // View 4 does not exist; view 5 needs the luminance stages.
  p.outputMode = 4;
  EXPECT_EQ(run(p, false, &out), 0xFFFF);
  p.outputMode = 5;
  EXPECT_EQ(run(p, false, &out), 0xFFFF);
  {
    StageSwap swap({C::kDGC, C::kAVGC});
    QonFDevelopParam q = p;
    q.dgcOn = 1;
    for (double& g : q.outGammaValue) g = 2.0;
    ASSERT_EQ(run(q, false, &out), 0);
    for (int32_t x = 0; x < w; ++x) {
      const int g = int(std::pow(37.0 * x / 4087.0, 0.5) * 255.0 + 0.5);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * x + c], g) << x;
    }
  }

  // View 6: the mosaic line as it enters the tables, in 8 bits.
  p.outputMode = 6;
  ASSERT_EQ(run(p, false, &out), 0);
  for (int32_t x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * x + c], std::min(255, mosaic[w + x] >> 4));
  p.outputMode = 7;
  EXPECT_EQ(run(p, false, &out), 0xFFFF);
}

}  // namespace
