// Tests of Font: fonts of the drawing layer.
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <thread>

#include "platform/tests/RequiredTool.h"
#include "ui/DeviceContext.h"

namespace {

using plat::ColorRef;

constexpr const char* kCjkFace = "Noto Sans CJK JP";

// Each test starts with its own memory context that holds a 260 x 60 bitmap and a font of em 20.
// The pixel loops of the tests repeat these bounds, so the bitmap's size and the loops have to
// change together.
class FontTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    plat::FontDescription d;
    // A negative height asks for the em size and a positive one for the cell height, so -20 gives
    // PixelsPerEm() 20.
    d.height = -20;
    d.faceName = kCjkFace;
    font_ = plat::Font::Create(d);
    // Create can answer a missing face with a font of another family, so a non-null result is not
    // enough and the family name is compared too.
    if (!font_ || font_->FamilyName() != kCjkFace) QON_SKIP_WITHOUT_TOOL("the Noto CJK font", "fonts-noto-cjk");
    dc_ = plat::DeviceContext::CreateMemory();
    dc_->SelectBitmap(plat::Bitmap::CreateSection(260, 60, 32));
    dc_->SelectFont(font_);
  }

  std::shared_ptr<plat::Font> font_;
  std::unique_ptr<plat::DeviceContext> dc_;
};

// The test's own rendering with FreeType: each glyph loaded and rendered
// with the library's defaults at the font's em size, blended per channel
// into a grid of colour references.
struct OwnRendering {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int32_t ascent = 0;
  OwnRendering(const plat::Font& f) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, f.FilePath().c_str(), f.FaceIndex(), &face), 0);
    // Width 0 tells FreeType to use the same size as the height.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.PixelsPerEm()));
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // usWinAscent is in font units. With 1160 units, 1000 units per em and 20 pixels, the ascent
    // is 23.2, rounded to 23.
    ascent = int32_t(std::lround(double(os2->usWinAscent) * f.PixelsPerEm() / face->units_per_EM));
  }
  ~OwnRendering() {
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // Sums whole-pixel advances just as Draw moves its pen, so the measured width and the drawn text
  // stay in step.
  int32_t Advance(const std::u32string& s) {
    int32_t w = 0;
    for (char32_t c : s) {
      FT_Load_Char(face, c, FT_LOAD_DEFAULT);
      // Advances are 26.6 fixed point: the shift by 6 divides by 64, so 640 becomes 10 pixels.
      w += int32_t(face->glyph->advance.x >> 6);
    }
    return w;
  }
  // (x, y) is the top left of the text cell, not the baseline. px holds width * height colours,
  // row by row from the top.
  void Draw(std::vector<ColorRef>& px, int32_t width, int32_t height, int32_t x, int32_t y, const std::u32string& s,
            ColorRef fg) {
    int32_t pen = x;
    for (char32_t c : s) {
      FT_Load_Char(face, c, FT_LOAD_RENDER);
      const FT_Bitmap& b = face->glyph->bitmap;
      for (uint32_t r = 0; r < b.rows; ++r)
        for (uint32_t q = 0; q < b.width; ++q) {
          const int32_t px0 = pen + face->glyph->bitmap_left + int32_t(q);
          // The baseline lies at y + ascent and bitmap_top counts upward from it. With y 7, ascent
          // 23 and bitmap_top 15, the glyph's first row lands on row 15.
          const int32_t py0 = y + ascent - face->glyph->bitmap_top + int32_t(r);
          // Rows are stepped by pitch, since a row in memory can be longer than the glyph is wide.
          const uint32_t a = b.buffer[r * b.pitch + q];
          // Text may start outside the grid, as the case at x = -3 does. Only the pixels inside it
          // are blended.
          if (a == 0 || px0 < 0 || py0 < 0 || px0 >= width || py0 >= height) continue;
          ColorRef& d = px[size_t(py0 * width + px0)];
          ColorRef out = 0;
          for (int sh = 0; sh <= 16; sh += 8) {
            const uint32_t dc = (d >> sh) & 0xFF, fc = (fg >> sh) & 0xFF;
            // Adding 127 before the division rounds to the nearest level. A channel of 10 under
            // ink 200 at coverage 128 gives (1270 + 25600 + 127) / 255 = 105, and coverage 255
            // gives the ink exactly.
            out |= ((dc * (255 - a) + fc * a + 127) / 255) << sh;
          }
          d = out;
        }
      pen += int32_t(face->glyph->advance.x >> 6);
    }
  }
};

