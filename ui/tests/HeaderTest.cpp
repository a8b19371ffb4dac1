// Header controls: hit tests, clicks, divider drags with their
// notifications and refusals, a divider double click that fits a list
// column, and the golden picture of alignments and sort arrows.
#include "ui/Header.h"

#include <gtest/gtest.h>

#include "ui/ListView.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::Pump;

// Parent window that writes down each header notification as a short string and hands back answers
// the test has set. Tests compare the notes as a whole, so both the order and the number of
// notifications are checked.
class HeaderParent : public Window {
public:
  std::vector<std::string> notes;  // "code item [width]"
  // Nonzero refuses the drag at its start: the header then sends nothing after "begin" and the
  // width stays as it was.
  LResult beginTrackAnswer = 0;
  // Nonzero stops the drag at the first "track", before any "changing" or "changed", so the width
  // is not touched.
  LResult trackAnswer = 0;

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m != kWmNotify) return Window::WindowProc(m, w, l);
    // The cast relies on the header being the only child that notifies this parent.
    auto& n = *reinterpret_cast<HeaderNotify*>(l);
    std::string name = n.header.code == kHdnBeginTrack       ? "begin"
                       : n.header.code == kHdnTrack          ? "track"
                       : n.header.code == kHdnEndTrack       ? "end"
                       : n.header.code == kHdnItemChanging   ? "changing"
                       : n.header.code == kHdnItemChanged    ? "changed"
                       : n.header.code == kHdnItemClick      ? "click"
                       : n.header.code == kHdnItemDblClick   ? "dblclick"
                       : n.header.code == kHdnDividerDblClick ? "divider"
                                                             : "other";
    // The width is read only when the notification carries fields with the width bit set, which is
    // why a drag notes "begin 0 80" but a click just "click 1".
    if (n.fields && (n.fields->mask & kHdiWidth)) name += " " + std::to_string(n.item) + " " + std::to_string(n.fields->width);
    else name += " " + std::to_string(n.item);
    // Noted before the answer is chosen, so a refused notification still shows up in the list.
    notes.push_back(name);
    if (n.header.code == kHdnBeginTrack) return beginTrackAnswer;
    if (n.header.code == kHdnTrack) return trackAnswer;
    return 0;
  }
};

// A parent with a header of three items spanning 0 to 80, 80 to 140 and 140 to 210, which leaves
// 30 pixels empty at the right. The member order matters: scope is built first and destroyed last,
// so both windows live inside it. The tests' coordinates and the golden picture depend on these
// widths.
struct OneHeader {
  plat_test::DialogScope scope;
  HeaderParent parent;
  Header header;
  OneHeader() {
    EXPECT_TRUE(parent.Create(0, "parent", kWsPopup | kWsVisible, Rect{20, 20, 260, 80}, {}));
    EXPECT_TRUE(header.Create(0, "", kWsChild | kWsVisible | kHdsButtons, Rect{0, 0, 240, 24}, parent.Handle(), 3));
    for (auto [text, width, format] : {std::tuple{"name", 80, kHdfLeft | kHdfSortUp}, std::tuple{"size", 60, kHdfRight},
                                       std::tuple{"date", 70, kHdfCenter | kHdfSortDown}}) {
      HeaderItem it;
      it.mask = kHdiText | kHdiWidth | kHdiFormat;
      it.text = text;
      it.width = width;
      it.format = format;
      // The current count as index appends the item at the end.
      header.SendMessage(kHdmInsertItem, WParam(header.ItemCount()), LParam(&it));
    }
    Pump();
  }
  // Presses at the first x, moves through the others and releases at the last, all in the header's
  // client coordinates at y 10. The list must not be empty, since its first entry is read
  // unconditionally.
  void Drag(std::initializer_list<int32_t> xs) {
    // Sets this press apart from earlier clicks, so that it is not taken for the second half of a
    // double click.
    scope.layer.clock.Advance(1000);
    auto it = xs.begin();
    Point p = header.ClientToScreen({*it, 10});
    InjectMouseMove(p);
    InjectMouseButton(p, kVkLButton, true);
    Pump();
    for (++it; it != xs.end(); ++it) {
      p = header.ClientToScreen({*it, 10});
      InjectMouseMove(p);
      // Pumped after each move, so that the header handles every position by itself and notifies
      // for each.
      Pump();
    }
    InjectMouseButton(p, kVkLButton, false);
    Pump();
  }
};

TEST(Header, HitTestsItemsAndDividers) {
  OneHeader s;
  EXPECT_EQ(s.header.SendMessage(kHdmGetItemCount), 3);
  Rect r;
  ASSERT_EQ(s.header.SendMessage(kHdmGetItemRect, 1, LParam(&r)), 1);
  EXPECT_EQ(r, (Rect{80, 0, 140, 24}));
  struct Case {
    int32_t x;
    uint32_t flags;
    int32_t item;
  };
  // A divider belongs to the item on its left and reaches to both sides of the edge: 77 and 83
  // both give item 0, although 83 lies inside item 1. Past the last item, 212 is still divider 2,
  // while 230 hits nothing and gives -1.
  for (const Case& c : {Case{10, kHhtOnHeader, 0}, Case{77, kHhtOnDivider, 0}, Case{83, kHhtOnDivider, 0},
                        Case{100, kHhtOnHeader, 1}, Case{139, kHhtOnDivider, 1}, Case{180, kHhtOnHeader, 2},
                        Case{212, kHhtOnDivider, 2}, Case{230, kHhtToRight, -1}}) {
    HeaderHitTest t;
    t.point = {c.x, 10};
    EXPECT_EQ(s.header.SendMessage(kHdmHitTest, 0, LParam(&t)), c.item) << c.x;
    EXPECT_EQ(t.flags, c.flags) << c.x;
  }
  s.header.SetScrollOffset(30);
  HeaderHitTest t;
  t.point = {60, 10};
  // Client x 60 plus the offset 30 is 90, inside item 1 (80 to 140).
  EXPECT_EQ(s.header.HitTest(&t), 1);  // the items moved left with the list
}

