// The painting filter against an independent numpy model on random 48-bit
// images, and its derived settings and telling cases.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "imaging/filters/QonFKaiga.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Starts from the filter's own defaults and overrides only these four fields, so whatever else the
// block holds keeps its default value.
KaigaParam Kaiga(int32_t window, int32_t half, int32_t mask, int32_t preferred) {
  KaigaParam p;
  QonFKaiga().SetDefaultParam(&p);
  p.windowSize = window, p.bandHalfWidth = half, p.bandMask = mask, p.preferredBand = preferred;
  return p;
}

// Runs 48-bit lines only. A null p is passed straight on, which the uniform-area test uses to run
// on the filter's defaults.
std::vector<uint16_t> Paint(QonFKaiga& f, const KaigaParam* p, int32_t w, int32_t h,
                            const std::vector<uint16_t>& samples, int16_t* status) {
  return filtertest::RunLines(f, p, 48, w, h, w, samples, status);
}

// A random image with smooth patches, strong colours and dark corners.
std::vector<uint16_t> Picture(int32_t w, int32_t h, uint32_t seed) {
  auto noise = filtertest::RandomSamples(size_t(w) * h * 3, seed, 0, 4087);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint16_t* p = noise.data() + (size_t(y) * w + x) * 3;
      // Equal samples give pixels without saturation. With a width of 23 they run from 100 at x =
      // 0 to 980 at x = 22.
      if ((x + y) % 5 == 0) p[0] = p[1] = p[2] = uint16_t(100 + 40 * x);  // greys
      // Applied after the greys, so it darkens those in the corner too: the grey 100 at (0, 0)
      // becomes 12, and no sample here exceeds 4087 / 8 = 510.
      if (x < 3 && y < 3) p[0] /= 8, p[1] /= 8, p[2] /= 8;                  // dark
    }
  return noise;
}

}  // namespace

TEST(QonFKaiga, EqualsTheModelOnRandom48BitImages) {
  const int32_t w = 23, h = 9;
  const struct {
    const char* name;
    KaigaParam p;
  } cases[] = {
      {"defaults", Kaiga(21, 1, 15, 1)},   {"window 20", Kaiga(20, 1, 15, 1)},  {"window 1", Kaiga(1, 1, 15, 1)},
      {"window 100", Kaiga(100, 2, 15, 0)}, {"mask 0", Kaiga(7, 1, 0, 1)},      {"mask 1", Kaiga(7, 1, 1, -1)},
      {"mask 16", Kaiga(7, 1, 16, 2)},     {"mask 6", Kaiga(9, 0, 6, 7)},       {"no bonus", Kaiga(9, 1, 15, -5)},
      {"half 9", Kaiga(9, 9, 12, 3)},      {"half -2", Kaiga(5, -2, 15, 1)},
  };
  // All cases are collected into one input text, so that the model is started once. Its results
  // come back in case order and are matched by index.
  std::ostringstream in;
  std::vector<std::vector<uint16_t>> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto samples = Picture(w, h, uint32_t(40 + i));
    QonFKaiga f;
    int16_t st = -1;
    ours.push_back(Paint(f, &cases[i].p, w, h, samples, &st));
    ASSERT_EQ(st, 0) << cases[i].name;
    // The model gets the raw settings, before any clamping, so it has to derive the window, half
    // width, mask and band by itself to agree with the filter.
    const KaigaParam& p = cases[i].p;
    in << w << ' ' << h << ' ' << p.windowSize << ' ' << p.bandHalfWidth << ' ' << p.bandMask << ' '
       << p.preferredBand << '\n';
    for (uint16_t s : samples) in << s << ' ';
    in << '\n';
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("kaiga_model.py", in.str(), &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(std::vector<int64_t>(ours[i].begin(), ours[i].end()), model[i]) << cases[i].name;
}

// The rows show the limits: a window of 20 becomes 21, 1 becomes 3 and 100 becomes 63, where a
// half width of 99 drops to 31. Mask 31 keeps its low four bits, 15; masks 0 and 16 have none of
// them set and become 1.
TEST(QonFKaiga, DerivedSettings) {
  const struct {
    KaigaParam p;
    int32_t n, half, mask, preferred;
  } cases[] = {
      {Kaiga(20, 1, 15, 1), 21, 1, 15, 1}, {Kaiga(1, 1, 15, 1), 3, 1, 15, 1},   {Kaiga(100, 99, 15, 1), 63, 31, 15, 1},
      {Kaiga(21, 1, 0, 1), 21, 1, 1, 1},   {Kaiga(21, 1, 1, 1), 21, 1, 1, 1},   {Kaiga(21, 1, 16, 1), 21, 1, 1, 1},
      {Kaiga(21, 1, 31, 9), 21, 1, 15, 3}, {Kaiga(21, -1, 15, -5), 21, 0, 15, -1},
  };
  for (const auto& c : cases) {
    QonFKaiga f;
    std::vector<uint16_t> px(3 * 4 * 2, 1000);
    int16_t st = -1;
    // The picture itself does not matter here; the run makes the filter derive the settings that
    // the getters below report.
    Paint(f, &c.p, 4, 2, px, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(f.GetSide(), c.n) << c.p.windowSize;
    EXPECT_EQ(f.GetHalfWidth(), c.half);
    EXPECT_EQ(f.GetMask(), c.mask) << c.p.bandMask;
    EXPECT_EQ(f.GetPreferredBand(), c.preferred);
    QonZRect area;
    f.GetAreaOfEffect(&area, nullptr, &c.p);
    // The area has to follow the derived side, not the stored one: a window of 20 reports the
    // neighbourhood of 21.
    EXPECT_EQ(area, NeighbourhoodArea(c.n));
  }
  QonFKaiga f;
  QonZRect area;
  f.GetAreaOfEffect(&area, nullptr, nullptr);
  // Without a block the default window of 21 applies: 10 pixels to each side of the centre, with
  // right and bottom exclusive.
  EXPECT_EQ(area, QonZRect(-10, -10, 11, 11));
  FilterRunDescription d;
  d.Init();
  d.width = 4, d.height = 2, d.bitsPerPixel = 64;
  EXPECT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), kFilterBadFormat);
  EXPECT_EQ(f.ProcessLine(nullptr, 0), kFilterNotSupported);
  FilterInfo info;
  f.Init(&info);
  EXPECT_EQ(info.paramSize, 272u);
}

