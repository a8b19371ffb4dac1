// The stages on the pipeline's colour lines: the 11-tap low-pass, the
// similarity-weighted noise reduction, the chroma smoothing, the sharpening
// pair and the local luminance pair, each against the numpy model beside
// these tests and on the cases that show its rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/QonFDevelopCC.h"
#include "imaging/QonFDevelopDGC.h"
#include "imaging/QonFDevelopOLNoiseCut.h"
#include "imaging/QonFNoiseCut.h"
#include "imaging/QonFSmartSharp.h"
#include "imaging/tests/QonFDevelopColourStagesSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using colourtest::Differences;
using colourtest::Frame;
using colourtest::Model;
using colourtest::RunStage;

struct Size {
  int32_t w, h;
};
// The 11-tap window reaches five pixels to each side: at width 11 a single column has a full
// window, at width 10 none has. The last three sizes leave neighbourhoods with almost nothing
// inside the frame.
const Size kSizes[] = {{37, 23}, {11, 12}, {10, 4}, {1, 1}, {2, 9}, {16, 1}};

// A stage's settings: the model's words, the block (null: defaults), the
// formats.
struct Setting {
  // The name is both the word that selects the stage in the model and the label in failure
  // messages.
  const char* name;
  int32_t inSpp, outSpp;
  uint8_t mode;
  std::vector<int32_t> words;
  // Borrowed, not copied: the block must stay alive and in place until ExpectModel returns.
  const void* params;
  // Upper bound of the random frames only; the structured ones stay within 0 to 4095.
  uint32_t hi = 4095;
};

// Every setting on every size, random and structured, against the model
// (one run of it).
template <class Stage>
void ExpectModel(const std::vector<Setting>& settings) {
  // Our outputs are collected first and the model then runs once over all cases. The index i ties
  // cases, ours, what and model together, so each pass of the loop must add exactly one entry to
  // the first three. A setting gives 12 cases: six sizes, each random and structured.
  std::vector<colourtest::ModelCase> cases;
  std::vector<Frame> ours;
  std::vector<std::string> what;
  uint32_t seed = 1;
  for (const Setting& set : settings)
    for (const Size& s : kSizes)
      for (const bool structured : {false, true}) {
        // Only the chosen branch runs, so seed rises by one a case and no two cases share it.
        Frame in = structured ? colourtest::Structured(s.w, s.h, set.inSpp, seed++)
                              : colourtest::Random(s.w, s.h, set.inSpp, seed++, 0, set.hi);
        // A new stage for each case, so nothing carries over from the previous size or format.
        Stage stage;
        int16_t st = 0;
        ours.push_back(RunStage(stage, in, set.outSpp, set.params, set.mode, &st));
        // Built before the case is added, so cases.size() is the index this case will get.
        what.push_back(std::string(set.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                       " bits " + std::to_string(16 * set.inSpp) + " mode " + std::to_string(set.mode) +
                       (structured ? " structured" : "") + " case " + std::to_string(cases.size()));
        ASSERT_EQ(st, 0) << what.back();
        // The frame is moved away here, so this must come after the stage has read it.
        cases.push_back({set.name, std::move(in), set.outSpp, set.mode, set.words});
      }
  std::vector<Frame> model;
  if (!colourtest::Models(cases, &model)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Differences(ours[i], model[i]), "") << what[i];
}

// ---- OLNoiseCut ----

TEST(QonFDevelopOLNoiseCut, EqualsTheModel) {
  ExpectModel<QonFDevelopOLNoiseCut>({{"olnoisecut", 4, 4, 0, {}, nullptr, 65535}});
}

// One stage object serves runs of different sizes here, so this also shows that a run leaves
// nothing behind that disturbs the next.
TEST(QonFDevelopOLNoiseCut, FlatStaysFlatBordersStayAndACheckerboardGoes) {
  QonFDevelopOLNoiseCut stage;
  // Equality is exact, so the weights and the rounding must give back 4096 from a window full of
  // 4096. The fourth sample has its own value to show that it isn't mixed with the colours.
  const Frame flat = colourtest::Flat(30, 20, 4, {4096, 4096, 4096, 77});
  EXPECT_EQ(Differences(RunStage(stage, flat, 4, nullptr), flat), "");

  const Frame noise = colourtest::Random(40, 30, 4, 3, 0, 65535);
  const Frame out = RunStage(stage, noise, 4, nullptr);
  // Five columns at each side lack a full 11-tap window and must come through unchanged in every
  // row, the fourth sample included.
  for (int32_t y = 0; y < noise.h; ++y)
    for (int32_t x : {0, 1, 2, 3, 4, 35, 36, 37, 38, 39})
      for (int32_t c = 0; c < 4; ++c) ASSERT_EQ(out.Px(x, y)[c], noise.Px(x, y)[c]) << x << "," << y;

  Frame board = colourtest::Flat(40, 30, 4, {0, 0, 0, 9});
  for (int32_t y = 0; y < board.h; ++y)
    for (int32_t x = 0; x < board.w; ++x)
      for (int32_t c = 0; c < 3; ++c) board.Px(x, y)[c] = ((x + y) & 1) ? 3000 : 1000;
  // 1000 and 3000 alternate, so a low-pass should land near their mean of 2000. Only pixels at
  // least five from every edge are checked, as the borders keep the pattern.
  const Frame smooth = RunStage(stage, board, 4, nullptr);
  for (int32_t y = 5; y < board.h - 5; ++y)
    for (int32_t x = 5; x < board.w - 5; ++x)
      for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(smooth.Px(x, y)[c], 2000, 12) << x << "," << y;
}

TEST(QonFDevelopOLNoiseCut, AcceptsOnly64Bits) {
  QonFDevelopOLNoiseCut stage;
  // Filled with nonzero values so that the zero paramSize below proves that Init wrote it.
  FilterInfo info{9, 9};
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 0u);
  for (int32_t bits : {48, 80, 112}) {
    const FilterRunDescription d = colourtest::Desc(20, 4, bits);
    EXPECT_EQ(stage.Execute(&d, nullptr, colourtest::Feed::Read, nullptr), kFilterBadFormat) << bits;
  }
  FilterRunDescription d = colourtest::Desc(20, 4, 64);
  // QonFDevelopCC answers the same flag with kFilterRunRefused.
  d.reservedFlag = 1;  // no refusal step here
  FilterRunDescription out{};
  EXPECT_EQ(stage.Execute(&d, &out, colourtest::Feed::Read, nullptr), 0);
  EXPECT_EQ(out.bitsPerPixel, 64);
  EXPECT_EQ(stage.PreScan(&d, colourtest::Feed::Read, nullptr, nullptr, 0), kFilterNotSupported);
}

