// The status bar headless: parts at the set widths, children over parts
// following them, texts and owner-drawn parts, the size grip, a golden
// image.
#include "ui/StatusBar.h"

#include <gtest/gtest.h>

#include "ui/OwnerDraw.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// Runs a status bar inside a 500 by 300 parent and checks its parts by rectangles, messages and
// pixels. Each test builds a Status, sets the right edges of the parts and then asks the bar where
// they ended up. Children attached to a part and owner-drawn parts both get the part's rectangle
// less one pixel on each side. The parent is a Probe whose handler can answer the drawing request,
// and painting happens when UpdateWindow is called.
struct Status {
  LayerScope scope;
  Probe parent;
  StatusBar bar;
  explicit Status(uint32_t style = kSbarsSizeGrip) {
    // EXPECT and not ASSERT, since gtest's fatal checks return from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(parent.Create(0, "parent", kWsVisible, Rect{0, 0, 500, 300}, {}));
    EXPECT_TRUE(bar.Create(kWsChild | kWsVisible | style, parent.Handle(), 59393));
  }
};

TEST(StatusBar, PartsSitAtTheSetWidths) {
  Status s;
  const int32_t h = s.bar.GetClientRect().Height();
  // Compares a screen rectangle with a client one, which works because the parent stands at 0, 0.
  EXPECT_EQ(s.bar.GetWindowRect().bottom, s.parent.GetClientRect().bottom);
  const int32_t end = 500 - StatusBar::kGripSize;
  struct Case {
    // Right edges as passed to the bar; -1 stands for the end of the bar, short of the grip.
    std::vector<int32_t> rights;
    // A part begins two pixels after the right edge of the one before: 100 gives 102, and 250
    // gives 252. The first begins at 0.
    std::vector<Rect> rects;
  } cases[] = {
      {{-1}, {{0, 2, end, h - 1}}},
      {{100, 250, -1}, {{0, 2, 100, h - 1}, {102, 2, 250, h - 1}, {252, 2, end, h - 1}}},
      // Six parts as the main frame uses; the last ones past the end are clamped.
      {{60, 120, 200, 300, 480, 600},
       {{0, 2, 60, h - 1}, {62, 2, 120, h - 1}, {122, 2, 200, h - 1}, {202, 2, 300, h - 1},
        {302, 2, 480, h - 1}, {482, 2, end, h - 1}}},
  };
  // The same bar serves all cases, so each call must replace the parts of the one before.
  for (const Case& c : cases) {
    ASSERT_EQ(s.bar.SendMessage(kSbSetParts, c.rights.size(), reinterpret_cast<LParam>(c.rights.data())), 1);
    EXPECT_EQ(s.bar.SendMessage(kSbGetParts, 0, 0), LResult(c.rights.size()));
    for (size_t i = 0; i < c.rects.size(); ++i) {
      Rect r;
      s.bar.SendMessage(kSbGetRect, i, reinterpret_cast<LParam>(&r));
      EXPECT_EQ(r, c.rects[i]) << c.rights.size() << " parts, part " << i;
    }
  }
  EXPECT_EQ(s.bar.SendMessage(kSbSetParts, 0, 0), 0);
}

TEST(StatusBar, ChildrenOverPartsFollowThem) {
  Status s;
  std::vector<int32_t> rights{100, 250, -1};
  s.bar.SetParts(rights);
  Probe one, last;
  // The 5 by 5 start size fits no part, so a match below can only come from attaching.
  ASSERT_TRUE(one.Create(0, "", kWsChild | kWsVisible, Rect{0, 0, 5, 5}, s.bar.Handle()));
  ASSERT_TRUE(last.Create(0, "", kWsChild | kWsVisible, Rect{0, 0, 5, 5}, s.bar.Handle()));
  ASSERT_TRUE(s.bar.AttachToPart(one.Handle(), 1));
  ASSERT_TRUE(s.bar.AttachToPart(last.Handle(), 2));
  // Gives a child's rectangle in the bar's client coordinates, the ones GetPartRect uses.
  auto inParent = [&](Window& w) {
    Rect r = w.GetWindowRect();
    Point o = s.bar.ClientToScreen({0, 0});
    return Rect{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
  };
  auto inset = [](Rect r) { return Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}; };
  EXPECT_EQ(inParent(one), inset(s.bar.GetPartRect(1)));
  EXPECT_EQ(inParent(last), inset(s.bar.GetPartRect(2)));
  // New widths and a narrower bar move them.
  s.bar.SetParts({150, 300, -1});
  Rect br = s.bar.GetWindowRect();
  s.bar.SetWindowPos({}, 0, 0, 400, br.Height(), kSwpNoMove | kSwpNoZOrder);
  // Part 1 now runs from 150 + 2 = 152 to 300, and one pixel less on each side gives 153 to 299.
  // Nothing was attached again after the change.
  EXPECT_EQ(inParent(one), (Rect{153, 3, 299, s.bar.GetClientRect().Height() - 2}));
  EXPECT_EQ(inParent(last).right, 400 - StatusBar::kGripSize - 1);
  EXPECT_FALSE(s.bar.AttachToPart(s.parent.Handle(), 0));  // not a child of the bar
  // Index 3 is one past the last of the three parts.
  EXPECT_FALSE(s.bar.AttachToPart(one.Handle(), 3));
}

