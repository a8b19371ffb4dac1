// TrackPopupMenu headless: choices by keys and clicks, cancelling, the
// owner's messages, submenus on hover by the test clock, owner-drawn items,
// placement and a golden image of an open menu.
#include "ui/PopupMenu.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/OwnerDraw.h"
#include "ui/SystemColors.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

void Pump() { MessageQueue::Current().DispatchPending(); }

void Key(int32_t vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
}

void Click(Point p, int32_t button = kVkLButton) {
  InjectMouseMove(p);
  InjectMouseButton(p, button, true);
  InjectMouseButton(p, button, false);
}

Point Centre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The screen rectangle of item i of open level l.
Rect ItemOnScreen(size_t level, int32_t item) {
  auto* w = static_cast<PopupMenuWindow*>(Window::FromHandle(OpenMenuWindows().at(level)));
  Rect r = w->ItemRect(item);
  Point o = w->ClientToScreen({0, 0});
  return Rect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// New, Open (Ctrl+O), separator, Greyed, Recent > (One, Two), Exit.
MenuPtr TestMenu() {
  MenuPtr recent = Menu::Create();
  recent->AppendMenu(kMfString, 201, "&One");
  recent->AppendMenu(kMfString, 202, "&Two");
  MenuPtr m = Menu::Create();
  m->AppendMenu(kMfString, 101, "&New");
  m->AppendMenu(kMfString, 102, "&Open\tCtrl+O");
  m->AppendSeparator();
  m->AppendMenu(kMfGrayed, 103, "&Greyed");
  m->AppendPopup(kMfString, recent, "&Recent");
  m->AppendMenu(kMfString, 104, "E&xit");
  return m;
}

// An owner whose WM_ENTERIDLE runs the next step of a script (one step per
// idle turn of the menu loop); after the script it cancels, so a failing
// test cannot hang.
struct Owner {
  LayerScope scope;
  Probe window;
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  Owner() {
    EXPECT_TRUE(window.Create(0, "owner", kWsVisible, Rect{0, 0, 640, 480}, {}));
    SetFocus(window.Handle());
    window.handler = [this](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m == kWmEnterIdle) {
        // Each step ends with a null message, so the loop turns again even
        // when the step queued nothing.
        if (next < steps.size()) steps[next++]();
        else EndMenu();
        PostMessage(window.Handle(), kWmNull);
      }
      return std::nullopt;
    };
  }
};

TEST(PopupMenu, KeysChooseMoveAndCancel) {
  struct Case {
    std::vector<int32_t> keys;
    int32_t result;
  } cases[] = {
      {{kVkDown, kVkReturn}, 101},
      {{kVkDown, kVkDown, kVkReturn}, 102},
      {{kVkUp, kVkReturn}, 104},                          // from nothing, up is the last
      {{kVkDown, kVkDown, kVkDown, kVkDown, kVkReturn}, 104},  // the separator and the greyed item passed over
      {{'O'}, 102},                                       // mnemonic
      {{'G', kVkEscape}, 0},                              // a greyed item's mnemonic chooses nothing
      {{kVkEscape}, 0},
      {{'R', 'T'}, 202},                                  // mnemonic opens the submenu, then chooses in it
      {{'R', kVkEscape, kVkDown, kVkReturn}, 104},        // Escape closes only the submenu
      {{kVkUp, kVkUp, kVkRight, kVkDown, kVkReturn}, 202},
      {{kVkUp, kVkUp, kVkRight, kVkLeft, kVkUp, kVkReturn}, 102},  // Left closes; Up passes over the greyed item
      {{kVkF1 + 9}, 0},                                   // F10
  };
  for (const Case& c : cases) {
    Owner o;
    for (int32_t k : c.keys) Key(k);
    if (c.result == 0 && c.keys.back() != kVkEscape && c.keys.back() != kVkF1 + 9) Key(kVkEscape);
    EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, o.window.Handle()), c.result) << c.keys.size();
    EXPECT_TRUE(OpenMenuWindows().empty());
    // The keys were the menu's: none reached the owner.
    EXPECT_EQ(o.window.Numbers({kWmKeyDown, kWmKeyUp, kWmChar}).size(), 0u);
  }
}