// ---- NoiseCut ----

std::vector<int32_t> Words(const NoiseCutParam& p) {
  // The order is the one in which the model reads its parameters, so it can't be changed on this
  // side alone.
  return {p.strength, p.similarityRange, p.negativeDivisor, p.impulseFactor, p.impulseThreshold};
}

// Starts from a zeroed block: these five fields are a small part of its 272 bytes, and the rest
// must not hold stray values.
NoiseCutParam Cut(int32_t strength, int32_t range, int32_t neg, int32_t factor, int32_t threshold) {
  NoiseCutParam p{};
  p.strength = strength, p.similarityRange = range, p.negativeDivisor = neg;
  p.impulseFactor = factor, p.impulseThreshold = threshold;
  return p;
}

TEST(QonFNoiseCut, EqualsTheModel) {
  // The cases include a divisor of 0 and of 1, factor 0 with the impulse step off, and the upper
  // ends of strength, range and threshold.
  const NoiseCutParam cases[] = {Cut(128, 30, 128, 0, 30), Cut(255, 60, 1, 0, 30), Cut(77, 10, 300, 3, 30),
                                 Cut(200, 255, 0, 9, 5), Cut(255, 2, 128, 3, 255)};
  std::vector<Setting> settings;
  // Taken by reference so that &p points into the cases array, which outlives the ExpectModel
  // call; a copy made by the loop would be gone by then.
  for (const NoiseCutParam& p : cases)
    for (int32_t spp : {3, 4}) settings.push_back({"noisecut", spp, spp, 0, Words(p), &p});
  ExpectModel<QonFNoiseCut>(settings);
}

