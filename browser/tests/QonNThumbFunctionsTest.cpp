// The thumbnail image functions: quarter turns by angle, copies and
// decimations of a line source (also of one pixel wide or high), the zoomed
// pulls, the thumbnail maker's states on test-made files, and the small
// utilities (free disk space through a fake query, wide text, blocks).
#include "browser/QonNThumbFunctions.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"
#include "browser/tests/ThumbChainTestFiles.h"
#include "browser/tests/ThumbFakeReaders.h"
#include "browser/tests/ThumbTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using thumb_test::ChainTest;
using thumb_test::MemorySource;

class QonNThumbFunctions : public ChainTest {
protected:
  QonZTccb* Fresh() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // The pixels of an image's valid rectangle, and its size.
  std::vector<uint32_t> Pixels(QonZTccb* t, int32_t* w, int32_t* h) {
    QonZRect r;
    t->GetRect(&r);
    *w = r.Width();
    *h = r.Height();
    std::vector<uint32_t> px(size_t(std::max(*w, 0)) * size_t(std::max(*h, 0)));
    if (!px.empty()) {
      EXPECT_EQ(t->CopyRectPixels(r, QonZRect(0, 0, *w, *h), px.data(), *w, *h), 0);
    }
    return px;
  }
  // A 24-bit source whose pixel (x, y) is blue x, green y, red 9.
  static std::unique_ptr<MemorySource> Grid(int32_t w, int32_t h) {
    auto s = std::make_unique<MemorySource>(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        s->Line(y)[3 * x] = uint8_t(x);
        s->Line(y)[3 * x + 1] = uint8_t(y);
        s->Line(y)[3 * x + 2] = 9;
      }
    return s;
  }
  static uint32_t Pixel(int32_t x, int32_t y, uint32_t fourth) {
    return fourth << 24 | 9u << 16 | uint32_t(y) << 8 | uint32_t(x);
  }
};