TEST(Header, ClicksAndDividerDragsNotify) {
  OneHeader s;
  ClickAt(s.header, 100, 10);
  EXPECT_EQ(s.parent.notes, (std::vector<std::string>{"click 1"}));
  // A press moved off the item before the release is no click.
  s.parent.notes.clear();
  s.Drag({100, 100, 20});
  EXPECT_TRUE(s.parent.notes.empty());
  // The divider of item 0 dragged from 80 to 100 and 120.
  s.Drag({81, 101, 121});
  // The press at 81 is one pixel right of the edge at 80, and that distance is kept: 101 gives
  // width 100 and 121 gives 120.
  EXPECT_EQ(s.parent.notes, (std::vector<std::string>{"begin 0 80", "track 0 100", "changing 0 100", "changed 0 100",
                                                      "track 0 120", "changing 0 120", "changed 0 120", "end 0 120"}));
  EXPECT_EQ(s.header.ItemAt(0)->width, 120);
  EXPECT_EQ(s.header.ItemRect(1).left, 120);
  // Refused at the start, or cut short by a track answer.
  s.parent.notes.clear();
  s.parent.beginTrackAnswer = 1;
  s.Drag({120, 150});
  EXPECT_EQ(s.parent.notes, (std::vector<std::string>{"begin 0 120"}));
  EXPECT_EQ(s.header.ItemAt(0)->width, 120);
  s.parent.beginTrackAnswer = 0;
  s.parent.trackAnswer = 1;
  s.parent.notes.clear();
  s.Drag({120, 150, 170});
  EXPECT_EQ(s.header.ItemAt(0)->width, 120);
  EXPECT_EQ(s.parent.notes.front(), "begin 0 120");
  // The further move to 170 brings no notification, as the drag is already over.
  EXPECT_EQ(s.parent.notes.back(), "track 0 150");
  // Double clicks: on a divider and on an item.
  s.parent.notes.clear();
  s.scope.layer.clock.Advance(1000);
  // Item 1 now runs from 120 to 180, so 179 is on its divider.
  ClickAt(s.header, 179, 10);
  ClickAt(s.header, 179, 10);
  ClickAt(s.header, 200, 10);
  s.scope.layer.clock.Advance(1000);
  // (the first press of the double click begins and ends a drag that moves nothing)
  EXPECT_EQ(s.parent.notes, (std::vector<std::string>{"begin 1 60", "end 1 60", "divider 1", "click 2"}));
}

TEST(Header, GoldenAlignmentsAndSortArrows) {
  OneHeader s;
  EXPECT_GOLDEN(*plat_test::Picture(s.parent), "Header");
}

TEST(Header, DoubleClickOnADividerFitsTheListColumn) {
  plat_test::DialogScope scope;
  Window parent;
  ASSERT_TRUE(parent.Create(0, "parent", kWsPopup | kWsVisible, Rect{20, 20, 320, 220}, {}));
  ListView lv;
  ASSERT_TRUE(lv.Create(0, "", kWsChild | kWsVisible | kLvsReport, Rect{0, 0, 300, 200}, parent.Handle(), 5));
  for (int32_t c = 0; c < 2; ++c) {
    LvColumn col;
    col.mask = kLvcfText | kLvcfWidth;
    col.text = c ? "size" : "name";
    col.width = 50;
    lv.InsertColumn(c, col);
  }
  const char* names[] = {"short", "the widest name of all", "medium name"};
  for (int32_t i = 0; i < 3; ++i) {
    lv.InsertItem(i, names[i]);
    // The widest text is in the middle row for column 0 and in the last row for column 1, so
    // fitting by the first row alone would fail.
    lv.SetItemText(i, 1, i == 2 ? "1,234,567KB" : "1KB");
  }
  Pump();
  // Widths measured apart from the list, by a context with the same font.
  auto dc = DeviceContext::CreateMemory();
  dc->SelectFont(Font::Create(DefaultGuiFontDescription()));
  const int32_t name = dc->GetTextExtent(names[1]).cx, size = dc->GetTextExtent("1,234,567KB").cx;
  Header* h = lv.GetHeaderCtrl();
  scope.layer.clock.Advance(1000);
  // Column 1 goes first because widening column 0 would move this divider away from 99.
  ClickAt(*h, 100 - 1, 8);  // the divider after column 1 (50 + 50)
  ClickAt(*h, 100 - 1, 8);
  EXPECT_EQ(lv.GetColumnWidth(1), size + 2 * ListView::kCellMargin);
  scope.layer.clock.Advance(1000);
  ClickAt(*h, 50, 8);
  ClickAt(*h, 50, 8);
  // The first column is padded by three label margins, the other by two cell margins.
  EXPECT_EQ(lv.GetColumnWidth(0), name + 3 * ListView::kLabelMargin);
}

}  // namespace