TEST(PopupMenu, CommandPostedUnlessReturnedOrNoNotify) {
  struct Case {
    uint32_t flags;
    int32_t answer;
    size_t commands, initPopups;
  } cases[] = {
      {0, 1, 1, 1},
      {kTpmReturnCmd, 102, 0, 1},
      {kTpmNoNotify, 1, 0, 0},
      {kTpmNoNotify | kTpmReturnCmd, 102, 0, 0},
  };
  for (const Case& c : cases) {
    Owner o;
    Key('O');
    EXPECT_EQ(TrackPopupMenu(TestMenu(), c.flags, 50, 50, o.window.Handle()), c.answer);
    Pump();
    EXPECT_EQ(o.window.Numbers({kWmCommand}).size(), c.commands) << c.flags;
    EXPECT_EQ(o.window.Numbers({kWmInitMenuPopup}).size(), c.initPopups) << c.flags;
    if (c.commands) {
      EXPECT_EQ(o.window.Last(kWmCommand)->w, MakeCommandWParam(102, 0));
      EXPECT_EQ(o.window.Last(kWmCommand)->l, 0);
    }
  }
}

TEST(PopupMenu, ClicksChooseGreyedStaysOpenRightButtonOnlyWithItsFlag) {
  struct Case {
    uint32_t flags;
    int32_t item;
    int32_t button;
    int32_t result;
  } cases[] = {
      {kTpmReturnCmd, 1, kVkLButton, 102},
      {kTpmReturnCmd, 3, kVkLButton, 0},  // greyed: still open, the script then ends it
      {kTpmReturnCmd, 0, kVkRButton, 0},  // right button without kTpmRightButton
      {kTpmReturnCmd | kTpmRightButton, 0, kVkRButton, 101},
  };
  for (const Case& c : cases) {
    Owner o;
    bool stillOpen = false;
    o.steps = {[&] { Click(Centre(ItemOnScreen(0, c.item)), c.button); },
               [&] { stillOpen = OpenMenuWindows().size() == 1; }};
    EXPECT_EQ(TrackPopupMenu(TestMenu(), c.flags, 50, 50, o.window.Handle()), c.result) << c.item;
    if (c.result == 0) {
      EXPECT_TRUE(stillOpen);
    }
  }
}

// A click outside the menu cancels it; the window under the click gets no
// click and is not activated.
TEST(PopupMenu, OutsideClickCancelsAndReachesNoWindow) {
  Owner o;
  Probe below;
  ASSERT_TRUE(below.Create(0, "below", kWsVisible, Rect{400, 300, 600, 450}, {}));
  SetActiveWindow(o.window.Handle());
  SetFocus(o.window.Handle());
  below.seen.clear();
  o.steps = {[&] { Click({500, 400}); }};
  EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, o.window.Handle()), 0);
  EXPECT_EQ(o.next, 1u);  // ended by the click, not by the script's end
  Pump();
  EXPECT_EQ(below.Numbers({kWmLButtonDown, kWmLButtonUp, kWmMouseMove, kWmActivate}).size(), 0u);
  EXPECT_EQ(GetActiveWindow(), o.window.Handle());
  EXPECT_EQ(GetCapture(), WindowHandle{});
}

