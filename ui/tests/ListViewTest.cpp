// List views: display callbacks asked only for painted cells and kept
// with LVIF_DI_SETITEM, long callback texts cut, the Shift and Control
// selection sequences, label editing, sorting and searching, custom and
// owner drawing, the four modes' geometry and input, the notifications,
// and golden pictures of report and icon rows.
#include "ui/ListView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::Press;
using plat_test::PressWith;
using plat_test::Pump;

// The tests put a real list view into a recording parent window, drive it by calls or injected
// input, and compare what the parent was told and what was painted. ListParent notes the
// notifications as they arrive and answers them through optional handlers and fixed answers that a
// test sets beforehand. OneList ties together the test layer with its clock, the parent and the
// list, and turns clicks on items into mouse input at screen points, pumping the queue after each
// step. The recordings only grow, so a test clears them just before the step it looks at. Picture
// makes the list paint, which is what brings up the display callbacks and the drawing stages.
struct Request {
  int32_t item, subItem;
  uint32_t mask;
};

// The list's parent: records the notifications and answers what a test
// asks it to.
class ListParent : public Window {
public:
  // Codes in order of arrival, custom draw left out: it returns before this list is filled and
  // goes to stages instead.
  std::vector<uint32_t> codes;
  std::vector<std::string> changes;  // LVN_ITEMCHANGED as "item:old>new"
  std::vector<Request> requests;     // LVN_GETDISPINFO
  // Whole records, kept only for clicks, drags, column clicks and deleted items.
  std::vector<ListViewNotify> notices;
  std::vector<std::optional<std::string>> endTexts;
  std::vector<uint32_t> stages;
  // Each of these handlers may stay empty; the message then gets a plain default answer or goes to
  // the base window.
  std::function<void(LvDispInfo&)> dispInfo;
  std::function<LResult(CustomDrawRecord&)> customDraw;
  std::function<LResult(const ListViewNotify&)> changing;
  std::function<void(DrawItemInfo&)> drawItem;
  // Zero means that the parent does not answer the measuring, and the list keeps its own row
  // height.
  int32_t measuredHeight = 0;
  // A nonzero answer here refuses the editing, whereas a nonzero endEditAnswer accepts the new
  // text.
  LResult beginEditAnswer = 0;
  LResult endEditAnswer = 1;
  // A nonzero answer declines the notices for the single items when all are deleted.
  LResult deleteAllAnswer = 0;

  std::vector<uint32_t> Only(uint32_t code) const {
    std::vector<uint32_t> out;
    for (uint32_t c : codes)
      if (c == code) out.push_back(c);
    return out;
  }

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmMeasureItem && measuredHeight) {
      reinterpret_cast<MeasureItemInfo*>(l)->itemHeight = measuredHeight;
      return 1;
    }
    if (m == kWmDrawItem && drawItem) {
      drawItem(*reinterpret_cast<DrawItemInfo*>(l));
      return 1;
    }
    if (m != kWmNotify) return Window::WindowProc(m, w, l);
    auto* h = reinterpret_cast<NotifyHeader*>(l);
    if (h->code == kNmCustomDraw) {
      auto& cd = *reinterpret_cast<CustomDrawRecord*>(l);
      // The stage is noted before the handler runs, so a stage the handler does nothing with is
      // recorded as well.
      stages.push_back(cd.drawStage);
      return customDraw ? customDraw(cd) : 0;
    }
    codes.push_back(h->code);
    switch (h->code) {
      case kLvnGetDispInfo: {
        auto& di = *reinterpret_cast<LvDispInfo*>(l);
        // Noted before the handler runs, because handlers add kLvifDiSetItem to the mask and the
        // record must show what the list asked for.
        requests.push_back(Request{di.item.item, di.item.subItem, di.item.mask});
        if (dispInfo) dispInfo(di);
        return 0;
      }
      case kLvnItemChanging: {
        auto& n = *reinterpret_cast<ListViewNotify*>(l);
        // A nonzero answer refuses the change.
        return changing ? changing(n) : 0;
      }
      case kLvnItemChanged: {
        auto& n = *reinterpret_cast<ListViewNotify*>(l);
        // For example "1:3>1" says that item 1 was focused and selected and is now only focused.
        changes.push_back(std::to_string(n.item) + ":" + std::to_string(n.oldState) + ">" + std::to_string(n.newState));
        return 0;
      }
      case kLvnBeginLabelEdit: return beginEditAnswer;
      case kLvnEndLabelEdit: {
        auto& di = *reinterpret_cast<LvDispInfo*>(l);
        // A cancelled edit brings a null text. It is kept as nullopt, apart from an edit that
        // ended with an empty text.
        endTexts.push_back(di.item.text ? std::optional<std::string>(di.item.text) : std::nullopt);
        return endEditAnswer;
      }
      case kLvnDeleteAllItems: return deleteAllAnswer;
      case kLvnColumnClick:
      case kLvnDeleteItem:
      case kLvnBeginDrag:
      case kLvnBeginRDrag:
      case kNmClick:
      case kNmDblClk:
      case kNmRClick:
        notices.push_back(*reinterpret_cast<ListViewNotify*>(l));
        return 0;
      default: return 0;
    }
  }
};

