// Turning tiled images: quarter turns against ImageMagick, the nearest-pixel
// way and the rotate filter's way against the numpy model beside the filter
// tests (rotate_model.py), placement, bands and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/elements/RotateTccb.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "imaging/filters/tests/TccbPixelsTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using tccbpixels::Read;
using tccbpixels::RectOf;

class RotateLineSourceTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    // The first number is the block size in bytes: 16 * 16 pixels of 4 bytes are 1024.
    Start(1024, 512, 16384);  // blocks of 16 x 16 pixels
  }

  QonZTccb* Fresh() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }

  // Random pixels (alpha too) over rect.
  QonZTccb* Random(const QonZRect& rect, uint32_t seed, std::vector<uint32_t>* pixels = nullptr) {
    QonZTccb* t = Fresh();
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same picture on
    // every platform.
    std::mt19937 rng(seed);
    std::vector<uint32_t> px(size_t(rect.Width()) * size_t(rect.Height()));
    for (uint32_t& v : px) v = uint32_t(rng());
    tccbpixels::Put(t, px, rect.Width(), rect.Height(), rect.left, rect.top);
    if (pixels) *pixels = px;
    return t;
  }

  // Leaves out the report function, its user pointer and the status; the test of the bands calls
  // RotateTccb itself because it needs them.
  static bool Turn(QonZTccb* s, const QonZRect* sr, double cx, double cy, QonZTccb* d, const QonZRect* dr, int32_t px,
                   int32_t py, double angle, int32_t mode) {
    return RotateTccb(s, sr, cx, cy, d, dr, px, py, angle, mode, nullptr, nullptr, nullptr);
  }
};

bool HaveImageMagick() { return std::system("/usr/bin/convert -version >/dev/null 2>&1") == 0; }