// The owner hears the loop: WM_ENTERMENULOOP, WM_INITMENUPOPUP before the
// popup shows (its update pass may enable an item), WM_MENUSELECT as the
// selection moves and the closing one, WM_EXITMENULOOP.
TEST(PopupMenu, OwnerMessagesAndTheUpdatePassBeforeShowing) {
  Owner o;
  MenuPtr m = TestMenu();
  bool visibleAtInit = true;
  std::vector<WParam> selects;
  auto idle = o.window.handler;
  o.window.handler = [&](Probe& p, uint32_t msg, WParam w, LParam l) -> std::optional<LResult> {
    if (msg == kWmInitMenuPopup && reinterpret_cast<Menu*>(w) == m.get()) {
      visibleAtInit = !OpenMenuWindows().empty();
      m->EnableMenuItem(103, kMfByCommand | kMfEnabled);
    }
    if (msg == kWmMenuSelect) selects.push_back(w);
    return idle(p, msg, w, l);
  };
  for (int32_t k : {kVkDown, kVkDown, kVkDown, kVkReturn}) Key(k);
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd, 50, 50, o.window.Handle()), 103);
  EXPECT_FALSE(visibleAtInit);
  auto order = o.window.Numbers({kWmEnterMenuLoop, kWmInitMenuPopup, kWmExitMenuLoop});
  EXPECT_EQ(order, (std::vector<uint32_t>{kWmEnterMenuLoop, kWmInitMenuPopup, kWmExitMenuLoop}));
  ASSERT_EQ(selects.size(), 4u);
  EXPECT_EQ(selects[0], MakeWParam(101, kMfHilite));
  EXPECT_EQ(selects[2], MakeWParam(103, kMfHilite));
  EXPECT_EQ(selects[3], MakeWParam(0, kMenuClosed));
}

// Resting on a submenu item opens it after kSubmenuDelayMs of the message
// clock, not before; then a click in it chooses.
TEST(PopupMenu, SubmenuOpensOnHoverAfterTheDelay) {
  Owner o;
  std::vector<size_t> levels;
  o.steps = {
      [&] { InjectMouseMove(Centre(ItemOnScreen(0, 4))); },
      [&] {
        levels.push_back(OpenMenuWindows().size());
        o.scope.clock.Advance(kSubmenuDelayMs - 1);
      },
      [&] {
        levels.push_back(OpenMenuWindows().size());
        o.scope.clock.Advance(1);
      },
      [&] {
        levels.push_back(OpenMenuWindows().size());
        Click(Centre(ItemOnScreen(1, 1)));
      },
  };
  EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, o.window.Handle()), 202);
  EXPECT_EQ(levels, (std::vector<size_t>{1, 1, 2}));
}

TEST(PopupMenu, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  Owner o;
  MenuPtr m = Menu::Create();
  m->AppendMenu(kMfString, 1, "&Text");
  m->AppendMenu(kMfOwnerDraw, 2, "");
  m->SetMenuItemData(2, kMfByCommand, 77);
  std::vector<DrawItemRecord> drawn;
  MeasureItemRecord measured{};
  auto idle = o.window.handler;
  o.window.handler = [&](Probe& p, uint32_t msg, WParam w, LParam l) -> std::optional<LResult> {
    if (msg == kWmMeasureItem) {
      auto* mi = reinterpret_cast<MeasureItemRecord*>(l);
      measured = *mi;
      mi->itemWidth = 120;
      mi->itemHeight = 30;
      return 1;
    }
    if (msg == kWmDrawItem) {
      auto* di = reinterpret_cast<DrawItemRecord*>(l);
      drawn.push_back(*di);
      di->dc->FillSolidRect(di->itemRect, (di->itemState & kOdsSelected) ? 0x0000FF : 0x00FF00);
      return 1;
    }
    return idle(p, msg, w, l);
  };
  ColorRef before = 0, after = 0;
  Rect item;
  o.steps = {[&] {
               item = ItemOnScreen(0, 1);
               auto* w = Window::FromHandle(OpenMenuWindows()[0]);
               Rect wr = w->GetWindowRect();
               before = w->Compose()->GetPixel(item.left - wr.left + 5, item.top - wr.top + 5);
               InjectMouseMove(Centre(item));
             },
             [&] {
               auto* w = Window::FromHandle(OpenMenuWindows()[0]);
               Rect wr = w->GetWindowRect();
               after = w->Compose()->GetPixel(item.left - wr.left + 5, item.top - wr.top + 5);
               Click(Centre(item));
             }};
  EXPECT_EQ(TrackPopupMenu(m, kTpmReturnCmd, 50, 50, o.window.Handle()), 2);
  EXPECT_EQ(measured.ctlType, kOdtMenu);
  EXPECT_EQ(measured.itemId, 2u);
  EXPECT_EQ(measured.itemData, 77u);
  EXPECT_EQ(item.Height(), 30);
  EXPECT_GE(item.Width(), 120);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn.front().itemData, 77u);
  EXPECT_EQ(drawn.front().ctlType, kOdtMenu);
  EXPECT_EQ(drawn.front().itemState & kOdsSelected, 0u);
  EXPECT_EQ(drawn.back().itemState & kOdsSelected, kOdsSelected);
  EXPECT_EQ(before, 0x00FF00u);
  EXPECT_EQ(after, 0x0000FFu);
}