// Members are destroyed in reverse order, so the list goes first, while its parent and the layer
// are still there. Keep this order when adding members.
struct OneList {
  plat_test::DialogScope scope;
  ListParent parent;
  ListView lv;
  explicit OneList(uint32_t style, int32_t w = 240, int32_t h = 160) {
    // The parent stands away from the screen's corner, so client and screen coordinates differ and
    // points have to be converted.
    EXPECT_TRUE(parent.Create(0, "parent", kWsPopup | kWsVisible, Rect{40, 30, 40 + w, 30 + h}, {}));
    EXPECT_TRUE(lv.Create(0, "", kWsChild | kWsVisible | style, Rect{0, 0, w, h}, parent.Handle(), 7));
    Pump();
  }
  void Columns(std::initializer_list<std::pair<const char*, int32_t>> cols) {
    int32_t i = 0;
    for (auto [text, width] : cols) {
      LvColumn c;
      c.mask = kLvcfText | kLvcfWidth | kLvcfFormat;
      c.text = text;
      c.width = width;
      // Only the third column is right-aligned, which gives the pictures one column of each kind
      // to compare.
      c.format = i == 2 ? kLvcfmtRight : kLvcfmtLeft;
      lv.InsertColumn(i++, c);
    }
  }
  void Texts(int32_t n) {
    // The last argument makes the item's lParam its first index, so a test can tell the item again
    // after others were deleted.
    for (int32_t i = 0; i < n; ++i) lv.InsertItem(i, "item " + std::to_string(i), 0, i);
  }
  std::shared_ptr<Bitmap> Picture() { return plat_test::Picture(parent); }
  void Click(int32_t item, int32_t modifier = 0, bool right = false) {
    Rect r;
    lv.GetItemRect(item, &r, kLvirLabel);
    // Three pixels into the label and halfway down the row, so the point falls on the label and
    // not on the icon.
    At(r.left + 3, (r.top + r.bottom) / 2, modifier, right);
  }
  // modifier: a key held during the click, kVkShift + 1000 for Shift and Control.
  void At(int32_t x, int32_t y, int32_t modifier = 0, bool right = false) {
    // Moves the clock on, so that this click does not pair up with the one before into a double
    // click.
    scope.layer.clock.Advance(1000);
    Hold(modifier, true);
    Point p = lv.ClientToScreen({x, y});
    InjectMouseMove(p);
    InjectMouseButton(p, right ? kVkRButton : kVkLButton, true);
    // Press and release are pumped apart, so the list has dealt with the press before the button
    // comes up. The modifier is let go only after both.
    Pump();
    InjectMouseButton(p, right ? kVkRButton : kVkLButton, false);
    Pump();
    Hold(modifier, false);
    Pump();
  }
  static void Hold(int32_t modifier, bool down) {
    // One integer can name only one key, so this value outside the key codes stands for the pair.
    // Zero holds nothing.
    if (modifier == kVkShift + 1000) {
      InjectKey(kVkShift, down);
      InjectKey(kVkControl, down);
    } else if (modifier) {
      InjectKey(modifier, down);
    }
  }
};

TEST(ListView, AsksCallbacksOnlyForPaintedCellsAndKeepsSetItemAnswers) {
  OneList s(kLvsReport, 260, 200);
  s.Columns({{"name", 90}, {"size", 70}, {"date", 80}});
  auto small = ImageList::Create(16, 16, kIlcColor32 | kIlcMask, 1, 1);
  small->Add(*Bitmap::CreateCompatible(16, 16), nullptr);
  s.lv.SetImageList(small.get(), kLvsilSmall);
  for (int32_t i = 0; i < 10000; ++i) {
    LvItem it;
    it.mask = kLvifText | kLvifImage | kLvifParam;
    it.item = i;
    it.text = kTextCallback;
    it.image = kImageCallback;
    it.lParam = i;
    // The text and the image are both left to the parent, and the sub-item texts follow below, so
    // each cell has to be asked for when it is painted.
    s.lv.InsertItem(it);
    s.lv.SetItemText(i, 1, kTextCallback);
    s.lv.SetItemText(i, 2, kTextCallback);
  }
  // Names, sizes and images are kept; dates are worked out at each paint.
  s.parent.dispInfo = [](LvDispInfo& di) {
    if (di.item.mask & kLvifText) {
      std::string t = "r" + std::to_string(di.item.item) + "c" + std::to_string(di.item.subItem);
      CopyCallbackText(di.item.text, di.item.textMax, t);
      // Adding this flag hands the text over to the list for keeping. Column 2 goes without it, so
      // its text is asked for again at the next paint.
      if (di.item.subItem != 2) di.item.mask |= kLvifDiSetItem;
    }
    if (di.item.mask & kLvifImage) {
      di.item.image = 0;
      di.item.mask |= kLvifDiSetItem;
    }
  };
  EXPECT_TRUE(s.parent.requests.empty());  // inserting asks nothing
  s.Picture();
  // Counts the rows that fit whole. Their indexes run from 0 to rows - 1, so the row cut off by
  // the bottom edge has the index rows.
  const int32_t rows = s.lv.GetCountPerPage();
  ASSERT_GT(rows, 3);
  auto tally = [&](int32_t* maxItem) {
    std::map<std::tuple<int32_t, int32_t, uint32_t>, int32_t> n;
    *maxItem = -1;
    for (const Request& r : s.parent.requests) {
      // The mask is part of the key, so a text and an image asked for in one request would not
      // match the counts expected below.
      ++n[{r.item, r.subItem, r.mask}];
      *maxItem = std::max(*maxItem, r.item);
    }
    return n;
  };
  int32_t maxItem = 0;
  auto first = tally(&maxItem);
  EXPECT_LE(maxItem, rows);  // the visible rows and the partly visible one
  for (int32_t i = 0; i < rows; ++i) {
    // Exactly one request per cell, with the text and the image asked for separately.
    EXPECT_EQ((first[{i, 0, kLvifText}]), 1) << i;
    EXPECT_EQ((first[{i, 1, kLvifText}]), 1) << i;
    EXPECT_EQ((first[{i, 2, kLvifText}]), 1) << i;
    EXPECT_EQ((first[{i, 0, kLvifImage}]), 1) << i;
  }
  EXPECT_EQ(s.lv.GetItemText(3, 1), "r3c1");
  // A full repaint asks again only for the cells that were not kept.
  s.parent.requests.clear();
  // Everything is painted again, yet columns 0 and 1 and the images come from what the list kept.
  // Only column 2 should ask, at least once per full row.
  s.lv.InvalidateRect(nullptr, true);
  s.Picture();
  for (const Request& r : s.parent.requests) EXPECT_EQ(r.subItem, 2) << "item " << r.item << " mask " << r.mask;
  EXPECT_GE(s.parent.requests.size(), size_t(rows));
  // Scrolling by one row moves the pixels: only the row coming into view is asked for.
  s.parent.requests.clear();
  // Rows up to the cut-off one were painted before. After one row of scrolling that row moves up
  // and the next begins to show, so a request below the index rows would mean that moved pixels
  // were painted again.
  s.lv.Scroll(0, s.lv.RowHeight());
  EXPECT_EQ(s.lv.GetTopIndex(), 1);
  s.Picture();
  std::set<int32_t> asked;
  for (const Request& r : s.parent.requests) asked.insert(r.item);
  for (int32_t i : asked) EXPECT_GE(i, rows) << "row " << i << " was painted again";
  // Without this, the loop above would pass even if nothing had been asked at all.
  EXPECT_FALSE(asked.empty());
}

