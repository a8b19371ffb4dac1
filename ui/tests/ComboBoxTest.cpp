// Combo boxes: the dropped list as an unmanaged popup with the capture,
// its notifications in order, keys and the wheel, the parent's colours for
// the list, the edit of a drop-down.
#include "ui/ComboBox.h"

#include <gtest/gtest.h>

#include "ui/ControlDrawing.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::PressWith;
using plat_test::Pump;
using plat_test::RecordingDialog;
using plat_test::Type;

struct Combo {
  DialogScope scope;
  RecordingDialog d;
  ComboBox* cb = nullptr;
  explicit Combo(uint32_t kind = kCbsDropDownList) {
    d.watch = {kWmCtlColorListBox};
    EXPECT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("combo", 200, 150, kWsPopup | kWsVisible)
                                         .ComboBox(1051, 10, 10, 80, 100, kind)
                                         .Edit(20, 10, 120, 50, 12)
                                         .Build(),
                                     {}));
    cb = dynamic_cast<ComboBox*>(d.Control(1051));
    for (const char* t : {"+1.0", "+2/3", "+1/2", "+1/3", "0", "-1/3"}) cb->SendMessage(kCbAddString, 0, LParam(t));
    cb->SendMessage(kCbSetCurSel, 4);
    Pump();
    d.commands.clear();
  }
  std::vector<uint32_t> Codes() const { return d.Codes(1051); }
  Point RowOnScreen(int32_t i) {
    Rect r = cb->List()->ItemRect(i);
    return cb->List()->ClientToScreen({r.left + 5, r.top + 2});
  }
  void ClickButton() {
    Rect b = cb->ButtonRect();
    scope.layer.clock.Advance(1000);
    ClickAt(*cb, b.left + 3, b.top + 3);
  }
};

TEST(ComboBox, PopupSelectionGivesSelChangeThenCloseUp) {
  Combo c;
  c.ClickButton();
  EXPECT_TRUE(c.cb->IsDropped());
  EXPECT_EQ(c.cb->SendMessage(kCbGetDroppedState), 1);
  ListBox* list = c.cb->List();
  // An unmanaged popup that never takes the activation; the combo keeps
  // the pointer.
  EXPECT_TRUE(list->IsVisible());
  EXPECT_FALSE(list->IsChild());
  EXPECT_NE(list->Style() & kWsCaption, kWsCaption);
  EXPECT_TRUE(list->ExStyle() & kWsExNoActivate);
  EXPECT_EQ(GetCapture(), c.cb->Handle());
  EXPECT_EQ(GetActiveWindow(), c.d.Handle());
  EXPECT_EQ(list->GetWindowRect().top, c.cb->GetWindowRect().bottom);
  EXPECT_EQ(c.Codes(), std::vector<uint32_t>{kCbnDropDown});
  // Its rows paint with the colours of the combo's parent, asked for the list.
  bool asked = false;
  for (const auto& s : c.d.seen) asked = asked || ControlOfLParam(s.l) == list->Handle();
  EXPECT_TRUE(asked);
  InjectMouseMove(c.RowOnScreen(1));
  Pump();
  EXPECT_EQ(list->CurSel(), 1);           // highlighted only
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 4);
  InjectMouseMove(c.RowOnScreen(2));
  InjectMouseButton(c.RowOnScreen(2), kVkLButton, true);
  InjectMouseButton(c.RowOnScreen(2), kVkLButton, false);
  Pump();
  EXPECT_FALSE(c.cb->IsDropped());
  EXPECT_FALSE(list->IsVisible());
  EXPECT_FALSE(GetCapture());
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 2);
  EXPECT_EQ(c.Codes(), (std::vector<uint32_t>{kCbnDropDown, kCbnSelChange, kCbnSelEndOk, kCbnCloseUp}));
  char buf[16] = {};
  EXPECT_EQ(c.cb->SendMessage(kCbGetLbText, 2, LParam(buf)), 4);
  EXPECT_STREQ(buf, "+1/2");
  EXPECT_EQ(c.cb->Text(), "");  // the window text is asked by message
  EXPECT_EQ(c.cb->SendMessage(kWmGetText, 16, LParam(buf)), 4);
}

