// The line window: first line repeated above, last line below, short runs,
// window sizes and reader failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/filters/QonFBuffer.h"
#include "imaging/filters/tests/FilterTestSupport.h"

namespace {

// Drives the line buffering of QonFBuffer directly; the overrides are stubs that let the class be
// instantiated. A run goes through SetupBuffers with the description, the reader and the window
// size, then one GetLineWindow per output line, then EndRun. The reader's source object is passed
// with each GetLineWindow call, and it counts the reads so that the tests can tell how many lines
// were really fetched.
class WindowFilter : public QonFBuffer {
public:
  int16_t Init(FilterInfo*) override { return 0; }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription*, FilterRunDescription*, FilterLineReader, const void*) override {
    return 0;
  }
  int16_t ProcessNextLine(void*, void*) override { return 0; }
  int16_t ResetRun() override { return EndRun(); }
  int16_t CheckBitsPerPixel(int32_t) override { return 0; }
};

// The run covers the whole image, so width and height are set in both pairs of fields; the rest
// keeps the values from Init.
FilterRunDescription Describe(int32_t width, int32_t height, int32_t bits) {
  FilterRunDescription d;
  d.Init();
  d.width = d.imageWidth = width;
  d.height = d.imageHeight = height;
  d.bitsPerPixel = bits;
  return d;
}

// The image lines a window shows (the first byte of each numbered line).
std::string Lines(uint8_t* const* window, int32_t count) {
  std::string s;
  // A line's number is held in one byte, so these sources must stay below 256 lines for the text
  // to be unambiguous.
  for (int32_t i = 0; i < count; ++i) s += std::to_string(window[i][0]) + (i + 1 < count ? " " : "");
  return s;
}

}  // namespace

TEST(QonFBuffer, WindowsRepeatTheFirstLineAboveAndTheLastBelow) {
  struct Case {
    int32_t window;
    int32_t height;
    std::vector<std::string> want;  // one window per output line
    int32_t reads;
  } cases[] = {
      {5, 6, {"0 0 0 1 2", "0 0 1 2 3", "0 1 2 3 4", "1 2 3 4 5", "2 3 4 5 5", "3 4 5 5 5"}, 6},
      {4, 3, {"0 0 0 1", "0 0 1 2", "0 1 2 2"}, 3},
      {1, 3, {"0", "1", "2"}, 3},
      // Shorter than half the window: only the run's lines are read.
      {7, 2, {"0 0 0 0 1 1 1", "0 0 0 1 1 1 1"}, 2},
      {5, 1, {"0 0 0 0 0"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " height " + std::to_string(c.height));
    WindowFilter f;
    // The source has four lines more than the run, so a buffer that read past the run would get
    // real data and show wrong numbers instead of a failure.
    filtertest::MemoryLines src = filtertest::NumberedLines(3 * 6, c.height + 4);
    const FilterRunDescription run = Describe(6, c.height, 24);
    ASSERT_EQ(f.SetupBuffers(&run, filtertest::MemoryLines::Read, c.window), 0);
    for (size_t y = 0; y < c.want.size(); ++y) {
      // 63 is the largest window allowed, so this array has room for each case.
      uint8_t* window[63] = {};
      ASSERT_EQ(f.GetLineWindow(&src, window), 0);
      EXPECT_EQ(Lines(window, c.window), c.want[y]) << "output line " << y;
    }
    // Repeated lines must come from the buffer: the reader is called once per line of the run,
    // however often a line appears in the windows.
    EXPECT_EQ(src.reads, c.reads);
    EXPECT_EQ(f.GetLinesDelivered(), int32_t(c.want.size()));
    EXPECT_EQ(f.EndRun(), 0);
  }
}

TEST(QonFBuffer, WindowSizesOutsideOneTo63AreRefused) {
  WindowFilter f;
  const FilterRunDescription run = Describe(4, 4, 48);
  // The null reader does no harm because setting up reads no line.
  for (int32_t count : {0, 64, -1}) EXPECT_EQ(f.SetupBuffers(&run, nullptr, count), kFilterBadWindow) << count;
  EXPECT_EQ(uint16_t(kFilterBadWindow), 35531);
  EXPECT_EQ(f.SetupBuffers(&run, nullptr, 63), 0);
  EXPECT_EQ(f.GetWindowSize(), 63);
  // A line too wide for 32 bits is an allocation failure, not a wrap.
  const FilterRunDescription wide = Describe(0x40000000, 4, 64);
  EXPECT_EQ(f.SetupBuffers(&wide, nullptr, 3), kFilterFailed);
}

TEST(QonFBuffer, AFailingReadIsReturnedAndTheWindowIsNotHandedOut) {
  WindowFilter f;
  filtertest::MemoryLines src = filtertest::NumberedLines(6, 8);
  src.failAt = 3;
  const FilterRunDescription run = Describe(2, 8, 24);
  ASSERT_EQ(f.SetupBuffers(&run, filtertest::MemoryLines::Read, 3), 0);
  uint8_t* window[63] = {};
  ASSERT_EQ(f.GetLineWindow(&src, window), 0);  // reads 0 and 1
  ASSERT_EQ(f.GetLineWindow(&src, window), 0);  // reads 2
  // A fresh array of nulls shows whether the failed call stored any pointer.
  uint8_t* kept[63] = {};
  EXPECT_EQ(f.GetLineWindow(&src, kept), -1);
  EXPECT_EQ(kept[0], nullptr);
  // Only the two windows handed out count; the failed call does not advance the counter.
  EXPECT_EQ(f.GetLinesDelivered(), 2);
  // A first read that fails, too.
  WindowFilter g;
  filtertest::MemoryLines none = filtertest::NumberedLines(6, 8);
  none.failAt = 0;
  ASSERT_EQ(g.SetupBuffers(&run, filtertest::MemoryLines::Read, 5), 0);
  // The first window of 5 needs several lines at once, and the failure of the very first must
  // already stop it.
  EXPECT_EQ(g.GetLineWindow(&none, window), -1);
  EXPECT_EQ(g.GetLinesDelivered(), 0);
}
