// The metal-tone filter against an independent numpy model: the pixel rule
// over every 24- and 32-bit colour and generated 48- and 64-bit pixels, the
// prescan on fixtures in every format, and its telling cases.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"
#include "imaging/filters/QonFMetal.h"
#include "imaging/filters/tests/ToneTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Fields not named here, such as targetLevel, keep the filter's defaults; the prescan test sets
// that one itself.
MetalParam Metal(int32_t hue, int32_t bw, int32_t gw, int32_t rw, int32_t div, int32_t offset) {
  MetalParam p;
  QonFMetal().SetDefaultParam(&p);
  p.metalHue = hue, p.blueWeight = bw, p.greenWeight = gw, p.redWeight = rw, p.weightDivisor = div;
  p.levelOffset = offset;
  return p;
}

// Pixels of bits per pixel from (b, g, r, a) 8-bit colours; 16-bit samples
// are c x 16 + 3.
std::vector<uint8_t> Pixels(int32_t bits, const std::vector<std::array<int, 4>>& colours) {
  // Formats of three samples drop the alpha. In the wide ones a colour of 255 becomes 4083 while
  // an alpha of 255 becomes 65535, and the low byte is stored first.
  std::vector<uint8_t> v;
  for (const auto& c : colours) {
    if (bits <= 32) {
      for (int k = 0; k < bits / 8; ++k) v.push_back(uint8_t(c[size_t(k)]));
    } else {
      for (int k = 0; k < bits / 16; ++k) {
        const uint16_t s = uint16_t(k == 3 ? c[3] * 257 : c[size_t(k)] * 16 + 3);
        v.push_back(uint8_t(s)), v.push_back(uint8_t(s >> 8));
      }
    }
  }
  return v;
}

}  // namespace

TEST(QonFMetal, LevelsFoldBackAtTheEndsOfTheRange) {
  QonFMetal f;
  // Weights 2 / 2 make the weighted brightness the blue sample exactly.
  const struct {
    // A level above 255 is mirrored there: 150 + 150 = 300 gives 510 - 300 = 210. One below 0
    // changes sign, so -20 gives 20. The sum -300 ends at 255, not at 210, so a value is not
    // folded twice.
    int32_t blue, offset, level;
  } cases[] = {{150, 150, 210}, {0, -20, 20}, {255, 0, 255}, {255, 1, 254}, {0, -300, 255}, {100, 0, 100}};
  for (const auto& c : cases) {
    MetalParam p = Metal(35, 2, 0, 0, 2, c.offset);
    std::vector<uint8_t> px = {uint8_t(c.blue), 0, 0};
    // Level8 takes no settings, so the run has to come first to give them to the filter. The same
    // filter serves all rows, so each run must also replace the previous offset.
    ASSERT_EQ(tonetest::RunPoint(f, 24, &p, &px), 0);
    EXPECT_EQ(f.Level8(c.blue, 0, 0), c.level) << c.blue << " + " << c.offset;
  }
  // 16-bit: folded at 4087.
  MetalParam p = Metal(35, 2, 0, 0, 2, 0);
  // Six zero bytes are one 48-bit pixel.
  std::vector<uint8_t> px(6);
  ASSERT_EQ(tonetest::RunPoint(f, 48, &p, &px), 0);
  EXPECT_EQ(f.Level16(4000, 0, 0), 250);
  // 8174 is twice 4087, so 4200 is mirrored to 3974 and then divided by 16, giving 248. Samples
  // beyond 8174 would turn negative and end at 0, as 65535 does below.
  EXPECT_EQ(f.Level16(4200, 0, 0), (8174 - 4200) / 16);
  EXPECT_EQ(f.Level16(65535, 0, 0), 0);
}

TEST(QonFMetal, Level40TurnsWhiteInGreyAndTheTintOfHue35) {
  for (const auto& [hue, expect] : std::vector<std::pair<int32_t, std::array<uint8_t, 3>>>{
           {300, {255, 255, 255}}, {35, {0, 0, 0}}}) {
    QonFMetal f;
    // With weights 2 / 2 and no offset the pixel's blue of 40 is its level, which picks entry 40
    // of the saturation curve.
    MetalParam p = Metal(hue, 2, 0, 0, 2, 0);
    std::vector<uint8_t> px = {40, 0, 0};
    ASSERT_EQ(tonetest::RunPoint(f, 24, &p, &px), 0);
    std::array<uint8_t, 3> want = expect;
    // Hue 35 gives a tint of saturation 79 at full value, whereas hue 300 leaves the same level
    // white. The conversion writes its three results in the order the pixel stores them.
    if (hue == 35) HSVToRGB8(35, 79, 255, &want[0], &want[1], &want[2]);
    EXPECT_EQ(MetalSaturationCurve[40], 79);
    EXPECT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), want) << hue;
  }
}

