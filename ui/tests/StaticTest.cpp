// Statics: notifications, the parent's colours and the end ellipsis.
#include "ui/Static.h"

#include <gtest/gtest.h>

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Item;
using plat_test::Pump;
using plat_test::RecordingDialog;

// Checks static controls through the dialogs that hold them, and the ellipsis function on its own.
// DialogScope is declared ahead of the dialog, so it is set up first and outlives it.
// RecordingDialog collects the command codes its children send, and its handler may answer a
// message itself or return nullopt to leave it to the default. The colour and line tests compose
// the dialog into a bitmap, select that into a memory context and read pixels at positions
// converted from screen to client coordinates.
TEST(Static, NotifyStaticsReportClicksOthersDoNot) {
  DialogScope s;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("s", 100, 60, kWsPopup | kWsVisible)
                                       .Label(11, "quiet", 5, 5, 40, 10)
                                       .Label(12, "loud", 5, 20, 40, 10, kSsNotify)
                                       .Build(),
                                   {}));
  Pump();
  // Drops what creation and the first pump recorded, so that only the clicks below are counted.
  d.commands.clear();
  ClickAt(*Item(d, 11), 2, 2);
  ClickAt(*Item(d, 12), 2, 2);
  // The clock is moved by hand: 100 ms after the click at the same point (2, 2), the next press
  // still counts as a double click. The earlier click on item 11 does not pair with the first one
  // on item 12.
  s.layer.clock.Advance(100);
  Point p = Item(d, 12)->ClientToScreen({2, 2});
  InjectMouseButton(p, kVkLButton, true);
  InjectMouseButton(p, kVkLButton, false);
  Pump();
  EXPECT_TRUE(d.Codes(11).empty());
  EXPECT_EQ(d.Codes(12), (std::vector<uint32_t>{kStnClicked, kStnDblClk}));
  EXPECT_EQ(Item(d, 11)->SendMessage(kWmGetDlgCode), LResult(kDlgcStatic));
}

TEST(Static, TheParentChoosesBackgroundAndTextColour) {
  DialogScope s;
  RecordingDialog d;
  const ColorRef back = Rgb(10, 20, 200), text = Rgb(250, 250, 0);
  d.handler = [&](uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
    // Only label 1 is answered. The same message for label 2 falls through to nullopt, which is
    // what the last check of this test relies on.
    if (m == kWmCtlColorStatic && ControlOfLParam(l) == d.GetDlgItem(1)) {
      // The WParam carries the context the control is about to draw with, so the text colour is
      // set there, while the background goes back as the return value.
      reinterpret_cast<DeviceContext*>(w)->SetTextColor(text);
      return CtlColorBrushAnswer(back);
    }
    if (m == kWmCtlColorDlg) return CtlColorBrushAnswer(Rgb(1, 2, 3));
    return std::nullopt;
  };
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("s", 100, 60, kWsPopup | kWsVisible)
                                       .Label(1, "■■■■", 5, 5, 60, 12, kSsLeftNoWordWrap)
                                       .Label(2, "plain", 5, 25, 60, 12)
                                       .Build(),
                                   {}));
  Pump();
  auto img = d.Compose();
  auto dc = DeviceContext::CreateMemory();
  dc->SelectBitmap(img);
  Rect r = Item(d, 1)->GetWindowRect();
  Point o = d.ScreenToClient({r.left, r.top});
  // The text starts at the upper left, so the last pixel of the label shows background and no ink.
  EXPECT_EQ(dc->GetPixel(o.x + r.Width() - 1, o.y + r.Height() - 1), back);
  // Needs one pixel of exactly the text colour. The label's solid blocks provide it even where
  // glyph edges are blended.
  bool sawText = false;
  for (int32_t y = o.y; y < o.y + r.Height(); ++y)
    for (int32_t x = o.x; x < o.x + r.Width(); ++x) sawText = sawText || dc->GetPixel(x, y) == text;
  EXPECT_TRUE(sawText);
  EXPECT_EQ(dc->GetPixel(1, 1), Rgb(1, 2, 3));  // the dialog's own colour
  // Label 2 got no answer, so it shows the default button face and not the colour given to the
  // dialog around it.
  Rect r2 = Item(d, 2)->GetWindowRect();
  Point o2 = d.ScreenToClient({r2.left, r2.top});
  EXPECT_EQ(dc->GetPixel(o2.x + r2.Width() - 1, o2.y + r2.Height() - 1), GetSysColor(kColorButtonFace));
}