TEST(ListView, OwnerDataAsksForEveryPaintedCellEachTime) {
  OneList s(kLvsReport | kLvsOwnerData, 240, 160);
  s.Columns({{"name", 120}, {"size", 80}});
  s.parent.dispInfo = [](LvDispInfo& di) {
    if (di.item.mask & kLvifText) CopyCallbackText(di.item.text, di.item.textMax, "v" + std::to_string(di.item.item));
    di.item.mask |= kLvifDiSetItem;  // not kept for owner data
  };
  s.lv.SetItemCount(100000);
  EXPECT_EQ(s.lv.GetItemCount(), 100000);
  // With owner data the items exist only as a count, so there is nothing to insert into.
  EXPECT_EQ(s.lv.InsertItem(0, "refused"), -1);
  s.Picture();
  const size_t once = s.parent.requests.size();
  const int32_t rows = s.lv.GetCountPerPage();
  EXPECT_EQ(once, size_t(2 * (rows + 1)));  // two columns of the visible and the part-visible rows
  s.lv.InvalidateRect(nullptr, true);
  s.Picture();
  // The requests were not cleared, so a second paint as large as the first doubles the total.
  EXPECT_EQ(s.parent.requests.size(), 2 * once);
  // Reading a text asks the parent too, even for an item far outside the view.
  EXPECT_EQ(s.lv.GetItemText(99999, 1), "v99999");
  // States stay with the list; a smaller count drops the ones beyond it.
  s.Click(2);
  EXPECT_EQ(s.lv.GetItemState(2, kLvisSelected | kLvisFocused), kLvisSelected | kLvisFocused);
  s.lv.SetItemCount(2);
  // A count of 2 leaves items 0 and 1, so the focus on item 2 is gone.
  EXPECT_EQ(s.lv.FocusedItem(), -1);
  EXPECT_EQ(s.lv.GetItemCount(), 2);
}

TEST(ListView, CutsCallbackTextsLongerThanTheBuffer) {
  // Static, so that the handlers without a capture can use it.
  static const std::string longAscii(1000, 'a');
  std::string longJapanese;
  for (int32_t i = 0; i < 400; ++i) longJapanese += "あ";  // three bytes each
  struct Case {
    const char* name;
    std::function<void(LvDispInfo&)> answer;
    size_t want;
  };
  // The longest text kept is 259 bytes. Of the three-byte characters 86 fit, which makes 258; one
  // more would end at 261, and a cut at 259 would split it.
  const std::vector<Case> cases = {
      {"points to a longer text", [](LvDispInfo& di) { di.item.text = const_cast<char*>(longAscii.c_str()); }, 259},
      {"points to a longer multibyte text", [&](LvDispInfo& di) { di.item.text = longJapanese.data(); }, 258},
      {"fills the buffer without a zero",
       [](LvDispInfo& di) { std::memset(di.item.text, 'x', size_t(di.item.textMax)); }, 259},
      {"copies with the bounded helper",
       [](LvDispInfo& di) { CopyCallbackText(di.item.text, di.item.textMax, longAscii); }, 259},
      {"claims a larger buffer",
       [](LvDispInfo& di) {
         // The handler writes over the size it was given, but the list has to go by its own limit:
         // the result is still 259 bytes.
         di.item.textMax = 100000;
         di.item.text = const_cast<char*>(longAscii.c_str());
       },
       259},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneList s(kLvsReport);
    s.Columns({{"name", 200}});
    s.parent.dispInfo = [&](LvDispInfo& di) {
      c.answer(di);
      // Has the list keep each answer, so that the text read back below is the stored one and not
      // the shortened one on the screen.
      di.item.mask |= kLvifDiSetItem;
    };
    LvItem it;
    it.mask = kLvifText;
    it.text = kTextCallback;
    s.lv.InsertItem(it);
    s.Picture();  // painting cuts it with "..."
    std::string kept = s.lv.GetItemText(0, 0);
    EXPECT_EQ(kept.size(), c.want);
    EXPECT_EQ(DecodeUtf8(kept).find(U'\uFFFD'), std::u32string::npos);  // cut at a whole character
    // A caller's small buffer gets what fits and a zero, nothing past it.
    char small[12];
    // The filler shows where writing stopped. With a size of 8 the list may touch bytes 0 to 7, so
    // byte 8 must still hold its mark.
    std::memset(small, '#', sizeof small);
    LvItem get;
    get.mask = kLvifText;
    get.text = small;
    get.textMax = 8;
    ASSERT_TRUE(s.lv.GetItem(&get));
    // Seven bytes and the zero fill the eight. Of the three-byte text only two characters fit, as
    // a third would need nine bytes.
    EXPECT_EQ(std::strlen(small), c.want == 258 ? 6u : 7u);  // two whole three-byte characters
    EXPECT_EQ(small[8], '#');
  }
}