TEST(QonFMetal, ChannelModesOfThirtyTwoBitRuns) {
  const std::vector<std::array<int, 4>> colours = {{10, 200, 30, 255}, {90, 90, 90, 255}, {5, 6, 7, 0},
                                                   {200, 100, 50, 128}};
  MetalParam p = Metal(35, 1, 6, 3, 10, 0);
  // Mode 2: opaque pixels unchanged, transparent ones take the target.
  QonFMetal f;
  auto px = Pixels(32, colours);
  ASSERT_EQ(tonetest::RunPoint(f, 32, &p, &px, 2), 0);
  // The first eight bytes are the two pixels with alpha 255.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(px[size_t(i)], Pixels(32, colours)[size_t(i)]) << i;
  uint8_t t[3];
  // The wanted colour comes from the filter's own level and target methods, so this test checks
  // which pixels are changed; the colours themselves are checked against the model in the next
  // test.
  f.Target(f.Level8(5, 6, 7), 32, &t[0], &t[1], &t[2]);
  EXPECT_EQ((std::vector<uint8_t>(px.begin() + 8, px.begin() + 12)), (std::vector<uint8_t>{t[0], t[1], t[2], 0}));
  // Mode 1: the opposite; alpha never changes.
  px = Pixels(32, colours);
  ASSERT_EQ(tonetest::RunPoint(f, 32, &p, &px, 1), 0);
  EXPECT_EQ((std::vector<uint8_t>(px.begin() + 8, px.begin() + 12)), (std::vector<uint8_t>{5, 6, 7, 0}));
  EXPECT_EQ(px[3], 255);
  // Byte 15 is the alpha of the fourth pixel, the half-transparent one. Its colours are not
  // checked here.
  EXPECT_EQ(px[15], 128);
}

TEST(QonFMetal, PixelRuleEqualsTheModelOverEveryColour) {
  TONETEST_SKIP_EVERY_COLOUR_UNDER_SANITIZERS();
  // The model runs beside the filter.
  auto modelRun = std::async(std::launch::async, [] { return tonetest::Model("every", "metal_model.py"); });
  const struct {
    const char* name;
    MetalParam p;
  } cases[] = {{"default", Metal(35, 1, 6, 3, 10, 0)},
               {"grey", Metal(300, 1, 6, 3, 10, 0)},
               {"tint", Metal(200, 3, 5, 2, 7, -30)},
               {"bright", Metal(0, 2, 2, 2, 3, 120)}};
  // The formats and channel modes the model runs over every colour.
  const std::set<std::string> everyColour = {"metal24_4_default", "metal32_1_default", "metal32_4_grey",
                                             "metal32_2_tint"};
  std::map<std::string, std::vector<uint64_t>> ours;
  for (int32_t bits : {24, 32, 48, 64}) {
    const auto input = tonetest::Input(bits);
    auto pixels = input;
    for (const auto& c : cases)
      for (uint8_t mode : {1, 2, 4}) {
        const bool wide = bits > 32;
        const std::string name =
            wide ? std::string("metal16_") + c.name
                 : "metal" + std::to_string(bits) + "_" + std::to_string(mode) + "_" + c.name;
        // The wide formats run in mode 4 only. Of the 8-bit combinations only the four listed
        // above go through, since the model has no sums for the others.
        if (wide ? mode != 4 : !everyColour.count(name)) continue;
        // The filter works in place, so the input is restored before each run; otherwise a case
        // would start from the previous case's result.
        std::memcpy(pixels.data(), input.data(), input.size());
        QonFMetal f;
        ASSERT_EQ(tonetest::RunPoint(f, bits, &c.p, &pixels, mode), 0);
        bool alphaKept = false;
        const auto sums = tonetest::Checksums(pixels, input, bits, &alphaKept);
        EXPECT_TRUE(alphaKept) << name << " " << bits;
        // Wide names leave out the bit count. The 48-bit pass stores its sums first, and the
        // 64-bit pass then finds the name and has to match them.
        if (wide && ours.count(name)) {
          EXPECT_EQ(ours[name], sums) << name << ": the same samples in 48 and 64 bits";
        }
        ours[name] = sums;
      }
  }
  // Waits for the model, which has been running since the start of the test. An empty result means
  // that it could not be run.
  const auto model = modelRun.get();
  if (model.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  // Four 8-bit combinations and four wide cases, the latter shared by 48 and 64 bits.
  EXPECT_EQ(ours.size(), 8u);
  for (const auto& [name, sums] : ours) {
    // Checked first because at() throws on a missing name.
    ASSERT_EQ(model.count(name), 1u) << name;
    EXPECT_EQ(sums, model.at(name)) << name;
  }
}

namespace {

// A fixture of w x h pixels: with skin, a band of skin tones over blues and
// greys; without, only saturated greens and blues and black.
std::vector<std::array<int, 4>> Fixture(bool skin, int32_t w, int32_t h) {
  std::vector<std::array<int, 4>> v;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int k = (x * 7 + y * 13) % 40;
      // Two pixels in three get a skin tone, with blue 90 to 129, green 120 to 159 and red 200 to
      // 219. The rest alternate between strong green and the last kind, which has an alpha of 128.
      if (skin && (x + y) % 3 != 0)
        v.push_back({90 + k, 120 + k, 200 + k / 2, 255});
      else if ((x + y) % 2 == 0)
        v.push_back({k, 200 + k, k / 2, 255});
      else
        v.push_back({x == 0 ? 0 : 220 + k / 2, k, k / 3, 128});
    }
  return v;
}

// A line source for the filter's read callback. next counts the lines handed out and must stay
// below the number held. The default failAt of -1 is never reached because next starts at 0 and
// only grows.
struct Lines {
  std::vector<uint8_t> bytes;
  size_t lineBytes;
  int32_t next = 0;
  int32_t failAt = -1;
  static int16_t Read(void* c, void* buffer) {
    auto* l = static_cast<Lines*>(c);
    // next does not advance on a failure, so a repeated read fails again until the caller moves
    // next or failAt.
    if (l->next == l->failAt) return -7;
    std::memcpy(buffer, l->bytes.data() + size_t(l->next++) * l->lineBytes, l->lineBytes);
    return 0;
  }
};

}  // namespace

