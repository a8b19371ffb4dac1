// The tree view headless: lazy children asked once, selection and
// expansion notifications with their causes, every navigation, sorting by
// a callback, label editing, callback texts cut at their buffer, keys,
// the right-click mark, tips for cut labels, deletes, drags and a golden
// picture with lines, buttons, images and states.
#include "ui/TreeView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ui/Edit.h"
#include "ui/ImageList.h"
#include "ui/ToolTipControl.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/SquareImages.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::Probe;
using plat_test::Pump;
using plat_test::Type;

// One notification as the parent saw it.
struct Note {
  uint32_t code = 0;
  // The cause of a selection change, or the kind of expansion.
  uint32_t action = 0;
  // A delete notice names its item here, not in newItem.
  TreeItem oldItem = 0;
  TreeItem newItem = 0;
  uint32_t newState = 0;
  std::string text;  // label edits: the text, "<null>" for none
};

// notes, answers and hook are declared before the windows and so outlive them: the handler still
// uses them for the notices sent while the tree goes down.
struct Tree {
  DialogScope scope;
  std::vector<Note> notes;
  // Answers by code (the default 0); a hook may act first.
  std::map<uint32_t, LResult> answers;
  // Runs before the notice is recorded, and also for the codes that are never recorded, so a test
  // can answer a kTvnGetDispInfo by writing into it. What it changes in a notice shows in the
  // Note.
  std::function<void(NotifyHeader*)> hook;
  Probe parent;
  TreeView tree;  // destroyed first: its last notices reach a live parent

  explicit Tree(uint32_t style = kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot | kTvsEditLabels,
                Rect rect = {0, 0, 200, 160}) {
    parent.handler = [this](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
      if (m != kWmNotify) return std::nullopt;
      // The header is the first part of a larger structure, and the code tells which one; the
      // casts below hold for their own codes and no others.
      auto* h = reinterpret_cast<NotifyHeader*>(l);
      if (hook) hook(h);
      Note n;
      n.code = h->code;
      switch (h->code) {
        case kTvnSelChanging:
        case kTvnSelChanged:
        case kTvnItemExpanding:
        case kTvnItemExpanded:
        case kTvnDeleteItem:
        case kTvnBeginDrag:
        case kTvnBeginRDrag: {
          auto* nm = reinterpret_cast<NmTreeView*>(h);
          n.action = nm->action;
          n.oldItem = nm->itemOld.item;
          n.newItem = nm->itemNew.item;
          n.newState = nm->itemNew.state;
          break;
        }
        case kTvnBeginLabelEdit:
        case kTvnEndLabelEdit: {
          auto* di = reinterpret_cast<TvDispInfo*>(h);
          n.newItem = di->item.item;
          // A cancelled edit sends a null text, from which no std::string may be built.
          n.text = di->item.text ? di->item.text : "<null>";
          break;
        }
        case kTvnGetDispInfo:
        case kTvnKeyDown:
        case kNmSetFocus:
        case kNmKillFocus:
        // Painting and focus changes send these at moments a test does not control, so they would
        // upset the exact counts. They return before answers is looked up, so an entry there has
        // no effect on them.
        case kNmCustomDraw: return 0;  // not recorded
        default: break;
      }
      notes.push_back(n);
      auto a = answers.find(h->code);
      return a == answers.end() ? 0 : a->second;
    };
    EXPECT_TRUE(parent.Create(0, "parent", kWsPopup | kWsVisible, Rect{0, 0, rect.right + 20, rect.bottom + 20}, {}));
    EXPECT_TRUE(tree.Create(0, "", kWsChild | kWsVisible | style, rect, parent.Handle(), 0x1234));
    // Press and Type send keys to the focused window, so the tree has it from the start.
    SetFocus(tree.Handle());
    Pump();
  }
  // Inserts as the last child, so siblings stand in the order of the calls. children set to 1
  // claims children that need not exist yet, which gives the item something to expand.
  TreeItem Add(TreeItem under, const char* text, int32_t children = 0, LParam param = 0) {
    TvInsertStruct is;
    is.parent = under;
    is.insertAfter = kTviLast;
    is.item.mask = kTvifText | kTvifParam | kTvifChildren;
    // The same structure also serves for reading texts into a caller's buffer, so its pointer is
    // not const.
    is.item.text = const_cast<char*>(text);
    is.item.children = children;
    is.item.param = param;
    return TreeItem(tree.SendMessage(kTvmInsertItem, 0, LParam(&is)));
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> out;
    for (const Note& n : notes) out.push_back(n.code);
    return out;
  }
  std::string Selected() { return tree.ItemText(tree.GetNextItem(0, kTvgnCaret)); }
  // A client point inside the item's label.
  Point LabelPoint(TreeItem item) {
    // With true the rectangle is the label's own, with false the one the button test uses. Three
    // pixels in from the left and half way down stays on even a label of one letter.
    Rect r;
    EXPECT_TRUE(tree.GetItemRect(item, &r, true));
    return {r.left + 3, r.top + r.Height() / 2};
  }
};

