// List boxes: sorting and searching, the three selection modes by mouse
// and keys, owner-drawn rows and scrolling that moves pixels.
#include "ui/ListBox.h"

#include <gtest/gtest.h>

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Item;
using plat_test::Press;
using plat_test::Pump;
using plat_test::RecordingDialog;

// Each test here builds a real dialog that holds a list, drives it with messages or with injected
// input, and then checks texts, selection, notifications or pixels. OneList covers the common
// case: its constructor creates the dialog from a template, finds the list under id 10, adds the
// rows and drops the commands recorded so far. Injected input takes effect when the queue is
// pumped, so a check has to come after Pump or after a helper that pumps. Tests that need owner
// drawing or several lists set up their own DialogScope and RecordingDialog instead.
struct OneList {
  DialogScope scope;
  RecordingDialog d;
  ListBox* lb = nullptr;
  explicit OneList(uint32_t style, int32_t rows = 0) {
    DialogTemplate t = DialogTemplateBuilder("list", 160, 120, kWsPopup | kWsVisible).ListBox(10, 5, 5, 100, 80, style).Build();
    EXPECT_TRUE(d.CreateFromTemplate(t, {}));
    lb = dynamic_cast<ListBox*>(Item(d, 10));
    for (int32_t i = 0; i < rows; ++i) lb->AddString("row " + std::to_string(i));
    Pump();
    // Forgets the notifications of creation and filling, so that SelChanges counts only what the
    // test itself causes.
    d.commands.clear();
  }
  // Holds the modifier down around the whole click: its press is queued before the click and its
  // release after it. The clock step parts this click from the one before, so that two calls in a
  // row are not taken for a double click.
  void ClickRow(int32_t i, uint32_t modifier = 0) {
    Rect r = lb->ItemRect(i);
    if (modifier) InjectKey(int32_t(modifier), true);
    scope.layer.clock.Advance(1000);
    ClickAt(*lb, r.left + 5, r.top + 2);
    if (modifier) InjectKey(int32_t(modifier), false);
    Pump();
  }
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < lb->Count(); ++i)
      if (lb->ItemAt(i)->selected) out.push_back(i);
    return out;
  }
  size_t SelChanges() const {
    size_t n = 0;
    // The comparison adds 0 or 1, so other notification codes of the list leave the count alone.
    for (uint32_t c : d.Codes(10)) n += c == kLbnSelChange;
    return n;
  }
};

TEST(ListBox, SortsFindsAndCopiesTexts) {
  OneList s(kLbsNotify | kLbsSort);
  // The order ignores case, and a shorter text goes before a longer one it begins: "Alpha" before
  // "alphabet", "beta" before "Beta2".
  for (const char* t : {"beta", "Alpha", "gamma", "alphabet", "Beta2"}) s.lb->SendMessage(kLbAddString, 0, LParam(t));
  std::vector<std::string> order;
  for (int32_t i = 0; i < s.lb->Count(); ++i) order.push_back(s.lb->ItemAt(i)->text);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alphabet", "beta", "Beta2", "gamma"}));
  // The search looks at the rows after the start index and compares beginnings without regard to
  // case. A start of -1 therefore includes row 0, 2 begins at "Beta2", and 3 tries rows 4, 0 and 1
  // before it comes to "beta" at 2.
  EXPECT_EQ(s.lb->SendMessage(kLbFindString, WParam(-1), LParam("BET")), 2);
  EXPECT_EQ(s.lb->SendMessage(kLbFindString, 2, LParam("bet")), 3);         // after the start
  EXPECT_EQ(s.lb->SendMessage(kLbFindString, 3, LParam("bet")), 2);         // wraps
  EXPECT_EQ(s.lb->SendMessage(kLbFindStringExact, WParam(-1), LParam("ALPHA")), 0);
  // The exact search needs the whole text, so the beginning of "Alpha" is not enough.
  EXPECT_EQ(s.lb->SendMessage(kLbFindStringExact, WParam(-1), LParam("alp")), kLbErr);
  char buf[16] = {};
  EXPECT_EQ(s.lb->SendMessage(kLbGetTextLen, 4), 5);
  // The returned length leaves out the terminating zero: five for "gamma", while six bytes of the
  // buffer are written.
  EXPECT_EQ(s.lb->SendMessage(kLbGetText, 4, LParam(buf)), 5);
  EXPECT_STREQ(buf, "gamma");
  EXPECT_EQ(s.lb->SendMessage(kLbGetText, 9, LParam(buf)), kLbErr);
  EXPECT_EQ(s.lb->SendMessage(kLbInsertString, 1, LParam("x")), 1);  // no sorting on insert
  // The answer is the number of rows left: five, plus the inserted one, minus this one. The "x"
  // moves up from row 1 to row 0.
  EXPECT_EQ(s.lb->SendMessage(kLbDeleteString, 0), 5);
  EXPECT_EQ(s.lb->ItemAt(0)->text, "x");
  s.lb->SendMessage(kLbSetItemData, 0, 77);
  EXPECT_EQ(s.lb->SendMessage(kLbGetItemData, 0), 77);
}

