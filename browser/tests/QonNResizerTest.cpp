// The resizer mix-in headless: anchors followed through the parent's
// WM_SIZE (window rectangles read back), scaling, fonts, the group order
// and the ready classes' pre-translation.
#include "browser/QonNResizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "browser/tests/ResizerTestWindows.h"
#include "ui/ControlMessages.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
using qon_test::ChildRect;
using qon_test::SizingParent;

// Members are destroyed in reverse order, so the parent window goes before the dialog scope.
// Resizers declared after the Scene go before both. The constructor checks with EXPECT because
// ASSERT returns from its function, which a constructor does not allow.
struct Scene {
  DialogScope scope;
  SizingParent parent;
  Scene(int32_t cx = 400, int32_t cy = 300) { EXPECT_TRUE(parent.Make(cx, cy)); }
  // Creates the window first and attaches it second, because an attach without a window records
  // the anchor and parent but links nothing. The last argument of Attach is false, so the default
  // font is not applied.
  template <class T>
  void Add(T& child, const Rect& r, int32_t id, uint16_t anchor, uint32_t style = kWsVisible) {
    ASSERT_TRUE(child.Create(0, "", kWsChild | style, r, parent.Handle(), id));
    ASSERT_TRUE(child.Attach(anchor, &parent, false));
  }
};

// Margins to the parent's client edges: left, top, right, bottom.
struct Margins {
  // The right and bottom values are distances to the far edges, so they stay constant for a child
  // that moves or stretches with its parent.
  int32_t l, t, r, b;
  bool operator==(const Margins&) const = default;
};
Margins MarginsOf(const Window& parent, const Window& child) {
  const Rect c = parent.GetClientRect(), r = ChildRect(parent, child);
  return Margins{r.left, r.top, c.right - r.right, c.bottom - r.bottom};
}

TEST(QonNResizer, AnchorsFollowTheParentAcrossResizes) {
  Scene s;
  QonNResizeStatic moving, stretching, centred, odd, fixed;
  // In the 400 by 300 parent this leaves 20 pixels at the right and 20 at the bottom. Anchor 0x101
  // keeps those two and the width of 80, while the left edge moves.
  s.Add(moving, Rect{300, 250, 380, 280}, 1, 0x101);
  // Anchor 0x202 keeps four margins, here 10, 10, 10 and 60, by changing the size.
  s.Add(stretching, Rect{10, 10, 390, 240}, 2, 0x202);
  // The low byte rules the horizontal placing: 4 there centres the child across the parent.
  s.Add(centred, Rect{150, 100, 250, 140}, 3, 0x004);
  s.Add(odd, Rect{20, 260, 60, 280}, 4, 0x0303);
  s.Add(fixed, Rect{70, 260, 110, 280}, 5, 0x000);
  const Margins m1 = MarginsOf(s.parent, moving), m2 = MarginsOf(s.parent, stretching);
  const Rect oddAt = ChildRect(s.parent, odd), fixedAt = ChildRect(s.parent, fixed);
  std::mt19937 rng(151);
  // At the smallest size, 200 by 150, the stretching child is still 380 - 200 = 180 wide and 230 -
  // 150 = 80 high. The margins can therefore be compared exactly, without meeting the case of a
  // size below zero.
  std::uniform_int_distribution<int32_t> w(200, 900), h(150, 700);
  for (int i = 0; i < 20; ++i) {
    s.parent.Resize(w(rng), h(rng));
    const Rect c = s.parent.GetClientRect();
    const Rect r1 = ChildRect(s.parent, moving);
    EXPECT_EQ(c.right - r1.right, m1.r) << i;
    EXPECT_EQ(c.bottom - r1.bottom, m1.b) << i;
    EXPECT_EQ(r1.Width(), 80);
    EXPECT_EQ(MarginsOf(s.parent, stretching), m2) << i;
    EXPECT_EQ(ChildRect(s.parent, odd), oddAt) << "0x03 acts as fixed";
    EXPECT_EQ(ChildRect(s.parent, fixed), fixedAt);
  }
  // Centring: placed from the stored geometry, which it leaves alone, so
  // one size lands at one place however often it comes.
  s.parent.Resize(600, 300);
  const Rect first = ChildRect(s.parent, centred);
  // The parent grew by 200, so the child moves by half of that, from 150 to 250.
  EXPECT_EQ(first.left, 150 + (600 - 400) / 2);
  s.parent.Resize(500, 300);
  s.parent.Resize(600, 300);
  EXPECT_EQ(ChildRect(s.parent, centred), first);
  EXPECT_EQ(centred.StoredLeft(), 150);
  EXPECT_EQ(centred.StoredParentWidth(), 400);
  // A posted WM_SIZE is followed too.
  s.parent.PostMessage(kWmSize, 0, MakeLParam(700, 300));
  Pump();
  EXPECT_EQ(ChildRect(s.parent, centred).left, 150 + (700 - 400) / 2);
  // Truncation toward zero on shrinking: (399 - 400) / 2 is 0.
  s.parent.Resize(399, 300);
  // Rounding down would give -1 and put the child at 149.
  EXPECT_EQ(ChildRect(s.parent, centred).left, 150);
}

