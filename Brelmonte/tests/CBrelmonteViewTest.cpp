// The view's splitter and panel slot without a screen: the splitter stops
// 100 pixels from either edge, on either side of the panel, and a saved
// panel rectangle that is not a valid one gives the default widths.
#include <gtest/gtest.h>

#include "Brelmonte/CBrelmonteView.h"

TEST(CBrelmonteView, SplitterStopsAHundredPixelsFromEitherEdge) {
  struct Case {
    int32_t wanted, width, expected;
  };
  for (const Case& c : {Case{50, 1000, 100}, Case{100, 1000, 100}, Case{500, 1000, 500}, Case{900, 1000, 900},
                        Case{950, 1000, 900}, Case{-20, 1000, 100}, Case{150, 150, 75}})
    EXPECT_EQ(CBrelmonteView::StopSplitter(c.wanted, c.width), c.expected) << c.wanted << " in " << c.width;
}

TEST(CBrelmonteView, APanelRectangleThatIsNotValidGivesTheDefaultWidth) {
  struct Case {
    int32_t l, t, r, b;
    bool detailed;
    int32_t expected;
  };
  for (const Case& c : {Case{-1, -1, 0, 0, false, 215}, Case{-5, 0, 200, 400, false, 215},
                        Case{0, 0, 0, 400, true, 320}, Case{-1, -1, 0, 0, true, 320},
                        Case{10, 20, 260, 500, false, 250}})
    EXPECT_EQ(CBrelmonteView::InitialPanelWidth(c.l, c.t, c.r, c.b, c.detailed), c.expected);
}

TEST(CBrelmonteView, TheSplitterMovesThePanelOnEitherSide) {
  CBrelmonteView view;
  ASSERT_TRUE(view.Create(0, "view", plat::kWsPopup, plat::Rect{0, 0, 1000, 600}, {}));
  const int32_t w = view.GetClientRect().Width();
  ASSERT_EQ(w, 1000);
  const int32_t g = CBrelmonteView::kSplitterWidth;
  // Panel on the right: the splitter's place is the dialog's width.
  view.MoveSplitter(40);
  EXPECT_EQ(view.SplitterX(), 100);
  EXPECT_EQ(view.DialogRect().right, 100);
  EXPECT_EQ(view.PanelRect().left, 100 + g);
  EXPECT_EQ(view.PanelRect().right, w);
  view.MoveSplitter(980);
  EXPECT_EQ(view.SplitterX(), 900);
  EXPECT_EQ(view.PanelWidth(), w - 900 - g);
  // Reversed: the panel on the left, its width the splitter's place.
  view.SetPanelOnRight(false);
  view.MoveSplitter(30);
  EXPECT_EQ(view.PanelWidth(), 100);
  EXPECT_EQ(view.PanelRect().right, 100);
  EXPECT_EQ(view.DialogRect().left, 100 + g);
  view.MoveSplitter(960);
  EXPECT_EQ(view.PanelRect().right, 900);
  view.DestroyWindow();
}
