// The flat drawing of a made text: the supersampling choice, the ink of a
// text against the text layer's own rasteriser on the same outline, the
// opacity of fills outside the glyphs, and the rectangles it clears.
#include "QonBasicLibs/QonY/text/QonYMadeTextDraw.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/QonY/text/QonYTextMakerTccbTool.h"
#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

using namespace qon_text_test;

namespace {

// Draws outlines built by QonYTextMaker2 through QonYMadeTextDrawFlat and checks the pixels that
// come back. Built makes the outline, View wraps it for the drawing call, and Read and Ink turn
// the painted rectangle into values that can be compared. A view borrows the maker's point and
// type arrays, so the maker has to outlive it. Where two drawings are compared, both get the same
// rectangle and the same QonZScaleOffset, so equal indexes mean the same pixel.
class QonYTextMakerSDraw : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 256, 16384);
    UseProgramFonts();
  }
  QonZTccb* Image() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // The made-text view of a built outline of the text layer's maker.
  static QonYMadeText View(const QonYTextMaker2& m, QonYTextMakerTccbTool* fill) {
    QonYMadeText v;
    // Pointers into the maker's own vectors, not copies: rebuilding or destroying m while the view
    // is in use would leave them dangling.
    v.points = m.pathPoints.data();
    v.types = m.pathTypes.data();
    v.count = m.pathCount;
    v.refWidth = m.refWidth;
    v.refHeight = m.refHeight;
    v.lineHeight = m.lineHeight;
    v.textRect = m.textRect;
    v.drawRect = m.GetDrawRect();
    v.layoutRect = m.GetLayoutRect();
    v.angle = m.angle;
    v.oversample = m.oversample;
    for (int i = 0; i < 4; ++i) v.colour[i] = m.textColour[i];
    v.fill = fill;
    return v;
  }
  // Row by row from the top, so pixel (x, y) is at (y - top) * width + (x - left). Ink walks the
  // rectangle in the same order and needs the same r.
  std::vector<uint32_t> Read(QonZTccb* t, const QonZRect& r) {
    std::vector<uint32_t> px;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) px.push_back(Get(t, x, y));
    return px;
  }
  // The box of pixels with opacity of at least 128.
  static QonZRect Ink(const std::vector<uint32_t>& px, const QonZRect& r) {
    // Starts inside out so that the first inked pixel sets all four sides: a lone one at (3, 2)
    // gives (3, 2, 4, 3), right and bottom being exclusive. Without ink the box stays inverted.
    QonZRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int32_t y = r.top, i = 0; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x, ++i)
        if ((px[size_t(i)] >> 24) >= 128)
          box = QonZRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                         std::max(box.bottom, y + 1));
    return box;
  }
  QonYTextMaker2 Built(const char* text, int32_t oversample) {
    QonYTextMaker2 m;
    m.SetFaceName("IPAPGothic");
    m.oversample = oversample;
    m.textColour[0] = 40, m.textColour[1] = 80, m.textColour[2] = 120, m.textColour[3] = 255;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(m.MakeOutline(nullptr, text, 1), 1);
    return m;
  }
};