// The Part's edge case: a width below zero is kept, handed over as 0, and
// growing back restores it.
TEST(QonNResizer, ShrinkBelowZeroWidthAndBackRestoresTheWidth) {
  Scene s;
  QonNResizeStatic stretching;
  s.Add(stretching, Rect{10, 10, 110, 50}, 1, 0x0202);
  s.parent.Resize(250, 120);
  // The parent shrinks from 400 to 250 and from 300 to 120, so the stored size becomes -50 by
  // -140. Had it been cut to 0, growing back by 150 would make the child 150 wide instead of 100.
  EXPECT_EQ(stretching.StoredWidth(), 100 - 150);
  EXPECT_EQ(stretching.StoredHeight(), 40 - 180);
  EXPECT_EQ(ChildRect(s.parent, stretching).Width(), 0);
  EXPECT_EQ(ChildRect(s.parent, stretching).Height(), 0);
  s.parent.Resize(400, 300);
  EXPECT_EQ(ChildRect(s.parent, stretching), (Rect{10, 10, 110, 50}));
}

TEST(QonNResizer, ScaleTruncatesScaleChildWindowsRoundsAndHiddenStaysHidden) {
  Scene s;
  QonNResizeStatic a, hidden;
  s.Add(a, Rect{11, 21, 112, 62}, 1, 0);
  // Style 0 leaves out kWsVisible, so this window starts hidden.
  s.Add(hidden, Rect{3, 3, 104, 10}, 2, 0, 0);
  const Size size = a.Scale(0.5, 0.5);
  // The result is the parent's client size times the factors, 400 by 300 halved.
  EXPECT_EQ(size, (Size{200, 150}));
  // Position and size are truncated separately: 5.5 to 5, 10.5 to 10, the width of 101 to 50 and
  // the height of 41 to 20.
  EXPECT_EQ(ChildRect(s.parent, a), (Rect{5, 10, 5 + 50, 10 + 20}));
  hidden.Scale(0.5, 0.5);
  EXPECT_FALSE(hidden.IsShown());
  // A hidden window is still resized, from 101 to 50, without being shown.
  EXPECT_EQ(ChildRect(s.parent, hidden).Width(), 50);

  // ScaleChildWindows rounds: 101 * 0.5 gives 51.
  Scene t;
  QonNResizeDialog host;
  ASSERT_TRUE(host.Create(0, "host", kWsChild | kWsVisible, Rect{0, 0, 300, 200}, t.parent.Handle(), 9));
  ASSERT_TRUE(host.Attach(0, &t.parent, false));
  // Ordinary controls, not resizers: ScaleWindow reaches them as child windows of the host, with
  // no attach.
  Static plain, shy;
  ASSERT_TRUE(plain.Create(0, "", kWsChild | kWsVisible, Rect{11, 21, 112, 62}, host.Handle(), 1));
  ASSERT_TRUE(shy.Create(0, "", kWsChild, Rect{0, 0, 10, 10}, host.Handle(), 2));
  host.ScaleWindow(1.0, 1.0, true);
  EXPECT_EQ(ChildRect(host, plain), (Rect{11, 21, 112, 62})) << "factors of 1.0 move nothing";
  EXPECT_EQ(ChildRect(t.parent, host), (Rect{0, 0, 300, 200}));
  host.ScaleWindow(0.5, 0.5, true);
  EXPECT_EQ(host.GetClientRect(), (Rect{0, 0, 150, 100}));
  // The halves go up here: 5.5 to 6, 10.5 to 11, 50.5 to 51 and 20.5 to 21.
  EXPECT_EQ(ChildRect(host, plain), (Rect{6, 11, 6 + 51, 11 + 21}));
  EXPECT_FALSE(shy.IsShown());
  // The last argument says whether the children are scaled too. With false the host doubles its
  // height from 100 to 200 and the child keeps the place of the step before.
  host.ScaleWindow(1.0, 2.0, false);
  EXPECT_EQ(host.GetClientRect(), (Rect{0, 0, 150, 200}));
  EXPECT_EQ(ChildRect(host, plain), (Rect{6, 11, 6 + 51, 11 + 21})) << "children not asked";
  EXPECT_EQ(QonNResizer::ScaleChildren(nullptr, 2, 2, true), (Size{0, 0}));
}

