// The area filter base: destination sizes and steps, format pairs,
// background, the ring of source lines and the source and destination jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/filters/QonFAreaBase.h"
#include "imaging/filters/tests/FilterTestSupport.h"

namespace {

// Drives the area filter base directly, through a subclass that exposes two of its buffers and
// counts skipped lines. Most tests take default parameters, change a few fields, call Execute with
// a source description and then query the run it set up. Execute has to come first, since it
// settles sizes, steps, formats and background; ring tests then call SetRing before LoadLines.
// Source lines come from numbered images in memory, a skip callback or another filter, and
// positions are checked after each move.
class AreaFilter : public QonFAreaBase {
public:
  using QonFAreaBase::columnOffsets_;
  using QonFAreaBase::workLine_;
  int32_t skipped = 0;  // SkipLines calls' total, when used as a source filter
  // Counting here shows that a filter downstream passed its skip on to this one instead of reading
  // lines.
  int32_t SkipLines(int32_t n) override {
    skipped += n;
    return QonFAreaBase::SkipLines(n);
  }
};

AreaParam Defaults() {
  AreaParam p;
  // A temporary filter fills the record, so each test starts from the defaults of the class itself
  // and changes only what it is about.
  AreaFilter().SetDefaultParam(&p);
  return p;
}

// The run covers the whole image, so the run and image sizes are equal and x and y keep what Init
// gave them.
FilterRunDescription Source(int32_t width, int32_t height, int32_t bits) {
  FilterRunDescription d;
  d.Init();
  d.width = d.imageWidth = width;
  d.height = d.imageHeight = height;
  d.bitsPerPixel = bits;
  d.channelMode = 4;
  return d;
}

// The source line each ring row -2 .. 3 holds (lines are numbered bytes).
std::string Rows(AreaFilter& f, int32_t from, int32_t to) {
  std::string s;
  for (int32_t row = from; row <= to; ++row) s += std::to_string(f.GetSample(0, row, 0)) + (row < to ? " " : "");
  return s;
}

}  // namespace

// Width -1 with height 0 derives the size from the scale: 101 x 0.5 = 50.5 gives 51. With a scale
// of 1, an enlarged side steps by (source - 1) / (dest - 1), so 101 to 200 gives 100/199 and the
// last pixels coincide; a reduced side steps by source / dest. A one-pixel source uses 1/4, since
// 0/3 would never advance. Another scale is itself the step, and explicit steps override both.
TEST(QonFAreaBase, DestinationSizesAndSteps) {
  struct Case {
    const char* name;
    int32_t sw, sh;
    int32_t destWidth, destHeight;
    double scale;
    double stepX, stepY;  // explicit, or -1
    int32_t dw, dh;
    double wantX, wantY;
  } cases[] = {
      {"scale 0.5", 101, 51, -1, 0, 0.5, -1, -1, 51, 26, 0.5, 0.5},
      {"scale 1.0", 101, 51, -1, 0, 1.0, -1, -1, 101, 51, 1.0, 1.0},
      {"enlarged", 101, 51, 200, 100, 1.0, -1, -1, 200, 100, 100.0 / 199.0, 50.0 / 99.0},
      {"halved", 100, 50, 50, 25, 1.0, -1, -1, 50, 25, 2.0, 2.0},
      {"half height", 100, 100, 100, 50, 1.0, -1, -1, 100, 50, 1.0, 2.0},
      {"one-pixel source widened", 1, 3, 4, 3, 1.0, -1, -1, 4, 3, 0.25, 1.0},
      {"explicit steps", 100, 50, 30, 20, 1.0, 0.75, 1.25, 30, 20, 0.75, 1.25},
      {"other scale keeps it", 100, 50, 30, 20, 3.0, -1, -1, 30, 20, 3.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaFilter f;
    AreaParam p = Defaults();
    p.destWidth = c.destWidth;
    p.destHeight = c.destHeight;
    p.scale = c.scale;
    p.stepX = c.stepX;
    p.stepY = c.stepY;
    const FilterRunDescription in = Source(c.sw, c.sh, 24);
    FilterRunDescription out;
    // The junk fill proves that Execute writes each field checked below; a field it skipped would
    // hold 0x11111111.
    std::memset(static_cast<void*>(&out), 0x11, sizeof out);
    ASSERT_EQ(f.Execute(&in, &out, nullptr, &p), 0);
    EXPECT_EQ(f.GetOutputWidth(), c.dw);
    EXPECT_EQ(f.GetOutputHeight(), c.dh);
    // The steps are compared exactly, without a tolerance.
    EXPECT_EQ(f.GetStepX(), c.wantX);
    EXPECT_EQ(f.GetStepY(), c.wantY);
    // The fixed-point steps have 10, 20 and 16 fraction bits and are cut, not rounded: 100/199 x
    // 1024 is about 514.57 and gives 514.
    EXPECT_EQ(f.GetStepX1024(), int32_t(std::trunc(c.wantX * 1024)));
    EXPECT_EQ(f.GetStepY1024(), int32_t(std::trunc(c.wantY * 1024)));
    EXPECT_EQ(f.GetStepX20(), int32_t(std::trunc(c.wantX * 1048576)));
    EXPECT_EQ(f.GetStepY20(), int32_t(std::trunc(c.wantY * 1048576)));
    EXPECT_EQ(f.GetStepX16(), int32_t(std::trunc(c.wantX * 65536)));
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.width, c.dw);
    EXPECT_EQ(out.imageWidth, c.dw);
    EXPECT_EQ(out.height, c.dh);
    EXPECT_EQ(out.imageHeight, c.dh);
    EXPECT_EQ(out.bitsPerPixel, 24);
    EXPECT_EQ(out.channelMode, 4);
  }
}