TEST(QonFNoiseCut, FlatAreasAndStrengths) {
  const Frame flat = colourtest::Flat(12, 9, 4, {1500, 2500, 3500, 4000});
  // With all neighbours equal to the centre neither the average nor the impulse step has anything
  // to move, whatever the strength.
  for (int32_t strength : {0, 1, 128, 255}) {
    QonFNoiseCut stage;
    const NoiseCutParam p = Cut(strength, 30, 128, 3, 30);
    EXPECT_EQ(Differences(RunStage(stage, flat, 4, &p), flat), "") << strength;
  }
  const Frame noise = colourtest::Random(15, 11, 4, 5, 1000, 1400);
  QonFNoiseCut stage;
  // Strength 0 switches off the blend and factor 0 the impulse step; with both, even noise must
  // come back bit for bit.
  const NoiseCutParam off = Cut(0, 30, 128, 0, 30);
  EXPECT_EQ(Differences(RunStage(stage, noise, 4, &off), noise), "");
  // The blend: 0 keeps, 255 takes, else the change rounded away from zero.
  struct B {
    int32_t c, filtered, s, want;
  };
  // The size of the change is (254 + |difference| * s) / 255. For 1000 to 1100 at 128 that is
  // 13054 / 255 = 51, hence 1051, and 949 in the other direction. A difference of 1 at strength 1
  // gives 255 / 255 = 1, so any nonzero strength moves a differing value.
  for (const B& b : {B{1000, 1100, 0, 1000}, B{1000, 1100, 255, 1100}, B{1000, 1100, 128, 1051},
                     B{1000, 900, 128, 949}, B{1000, 1001, 1, 1001}, B{1000, 999, 1, 999}, B{7, 7, 100, 7}})
    EXPECT_EQ(QonFNoiseCut::Blend(b.c, b.filtered, b.s), b.want) << b.c << " " << b.filtered << " " << b.s;
}

TEST(QonFNoiseCut, AnImpulseMovesTowardItsInnerNeighbours) {
  // One pixel 1000 above a flat 7 x 7 area: all 48 neighbours differ by more
  // than B = 480, the eight inner ones weigh alike.
  Frame f = colourtest::Flat(7, 7, 4, {1000, 1000, 1000, 5});
  // (3, 3) is the one pixel of a 7 x 7 frame whose whole window lies inside it, so all 48
  // neighbours count.
  for (int32_t c = 0; c < 3; ++c) f.Px(3, 3)[c] = 2000;
  QonFNoiseCut stage;
  const NoiseCutParam impulse = Cut(128, 30, 128, 3, 30);
  // The division below truncates 5254 / 255 to 20, so the expected value is 1980.
  const Frame out = RunStage(stage, f, 4, &impulse);
  // s = (48 - 43) * 3 / 3 = 5: 2000 - (254 + 5 * 1000) / 255.
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(out.Px(3, 3)[c], 2000 - (254 + 5 * 1000) / 255);
  EXPECT_EQ(out.Px(3, 3)[3], 5);
  // Factor 0: the similarity average alone, as the model has it.
  QonFNoiseCut plain;
  // The same strength and range as before; only the factor differs, so the inequality below shows
  // that the impulse step made the difference.
  const NoiseCutParam off = Cut(128, 30, 128, 0, 30);
  const Frame avg = RunStage(plain, f, 4, &off);
  EXPECT_NE(avg.Px(3, 3)[0], out.Px(3, 3)[0]);
  Frame model;
  if (!Model("noisecut", f, 4, 0, Words(off), &model)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  EXPECT_EQ(Differences(avg, model), "");
}

TEST(QonFNoiseCut, FormatsAndBlock) {
  QonFNoiseCut stage;
  FilterInfo info{};
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 272u);
  NoiseCutParam p{};
  EXPECT_EQ(stage.SetDefaultParam(&p), 0);
  EXPECT_EQ(Words(p), (std::vector<int32_t>{128, 30, 128, 0, 30}));
  // The expected status doesn't fit a signed 16-bit value as written and wraps to -30001, hence
  // the cast.
  for (int32_t bits : {24, 80, 112}) {
    const FilterRunDescription d = colourtest::Desc(9, 9, bits);
    EXPECT_EQ(stage.Execute(&d, nullptr, colourtest::Feed::Read, nullptr), int16_t(35535)) << bits;
  }
  // A 48-bit line has three samples; a 64-bit line keeps its fourth.
  const Frame f64 = colourtest::Random(13, 8, 4, 11, 0, 4095);
  const Frame out = RunStage(stage, f64, 4, nullptr);
  for (int32_t i = 0; i < f64.w * f64.h; ++i) ASSERT_EQ(out.v[4 * size_t(i) + 3], f64.v[4 * size_t(i) + 3]);
}