TEST(QonNResizer, ComboScaledByTwoKeepsItsListAndItemHeights) {
  Scene s;
  QonNResizeComboBox combo;
  s.Add(combo, Rect{10, 10, 110, 130}, 7, 0, kWsVisible | kCbsDropDownList);
  combo.SendMessage(kCbAddString, 0, LParam("一"));
  combo.SendMessage(kCbAddString, 0, LParam("二"));
  ASSERT_NE(combo.SendMessage(kCbSetItemHeight, 0, 19), kCbErr);
  // A null parent keeps the one recorded by the first attach, so the combo is still a member when
  // the parent's children are scaled below.
  combo.Attach(0, nullptr, false);  // re-measured after the item height
  Rect before{}, after{};
  combo.SendMessage(kCbGetDroppedControlRect, 0, LParam(&before));
  const LResult item = combo.SendMessage(kCbGetItemHeight, 0, 0);
  const int32_t height = ChildRect(s.parent, combo).Height();
  const Size size = QonNResizer::ScaleChildren(&s.parent, 2.0, 2.0, true);
  EXPECT_EQ(size, (Size{800, 600}));
  combo.SendMessage(kCbGetDroppedControlRect, 0, LParam(&after));
  // Left, top and width double, 10 to 20 and 100 to 200, but the height stays as measured. Scaling
  // it would alter the drop-down list or the items.
  EXPECT_EQ(ChildRect(s.parent, combo), (Rect{20, 20, 220, 20 + height}));
  EXPECT_EQ(after.Height(), before.Height());
  EXPECT_EQ(combo.SendMessage(kCbGetItemHeight, 0, 0), item);
  EXPECT_TRUE(s.parent.IsShown());
}

TEST(QonNResizer, PointFontAtOneHundredTwentyDpiIsMadeFromSeventyTwoTenths) {
  Scene s;
  QonNResizeStatic label;
  s.Add(label, Rect{0, 0, 50, 20}, 1, 0);
  Static inner;
  // The tenths of a point are first scaled by 96 / dpi, then turned into pixels. At 120 dpi, 90
  // becomes 72, and 72 * 96 / 720 = 9.6 rounds to 10. At 144 dpi, 60 gives exactly 8. The minus
  // sign marks an em height, not a cell height.
  struct Case {
    int32_t dpi;
    int32_t em;  // -(tenths * 96 / 720), rounded
  } cases[] = {{96, -12}, {120, -10}, {144, -8}};
  for (const Case& c : cases) {
    SetScreenDpiX(c.dpi);
    label.SetPointFontByName("ＭＳ Ｐゴシック", 90, kShiftJisCharset, true, false);
    ASSERT_TRUE(label.GetResizerFont()) << c.dpi;
    EXPECT_EQ(label.GetResizerFont()->Description().height, c.em) << c.dpi;
    EXPECT_EQ(label.WindowFont(), label.GetResizerFont());
  }
  // The dpi setting outlives the loop, so it is put back before more fonts are made.
  SetScreenDpiX(96);
  // By name with a cell height, sent to the children too.
  QonNResizeDialog host;
  ASSERT_TRUE(host.Create(0, "", kWsChild | kWsVisible, Rect{0, 0, 100, 100}, s.parent.Handle(), 2));
  ASSERT_TRUE(inner.Create(0, "", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, host.Handle(), 3));
  // The height is a cell height and stays positive. The last argument passes the font on to child
  // windows, so inner gets it without being a resizer.
  host.SetFontByName("ＭＳ Ｐゴシック", 16, kShiftJisCharset, false, true);
  ASSERT_TRUE(host.GetResizerFont());
  EXPECT_EQ(host.GetResizerFont()->Description().height, 16);
  EXPECT_EQ(inner.WindowFont(), host.GetResizerFont());
  FontDescription d;
  QonNResizer::InitLogFont(&d);
  EXPECT_EQ(d.height, 13);
  EXPECT_EQ(d.weight, 400);
  EXPECT_EQ(d.charSet, 128);
  EXPECT_EQ(d.faceName, "ＭＳ Ｐゴシック");
  // The default font, applied on attach when asked.
  QonNResizer::SetDefaultFont("ＭＳ Ｐゴシック", 15, kShiftJisCharset);
  QonNResizeStatic late;
  ASSERT_TRUE(late.Create(0, "", kWsChild | kWsVisible, Rect{0, 30, 50, 50}, s.parent.Handle(), 4));
  ASSERT_TRUE(late.Attach(0, &s.parent, true));
  ASSERT_TRUE(late.GetResizerFont());
  EXPECT_EQ(late.GetResizerFont()->Description().height, 15);
  // The default is shared by all resizers and would otherwise reach later attaches that ask for
  // it.
  QonNResizer::SetDefaultLogFont(nullptr);
  EXPECT_FALSE(QonNResizer::HasDefaultFont());
}