TEST(ListView, ShiftAndControlClicksGiveTheItemChangedSequence) {
  // Item states: 1 focused, 2 selected. Each case starts with a plain click
  // on item 1, makes its clicks, and lists the changes of its last one.
  constexpr int32_t kShift = kVkShift, kCtrl = kVkControl, kBoth = kVkShift + 1000, kEmpty = -1;
  struct Click {
    int32_t item;
    int32_t modifier;
  };
  struct Case {
    const char* name;
    uint32_t style;
    std::vector<Click> clicks;
    std::vector<std::string> changes;
  };
  // The order inside a change list matters. In the plain click item 1 first loses its selection (3
  // to 1), then the focus (1 to 0), and only then does item 3 gain both. With Shift the rows in
  // between are selected first, and the clicked item comes last. A Control click moves the anchor
  // as well, so a later Shift click counts from there.
  const std::vector<Case> cases = {
      {"plain click", 0, {{3, 0}}, {"1:3>1", "1:1>0", "3:0>3"}},
      {"shift click", 0, {{4, kShift}}, {"2:0>2", "3:0>2", "1:3>2", "4:0>3"}},
      {"control click", 0, {{3, kCtrl}}, {"1:3>2", "3:0>3"}},
      {"control click on the selected item", 0, {{1, kCtrl}}, {"1:3>1"}},
      {"shift click after a control click moves the anchor", 0, {{4, kCtrl}, {2, kShift}},
       {"1:2>0", "3:0>2", "4:3>2", "2:0>3"}},
      {"shift and control add a range", 0, {{3, kCtrl}, {5, kBoth}}, {"4:0>2", "3:3>2", "5:0>3"}},
      {"plain click on one of several selected", 0, {{3, kShift}, {2, 0}}, {"1:2>0", "3:3>1", "3:1>0", "2:2>3"}},
      {"click on no item", 0, {{kEmpty, 0}}, {"1:3>1"}},
      {"control click in single selection", kLvsSingleSel, {{3, kCtrl}}, {"1:3>1", "1:1>0", "3:0>3"}},
      {"shift click in single selection", kLvsSingleSel, {{4, kShift}}, {"1:3>1", "1:1>0", "4:0>3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneList s(kLvsReport | c.style, 240, 200);
    s.Columns({{"name", 120}});
    s.Texts(6);
    s.Picture();
    s.Click(1);
    for (const Click& k : c.clicks) {
      // Cleared before each click, so that only the last one is compared.
      s.parent.changes.clear();
      // A point below the last of the six rows.
      if (k.item == kEmpty) s.At(60, 190, k.modifier);
      else s.Click(k.item, k.modifier);
    }
    EXPECT_EQ(s.parent.changes, c.changes);
  }
  // Keys: Shift+Down extends from the anchor, Control+Down moves only the focus.
  {
    OneList s(kLvsReport);
    s.Columns({{"name", 120}});
    s.Texts(6);
    s.Click(1);
    s.parent.changes.clear();
    PressWith(kVkShift, kVkDown);
    // Item 1 stays selected and loses the focus, while item 2 gains both.
    EXPECT_EQ(s.parent.changes, (std::vector<std::string>{"1:3>2", "2:0>3"}));
    s.parent.changes.clear();
    PressWith(kVkControl, kVkDown);
    // Item 2 keeps its selection and item 3 gets the focus alone, so its state is 1 and not 3.
    EXPECT_EQ(s.parent.changes, (std::vector<std::string>{"2:3>2", "3:0>1"}));
    s.parent.changes.clear();
    // Without a modifier the selection shrinks to the one item that the focus goes to.
    Press(kVkEnd);
    EXPECT_EQ(s.lv.GetSelectedCount(), 1);
    EXPECT_EQ(s.lv.GetNextItem(-1, kLvniSelected | kLvniFocused), 5);
  }
  // A refused change leaves the state as it was.
  {
    OneList s(kLvsReport);
    s.Columns({{"name", 120}});
    s.Texts(4);
    // Refuses every change of item 2 and allows the others. The click on item 3 then shows that a
    // refusal does not block later clicks.
    s.parent.changing = [](const ListViewNotify& n) -> LResult { return n.item == 2 ? 1 : 0; };
    s.Click(2);
    EXPECT_EQ(s.lv.GetItemState(2, kLvisSelected), 0u);
    s.Click(3);
    EXPECT_EQ(s.lv.GetItemState(3, kLvisSelected), kLvisSelected);
  }
}

// The keys from no focused item in each view: Home and any line or page
// key go to the first item, End to the last.
TEST(ListView, WithoutAFocusedItemEndGoesToTheLastAndTheOtherKeysToTheFirst) {
  struct Case {
    uint32_t mode;
    int32_t key;
    int32_t selected;
  };
  const Case cases[] = {{kLvsReport, kVkEnd, 5}, {kLvsList, kVkEnd, 5},  {kLvsIcon, kVkEnd, 5},
                        {kLvsList, kVkHome, 0},  {kLvsList, kVkNext, 0}, {kLvsReport, kVkDown, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " key " + std::to_string(c.key));
    OneList s(c.mode);
    s.Columns({{"name", 120}});
    s.Texts(6);
    // The focus is given by a call, since a click would already have made an item the focused one.
    SetFocus(s.lv.Handle());
    ASSERT_EQ(s.lv.GetNextItem(-1, kLvniFocused), -1);
    Press(c.key);
    EXPECT_EQ(s.lv.GetSelectedCount(), 1);
    // Both flags together look for an item that is focused and selected at once.
    EXPECT_EQ(s.lv.GetNextItem(-1, kLvniSelected | kLvniFocused), c.selected);
  }
}

TEST(ListView, LabelEditEndsWithTextOnEnterAndWithoutOnEscape) {
  OneList s(kLvsReport | kLvsEditLabels);
  s.Columns({{"name", 150}});
  s.Texts(5);
  s.Picture();
  ASSERT_TRUE(s.lv.EditLabel(2));
  // The edit starts with the item's text. Typing replaces it whole, so the result is "renamed" and
  // nothing of "item 2" remains.
  EXPECT_EQ(s.lv.GetEditControl()->Text(), "item 2");
  plat_test::Type("renamed");
  Press(kVkReturn);
  EXPECT_FALSE(s.lv.GetEditControl());
  ASSERT_EQ(s.parent.endTexts.size(), 1u);
  EXPECT_EQ(s.parent.endTexts[0], std::optional<std::string>("renamed"));
  EXPECT_EQ(s.lv.GetItemText(2, 0), "renamed");
  // The edit is gone by now, and the keyboard must be back with the list.
  EXPECT_EQ(GetFocus(), s.lv.Handle());
  // Escape: no text, nothing changes.
  ASSERT_TRUE(s.lv.EditLabel(3));
  plat_test::Type("dropped");
  Press(kVkEscape);
  ASSERT_EQ(s.parent.endTexts.size(), 2u);
  EXPECT_EQ(s.parent.endTexts[1], std::nullopt);
  EXPECT_EQ(s.lv.GetItemText(3, 0), "item 3");
  // The parent may refuse the text, or the editing.
  s.parent.endEditAnswer = 0;
  ASSERT_TRUE(s.lv.EditLabel(1));
  plat_test::Type("refused");
  Press(kVkReturn);
  // The parent was asked and answered 0, so the old text stays although Enter ended the edit.
  EXPECT_EQ(s.lv.GetItemText(1, 0), "item 1");
  s.parent.beginEditAnswer = 1;
  EXPECT_FALSE(s.lv.EditLabel(1));
  s.parent.beginEditAnswer = 0;
  s.parent.endEditAnswer = 1;
  // An end still queued from an editing that is over leaves a newer one open.
  ASSERT_TRUE(s.lv.EditLabel(0));
  s.lv.GetEditControl()->SendMessage(kWmKillFocus, 0, 0);  // queues the end of editing 0
  ASSERT_TRUE(s.lv.EditLabel(2));  // ends editing 0 at once, begins editing 2
  Pump();
  // The pump has delivered the stale end by now, and the edit of item 2 must still be open.
  EXPECT_TRUE(s.lv.GetEditControl());
  Press(kVkEscape);
  s.parent.endTexts.clear();
  // A click on the label of the one selected item edits it after the
  // double-click time; F2 edits the focused one.
  s.Click(4);
  // The first click only selects item 4. The second finds it already selected, but the edit has to
  // wait, since a double click might still follow.
  s.Click(4);
  EXPECT_FALSE(s.lv.GetEditControl());
  s.scope.layer.clock.Advance(GetDoubleClickTime() + 10);
  Pump();
  ASSERT_TRUE(s.lv.GetEditControl());
  Press(kVkEscape);
  EXPECT_FALSE(s.lv.GetEditControl());
  // Key codes of the function keys follow each other, so this is F2.
  Press(kVkF1 + 1);
  ASSERT_TRUE(s.lv.GetEditControl());
  plat_test::Type("by key");
  s.Click(0);  // a click elsewhere keeps the text
  EXPECT_EQ(s.lv.GetItemText(4, 0), "by key");
}

TEST(ListView, SortsFindsAndWalksItems) {
  OneList s(kLvsReport);
  s.Columns({{"name", 150}});
  const std::vector<std::pair<const char*, LParam>> items = {{"delta", 5}, {"alpha", 3}, {"echo", 9}, {"Bravo", 1}};
  for (size_t i = 0; i < items.size(); ++i) s.lv.InsertItem(int32_t(i), items[i].first, 0, items[i].second);
  // Marks "echo", so that its state can be followed through both sorts.
  s.lv.SetItemState(2, kLvisFocused | kLvisSelected, kLvisFocused | kLvisSelected);
  auto order = [&] {
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.lv.GetItemCount(); ++i) out.push_back(s.lv.GetItemText(i, 0));
    return out;
  };
  // The callback's data says the direction.
  LvCompare byData = [](LParam a, LParam b, LParam down) -> int32_t { return int32_t(down ? b - a : a - b); };
  // The callback gets the items' data, not their indexes: 1, 3, 5 and 9 put "Bravo" first and
  // "echo" last.
  ASSERT_TRUE(s.lv.SortItems(byData, 0));
  EXPECT_EQ(order(), (std::vector<std::string>{"Bravo", "alpha", "delta", "echo"}));
  EXPECT_EQ(s.lv.GetNextItem(-1, kLvniFocused), 3);  // the state went with the item
  ASSERT_TRUE(s.lv.SortItems(byData, 1));
  EXPECT_EQ(order(), (std::vector<std::string>{"echo", "delta", "alpha", "Bravo"}));
  // Sorted downward, "echo" is the first item and is still selected.
  EXPECT_EQ(s.lv.GetNextItem(-1, kLvniSelected), 0);
  struct Find {
    uint32_t flags;
    const char* text;
    LParam param;
    int32_t start;
    int32_t want;
  };
  // The items now stand as echo, delta, alpha, Bravo. A plain string search wants the whole text,
  // without regard to case, so "brav" finds nothing. The search begins after the start index: "e"
  // from 0 misses "echo" itself and finds it only when allowed to wrap.
  for (const Find& f : {Find{kLvfiParam, "", 3, -1, 2}, Find{kLvfiString, "BRAVO", 0, -1, 3},
                        Find{kLvfiString, "brav", 0, -1, -1}, Find{kLvfiPartial, "de", 0, -1, 1},
                        Find{kLvfiPartial, "e", 0, 0, -1}, Find{kLvfiPartial | kLvfiWrap, "e", 0, 0, 0}}) {
    LvFindInfo info;
    info.flags = f.flags;
    info.text = f.text;
    info.lParam = f.param;
    EXPECT_EQ(s.lv.FindItem(info, f.start), f.want) << f.text << " from " << f.start;
  }
  // The item given is not looked at itself, so -1 begins with item 0, and nothing lies above item
  // 0.
  EXPECT_EQ(s.lv.GetNextItem(-1, kLvniAll), 0);
  EXPECT_EQ(s.lv.GetNextItem(1, kLvniAll), 2);
  EXPECT_EQ(s.lv.GetNextItem(1, kLvniBelow), 2);
  EXPECT_EQ(s.lv.GetNextItem(0, kLvniAbove), -1);
  // An index of -1 sets the state of all items, so the next cut item after 2 is 3.
  s.lv.SetItemState(-1, kLvisCut, kLvisCut);
  EXPECT_EQ(s.lv.GetNextItem(2, kLvniCut), 3);
}

// Image lists of simple shapes: 0 a framed square with see-through
// corners, 1 a red corner mark (overlay 1), 2 a green box (overlay 2).
struct Icons {
  std::unique_ptr<ImageList> small = ImageList::Create(16, 16, kIlcColor32 | kIlcMask, 3, 1);
  // Both sizes hold three images side by side in one bitmap, each as wide as the list's image
  // width n.
  std::unique_ptr<ImageList> large = ImageList::Create(32, 32, kIlcColor32 | kIlcMask, 3, 1);
  Icons() {
    for (ImageList* list : {small.get(), large.get()}) {
      const int32_t n = list->Width();
      auto colour = Bitmap::CreateCompatible(3 * n, n);
      auto mask = Bitmap::CreateSection(3 * n, n, 1);
      for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
          // A two-by-two block in each corner. A set mask pixel is see-through and a zero one is
          // drawn.
          const bool corner = (x < 2 || x >= n - 2) && (y < 2 || y >= n - 2);
          const bool edge = x <= 1 || y <= 1 || x >= n - 2 || y >= n - 2;
          colour->SetPixel(x, y, edge ? Rgb(20, 60, 160) : Rgb(170, 200, 240));
          mask->SetPixel(x, y, corner ? 0xFFFFFF : 0);
          // A triangle in the lower left corner. With n = 16 it takes the rows from 11 down, one
          // pixel wide in row 11 and five in row 15.
          const bool mark = x < n / 3 && y >= n - n / 3 && x <= y - (n - n / 3);
          colour->SetPixel(n + x, y, Rgb(220, 30, 30));
          mask->SetPixel(n + x, y, mark ? 0 : 0xFFFFFF);
          // With n = 16 this is the five-by-five square in the upper right corner.
          const bool box = x >= n - n / 3 && y < n / 3;
          colour->SetPixel(2 * n + x, y, Rgb(30, 150, 40));
          mask->SetPixel(2 * n + x, y, box ? 0 : 0xFFFFFF);
        }
      list->Add(*colour, mask.get());
      // Names image 1 as overlay 1; the rows then ask for it through IndexToOverlayMask and not by
      // the image's index.
      list->SetOverlayImage(1, 1);
      list->SetOverlayImage(2, 2);
    }
  }
};