// ---- CC ----

TEST(QonFDevelopCC, EqualsTheModelAt48And64BitsAndInLuminanceMode) {
  // The third setting is mode 5, luminance mode, and its random samples use the full 16-bit range.
  ExpectModel<QonFDevelopCC>(
      {{"cc", 3, 3, 0, {}, nullptr}, {"cc", 4, 4, 0, {}, nullptr}, {"cc", 4, 4, 5, {}, nullptr, 65535}});
}

TEST(QonFDevelopCC, MajorityRules) {
  QonFDevelopCC stage;
  // An evenly coloured area: only the transform's rounding.
  const Frame even = colourtest::Flat(6, 5, 3, {1000, 2000, 3000});
  const Frame e = RunStage(stage, even, 3, nullptr);
  for (size_t i = 0; i < e.v.size(); ++i) EXPECT_NEAR(e.v[i], even.v[i], 2) << i;

  // An odd pixel in grey takes the grey chroma and keeps its luminance.
  Frame odd = colourtest::Flat(5, 5, 3, {2000, 2000, 2000});
  odd.Px(2, 2)[0] = 3000, odd.Px(2, 2)[1] = 1000, odd.Px(2, 2)[2] = 500;
  // The 0.299 weight goes to sample 2 and 0.114 to sample 0, so a pixel is stored blue, green,
  // red. Here 149.5 + 587 + 342 = 1078.5, cut to 1078. Grey chroma adds nothing to any channel, so
  // all three must equal it.
  const int32_t y = int32_t(0.299 * 500 + 0.587 * 1000 + 0.114 * 3000);
  const Frame o = RunStage(stage, odd, 3, nullptr);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(o.Px(2, 2)[c], y);

  // Four close (grey) and four other (coloured) neighbours: the close group
  // wins; with three close the others do.
  for (const int32_t close : {4, 3}) {
    Frame f = colourtest::Flat(3, 3, 3, {2000, 2000, 2000});
    // Corners come first, then the edge neighbours. The centre (1, 1) isn't listed and stays grey,
    // so "close" means like the centre. The first close entries stay grey and the rest are
    // coloured: four against four, then three against five.
    const int32_t order[8][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 2}};
    for (int32_t i = close; i < 8; ++i) {
      uint16_t* p = f.Px(order[i][0], order[i][1]);
      p[0] = 3000, p[1] = 1500, p[2] = 900;
    }
    const Frame r = RunStage(stage, f, 3, nullptr);
    const uint16_t* c = r.Px(1, 1);
    // A tie goes to the close group, and as its pixels equal the centre nothing changes.
    if (close == 4) {
      EXPECT_EQ(c[0], 2000);
      EXPECT_EQ(c[2], 2000);
    } else {
      // The coloured pixel has a luminance of about 1492, with blue some 1508 above it and red
      // some 592 below. Put on the centre's luminance of 2000, that chroma carries both samples
      // well past these bounds.
      EXPECT_GT(c[0], 2300);  // the others' blue chroma
      EXPECT_LT(c[2], 1800);
    }
  }
}

TEST(QonFDevelopCC, FormatsAndRefusal) {
  QonFDevelopCC stage;
  for (int32_t bits : {48, 64}) EXPECT_EQ(stage.CheckBitsPerPixel(bits), 0);
  const FilterRunDescription d80 = colourtest::Desc(4, 4, 80);
  EXPECT_EQ(stage.Execute(&d80, nullptr, colourtest::Feed::Read, nullptr), kFilterBadFormat);
  FilterRunDescription d = colourtest::Desc(4, 4, 64);
  // The format itself is accepted, so the refusal below comes from the flag alone.
  d.reservedFlag = 1;
  EXPECT_EQ(stage.Execute(&d, nullptr, colourtest::Feed::Read, nullptr), kFilterRunRefused);
  // In RGB at 64 bits the fourth sample passes through.
  const Frame f = colourtest::Random(9, 7, 4, 21);
  const Frame out = RunStage(stage, f, 4, nullptr);
  for (int32_t i = 0; i < f.w * f.h; ++i) ASSERT_EQ(out.v[4 * size_t(i) + 3], f.v[4 * size_t(i) + 3]);
}

// ---- SmartSharp pair ----

