// Scroll bars: the range, page and position rules (32-bit positions), the
// parts' geometry and the SB_* codes by mouse, timer and keys.
#include "ui/ScrollBar.h"

#include <gtest/gtest.h>

#include <climits>

#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::Probe;
using plat_test::Pump;

// With a page, the highest position is max - page + 1, so 0 to 100 with page 10 stops at 91. A
// page of 101 over -50 to 50 fills the range and leaves only -50. A max below min pins the
// position to min. The INT_MAX case would go wrong if the limit were computed with a sum that
// overflows 32 bits.
TEST(ScrollBar, PositionStaysInsideRangeAndPage) {
  struct Case {
    int32_t min, max;
    uint32_t page;
    int32_t pos, want;
  };
  const Case cases[] = {
      {0, 100, 0, 150, 100}, {0, 100, 10, 150, 91},  {0, 100, 10, -5, 0},
      {-50, 50, 101, 10, -50}, {0, INT_MAX, 1000, INT_MAX, INT_MAX - 999}, {5, 2, 0, 9, 5},
  };
  for (const Case& c : cases) {
    ScrollState st;
    ScrollInfo si;
    si.mask = kSifAll;
    si.min = c.min, si.max = c.max, si.page = c.page, si.pos = c.pos;
    EXPECT_EQ(st.Set(si), c.want) << c.min << ".." << c.max << " page " << c.page;
  }
  // A window's own bar keeps its state by handle.
  plat_test::LayerScope scope;
  Probe w;
  ASSERT_TRUE(w.Create(0, "w", kWsVisible | kWsVScroll, Rect{0, 0, 100, 100}, {}));
  ScrollInfo si;
  si.mask = kSifRange | kSifPage;
  si.max = 1 << 20;
  si.page = 100;
  SetScrollInfo(w.Handle(), kSbVert, si, true);
  // 70000 doesn't fit in 16 bits, so this checks that the position isn't cut down to a message
  // word. The result is the previous position.
  EXPECT_EQ(SetScrollPos(w.Handle(), kSbVert, 70000, true), 0);
  EXPECT_EQ(GetScrollPos(w.Handle(), kSbVert), 70000);
  EXPECT_EQ(GetScrollPos(w.Handle(), kSbHorz), 0);
}

// Plays the application's part: it logs each code the bar sends and answers by setting a new
// position. The scope comes first among the members, so it is set up before the windows and
// outlives them.
struct Bar {
  plat_test::LayerScope scope;
  Probe parent;
  ScrollBar bar;
  std::vector<std::pair<uint32_t, int32_t>> codes;
  Bar() {
    parent.handler = [this](Probe&, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
      if (m == kWmVScroll && ControlOfLParam(l) == bar.Handle()) {
        // The position travels in the high word and is read as signed 16 bits, enough for the 0 to
        // 99 used here.
        codes.emplace_back(LoWord(w), int16_t(HiWord(w)));
        uint32_t code = LoWord(w);
        int32_t p = bar.State().Pos();
        if (code == kSbLineDown) p += 1;
        if (code == kSbPageDown) p += 10;
        // Only the final thumb position is applied. kSbThumbTrack is logged but changes nothing,
        // which lets the drag below show trackPos and pos apart.
        if (code == kSbThumbPosition) p = int16_t(HiWord(w));
        ScrollInfo si;
        // Only the position is in the mask, so range and page stay as they are.
        si.mask = kSifPos;
        si.pos = p;
        bar.SetScrollInfo(si, true);
      }
      return std::nullopt;
    };
    // EXPECT is used because googletest's ASSERT macros can't be used in a constructor.
    EXPECT_TRUE(parent.Create(0, "p", kWsVisible, Rect{0, 0, 200, 300}, {}));
    EXPECT_TRUE(bar.Create(0, "", kWsChild | kWsVisible | kSbsVert, Rect{10, 10, 27, 210}, parent.Handle(), 5));
    ScrollInfo si;
    si.mask = kSifAll;
    si.min = 0, si.max = 99, si.page = 10, si.pos = 0;
    bar.SetScrollInfo(si, true);
    Pump();
  }
};