// The rows of the golden pictures: states and overlays.
void FillStates(ListView& lv) {
  struct Row {
    const char* name;
    const char* size;
    const char* kind;
    uint32_t state;
  };
  const Row rows[] = {{"plain", "12KB", "JPEG", 0},
                      {"selected", "3KB", "TIFF", kLvisSelected},
                      {"cut", "1,024KB", "RAW", kLvisCut},
                      {"drop target", "", "Folder", kLvisDropHilited},
                      {"shared", "7KB", "JPEG", IndexToOverlayMask(1)},
                      {"shortcut", "(1KB)", "Link", IndexToOverlayMask(2)},
                      {"a name much too long for its column", "99KB", "JPEG", kLvisSelected | IndexToOverlayMask(1)}};
  int32_t i = 0;
  for (const Row& r : rows) {
    lv.InsertItem(i, r.name, 0, i);
    lv.SetItemText(i, 1, r.size);
    lv.SetItemText(i, 2, r.kind);
    // The mask names each bit that a row may set, so a row with state 0 has them all cleared.
    lv.SetItemState(i, r.state, kLvisSelected | kLvisCut | kLvisDropHilited | kLvisOverlayMask);
    ++i;
  }
}

TEST(ListView, GoldenReportAndIconRowsWithOverlaysCutAndDropHighlight) {
  // Declared before the lists, which are given bare pointers to these images, so that the images
  // outlive them.
  Icons icons;
  {
    OneList s(kLvsReport | kLvsShowSelAlways, 260, 170);
    s.Columns({{"name", 120}, {"size", 60}, {"type", 60}});
    s.lv.SetImageList(icons.small.get(), kLvsilSmall);
    s.lv.SetExtendedStyle(kLvsExGridLines);
    FillStates(s.lv);
    SetFocus(s.lv.Handle());
    EXPECT_GOLDEN(*s.Picture(), "ListViewReport");
  }
  {
    OneList s(kLvsIcon | kLvsAutoArrange | kLvsShowSelAlways, 300, 230);
    s.lv.SetImageList(icons.large.get(), kLvsilNormal);
    FillStates(s.lv);
    SetFocus(s.lv.Handle());
    EXPECT_GOLDEN(*s.Picture(), "ListViewIcons");
  }
}