SmartSharpParam Sharp(std::initializer_list<std::pair<int, int32_t>> changes) {
  // The defaults, which BlocksAndFormats checks against SetDefaultParam. Changes name a field by
  // its position among the nine 32-bit words: 0 is the strength, 7 a separate strength for
  // negative details (-1: the same as field 0) and 8 the channel mixing.
  SmartSharpParam p{0, 3, 32, 112, 128, 64, 200, -1, 0};
  for (auto [field, v] : changes) reinterpret_cast<int32_t*>(&p)[field] = v;
  return p;
}

std::vector<int32_t> Words(const SmartSharpParam& p) {
  const int32_t* w = reinterpret_cast<const int32_t*>(&p);
  // Nine words are 36 bytes, the paramSize that Init reports; a field added to the block must
  // change this count, Sharp and the model together.
  return std::vector<int32_t>(w, w + 9);
}

TEST(QonFSmartSharp, EqualsTheModel) {
  const SmartSharpParam cases[] = {Sharp({}), Sharp({{0, 256}}), Sharp({{0, 300}, {7, 0}}),
                                   Sharp({{0, 200}, {8, 256}}), Sharp({{0, 128}, {8, 100}, {6, 20}}),
                                   Sharp({{0, 512}, {2, 4}, {3, 40}, {4, 300}, {5, 256}, {7, 90}, {8, 999}})};
  std::vector<Setting> settings;
  for (const SmartSharpParam& p : cases)
    for (const auto& [spp, mode] : {std::pair{3, 0}, std::pair{4, 0}, std::pair{4, 5}})
      settings.push_back({"smartsharp", spp, spp, uint8_t(mode), Words(p), &p});
  ExpectModel<QonFSmartSharp>(settings);
}

TEST(QonFSmartSharp, TheCurveAtStrengthZero) {
  // Neighbours with the centre's own detail: no fold, the curve alone.
  struct C {
    int32_t d, r;
  };
  // Below 32 the response is (d - 32) * 128 / 256, limited to -d: 20 gives -6, while 10 would give
  // -11 and stops at -10. From 32 to 112 it follows the strength, here 0. Above 112 a quarter of
  // the excess is added: 200 gives 88 * 64 / 256 = 22. Negative details mirror this.
  const SmartSharpParam p = Sharp({});
  for (const C& c : {C{0, 0}, C{5, -5}, C{10, -10}, C{-10, 10}, C{20, -6}, C{32, 0}, C{50, 0}, C{112, 0},
                     C{200, 22}, C{-200, -22}, C{1000, 222}}) {
    const int32_t n[8] = {c.d, c.d, c.d, c.d, c.d, c.d, c.d, c.d};
    // The response is the amount to add to the sample, not its new value, so -d removes a detail
    // entirely.
    EXPECT_EQ(QonFSmartSharp::Response(p, c.d, n), c.r) << c.d;
  }
}

