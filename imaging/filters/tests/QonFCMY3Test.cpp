// The auto-correction filter against an independent numpy model
// (cmy3_model.py): tone tables for records that reach every branch, lines
// with words above the table, and the prescan's record and report on small
// images made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/tests/CMY3TestSupport.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using cmy3test::AllWords;
using cmy3test::Record;
using cmy3test::SettingsWords;
using cmy3test::Words;
using filtertest::MemoryLines;

// Runs the filter over a line of words in place.
int16_t Map(QonFCMY3& f, int32_t bits, const CMY3Param* p, std::vector<uint16_t>* words) {
  FilterRunDescription d;
  d.Init();
  d.bitsPerPixel = bits;
  // bits / 16 is the number of words per pixel, 3 or 4, so the vector has to hold whole pixels.
  d.width = int32_t(words->size() / size_t(bits / 16));
  d.height = 1;
  // Each step runs only if the one before succeeded, and the first failure is what the caller
  // sees. Execute gets no reader because the line is handed over directly through ProcessLine.
  int16_t st = f.Init(nullptr);
  if (st == 0) st = f.Execute(&d, nullptr, nullptr, p);
  if (st == 0) st = f.ProcessLine(words->data(), d.width);
  // The run is ended on failure too; its own status is not looked at, so it cannot hide the
  // earlier one.
  f.EndRun();
  return st;
}

// An image of w x h pixels of bits 48 or 64 whose colour words come from
// pick(x, y, channel); the fourth word is a pattern of its own.
struct Picture {
  int32_t w = 0, h = 0, bits = 64;
  std::vector<uint16_t> words;
  // Words per pixel, which is also the distance from one pixel to the next: 3 at 48 bits, 4 at 64.
  int32_t Stride() const { return bits / 16; }
};

Picture Make(int32_t w, int32_t h, int32_t bits, const std::function<int32_t(int32_t, int32_t, int32_t)>& pick) {
  Picture p;
  p.w = w, p.h = h, p.bits = bits;
  const int32_t s = p.Stride();
  p.words.resize(size_t(w) * h * s);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The cast to size_t comes before the multiplication, so the index is not computed in 32-bit
      // int.
      uint16_t* q = p.words.data() + (size_t(y) * w + x) * s;
      // pick may go below 0 or above 65535 through added noise; without the clamp the conversion
      // would wrap dark pixels to bright ones.
      for (int c = 0; c < 3; ++c) q[c] = uint16_t(std::clamp(pick(x, y, c), 0, 65535));
      if (s == 4) q[3] = uint16_t(x * 31 + y);
    }
  return p;
}

// A reproducible texture in -a .. a.
int32_t Noise(int32_t x, int32_t y, int32_t c, int32_t a) {
  // Unsigned arithmetic wraps by definition, so the texture is identical on each platform and the
  // image sent to the model can be reproduced.
  uint32_t k = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c + 1) * 83492791u;
  k ^= k >> 13;
  k *= 0x5bd1e995u;
  k ^= k >> 15;
  // The remainder has 2a + 1 values, moved down by a: for a = 60 that is 0 .. 120, then -60 .. 60.
  return int32_t(k % uint32_t(2 * a + 1)) - a;
}

// What one prescan leaves behind, copied out so that it can be compared after the filter is gone.
struct Scan {
  int16_t status = 0;
  CMY3Param out{};
  std::string report;
  int32_t reads = 0;
};