TEST(ListView, CustomDrawStagesColoursFontsAndOwnerDrawnRows) {
  OneList s(kLvsReport, 240, 120);
  s.Columns({{"name", 100}, {"size", 80}});
  s.Texts(3);
  for (int32_t i = 0; i < 3; ++i) s.lv.SetItemText(i, 1, "sub");
  // Item 0 asks for its sub-items and a post-paint; item 1 is red on
  // yellow; item 2 is drawn by the handler (nothing of its own).
  // Item 0 is drawn in a font of its own, which its cells see and item 1 no longer does.
  FontDescription big = DefaultGuiFontDescription();
  // A height of its own, so that this font is not the one the list draws with by default.
  big.height = 20;
  std::shared_ptr<Font> rowFont = Font::Create(big);
  ASSERT_TRUE(rowFont);
  std::vector<bool> ownFont;  // per sub-item stage of item 0, then at item 1
  s.parent.customDraw = [&](CustomDrawRecord& cd) -> LResult {
    // Asks for the item stages and for the closing stage of the whole list. Without this answer
    // the item stages below would not come.
    if (cd.drawStage == kCddsPrePaint) return kCdrfNotifyItemDraw | kCdrfNotifyPostPaint;
    if (cd.drawStage == (kCddsItemPrePaint | kCddsSubItem)) ownFont.push_back(cd.dc->CurrentFont() == rowFont);
    if (cd.drawStage == kCddsItemPrePaint) {
      // Looked at before item 1 changes anything, so it shows whether the list took back the font
      // of item 0.
      if (cd.itemSpec == 1) ownFont.push_back(cd.dc->CurrentFont() == rowFont);
      if (cd.itemSpec == 0) {
        cd.dc->SelectFont(rowFont);
        // Tells the list that the font in the device context was changed, and asks for a stage per
        // cell and one after the item.
        return kCdrfNewFont | kCdrfNotifySubItemDraw | kCdrfNotifyPostPaint;
      }
      if (cd.itemSpec == 1) {
        // The colours go back through the record, and the list then draws the text with them
        // itself.
        cd.textColour = Rgb(255, 0, 0);
        cd.textBackColour = Rgb(255, 255, 0);
      }
      if (cd.itemSpec == 2) {
        cd.dc->FillSolidRect(cd.rect, Rgb(0, 0, 255));
        // The handler has painted the row, and the list must not draw over it.
        return kCdrfSkipDefault;
      }
    }
    return kCdrfDoDefault;
  };
  // Gets the painting left over from the setup out of the way first, so that the stages recorded
  // after the clearing belong to one full paint.
  Pump();
  s.parent.stages.clear();
  ownFont.clear();
  s.lv.InvalidateRect(nullptr, true);
  auto picture = s.Picture();
  // Item 0 brings four stages: its own, one for each of the two columns and its closing one. Items
  // 1 and 2 asked for nothing more and bring one each, all between the opening and the closing
  // stage of the list.
  const std::vector<uint32_t> want = {kCddsPrePaint,
                                      kCddsItemPrePaint,
                                      kCddsItemPrePaint | kCddsSubItem,
                                      kCddsItemPrePaint | kCddsSubItem,
                                      kCddsItemPostPaint,
                                      kCddsItemPrePaint,
                                      kCddsItemPrePaint,
                                      kCddsPostPaint};
  EXPECT_EQ(s.parent.stages, want);
  // True for both cells of item 0, false once item 1 begins.
  EXPECT_EQ(ownFont, (std::vector<bool>{true, true, false}));
  Rect r1, r2;
  s.lv.GetItemRect(1, &r1, kLvirBounds);
  s.lv.GetItemRect(2, &r2, kLvirBounds);
  Point top = s.lv.ClientToScreen({0, 0});
  Point origin = s.parent.ScreenToClient(top);
  int32_t red = 0, yellow = 0;
  for (int32_t y = r1.top; y < r1.bottom; ++y)
    for (int32_t x = 0; x < 180; ++x) {
      ColorRef c = picture->GetPixel(origin.x + x, origin.y + y);
      // The edges of letters may be blended with the yellow ground, so red is judged by range,
      // while the ground must match exactly. The 180 pixels searched are the width of both
      // columns.
      red += RedOf(c) > 200 && GreenOf(c) < 120 && BlueOf(c) < 80;
      yellow += c == Rgb(255, 255, 0);
    }
  EXPECT_GT(red, 10);
  EXPECT_GT(yellow, 100);
  // This point lies in the second column, so the handler's fill must have covered the whole row
  // and not just the first cell.
  EXPECT_EQ(picture->GetPixel(origin.x + 150, origin.y + (r2.top + r2.bottom) / 2), Rgb(0, 0, 255));
  // Owner-drawn rows: their height from WM_MEASUREITEM, one WM_DRAWITEM per visible row.
  OneList o(kLvsReport | kLvsOwnerDrawFixed, 240, 120);
  o.parent.measuredHeight = 30;
  o.lv.SendMessage(kWmSetFont, 0, 1);  // measured again, now that the parent answers
  std::vector<std::pair<int32_t, Rect>> drawn;
  o.parent.drawItem = [&](DrawItemInfo& di) {
    drawn.push_back({di.itemId, di.item});
    EXPECT_EQ(di.ctlType, kOdtListView);
    // Texts gave each item its index as data, so the two must agree.
    EXPECT_EQ(di.itemData, uintptr_t(di.itemId));
    EXPECT_EQ((di.itemState & kOdsSelected) != 0, di.itemId == 1);
  };
  o.Columns({{"name", 200}});
  o.Texts(10);
  o.lv.SetItemState(1, kLvisSelected, kLvisSelected);
  o.Picture();
  EXPECT_EQ(o.lv.RowHeight(), 30);
  ASSERT_FALSE(drawn.empty());
  std::set<int32_t> rows;
  for (auto& [id, rect] : drawn) {
    rows.insert(id);
    EXPECT_EQ(rect.Height(), 30);
  }
  // Rows count from 0, so the number of full rows is also the index of the one cut off below them.
  EXPECT_EQ(*rows.rbegin(), o.lv.GetCountPerPage());  // the part-visible row too, nothing further
}