// Returns what the command writes to its standard output. A tool that reports on the error stream
// needs 2>&1 in the command, and a command that cannot be started gives an empty string.
std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST_F(RotateLineSourceTest, QuarterTurnsEqualImageMagick) {
  if (!HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  // 300 x 170 pixels at an odd place: 19 x 12 blocks, none aligned.
  const QonZRect where(-37, 21, 263, 191);
  std::vector<uint32_t> pixels;
  QonZTccb* src = Random(where, 5, &pixels);
  const std::string folder = dir + "/";
  {
    // The words are written as they lie in memory; with the low byte first that is B, G, R, A, the
    // order ImageMagick's bgra format reads.
    std::ofstream(folder + "src.bgra", std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
  }
  // +90 here turns counter-clockwise on screen: ImageMagick's -rotate 270.
  const struct {
    double angle;
    int32_t turn, magick;
  } table[] = {{90, 90, 270}, {180, 180, 180}, {270, 270, 90}, {-270, 90, 270}};
  for (const auto& t : table) {
    QonZTccb* dst = Fresh();
    ASSERT_TRUE(Turn(src, nullptr, 0, 0, dst, nullptr, 0, 0, t.angle, 3)) << t.angle;
    // The turn keeps the middle of the source: (-37 + 263) / 2 = 113 and (21 + 191) / 2 = 106. The
    // zeros passed as centre do not count when no source rectangle is given.
    const QonZRect expected = RotateRectQuarterTurns(where, 113, 106, t.turn);
    ASSERT_EQ(RectOf(dst), expected) << t.angle;
    const std::vector<uint32_t> ours = Read(dst, expected);
    {
      std::ofstream(folder + "ours.bgra", std::ios::binary)
          .write(reinterpret_cast<const char*>(ours.data()), std::streamsize(ours.size() * 4));
    }
    // The size after the turn, 170x300 for 90 and 270 degrees. The raw files carry no size of
    // their own, so compare has to be told.
    const std::string size = std::to_string(expected.Width()) + "x" + std::to_string(expected.Height());
    ASSERT_EQ(std::system(("/usr/bin/convert -size 300x170 -depth 8 bgra:" + folder + "src.bgra -rotate " +
                           std::to_string(t.magick) + " -depth 8 bgra:" + folder + "magick.bgra")
                              .c_str()),
              0);
    // The metric AE counts the pixels that differ and is printed on the error stream, hence the
    // redirection; null: discards the difference picture.
    const std::string ae = Shell("/usr/bin/compare -metric AE -size " + size + " -depth 8 bgra:" + folder +
                                 "ours.bgra bgra:" + folder + "magick.bgra null: 2>&1");
    EXPECT_EQ(ae, "0") << t.angle;
    std::ifstream m(folder + "magick.bgra", std::ios::binary);
    std::vector<uint32_t> magick(ours.size());
    m.read(reinterpret_cast<char*>(magick.data()), std::streamsize(magick.size() * 4));
    // Besides ImageMagick's own count, the words are compared directly, so alpha and the order of
    // the bytes are covered as well.
    EXPECT_EQ(ours, magick) << t.angle << ": byte for byte";
  }
}

TEST_F(RotateLineSourceTest, QuarterTurnAngles) {
  // Whole turns are taken off first: 450 - 360 = 90. An angle 8e-9 above 90 still counts as a
  // quarter turn, one 1e-8 below does not. The answer 0 also stands for angles such as 45, so it
  // does not mean that the picture is unturned.
  const struct {
    double angle;
    int32_t turn;
  } table[] = {{90.0, 90}, {450.0, 90}, {-270.0, 90}, {90.000000008, 90}, {89.99999999, 0}, {0.0, 0},
               {360.0, 0}, {180.0, 180}, {-180.0, 180}, {270.0, 270}, {-90.0, 270}, {45.0, 0}};
  for (const auto& t : table) EXPECT_EQ(QuarterTurnOf(t.angle), t.turn) << t.angle;
}

TEST_F(RotateLineSourceTest, FiveByThreeTurnsInPlace) {
  QonZTccb* src = PatternImage(5, 3);
  QonZTccb* d90 = Fresh();
  ASSERT_TRUE(Turn(src, nullptr, 0, 0, d90, nullptr, 0, 0, 90, 2));
  ASSERT_EQ(RectOf(d90), QonZRect(1, -2, 4, 3));  // three columns wide, five lines high
  // The top left pixel of the result, at (1, -2), is the source's (4, 0): the right end of the
  // first row comes out on top, which is a turn counter-clockwise.
  for (int32_t k = 0; k < 5; ++k)
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Get(d90, 1 + i, -2 + k), Px(4 - k, i)) << k << "," << i;
  QonZTccb* d180 = Fresh();
  ASSERT_TRUE(Turn(src, nullptr, 0, 0, d180, nullptr, 0, 0, 180, 2));
  ASSERT_EQ(RectOf(d180), QonZRect(-1, -1, 4, 2));
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Get(d180, -1 + i, -1), Px(4 - i, 2)) << "line 0 is the last row reversed";
}

TEST_F(RotateLineSourceTest, RefusalsWriteNothing) {
  QonZTccb* src = PatternImage(5, 3);
  // The two rectangles are equal but refused for different reasons: a 5 x 3 picture turned by 90
  // degrees is 3 x 5 and cannot be placed in 10 x 10, while at 45 degrees the trouble is the point
  // (20, 5) outside it.
  const QonZRect wrongSize(0, 0, 10, 10), small(0, 0, 10, 10);
  QonZTccb* a = Fresh();
  EXPECT_FALSE(Turn(src, nullptr, 0, 0, a, &wrongSize, 0, 0, 90, 3)) << "a quarter turn into a rect of another size";
  EXPECT_TRUE(RectOf(a).IsEmpty());
  QonZTccb* b = Fresh();
  EXPECT_FALSE(Turn(src, nullptr, 0, 0, b, &small, 20, 5, 45, 3)) << "a point outside destRect";
  EXPECT_FALSE(Turn(src, nullptr, 0, 0, b, &small, 20, 5, 45, 1));
  EXPECT_TRUE(RectOf(b).IsEmpty());
  QonZTccb* wide = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
  EXPECT_FALSE(Turn(src, nullptr, 0, 0, wide, nullptr, 0, 0, 90, 3)) << "8-byte pixels";
  EXPECT_FALSE(Turn(nullptr, nullptr, 0, 0, a, nullptr, 0, 0, 90, 3));
  // Angles and centres that are no numbers or no places.
  const QonZRect all(0, 0, 5, 3);
  EXPECT_FALSE(Turn(src, nullptr, 0, 0, a, nullptr, 0, 0, std::nan(""), 3));
  EXPECT_FALSE(Turn(src, &all, std::nan(""), 1, a, &small, 2, 2, 30, 3));
  EXPECT_FALSE(Turn(src, &all, 1e300, 1, a, &small, 2, 2, 30, 1));
  // The same image went through several refused calls, and after all of them it must still be
  // empty.
  EXPECT_TRUE(RectOf(a).IsEmpty());
}