TEST(QonFSmartSharp, SpikesFoldBack) {
  struct C {
    int32_t d;
    int32_t n[8];
    int32_t r;
  };
  // Here d is the centre's detail, M the largest neighbour detail on its side once the single
  // largest is dropped, e the distance d - M, and L field 6, 200 by default. In the fifth case 150
  // is dropped, M = 100 and e = 200, so d folds to 2 * 100 - 300 + 200 = 100.
  const SmartSharpParam p = Sharp({{0, 256}});
  const C cases[] = {
      // M = 5 after the 40 is dropped; e >= L: 2M - d + L = -790, a <= 0.
      {1000, {5, 5, 40, 5, 5, 5, 5, 5}, -790},
      {-1000, {-5, -5, -40, -5, -5, -5, -5, -5}, 790},
      // Limited to -d.
      {300, {-200, -200, -200, -200, -200, -200, -200, -200}, -300},
      // e < L: d' = M = 0, nothing added.
      {100, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      // Folded to 100, still positive: the middle segment at S = 256.
      {300, {100, 150, 0, 0, 0, 0, 0, 0}, 100 - 32},
      // Within T1 no fold.
      {30, {0, 0, 0, 0, 0, 0, 0, 0}, (30 - 32) * 128 / 256},
  };
  for (const C& c : cases) EXPECT_EQ(QonFSmartSharp::Response(p, c.d, c.n), c.r) << c.d;
}

TEST(QonFSmartSharp, StrengthsMixingAndLuminanceMode) {
  // Neighbours equal to the centre, so no fold takes part. 80 lies on the middle segment, where
  // strength 256 gives 80 - 32 = 48; with field 7 at 0 the negative side gives 0 and the positive
  // one keeps 48.
  const int32_t same80[8] = {80, 80, 80, 80, 80, 80, 80, 80}, same_80[8] = {-80, -80, -80, -80, -80, -80, -80, -80};
  EXPECT_EQ(QonFSmartSharp::Response(Sharp({{0, 256}}), 80, same80), 48);
  EXPECT_EQ(QonFSmartSharp::Response(Sharp({{0, 256}}), -80, same_80), -48);
  EXPECT_EQ(QonFSmartSharp::Response(Sharp({{0, 256}, {7, 0}}), -80, same_80), 0);
  EXPECT_EQ(QonFSmartSharp::Response(Sharp({{0, 256}, {7, 0}}), 80, same80), 48);

  // MW = 256: the three channels move alike.
  const Frame f = colourtest::Random(21, 13, 3, 31, 1000, 3000);
  QonFSmartSharp stage;
  const SmartSharpParam mixed = Sharp({{0, 256}, {8, 256}});
  const Frame out = RunStage(stage, f, 3, &mixed);
  // Without this count a stage that changes nothing would pass as well.
  int32_t moved = 0;
  for (int32_t i = 0; i < f.w * f.h; ++i) {
    const int32_t d0 = out.v[3 * size_t(i)] - f.v[3 * size_t(i)];
    for (int32_t c = 1; c < 3; ++c) ASSERT_EQ(out.v[3 * size_t(i) + c] - f.v[3 * size_t(i) + c], d0) << i;
    moved += d0 != 0;
  }
  EXPECT_GT(moved, 0);

  // Luminance mode: the colour samples pass, the fourth is sharpened.
  const Frame l = colourtest::Random(21, 13, 4, 32, 0, 4095);
  const SmartSharpParam strong = Sharp({{0, 256}});
  const Frame lo = RunStage(stage, l, 4, &strong, 5);
  int32_t changed = 0;
  for (int32_t i = 0; i < l.w * l.h; ++i) {
    for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(lo.v[4 * size_t(i) + c], l.v[4 * size_t(i) + c]);
    changed += lo.v[4 * size_t(i) + 3] != l.v[4 * size_t(i) + 3];
  }
  EXPECT_GT(changed, 0);
}

TEST(QonFSmartSharp, BlocksAndFormats) {
  QonFSmartSharp stage;
  QonFSmartSharpPreprocess pre;
  FilterInfo a{}, b{};
  EXPECT_EQ(stage.Init(&a), 0);
  EXPECT_EQ(pre.Init(&b), 0);
  EXPECT_EQ(a.paramSize, 36u);
  EXPECT_EQ(b.paramSize, 36u);
  SmartSharpParam p{};
  stage.SetDefaultParam(&p);
  EXPECT_EQ(Words(p), (std::vector<int32_t>{0, 3, 32, 112, 128, 64, 200, -1, 0}));
  QonZRect r{};
  // Right and bottom are exclusive: -1 to 2 covers three columns, a reach of one pixel, and the
  // preprocess's -2 to 3 covers five rows, a reach of two.
  stage.GetAreaOfEffect(&r, nullptr, nullptr);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.right, 2);
  pre.GetAreaOfEffect(&r, nullptr, nullptr);
  EXPECT_EQ(r.top, -2);
  EXPECT_EQ(r.bottom, 3);
  for (int32_t bits : {80, 112, 128}) {
    const FilterRunDescription d = colourtest::Desc(9, 9, bits);
    EXPECT_EQ(stage.Execute(&d, nullptr, colourtest::Feed::Read, nullptr), kFilterBadFormat) << bits;
    EXPECT_EQ(pre.Execute(&d, nullptr, colourtest::Feed::Read, nullptr), kFilterBadFormat) << bits;
  }
  // The preprocess of a 48-bit line: 4087 as the fourth sample, the details.
  const Frame f = colourtest::Flat(6, 6, 3, {100, 200, 300});
  // Three samples go in and eight come out. The frame is flat, so the detail in sample 4 must be
  // 0.
  Frame wide = RunStage(pre, f, 8, nullptr);
  EXPECT_EQ(wide.Px(2, 2)[3], 4087);
  EXPECT_EQ(wide.Px(2, 2)[4], 0);
}

// ---- DGC and AVGC ----