TEST(ScrollBar, ArrowsTrackAndThumbSendTheirCodes) {
  Bar b;
  EXPECT_EQ(b.bar.UpArrowRect(), (Rect{0, 0, 17, 17}));
  EXPECT_EQ(b.bar.DownArrowRect(), (Rect{0, 183, 17, 200}));
  Rect t = b.bar.ThumbRect();
  EXPECT_EQ(t.top, 17);
  // The bar is 200 high with two 17-pixel arrows, leaving a track of 166. A page of 10 out of 100
  // values gives a thumb of 1660 / 100 = 16 pixels.
  EXPECT_EQ(t.Height(), 166 * 10 / 100);
  ClickAt(b.bar, 5, 190);
  EXPECT_EQ(b.codes, (std::vector<std::pair<uint32_t, int32_t>>{{kSbLineDown, 0}, {kSbEndScroll, 0}}));
  // Held on the track: a page now, more on the timer.
  b.codes.clear();
  // At y = 150 the pointer stays below the thumb even after three pages, so paging never stops
  // early.
  Point p = b.bar.ClientToScreen({5, 150});
  InjectMouseButton(p, kVkLButton, true);
  Pump();
  // The first repeat waits for the longer-named delay constant and later ones for kRepeatMs. The
  // clock is advanced by hand, and each Pump lets the due timer message through.
  b.scope.clock.Advance(ScrollBar::kRepeatDelayMs);
  Pump();
  b.scope.clock.Advance(ScrollBar::kRepeatMs);
  Pump();
  InjectMouseButton(p, kVkLButton, false);
  Pump();
  ASSERT_EQ(b.codes.size(), 4u);
  EXPECT_EQ(b.codes[0].first, kSbPageDown);
  EXPECT_EQ(b.codes[2].first, kSbPageDown);
  EXPECT_EQ(b.codes[3].first, kSbEndScroll);
  // One line from the arrow click plus three pages: 1 + 3 * 10 = 31.
  EXPECT_EQ(b.bar.State().Pos(), 31);
  // The thumb dragged to the bottom tracks, then lands.
  b.codes.clear();
  // The thumb has moved since it was first measured, so its rectangle must be read again before it
  // is grabbed.
  t = b.bar.ThumbRect();
  Point grab = b.bar.ClientToScreen({5, t.top + 2});
  InjectMouseButton(grab, kVkLButton, true);
  Pump();
  // The move ends far below the bar, yet tracking goes on and the value stops at the limit, 99 -
  // 10 + 1 = 90.
  InjectMouseMove({grab.x, grab.y + 400});
  Pump();
  EXPECT_TRUE(b.bar.IsTracking());
  ScrollInfo si;
  si.mask = kSifTrackPos | kSifPos;
  b.bar.GetScrollInfo(&si);
  EXPECT_EQ(si.trackPos, 90);
  EXPECT_EQ(si.pos, 31);
  InjectMouseButton({grab.x, grab.y + 400}, kVkLButton, false);
  Pump();
  // Releasing at the same point adds no second track code. The landing code comes before
  // kSbEndScroll and is what moves the position to 90.
  EXPECT_EQ(b.codes, (std::vector<std::pair<uint32_t, int32_t>>{{kSbThumbTrack, 90}, {kSbThumbPosition, 90}, {kSbEndScroll, 0}}));
  EXPECT_EQ(b.bar.State().Pos(), 90);
}

}  // namespace

#include "ui/ProgressBar.h"
#include "ui/UpDown.h"
#include "ui/tests/GoldenImage.h"

namespace {

// Scroll bars beside an up-down and a progress bar.
TEST(ScrollBar, BarsMatchTheirGolden) {
  plat_test::DialogScope s;
  plat_test::RecordingDialog d;
  // The edit comes just before the up-down because kUdsAutoBuddy pairs the up-down with the
  // control preceding it.
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("bars", 150, 80, kWsPopup | kWsVisible)
                                       .Control("SCROLLBAR", 11, "", 5, 5, 10, 60, kWsVisible | kSbsVert)
                                       .Control("SCROLLBAR", 12, "", 20, 5, 100, 10, kWsVisible | kSbsHorz)
                                       .Control("SCROLLBAR", 13, "", 20, 20, 100, 10, kWsVisible | kSbsHorz | kWsDisabled)
                                       .Edit(14, 20, 35, 40, 12, kEsNumber)
                                       .Control("msctls_updown32", 15, "", 0, 0, 10, 12,
                                                kWsVisible | kUdsAutoBuddy | kUdsSetBuddyInt | kUdsAlignRight)
                                       .Control("msctls_progress32", 16, "", 20, 55, 100, 10, kWsVisible)
                                       .Build(),
                                   {}));
  ScrollInfo si;
  si.mask = kSifAll;
  si.max = 99, si.page = 20, si.pos = 40;
  SetScrollInfo(d.GetDlgItem(11), kSbCtl, si, true);
  SetScrollInfo(d.GetDlgItem(12), kSbCtl, si, true);
  // The disabled bar gets the same state as the enabled one, so the two differ in the picture only
  // by how they are drawn.
  SetScrollInfo(d.GetDlgItem(13), kSbCtl, si, true);
  // The range is widened first so that 1234 is inside it when the position is set.
  Item(d, 15)->SendMessage(kUdmSetRange32, 0, 10000);
  Item(d, 15)->SendMessage(kUdmSetPos32, 0, 1234);
  Item(d, 16)->SendMessage(kPbmSetPos, 40);
  auto img = plat_test::Picture(d);
  ASSERT_TRUE(img);
  // An empty string means the picture matches; otherwise the returned text shows up in the
  // failure.
  EXPECT_EQ(plat_test::CompareWithGolden("ScrollBar", *img), "");
}

}  // namespace