TEST(TreeView, AnItemWithOneChildAsksForItsChildrenOnce) {
  Tree t;
  TreeItem folder = t.Add(kTviRoot, "Folder", 1);
  int fills = 0;
  // Fills the folder as a lazy program would, while the notice is still being sent, so the
  // children are there when the expansion goes on. Collapses and later expansions leave it alone,
  // and fills counts how often it acted.
  t.hook = [&](NotifyHeader* h) {
    if (h->code != kTvnItemExpanding) return;
    auto* nm = reinterpret_cast<NmTreeView*>(h);
    if (nm->action != kTveExpand || (nm->itemNew.state & kTvisExpandedOnce)) return;
    ++fills;
    for (const char* name : {"a", "b", "c"}) t.Add(nm->itemNew.item, name);
  };
  // Expanded and collapsed again in each way a user or the program can.
  struct Way {
    const char* name;
    std::function<void()> expand, collapse;
  };
  // Clicks in the indent to the left of the label, where a root item has its button because of
  // kTvsLinesAtRoot. The same click opens and closes.
  auto button = [&] {
    Rect r;
    t.tree.GetItemRect(folder, &r, false);
    ClickAt(t.tree, TreeView::kDefaultIndent / 2 + 2, r.top + r.Height() / 2);
  };
  // The order matters: the keypad way selects nothing itself and relies on the selection that the
  // keys way left on the folder.
  const Way ways[] = {
      {"message", [&] { t.tree.SendMessage(kTvmExpand, kTveExpand, LParam(folder)); },
       [&] { t.tree.SendMessage(kTvmExpand, kTveCollapse, LParam(folder)); }},
      {"button", button, button},
      {"keys", [&] { t.tree.SelectItem(folder), Press(kVkRight); }, [&] { Press(kVkLeft); }},
      {"keypad", [&] { Press(kVkAdd); }, [&] { Press(kVkSubtract); }},
      {"double click",
       [&] {
         Point p = t.tree.ClientToScreen(t.LabelPoint(folder));
         // Two whole clicks at one point with no clock advance between them, so the second press
         // counts as a double click.
         InjectMouseMove(p);
         InjectMouseButton(p, kVkLButton, true);
         InjectMouseButton(p, kVkLButton, false);
         InjectMouseButton(p, kVkLButton, true);
         InjectMouseButton(p, kVkLButton, false);
         Pump();
       },
       [&] { t.tree.Expand(folder, kTveCollapse); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    t.scope.layer.clock.Advance(2000);  // no double click from the way before
    w.expand();
    EXPECT_TRUE(t.tree.SendMessage(kTvmGetItemState, WParam(folder), kTvisExpanded));
    w.collapse();
    EXPECT_FALSE(t.tree.SendMessage(kTvmGetItemState, WParam(folder), kTvisExpanded));
  }
  // Five ways opened the folder, but the children were asked for once: the folder and its three
  // children make the count of 4.
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(t.tree.Count(), 4u);
  // The first notice says "not expanded once", later ones say it was.
  std::vector<uint32_t> onceBits;
  for (const Note& n : t.notes)
    if (n.code == kTvnItemExpanding && n.action == kTveExpand) onceBits.push_back(n.newState & kTvisExpandedOnce);
  // One notice for each of the five ways. The collapses also send kTvnItemExpanding but with
  // another action, and are filtered out.
  ASSERT_EQ(onceBits.size(), 5u);
  EXPECT_EQ(onceBits[0], 0u);
  for (size_t i = 1; i < onceBits.size(); ++i) EXPECT_EQ(onceBits[i], kTvisExpandedOnce);
  // A reset collapse forgets the children: the next expansion asks again.
  t.tree.Expand(folder, kTveExpand);
  // The plain collapse kept the children; the reset deletes them, so the count falls back to 1,
  // and it clears kTvisExpandedOnce, which is what lets the hook fill again.
  t.tree.Expand(folder, kTveCollapse | kTveCollapseReset);
  EXPECT_EQ(t.tree.Count(), 1u);
  t.tree.Expand(folder, kTveExpand);
  EXPECT_EQ(fills, 2);
}

TEST(TreeView, ChildCountCallbackIsAskedUntilKept) {
  Tree t;
  TvInsertStruct is;
  is.item.mask = kTvifText | kTvifChildren;
  is.item.text = const_cast<char*>("Asked");
  // The tree stores no number of its own for this item and asks the parent when it needs one.
  is.item.children = kChildrenCallback;
  TreeItem asked = TreeItem(t.tree.SendMessage(kTvmInsertItem, 0, LParam(&is)));
  int questions = 0;
  bool keep = false;
  t.hook = [&](NotifyHeader* h) {
    if (h->code != kTvnGetDispInfo) return;
    auto* di = reinterpret_cast<TvDispInfo*>(h);
    // The mask says what is being asked; a request for something else must not count as a
    // question.
    if (!(di->item.mask & kTvifChildren)) return;
    ++questions;
    di->item.children = 1;
    // This bit, set in the answer, tells the tree to store the number and stop asking.
    if (keep) di->item.mask |= kTvifDiSetItem;
  };
  plat_test::Picture(t.parent);
  EXPECT_GT(questions, 0);
  // Without this nothing would be due for painting, and no question would come.
  t.tree.InvalidateRect(nullptr, true);
  int before = questions;
  plat_test::Picture(t.parent);
  EXPECT_GT(questions, before);  // asked again for the new painting
  keep = true;
  t.tree.InvalidateRect(nullptr, true);
  plat_test::Picture(t.parent);
  // Taken after the first painting with keep on, since that painting still has to ask once to get
  // the answer it then keeps.
  before = questions;
  t.tree.InvalidateRect(nullptr, true);
  plat_test::Picture(t.parent);
  EXPECT_EQ(questions, before);  // kept with kTvifDiSetItem
  TvItem item;
  item.mask = kTvifChildren;
  item.item = asked;
  ASSERT_TRUE(t.tree.GetItem(&item));
  EXPECT_EQ(item.children, 1);
}

TEST(TreeView, SelectionNotificationsCarryTheirCause) {
  Tree t;
  TreeItem a = t.Add(kTviRoot, "alpha");
  TreeItem b = t.Add(kTviRoot, "beta");
  TreeItem c = t.Add(kTviRoot, "gamma");
  // Selected by a message, so the cause reported is kTvcUnknown, unlike the click and the key that
  // follow.
  t.tree.SendMessage(kTvmSelectItem, kTvgnCaret, LParam(a));
  Point p = t.LabelPoint(b);
  ClickAt(t.tree, p.x, p.y);
  Press(kVkDown);
  struct Expect {
    uint32_t code, action;
    TreeItem from, to;
  };
  // Each change is a pair, first the question and then the fact, and starts from the item where
  // the pair before ended.
  const Expect expected[] = {
      {kTvnSelChanging, kTvcUnknown, 0, a},    {kTvnSelChanged, kTvcUnknown, 0, a},
      {kTvnSelChanging, kTvcByMouse, a, b},    {kTvnSelChanged, kTvcByMouse, a, b},
      {kTvnSelChanging, kTvcByKeyboard, b, c}, {kTvnSelChanged, kTvcByKeyboard, b, c},
  };
  // The click sends notices of its own as well, so the selection ones are picked out before the
  // exact comparison.
  std::vector<Note> sel;
  for (const Note& n : t.notes)
    if (n.code == kTvnSelChanging || n.code == kTvnSelChanged) sel.push_back(n);
  ASSERT_EQ(sel.size(), std::size(expected));
  for (size_t i = 0; i < sel.size(); ++i) {
    EXPECT_EQ(sel[i].code, expected[i].code) << i;
    EXPECT_EQ(sel[i].action, expected[i].action) << i;
    EXPECT_EQ(sel[i].oldItem, expected[i].from) << i;
    EXPECT_EQ(sel[i].newItem, expected[i].to) << i;
  }
  EXPECT_TRUE(t.tree.SendMessage(kTvmGetItemState, WParam(c), kTvisSelected));
  EXPECT_FALSE(t.tree.SendMessage(kTvmGetItemState, WParam(b), kTvisSelected));
  // A non-zero answer to SELCHANGING keeps the selection.
  t.answers[kTvnSelChanging] = 1;
  t.notes.clear();
  Press(kVkUp);
  EXPECT_EQ(t.Selected(), "gamma");
  // A refused change stops after the question: no kTvnSelChanged follows.
  EXPECT_EQ(t.Codes(), std::vector<uint32_t>{kTvnSelChanging});
}

TEST(TreeView, EveryNavigation) {
  // The height is four rows of 18, so six open rows do not fit and the first visible row can
  // differ from the root.
  Tree t(kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot, Rect{0, 0, 200, 18 * 4});
  t.tree.SendMessage(kTvmSetItemHeight, 18);
  TreeItem r1 = t.Add(kTviRoot, "r1");
  TreeItem a = t.Add(r1, "a");
  TreeItem b = t.Add(r1, "b");
  TreeItem b1 = t.Add(b, "b1");
  TreeItem r2 = t.Add(kTviRoot, "r2");
  TreeItem r3 = t.Add(kTviRoot, "r3");
  t.tree.Expand(r1, kTveExpand);
  t.tree.Expand(b, kTveExpand);
  // Selection and drop mark are put on different items, so that a mix-up of kTvgnCaret and
  // kTvgnDropHilite shows.
  t.tree.SelectItem(b, kTvgnCaret);
  t.tree.SelectItem(a, kTvgnDropHilite);
  // Rows now: r1, a, b, b1, r2, r3; four fit.
  ASSERT_EQ(t.tree.ItemHeight(), 18);
  t.tree.SelectItem(a, kTvgnFirstVisible);
  struct Case {
    uint32_t relation;
    TreeItem from, expect;
  };
  // kTvgnNext and kTvgnPrevious stay among siblings, so b has no next, while kTvgnNextVisible
  // follows the open rows across levels, from b1 to r2. kTvgnLastVisible is r3, the last open row,
  // although the window shows just a, b, b1 and r2.
  const Case cases[] = {
      {kTvgnRoot, 0, r1},          {kTvgnNext, a, b},           {kTvgnNext, b, 0},
      {kTvgnNext, r1, r2},         {kTvgnPrevious, b, a},       {kTvgnPrevious, r1, 0},
      {kTvgnParent, b1, b},        {kTvgnParent, r1, 0},        {kTvgnChild, r1, a},
      {kTvgnChild, a, 0},          {kTvgnChild, kTviRoot, r1},  {kTvgnFirstVisible, 0, a},
      {kTvgnNextVisible, b, b1},   {kTvgnNextVisible, b1, r2},  {kTvgnNextVisible, r3, 0},
      {kTvgnPreviousVisible, r2, b1}, {kTvgnPreviousVisible, r1, 0}, {kTvgnDropHilite, 0, a},
      {kTvgnCaret, 0, b},          {kTvgnLastVisible, 0, r3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TreeItem(t.tree.SendMessage(kTvmGetNextItem, c.relation, LParam(c.from))), c.expect)
        << "relation " << c.relation << " from " << t.tree.ItemText(c.from);
  // Hidden items are no visible neighbours; a deleted handle answers nothing.
  t.tree.Expand(b, kTveCollapse);
  EXPECT_EQ(t.tree.GetNextItem(b, kTvgnNextVisible), r2);
  // b1 still exists but lies in a collapsed branch, so it has no row to start from.
  EXPECT_EQ(t.tree.GetNextItem(b1, kTvgnNextVisible), 0u);
  t.tree.DeleteItem(b1);
  // The old handle is used on purpose after the delete: queries give 0 and calls give false, and
  // neither may touch the freed item.
  EXPECT_EQ(t.tree.GetNextItem(b1, kTvgnParent), 0u);
  TvItem gone;
  gone.mask = kTvifParam;
  gone.item = b1;
  EXPECT_FALSE(t.tree.GetItem(&gone));
  EXPECT_FALSE(t.tree.SelectItem(b1, kTvgnCaret));
}

// A negative result puts x first: values 9 and 2 give 2 - 9 = -7 with sign 1, so the larger value
// leads. sign is the third field of TvSortCb, handed through to the callback.
int32_t ByValueDescending(LParam x, LParam y, LParam sign) { return int32_t((y - x) * sign); }

TEST(TreeView, SortChildrenCbOrdersByTheCallbackKeepingEqualOnes) {
  Tree t;
  TreeItem root = t.Add(kTviRoot, "root");
  // Two pairs share a value, y and v with 5, x and z with 2. They must come out in the order of
  // insertion, so y stands before v, which no sorting by text would give.
  const std::pair<const char*, LParam> kids[] = {{"x", 2}, {"y", 5}, {"z", 2}, {"w", 9}, {"v", 5}};
  for (const auto& [name, v] : kids) t.Add(root, name, 0, v);
  TvSortCb sort{root, ByValueDescending, 1};
  ASSERT_EQ(t.tree.SendMessage(kTvmSortChildrenCb, 0, LParam(&sort)), 1);
  std::string order;
  // Walks the sibling chain, so this checks the links that navigation uses.
  for (TreeItem c = t.tree.GetNextItem(root, kTvgnChild); c; c = t.tree.GetNextItem(c, kTvgnNext))
    order += t.tree.ItemText(c);
  EXPECT_EQ(order, "wyvxz");
  ASSERT_EQ(t.tree.SendMessage(kTvmSortChildren, 0, LParam(root)), 1);  // by text
  order.clear();
  for (TreeItem c = t.tree.GetNextItem(root, kTvgnChild); c; c = t.tree.GetNextItem(c, kTvgnNext))
    order += t.tree.ItemText(c);
  EXPECT_EQ(order, "vwxyz");
}

TEST(TreeView, LabelEditEnterTakesTheTextAndEscapeCancels) {
  Tree t;
  TreeItem item = t.Add(kTviRoot, "IMG_0001");
  t.tree.SelectItem(item, kTvgnCaret);
  // A non-zero answer to the end of the edit accepts the text; the default 0 drops it.
  t.answers[kTvnEndLabelEdit] = 1;
  struct Case {
    int32_t key;
    const char* sent;
    const char* after;
  };
  // Escape is told to the parent as well, but with a null text, which the handler records as
  // <null>. The second row starts from the label the first one left.
  const Case cases[] = {{kVkReturn, "Beach", "Beach"}, {kVkEscape, "<null>", "Beach"}};
  for (const Case& c : cases) {
    t.notes.clear();
    Edit* e = t.tree.EditLabel(item);
    ASSERT_NE(e, nullptr);
    // The edit has the focus, so the typing and the closing key below go to it and not to the
    // tree.
    EXPECT_EQ(GetFocus(), e->Handle());
    EXPECT_EQ(e->Text(), t.tree.ItemText(item));
    Type("Beach");  // replaces the selected text
    Press(c.key);
    EXPECT_EQ(t.tree.EditControl(), nullptr);
    EXPECT_EQ(GetFocus(), t.tree.Handle());
    // Exactly a begin and an end: the keys and the focus moves in between are not recorded.
    ASSERT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.notes[0].code, kTvnBeginLabelEdit);
    EXPECT_EQ(t.notes[1].code, kTvnEndLabelEdit);
    EXPECT_EQ(t.notes[1].text, c.sent);
    EXPECT_EQ(t.tree.ItemText(item), c.after);
  }
  // Refused by the parent; a parent that does not take the text keeps the old.
  t.answers[kTvnBeginLabelEdit] = 1;
  // A non-zero answer to the begin refuses the edit, and no control is made.
  EXPECT_EQ(t.tree.EditLabel(item), nullptr);
  t.answers[kTvnBeginLabelEdit] = 0;
  t.answers[kTvnEndLabelEdit] = 0;
  ASSERT_NE(t.tree.EditLabel(item), nullptr);
  Type("Other");
  Press(kVkReturn);
  EXPECT_EQ(t.tree.ItemText(item), "Beach");
  // F2 edits the selected item.
  Press(kVkF1 + 1);
  EXPECT_NE(t.tree.EditControl(), nullptr);
  // Closes the edit that F2 opened, so that none is left when the tree goes down.
  t.tree.EndEditLabelNow(true);
}

TEST(TreeView, OnlyASlowSecondClickOnTheClickedItemRenamesIt) {
  Tree t;
  TreeItem a = t.Add(kTviRoot, "a");
  TreeItem b = t.Add(kTviRoot, "b");
  // Just past the double-click time. A rename waits that long, because until then another click
  // could still make a double click of it.
  const uint32_t wait = GetDoubleClickTime() + 10;
  // One step: a click on an item's label (after the pause given), or a
  // move of the selection by the program or by a key.
  struct Step {
    char what;  // 'a', 'b': click; 's': the program selects a; 'k': Up
    uint32_t pauseBefore;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool edits;  // whether, the double-click time past, a's label is edited
  };
  // A selection made by the program or by a key does not count as the first click, so one click
  // after it must not rename. A click on b in between makes the last click on a a first one again.
  const Case cases[] = {
      {"one click on the item the program selected", {{'s', 0}, {'a', 2000}}, false},
      {"one click on the item the keys selected", {{'b', 2000}, {'k', 0}, {'a', 2000}}, false},
      {"a click, then a slow second click", {{'a', 2000}, {'a', 2000}}, true},
      {"a double click", {{'a', 2000}, {'a', 0}}, false},
      {"a click elsewhere between", {{'a', 2000}, {'b', 2000}, {'a', 2000}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with b selected, the focus in the tree and no edit open, so nothing of the
    // case before counts.
    t.tree.SelectItem(b, kTvgnCaret);
    SetFocus(t.tree.Handle());
    for (const Step& s : c.steps) {
      // The fake clock moves instead of the test waiting: 2000 parts two clicks, 0 makes them one
      // double click.
      t.scope.layer.clock.Advance(s.pauseBefore);
      if (s.what == 's') {
        t.tree.SelectItem(a, kTvgnCaret);
      } else if (s.what == 'k') {
        Press(kVkUp);
      } else {
        const Point p = t.LabelPoint(s.what == 'a' ? a : b);
        ClickAt(t.tree, p.x, p.y);
      }
      // Even the slow second click opens nothing yet; the edit may come up only after the wait
      // below.
      EXPECT_EQ(t.tree.EditControl(), nullptr) << "at once";
    }
    t.scope.layer.clock.Advance(wait);
    Pump();
    EXPECT_EQ(t.tree.EditControl() != nullptr, c.edits);
    t.tree.EndEditLabelNow(true);
    Pump();
  }
}

TEST(TreeView, CallbackTextLongerThanItsBufferIsCutNeverOverrun) {
  Tree t;
  TvInsertStruct is;
  is.item.mask = kTvifText;
  // The tree holds no text for this item and fetches it from the parent through kTvnGetDispInfo.
  is.item.text = kTextCallback;
  TreeItem item = TreeItem(t.tree.SendMessage(kTvmInsertItem, 0, LParam(&is)));
  // Static, so that the lambda can use it without a capture and the memory is still there when the
  // tree reads through the pointer. Not const, because the item's text pointer is not.
  static std::string longText(1000, 'L');
  struct Case {
    const char* how;
    std::function<void(TvItem&)> answer;
    size_t expect;
  };
  const Case cases[] = {
      // Its own longer text instead of the buffer.
      {"pointer to a long text", [](TvItem& i) { i.text = longText.data(); },
       size_t(TreeView::kCallbackTextCapacity - 1)},
      // The whole buffer filled, no terminating zero.
      {"buffer filled without a zero", [](TvItem& i) { std::memset(i.text, 'F', size_t(i.textMax)); },
       size_t(TreeView::kCallbackTextCapacity - 1)},
      {"a short text", [](TvItem& i) { std::strcpy(i.text, "ok"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    t.hook = [&](NotifyHeader* h) {
      if (h->code != kTvnGetDispInfo) return;
      auto* di = reinterpret_cast<TvDispInfo*>(h);
      // Other requests come with the same code, and for those the text fields are not to be
      // touched.
      if (di->item.mask & kTvifText) c.answer(di->item);
    };
    // One place of the buffer is for the terminating zero, so the longest text is the capacity
    // less 1, even when the parent left no zero itself.
    EXPECT_EQ(t.tree.ItemText(item).size(), c.expect);
    plat_test::Picture(t.parent);  // drawn and measured from the cut text
    // TVM_GETITEM into a small buffer of exactly its size: cut, terminated.
    auto small = std::make_unique<char[]>(8);
    TvItem get;
    get.mask = kTvifText;
    get.item = item;
    get.text = small.get();
    get.textMax = 8;
    ASSERT_EQ(t.tree.SendMessage(kTvmGetItem, 0, LParam(&get)), 1);
    // Seven characters and the zero fill the 8 bytes; the short text keeps its length of 2.
    EXPECT_EQ(std::strlen(small.get()), std::min<size_t>(7, c.expect));
  }
}

TEST(TreeView, Keys) {
  // Four rows of 18 fit, so a page is three rows: from Photos past 2025 and January to June.
  Tree t(kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot | kTvsEditLabels, Rect{0, 0, 200, 18 * 4});
  t.tree.SendMessage(kTvmSetItemHeight, 18);
  TreeItem photos = t.Add(kTviRoot, "Photos");
  TreeItem y2025 = t.Add(photos, "2025");
  t.Add(y2025, "January");
  t.Add(y2025, "June");
  t.Add(photos, "2026");
  t.Add(kTviRoot, "Prints");
  t.Add(kTviRoot, "Raw");
  t.tree.SelectItem(photos, kTvgnCaret);
  struct Step {
    int32_t key;  // 0: type the text
    const char* text;
    const char* selected;
    bool pause = false;  // longer than the type-ahead time first
  };
  // One long walk in which each step needs the state left by the steps before. Right and Left do
  // two things: they first open or close the item, and move to the child or parent when that is
  // already done.
  const Step steps[] = {
      {kVkDown, nullptr, "Prints"},   // Photos is collapsed
      {kVkUp, nullptr, "Photos"},      {kVkRight, nullptr, "Photos"},  // expands
      {kVkRight, nullptr, "2025"},     // to the first child
      {kVkMultiply, nullptr, "2025"},  // everything under it
      {kVkDown, nullptr, "January"},   {kVkEnd, nullptr, "Raw"},
      {kVkHome, nullptr, "Photos"},    {kVkNext, nullptr, "June"},  // a page: the rows that fit less one
      {kVkBack, nullptr, "2025"},      {kVkLeft, nullptr, "2025"},  // collapses
      {kVkLeft, nullptr, "Photos"},    // to the parent
      {0, "r", "Raw", true},           // type-ahead after the selection
      {0, "p", "Photos", true},        // wraps round
      {0, "r", "Prints"},              // "pr" within the time
      {kVkHome, nullptr, "Photos"},    {kVkSubtract, nullptr, "Photos"},
  };
  for (const Step& s : steps) {
    // Letters typed within kTypeAheadMs join into one prefix, so after p an r looks for "pr" and
    // finds Prints; past that time the r would have found Raw.
    if (s.pause) t.scope.layer.clock.Advance(TreeView::kTypeAheadMs + 1);
    if (s.key) Press(s.key);
    else Type(s.text);
    EXPECT_EQ(t.Selected(), s.selected) << (s.text ? s.text : std::to_string(s.key));
  }
  EXPECT_FALSE(t.tree.SendMessage(kTvmGetItemState, WParam(photos), kTvisExpanded));
  // Without a pause the typing goes on: "pr" keeps no item, nothing moves.
  Type("x");
  EXPECT_EQ(t.Selected(), "Photos");
}

TEST(TreeView, RightClickMarksTheItemWhileItsParentHandlesIt) {
  Tree t;
  TreeItem a = t.Add(kTviRoot, "a");
  TreeItem b = t.Add(kTviRoot, "b");
  // The selection starts on the other item, so that a right click that selected would be noticed.
  t.tree.SelectItem(a, kTvgnCaret);
  TreeItem marked = 0;
  t.hook = [&](NotifyHeader* h) {
    // The mark has to be read during the notice, since it is gone by the time the click has been
    // handled.
    if (h->code == kNmRClick) marked = t.tree.GetNextItem(0, kTvgnDropHilite);
  };
  Point p = t.tree.ClientToScreen(t.LabelPoint(b));
  InjectMouseMove(p);
  InjectMouseButton(p, kVkRButton, true);
  InjectMouseButton(p, kVkRButton, false);
  Pump();
  EXPECT_EQ(marked, b);
  EXPECT_EQ(t.tree.GetNextItem(0, kTvgnDropHilite), 0u);
  EXPECT_EQ(t.Selected(), "a");  // a right click does not select
}

TEST(TreeView, PressAndMoveBeginsADrag) {
  Tree t;
  t.Add(kTviRoot, "a");
  TreeItem b = t.Add(kTviRoot, "b");
  for (int32_t button : {kVkLButton, kVkRButton}) {
    t.notes.clear();
    // Parts this press from the round before, so that it cannot count as the second half of a
    // double click.
    t.scope.layer.clock.Advance(2000);
    Point p = t.tree.ClientToScreen(t.LabelPoint(b));
    InjectMouseMove(p);
    InjectMouseButton(p, button, true);
    // The button is still down here, and 10 pixels each way is far enough to make a drag out of
    // the press.
    InjectMouseMove({p.x + 10, p.y + 10});
    InjectMouseButton({p.x + 10, p.y + 10}, button, false);
    Pump();
    const uint32_t code = button == kVkLButton ? kTvnBeginDrag : kTvnBeginRDrag;
    // Searched for, not expected at a fixed place, since the press may bring other notices first.
    auto it = std::find_if(t.notes.begin(), t.notes.end(), [&](const Note& n) { return n.code == code; });
    ASSERT_NE(it, t.notes.end());
    EXPECT_EQ(it->newItem, b);
    // A drag is no click.
    EXPECT_EQ(std::count_if(t.notes.begin(), t.notes.end(),
                            [](const Note& n) { return n.code == kNmClick || n.code == kNmRClick; }),
              0);
  }
}

TEST(TreeView, DeletesTellTheParentChildrenFirstAndMoveTheSelection) {
  Tree t;
  TreeItem r = t.Add(kTviRoot, "r");
  TreeItem a = t.Add(r, "a");
  TreeItem a1 = t.Add(a, "a1");
  TreeItem b = t.Add(r, "b");
  t.tree.Expand(r, kTveExpand);
  t.tree.SelectItem(a1, kTvgnCaret);
  // Drops the notices of the setup, so that what is left comes from the delete.
  t.notes.clear();
  t.tree.DeleteItem(a);
  std::vector<TreeItem> deleted;
  for (const Note& n : t.notes)
    if (n.code == kTvnDeleteItem) deleted.push_back(n.oldItem);
  // The child goes before its parent, so a program that frees data by item never meets a child
  // whose parent is already gone. The selection was inside the deleted branch and moves to the
  // next sibling, b.
  EXPECT_EQ(deleted, (std::vector<TreeItem>{a1, a}));
  EXPECT_EQ(t.Selected(), "b");
  // Everything at destruction, so the parent can free what items hold.
  t.notes.clear();
  // The tree object stays, but its window goes now, while the parent can still hear the notices.
  // Again b comes before the r that holds it.
  t.tree.DestroyWindow();
  deleted.clear();
  for (const Note& n : t.notes)
    if (n.code == kTvnDeleteItem) deleted.push_back(n.oldItem);
  EXPECT_EQ(deleted, (std::vector<TreeItem>{b, r}));
}

TEST(TreeView, CutOffLabelsShowATip) {
  // At 90 pixels wide the short label fits and the long one runs over the right edge.
  Tree t(kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot, Rect{0, 0, 90, 60});
  TreeItem shortOne = t.Add(kTviRoot, "Raw");
  TreeItem longOne = t.Add(kTviRoot, "A folder with a long name");
  Rect tool;
  std::string text;
  // -1 means no tip here: a label that can be read whole needs none.
  EXPECT_EQ(t.tree.OnToolHitTest(t.LabelPoint(shortOne), &tool, &text), -1);
  EXPECT_GE(t.tree.OnToolHitTest(t.LabelPoint(longOne), &tool, &text), 0);
  EXPECT_EQ(text, "A folder with a long name");
  // The tool's area ends at the edge of the window and not at the end of the label, which lies
  // outside.
  EXPECT_EQ(tool.right, t.tree.GetClientRect().right);
  // The thread's tooltip control shows it when the pointer rests there.
  auto tip = std::make_unique<ToolTipControl>();
  // The thread takes over ownership below; this plain pointer is good until the control is taken
  // back at the end.
  ToolTipControl* shown = tip.get();
  ASSERT_TRUE(tip->Create(t.parent.Handle(), kTtsAlwaysTip | kTtsNoPrefix));
  ExchangeThreadToolTip(std::move(tip));
  InjectMouseMove(t.tree.ClientToScreen(t.LabelPoint(longOne)));
  Pump();
  // The tip waits for a timer, so the clock has to pass the initial delay and the queue be pumped
  // again before it shows.
  t.scope.layer.clock.Advance(shown->DelayTime(kTtdtInitial));
  Pump();
  EXPECT_TRUE(shown->IsVisible());
  EXPECT_EQ(shown->Text(), "A folder with a long name");
  // Takes the control back and leaves the thread without one. Its window is destroyed while its
  // parent still lives, and old then frees the object.
  if (auto old = ExchangeThreadToolTip(nullptr)) old->DestroyWindow();
  Tree plain(kTvsNoToolTips, Rect{0, 0, 90, 60});
  TreeItem again = plain.Add(kTviRoot, "A folder with a long name");
  // The same cut label at the same width: the style alone turns the tip off.
  EXPECT_EQ(plain.tree.OnToolHitTest(plain.LabelPoint(again), &tool, &text), -1);
}

TEST(TreeView, GoldenTreeWithLinesButtonsImagesAndStates) {
  // Shared with the tree, so it outlives it.
  auto images = plat_test::SquareImages({Rgb(200, 160, 40), Rgb(240, 210, 90), Rgb(60, 120, 200)});
  Tree t(kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot | kTvsShowSelAlways, Rect{0, 0, 180, 150});
  t.tree.SendMessage(kTvmSetImageList, kTvsilNormal, LParam(images.get()));
  // Unlike Tree::Add this gives images too. Items with image 0 get image 1 while selected, so the
  // picture shows which of the two was drawn; the others look the same in both states.
  auto add = [&](TreeItem under, const char* text, int32_t image, int32_t children = 0) {
    TvInsertStruct is;
    is.parent = under;
    is.item.mask = kTvifText | kTvifImage | kTvifSelectedImage | kTvifChildren;
    is.item.text = const_cast<char*>(text);
    is.item.image = image;
    is.item.selectedImage = image == 0 ? 1 : image;
    is.item.children = children;
    return TreeItem(t.tree.SendMessage(kTvmInsertItem, 0, LParam(&is)));
  };
  TreeItem desktop = add(kTviRoot, "Desktop", 0);
  TreeItem pictures = add(desktop, "Pictures", 0);
  TreeItem y2026 = add(pictures, "2026", 0);
  add(y2026, "Trip", 2);
  add(pictures, "Scans", 0, 1);  // a button, children not yet asked
  TreeItem cut = add(desktop, "Cut folder", 0);
  add(desktop, "Drop target", 0);
  // The item added right after cut, found by its place among the siblings.
  TreeItem drop = t.tree.GetNextItem(cut, kTvgnNext);
  add(kTviRoot, "Network", 0, 1);
  // Network and Scans claim children but are not opened, so they show a button and nothing is
  // asked for.
  for (TreeItem e : {desktop, pictures, y2026}) t.tree.Expand(e, kTveExpand);
  t.tree.SelectItem(y2026, kTvgnCaret);
  TvItem st;
  st.mask = kTvifState;
  st.item = cut;
  st.state = kTvisCut;
  // stateMask limits the change to this bit, so the item's other states stay as they were.
  st.stateMask = kTvisCut;
  t.tree.SetItem(st);
  SetFocus(t.parent.Handle());  // the selection drawn without the focus (kTvsShowSelAlways)
  auto unfocused = plat_test::Picture(t.parent);
  EXPECT_GOLDEN(*unfocused, "TreeView");
  SetFocus(t.tree.Handle());
  // The drop mark does not move the selection, so the second picture shows both, now with the
  // focus in the tree.
  t.tree.SelectItem(drop, kTvgnDropHilite);
  EXPECT_GOLDEN(*plat_test::Picture(t.parent), "TreeViewDrop");
  // The drag image: the item's image and label as one picture.
  std::unique_ptr<ImageList> drag(
      reinterpret_cast<ImageList*>(t.tree.SendMessage(kTvmCreateDragImage, 0, LParam(y2026))));
  ASSERT_TRUE(drag);
  Rect label;
  ASSERT_TRUE(t.tree.GetItemRect(y2026, &label, true));
  EXPECT_EQ(drag->Count(), 1);
  EXPECT_EQ(drag->Height(), label.Height());
  // The picture starts 19 pixels left of the label, to take in the item's image, and ends where
  // the label ends.
  EXPECT_EQ(drag->Width(), label.right - (label.left - 16 - 3));
  // The item is selected and shows image 1 in the tree, yet the drag picture has the colour of
  // image 0.
  EXPECT_EQ(drag->PixelAt(0, 8, drag->Height() / 2), Rgb(200, 160, 40));  // the normal image
  // A handle the tree does not know gives 0, so there is no list to free.
  EXPECT_EQ(t.tree.SendMessage(kTvmCreateDragImage, 0, LParam(TreeItem(999999))), 0);
}

}  // namespace