TEST(QonNResizer, GroupsStandNewestFirstAndMembersLatestFirst) {
  Scene s;
  SizingParent other;
  ASSERT_TRUE(other.Make(100, 100));
  QonNResizeStatic under, over, alone;
  s.Add(under, Rect{10, 10, 60, 60}, 11, 0);
  ASSERT_TRUE(alone.Create(0, "", kWsChild | kWsVisible, Rect{0, 0, 20, 20}, other.Handle(), 21));
  ASSERT_TRUE(alone.Attach(0, &other, false));
  // The attach order matters: under opens the first group, alone the second, and over then joins
  // the first as its new head. The chain of groups therefore runs from alone to over, and under
  // hangs behind over.
  s.Add(over, Rect{30, 30, 90, 90}, 12, 0);
  // The second parent's group came later but the first's newest member
  // took its group's place, which stays behind the newer group.
  EXPECT_EQ(QonNResizer::FirstGroup(), &alone);
  EXPECT_EQ(alone.NextGroup(), &over);
  EXPECT_EQ(over.NextInGroup(), &under);
  // The point (40, 40) lies in both windows, which overlap from 30 to 60, so the order within the
  // group decides. (15, 15) lies in under alone, and (200, 200) in neither, which gives 0.
  EXPECT_EQ(QonNResizer::ChildIdFromPoint(&s.parent, 40, 40), 12) << "latest attached first";
  EXPECT_EQ(QonNResizer::ChildIdFromPoint(&s.parent, 15, 15), 11);
  EXPECT_EQ(QonNResizer::ChildIdFromPoint(&s.parent, 200, 200), 0);
  EXPECT_EQ(QonNResizer::ChildIdFromPoint(&other, 5, 5), 21);
  // Attaching again re-measures without linking twice.
  ASSERT_TRUE(under.Attach(0x101, nullptr, false));
  EXPECT_EQ(over.NextInGroup(), &under);
  EXPECT_EQ(under.NextInGroup(), nullptr);
  // Takes the whole group of this parent out of the chain but leaves the recorded parent in its
  // members, which is why the dispatch below passes them by.
  QonNResizer::DetachChildren(&s.parent);
  EXPECT_FALSE(over.IsAttached());
  EXPECT_EQ(QonNResizer::ChildIdFromPoint(&s.parent, 40, 40), 0);
  EXPECT_EQ(QonNResizer::FirstGroup(), &alone);
  EXPECT_EQ(alone.NextGroup(), nullptr);
  // Dispatching attaches the registered resizers whose windows are the
  // parent's children, once.
  QonNResizer::DispatchToChildren(0x202, &s.parent, false);
  EXPECT_FALSE(under.IsAttached()) << "it has a parent already";
}

TEST(QonNResizer, AttachBeforeTheWindowOnlyRecordsAndDeletingThroughTheMixInEndsTheWindow) {
  Scene s;
  // Compared as a difference, so the test does not depend on other resizers being registered. A
  // new one goes to the end, at the index equal to the old count.
  const int32_t before = QonNResizer::RegisteredCount();
  auto* edit = new QonNResizeEdit;
  EXPECT_EQ(QonNResizer::RegisteredCount(), before + 1);
  EXPECT_EQ(QonNResizer::RegisteredAt(before), edit);
  // False because there is no window yet. The anchor and the parent are kept for a later attach.
  EXPECT_FALSE(edit->Attach(0x102, &s.parent, true));
  EXPECT_EQ(edit->GetAnchor(), 0x102);
  EXPECT_FALSE(edit->IsAttached());
  EXPECT_EQ(QonNResizer::FirstGroup(), nullptr);
  ASSERT_TRUE(edit->Create(0, "", kWsChild | kWsVisible, Rect{5, 5, 55, 25}, s.parent.Handle(), 3));
  QonNResizer::DispatchToChildren(0x001, &s.parent, false);
  EXPECT_FALSE(edit->IsAttached()) << "a parent was recorded, so dispatch leaves it";
  // With a null parent the recorded one is used, and now that the window exists the link is made.
  EXPECT_TRUE(edit->Attach(0x001, nullptr, false));
  // Read before the delete, since the edit object can't be asked for its handle afterwards.
  const WindowHandle h = edit->Handle();
  QonNResizer* mixin = edit;
  delete mixin;  // the window's own destructor runs
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(QonNResizer::RegisteredCount(), before);
  EXPECT_EQ(QonNResizer::FirstGroup(), nullptr);
  s.parent.Resize(500, 400);  // no stale member is followed
}