TEST(ComboBox, EscapeAndAPressOutsideCancel) {
  Combo c;
  SetFocus(c.cb->Handle());
  c.ClickButton();
  Press(kVkDown);  // moves the selection while down
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 5);
  Press(kVkEscape);
  EXPECT_FALSE(c.cb->IsDropped());
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 4);  // back as before the drop
  EXPECT_EQ(c.Codes(), (std::vector<uint32_t>{kCbnDropDown, kCbnSelChange, kCbnSelEndCancel, kCbnSelChange, kCbnCloseUp}));
  EXPECT_TRUE(c.d.IsShown());  // Escape did not reach the dialog
  c.d.commands.clear();
  c.ClickButton();
  Point far = c.d.ClientToScreen({190, 140});
  InjectMouseMove(far);
  InjectMouseButton(far, kVkLButton, true);
  InjectMouseButton(far, kVkLButton, false);
  Pump();
  EXPECT_FALSE(c.cb->IsDropped());
  EXPECT_EQ(c.Codes(), (std::vector<uint32_t>{kCbnDropDown, kCbnSelEndCancel, kCbnCloseUp}));
  // Enter while down takes the row the keys chose.
  c.d.commands.clear();
  SetFocus(c.cb->Handle());
  PressWith(kVkMenu, kVkDown);
  EXPECT_TRUE(c.cb->IsDropped());
  Press(kVkUp);
  Press(kVkReturn);
  EXPECT_FALSE(c.cb->IsDropped());
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 3);
  EXPECT_EQ(c.Codes(), (std::vector<uint32_t>{kCbnDropDown, kCbnSelChange, kCbnSelEndOk, kCbnCloseUp}));
  EXPECT_TRUE(c.d.Clicks().empty());  // Enter did not press OK
}

// The dropped list's keys, from the list's row 4 of the six, in a list
// and a drop-down (whose edit hands them on): a line, a page (the rows in
// view but one, at most to an end), the first and the last item; each
// choice shows at once and Enter keeps it.
TEST(ComboBox, TheDroppedListTakesLinesPagesAndItsEnds) {
  struct Case {
    uint32_t kind;
    std::vector<int32_t> keys;
    int32_t chosen;
  };
  const Case cases[] = {
      {kCbsDropDownList, {kVkHome}, 0},        {kCbsDropDownList, {kVkEnd}, 5},
      {kCbsDropDownList, {kVkEnd, kVkHome}, 0}, {kCbsDropDownList, {kVkPrior}, 0},
      {kCbsDropDownList, {kVkHome, kVkNext}, 5}, {kCbsDropDownList, {kVkUp}, 3},
      {kCbsDropDown, {kVkEnd}, 5},             {kCbsDropDown, {kVkHome}, 0},
      {kCbsDropDown, {kVkHome, kVkNext}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.kind) + " keys " + std::to_string(k.keys.size()) + " to " +
                 std::to_string(k.chosen));
    Combo c(k.kind);
    SetFocus(c.cb->Handle());
    PressWith(kVkMenu, kVkDown);
    ASSERT_TRUE(c.cb->IsDropped());
    // Every row in view: a page reaches the end.
    ASSERT_GE(c.cb->List()->VisibleRows(), 6);
    for (int32_t key : k.keys) Press(key);
    EXPECT_TRUE(c.cb->IsDropped());
    EXPECT_EQ(c.cb->List()->CurSel(), k.chosen);
    EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), k.chosen);
    Press(kVkReturn);
    EXPECT_FALSE(c.cb->IsDropped());
    EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), k.chosen);
    if (Edit* e = c.cb->EditControl()) {
      char text[16] = {};
      c.cb->SendMessage(kCbGetLbText, WParam(k.chosen), LParam(text));
      EXPECT_EQ(e->Text(), text);
    }
  }
}

// A dropped list shows as many rows as the template's height holds lines
// of the dialog's font (8 dialog units a line), its rows as tall as they
// need: all four of a 36-unit and of a 64-unit list, two of six in 20
// units (the list scrolls to the others).
TEST(ComboBox, TheDroppedListShowsTheLinesItsTemplateGives) {
  const struct {
    int32_t height, count, rows;
  } cases[] = {{36, 4, 4}, {64, 4, 4}, {20, 6, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.height) + " units, " + std::to_string(k.count) + " rows");
    DialogScope scope;
    RecordingDialog d;
    ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("combo", 200, 150, kWsPopup | kWsVisible)
                                         .ComboBox(1051, 10, 10, 80, k.height, kCbsDropDownList | kWsVScroll)
                                         .Build(),
                                     {}));
    auto* cb = dynamic_cast<ComboBox*>(d.Control(1051));
    ASSERT_NE(cb, nullptr);
    for (int32_t i = 0; i < k.count; ++i) cb->SendMessage(kCbAddString, 0, LParam(("row " + std::to_string(i)).c_str()));
    cb->ShowDropDown(true);
    Pump();
    const int32_t rowH = int32_t(cb->List()->SendMessage(kLbGetItemHeight, 0));
    EXPECT_EQ(cb->List()->VisibleRows(), k.rows);
    EXPECT_EQ(cb->List()->GetWindowRect().Height(), k.rows * rowH + 2);
    cb->ShowDropDown(false);
  }
}