TEST(QonFDevelopDGC, EqualsTheModel) {
  // Sized at once, because the settings keep pointers to the elements; growing the vector in the
  // loop would move them.
  std::vector<DGCParam> blocks(5);
  std::vector<Setting> settings;
  const int32_t ks[5] = {255, 128, 1, 0, -5};
  for (int32_t i = 0; i < 5; ++i) {
    blocks[size_t(i)].strength = ks[i];
    // Four samples in and five out, the fifth being the new luminance. The random bound of 4600
    // lies above 4095, so values beyond the 12-bit range are compared too.
    settings.push_back({"dgc", 4, 5, 0, {ks[i]}, &blocks[size_t(i)], 4600});
  }
  ExpectModel<QonFDevelopDGC>(settings);
}

// The reverse shape, five samples in and four out, so it can take the line that QonFDevelopDGC
// produces.
TEST(QonFDevelopAVGC, EqualsTheModel) { ExpectModel<QonFDevelopAVGC>({{"avgc", 5, 4, 0, {}, nullptr, 65535}}); }

TEST(QonFDevelopDGC, StrengthsAndTheTable) {
  // The three values fit sqrt(4087 * v): 1 gives 63.9, rounded to 64, and 4087 maps to itself.
  const uint16_t* t = SqrtTable12();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 64);
  EXPECT_EQ(t[4087], 4087);
  const Frame f = colourtest::Random(9, 6, 4, 41, 0, 4095);
  // At zero or below the fifth sample is the plain luminance in every column, the first and last
  // included, unlike the full-strength run below.
  for (int32_t k : {0, -3}) {
    DGCParam p{};
    p.strength = k;
    QonFDevelopDGC stage;
    const Frame out = RunStage(stage, f, 5, &p);
    for (int32_t y = 0; y < f.h; ++y)
      for (int32_t x = 0; x < f.w; ++x) ASSERT_EQ(out.Px(x, y)[4], QonFDevelopDGC::Luminance(f.Px(x, y))) << x;
  }
  // k = 255 on a uniform area: about Y; the first and last column keep the
  // fourth sample.
  for (const uint16_t v : {uint16_t(100), uint16_t(1000), uint16_t(2500), uint16_t(4087)}) {
    // The fourth sample, 17, is far from each v, so the border columns show clearly where it was
    // taken over. The null block stands for the default strength, 255.
    const Frame u = colourtest::Flat(7, 5, 4, {v, v, v, 17});
    QonFDevelopDGC stage;
    const Frame out = RunStage(stage, u, 5, nullptr);
    for (int32_t y = 0; y < u.h; ++y) {
      EXPECT_EQ(out.Px(0, y)[4], 17);
      EXPECT_EQ(out.Px(6, y)[4], 17);
      for (int32_t x = 1; x < 6; ++x) EXPECT_NEAR(out.Px(x, y)[4], v, 2) << v;
    }
  }
}

TEST(QonFDevelopAVGC, AgreeingSamplesLeaveTheColours) {
  Frame f = colourtest::Random(11, 8, 5, 51, 0, 65535);
  // With the fifth sample equal to the fourth there is no luminance change to carry over to the
  // colours.
  for (int32_t i = 0; i < f.w * f.h; ++i) f.v[5 * size_t(i) + 4] = f.v[5 * size_t(i) + 3];
  QonFDevelopAVGC stage;
  const Frame out = RunStage(stage, f, 4, nullptr);
  // The strides differ because the output drops the fifth sample: pixel i starts at 4 * i there
  // and at 5 * i in the input.
  for (int32_t i = 0; i < f.w * f.h; ++i)
    for (int32_t c = 0; c < 4; ++c) ASSERT_EQ(out.v[4 * size_t(i) + c], f.v[5 * size_t(i) + c]);
  // The pair takes different widths: this stage refuses the 64-bit line that QonFDevelopDGC reads,
  // and that one refuses the 80-bit line it writes.
  EXPECT_EQ(stage.CheckBitsPerPixel(64), kFilterBadFormat);
  QonFDevelopDGC dgc;
  EXPECT_EQ(dgc.CheckBitsPerPixel(80), kFilterBadFormat);
  DGCParam p{};
  // A stray value, to show that SetDefaultParam clears the unused words as well as setting the
  // strength.
  p.unused[3] = 9;
  dgc.SetDefaultParam(&p);
  EXPECT_EQ(p.strength, 255);
  EXPECT_EQ(p.unused[3], 0);
}

}  // namespace