// Alignment flags put an edge or the middle at the point; near the screen's
// edges the menu flips to the other side of the point.
TEST(PopupMenu, PlacedByAlignmentAndFlippedAtTheScreenEdges) {
  const int32_t sw = GetSystemMetrics(kSmCxScreen), sh = GetSystemMetrics(kSmCyScreen);
  struct Case {
    uint32_t flags;
    Point at;
    // Expected left and top from the point and the menu's size.
    std::function<Point(Point, Size)> where;
  } cases[] = {
      {0, {100, 100}, [](Point p, Size) { return p; }},
      {kTpmRightAlign | kTpmBottomAlign, {300, 300}, [](Point p, Size s) { return Point{p.x - s.cx, p.y - s.cy}; }},
      {kTpmCenterAlign | kTpmVCenterAlign, {300, 300},
       [](Point p, Size s) { return Point{p.x - s.cx / 2, p.y - s.cy / 2}; }},
      {0, {sw - 5, sh - 5}, [](Point p, Size s) { return Point{p.x - s.cx, p.y - s.cy}; }},
      {0, {-40, 10}, [](Point p, Size) { return Point{0, p.y}; }},
  };
  for (const Case& c : cases) {
    Owner o;
    Rect got;
    o.steps = {[&] { got = Window::FromHandle(OpenMenuWindows()[0])->GetWindowRect(); }};
    TrackPopupMenu(TestMenu(), c.flags | kTpmReturnCmd, c.at.x, c.at.y, o.window.Handle());
    Point want = c.where(c.at, Size{got.Width(), got.Height()});
    EXPECT_EQ(got.left, want.x) << c.flags << " at " << c.at.x;
    EXPECT_EQ(got.top, want.y) << c.flags << " at " << c.at.y;
  }
}

// TrackPopupMenuEx keeps the menu off the excluded rectangle: below it
// (kTpmVertical) or above it when there is no room below; beside it
// otherwise.
TEST(PopupMenu, ExcludedRectangleIsKeptClear) {
  const int32_t sw = GetSystemMetrics(kSmCxScreen), sh = GetSystemMetrics(kSmCyScreen);
  struct Case {
    uint32_t flags;
    Rect exclude;
    Point at;
    std::function<bool(const Rect&, const Rect&)> ok;
  } cases[] = {
      {kTpmVertical, {100, 100, 160, 120}, {100, 120}, [](const Rect& m, const Rect& e) { return m.top == e.bottom; }},
      {kTpmVertical, {100, sh - 20, 160, sh}, {100, sh}, [](const Rect& m, const Rect& e) { return m.bottom == e.top; }},
      {0, {sw - 60, 100, sw, 200}, {sw, 100}, [](const Rect& m, const Rect& e) { return m.right == e.left; }},
  };
  for (const Case& c : cases) {
    Owner o;
    Rect got;
    o.steps = {[&] { got = Window::FromHandle(OpenMenuWindows()[0])->GetWindowRect(); }};
    TrackPopupParams params{c.exclude};
    TrackPopupMenuEx(TestMenu(), c.flags | kTpmReturnCmd, c.at.x, c.at.y, o.window.Handle(), &params);
    EXPECT_TRUE(c.ok(got, c.exclude)) << c.flags << " " << got.left << "," << got.top << " " << got.right << ","
                                      << got.bottom;
    EXPECT_TRUE(Intersect(got, c.exclude).IsEmpty());
  }
}