TEST(ListView, ModesPlaceHitAndScrollItems) {
  Icons icons;
  for (uint32_t mode : {kLvsIcon, kLvsSmallIcon, kLvsList, kLvsReport}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    OneList s(mode | kLvsAutoArrange, 260, 180);
    s.Columns({{"name", 120}, {"size", 60}});
    s.lv.SetImageList(icons.large.get(), kLvsilNormal);
    s.lv.SetImageList(icons.small.get(), kLvsilSmall);
    s.Texts(60);
    s.Picture();
    for (int32_t i : {0, 1, 5}) {
      Rect icon, label;
      ASSERT_TRUE(s.lv.GetItemRect(i, &icon, kLvirIcon));
      ASSERT_TRUE(s.lv.GetItemRect(i, &label, kLvirLabel));
      LvHitTestInfo hit;
      // The middle of the icon must be answered as icon, and a point just inside the label as
      // label, in each mode.
      hit.point = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
      EXPECT_EQ(s.lv.HitTest(&hit), i);
      EXPECT_EQ(hit.flags, kLvhtOnItemIcon);
      hit.point = {label.left + 3, (label.top + label.bottom) / 2};
      EXPECT_EQ(s.lv.HitTest(&hit), i);
      EXPECT_EQ(hit.flags, kLvhtOnItemLabel);
    }
    // The last item comes into view by EnsureVisible and by End.
    ASSERT_TRUE(s.lv.EnsureVisible(59, false));
    Rect last;
    s.lv.GetItemRect(59, &last, kLvirBounds);
    Rect client = s.lv.GetClientRect();
    EXPECT_LE(last.bottom, client.bottom) << last.top;
    // A report row may be wider than the window, so for that mode the bound is set too large to
    // matter.
    EXPECT_LE(last.right, mode == kLvsReport ? 10000 : client.right);
    EXPECT_GE(last.top, 0);
    // Brings item 0 back into view, because the click below needs it on the screen.
    s.lv.EnsureVisible(0, false);
    s.Click(0);
    Press(kVkEnd);
    EXPECT_EQ(s.lv.FocusedItem(), 59);
    Press(kVkHome);
    // In list mode the items run down in columns, so Right is the key that goes to the
    // neighbouring column.
    Press(mode == kLvsList ? kVkRight : kVkDown);
    // One column to the right is as many items on as a column holds: the items of a page divided
    // by the columns that fit across. The lower bound of 1 keeps a narrow window from dividing by
    // zero. In report mode Down moves one item, and 0 marks the icon modes, where only a least
    // distance is checked.
    const int32_t step = mode == kLvsList ? s.lv.GetCountPerPage() / std::max(1, client.Width() / ListView::kDefaultListColumnWidth)
                                          : (mode == kLvsReport ? 1 : 0);
    if (step) EXPECT_EQ(s.lv.FocusedItem(), step);
    else EXPECT_GT(s.lv.FocusedItem(), 1);  // a whole grid row down
  }
  // Icon mode: Arrange, a moved item, its drag image.
  OneList s(kLvsIcon, 300, 200);
  s.lv.SetImageList(icons.large.get(), kLvsilNormal);
  s.Texts(5);
  ASSERT_TRUE(s.lv.Arrange(kLvaDefault));
  // This list has no automatic arranging, so the item stays where it is put.
  ASSERT_TRUE(s.lv.SetItemPosition(3, {150, 120}));
  Point p;
  ASSERT_TRUE(s.lv.GetItemPosition(3, &p));
  EXPECT_EQ(p, (Point{150, 120}));
  Rect icon;
  s.lv.GetItemRect(3, &icon, kLvirIcon);
  LvHitTestInfo hit;
  // Sixteen pixels in is the middle of a 32-pixel icon.
  hit.point = {icon.left + 16, icon.top + 16};
  EXPECT_EQ(s.lv.HitTest(&hit), 3);
  Point corner;
  auto drag = s.lv.CreateDragImage(3, &corner);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->Count(), 1);
  // The corner is where the drag image's upper left lies in the list, so subtracting it turns a
  // point of the list into one of the image.
  EXPECT_EQ(corner.y, icon.top);
  // The image may be wider than the icon, since it can take in the label.
  EXPECT_GE(drag->Width(), 32);
  EXPECT_EQ(drag->PixelAt(0, icon.left - corner.x + 10, 10), icons.large->PixelAt(0, 10, 10));
  EXPECT_TRUE(drag->TransparentAt(0, icon.left - corner.x, 0));  // the icon's see-through corner
}

