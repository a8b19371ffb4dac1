// The skin smoothing filter against an independent numpy model of all five
// kernel members (the records, disc sums, reciprocals, ceiling steps, colour
// stage, overlay output and transparent pixels), over the same likelihood
// maps written out for the model; and its curves, disc and quiet cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"
#include "imaging/filters/QonFSkin.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Member = QonFSkin::Member;

// Starts from the filter's defaults and replaces five fields, so the thinning fields and the
// maximum kernel size keep their default values in every case.
SkinParam Skin(int32_t rf = 96, int32_t sat = 0, int32_t hue = 0, int32_t sc = 25, int32_t overlay = 0) {
  SkinParam p;
  QonFSkin().SetDefaultParam(&p);
  p.radiusFactor = rf, p.saturationShift = sat, p.hueShift = hue, p.smoothControl = sc, p.overlayOutput = overlay;
  return p;
}

// The status starts at -1, so a run that never reports success cannot pass for one.
struct SkinRun {
  std::vector<uint16_t> out;
  Member member = Member::Chosen;
  int32_t taps = 0;
  int16_t status = -1;
};

SkinRun Smooth(const SkinParam* p, int32_t bits, int32_t w, int32_t h, int32_t imageWidth,
               const std::vector<uint16_t>& samples, Member force = Member::Chosen) {
  QonFSkin f;
  // The member is forced before the lines run; Chosen leaves the decision to the filter. The
  // member and the tap count are read afterwards, while the filter still exists, because both
  // describe the finished run.
  f.ForceMember(force);
  SkinRun r;
  r.out = filtertest::RunLines(f, p, bits, w, h, imageWidth, samples, &r.status);
  r.member = f.GetLastMember();
  r.taps = f.GetTapCount();
  return r;
}

// Skin tones with texture, a few other colours, bright and transparent
// pixels (alpha 0 in every seventh pixel of 64-bit images).
std::vector<uint16_t> Picture(int32_t bits, int32_t w, int32_t h, uint32_t seed) {
  const int32_t ch = bits / 16;
  // The generator is seeded from the argument alone, so equal arguments give an equal picture. The
  // model test relies on this when it rebuilds its input for the final comparison.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> noise(-120, 120), fine(-15, 15), pick(0, 19), alpha(0, 4087);
  std::vector<uint16_t> v(size_t(w) * h * ch);
  for (int32_t i = 0; i < w * h; ++i) {
    uint16_t* p = v.data() + size_t(i) * ch;
    // The left half smooth skin, the right half textured and mixed.
    const bool left = i % w < w / 2;
    // On the left pick / 3 gives 0 to 6, so 18 of the 20 draws are skin and the rest the second
    // colour. On the right pick / 2 gives 0 to 9: 12 draws are skin, 4 the second colour, 2 bright
    // and 2 dark. Bright pixels therefore occur only on the right.
    const int32_t k = left ? pick(rng) / 3 : pick(rng) / 2;
    auto n = [&] { return left ? fine(rng) : noise(rng); };
    int32_t b, g, r;
    if (k < 6)
      b = 900, g = 1500, r = 2600;  // skin
    else if (k < 8)
      b = 2200, g = 700, r = 400;
    else if (k < 9)
      b = 4000, g = 4050, r = 4087;
    else
      b = 300, g = 700, r = 1200;
    p[0] = uint16_t(std::clamp(b + n(), 0, 4087));
    p[1] = uint16_t(std::clamp(g + n(), 0, 4087));
    // Red alone may pass 4087, and only in bright pixels: 4087 plus a noise of 120 gives 4207,
    // below the raised ceiling of 4287.
    p[2] = uint16_t(std::clamp(r + n(), 0, 4087 + 200 * (k == 8)));
    // The count runs over the whole picture rather than each line, so the transparent pixels shift
    // sideways from line to line unless the width is a multiple of 7.
    if (ch == 4) p[3] = uint16_t(i % 7 == 3 ? 0 : alpha(rng));
  }
  return v;
}

}  // namespace