TEST_F(FontTest, TextOutEqualsOwnFreeTypeRenderingPixelForPixel) {
  // All six channel values differ, so a mix-up of channels or of paper and ink changes the result.
  const ColorRef paper = plat::Rgb(10, 250, 128), ink = plat::Rgb(200, 30, 90);
  struct Case {
    // The same string twice: UTF-8 for the context, code points for the test's own rendering.
    const char* text;
    std::u32string chars;
    int32_t x, y;
  } cases[] = {
      {"Quick fox, Wörld!", U"Quick fox, Wörld!", 5, 7},
      {"回復不可能なエラー", U"回復不可能なエラー", -3, 30},
  };
  OwnRendering own(*font_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dc_->FillRect({0, 0, 260, 60}, plat::SolidBrush(paper));
    dc_->SetBkMode(plat::kTransparent);
    dc_->SetTextColor(ink);
    ASSERT_TRUE(dc_->TextOut(c.x, c.y, c.text));
    std::vector<ColorRef> want(260 * 60, paper);
    own.Draw(want, 260, 60, c.x, c.y, c.chars, ink);
    int32_t wrong = 0, inked = 0;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 260; ++x) {
        // Two blank pictures would also agree, so the inked pixels are counted and more than 100
        // are demanded below.
        inked += want[size_t(y * 260 + x)] != paper;
        // wrong goes up only where the pixels differ, and just the first five differences are
        // reported so that a shifted line does not flood the log.
        if (dc_->GetPixel(x, y) != want[size_t(y * 260 + x)] && ++wrong <= 5) ADD_FAILURE() << x << "," << y;
      }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(dc_->GetTextExtent(c.text).cx, own.Advance(c.chars));
  }
}

TEST_F(FontTest, HeightsFollowTheCellAndEmRules) {
  const plat::TextMetrics& em = font_->Metrics();
  EXPECT_EQ(font_->PixelsPerEm(), 20);
  EXPECT_EQ(em.height, em.ascent + em.descent);
  // Internal leading is the part of the cell beyond the em: a cell of 29 at em 20 would leave 9.
  EXPECT_EQ(em.internalLeading, em.height - 20);
  plat::FontDescription d = font_->Description();
  d.height = 30;  // cell height
  auto cell = plat::Font::Create(d);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->Metrics().height, 30);
  // The cell includes the internal leading, so a font fitted to a cell of 30 must have a smaller
  // em.
  EXPECT_LT(cell->PixelsPerEm(), 30);
  EXPECT_EQ(dc_->GetTextExtent("Ab").cy, em.height);
}

TEST_F(FontTest, JapaneseFaceNamesResolveToFontsWithTheirGlyphs) {
  // The first two names differ only in their blank, which is an ASCII space in one and an
  // ideographic space in the other. Both spellings have to resolve.
  for (const char* face : {"ＭＳ Ｐゴシック", "ＭＳ　Ｐゴシック", "ＭＳ Ｐ明朝"}) {
    SCOPED_TRACE(face);
    plat::FontDescription d;
    d.height = -16;
    d.faceName = face;
    d.charSet = plat::kShiftJisCharset;
    auto f = plat::Font::Create(d);
    ASSERT_TRUE(f);
    for (char32_t c : std::u32string(U"回復不可能")) EXPECT_TRUE(f->HasGlyph(c)) << f->FamilyName();
  }
}