// Only -1 asks for a derived width, so 0 and -2 are errors. A scale of 1e9 makes 100 pixels into
// 1e11, and a width of 0x7FFFFFFF at 8 bytes per pixel overflows the line size although the width
// itself fits.
TEST(QonFAreaBase, DestinationSizesBelowOneOrPast32BitsAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    int32_t destWidth, destHeight;
    double scale;
    int32_t bits;
  } cases[] = {
      {"width 0", 0, 10, 1.0, 24},           {"height 0", 10, 0, 1.0, 24},
      {"width -2", -2, 10, 1.0, 24},         {"scale 0", -1, 0, 0.0, 24},
      {"scale -1", -1, 0, -1.0, 24},         {"scale not a number", -1, 0, std::nan(""), 24},
      {"scale past 32 bits", -1, 0, 1e9, 24}, {"line past 32 bits", 0x7FFFFFFF, 10, 1.0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaFilter f;
    AreaParam p = Defaults();
    p.destWidth = c.destWidth;
    p.destHeight = c.destHeight;
    p.scale = c.scale;
    const FilterRunDescription in = Source(100, 50, c.bits);
    EXPECT_EQ(f.Execute(&in, nullptr, nullptr, &p), kFilterFailed);
    // Null buffers show that the size check came before any allocation; allocating first could ask
    // for a huge or wrapped size.
    EXPECT_EQ(f.columnOffsets_.GetData(), nullptr);
    EXPECT_EQ(f.workLine_.GetData(), nullptr);
  }
  AreaFilter f;
  const FilterRunDescription in = Source(100, 50, 24);
  // A null parameter record and a source without width are refused as well.
  EXPECT_EQ(f.Execute(&in, nullptr, nullptr, nullptr), kFilterFailed);
  const FilterRunDescription empty = Source(0, 50, 24);
  AreaParam p = Defaults();
  EXPECT_EQ(f.Execute(&empty, nullptr, nullptr, &p), kFilterFailed);
}