Scan PreScan(const Picture& pic, const CMY3CorrectionSettings& s, int32_t sx, int32_t sy, int32_t tx, int32_t ty,
             int32_t failAt = -1) {
  QonFCMY3 f;
  f.Init(nullptr);
  // Settings, step and target must be in place before PreScan, which works from them.
  f.SetCorrectionSettings(&s);
  f.SetSampleStep(sx, sy);
  f.SetSampleTarget(tx, ty);
  MemoryLines lines;
  // 90 pixels of 64 bits give 90 * 64 / 8 = 720 bytes per line.
  lines.lineBytes = pic.w * pic.bits / 8;
  lines.lines = pic.h;
  lines.failAt = failAt;
  lines.bytes.resize(pic.words.size() * 2);
  std::memcpy(lines.bytes.data(), pic.words.data(), lines.bytes.size());
  FilterRunDescription d;
  d.Init();
  d.width = pic.w, d.height = pic.h, d.bitsPerPixel = pic.bits;
  Scan r;
  // The filler proves that PreScan writes the whole record, also when it fails; an untouched word
  // would read 0x55555555.
  std::memset(&r.out, 0x55, sizeof r.out);
  r.status = f.PreScan(&d, MemoryLines::Read, &lines, &r.out, 0);
  // GetReport may return null, which leaves the report empty. The text is copied because f ends
  // with this function.
  if (f.GetReport()) r.report = f.GetReport();
  r.reads = lines.reads;
  return r;
}

// The model's record and report of one prescan; false without the model.
bool ModelScan(const Picture& pic, const CMY3CorrectionSettings& s, int32_t sx, int32_t sy, int32_t tx, int32_t ty,
               std::vector<int32_t>* record, std::string* report) {
  std::ostringstream in;
  in << "prescan " << pic.w << ' ' << pic.h << ' ' << pic.bits << ' ' << sx << ' ' << sy << ' ' << tx << ' ' << ty
     << SettingsWords(s);
  for (uint16_t v : pic.words) in << ' ' << v;
  in << '\n';
  std::vector<std::vector<int64_t>> out;
  // A valid answer has exactly two rows: the words of the record, then the report as one number
  // per byte.
  if (!filtertest::RunModel("cmy3_model.py", in.str(), &out) || out.size() != 2) return false;
  record->assign(out[0].begin(), out[0].end());
  report->clear();
  // Sending bytes as numbers keeps line breaks and non-ASCII text intact on the way through the
  // row format.
  for (int64_t b : out[1]) report->push_back(char(b));
  return true;
}

}  // namespace