TEST(StatusBar, TextsOwnerDrawnPartsAndTheGrip) {
  Status s;
  s.bar.SetParts({120, 240, -1});
  s.bar.SendMessage(kSbSetText, 0, reinterpret_cast<LParam>("準備完了"));
  s.bar.SendMessage(kSbSetText, 1 | kSbtPopOut, reinterpret_cast<LParam>("12 / 345"));
  // For an owner-drawn part the LParam is no text but a value that comes back as itemData.
  s.bar.SendMessage(kSbSetText, 2 | kSbtOwnerDraw, LParam(0x5151));
  std::string text;
  // The length counts bytes: these four characters make 12.
  EXPECT_EQ(s.bar.SendMessage(kSbGetText, 0, reinterpret_cast<LParam>(&text)), LResult(std::string("準備完了").size()));
  EXPECT_EQ(text, "準備完了");
  // The high word of the answer holds the drawing style that was set along with the text.
  EXPECT_EQ(HiWord(uintptr_t(s.bar.SendMessage(kSbGetTextLength, 1))), kSbtPopOut);
  std::vector<DrawItemRecord> drawn;
  s.parent.handler = [&](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m == kWmDrawItem) {
      auto* di = reinterpret_cast<DrawItemRecord*>(l);
      // Copied, because the checks run after the message has returned.
      drawn.push_back(*di);
      di->dc->FillSolidRect(di->itemRect, 0x0000FF);
      return 1;
    }
    return std::nullopt;
  };
  s.bar.UpdateWindow();
  // Only part 2 is owner-drawn, so one paint asks the parent exactly once.
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].ctlType, kOdtStatic);
  EXPECT_EQ(drawn[0].ctlId, 59393u);
  EXPECT_EQ(drawn[0].itemId, 2u);
  EXPECT_EQ(drawn[0].itemData, 0x5151u);
  Rect part = s.bar.GetPartRect(2);
  EXPECT_EQ(drawn[0].itemRect, (Rect{part.left + 1, part.top + 1, part.right - 1, part.bottom - 1}));
  EXPECT_EQ(s.bar.ClientBitmap()->GetPixel(part.left + 5, part.top + 5), 0x0000FFu);
  // The grip answers the sizing corner.
  Point corner = s.bar.ClientToScreen(Point{495, s.bar.GetClientRect().bottom - 3});
  // The hit test takes screen coordinates. The point is 5 pixels from the right end of the
  // 500-pixel bar, within the grip.
  EXPECT_EQ(s.bar.SendMessage(kWmNcHitTest, 0, MakeLParam(uint32_t(corner.x), uint32_t(corner.y))), kHtBottomRight);
}

TEST(StatusBar, GoldenImage) {
  Status s;
  s.bar.SetParts({150, 260, 330, -1});
  s.bar.SetPartText(0, "準備完了 Ready");
  s.bar.SetPartText(1, "12 / 345", kSbtPopOut);
  s.bar.SetPartText(2, "NUM", kSbtNoBorders);
  // The tabs split the text into left-aligned, centred and right-aligned pieces within one part.
  s.bar.SetPartText(3, "left\tmiddle\tright");
  s.bar.UpdateWindow();
  EXPECT_GOLDEN(*s.bar.ClientBitmap(), "statusbar");
}

}  // namespace