// Mode 3 at 0 copies pixel by pixel; positions left of or above the source
// (floor division) show the background instead of repeating the edge.
TEST_F(RotateLineSourceTest, NearestAtZeroCopiesAndShowsBackgroundOutside) {
  QonZTccb* src = PatternImage(5, 3);
  QonZTccb* dst = Fresh();
  const QonZRect dr(-3, -3, 8, 6);
  ASSERT_TRUE(Turn(src, nullptr, 0, 0, dst, &dr, 2, 1, 0.0, 3));
  // The square's side is the diagonal of 5 x 3 rounded up, 5.83 to 6. Half of it is taken off the
  // point (2, 1), which gives (-1, -2), and adding 6 gives (5, 4).
  const QonZRect w(-1, -2, 5, 4);  // destRect within the square of side 6 about the point
  ASSERT_EQ(RectOf(dst), w);
  for (int32_t y = w.top; y < w.bottom; ++y)
    for (int32_t x = w.left; x < w.right; ++x) {
      const bool inside = x >= 0 && x < 5 && y >= 0 && y < 3;
      EXPECT_EQ(Get(dst, x, y), inside ? Px(x, y) : kRotateBackgroundPixel) << x << "," << y;
    }
}

TEST_F(RotateLineSourceTest, PreviewRepeatsEachFourthPixelAndLine) {
  QonZTccb* src = PatternImage(40, 30);
  QonZTccb* dst = Fresh();
  ASSERT_TRUE(Turn(src, nullptr, 0, 0, dst, nullptr, 0, 0, 30.0, 0));
  const QonZRect w = RectOf(dst);
  const std::vector<uint32_t> px = Read(dst, w);
  const int32_t width = w.Width();
  // Each pixel must equal the first one of its 4 x 4 cell, counted from the corner of the written
  // rectangle: (6, 9) shows the pixel of (4, 8).
  for (int32_t y = 0; y < w.Height(); ++y)
    for (int32_t x = 0; x < width; ++x)
      ASSERT_EQ(px[size_t(y * width + x)], px[size_t((y - y % 4) * width + x - x % 4)]) << x << "," << y;
}