TEST(ComboBox, WheelAndKeysOnTheClosedCombo) {
  Combo c;
  SetFocus(c.cb->Handle());
  InjectMouseWheel(c.cb->ClientToScreen({5, 5}), kWheelDelta);
  Pump();
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 3);
  InjectMouseWheel(c.cb->ClientToScreen({5, 5}), -2 * kWheelDelta);
  Pump();
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 5);
  Press(kVkHome);
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 0);
  Press(kVkHome);  // no change, no notification
  Press('0');
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 4);
  EXPECT_EQ(c.Codes(), std::vector<uint32_t>(4, kCbnSelChange));
  EXPECT_EQ(c.cb->SendMessage(kCbFindStringExact, WParam(-1), LParam("+1/3")), 3);
  EXPECT_EQ(c.cb->SendMessage(kCbFindString, WParam(-1), LParam("-")), 5);
  EXPECT_EQ(c.cb->SendMessage(kCbSetItemHeight, 0, 20), 0);
  EXPECT_EQ(c.cb->SendMessage(kCbGetItemHeight, 0), 20);
  EXPECT_EQ(c.cb->SendMessage(kCbSetCurSel, 99), kCbErr);
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), -1);
}

TEST(ComboBox, DropDownEditReportsItsChanges) {
  Combo c(kCbsDropDown);
  Edit* e = c.cb->EditControl();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Text(), "0");
  SetFocus(c.cb->Handle());
  EXPECT_EQ(GetFocus(), e->Handle());
  e->SendMessage(kEmSetSel, 0, -1);
  Type("x");
  EXPECT_EQ(e->Text(), "x");
  std::vector<uint32_t> codes = c.Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), kCbnEditUpdate), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), kCbnEditChange), codes.end());
  Press(kVkDown);  // the list keys reach the combo from its edit
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), 5);
  EXPECT_EQ(e->Text(), "-1/3");
  // A text that is no row stays through a drop that keys moved and Escape
  // cancelled.
  c.cb->SendMessage(kCbSetCurSel, WParam(-1));
  c.cb->SendMessage(kWmSetText, 0, LParam("+0.7"));
  PressWith(kVkMenu, kVkDown);
  ASSERT_TRUE(c.cb->IsDropped());
  Press(kVkHome);
  EXPECT_EQ(e->Text(), "+1.0");
  Press(kVkEscape);
  EXPECT_FALSE(c.cb->IsDropped());
  EXPECT_EQ(c.cb->SendMessage(kCbGetCurSel), -1);
  EXPECT_EQ(e->Text(), "+0.7");
}

}  // namespace

#include "ui/tests/GoldenImage.h"

namespace {

TEST(ComboBox, ClosedAndDroppedMatchTheirGoldens) {
  Combo c;
  SetFocus(c.cb->Handle());
  auto img = plat_test::Picture(c.d);
  ASSERT_TRUE(img);
  EXPECT_EQ(plat_test::CompareWithGolden("ComboBox", *img), "");
  c.ClickButton();
  InjectMouseMove(c.RowOnScreen(1));
  auto list = plat_test::Picture(*c.cb->List());
  ASSERT_TRUE(list);
  EXPECT_EQ(plat_test::CompareWithGolden("ComboBoxList", *list), "");
}

}  // namespace

namespace {

// A drop-down list asked for more rows than the screen holds is cut to
// the room below its field (the list scrolls to the others) and its last
// row is reached by the keys, scrolled into view.
TEST(ComboBox, ATallListStaysOnTheScreen) {
  DialogScope scope;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("combo", 200, 1500, kWsPopup | kWsVisible)
                                       .ComboBox(1051, 10, 10, 80, 1400, kCbsDropDownList)
                                       .Build(),
                                   {}));
  auto* cb = dynamic_cast<ComboBox*>(d.Control(1051));
  ASSERT_NE(cb, nullptr);
  for (int32_t i = 0; i < 300; ++i) cb->SendMessage(kCbAddString, 0, LParam(("row " + std::to_string(i)).c_str()));
  SetFocus(cb->Handle());
  cb->ShowDropDown(true);
  Pump();
  const Rect list = cb->List()->GetWindowRect();
  EXPECT_EQ(list.top, cb->GetWindowRect().bottom);
  EXPECT_LE(list.bottom, GetSystemMetrics(kSmCyScreen));
  EXPECT_GT(list.Height(), GetSystemMetrics(kSmCyScreen) / 2);
  for (int32_t i = 0; i < 300; ++i) Press(kVkDown);
  const Rect last = cb->List()->ItemRect(299), shown = cb->List()->GetClientRect();
  EXPECT_TRUE(last.top >= shown.top && last.bottom <= shown.bottom) << last.top << " " << last.bottom;
  Press(kVkReturn);
  EXPECT_FALSE(cb->IsDropped());
  EXPECT_EQ(cb->CurSel(), 299);
}

}  // namespace