TEST(QonFSkin, AllFiveMembersEqualTheModel) {
  const int32_t w = 31, h = 11;
  // force selects a kernel member by hand and expect is the one that must have run. With Chosen,
  // 48 bits lead to Full48 at an image width of 100 and to Unit48 at 400; 64 bits lead to Full64
  // and List64. Sparse48 is reached here only by force.
  const struct {
    const char* name;
    int32_t bits;
    SkinParam p;
    int32_t imageWidth;
    Member force, expect;
  } cases[] = {
      {"unit, disc 5", 48, Skin(), 400, Member::Chosen, Member::Unit48},
      {"full, disc 5", 48, Skin(), 400, Member::Full48, Member::Full48},
      {"sparse, disc 5", 48, Skin(), 400, Member::Sparse48, Member::Sparse48},
      {"full, disc 3", 48, Skin(), 100, Member::Chosen, Member::Full48},
      {"unit, colour stage", 48, Skin(96, 20, 9), 400, Member::Chosen, Member::Unit48},
      {"full, colour stage", 48, Skin(96, -30, -3, 10), 400, Member::Full48, Member::Full48},
      {"unit, thinned 9, texture damping negative", 48, Skin(96, 12, 0, 60), 700, Member::Chosen, Member::Unit48},
      {"full 64, disc 3", 64, Skin(96, 0, 0, 25), 100, Member::Chosen, Member::Full64},
      {"list 64, colour stage", 64, Skin(96, 15, 4), 400, Member::Chosen, Member::List64},
      {"list 64, overlay", 64, Skin(96, 0, 0, 25, 1), 400, Member::Chosen, Member::List64},
      {"list 64, overlay and colour stage", 64, Skin(96, 25, 250, 30, 1), 600, Member::Chosen, Member::List64},
      {"full 64, overlay and colour stage", 64, Skin(96, -10, 7, 25, 1), 100, Member::Chosen, Member::Full64},
  };
  // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/qon-skin-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string a = std::string(folder) + "/a.bin", b = std::string(folder) + "/b.bin";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the model opens it.
  std::ofstream(a, std::ios::binary).write(reinterpret_cast<const char*>(HsvWeightMap1.data()), 8192);
  std::ofstream(b, std::ios::binary).write(reinterpret_cast<const char*>(HsvWeightMap2.data()), 8192);
  std::ostringstream in;
  std::vector<SkinRun> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto samples = Picture(c.bits, w, h, uint32_t(70 + i));
    ours.push_back(Smooth(&c.p, c.bits, w, h, c.imageWidth, samples, c.force));
    ASSERT_EQ(ours.back().status, 0) << c.name;
    EXPECT_EQ(ours.back().member, c.expect) << c.name;
    // The header ends with a flag for the Unit48 member, so the model knows which of the 48-bit
    // calculations to follow.
    const SkinParam& p = c.p;
    in << c.bits << ' ' << w << ' ' << h << ' ' << c.imageWidth << ' ' << h << ' ' << p.radiusFactor << ' '
       << p.saturationShift << ' ' << p.hueShift << ' ' << p.smoothControl << ' ' << p.rowThinning << ' '
       << p.thinningSize << ' ' << p.maxKernelSize << ' ' << p.overlayOutput << ' ' << (c.expect == Member::Unit48)
       << '\n';
    for (uint16_t s : samples) in << s << ' ';
    in << '\n';
  }
  std::vector<std::vector<int64_t>> model;
  const bool ran = filtertest::RunModel("skin_model.py", in.str(), &model, "'" + a + "' '" + b + "'");
  // The folder is removed before the skip and the assertions below, since either of them can end
  // the test early.
  std::filesystem::remove_all(folder);
  if (!ran) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(std::vector<int64_t>(ours[i].out.begin(), ours[i].out.end()), model[i]) << cases[i].name;
    const auto input = Picture(cases[i].bits, w, h, uint32_t(70 + i));
    // Guards against an empty agreement, in which filter and model match because neither changed
    // the picture.
    EXPECT_NE(ours[i].out, input) << cases[i].name << ": the picture changes";
  }
}

TEST(QonFSkin, StrengthCurveOfTheDefaults) {
  QonFSkin f;
  std::vector<uint16_t> px(3 * 4, 1000);
  const SkinParam p = Skin();
  ASSERT_EQ(Smooth(&p, 48, 4, 1, 4, px).status, 0);
  uint8_t curve[256];
  QonFSkin::KneeCurve(curve, 225, 150, 0);  // knee 225, exponent 4.0
  // The curve is 225 * (d / 225)^4, cut to a whole number. At 103 this is 9.88 and gives 9; at 104
  // it is 10.27 and gives 10, the first entry to reach 10.
  for (int d = 0; d <= 103; ++d) EXPECT_LT(curve[d], 10) << d;
  EXPECT_GE(curve[104], 10);
  EXPECT_EQ(curve[225], 225);
  EXPECT_EQ(curve[255], 255);
  // The expected value is truncated, not rounded: the 9.88 at 103 has to come out as 9.
  for (int d = 0; d < 225; ++d) EXPECT_EQ(curve[d], int(std::trunc(225 * std::pow(d / 225.0, 4.0)))) << d;
  // The filter builds the same curve from smoothControl 25.
  FilterRunDescription d;
  d.Init();
  d.width = 4, d.height = 1, d.bitsPerPixel = 48, d.imageWidth = 4, d.imageHeight = 1;
  filtertest::MemoryLines src = filtertest::NumberedLines(24, 1);
  // Execute alone builds the curves, so they can be read before any line is processed.
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, &p), 0);
  EXPECT_EQ(std::memcmp(f.GetStrengthCurve(), curve, 256), 0);
  EXPECT_FALSE(f.IsColourStageOn());
  // With a hue shift of 0 the hue curve maps each value to itself, in line with the colour stage
  // being off.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f.GetHueCurve()[i], i);
  f.EndRun();
}

