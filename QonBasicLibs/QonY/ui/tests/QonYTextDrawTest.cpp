// Tests of QonYTextDraw: text drawing with a derived font.
#include "QonBasicLibs/QonY/ui/QonYTextDraw.h"

#include <gtest/gtest.h>

#include "platform/tests/RequiredTool.h"
#include "ui/SystemColors.h"

namespace {

// Draws into a small white bitmap and checks the pixels, the returned measures and the state of
// the context afterwards. SetUp gives the context a known font, two distinct colours and
// transparent mode; ExpectStateKept compares against exactly these after the drawing calls. The
// face is fixed because widths depend on it, and the tests are skipped where that font is not
// available.
constexpr const char* kFace = "Noto Sans CJK JP";

class QonYTextDraw : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    plat::FontDescription d;
    d.height = -14;
    d.faceName = kFace;
    auto f = plat::Font::Create(d);
    // Font matching may answer with another family, so a font that was made is not enough and its
    // family name is compared as well.
    if (!f || f->FamilyName() != kFace) QON_SKIP_WITHOUT_TOOL("the Noto CJK font", "fonts-noto-cjk");
    start_ = f;
    dc_ = plat::DeviceContext::CreateMemory();
    dc_->SelectBitmap(plat::Bitmap::CreateSection(200, 40, 24));
    dc_->FillRect({0, 0, 200, 40}, plat::WhiteBrush());
    dc_->SelectFont(start_);
    // The two colours differ from each other and from white and black, so a swapped or forgotten
    // restore shows up.
    dc_->SetTextColor(0x111111);
    dc_->SetBkColor(0x222222);
    dc_->SetBkMode(plat::kTransparent);
  }
  void ExpectStateKept() {
    // Compares the font object itself, so an equal copy selected in its place would fail.
    EXPECT_EQ(dc_->CurrentFont(), start_);
    EXPECT_EQ(dc_->GetTextColor(), 0x111111u);
    EXPECT_EQ(dc_->GetBkColor(), 0x222222u);
    EXPECT_EQ(dc_->GetBkMode(), plat::kTransparent);
  }
  // Counts the pixels that are no longer white; 0 means nothing was drawn since SetUp.
  int32_t Inked() const {
    int32_t n = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 200; ++x) n += dc_->GetPixel(x, y) != 0xFFFFFFu;
    return n;
  }

  std::shared_ptr<plat::Font> start_;
  std::unique_ptr<plat::DeviceContext> dc_;
};

TEST_F(QonYTextDraw, MeasureTextWidthEqualsTheExtent) {
  for (const char* text : {"Exposure +1.0", "回復不可能", "a"}) {
    // A positive height is that of the character cell, a negative one that of the characters
    // themselves, so both ways of asking for a size are covered.
    for (int32_t height : {12, -18}) {
      plat::FontDescription d;
      d.height = height;
      d.faceName = kFace;
      // The expected width comes from a separate context with the font selected directly, so it
      // does not depend on the derived font or on dc_.
      auto probe = plat::DeviceContext::CreateMemory();
      probe->SelectFont(plat::Font::Create(d));
      EXPECT_EQ(MeasureTextWidth(dc_.get(), text, height, kFace), probe->GetTextExtent(text).cx) << text;
    }
  }
  ExpectStateKept();
}

TEST_F(QonYTextDraw, DrawTextAtDrawsWithTheDerivedFontAndRestoresTheContext) {
  // Colours hold red in the low byte, so 0x0000FF is pure red. The mode is opaque here, unlike the
  // context's own, so its restoring is tested too.
  EXPECT_TRUE(DrawTextAt(dc_.get(), 4, 6, "Hello", 0x0000FF, 20, plat::kWeightBold, plat::kOpaque, kFace,
                         plat::kButtonFaceReference, -1));
  ExpectStateKept();
  // The opaque cell carries the button-face colour; red ink is inside it.
  EXPECT_EQ(dc_->GetPixel(4, 6), plat::GetSysColor(plat::kColorButtonFace));
  bool red = false;
  // The 20 rows from 6 to 25 cover the text's height of 20.
  for (int32_t y = 6; y < 26; ++y)
    for (int32_t x = 4; x < 80; ++x) red = red || dc_->GetPixel(x, y) == 0x0000FFu;
  EXPECT_TRUE(red);
}

TEST_F(QonYTextDraw, DrawTextInRectSizesAndDrawsWithFlags) {
  QonZRect r(0, 0, 4, 4);
  const int32_t h = DrawTextInRect(dc_.get(), &r, "one\ntwo", 0, 16, 400, plat::kTransparent, plat::kDtCalcRect,
                                   kFace, 0, plat::kShiftJisCharset);
  // The rectangle starts at 0, so the returned height equals its bottom. The width must have grown
  // from 4, and a calculation leaves no ink.
  EXPECT_EQ(r.bottom, h);
  EXPECT_GT(r.right, 4);
  EXPECT_EQ(Inked(), 0);
  ExpectStateKept();
  QonZRect box(0, 0, 200, 40);
  DrawTextInFont(dc_.get(), &box, "centre", 0, 16, 400, plat::kDtCenter, kFace, 0, -1);
  EXPECT_GT(Inked(), 0);
  EXPECT_EQ(dc_->GetPixel(0, 0), 0xFFFFFFu);  // transparent mode kept
  ExpectStateKept();
}

TEST_F(QonYTextDraw, AFontThatCannotBeMadeDrawsNothingAndMeasuresZero) {
  // Ten times the largest height allowed, so making the font fails and each entry point takes its
  // early return.
  const int32_t huge = plat::kMaxFontHeight * 10;
  EXPECT_FALSE(DrawTextAt(dc_.get(), 0, 0, "x", 0, huge, 400, plat::kOpaque, kFace, 0, -1));
  QonZRect r(0, 0, 200, 40);
  EXPECT_EQ(DrawTextInRect(dc_.get(), &r, "x", 0, huge, 400, plat::kOpaque, 0, kFace, 0, -1), 0);
  EXPECT_EQ(MeasureTextWidth(dc_.get(), "x", huge, kFace), 0);
  EXPECT_EQ(Inked(), 0);
  ExpectStateKept();
}

}  // namespace