TEST(QonFKaiga, UniformAreasStayUniformAndDarkWinnersKeepSaturationAndValue) {
  const int32_t w = 12, h = 7;
  const struct {
    uint16_t b, g, r;
  } colours[] = {{2000, 2000, 2000}, {500, 1500, 3000}, {100, 300, 700}};
  for (const auto& c : colours) {
    std::vector<uint16_t> px;
    for (int32_t i = 0; i < w * h; ++i) px.insert(px.end(), {c.b, c.g, c.r});
    QonFKaiga f;
    int16_t st = -1;
    const auto out = Paint(f, nullptr, w, h, px, &st);
    ASSERT_EQ(st, 0);
    uint16_t hue, s, v, want[3];
    RGBToHSV16(c.b, c.g, c.r, &hue, &s, &v);
    // The test's own statement of the rule. A saturation of 50000 would grow to 75000 and is held
    // at 65535, while one of 8000 or less drops to 0. A value of 800 or less skips both changes.
    if (v >= 801) {
      if (s >= 8001)
        s = uint16_t(std::min(s * 3 / 2, 65535)), v = uint16_t(std::min(v * 4 / 3, 65535));
      else
        s = 0;
    }
    HSVToRGB16(hue, s, v, &want[0], &want[1], &want[2]);
    if (c.b == c.g && c.g == c.r) {
      EXPECT_EQ(want[0], c.b);  // grey stays grey
      EXPECT_EQ(want[2], c.r);
    }
    for (int32_t i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(out[size_t(i) * 3 + k], want[k]) << i << " " << c.r;
    // Raising never brings a value down to 800, so this branch sees only colours that were dark
    // from the start, with s and v as first converted.
    if (v <= 800) {
      uint16_t h2, s2, v2;
      RGBToHSV16(out[0], out[1], out[2], &h2, &s2, &v2);
      EXPECT_EQ(v2, v);
      EXPECT_NEAR(s2, s, 100);  // the conversion's own rounding
    }
  }
}