// The factor falls as the pixels per character grow. One line of 99 pixels gives 2 and one of 100
// gives 1. At 90 degrees the width counts instead: 40 / 4 = 10 gives 4, while just off that angle
// 1000 / 2 lines = 500 gives 1. Empty text gives 6, though 40 pixels lie between the rows for 4
// and 3.
TEST_F(QonYTextMakerSDraw, SupersamplingByPixelsPerCharacter) {
  struct Case {
    const char* text;
    double angle;
    QonZRect rect;
    double factor;
  } cases[] = {
      {"a\nb\nc\nd", 0, QonZRect(0, 0, 100, 10), 6},      // 2.5 pixels a line
      {"abc", 0, QonZRect(0, 0, 10, 9), 5},
      {"abc", 0, QonZRect(0, 0, 10, 24), 4},
      {"abc", 0, QonZRect(0, 0, 10, 49), 3},
      {"abc", 0, QonZRect(0, 0, 10, 99), 2},
      {"abc", 0, QonZRect(0, 0, 10, 100), 1},
      {"ab\nabcd", 90, QonZRect(0, 0, 40, 1000), 4},      // width 40 / longest 4 bytes
      {"ab\nabcd", 90 + 1e-8, QonZRect(0, 0, 40, 1000), 1},  // outside the tolerance: the height
      {"", 0, QonZRect(0, 0, 40, 40), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QonYMadeText m;
    m.angle = c.angle;
    EXPECT_EQ(QonYMadeTextChooseSupersampling(m, c.rect, c.text), c.factor);
  }
}

TEST_F(QonYTextMakerSDraw, InkAgreesWithTheTextLayerRasteriser) {
  struct Case {
    const char* text;
    int32_t oversample;
    double scale;
  } cases[] = {{"Ab", 0, 0.5}, {"Ab", 0, 0.1}, {"Ab", 1, 0.1}, {"gq\r\nXy", 1, 0.25}, {"Ab", 1, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.oversample);
    QonYTextMaker2 m = Built(c.text, c.oversample);
    const QonZScaleOffset q(c.scale, QonZPoint(3, 2));
    const QonZRect r = q.TransformRect(m.GetDrawRect());
    QonZTccb* a = Image();
    QonZTccb* b = Image();
    ASSERT_EQ(m.Render(c.text, a, r, q), 1);
    ASSERT_EQ(QonYMadeTextDrawFlat(View(m, nullptr), c.text, b, r, q), 1);
    const std::vector<uint32_t> pa = Read(a, r), pb = Read(b, r);
    const QonZRect ia = Ink(pa, r), ib = Ink(pb, r);
    // Two blank drawings would have equal inverted boxes and pass the checks below, so one box
    // must hold ink.
    ASSERT_FALSE(ib.IsEmpty());
    EXPECT_NEAR(ia.left, ib.left, 1);
    EXPECT_NEAR(ia.top, ib.top, 1);
    EXPECT_NEAR(ia.right, ib.right, 1);
    EXPECT_NEAR(ia.bottom, ib.bottom, 1);
    // Without supersampling the opacity is all or nothing; with it, covered
    // shares appear.
    std::set<uint32_t> alphas;
    for (uint32_t v : pb) alphas.insert(v >> 24);
    // The factors are whole numbers from 1 up, so 1.5 separates no supersampling from a factor of
    // 2 or more.
    const bool supersampled =
        c.oversample != 0 && QonYMadeTextChooseSupersampling(View(m, nullptr), q.TransformRect(m.textRect), c.text) > 1.5;
    EXPECT_EQ(alphas.size() > 2, supersampled);
    sec->DeleteTccb(a);
    sec->DeleteTccb(b);
  }
}

TEST_F(QonYTextMakerSDraw, FillsOutsideTheGlyphsKeepOpacityZero) {
  QonYTextMaker2 m = Built("Wo", 1);
  const QonZScaleOffset q(0.1, QonZPoint(0, 0));
  const QonZRect r = q.TransformRect(m.GetDrawRect());
  QonZTccb* plain = Image();
  ASSERT_EQ(QonYMadeTextDrawFlat(View(m, nullptr), "Wo", plain, r, q), 1);
  const std::vector<uint32_t> solid = Read(plain, r);
  QonZTccb* texture = PatternImage(5, 3);
  struct Mode {
    const char* name;
    int32_t fillMode;
    bool texture;
  } modes[] = {{"gradient", 1, false}, {"texture", 2, true}, {"texture without one", 2, false}};
  for (const Mode& md : modes) {
    SCOPED_TRACE(md.name);
    QonYTextMakerTccbTool tool;
    tool.fillMode = md.fillMode;
    // Channel 0 rises 0, 60, 120, 180 over the corners while channel 2 falls 250, 190, 130, 70, so
    // a blend between them yields many colours.
    for (int i = 0; i < 4; ++i) tool.corner[i][0] = uint8_t(60 * i), tool.corner[i][2] = uint8_t(250 - 60 * i);
    if (md.texture) {
      ASSERT_EQ(tool.SetTexture(texture), 1);
    }
    QonZTccb* t = Image();
    ASSERT_EQ(QonYMadeTextDrawFlat(View(m, &tool), "Wo", t, r, q), 1);
    const std::vector<uint32_t> px = Read(t, r);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < px.size(); ++i) {
      ASSERT_EQ(px[i] >> 24, solid[i] >> 24) << "the same mask gives the same opacity";
      // Colour is collected only where something was painted; at opacity 0 it isn't checked.
      if (px[i] >> 24) colours.insert(px[i] & 0xFFFFFFu);
    }
    if (md.fillMode == 2 && !md.texture) {
      // Built's 40, 80, 120 with the first channel in the low byte: 0x28, 0x50, 0x78. The corner
      // colours set above must not show up here.
      EXPECT_EQ(colours, (std::set<uint32_t>{0x785028u})) << "the text colour";
    } else {
      EXPECT_GT(colours.size(), 3u);
    }
    sec->DeleteTccb(t);
  }
  sec->DeleteTccb(texture);
  sec->DeleteTccb(plain);
}

TEST_F(QonYTextMakerSDraw, RectanglesThatAreCleared) {
  QonYTextMaker2 m = Built("Ab", 0);
  const QonZScaleOffset q(0.5, QonZPoint(0, 0));
  const QonZRect r = q.TransformRect(m.GetDrawRect());
  struct Case {
    const char* name;
    const char* text;
    int32_t refWidth;
    QonZRect rect;
  } cases[] = {
      {"empty text", "", m.refWidth, r},
      {"no reference extent", "Ab", 0, r},
      // 4 rows of 900000 pixels per band at most.
      {"bands under 5 rows", "Ab", m.refWidth, QonZRect(0, 0, 900000, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pattern rather than a new image, so that cleared pixels can be told from untouched ones.
    // The call still answers 1 in these cases.
    QonZTccb* t = PatternImage(64, 6);
    QonYMadeText v = View(m, nullptr);
    v.refWidth = c.refWidth;
    EXPECT_EQ(QonYMadeTextDrawFlat(v, c.text, t, c.rect, q), 1);
    // Samples every seventh column, 0 to 63, and stays within both the 64 x 6 image and the size
    // of the rectangle, which may be far wider.
    for (int32_t y = 0; y < std::min(6, c.rect.Height()); ++y)
      for (int32_t x = 0; x < 64 && x < c.rect.Width(); x += 7) ASSERT_EQ(Get(t, x, y), 0u) << x << ", " << y;
    sec->DeleteTccb(t);
  }
}

}  // namespace