// Source and destination must have the same number of channels, so 24 to 32 fails while 24 to 48
// and 64 to 32 work. A destination of -1 takes the source's format. 16 bits is accepted only as
// the destination of an 8-bit source.
TEST(QonFAreaBase, FormatPairs) {
  struct Case {
    int32_t source, dest;
    int16_t status;
    bool source8, dest8;
  } cases[] = {
      {24, 32, kFilterBadFormat, true, true}, {48, 64, kFilterBadFormat, true, true},
      {32, 24, kFilterBadFormat, true, true}, {64, 48, kFilterBadFormat, true, true},
      {8, 24, kFilterBadFormat, true, true},  {24, 16, kFilterBadFormat, true, true},
      {16, 16, kFilterBadFormat, true, true}, {8, 16, 0, true, false},
      {8, 8, 0, true, true},                  {24, 48, 0, true, false},
      {48, 24, 0, false, true},               {64, 32, 0, false, true},
      {32, -1, 0, true, true},                {64, -1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.dest));
    AreaFilter f;
    AreaParam p = Defaults();
    p.destBitsPerPixel = c.dest;
    const FilterRunDescription in = Source(10, 5, c.source);
    EXPECT_EQ(f.Execute(&in, nullptr, nullptr, &p), c.status);
    // A refused pair leaves both flags true, even for 48 to 64, so they describe the formats only
    // after Execute has succeeded.
    EXPECT_EQ(f.IsSource8(), c.source8);
    EXPECT_EQ(f.IsDest8(), c.dest8);
    if (c.status == 0) {
      EXPECT_EQ(f.GetDestBitsPerPixel(), c.dest == -1 ? c.source : c.dest);
    }
  }
  AreaFilter f;
  for (int32_t bits : {8, 24, 32, 48, 64}) EXPECT_EQ(f.CheckBitsPerPixel(bits), 0) << bits;
  for (int32_t bits : {0, 16, 12, 96}) EXPECT_EQ(f.CheckBitsPerPixel(bits), kFilterBadFormat) << bits;
}