TEST_F(QonNThumbFunctions, RotateTccbByQuarterTurns) {
  // 3 x 2: rows (a b c) and (d e f).
  QonZTccb* source = Fresh();
  const uint32_t px[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(source->CopyBlocksFrom(QonZRect(0, 0, 3, 2), QonZRect(0, 0, 3, 2), px, 3, 2), 0);
  struct Case {
    int32_t angle, result, w, h;
    std::vector<uint32_t> pixels;
  };
  const Case cases[] = {
      {90, 1, 2, 3, {4, 1, 5, 2, 6, 3}},   {450, 1, 2, 3, {4, 1, 5, 2, 6, 3}},
      {-90, 1, 2, 3, {3, 6, 2, 5, 1, 4}},  {270, 1, 2, 3, {3, 6, 2, 5, 1, 4}},
      {180, 1, 3, 2, {6, 5, 4, 3, 2, 1}},  {-180, 1, 3, 2, {6, 5, 4, 3, 2, 1}},
      {720, 0, 0, 0, {}},                  {360, 0, 0, 0, {}},
      {0, 0, 0, 0, {}},                    {45, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    QonZTccb* destination = Fresh();
    EXPECT_EQ(RotateTccb(c.angle, source, destination, nullptr, nullptr), c.result);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> got = Pixels(destination, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(got, c.pixels);
    sec->DeleteTccb(destination);
  }
  // A cancel at the second row ends the turn with 0.
  QonZTccb* destination = Fresh();
  auto cancelAtRow1 = [](void*, int32_t row) -> int32_t { return row == 1; };
  EXPECT_EQ(RotateTccb(90, source, destination, cancelAtRow1, nullptr), 0);
  EXPECT_EQ(RotateTccb(90, nullptr, destination, nullptr, nullptr), 0);
  sec->DeleteTccb(destination);
  sec->DeleteTccb(source);
}

TEST_F(QonNThumbFunctions, PullCopiesOrDecimates) {
  auto source = Grid(9, 7);
  {
    QonZTccb* copy = PullSourceToTccb(source.get(), QonZRect(0, 0, 9, 7), false, 10);
    ASSERT_NE(copy, nullptr);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Pixels(copy, &w, &h);
    ASSERT_EQ(w, 9);
    ASSERT_EQ(h, 7);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(px[size_t(y * 9 + x)], Pixel(x, y, 0x7F)) << x << "," << y;
    sec->DeleteTccb(copy);
  }
  // 9 x 7 into 4 x 3: source pixel i lands on column i x 3 / 8 and line j on
  // row j x 2 / 6; the first to land on each is kept: columns of pixels 0, 3,
  // 6, 8 and rows of lines 0, 3, 6 (the last reaching the last row).
  source->Rewind();
  QonZTccb* small = PullSourceToTccb(source.get(), QonZRect(10, 10, 14, 13), false, 0);
  ASSERT_NE(small, nullptr);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px = Pixels(small, &w, &h);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 3);
  const int32_t columns[4] = {0, 3, 6, 8}, rows[3] = {0, 3, 6};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(px[size_t(y * 4 + x)], Pixel(columns[x], rows[y], 0x7F)) << x << "," << y;
  sec->DeleteTccb(small);
  // One pixel wide or high: its only column or line repeated.
  for (auto [sw, sh] : {std::pair{1, 5}, std::pair{6, 1}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh));
    auto thin = Grid(sw, sh);
    QonZTccb* out = PullSourceToTccb(thin.get(), QonZRect(0, 0, 3, 4), false, 0);
    ASSERT_NE(out, nullptr);
    px = Pixels(out, &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        // The first source pixel or line to land there.
        const int32_t sx = sw == 1 ? 0 : (x * (sw - 1) + 1) / 2, sy = sh == 1 ? 0 : (y * (sh - 1) + 2) / 3;
        EXPECT_EQ(px[size_t(y * 3 + x)], Pixel(sx, sy, 0x7F)) << x << "," << y;
      }
    sec->DeleteTccb(out);
  }
  EXPECT_EQ(PullSourceToTccb(nullptr, QonZRect(0, 0, 3, 3), false, 0), nullptr);
  EXPECT_EQ(PullSourceToTccb(source.get(), QonZRect(0, 0, 0, 3), false, 0), nullptr);
}

TEST_F(QonNThumbFunctions, ZoomedPulls) {
  auto source = Grid(40, 30);
  QonZTccb* resampled = PullSourceToTccb(source.get(), QonZRect(0, 0, 10, 6), true, 0);
  ASSERT_NE(resampled, nullptr);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px = Pixels(resampled, &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 6);
  for (uint32_t p : px) EXPECT_EQ(p >> 24, 0x7Fu);
  // Blue rises by 4 a column: a 4 x 5 box average.
  for (int32_t x = 1; x < 10; ++x) EXPECT_EQ(int32_t(px[size_t(x)] & 0xFF) - int32_t(px[size_t(x - 1)] & 0xFF), 4);
  sec->DeleteTccb(resampled);
  source->Rewind();
  QonZTccb* rendered = RenderSourceToTccb(source.get(), 20, 20, 1);
  ASSERT_NE(rendered, nullptr);
  px = Pixels(rendered, &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 15) << "fitted, the aspect kept";
  for (uint32_t p : px) EXPECT_EQ(p >> 24, 0xFFu);
  sec->DeleteTccb(rendered);
  // 32-bit lines stay as they are at their own size.
  MemorySource four(3, 2, 32);
  for (int32_t i = 0; i < 12; ++i) {
    four.Line(0)[i] = uint8_t(i * 20);
    four.Line(1)[i] = uint8_t(i);
  }
  QonZTccb* same = RenderSourceToTccb(&four, 0, 0, 0);
  ASSERT_NE(same, nullptr);
  px = Pixels(same, &w, &h);
  ASSERT_EQ(px.size(), 6u);
  EXPECT_EQ(std::memcmp(px.data(), four.Line(0), 12), 0);
  EXPECT_EQ(std::memcmp(px.data() + 3, four.Line(1), 12), 0);
  sec->DeleteTccb(same);
}

TEST_F(QonNThumbFunctions, MakeThumbnailTccbStates) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string big = Make("big.jpg", "-seed 1 -size 400x300 plasma:fractal -strip");
  const std::string small = Make("small.jpg", "-seed 1 -size 100x80 plasma:fractal -strip");
  struct Case {
    std::string file;
    int32_t stateIn, stateOut, w, h;
  };
  for (const Case& c : {Case{big, 0, 1, 160, 120}, Case{big, 2, 2, 160, 120}, Case{small, 0, 3, 100, 80},
                        Case{big, 3, 3, 400, 300}}) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.stateIn));
    int32_t state = c.stateIn;
    QonZTccb* t = MakeThumbnailTccb(c.file, 160, 120, &state, nullptr, nullptr, 10);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(state, c.stateOut);
    int32_t w = 0, h = 0;
    Pixels(t, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    sec->DeleteTccb(t);
  }
  int32_t state = 0;
  EXPECT_EQ(MakeThumbnailTccb(dir + "/missing.jpg", 160, 120, &state, nullptr, nullptr, 10), nullptr);
  // A document's packed thumbnail (state 0 kept), upright: its top row dark.
  const std::string thumb = Make("t.jpg", "-size 32x24 gradient:black-white -quality 95");
  const std::string doc = dir + "/doc.psd";
  ASSERT_TRUE(qon_test::WriteFile(doc, thumb_test::PsdWithThumbnail(qon_test::ReadFileText(thumb), 32, 24)));
  state = 0;
  QonZTccb* packed = MakeThumbnailTccb(doc, 160, 120, &state, nullptr, nullptr, 10);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(state, 0);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> px = Pixels(packed, &w, &h);
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 24);
  EXPECT_LT((px[0] >> 8) & 0xFF, 40u);
  EXPECT_GT((px[size_t(23 * 32)] >> 8) & 0xFF, 215u);
  sec->DeleteTccb(packed);
}