// The nearest-pixel way against the model, with a 32-bit-overflowing centre.
TEST_F(RotateLineSourceTest, NearestPixelsEqualModel) {
  struct Case {
    int32_t width, height;
    QonZRect sourceRect, destRect;
    double cx, cy;
    int32_t px, py;
    double angle;
    int32_t mode;
  };
  const Case cases[] = {
      {40, 30, {3, 2, 35, 27}, {-10, -10, 50, 45}, 19.3, 14.8, 20, 15, 30.0, 3},
      {40, 30, {0, 0, 40, 30}, {-10, -10, 50, 45}, 20.0, 15.0, 20, 15, -117.0, 0},
      // The far end of a 70000-pixel-wide source: centre x 32768 > 2^31.
      {70000, 2, {69950, 0, 70000, 2}, {69980, -20, 70010, 20}, 69990.25, 1.0, 69990, 0, 30.0, 3},
  };
  // The cases are collected as one input text, so python is started once and its answers come back
  // in the order of the cases.
  std::string input;
  std::vector<std::vector<uint32_t>> got;
  for (const Case& c : cases) {
    QonZTccb* src = PatternImage(c.width, c.height);
    QonZTccb* dst = Fresh();
    ASSERT_TRUE(Turn(src, &c.sourceRect, c.cx, c.cy, dst, &c.destRect, c.px, c.py, c.angle, c.mode));
    // The source rectangle grows by 3 pixels on each side but stays within the picture: the first
    // case's (3, 2, 35, 27) becomes (0, 0, 38, 30).
    const QonZRect s(std::max(c.sourceRect.left - 3, 0), std::max(c.sourceRect.top - 3, 0),
                     std::min(c.sourceRect.right + 3, c.width), std::min(c.sourceRect.bottom + 3, c.height));
    // For the first case the diagonal of 38 x 30 is 48.4, so the side is 49 and the half 24. About
    // the point (20, 15) the square is (-4, -9, 45, 40), which lies within destRect and is written
    // whole.
    const int32_t side = CeilHypot(s.Width(), s.Height()), half = side / 2;
    const QonZRect w(std::max(c.destRect.left, c.px - half), std::max(c.destRect.top, c.py - half),
                     std::min(c.destRect.right, c.px - half + side), std::min(c.destRect.bottom, c.py - half + side));
    ASSERT_EQ(RectOf(dst), w);
    got.push_back(Read(dst, w));
    char line[512];
    // 17 significant digits bring a double through the text unchanged; with fewer, the model could
    // pick a neighbouring pixel. The last number asks for the preview and is 1 for mode 0.
    std::snprintf(line, sizeof line, "Nearest %d %d %d %d %.17g %.17g %d %d %.17g %d %d %d %d %d\n", s.left, s.top,
                  s.right, s.bottom, c.cx, c.cy, c.px, c.py, c.angle, w.left, w.top, w.right, w.bottom,
                  c.mode == 0 ? 1 : 0);
    input += line;
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("rotate_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(model[i].size(), got[i].size()) << "case " << i;
    for (size_t j = 0; j < got[i].size(); ++j) ASSERT_EQ(int64_t(got[i][j]), model[i][j]) << "case " << i << " pixel " << j;
  }
}

// The filter's way: the written rectangle is the right window of the
// filter's square (skipped lines and bytes), equal to the model's kernels.
TEST_F(RotateLineSourceTest, FilterWayEqualsModel) {
  std::vector<uint32_t> pixels;
  QonZTccb* src = Random(QonZRect(0, 0, 40, 30), 9, &pixels);
  const QonZRect sourceRect(5, 4, 30, 25), destRect(0, 0, 30, 30);
  std::string input;
  std::vector<std::vector<uint32_t>> got;
  const char* kernels[] = {"BilinearAlpha", "SplineAlpha"};
  for (int32_t mode : {1, 2}) {
    QonZTccb* dst = Fresh();
    ASSERT_TRUE(Turn(src, &sourceRect, 17.3, 14.6, dst, &destRect, 15, 15, 30.0, mode));
    // The margin added around the source depends on the kernel: 1 pixel for mode 1 and 3 for mode
    // 2.
    const int32_t m = mode == 1 ? 1 : 3;
    const QonZRect s(std::max(5 - m, 0), std::max(4 - m, 0), 30 + m, 25 + m);
    // Mode 1 reads 27 x 23 pixels, so the side is 36 and the half 18. Mode 2 reads 31 x 27, which
    // gives 42 and 21. Both squares are larger than the 30 x 30 destination.
    const int32_t side = CeilHypot(s.Width(), s.Height()), half = side / 2;
    ASSERT_EQ(RectOf(dst), destRect);
    got.push_back(Read(dst, destRect));
    std::ostringstream o;
    char num[64];
    o << kernels[mode - 1] << " 1 " << s.Width() << ' ' << s.Height() << " 4 0 " << side;
    // The centre is given relative to the middle of the enlarged source. For mode 1 that is 17.3 -
    // 4 - 13.5 = -0.2 across and 14.6 - 3 - 11.5 = 0.1 down.
    for (double v : {30.0, (17.3 - s.left) - s.Width() * 0.5, (14.6 - s.top) - s.Height() * 0.5}) {
      std::snprintf(num, sizeof num, " %.17g", v);
      o << num;
    }
    // The square begins 3 pixels before the destination in mode 1 and 6 in mode 2; that many lines
    // and columns of the filter's output are passed over.
    const int32_t skip = half - 15;  // the square starts at 15 - half
    o << " 255 255 255 0 " << skip << " 30 " << skip << ' ' << skip + 30;
    for (int32_t y = s.top; y < s.bottom; ++y)
      for (int32_t x = s.left; x < s.right; ++x)
        for (int32_t c = 0; c < 4; ++c) o << ' ' << ((pixels[size_t(y * 40 + x)] >> (8 * c)) & 0xFF);
    input += o.str() + "\n";
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("rotate_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The model answers in bytes, four for each pixel with the lowest first, while ours are whole
    // words.
    ASSERT_EQ(model[i].size(), got[i].size() * 4);
    for (size_t j = 0; j < got[i].size(); ++j)
      for (int32_t c = 0; c < 4; ++c)
        ASSERT_EQ(int64_t((got[i][j] >> (8 * c)) & 0xFF), model[i][j * 4 + size_t(c)]) << kernels[i] << " pixel " << j;
  }
}

// Receives the reports of a running turn through the user pointer. dest must be set before the
// turn starts, because Report reads its rectangle at that moment to record how far the lines have
// been written. Any answer but 0 stops the turn.
struct BandLog {
  std::vector<QonZRect> bands, rects;
  std::vector<int32_t> written;
  QonZTccb* dest = nullptr;
  int16_t answer = 0;
  static int16_t Report(void* user, const QonZRect* band, const QonZRect* destRect) {
    auto* log = static_cast<BandLog*>(user);
    log->bands.push_back(*band);
    log->rects.push_back(*destRect);
    QonZRect r;
    log->dest->GetRect(&r);
    log->written.push_back(r.bottom);
    return log->answer;
  }
};

TEST_F(RotateLineSourceTest, BandsOfSeventyLinesAndAStop) {
  QonZTccb* src = PatternImage(70, 10);
  for (int32_t mode : {3, 1}) {
    for (int16_t answer : {int16_t(0), int16_t(7)}) {
      QonZTccb* dst = Fresh();
      BandLog log;
      log.dest = dst;
      log.answer = answer;
      // Starts at a value neither answer has, so the check below shows that the call stored the
      // status itself, also when it is 0.
      int16_t status = -1;
      // A quarter turn: 10 pixels wide, 70 lines from line -30 on.
      ASSERT_TRUE(RotateTccb(src, nullptr, 0, 0, dst, nullptr, 0, 0, 90.0, mode, &log, &BandLog::Report, &status));
      const QonZRect w = RotateRectQuarterTurns(QonZRect(0, 0, 70, 10), 35, 5, 90);
      ASSERT_EQ(w.Height(), 70);
      // Only one report comes for the 70 lines. It names the first 32 of them although 66 are
      // already written.
      ASSERT_EQ(log.bands.size(), 1u);
      EXPECT_EQ(log.bands[0], QonZRect(w.left, w.top, w.right, w.top + 32));
      EXPECT_EQ(log.rects[0], w);
      EXPECT_EQ(log.written[0], w.top + 66) << "reported after line 65";
      EXPECT_EQ(status, answer);
      // A stopped turn keeps the lines written so far. The top is -30, so the image ends at 36
      // instead of 40, and the call has still returned true; only the status tells of the stop.
      EXPECT_EQ(RectOf(dst).bottom, answer ? w.top + 66 : w.bottom);
    }
  }
}

}  // namespace
