// Tests of QonYTextMakerS: the metallic text maker.
#include "QonBasicLibs/QonY/text/QonYTextMakerS.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// FreeType opens this file directly, while the makers find their face by name. The contour counts
// can only agree if IPAPGothic resolves to the same font.
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

std::unique_ptr<QonYTextMakerS> Maker() {
  // These tests have no common SetUp, so the font configuration is set here, before the face is
  // looked up.
  qon_text_test::UseProgramFonts();
  auto m = std::make_unique<QonYTextMakerS>();
  m->SetFaceName("IPAPGothic");
  return m;
}

int32_t ClosedFigures(const QonYTextMakerS& m) {
  int32_t n = 0;
  // Bit 0 of a point type marks the point that closes a figure, so each closed contour adds
  // exactly one.
  for (int32_t i = 0; i < m.GetCount(); ++i) n += m.GetType(i) & 1;
  return n;
}

// Contours of the text's characters in the font file, by FreeType.
int32_t FreeTypeContours(const std::string& chars) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return -1;
  FT_Face face;
  // Stays -1 if the font file cannot be opened, which the caller's check for a positive count
  // catches.
  int32_t n = -1;
  if (FT_New_Face(lib, kFontFile, 0, &face) == 0) {
    n = 0;
    for (char c : chars) {
      // FT_LOAD_NO_SCALE loads the outline in font units, so no size has to be set on the face. A
      // character that fails drives the sum far below zero, and the few contours added later
      // cannot hide it.
      if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_NO_SCALE) != 0) n = -1000;
      n += face->glyph->outline.n_contours;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return n;
}

TEST(QonYTextMakerS, LineCounts) {
  struct Case {
    const char* text;
    int32_t lines;
  } cases[] = {{"a\r\n", 1}, {"a\r\nb", 2}, {"", 0}, {"a\r\n\r\nb", 3}, {"\r", 0}, {"\n", 1}, {"a\r", 1}, {"\r\n", 1}};
  // Each \n ends a line, and what follows the last one counts only if it holds more than a \r. So
  // "a\r\n" is one line, "\r" none and "\n" one empty line.
  for (const Case& c : cases) EXPECT_EQ(QonYCountMetalLines(c.text), c.lines) << c.text;
  auto m = Maker();
  EXPECT_EQ(m->Make("", 1), 0);
  EXPECT_EQ(m->GetLineCount(), 0);
  EXPECT_EQ(m->GetCount(), 0);
}

TEST(QonYTextMakerS, LinesKeepTheirPlacesAndFiguresFollowFreeType) {
  if (!std::filesystem::exists(kFontFile)) QON_SKIP_WITHOUT_TOOL("the IPA P Gothic font", "fonts-ipafont-gothic");
  const int32_t na = FreeTypeContours("a"), nb = FreeTypeContours("b");
  ASSERT_GT(na, 0);
  auto m = Maker();
  ASSERT_EQ(m->Make("a\r\n\r\nb", 1), 1);
  EXPECT_EQ(m->GetLineCount(), 3);
  EXPECT_EQ(ClosedFigures(*m), na + nb);
  ASSERT_EQ(m->figureLines.GetCount(), 3);
  // Figure ranges include both ends, so a line with na figures runs from 0 to na - 1, and the next
  // line with figures starts at na.
  EXPECT_EQ(*m->figureLines.GetAt(0), (QonYTextFigureLine{0, na - 1}));
  EXPECT_EQ(*m->figureLines.GetAt(1), (QonYTextFigureLine{-1, -1}));
  EXPECT_EQ(*m->figureLines.GetAt(2), (QonYTextFigureLine{na, na + nb - 1}));
  ASSERT_EQ(m->figures.size(), size_t(na + nb));
  // The empty line keeps its height: b's baseline lies two lines below a's.
  const int32_t drop = m->figures[size_t(na)].bottom - m->figures[0].bottom;
  // Figure na is the first one of b. Both letters stand on their baselines, so their bottoms can
  // be compared; the tenth of a line allows for round shapes reaching slightly below.
  EXPECT_NEAR(drop, 2 * m->lineHeight, m->lineHeight / 10);
  EXPECT_EQ(m->fittedHeight, 7200);
  // Rounds up, but the small subtraction keeps a floating-point error from lifting an exact result
  // by one: a height of 100 gives 5, not 6.
  EXPECT_EQ(m->GetLineSpacing(), int32_t(std::ceil(double(m->lineHeight) / 7200 * 360 - 1e-10)));
  // The output rectangle in pixels of the design height.
  EXPECT_EQ(m->textRect.right, m->pathWidth / 20);
  EXPECT_EQ(m->refWidth, m->pathWidth);

  const std::string text = "Quick\r\nfox jumps";
  auto q = Maker();
  ASSERT_EQ(q->Make(text.c_str(), 1), 1);
  // The line break adds no contours, so the expected count is taken from the letters alone.
  EXPECT_EQ(ClosedFigures(*q), FreeTypeContours("Quickfoxjumps"));
}