TEST(QonFCMY3, ToneTablesEqualTheModelForRecordsOfEveryBranch) {
  std::mt19937 rng(108);
  // Both bounds are included. The values drawn may differ between standard libraries, which does
  // not matter because the model is given the very same records.
  auto r = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  std::vector<CMY3Param> records = {
      Record({0, 0, 0, 0, 256, 2043}),                                  // neutral
      Record({0, 0, 0, 0, 256, 2043, 0, 300, 200, 100}),                 // lift only
      Record({-400, 250, 90, 700, 384, 1800, 120, -50, 40, 300}),        // every word
      Record({0, 0, 0, -900, 140, 2600, -300, 0, 0, 0}),                 // negative shift, low gain
  };
  // Braced lists are evaluated from left to right, so the order of the draws is fixed. Each third
  // record, from the first on, has 0 as its eighth word.
  for (int i = 0; i < 12; ++i)
    records.push_back(Record({r(-800, 800), r(-800, 800), r(-800, 800), r(-1500, 1500), r(64, 640), r(500, 3500),
                              r(-400, 400), i % 3 == 0 ? 0 : r(-300, 600), r(-300, 600), r(-300, 600)}));
  std::string input;
  // One request line per record brings one answer row, so row k belongs to record k.
  for (const auto& p : records) input += "tables" + Words(p) + "\n";
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("cmy3_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), records.size());
  for (size_t k = 0; k < records.size(); ++k) {
    QonFCMY3 f;
    // One black 64-bit pixel is enough: the line only serves to get Map through a full run, and
    // the tables are what is examined.
    std::vector<uint16_t> none(4);
    ASSERT_EQ(Map(f, 64, &records[k], &none), 0);
    std::vector<int64_t> got;
    // Map has already called EndRun, so the tables have to stay readable after a run. The three
    // are joined in channel order into 3 * 4096 = 12288 values, as the model prints them.
    for (int c = 0; c < 3; ++c) got.insert(got.end(), f.GetToneTable(c), f.GetToneTable(c) + 4096);
    EXPECT_EQ(got, model[k]) << "record" << Words(records[k]);
  }
}

TEST(QonFCMY3, LinesFollowTheFormulaAboveTheTableAndKeepTheFourthWord) {
  const CMY3Param p = Record({-300, 120, 200, 500, 320, 2100, 50, 120, 80, 40});
  std::vector<std::vector<int64_t>> model;
  std::vector<std::vector<uint16_t>> lines;
  std::string input;
  for (int32_t bits : {48, 64}) {
    // One word above 4095 sends the whole line through the formula path.
    auto words = filtertest::RandomSamples(size_t(bits / 16) * 300, uint32_t(bits), 0, 4095);
    // At 48 bits, word 7 is channel 1 of pixel 2; at 64 bits it is the fourth word of pixel 1. The
    // last index is channel 2 of pixel 10 in both formats, word 32 or 42.
    words[4] = 4096, words[7] = 9000, words[bits / 16 * 10 + 2] = 65535;
    lines.push_back(words);
    input += "map " + std::to_string(bits) + Words(p);
    for (uint16_t v : words) input += ' ' + std::to_string(v);
    input += '\n';
  }
  if (!filtertest::RunModel("cmy3_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    // The order must match the loop that built the input, 48 first and then 64.
    const int32_t bits = k == 0 ? 48 : 64;
    // Map works in place, so a copy is mapped and the original stays available for the comparison
    // of the fourth words.
    auto words = lines[k];
    QonFCMY3 f;
    ASSERT_EQ(Map(f, bits, &p, &words), 0);
    EXPECT_EQ(std::vector<int64_t>(words.begin(), words.end()), model[k]) << bits;
    if (bits == 64) {
      for (size_t i = 3; i < words.size(); i += 4) ASSERT_EQ(words[i], lines[k][i]) << i;
    }
    // A word of 9000 is not the table's last entry.
    EXPECT_NE(words[7], f.GetToneTable(1)[4095]);
  }
}

TEST(QonFCMY3, NeutralAndLiftOnlyRecordsLeaveLinesBitIdentical) {
  for (const CMY3Param& p : {Record({0, 0, 0, 0, 256, 2043}), Record({0, 0, 0, 0, 256, 2043, 0, 400, -200, 900})}) {
    for (int32_t bits : {48, 64}) {
      // Samples span the full 16-bit range, so words beyond the 4096 table entries must come back
      // unchanged as well.
      const auto input = filtertest::RandomSamples(size_t(bits / 16) * 500, 7, 0, 65535);
      auto words = input;
      QonFCMY3 f;
      ASSERT_EQ(Map(f, bits, &p, &words), 0);
      // Non-zero values in the last three words alone do not make a record active.
      EXPECT_FALSE(QonFCMY3::IsParamActive(p));
      EXPECT_EQ(words, input) << bits << Words(p);
    }
  }
  QonFCMY3 f;
  std::vector<uint16_t> px = {100, 100, 100};
  // The depth is refused with a status; Map passes on the first failure it meets.
  EXPECT_EQ(Map(f, 32, nullptr, &px), kFilterBadFormat);
}

TEST(QonFCMY3, PrescanEqualsTheModelOnSmallImages) {
  const CMY3CorrectionSettings defaults = CMY3CorrectionSettings::Defaults();
  CMY3CorrectionSettings lift = defaults;
  // Only this variant has the shadow settings changed; the dark scene uses it so that the lift can
  // be seen in the record.
  lift.maxShadowLift = 240, lift.shadowStartPercent = 10, lift.shadowFullPercent = 60;
  const struct {
    const char* name;
    Picture pic;
    CMY3CorrectionSettings s;
    int32_t sx, sy, tx, ty;
  } cases[] = {
      {"grey ramp", Make(90, 60, 64, [](int32_t x, int32_t, int32_t) { return x * 4095 / 89; }), defaults, 1, 1,
       300, 300},
      {"blue cast",
       Make(90, 60, 48,
            [](int32_t x, int32_t y, int32_t c) { return 2200 + x * 9 + Noise(x, y, 0, 60) + (c == 0 ? 260 : 0); }),
       defaults, 1, 1, 300, 300},
      {"dark scene",
       Make(75, 75, 64, [](int32_t x, int32_t y, int32_t c) { return 80 + (x + y) * 5 + Noise(x, y, c, 40); }), lift,
       -1, -1, 25, 25},
      {"flat", Make(60, 60, 64, [](int32_t, int32_t, int32_t) { return 2000; }), defaults, 1, 1, 300, 300},
      {"low contrast",
       Make(90, 45, 64,
            [](int32_t x, int32_t y, int32_t c) { return 1900 + x * 4 + y * 2 + Noise(x, y, c, 20) + (c == 2) * 90; }),
       defaults, 3, 2, 300, 300},
      {"29 wide", Make(29, 40, 64, [](int32_t x, int32_t, int32_t) { return x * 100; }), defaults, 1, 1, 300, 300},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> record;
    std::string report;
    if (!ModelScan(c.pic, c.s, c.sx, c.sy, c.tx, c.ty, &record, &report))
      QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
    // The filter gets the same picture, settings, steps and targets as the model, so any
    // difference comes from the computation.
    const Scan got = PreScan(c.pic, c.s, c.sx, c.sy, c.tx, c.ty);
    ASSERT_EQ(got.status, 0) << c.name;
    EXPECT_EQ(AllWords(got.out), record) << c.name;
    EXPECT_EQ(got.report, report) << c.name;
    const std::string name = c.name;
    if (name == "flat") {
      // The expected ending takes 9 bytes for "Correct: ", 6 for the two characters in UTF-8 and 1
      // for the line break. A shorter report would make the subtraction below wrap.
      ASSERT_GE(got.report.size(), 16u);
      EXPECT_EQ(got.report.substr(got.report.size() - 16), "Correct: 無効\n");
      EXPECT_EQ(AllWords(got.out), AllWords(Record({0, 0, 0, 0, 256, 2043})));
    }
    if (name == "blue cast") {
      // The mean brightness lies between the targets: the final line only.
      EXPECT_EQ(got.report.find("Brightness Correct(1st"), std::string::npos);
      EXPECT_NE(got.report.find("Brightness Correct(Final): Brightness=0\n"), std::string::npos);
      // Channel 0 was raised by 260 over the others, and the correction answers with a positive
      // yellow word.
      EXPECT_GT(got.out.yellow, 0) << got.report;
    }
    if (name == "dark scene") {
      EXPECT_GT(got.out.shadowLift512, 0) << got.report;
    }
    if (name == "29 wide") {
      EXPECT_EQ(got.report, "");
      // At 29 columns the prescan returns success without reading a line, and the record is the
      // neutral one.
      EXPECT_EQ(got.reads, 0);
      EXPECT_EQ(AllWords(got.out), AllWords(Record({0, 0, 0, 0, 256, 2043})));
    }
  }
}

TEST(QonFCMY3, ColourCorrectionNeedsTwelveOfTheBlocks) {
  // 150 x 150: blocks of 10 x 10. Dark red blocks everywhere, n bright
  // bluish-grey blocks along the top row and the next.
  for (int32_t n : {11, 12}) {
    const Picture pic = Make(150, 150, 64, [n](int32_t x, int32_t y, int32_t c) {
      // Blocks are numbered row by row, 15 to a row: x = 35, y = 0 lies in block 3, and x = 5, y =
      // 10 in block 15. With n at 11 or 12, the bright blocks all fall in the top row.
      const int32_t block = (y / 10) * 15 + x / 10;
      if (block < n) return 3300 + (c == 0 ? 200 : 0) + Noise(x, y, c, 30);
      // Only channel 2 is raised here, to 1400 against 500, which keeps these blocks strongly
      // coloured and out of the selection.
      return (c == 2 ? 1400 : 500) + Noise(x, y, c, 30);
    });
    const auto s = CMY3CorrectionSettings::Defaults();
    std::vector<int32_t> record;
    std::string report;
    if (!ModelScan(pic, s, 1, 1, 300, 300, &record, &report))
      QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
    const Scan got = PreScan(pic, s, 1, 1, 300, 300);
    EXPECT_EQ(AllWords(got.out), record) << n;
    EXPECT_EQ(got.report, report) << n;
    EXPECT_NE(got.report.find("Selected block count=" + std::to_string(n) + "/225\n"), std::string::npos)
        << got.report;
    // The opening bracket with C appears only when values are reported; a refused correction
    // prints another text after the same label.
    const bool corrected = got.report.find("Color Correct: (C:") != std::string::npos;
    // The selected count is reported in both rounds, but 11 blocks are one too few for a
    // correction and 12 are enough.
    EXPECT_EQ(corrected, n == 12) << got.report;
    if (n == 11) {
      EXPECT_NE(got.report.find("Color Correct: 無効\n"), std::string::npos);
    }
  }
}

TEST(QonFCMY3, AFailedReadEndsThePrescanWithDefaults) {
  const Picture pic = Make(60, 60, 64, [](int32_t x, int32_t y, int32_t) { return x * 60 + y * 7; });
  // The third read of the sampled lines, and a skipped line (steps of 2).
  for (int32_t sy : {1, 2}) {
    const Scan got = PreScan(pic, CMY3CorrectionSettings::Defaults(), 1, sy, 300, 300, 3);
    EXPECT_EQ(got.status, -1) << sy;
    // PreScan was given a record full of filler, so these neutral values were written on the
    // failure path.
    EXPECT_EQ(AllWords(got.out), AllWords(Record({0, 0, 0, 0, 256, 2043}))) << sy;
    EXPECT_EQ(got.report, "") << sy;
    // Reads count from 0, so number 3 is the fourth call; it is counted although it failed, and no
    // further read follows.
    EXPECT_EQ(got.reads, 4) << sy;
  }
  // The line run hands the reader's failure on.
  QonFCMY3 f;
  FilterRunDescription d;
  d.Init();
  d.width = 60, d.height = 60, d.bitsPerPixel = 64;
  MemoryLines lines = filtertest::NumberedLines(60 * 8, 60);
  lines.failAt = 0;
  const CMY3Param p = Record({0, 0, 0, 300, 256, 2043});
  ASSERT_EQ(f.Init(nullptr), 0);
  // Execute succeeds although the very first read is set to fail, so the error first shows in
  // ProcessNextLine.
  ASSERT_EQ(f.Execute(&d, nullptr, MemoryLines::Read, &p), 0);
  std::vector<uint8_t> out(60 * 8, 0xAB);
  EXPECT_EQ(f.ProcessNextLine(&lines, out.data()), -1);
  // The output line keeps its filler: nothing may be written when the input could not be read.
  EXPECT_EQ(out, std::vector<uint8_t>(60 * 8, 0xAB));
}

TEST(QonFCMY3, ParamClassMakesTheFilterAndChangesThreeWords) {
  QonFCMY3ParamClass c;
  std::unique_ptr<QonFBase> f(c.CreateFilter());
  ASSERT_NE(dynamic_cast<QonFCMY3*>(f.get()), nullptr);
  FilterInfo info;
  ASSERT_EQ(f->Init(&info), 0);
  EXPECT_EQ(info.prescan, 1u);
  // The size matches the 280-byte block that the parameter class with id 1002 reports.
  EXPECT_EQ(info.paramSize, 280u);
  ASSERT_EQ(c.SetColorCorrection(5, -6, 7), 0);
  // Each setter replaces its own three words and leaves the others alone, so the second call must
  // not undo the first.
  ASSERT_EQ(c.SetBrightnessContrast(100, 300, 1900), 0);
  CMY3Param p{};
  ASSERT_EQ(c.GetParam(&p), 0);
  // AllWords compares the complete record, so a setter that disturbed one of the remaining words
  // would be found here.
  EXPECT_EQ(AllWords(p), AllWords(Record({5, -6, 7, 100, 300, 1900})));
  EXPECT_TRUE(QonFCMY3::IsParamActive(p));
}