// The owner going away ends the tracking with nothing chosen.
TEST(PopupMenu, OwnerDestroyedWhileOpenEndsIt) {
  Owner o;
  o.steps = {[&] { o.window.DestroyWindow(); }};
  EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, o.window.Handle()), 0);
  EXPECT_TRUE(OpenMenuWindows().empty());
  EXPECT_EQ(GetCapture(), WindowHandle{});
}

TEST(PopupMenu, NestedTrackingAndDeadOwnersAreRefused) {
  Owner o;
  int32_t inner = -1;
  o.steps = {[&] { inner = TrackPopupMenu(TestMenu(), kTpmReturnCmd, 10, 10, o.window.Handle()); }};
  EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, o.window.Handle()), 0);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, WindowHandle{}), 0);
  EXPECT_EQ(TrackPopupMenu(Menu::Create(), kTpmReturnCmd, 50, 50, o.window.Handle()), 0);
}

TEST(PopupMenu, QuitEndsTheTrackingAndIsPostedAgain) {
  Owner o;
  o.steps = {[&] { MessageQueue::Current().PostQuit(7); }};
  EXPECT_EQ(TrackPopupMenu(TestMenu(), kTpmReturnCmd, 50, 50, o.window.Handle()), 0);
  Message m;
  int32_t others = 0;
  while (MessageQueue::Current().Get(&m)) ASSERT_LT(++others, 10);
  EXPECT_EQ(m.wParam, 7u);
}

// Checked, radio, default (bold), greyed, separator, accelerator text,
// submenu arrow, the second item selected.
TEST(PopupMenu, GoldenImageOfAnOpenMenu) {
  Owner o;
  MenuPtr sub = Menu::Create();
  sub->AppendMenu(kMfString, 9, "x");
  MenuPtr m = Menu::Create();
  m->AppendMenu(kMfChecked, 1, "&Checked");
  m->AppendMenu(kMfString, 2, "&Open...\tCtrl+O");
  m->AppendMenu(kMfChecked | kMfRadioCheck, 3, "&Radio");
  m->AppendSeparator();
  m->AppendMenu(kMfGrayed, 4, "&Greyed\tF5");
  m->AppendMenu(kMfString, 5, "&Default");
  m->SetMenuDefaultItem(5, false);
  m->AppendPopup(kMfString, sub, "&More");
  std::shared_ptr<Bitmap> image;
  o.steps = {[&] { Key(kVkDown); Key(kVkDown); },
             [&] { image = Window::FromHandle(OpenMenuWindows()[0])->Compose()->Copy(); }};
  TrackPopupMenu(m, kTpmReturnCmd, 20, 20, o.window.Handle());
  ASSERT_TRUE(image);
  EXPECT_GOLDEN(*image, "menu");
}

}  // namespace

namespace {

// A menu taller than any screen here: items 1..count, a separator after
// every tenth, item 5 greyed.
MenuPtr TallMenu(int32_t count) {
  MenuPtr m = Menu::Create();
  for (int32_t i = 1; i <= count; ++i) {
    m->AppendMenu(i == 5 ? uint32_t(kMfGrayed) : uint32_t(kMfString), uint32_t(i), "Item " + std::to_string(i));
    if (i % 10 == 0 && i < count) m->AppendSeparator();
  }
  return m;
}

PopupMenuWindow* Level(size_t level) {
  return static_cast<PopupMenuWindow*>(Window::FromHandle(OpenMenuWindows().at(level)));
}

// The position in the menu of the item with a command id.
int32_t PositionOf(const PopupMenuWindow& w, uint32_t id) {
  const auto& items = w.GetMenu()->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].IsSeparator() && items[i].id == id) return int32_t(i);
  return -1;
}