TEST_F(FontTest, DrawTextCalcRectSizes) {
  const plat::TextMetrics& m = font_->Metrics();
  // Expected widths are measured with the same font, so the table holds no numbers that depend on
  // the font's version.
  const auto w = [&](const char* s) { return dc_->GetTextExtent(s).cx; };
  const int32_t tab = 8 * m.aveCharWidth;
  // A box width of 4 is narrower than any of the texts: without word breaking the computed width
  // is that of the longest line, whatever the box. With word breaking the blank at a break is not
  // counted, and the box of two CJK characters plus one pixel splits five characters into 2 + 2 +
  // 1, three lines.
  struct Case {
    const char* name;
    const char* text;
    int32_t boxWidth;
    uint32_t flags;
    int32_t width, lines;
  } cases[] = {
      {"one line", "Hello there", 4, 0, w("Hello there"), 1},
      {"\\n lines", "ab\nlonger line\r\nc", 4, 0, w("longer line"), 3},
      {"single line keeps breaks out", "ab\ncd", 4, plat::kDtSingleLine, w("abcd"), 1},
      {"word breaks at blanks", "aaa bbb ccc", w("aaa bbb"), plat::kDtWordBreak, w("aaa bbb"), 2},
      {"a long word stays whole", "tiny enormousword x", w("tiny"), plat::kDtWordBreak, w("enormousword"), 3},
      {"breaks between CJK characters", "回復不可能", w("回復") + 1, plat::kDtWordBreak, w("回復"), 3},
      {"tabs every 8 average widths", "a\tb", 4, plat::kDtExpandTabs, tab + w("b"), 1},
      {"two tabs", "a\t\tbb", 4, plat::kDtExpandTabs, 2 * tab + w("bb"), 1},
      {"prefix marks take no room", "&File &&", 4, 0, w("File &"), 1},
      {"no prefix", "&File", 4, plat::kDtNoPrefix, w("&File"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The box starts away from the origin and is 4 pixels taller than a line, so the checks show
    // that the top left stays put while right and bottom are computed anew.
    plat::Rect r{10, 20, 10 + c.boxWidth, 20 + m.height + 4};
    const int32_t height = dc_->DrawText(c.text, &r, c.flags | plat::kDtCalcRect);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.Width(), c.width);
    EXPECT_EQ(r.Height(), c.lines * m.height);
    EXPECT_EQ(height, c.lines * m.height);
  }
  plat::Rect r{0, 0, 4, 4};
  dc_->DrawText("a\nb", &r, plat::kDtCalcRect | plat::kDtExternalLeading);
  // External leading is added to every line, the last one included: two lines of 24 with leading 3
  // make 54, not 51.
  EXPECT_EQ(r.Height(), 2 * (m.height + m.externalLeading));
}

TEST_F(FontTest, DrawTextAlignsLinesAsTextOutAtTheComputedOrigin) {
  const plat::TextMetrics& m = font_->Metrics();
  const plat::Rect box{20, 5, 240, 55};
  // Centring halves the leftover space in integers. In the box from 20 to 240, a width of 41
  // leaves 179, half of which is 89, so the text starts at 109.
  const int32_t tw = dc_->GetTextExtent("Align").cx;
  struct Case {
    uint32_t flags;
    int32_t x, y;
  } cases[] = {
      {plat::kDtLeft | plat::kDtTop, box.left, box.top},
      {plat::kDtCenter, box.left + (box.Width() - tw) / 2, box.top},
      {plat::kDtRight, box.right - tw, box.top},
      {plat::kDtSingleLine | plat::kDtVCenter | plat::kDtCenter, box.left + (box.Width() - tw) / 2,
       box.top + (box.Height() - m.height) / 2},
      {plat::kDtSingleLine | plat::kDtBottom, box.left, box.bottom - m.height},
  };
  auto other = plat::DeviceContext::CreateMemory();
  other->SelectBitmap(plat::Bitmap::CreateSection(260, 60, 32));
  other->SelectFont(font_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Both contexts are wiped for each case, otherwise ink of the previous alignment would remain
    // in the comparison.
    for (auto* d : {dc_.get(), other.get()}) {
      d->FillRect({0, 0, 260, 60}, plat::WhiteBrush());
      d->SetBkMode(plat::kTransparent);
    }
    plat::Rect r = box;
    dc_->DrawText("Align", &r, c.flags);
    other->TextOut(c.x, c.y, "Align");
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 260; ++x) ASSERT_EQ(dc_->GetPixel(x, y), other->GetPixel(x, y)) << x << "," << y;
  }
}

TEST_F(FontTest, DrawTextClipsToTheRectangleUnlessNoClip) {
  dc_->FillRect({0, 0, 260, 60}, plat::WhiteBrush());
  dc_->SetBkMode(plat::kTransparent);
  plat::Rect r{10, 10, 30, 40};
  dc_->DrawText("WWWWWWWW", &r, 0);
  // The right edge is exclusive, so column 30 must already be untouched.
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 30; x < 260; ++x) ASSERT_EQ(dc_->GetPixel(x, y), 0xFFFFFFu);
  // Drawn over the same picture: the loop above has proved the columns from 30 on white, so ink
  // found there now comes from this call.
  dc_->DrawText("WWWWWWWW", &r, plat::kDtNoClip);
  bool outside = false;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 30; x < 260; ++x) outside = outside || dc_->GetPixel(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(outside);
}