TEST(ListView, ClicksDragsAndDeletionsNotifyTheParent) {
  OneList s(kLvsReport, 240, 160);
  s.Columns({{"name", 120}, {"size", 60}});
  s.Texts(5);
  s.Picture();
  Rect r;
  s.lv.GetItemRect(2, &r, kLvirLabel);
  const int32_t x = r.left + 5, y = (r.top + r.bottom) / 2;
  // A double click: NM_CLICK, then NM_DBLCLK, both of item 2.
  s.scope.layer.clock.Advance(1000);
  // The clock stands still between these two clicks, which makes them a double click. The step
  // before them keeps the first from pairing with anything earlier.
  ClickAt(s.lv, x, y);
  ClickAt(s.lv, x, y);
  ASSERT_EQ(s.parent.notices.size(), 2u);
  EXPECT_EQ(s.parent.notices[0].header.code, kNmClick);
  EXPECT_EQ(s.parent.notices[1].header.code, kNmDblClk);
  EXPECT_EQ(s.parent.notices[1].item, 2);
  // A right click selects and reports; a press moved past the threshold begins a drag.
  s.parent.notices.clear();
  s.Click(3, 0, true);
  ASSERT_EQ(s.parent.notices.size(), 1u);
  EXPECT_EQ(s.parent.notices[0].header.code, kNmRClick);
  EXPECT_EQ(s.lv.GetNextItem(-1, kLvniSelected), 3);
  s.parent.notices.clear();
  s.scope.layer.clock.Advance(1000);
  Point from = s.lv.ClientToScreen({x, y});
  InjectMouseMove(from);
  InjectMouseButton(from, kVkLButton, true);
  Pump();
  // One pixel more than the threshold, with the button still down.
  InjectMouseMove({from.x + ListView::kDragThreshold + 1, from.y});
  Pump();
  InjectMouseButton({from.x + 5, from.y}, kVkLButton, false);
  Pump();
  // The drag takes the place of the click: the release must not add an NM_CLICK.
  ASSERT_EQ(s.parent.notices.size(), 1u);
  EXPECT_EQ(s.parent.notices[0].header.code, kLvnBeginDrag);
  EXPECT_EQ(s.parent.notices[0].item, 2);
  EXPECT_EQ(s.parent.notices[0].lParam, 2);
  // A header click is a column click.
  s.parent.notices.clear();
  Rect h = s.lv.GetHeaderCtrl()->ItemRect(1);
  ClickAt(*s.lv.GetHeaderCtrl(), (h.left + h.right) / 2, 5);
  ASSERT_EQ(s.parent.notices.size(), 1u);
  EXPECT_EQ(s.parent.notices[0].header.code, kLvnColumnClick);
  EXPECT_EQ(s.parent.notices[0].subItem, 1);
  // Enter: NM_RETURN; every key: LVN_KEYDOWN first.
  s.parent.codes.clear();
  Press(kVkReturn);
  // Codes are used here because notices leaves out both of these notifications.
  EXPECT_EQ(s.parent.codes, (std::vector<uint32_t>{kLvnKeyDown, kNmReturn}));
  // Deletions: one item, then all (each item), then all with the notice declined.
  s.parent.notices.clear();
  ASSERT_TRUE(s.lv.DeleteItem(1));
  ASSERT_EQ(s.parent.notices.size(), 1u);
  // The lParam shows that the notice is about the item that was at index 1.
  EXPECT_EQ(s.parent.notices[0].lParam, 1);
  s.parent.notices.clear();
  ASSERT_TRUE(s.lv.DeleteAllItems());
  // Four of the five items were left, with one notice for each.
  EXPECT_EQ(s.parent.notices.size(), 4u);
  EXPECT_EQ(s.lv.GetItemCount(), 0);
  s.Texts(3);
  s.parent.deleteAllAnswer = 1;
  s.parent.notices.clear();
  s.lv.DeleteAllItems();
  // The parent declined the single notices, so none may arrive.
  EXPECT_TRUE(s.parent.notices.empty());
  // Destroying the control deletes its items one by one.
  s.parent.deleteAllAnswer = 0;
  s.Texts(2);
  s.lv.DestroyWindow();
  // Two and not five, so the three items of the declined deletion were really gone.
  EXPECT_EQ(s.parent.notices.size(), 2u);
}

}  // namespace