TEST(Static, LeftWithoutWordWrapKeepsTheTextsLineBreaksOnly) {
  DialogScope s;
  RecordingDialog d;
  const ColorRef text = Rgb(250, 250, 0), back = Rgb(0, 0, 0);
  d.handler = [&](uint32_t m, WParam w, LParam) -> std::optional<LResult> {
    // No check for the control here: both labels get the same colours, so any pixel that is not
    // black counts as ink.
    if (m == kWmCtlColorStatic) {
      reinterpret_cast<DeviceContext*>(w)->SetTextColor(text);
      return CtlColorBrushAnswer(back);
    }
    return std::nullopt;
  };
  // Two lines of their own, and one line far wider than the control.
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("s", 100, 80, kWsPopup | kWsVisible)
                                       .Label(1, "IMG_0001.CRW\r\n2022/01/20", 5, 5, 60, 24, kSsLeftNoWordWrap)
                                       .Label(2, "wide words that would wrap if they could", 5, 40, 30, 24,
                                              kSsLeftNoWordWrap)
                                       .Build(),
                                   {}));
  Pump();
  auto img = d.Compose();
  auto dc = DeviceContext::CreateMemory();
  dc->SelectBitmap(img);
  // Rows of the control holding ink, in its top and bottom halves.
  const auto halves = [&](int32_t id) {
    // Needs the composed image in dc. With a height of 20, ink in rows 0 to 9 sets first and ink
    // in rows 10 to 19 sets second.
    Rect r = Item(d, id)->GetWindowRect();
    Point o = d.ScreenToClient({r.left, r.top});
    std::pair<bool, bool> seen{false, false};
    for (int32_t y = 0; y < r.Height(); ++y)
      for (int32_t x = 0; x < r.Width(); ++x)
        if (dc->GetPixel(o.x + x, o.y + y) != back) (y < r.Height() / 2 ? seen.first : seen.second) = true;
    return seen;
  };
  EXPECT_EQ(halves(1), std::make_pair(true, true)) << "two lines";
  // Wrapped words would reach the lower half too, so an empty lower half shows that the text
  // stayed on one line.
  EXPECT_EQ(halves(2), std::make_pair(true, false)) << "one line, cut";
}

TEST(Static, EndEllipsisCutsWholeCharacters) {
  auto dc = DeviceContext::CreateMemory();
  auto font = Font::Create(DefaultGuiFontDescription());
  ASSERT_TRUE(font);
  dc->SelectFont(font);
  std::string text = "長いフォルダ名の表示";
  // A width with room to spare returns the text unchanged, without dots.
  EXPECT_EQ(Static::EllipsisText(*dc, text, 10000), text);
  for (int32_t width : {20, 45, 70}) {
    std::string cut = Static::EllipsisText(*dc, text, width);
    // A width may be smaller than the dots themselves. The dots are still returned then, so the
    // limit is the larger of the two.
    EXPECT_LE(dc->GetTextExtent(cut).cx, std::max(width, dc->GetTextExtent("...").cx));
    // Must stop the test: with fewer than three bytes, size() - 3 would wrap around and substr
    // would throw.
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(text.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0);
    // Each character of the text takes three bytes in UTF-8. A cut inside one would leave a broken
    // sequence, which decodes to U+FFFD.
    EXPECT_EQ(DecodeUtf8(cut).find(U'\uFFFD'), std::u32string::npos);
  }
}

}  // namespace

#include "ui/tests/GoldenImage.h"

namespace {

// One dialog holds all the kinds, so a change in alignment, prefix handling, ellipsis, frames,
// disabled text or wrapping shows up in a single picture.
TEST(Static, EachKindMatchesItsGolden) {
  DialogScope s;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("statics", 200, 110, kWsPopup | kWsVisible)
                                       .Label(11, "左寄せ &Left", 5, 5, 60, 10, kSsLeft)
                                       .Label(12, "Centre", 70, 5, 60, 10, kSsCenter)
                                       .Label(13, "Right", 135, 5, 60, 10, kSsRight)
                                       .Label(14, "No &prefix", 5, 18, 60, 10, kSsNoPrefix)
                                       .Label(15, "c:\\very\\long\\folder\\name", 70, 18, 60, 10, kSsEndEllipsis)
                                       .Label(16, "Sunken", 135, 18, 60, 12, kSsSunken)
                                       .Label(17, "", 5, 35, 40, 20, kSsBlackRect)
                                       .Label(18, "", 50, 35, 40, 20, kSsGrayRect)
                                       .Label(19, "", 95, 35, 40, 20, kSsBlackFrame)
                                       .Label(20, "", 140, 35, 40, 20, kSsGrayFrame)
                                       .Label(21, "", 5, 60, 90, 20, kSsEtchedFrame)
                                       .Label(22, "", 100, 65, 90, 2, kSsEtchedHorz)
                                       .Label(23, "無効の文字", 5, 88, 80, 10, kSsLeft | kWsDisabled)
                                       .Label(24, "長い文章は単語の区切りで折り返されます", 100, 75, 90, 24, kSsLeft)
                                       .Build(),
                                   {}));
  auto img = plat_test::Picture(d);
  ASSERT_TRUE(img);
  // An empty string means a match; otherwise the failure prints the text that the comparison
  // returned.
  EXPECT_EQ(plat_test::CompareWithGolden("Static", *img), "");
}

}  // namespace