TEST(QonFMetal, PrescanEqualsTheModelInEveryFormat) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/qon-metal-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string mapPath = std::string(folder) + "/map2.bin";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the model opens it. Sharing the filter's own map leaves only the arithmetic to be
  // compared.
  std::ofstream(mapPath, std::ios::binary).write(reinterpret_cast<const char*>(HsvWeightMap2.data()), 8192);
  const int32_t w = 37, h = 11;
  std::ostringstream in;
  std::vector<int32_t> ours;
  // Skin comes first, so ours[0] is the 24-bit run with skin and entries 4 to 7 are the runs
  // without.
  for (bool skin : {true, false})
    for (int32_t bits : {24, 32, 48, 64}) {
      const auto colours = Fixture(skin, w, h);
      Lines lines{Pixels(bits, colours), size_t(w) * size_t(bits / 8)};
      FilterRunDescription d;
      d.Init();
      d.width = w, d.height = h, d.bitsPerPixel = bits;
      // PreScan writes its result into levelOffset. The 77 is there to be overwritten: without
      // skin the field must end at the target level of 150.
      MetalParam p = Metal(35, 2, 5, 3, 10, 77);
      p.targetLevel = 150;
      QonFMetal f;
      ASSERT_EQ(f.Init(nullptr), 0);
      ASSERT_EQ(f.PreScan(&d, Lines::Read, &lines, &p, 0), 0);
      // The prescan has to read every line exactly once.
      EXPECT_EQ(lines.next, h);
      ours.push_back(p.levelOffset);
      if (!skin) {
        EXPECT_EQ(p.levelOffset, 150) << "no skin-like pixel: the offset is the target level";
      }
      in << bits << ' ' << w << ' ' << h << " 2 5 3 10 150\n";
      const auto& b = lines.bytes;
      // The model receives plain sample values, so 16-bit samples are put together from their two
      // bytes, low byte first.
      const int32_t ch = bits == 24 || bits == 48 ? 3 : 4;
      for (size_t i = 0; i < size_t(w) * h * ch; ++i)
        in << (bits <= 32 ? int(b[i]) : int(b[2 * i] | b[2 * i + 1] << 8)) << ' ';
      in << '\n';
    }
  EXPECT_NE(ours[0], 150) << "the fixture with skin moves the offset";
  std::vector<std::vector<int64_t>> model;
  const bool ran = filtertest::RunModel("metal_model.py", in.str(), &model, "prescan '" + mapPath + "'");
  // Done before the skip and the comparisons, since those can leave the test early.
  std::filesystem::remove_all(folder);
  if (!ran) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], model[i].at(0)) << i;
}

TEST(QonFMetal, FailedReadsAreReturned) {
  const int32_t w = 5;
  Lines lines{Pixels(32, Fixture(true, w, 3)), size_t(w) * 4};
  lines.failAt = 1;
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = 3, d.bitsPerPixel = 32;
  QonFMetal f;
  MetalParam p = Metal(35, 1, 6, 3, 10, 0);
  EXPECT_EQ(f.PreScan(&d, Lines::Read, &lines, &p, 0), -7);
  d.bitsPerPixel = 16;
  EXPECT_EQ(f.PreScan(&d, Lines::Read, &lines, &p, 0), kFilterBadFormat);
  // A line run: the failing read is returned and the line stays as it was.
  d.bitsPerPixel = 32;
  // The failed prescan left next at 1, which is failAt. Without the rewind the first
  // ProcessNextLine would fail already.
  lines.next = 0;
  ASSERT_EQ(f.Execute(&d, nullptr, Lines::Read, &p), 0);
  std::vector<uint8_t> out(size_t(w) * 4, 0xAB);
  EXPECT_EQ(f.ProcessNextLine(&lines, out.data()), 0);
  // The first line has overwritten the pattern, so it is laid down again; any byte written by the
  // failing call would then show.
  std::fill(out.begin(), out.end(), 0xAB);
  EXPECT_EQ(f.ProcessNextLine(&lines, out.data()), -7);
  EXPECT_EQ(out, std::vector<uint8_t>(size_t(w) * 4, 0xAB));
}