bool OnScreen(const Rect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= GetSystemMetrics(kSmCxScreen) &&
         r.bottom <= GetSystemMetrics(kSmCyScreen);
}

}  // namespace

// A menu taller than the screen is cut to it and scrolls: Up and Down walk
// every enabled item, each scrolled into view as it is selected, Home and
// End jump to the ends, Enter chooses the one shown.
TEST(PopupMenu, TallMenuFitsTheScreenAndKeysReachEveryItem) {
  const int32_t count = 60;
  {
    Owner o;
    Rect placed;
    bool cut = false, firstShown = false, lastShown = true;
    std::vector<int32_t> walked, hidden;
    o.steps.push_back([&] {
      PopupMenuWindow* w = Level(0);
      placed = w->GetWindowRect();
      cut = w->Scrolls();
      firstShown = w->ItemShown(PositionOf(*w, 1));
      lastShown = w->ItemShown(PositionOf(*w, count));
    });
    // Down from nothing selects the first item; then every enabled one in
    // turn down to the last, and Up back to the first.
    for (int32_t k = 0; k < 2 * (count - 1) - 1; ++k)
      o.steps.push_back([&, k] {
        if (k > 0) {
          PopupMenuWindow* w = Level(0);
          walked.push_back(int32_t(w->GetMenu()->Items()[size_t(w->Selected())].id));
          if (!w->ItemShown(w->Selected())) hidden.push_back(walked.back());
        }
        Key(k < count - 1 ? kVkDown : kVkUp);
      });
    o.steps.push_back([&] { Key(kVkReturn); });
    EXPECT_EQ(TrackPopupMenu(TallMenu(count), kTpmReturnCmd, 40, 200, o.window.Handle()), 1);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(OnScreen(placed)) << placed.top << " " << placed.bottom;
    EXPECT_EQ(placed.Height(), GetSystemMetrics(kSmCyScreen));
    EXPECT_TRUE(firstShown);
    EXPECT_FALSE(lastShown);
    std::vector<int32_t> want;
    for (int32_t i = 1; i <= count; ++i)
      if (i != 5) want.push_back(i);
    for (int32_t i = count - 1; i >= 2; --i)
      if (i != 5) want.push_back(i);
    EXPECT_EQ(walked, want);
    EXPECT_TRUE(hidden.empty()) << hidden.size() << " selected out of view";
  }

  struct Case {
    std::vector<int32_t> keys;
    int32_t result;
  } cases[] = {
      {{kVkEnd, kVkReturn}, count},
      {{kVkUp, kVkReturn}, count},  // from nothing, up is the last
      {{kVkEnd, kVkUp, kVkReturn}, count - 1},
      {{kVkEnd, kVkHome, kVkReturn}, 1},
      {{kVkEnd, kVkDown, kVkReturn}, 1},  // wraps to the first
  };
  for (const Case& c : cases) {
    Owner p;
    bool shown = false;
    for (int32_t k : c.keys) p.steps.push_back([k] { Key(k); });
    p.steps.insert(p.steps.end() - 1, [&] { shown = Level(0)->ItemShown(Level(0)->Selected()); });
    EXPECT_EQ(TrackPopupMenu(TallMenu(count), kTpmReturnCmd, 40, 200, p.window.Handle()), c.result) << c.keys.size();
    EXPECT_TRUE(shown) << c.result;
  }
}