TEST(QonYTextMakerS, CentredLinesOfEqualWidthStartTogether) {
  for (uint8_t align : {0, 1, 2}) {
    auto m = Maker();
    m->alignment = align;
    ASSERT_EQ(m->Make("ab\r\nab", 1), 1);
    // Both lines hold the same letters, so the second half of the figures is the second line, and
    // half is the index of its first figure.
    const int32_t half = int32_t(m->figures.size() / 2);
    ASSERT_GT(half, 0);
    EXPECT_EQ(m->figures[0].left, m->figures[size_t(half)].left) << int(align);
    EXPECT_EQ(m->figures[0].left, 0) << int(align);
  }
  // A shorter second line moves by half the difference when centred.
  auto left = Maker(), centred = Maker();
  centred->alignment = 1;
  ASSERT_EQ(left->Make("abab\r\nab", 1), 1);
  ASSERT_EQ(centred->Make("abab\r\nab", 1), 1);
  // The pair ab occurs three times, twice in the first line, so the second line's figures start at
  // two thirds of the list.
  const size_t second = left->figures.size() * 2 / 3;
  // The second line is about half as wide as the first, so centring moves it by about a quarter of
  // the path width. Asking for more than an eighth leaves room for the letters' side spacing.
  EXPECT_GT(centred->figures[second].left, left->figures[second].left + left->pathWidth / 8);
}

TEST(QonYTextMakerS, FittingShrinksWideAndTallTexts) {
  // A line wider than 32000 units at 7200.
  auto m = Maker();
  // In mode 1 the design height follows the fitted height, and Make leaves the mode at 2. The tall
  // text below shows the other case, where the design height stays at 7200.
  m->heightMode = 1;
  ASSERT_EQ(m->Make(std::string(60, 'W').c_str(), 1), 1);
  EXPECT_LT(m->fittedHeight, 7200);
  EXPECT_GE(m->fittedHeight, 320);
  EXPECT_EQ(m->GetDesignHeight(), m->fittedHeight);
  EXPECT_DOUBLE_EQ(m->layoutScale, m->fittedHeight / 7200.0);
  EXPECT_EQ(m->heightMode, 2);
  EXPECT_LE(m->pathWidth, 32000);
  // Forty lines whose heights add up beyond the limit fit at a smaller font.
  std::string tall;
  // The text ends with a break, which opens no further line, so this makes 40 lines and not 41.
  for (int i = 0; i < 40; ++i) tall += "ab\r\n";
  auto t = Maker();
  ASSERT_EQ(t->Make(tall.c_str(), 1), 1);
  EXPECT_EQ(t->GetLineCount(), 40);
  EXPECT_LT(t->fittedHeight, 7200);
  // With 40 lines, a line may be at most 800 units high to stay within 32000.
  EXPECT_LE(int64_t{t->lineHeight} * 40, 32000);
  // Every line keeps its own figures.
  EXPECT_EQ(t->figureLines.GetAt(39)->first, t->figureLines.GetAt(38)->last + 1);
  EXPECT_GT(t->figureLines.GetAt(39)->last, t->figureLines.GetAt(39)->first);
  EXPECT_EQ(t->GetDesignHeight(), 7200) << "heightMode 2 keeps the design height";
}