TEST_F(QonNThumbFunctions, PackedThumbnailWhoseRowsRunPastItsBufferIsRefused) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string bmp = Make("p.bmp", "-size 64x48 xc:blue bmp3:");
  struct Case {
    int32_t reported;
    int32_t stateOut, w, h;
  };
  using R = thumb_test::ThumbnailBmpReader;
  // The full size serves the red 16 x 16 thumbnail; one byte short, or
  // only the header, and the image itself is read (own size, state 3).
  for (const Case& c : {Case{R::kFullSize, 0, 16, 16}, Case{R::kFullSize - 1, 3, 64, 48}, Case{56, 3, 64, 48}}) {
    SCOPED_TRACE(c.reported);
    thumb_test::ThumbnailBmpChooser readers(c.reported);
    QonBMDeviceAccess devices;
    int32_t state = 0;
    QonZTccb* t = MakeThumbnailTccb(bmp, 160, 120, &state, &readers, &devices, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(state, c.stateOut);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Pixels(t, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(px[0] & 0xFFFFFF, c.w == 16 ? 0xFF0000u : 0x0000FFu) << std::hex << px[0];
    sec->DeleteTccb(t);
  }
}

// The menu text width against ImageMagick's rendering of the same text in
// the same font file at the same em size (72 dots per inch: points are
// pixels).
TEST(QonNThumbFunctionsUtilities, MenuTextExtentAgainstImageMagick) {
  auto dc = plat::DeviceContext::CreateMemory();
  ASSERT_NE(dc, nullptr);
  const std::shared_ptr<plat::Font> before = dc->CurrentFont();
  EXPECT_EQ(GetMenuTextExtent(nullptr, "Open", -20, "DejaVu Sans"), 0);
  EXPECT_EQ(GetMenuTextExtent(dc.get(), "", -20, "DejaVu Sans"), 0);
  plat::FontDescription d;
  d.height = -20;
  d.faceName = "DejaVu Sans";
  const std::shared_ptr<plat::Font> font = plat::Font::Create(d);
  if (!font) GTEST_SKIP() << "no font";
  if (!qon_test::Sh("command -v convert >/dev/null")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  for (const char* text : {"Open File...", "WWWW", "iiii"}) {
    SCOPED_TRACE(text);
    const int32_t ours = GetMenuTextExtent(dc.get(), text, -20, "DejaVu Sans");
    EXPECT_EQ(dc->CurrentFont(), before) << "the context's font selected back";
    // ImageMagick's label is as wide as the text's advance.
    std::string out;
    if (FILE* p = popen(("convert -density 72 -font '" + font->FilePath() + "' -pointsize 20 label:'" + text +
                         "' -format %w info: 2>/dev/null")
                            .c_str(),
                        "r")) {
      char line[64] = {};
      if (fgets(line, sizeof line, p)) out = line;
      pclose(p);
    }
    const int32_t magick = std::atoi(out.c_str());
    ASSERT_GT(magick, 0) << out;
    EXPECT_NEAR(ours, magick, 3) << "ImageMagick " << magick;
  }
  EXPECT_GT(GetMenuTextExtent(dc.get(), "WWWW", -40, "DejaVu Sans"),
            GetMenuTextExtent(dc.get(), "WWWW", -20, "DejaVu Sans") * 3 / 2);
}

TEST(QonNThumbFunctionsUtilities, DiskWideTextBlocksAndHeader) {
  struct Disk {
    bool ok;
    uint64_t bytes;
    uint32_t result;
  };
  static uint64_t fakeBytes = 0;
  static bool fakeOk = true;
  SetDiskFreeQuery([](const char*, uint64_t* bytes) {
    *bytes = fakeBytes;
    return fakeOk;
  });
  for (const Disk& d : {Disk{true, 10ull << 30, 0xFFFFFFFFu}, Disk{true, 0xFFFFFFFFull, 0xFFFFFFFFu},
                        Disk{true, 0xFFFFFFFEull, 0xFFFFFFFEu}, Disk{true, 1000, 1000}, Disk{false, 5, 0}}) {
    fakeBytes = d.bytes;
    fakeOk = d.ok;
    EXPECT_EQ(GetDiskFreeBytes("/"), d.result) << d.bytes;
  }
  SetDiskFreeQuery(nullptr);
  EXPECT_GT(GetDiskFreeBytes("/"), 0u) << "the platform's own query";

  int32_t length = 0;
  char16_t* wide = WideFromMultiByte("abc", &length);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  delete[] wide;
  EXPECT_EQ(WideFromMultiByte("abc", nullptr), nullptr);

  uint8_t a[300] = {}, b[300] = {};
  EXPECT_EQ(CompareBlocks(a, b), 0);
  a[250] = 7;
  EXPECT_EQ(CompareBlocks(a, b), 0) << "past the 208 bytes compared";
  a[5] = 1;
  b[5] = 200;
  a[6] = 255;
  EXPECT_EQ(CompareBlocks(a, b), -1) << "the first difference decides, unsigned";
  EXPECT_EQ(CompareBlocks(b, a), 1);

  plat::BitmapInfoHeader header{};
  FillBitmapInfoHeader(&header, 7, -5, 1, 24, 0, 120, 2835, 2834, 3, 2);
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.width, 7);
  EXPECT_EQ(header.height, -5);
  EXPECT_EQ(header.bitCount, 24);
  EXPECT_EQ(header.sizeImage, 120u);
  EXPECT_EQ(header.yPelsPerMeter, 2834);
  EXPECT_EQ(header.clrImportant, 2u);
}

}  // namespace