TEST(ListBox, SelectionModesByMouseAndKeys) {
  {
    SCOPED_TRACE("single");
    OneList s(kLbsNotify, 6);
    s.ClickRow(2);
    EXPECT_EQ(s.lb->SendMessage(kLbGetCurSel), 2);
    Press(kVkDown);
    Press(kVkDown);
    EXPECT_EQ(s.Selected(), std::vector<int32_t>{4});
    Press(kVkHome);
    EXPECT_EQ(s.Selected(), std::vector<int32_t>{0});
    // All rows start with "row", so the search has to begin after the current row 0 to reach row
    // 1.
    Press('R');  // the next row starting with r
    EXPECT_EQ(s.Selected(), std::vector<int32_t>{1});
    // One change for the click, two for Down, one for Home and one for the letter.
    EXPECT_EQ(s.SelChanges(), 5u);
    s.lb->SendMessage(kLbSetCurSel, 5);  // by a program: no notification
    EXPECT_EQ(s.SelChanges(), 5u);
    // Setting the state of one row is for lists with several selections; a single-selection list
    // answers with an error.
    EXPECT_EQ(s.lb->SendMessage(kLbSetSel, 1, 0), kLbErr);
  }
  {
    SCOPED_TRACE("extended");
    OneList s(kLbsNotify | kLbsExtendedSel, 6);
    s.ClickRow(1);
    // The plain click on row 1 set the anchor, so Shift selects from 1 to 4. The Control click
    // then toggles row 2 alone and keeps the rest.
    s.ClickRow(4, kVkShift);
    EXPECT_EQ(s.Selected(), (std::vector<int32_t>{1, 2, 3, 4}));
    s.ClickRow(2, kVkControl);
    EXPECT_EQ(s.Selected(), (std::vector<int32_t>{1, 3, 4}));
    s.ClickRow(0);
    EXPECT_EQ(s.Selected(), std::vector<int32_t>{0});
    // Shift stays down over both presses, so the range grows from the anchor at row 0: first to 1,
    // then to 2.
    InjectKey(kVkShift, true);
    Press(kVkDown);
    Press(kVkDown);
    InjectKey(kVkShift, false);
    Pump();
    EXPECT_EQ(s.Selected(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(s.lb->SendMessage(kLbGetSelCount), 3);
    int32_t items[8] = {};
    // The 8 is the room in the array; the answer is the number of indexes written, here 0, 1 and
    // 2.
    EXPECT_EQ(s.lb->SendMessage(kLbGetSelItems, 8, LParam(items)), 3);
    EXPECT_EQ(items[2], 2);
  }
  {
    SCOPED_TRACE("multiple");
    OneList s(kLbsNotify | kLbsMultipleSel, 6);
    s.ClickRow(1);
    s.ClickRow(3);
    // Each click toggles its row, so the second one on row 1 takes it out again. It also leaves
    // the caret there, which is why Down goes to row 2.
    s.ClickRow(1);
    EXPECT_EQ(s.Selected(), std::vector<int32_t>{3});
    Press(kVkDown);  // the caret moves alone
    EXPECT_EQ(s.lb->CaretIndex(), 2);
    EXPECT_EQ(s.Selected(), std::vector<int32_t>{3});
    Press(kVkSpace);
    EXPECT_EQ(s.Selected(), (std::vector<int32_t>{2, 3}));
    // The range is given backwards, 5 in the low word and 4 in the high one. Rows 4 and 5 are
    // still both added, and the earlier selection stays.
    s.lb->SendMessage(kLbSelItemRange, 1, MakeLParam(5, 4));
    EXPECT_EQ(s.Selected(), (std::vector<int32_t>{2, 3, 4, 5}));
  }
}

TEST(ListBox, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
  DialogScope scope;
  RecordingDialog d;
  std::vector<DrawItemInfo> draws;
  d.handler = [&](uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m == kWmMeasureItem) {
      auto* mi = reinterpret_cast<MeasureItemInfo*>(l);
      // The item data sets the height, so data 0, 5 and 12 give rows of 10, 15 and 22 pixels.
      mi->itemHeight = 10 + int32_t(mi->itemData);
      return 1;
    }
    if (m == kWmDrawItem) {
      DrawItemInfo di = *reinterpret_cast<const DrawItemInfo*>(l);
      // The fill colour carries the selected state into the picture, where the pixel checks at the
      // end read it back.
      di.dc->FillRect(di.item, SolidBrush((di.itemState & kOdsSelected) ? Rgb(200, 0, 0) : Rgb(0, 0, 200)));
      draws.push_back(di);
      return 1;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("od", 160, 120, kWsPopup | kWsVisible)
                                       .ListBox(10, 5, 5, 100, 80, kLbsNotify | kLbsOwnerDrawVariable)
                                       .Build(),
                                   {}));
  auto* lb = dynamic_cast<ListBox*>(Item(d, 10));
  // An owner-drawn list without strings takes the LParam as the item's data and not as a pointer
  // to text.
  for (uintptr_t data : {0u, 5u, 12u}) lb->SendMessage(kLbAddString, 0, LParam(data));
  EXPECT_EQ(lb->ItemRect(1).top, lb->ItemRect(0).top + 10);
  EXPECT_EQ(lb->ItemRect(2).top, lb->ItemRect(1).top + 15);
  EXPECT_EQ(lb->SendMessage(kLbGetItemHeight, 2), 22);
  lb->SendMessage(kLbSetCurSel, 1);
  Pump();
  ASSERT_GE(draws.size(), 3u);
  for (const DrawItemInfo& di : draws) {
    EXPECT_EQ(di.ctlType, kOdtListBox);
    EXPECT_EQ(di.ctlId, 10);
    EXPECT_EQ(di.itemData, uintptr_t(di.itemId == 0 ? 0 : di.itemId == 1 ? 5 : 12));
  }
  auto img = d.Compose();
  auto dc = DeviceContext::CreateMemory();
  dc->SelectBitmap(img);
  Rect r1 = lb->ItemRect(1), r2 = lb->ItemRect(2);
  // The composed picture is in the dialog's coordinates, so the list's own origin has to be added
  // to the row rectangles.
  Point o = d.ScreenToClient(lb->ClientToScreen({0, 0}));
  EXPECT_EQ(dc->GetPixel(o.x + 3, o.y + r1.top + 3), Rgb(200, 0, 0));
  EXPECT_EQ(dc->GetPixel(o.x + 3, o.y + r2.top + 3), Rgb(0, 0, 200));
}

// The picture of a list scrolled by pixels equals a freshly painted one.
TEST(ListBox, ScrollingMovesPixelsAndKeepsThePicture) {
  OneList s(kLbsNotify | kWsVScroll, 40);
  int32_t rows = s.lb->VisibleRows();
  ASSERT_GT(rows, 2);
  auto snapshot = [&](ListBox& lb) {
    Pump();
    auto img = lb.GetTopLevel()->Compose();
    auto dc = DeviceContext::CreateMemory();
    dc->SelectBitmap(img);
    Point o = lb.GetTopLevel()->ScreenToClient(lb.ClientToScreen({0, 0}));
    std::vector<ColorRef> px;
    Rect a = lb.RowArea();
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x) px.push_back(dc->GetPixel(o.x + x, o.y + y));
    return px;
  };
  // The result is dropped on purpose: this call paints the list once, so that the scrolling below
  // has pixels to move.
  snapshot(*s.lb);
  // Two rows by the scroll bar's arrow, one by the wheel, then keys.
  ScrollBar* bar = nullptr;
  for (WindowHandle h : s.lb->Children()) bar = dynamic_cast<ScrollBar*>(Window::FromHandle(h));
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->IsShown());
  ClickAt(*bar, 3, bar->DownArrowRect().top + 3);
  s.scope.layer.clock.Advance(1000);
  ClickAt(*bar, 3, bar->DownArrowRect().top + 3);
  EXPECT_EQ(s.lb->TopIndex(), 2);
  // One notch toward the user moves three rows, from 2 to 5.
  InjectMouseWheel(s.lb->ClientToScreen({5, 5}), -kWheelDelta);
  Pump();
  EXPECT_EQ(s.lb->TopIndex(), 5);
  std::vector<ColorRef> scrolled = snapshot(*s.lb);
  OneList fresh(kLbsNotify | kWsVScroll, 40);
  // This list goes straight to row 5 and is invalidated whole, so its picture owes nothing to
  // moved pixels.
  fresh.lb->SetTopIndex(5);
  fresh.lb->InvalidateRect(nullptr, true);
  EXPECT_EQ(scrolled, snapshot(*fresh.lb));
  // The caret stays in view.
  SetFocus(s.lb->Handle());
  Press(kVkEnd);
  // End puts the caret on row 39, and the last full page starts at 40 less the visible rows. The
  // bar must report the same position, with the visible rows as its page.
  EXPECT_EQ(s.lb->TopIndex(), 40 - rows);
  ScrollInfo si;
  bar->GetScrollInfo(&si);
  EXPECT_EQ(si.pos, 40 - rows);
  EXPECT_EQ(si.page, uint32_t(rows));
}

}  // namespace