TEST(QonFSkin, DiscOfAHundredPixelImageAndAreaOfEffect) {
  std::vector<uint16_t> px(3 * 100, 1000);
  const SkinParam p = Skin();
  const SkinRun r = Smooth(&p, 48, 100, 1, 100, px);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.taps, 5);  // the centre and its four direct neighbours
  QonFSkin f;
  QonZRect area;
  FilterRunDescription d;
  d.Init();
  d.imageWidth = 3000, d.imageHeight = 2000;
  f.GetAreaOfEffect(&area, &d, nullptr);
  // The bound of 21 gives 21 / 2 = 10 pixels to each side, with exclusive right and bottom edges.
  // The image of 100 x 50 below gets a disc of 3 and so reaches 1 pixel.
  EXPECT_EQ(area, QonZRect(-10, -10, 11, 11));  // 2 x 17.6 + 1 = 36, bounded by 21
  d.imageWidth = 100;
  d.imageHeight = 50;
  f.GetAreaOfEffect(&area, &d, &p);
  EXPECT_EQ(area, QonZRect(-1, -1, 2, 2));
}

TEST(QonFSkin, QuietNeighbourhoodsAndFormats) {
  // Saturated greens and blues and black: no smoothing likelihood, so with
  // the colour stage off nothing changes, in either format.
  for (int32_t bits : {48, 64}) {
    const int32_t ch = bits / 16, w = 19, h = 7;
    std::vector<uint16_t> px;
    for (int32_t i = 0; i < w * h; ++i) {
      // Varies the pixels so that any smoothing would show. Pixel 1 has k 13 and becomes 3513, 13,
      // 4; pixel 3 has k 39 and becomes 39, 3039, 19.
      const uint16_t k = uint16_t(i * 13 % 200);
      if (i % 3 == 0)
        px.insert(px.end(), {k, uint16_t(3000 + k), uint16_t(k / 2)});
      else if (i % 3 == 1)
        px.insert(px.end(), {uint16_t(3500 + k), k, uint16_t(k / 3)});
      else
        px.insert(px.end(), {0, 0, 0});
      // Alpha runs from 1000 upwards and is never 0, so the unchanged result does not come from
      // pixels being transparent.
      if (ch == 4) px.push_back(uint16_t(1000 + i));
    }
    for (const SkinParam& p : {Skin(), Skin(300, 0, 0, 0)}) {
      const SkinRun r = Smooth(&p, bits, w, h, 400, px);
      ASSERT_EQ(r.status, 0);
      EXPECT_EQ(r.out, px) << bits;
    }
  }
  QonFSkin f;
  FilterRunDescription d;
  d.Init();
  d.width = 4, d.height = 1, d.bitsPerPixel = 32;
  EXPECT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), kFilterBadFormat);
  d.bitsPerPixel = 48;
  d.width = 0;
  // A width of 0 is reported as a lack of memory and not as a bad format, because 48 bits is an
  // accepted format.
  EXPECT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), kFilterNoMemory);
  // A failed read is returned through the window.
  d.width = 4;
  d.height = 3;
  filtertest::MemoryLines src = filtertest::NumberedLines(24, 3);
  // The very first read fails, so the error appears while the window for the first output line is
  // being filled.
  src.failAt = 0;
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), 0);
  std::vector<uint16_t> out(12);
  EXPECT_EQ(f.ProcessNextLine(&src, out.data()), -1);
  // Ending the run succeeds even after a failed line.
  EXPECT_EQ(f.EndRun(), 0);
  FilterInfo info;
  f.Init(&info);
  EXPECT_EQ(info.paramSize, 260u);
}