// Mode 0 turns a colour byte v into 16v + 7 and alpha into 16v: 128 gives 2055, alpha 3 gives 48.
// Mode 1 sends colours through a decode table, 128 to 1182, and makes alpha 16v + 7, so alpha 0
// gives 7. Mode 2 takes background16 as it stands.
TEST(QonFAreaBase, BackgroundBySixteenThroughAGammaTableOrAsGiven) {
  struct Case {
    uint8_t mode;
    uint8_t background[4];
    uint16_t want[4];
  } cases[] = {
      {0, {255, 255, 255, 255}, {4087, 4087, 4087, 4080}},
      {0, {0, 1, 128, 3}, {7, 23, 2055, 48}},
      {1, {0, 128, 255, 255}, {0, 1182, 4087, 4087}},
      {1, {5, 9, 255, 0}, {5, 10, 4087, 7}},
      {2, {1, 2, 3, 4}, {100, 200, 300, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    AreaFilter f;
    AreaParam p = Defaults();
    p.backgroundMode = c.mode;
    std::memcpy(p.background, c.background, 4);
    const uint16_t given[4] = {100, 200, 300, 400};
    std::memcpy(p.background16, given, sizeof given);
    const FilterRunDescription in = Source(10, 5, 64);
    ASSERT_EQ(f.Execute(&in, nullptr, nullptr, &p), 0);
    EXPECT_EQ(std::vector<uint16_t>(f.GetBackground16(), f.GetBackground16() + 4),
              std::vector<uint16_t>(c.want, c.want + 4));
    // The byte form of the background is kept unchanged in all three modes.
    EXPECT_EQ(std::memcmp(f.GetBackground8(), c.background, 4), 0);
  }
}

TEST(QonFAreaBase, LoadLinesMovesTheRingAndRepeatsTheBorderLines) {
  struct Step {
    int32_t n;
    const char* rows;  // rows -2 .. 3
    int32_t next;
  };
  struct Case {
    const char* name;
    int32_t height;
    std::vector<Step> steps;
  } cases[] = {
      {"tall source",
       20,
       {{4, "0 0 0 1 2 3", 4},
        {1, "0 0 1 2 3 4", 5},
        {6, "5 6 7 8 9 10", 11},
        {10, "15 16 17 18 19 19", 21},
        {2, "17 18 19 19 19 19", 23},
        {0, "17 18 19 19 19 19", 23}}},
      {"two-line source", 2, {{4, "0 0 0 1 1 1", 4}, {1, "0 0 1 1 1 1", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaFilter f;
    AreaParam p = Defaults();
    filtertest::MemoryLines src = filtertest::NumberedLines(3 * 8, c.height);
    p.callbackContext = &src;
    const FilterRunDescription in = Source(8, c.height, 24);
    ASSERT_EQ(f.Execute(&in, nullptr, filtertest::MemoryLines::Read, &p), 0);
    ASSERT_TRUE(f.SetRing(6, 4));
    for (const Step& s : c.steps) {
      SCOPED_TRACE("LoadLines " + std::to_string(s.n));
      ASSERT_TRUE(f.LoadLines(s.n));
      EXPECT_EQ(Rows(f, -2, 3), s.rows);
      EXPECT_EQ(f.GetNextSourceLine(), s.next);
    }
    // The reader was asked for each line once and never past the last: MemoryLines fails such a
    // read, which would have failed the load. Border rows repeat a line the ring already has.
    EXPECT_EQ(src.next, c.height);
  }
  // A reader that fails fails the load.
  AreaFilter f;
  AreaParam p = Defaults();
  filtertest::MemoryLines src = filtertest::NumberedLines(3 * 8, 20);
  // Reads count from 0, so the third of the four lines fails.
  src.failAt = 2;
  p.callbackContext = &src;
  const FilterRunDescription in = Source(8, 20, 24);
  ASSERT_EQ(f.Execute(&in, nullptr, filtertest::MemoryLines::Read, &p), 0);
  ASSERT_TRUE(f.SetRing(6, 4));
  EXPECT_FALSE(f.LoadLines(4));
  // Without a reader or a source filter no line can be read.
  AreaFilter g;
  // The record still carries a callback context, but without a read function it is of no use.
  ASSERT_EQ(g.Execute(&in, nullptr, nullptr, &p), 0);
  ASSERT_TRUE(g.SetRing(6, 3));
  EXPECT_FALSE(g.LoadLines(1));
}

TEST(QonFAreaBase, SamplesOfSixteenBitSources) {
  AreaFilter f;
  AreaParam p = Defaults();
  filtertest::MemoryLines src;
  const uint16_t line[8] = {4087, 16, 32, 100, 1, 2, 3, 4};
  src.lineBytes = 16;
  src.lines = 1;
  src.bytes.assign(reinterpret_cast<const uint8_t*>(line), reinterpret_cast<const uint8_t*>(line) + 16);
  p.callbackContext = &src;
  const FilterRunDescription in = Source(2, 1, 64);
  ASSERT_EQ(f.Execute(&in, nullptr, filtertest::MemoryLines::Read, &p), 0);
  ASSERT_TRUE(f.SetRing(3, 1));
  ASSERT_TRUE(f.LoadLines(1));
  EXPECT_EQ(f.GetSample(0, 0, 0), 4087);
  // The 8-bit value drops the low four bits: 4087 >> 4 is 255, and 32 >> 4 is 2.
  EXPECT_EQ(f.GetSample8(0, 0, 0), 255);
  EXPECT_EQ(f.GetSample8(0, 0, 2), 2);
  int32_t samples[4] = {};
  f.GetPixelSamples(1, 0, samples);
  EXPECT_EQ(std::vector<int32_t>(samples, samples + 4), (std::vector<int32_t>{1, 2, 3, 4}));
  // Row 0 lies at the wrapped ring head, and pixel 1 starts 8 bytes in, after four 16-bit
  // channels.
  EXPECT_EQ(f.GetSourcePixel(1, 0), f.GetRingLine(f.WrapRingIndex(f.GetRingHead())) + 8);
}

TEST(QonFAreaBase, SeekLineAndSkipSourceLines) {
  const FilterRunDescription in = Source(8, 40, 24);
  // Backwards without a rewind callback fails; forwards and in place work.
  {
    AreaFilter f;
    AreaParam p = Defaults();
    p.destWidth = 8;
    p.destHeight = 20;
    p.stepX = p.stepY = 2.0;
    ASSERT_EQ(f.Execute(&in, nullptr, nullptr, &p), 0);
    EXPECT_TRUE(f.SeekLine(5));
    EXPECT_EQ(f.GetCurrentLine(), 5);
    EXPECT_EQ(f.GetSourcePosition(), 10.0);
    EXPECT_TRUE(f.SeekLine(5));
    EXPECT_FALSE(f.SeekLine(2));
    EXPECT_FALSE(f.SeekLine(21));
    EXPECT_FALSE(f.SeekLine(-1));
    EXPECT_TRUE(f.SeekLine(20));
    EXPECT_EQ(f.SkipLines(3), 0);
    EXPECT_FALSE(f.Rewind());
  }
  // With a rewind callback the source restarts; one that fails fails.
  struct Rewinds {
    int32_t calls = 0;
    int16_t answer = 0;
    static int16_t Call(void* c) {
      auto* r = static_cast<Rewinds*>(c);
      ++r->calls;
      return r->answer;
    }
  } rewinds;
  {
    AreaFilter f;
    AreaParam p = Defaults();
    p.rewindCallback = Rewinds::Call;
    p.callbackContext = &rewinds;
    ASSERT_EQ(f.Execute(&in, nullptr, nullptr, &p), 0);
    // No reader is set here, yet the seek succeeds: moving the output position reads no source
    // lines.
    EXPECT_TRUE(f.SeekLine(9));
    EXPECT_TRUE(f.SeekLine(3));
    EXPECT_EQ(rewinds.calls, 1);
    EXPECT_EQ(f.GetCurrentLine(), 3);
    EXPECT_EQ(f.GetNextSourceLine(), 0);
    // A non-zero answer means failure. The callback is still called, so the count rises to 2.
    rewinds.answer = 1;
    EXPECT_FALSE(f.SeekLine(0));
    EXPECT_EQ(rewinds.calls, 2);
  }
  // Source lines skipped through a callback, a source filter and the reader.
  struct Skips {
    int32_t asked = 0;
    static int32_t Call(void* c, int32_t n) {
      static_cast<Skips*>(c)->asked += n;
      // Reporting one line fewer than asked shows which number the filter trusts: 5 asked, 4
      // reported, and the next source line is 4.
      return n - 1;
    }
  } skips;
  {
    AreaFilter f;
    AreaParam p = Defaults();
    p.skipCallback = Skips::Call;
    p.callbackContext = &skips;
    ASSERT_EQ(f.Execute(&in, nullptr, nullptr, &p), 0);
    EXPECT_EQ(f.SkipSourceLines(5), 4);
    EXPECT_EQ(skips.asked, 5);
    EXPECT_EQ(f.GetNextSourceLine(), 4);
  }
  {
    AreaFilter upstream;
    AreaParam up = Defaults();
    ASSERT_EQ(upstream.Execute(&in, nullptr, nullptr, &up), 0);
    AreaFilter f;
    AreaParam p = Defaults();
    p.sourceFilter = &upstream;
    ASSERT_EQ(f.Execute(&in, nullptr, nullptr, &p), 0);
    // The source filter's own output position moves by the same 7 lines, which keeps the two
    // filters in step.
    EXPECT_EQ(f.SkipSourceLines(7), 7);
    EXPECT_EQ(upstream.skipped, 7);
    EXPECT_EQ(upstream.GetCurrentLine(), 7);
    EXPECT_EQ(f.GetNextSourceLine(), 7);
  }
  {
    AreaFilter f;
    AreaParam p = Defaults();
    filtertest::MemoryLines src = filtertest::NumberedLines(3 * 8, 40);
    src.failAt = 6;
    p.callbackContext = &src;
    ASSERT_EQ(f.Execute(&in, nullptr, filtertest::MemoryLines::Read, &p), 0);
    EXPECT_EQ(f.SkipSourceLines(4), 4);
    // With only a reader, lines are skipped by reading them. Reads 0 to 5 succeed and the seventh
    // fails, so the second call returns 2, and the failed read does not move the next source line.
    EXPECT_EQ(f.SkipSourceLines(4), 2);
    EXPECT_EQ(src.reads, 7);
    EXPECT_EQ(f.GetNextSourceLine(), 6);
  }
}

TEST(QonFAreaBase, FrameworkSlotsAndDefaults) {
  AreaFilter f;
  // Both fields start at 9 so that the checks below fail unless Init writes them.
  FilterInfo info{9, 9};
  EXPECT_EQ(f.Init(&info), 0);
  EXPECT_EQ(info.prescan, 0u);
  EXPECT_EQ(info.paramSize, 136u);
  EXPECT_EQ(f.GetRingLines(), 6);
  EXPECT_EQ(f.GetLinesAhead(), 3);
  EXPECT_EQ(f.PreScan(nullptr, nullptr, nullptr, nullptr, 0), kFilterNotSupported);
  EXPECT_EQ(f.ProcessLine(nullptr, 0), kFilterNotSupported);
  EXPECT_FALSE(f.IsPointFilter());
  EXPECT_FALSE(f.HasPixelAtOrigin());
  QonZRect r;
  EXPECT_EQ(*f.GetAreaOfEffect(&r, nullptr, nullptr), QonZRect(0, 0, 1, 1));
  const AreaParam p = Defaults();
  EXPECT_EQ(p.destWidth, -1);
  EXPECT_EQ(p.destBitsPerPixel, -1);
  EXPECT_EQ(p.scale, 1.0);
  EXPECT_EQ(p.angle, 0.0);
  EXPECT_EQ(p.sourceFilter, nullptr);
  EXPECT_EQ(p.mode, 0);
  EXPECT_EQ(std::vector<uint8_t>(p.background, p.background + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
  EXPECT_EQ(p.clampToSource, 1);
  EXPECT_EQ(p.stepX, -1.0);
  EXPECT_EQ(p.stepY, -1.0);
  EXPECT_EQ(p.backgroundMode, 0);
  EXPECT_EQ(std::vector<uint16_t>(p.background16, p.background16 + 4), (std::vector<uint16_t>{4087, 4087, 4087, 0}));
  EXPECT_EQ(p.backgroundGamma, 1.8);
  AreaParam q = p;
  q.mode = 0x35;
  // The bits under the mask are replaced and the rest kept: 0x35 without 0x0F is 0x30, and with
  // 0x02 it is 0x32.
  EXPECT_EQ(AreaParamSetModeBits(&q, 0x0F, 0x02), 0);
  EXPECT_EQ(q.mode, 0x32);
  // ProcessNextLine keeps a line context for the callbacks, EndRun clears
  // the run.
  struct Skips {
    void* seen = nullptr;
    static int32_t Call(void* c, int32_t n) {
      static_cast<Skips*>(c)->seen = c;
      return n;
    }
  } first, second;
  AreaParam s = Defaults();
  s.skipCallback = Skips::Call;
  s.callbackContext = &first;
  const FilterRunDescription in = Source(4, 4, 32);
  ASSERT_EQ(f.Execute(&in, nullptr, nullptr, &s), 0);
  uint8_t out[16];
  // The context given with a line replaces the one from the parameters, so the skip that follows
  // must reach second and leave first untouched.
  EXPECT_EQ(f.ProcessNextLine(&second, out), 0);
  EXPECT_EQ(f.SkipSourceLines(1), 1);
  EXPECT_EQ(second.seen, &second);
  EXPECT_EQ(first.seen, nullptr);
  EXPECT_EQ(f.EndRun(), 0);
  // The skip had moved the next source line to 1; EndRun puts it back to 0.
  EXPECT_EQ(f.GetNextSourceLine(), 0);
  EXPECT_TRUE(f.IsSource8());
  EXPECT_EQ(f.ResetRun(), 0);
}