TEST(QonYTextMakerS, EnvelopesEqualTheOutlineMakers) {
  // A grid of points over 400 x 200.
  std::vector<plat::Point> pts;
  for (int32_t y = 0; y <= 200; y += 40)
    for (int32_t x = 0; x <= 400; x += 50) pts.push_back({x, y});
  // Runs past both ends of 0 to 5, so the two makers must also agree on shapes that are out of
  // range.
  for (int32_t s = -2; s <= 7; ++s) {
    QonYTextMakerS metal;
    // Allocate has to come first: it provides the point array that the copy fills and the count
    // that GetCount reports.
    ASSERT_TRUE(metal.Allocate(int32_t(pts.size())));
    std::copy(pts.begin(), pts.end(), metal.GetPoints());
    metal.refWidth = metal.pathWidth = 400;
    metal.refHeight = metal.pathHeight = 200;
    QonYTextMaker2 flat;
    flat.pathPoints = pts;
    flat.pathCount = int32_t(pts.size());
    flat.refWidth = flat.pathWidth = 400;
    flat.refHeight = flat.pathHeight = 200;
    metal.ApplyEnvelope(s);
    flat.ApplyShape(s);
    EXPECT_EQ(std::vector<plat::Point>(metal.GetPoints(), metal.GetPoints() + metal.GetCount()), flat.pathPoints) << s;
  }
  // An extent whose polylines the walker refuses (over 100000 points)
  // leaves the points.
  QonYTextMakerS wide;
  ASSERT_TRUE(wide.Allocate(int32_t(pts.size())));
  std::copy(pts.begin(), pts.end(), wide.GetPoints());
  wide.refWidth = wide.pathWidth = 250000;
  wide.refHeight = wide.pathHeight = 200;
  wide.ApplyEnvelope(1);
  EXPECT_EQ(std::vector<plat::Point>(wide.GetPoints(), wide.GetPoints() + wide.GetCount()), pts);
  // Shapes outside 0..5 make the same outline as no shape.
  auto none = Maker(), odd = Maker(), arch = Maker();
  odd->shape = 7;
  // Shape 0 is a valid one and serves as the control: without it, odd equal to none could also
  // mean that Make ignores shape altogether.
  arch->shape = 0;
  ASSERT_EQ(none->Make("ab", 1), 1);
  ASSERT_EQ(odd->Make("ab", 1), 1);
  ASSERT_EQ(arch->Make("ab", 1), 1);
  const auto points = [](const QonYTextMakerS& m) {
    return std::vector<plat::Point>(m.GetPoints(), m.GetPoints() + m.GetCount());
  };
  EXPECT_EQ(points(*odd), points(*none));
  EXPECT_NE(points(*arch), points(*none));
}

TEST(QonYTextMakerS, SpacingRectanglesAndCopies) {
  // The spacing is height / fitted * 360, rounded up and held within int32_t. Dividing by a zero
  // fitted height gives INT_MAX for a positive height, and INT_MIN for a negative one or for 0 /
  // 0.
  struct Case {
    int32_t lineHeight, fitted, spacing;
  } cases[] = {{100, 7200, 5}, {7200, 7200, 360}, {1, 0, INT_MAX}, {0, 0, INT_MIN}, {-1, 0, INT_MIN},
               {INT_MAX, 1, INT_MAX}, {INT_MIN, 1, INT_MIN}};
  QonYTextMakerS m;
  for (const Case& c : cases) {
    m.lineHeight = c.lineHeight;
    m.fittedHeight = c.fitted;
    EXPECT_EQ(m.GetLineSpacing(), c.spacing) << c.lineHeight << "/" << c.fitted;
  }
  m.textRect = QonZRect(0, 0, 30, 10);
  QonZRect r;
  m.GetDrawRect(&r);
  EXPECT_EQ(r, m.textRect);
  // Fractions are cut off, so 1.9 becomes 1 and 50.7 becomes 50. The bottom of -3 lies above the
  // top of 2, so the rectangle is stored but GetDrawRect still answers with textRect.
  m.SetLayoutRectD(QonZVector2(1.9, 2.5), QonZVector2(50.7, -3));
  m.GetDrawRect(&r);
  EXPECT_EQ(r, m.textRect) << "an empty layout rectangle";
  EXPECT_EQ(m.layoutRect, QonZRect(1, 2, 50, -3));
  m.SetLayoutRect(5, 6, 70, 80);
  m.GetDrawRect(&r);
  EXPECT_EQ(r, QonZRect(5, 6, 70, 80));
  EXPECT_EQ(m.layoutRectSet, 1);
  EXPECT_FALSE(m.SetEdgeStyle(4));
  EXPECT_TRUE(m.SetEdgeStyle(3));
  m.figureLines.AppendEmpty(2);
  m.figureLines.GetAt(1)->first = 7;
  // Clone hands over a new object that the caller must delete, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<QonYTextMakerS> copy(m.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetEdgeStyle(), 3);
  EXPECT_EQ(copy->figureLines.GetCount(), 2);
  // The changed second record shows that the line list is copied with its contents, not just with
  // its length.
  EXPECT_EQ(copy->figureLines.GetAt(1)->first, 7);
  EXPECT_EQ(copy->layoutRect, QonZRect(5, 6, 70, 80));
}

}  // namespace