// A parent that answers its own pre-translation and records it.
class KeyParent : public SizingParent {
public:
  std::vector<WParam> asked;
  bool PreTranslateMessage(Message& m) override {
    // Other messages are neither recorded nor claimed, so asked counts key presses alone.
    if (m.message != kWmKeyDown) return false;
    asked.push_back(m.wParam);
    // Claiming Tab ends its handling at the first ask. The other keys are recorded and refused, so
    // they travel on.
    return m.wParam == WParam(kVkTab);
  }
};

TEST(QonNResizer, ButtonHandsNavigationKeysToItsParent) {
  DialogScope scope;
  KeyParent parent;
  ASSERT_TRUE(parent.Make(200, 100));
  QonNResizeButton button;
  ASSERT_TRUE(button.Create(0, "OK", kWsChild | kWsVisible | kBsPushButton, Rect{10, 10, 90, 35}, parent.Handle(), 1));
  // The keys sent by Press go to the window with the focus, so the button must have it.
  SetFocus(button.Handle());
  struct Case {
    int32_t vk;
    // Tab is handed over and claimed, which makes 1. An arrow or Delete is handed over, refused,
    // and met again by the walk, which makes 2. The letter A is not handed over, so the walk's
    // visit is the single one.
    size_t asks;  // the button's hand-over and the walk's own visit
  } cases[] = {{kVkTab, 1}, {kVkLeft, 2}, {kVkUp, 2}, {kVkRight, 2}, {kVkDown, 2}, {kVkDelete, 2}, {'A', 1}};
  for (const Case& c : cases) {
    parent.asked.clear();
    Message m;
    m.window = button.Handle();
    m.message = kWmKeyDown;
    m.wParam = WParam(c.vk);
    EXPECT_EQ(button.PreTranslateMessage(m), c.vk == kVkTab) << c.vk;
    // The direct call above may have asked the parent already. Clearing keeps that out of the
    // count for the real key press.
    parent.asked.clear();
    plat_test::Press(c.vk);
    EXPECT_EQ(parent.asked.size(), c.asks) << c.vk;
  }
  Message up;
  up.window = button.Handle();
  up.message = kWmKeyUp;
  up.wParam = WParam(kVkTab);
  // Even Tab is not claimed on its release.
  EXPECT_FALSE(button.PreTranslateMessage(up));
}

TEST(QonNResizer, LeftPressesOfStaticAndSliderReachTheParentAtItsPoint) {
  Scene s;
  QonNResizeStatic label;
  QonNResizeSlider slider;
  s.Add(label, Rect{50, 40, 150, 60}, 1, 0);
  ASSERT_TRUE(slider.Create(kWsChild | kWsVisible, Rect{50, 100, 250, 130}, s.parent.Handle(), 2));
  ASSERT_TRUE(slider.Attach(0, &s.parent, false));
  QonNResizeEdit edit;
  s.Add(edit, Rect{50, 200, 250, 220}, 3, 0);
  plat_test::ClickAt(label, 7, 5);
  plat_test::ClickAt(slider, 20, 9);
  plat_test::ClickAt(edit, 3, 4);
  // One press per click, in the order of the clicks.
  ASSERT_EQ(s.parent.presses.size(), 3u);
  // The parent gets the point in its own coordinates: the child's corner plus the click, 50 + 7
  // and 40 + 5. The slider gives 50 + 20 and 100 + 9 in the same way.
  EXPECT_EQ(s.parent.presses[0], (Point{57, 45}));
  EXPECT_EQ(s.parent.presses[1], (Point{70, 109}));
  EXPECT_EQ(s.parent.presses[2], (Point{53, 204}));
  EXPECT_EQ(GetFocus(), edit.Handle()) << "the edit still takes its own press";
}

}  // namespace