#include "ui/CheckListBox.h"
#include "ui/tests/GoldenImage.h"

namespace {

TEST(ListBox, ListsAndCheckListsMatchTheirGolden) {
  DialogScope s;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("lists", 200, 90, kWsPopup | kWsVisible)
                                       .ListBox(11, 5, 5, 60, 40, kLbsNotify | kWsVScroll)
                                       .ListBox(12, 70, 5, 60, 40, kLbsNotify | kLbsExtendedSel)
                                       .Control("CheckListBox", 13, "", 135, 5, 60, 40, kWsVisible | kWsBorder | kLbsNotify)
                                       .ListBox(14, 5, 50, 60, 30, kLbsNotify | kWsDisabled)
                                       .Build(),
                                   {}));
  for (int32_t id : {11, 12, 14})
    for (int i = 0; i < 8; ++i) Item(d, id)->SendMessage(kLbAddString, 0, LParam(("行 " + std::to_string(i)).c_str()));
  auto* cl = dynamic_cast<CheckListBox*>(d.Control(13));
  // The third state has to be allowed before row 2 can be made indeterminate.
  cl->SetCheckStyle(kBsAuto3State);
  for (const char* t : {"未", "済", "混在", "無効"}) cl->AddString(t);
  cl->SetCheck(1, kBstChecked);
  cl->SetCheck(2, kBstIndeterminate);
  cl->Enable(3, false);
  Item(d, 11)->SendMessage(kLbSetCurSel, 6);
  Item(d, 12)->SendMessage(kLbSelItemRange, 1, MakeLParam(1, 3));
  Item(d, 14)->SendMessage(kLbSetCurSel, 0);
  Press(kVkTab);
  // Sets the focus outright, so that the picture does not depend on where Tab took it.
  SetFocus(d.GetDlgItem(12));
  auto img = plat_test::Picture(d);
  ASSERT_TRUE(img);
  EXPECT_EQ(plat_test::CompareWithGolden("ListBox", *img), "");
}

}  // namespace