TEST_F(FontTest, OpaqueModeFillsTheCellBox) {
  dc_->FillRect({0, 0, 260, 60}, plat::WhiteBrush());
  dc_->SetBkMode(plat::kOpaque);
  dc_->SetBkColor(0x00FF00);
  // A blank has no ink, so the only pixels that change are those of the background box.
  dc_->TextOut(3, 4, " ");
  const plat::Size s = dc_->GetTextExtent(" ");
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 260; ++x) {
      const bool in = x >= 3 && x < 3 + s.cx && y >= 4 && y < 4 + s.cy;
      ASSERT_EQ(dc_->GetPixel(x, y), in ? 0x00FF00u : 0xFFFFFFu) << x << "," << y;
    }
}

// Fonts asked for from several threads at once: one font per description,
// shared by every thread, whose glyphs equal those of a font made afresh
// once the font setup has been reloaded.
TEST_F(FontTest, FontsOfOneDescriptionAreSharedBetweenThreads) {
  std::vector<plat::FontDescription> asked;
  for (int32_t h : {-11, -14, 17, -20}) {
    plat::FontDescription d;
    d.height = h;
    d.faceName = kCjkFace;
    asked.push_back(d);
    // push_back stored a copy, so the regular description stays as it was. Four heights in two
    // weights make eight descriptions.
    d.weight = plat::kWeightBold;
    asked.push_back(d);
  }
  // All slots exist before the threads start. Each thread writes only its own row, and no vector
  // grows while references to it are in use.
  std::vector<std::vector<std::shared_ptr<plat::Font>>> made(6, std::vector<std::shared_ptr<plat::Font>>(asked.size()));
  std::vector<std::thread> threads;
  for (auto& fonts : made)
    threads.emplace_back([&asked, &fonts] {
      for (size_t i = 0; i < asked.size(); ++i) {
        fonts[i] = plat::Font::Create(asked[i]);
        // The threads also ask the shared font for the same glyph at the same time.
        if (fonts[i]) fonts[i]->GetGlyph(U'日');
      }
    });
  for (std::thread& t : threads) t.join();
  std::vector<std::shared_ptr<plat::Font>> shared = made[0];
  // shared_ptr compares by address, so this demands the very same font objects. Rows of nulls
  // would pass too, hence the null check further down.
  for (const auto& fonts : made) EXPECT_EQ(fonts, shared);
  ASSERT_TRUE(plat::SetFontConfigFile(""));
  ASSERT_TRUE(plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf"));
  for (size_t i = 0; i < asked.size(); ++i) {
    ASSERT_TRUE(shared[i]) << i;
    const std::shared_ptr<plat::Font> fresh = plat::Font::Create(asked[i]);
    ASSERT_TRUE(fresh) << i;
    // A new object shows that the reload dropped the earlier fonts from reuse. Those held in
    // shared stay alive and can still be compared.
    EXPECT_NE(fresh, shared[i]) << i;
    EXPECT_EQ(fresh->FilePath(), shared[i]->FilePath()) << i;
    EXPECT_EQ(fresh->Metrics().ascent, shared[i]->Metrics().ascent) << i;
    EXPECT_EQ(fresh->Metrics().height, shared[i]->Metrics().height) << i;
    for (char32_t c : {U'日', U'F', U'/'})
      EXPECT_EQ(fresh->GetGlyph(c)->coverage, shared[i]->GetGlyph(c)->coverage) << i;
  }
}

TEST(Font, HeightsBeyondTheLimitMakeNoFont) {
  plat::FontDescription d;
  // One step past the limit is tried for both meanings of the height, cell and em.
  d.height = plat::kMaxFontHeight + 1;
  EXPECT_FALSE(plat::Font::Create(d));
  d.height = -plat::kMaxFontHeight - 1;
  EXPECT_FALSE(plat::Font::Create(d));
}

// Each byte that cannot be decoded gives one U+FFFD of its own, so a three-byte character cut
// after two bytes gives two marks, not one. In the first case C3 A9 gives (3 << 6) | 0x29 = 0xE9.
TEST(Font, Utf8DecodingMarksBadBytes) {
  struct Case {
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"A\xC3\xA9", U"A\u00E9"},
      {"\xE5\x9B\x9E", U"\u56DE"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\x80z", U"\uFFFDz"},               // lone continuation byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},       // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xE5\x9B", U"\uFFFD\uFFFD"},       // cut short
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(plat::DecodeUtf8(c.bytes), c.chars) << c.bytes;
}

}  // namespace