// The mouse reaches every item of a cut menu: the wheel scrolls it three
// items a notch (towards the end when turned towards the user), resting on
// the bottom band scrolls it one item every kMenuScrollDelayMs of the
// message clock until the end, a press on the top band scrolls back one;
// a click chooses what is shown. The bands choose nothing.
TEST(PopupMenu, TallMenuScrollsByTheWheelAndItsArrowBands) {
  const int32_t count = 60;
  struct Case {
    const char* name;
    std::function<void(Owner&)> scroll;  // steps that bring the last item into view
  } cases[] = {
      {"wheel",
       [](Owner& o) {
         for (int32_t k = 0; k < 30; ++k)
           o.steps.push_back([] {
             const Rect r = Level(0)->GetWindowRect();
             InjectMouseWheel(Point{r.left + 20, (r.top + r.bottom) / 2}, -kWheelDelta);
           });
       }},
      {"band",
       [](Owner& o) {
         o.steps.push_back([] {
           const Rect r = Level(0)->GetWindowRect();
           InjectMouseMove(Point{r.left + 20, r.bottom - MenuGeometry::kMenuBorder - 4});
         });
         for (int32_t k = 0; k < 90; ++k)
           o.steps.push_back([&o] { o.scope.clock.Advance(kMenuScrollDelayMs); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner o;
    bool shownBefore = true, shownAfter = false, scrolledBack = false;
    int32_t underBand = 0;
    o.steps.push_back([&] { shownBefore = Level(0)->ItemShown(PositionOf(*Level(0), count)); });
    c.scroll(o);
    o.steps.push_back([&] {
      PopupMenuWindow* w = Level(0);
      shownAfter = w->ItemShown(PositionOf(*w, count));
      // A click on the top band scrolls one item back and chooses nothing.
      const Rect r = w->GetWindowRect();
      const Point top{r.left + 20, r.top + MenuGeometry::kMenuBorder + 4};
      underBand = w->ItemFromPoint(top);
      Click(top);
    });
    o.steps.push_back([&] {
      PopupMenuWindow* w = Level(0);
      scrolledBack = !w->ItemShown(PositionOf(*w, count));
      w->ScrollItems(1);
    });
    o.steps.push_back([&] {
      // Away from the band, then the last item clicked.
      PopupMenuWindow* w = Level(0);
      InjectMouseMove(Centre(ItemOnScreen(0, PositionOf(*w, count - 3))));
    });
    o.steps.push_back([&] { Click(Centre(ItemOnScreen(0, PositionOf(*Level(0), count)))); });
    EXPECT_EQ(TrackPopupMenu(TallMenu(count), kTpmReturnCmd, 40, 200, o.window.Handle()), count);
    EXPECT_FALSE(shownBefore);
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(underBand, -1);
    EXPECT_TRUE(scrolledBack);
  }
}

// A menu bar's tall menu opens below its item, cut to the room there; a
// tall submenu is cut to the screen; a menu that fits is not cut.
TEST(PopupMenu, TallMenusAreCutToTheRoomBesideTheirItem) {
  const int32_t sh = GetSystemMetrics(kSmCyScreen);
  {
    Owner o;
    Rect got;
    bool cut = false;
    o.steps = {[&] {
      got = Level(0)->GetWindowRect();
      cut = Level(0)->Scrolls();
    }};
    TrackPopupParams params{Rect{100, 100, 160, 120}};
    TrackPopupMenuEx(TallMenu(60), kTpmVertical | kTpmReturnCmd, 100, 120, o.window.Handle(), &params);
    EXPECT_TRUE(cut);
    EXPECT_EQ(got.top, 120);
    EXPECT_EQ(got.bottom, sh);
  }
  {
    Owner o;
    MenuPtr m = TestMenu();
    m->AppendPopup(kMfString, TallMenu(60), "&Tall");
    Rect sub;
    bool cut = true, subCut = false;
    o.steps = {[&] { Key(kVkUp); Key(kVkRight); },
               [&] {
                 cut = Level(0)->Scrolls();
                 sub = Level(1)->GetWindowRect();
                 subCut = Level(1)->Scrolls();
               }};
    TrackPopupMenu(m, kTpmReturnCmd, 50, 50, o.window.Handle());
    EXPECT_FALSE(cut);
    EXPECT_TRUE(subCut);
    EXPECT_TRUE(OnScreen(sub)) << sub.top << " " << sub.bottom;
  }
}
