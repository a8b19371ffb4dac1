// The tree view control: items, expansion, selection, navigation, sorting,
// label editing, painting with lines and buttons, keys, mouse and tips.
#include "ui/TreeView.h"

#include <algorithm>
#include <cstring>

#include "ui/ControlDrawing.h"
#include "ui/Edit.h"
#include "ui/Font.h"
#include "ui/ImageList.h"
#include "ui/LabelEdit.h"
#include "ui/ListBox.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {

namespace {


constexpr int32_t kMargin = 2;     // left of the first indent column
constexpr int32_t kImageGap = 3;   // between image and label
constexpr int32_t kLabelPad = 2;   // inside the label's rectangle, each side

// Dotted lines: every other pixel, on a grid fixed to the client area so
// that rows drawn apart still line up.
void DottedV(DeviceContext& dc, int32_t x, int32_t top, int32_t bottom, ColorRef c) {
  // The bottom is exclusive, so the two pieces PaintRow draws, y to cy and cy to y + h, meet
  // without sharing a pixel. With x = 11, top = 0 and bottom = 6 the pixels set are y = 1, 3 and
  // 5.
  for (int32_t y = top; y < bottom; ++y)
    if (((x + y) & 1) == 0) dc.SetPixel(x, y, c);
}
void DottedH(DeviceContext& dc, int32_t left, int32_t right, int32_t y, ColorRef c) {
  for (int32_t x = left; x < right; ++x)
    if (((x + y) & 1) == 0) dc.SetPixel(x, y, c);
}

}  // namespace

TreeView::TreeView() = default;

TreeView::~TreeView() {
  // Inside this destructor virtual calls still resolve to TreeView, so messages sent by the
  // teardown reach the WindowProc below. Left to the base destructor, they would miss it and the
  // items would not be reported as deleted.
  if (IsAlive()) DestroyWindow();
}

// The pointer leads into nodes_ and dies with the entry. Any call that can notify the parent may
// delete the item, so methods here look it up again afterwards instead of keeping the old pointer.
TreeView::Node* TreeView::Find(TreeItem item) {
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

const TreeView::Node* TreeView::Find(TreeItem item) const {
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Both 0 and kTviRoot stand for the top level. Any other parent must exist, because the result of
// Find is dereferenced without a test.
std::vector<TreeItem>& TreeView::SiblingsOf(TreeItem parent) {
  if (parent == 0 || parent == kTviRoot) return roots_;
  return Find(parent)->children;
}

const std::vector<TreeItem>& TreeView::SiblingsOf(TreeItem parent) const {
  if (parent == 0 || parent == kTviRoot) return roots_;
  return Find(parent)->children;
}

// Counts the parent links above the item: 0 for a root, 1 for its child. An unknown handle also
// gives 0.
int32_t TreeView::Depth(TreeItem item) const {
  int32_t d = 0;
  for (const Node* n = Find(item); n && n->parent; n = Find(n->parent)) ++d;
  return d;
}

// --- items -------------------------------------------------------------------

TreeItem TreeView::InsertItem(const TvInsertStruct& in) {
  // Top-level items store 0 as their parent, not kTviRoot, so loops that climb the parent links
  // can stop at zero.
  TreeItem parent = in.parent == kTviRoot ? 0 : in.parent;
  if (parent && !Find(parent)) return 0;
  Node node;
  node.parent = parent;
  const TvItem& it = in.item;
  if (it.mask & kTvifText) {
    // The callback marker is compared as a pointer before the text is read, so it is not copied as
    // a string. Such an item starts with empty text that ItemText asks for on demand.
    if (it.text == kTextCallback) node.textCallback = true;
    else if (it.text) node.text = it.text;
  }
  if (it.mask & kTvifImage) node.image = it.image;
  if (it.mask & kTvifSelectedImage) node.selectedImage = it.selectedImage;
  if (it.mask & kTvifChildren) node.children_ = it.children;
  // These two bits mirror caret_ and dropHilite_. Taking them from the caller would mark an item
  // as selected that the control does not hold as its caret.
  if (it.mask & kTvifState) node.state = it.state & it.stateMask & ~(kTvisSelected | kTvisDropHilited);
  if (it.mask & kTvifParam) node.param = it.param;
  // The counter only goes up, so a handle kept after its item was deleted fails in Find and does
  // not reach a newer item.
  const TreeItem handle = nextHandle_++;
  std::vector<TreeItem>& sib = SiblingsOf(parent);
  auto at = sib.end();
  if (in.insertAfter == kTviFirst) {
    at = sib.begin();
  } else if (in.insertAfter == kTviSort) {
    // Finds the first sibling whose text sorts after the new one, so equal texts keep their order
    // of insertion: a second "b" added to a, b, c goes before c. Siblings with callback text are
    // passed over without asking the parent.
    at = std::find_if(sib.begin(), sib.end(), [&](TreeItem s) {
      const Node* o = Find(s);
      return !o->textCallback && CompareListText(node.text, o->text) < 0;
    });
  } else if (in.insertAfter != kTviLast) {
    // If the named sibling is not in this list, the position stays at the end and the item is
    // added last.
    auto after = std::find(sib.begin(), sib.end(), in.insertAfter);
    if (after != sib.end()) at = after + 1;
  }
  sib.insert(at, handle);
  nodes_.emplace(handle, std::move(node));
  rowsStale_ = true;
  UpdateScrollBar();
  InvalidateRect(nullptr, true);
  return handle;
}

// Deletes bottom up: the children go first, then the item is reported while its record can still
// be read, then it is erased. Row list, scroll position and repainting are left to the caller.
void TreeView::DeleteSubtree(TreeItem item) {
  Node* n = Find(item);
  if (!n) return;
  // A copy is needed because each recursive call erases its item from this very children list.
  std::vector<TreeItem> kids = n->children;
  for (TreeItem k : kids) DeleteSubtree(k);
  NmTreeView nm;
  nm.itemOld = RecordOf(item, kTvifHandle | kTvifParam);
  NotifyParent(nm.header, kTvnDeleteItem);
  // The parent's handler may have deleted the item itself, in which case nothing is left to do.
  n = Find(item);
  if (!n) return;
  std::vector<TreeItem>& sib = SiblingsOf(n->parent);
  sib.erase(std::remove(sib.begin(), sib.end(), item), sib.end());
  // Handles remembered elsewhere are cleared with the item, so a later button release or the edit
  // timer finds 0 and not a dead handle. The key handling relies on this too, as it dereferences
  // Find(caret_) once caret_ is not 0.
  if (caret_ == item) caret_ = 0;
  if (dropHilite_ == item) dropHilite_ = 0;
  if (pressed_ == item) pressed_ = 0;
  if (clicked_ == item) clicked_ = 0;
  if (editPending_ == item) editPending_ = 0;
  nodes_.erase(item);
}

bool TreeView::DeleteItem(TreeItem item) {
  if (item == kTviRoot || item == 0) {
    // The edit is ended while its item still exists; after the deletion FinishEdit would return
    // before telling the parent that editing ended.
    if (edit_) FinishEdit(true);
    std::vector<TreeItem> all = roots_;
    for (TreeItem r : all) DeleteSubtree(r);
    caret_ = 0;
    top_ = 0;
  } else {
    if (!Find(item)) return false;
    // The selection moves out of the deleted subtree.
    TreeItem replacement = 0;
    // The climb begins at the caret itself, so deleting the selected item counts as well as
    // deleting one of its ancestors.
    bool caretInside = false;
    for (TreeItem c = caret_; c; c = Find(c) ? Find(c)->parent : 0)
      if (c == item) caretInside = true;
    if (editing_) {
      for (TreeItem c = editing_; c; c = Find(c) ? Find(c)->parent : 0)
        if (c == item) FinishEdit(true);
    }
    if (caretInside) {
      // The replacement is chosen while the links are intact. Deleting C from A, B, C picks B,
      // deleting B picks C, an only child gives its parent, and a lone root gives 0, which means
      // no selection.
      replacement = GetNextItem(item, kTvgnNext);
      if (!replacement) replacement = GetNextItem(item, kTvgnPrevious);
      if (!replacement) replacement = Find(item)->parent;
    }
    DeleteSubtree(item);
    if (caretInside) {
      caret_ = 0;
      // The handlers run during the deletion may have removed the replacement too. The parent can
      // also refuse the new selection, and then none is left.
      if (replacement && Find(replacement)) SelectCaret(replacement, kTvcUnknown);
    }
  }
  rowsStale_ = true;
  // This call clamps the scroll position to the shorter list. With 20 rows, 10 fitting and top_ at
  // 10, deleting 5 rows brings top_ down to 5.
  SetTop(top_);
  UpdateScrollBar();
  InvalidateRect(nullptr, true);
  return true;
}

// Copies the stored values as they are: callback markers are not resolved and the text is not
// filled in. All other fields are set whatever the mask says, and for an unknown item just the
// mask and the handle are.
TvItem TreeView::RecordOf(TreeItem item, uint32_t mask) const {
  TvItem r;
  r.mask = mask;
  r.item = item;
  if (const Node* n = Find(item)) {
    r.state = n->state;
    r.stateMask = 0xFFFF;
    r.image = n->image;
    r.selectedImage = n->selectedImage;
    r.children = n->children_;
    r.param = n->param;
  }
  return r;
}

bool TreeView::GetItem(TvItem* out) {
  if (!out) return false;
  Node* n = Find(out->item);
  if (!n) return false;
  // The text comes first because it is the one field here that may call the parent. The node is
  // looked up again after it, so the remaining fields are read from a live entry; images and
  // children are returned as stored, markers included.
  if (out->mask & kTvifText) {
    std::string text = ItemText(out->item);
    // Cut to the caller's buffer, never past it.
    CopyCallbackText(out->text, out->textMax, text);
    n = Find(out->item);
    if (!n) return false;
  }
  if (out->mask & kTvifImage) out->image = n->image;
  if (out->mask & kTvifSelectedImage) out->selectedImage = n->selectedImage;
  if (out->mask & kTvifChildren) out->children = n->children_;
  if (out->mask & kTvifParam) out->param = n->param;
  // A stateMask of zero means the caller gave no choice and gets the low 16 bits of the state.
  if (out->mask & kTvifState) out->state = n->state & (out->stateMask ? out->stateMask : 0xFFFFu);
  return true;
}

bool TreeView::SetItem(const TvItem& in) {
  Node* n = Find(in.item);
  if (!n) return false;
  bool layout = false;
  if (in.mask & kTvifText) {
    // The flag follows each new text: the marker turns asking on, while a plain or null text turns
    // it off. Marker and null both leave the stored text empty.
    n->textCallback = in.text == kTextCallback;
    n->text = (in.text && in.text != kTextCallback) ? in.text : "";
  }
  if (in.mask & kTvifImage) n->image = in.image;
  if (in.mask & kTvifSelectedImage) n->selectedImage = in.selectedImage;
  if (in.mask & kTvifChildren) n->children_ = in.children;
  if (in.mask & kTvifParam) n->param = in.param;
  if (in.mask & kTvifState) {
    // Selection and drop highlight go through TVM_SELECTITEM.
    uint32_t mask = in.stateMask & ~(kTvisSelected | kTvisDropHilited);
    // Only bits named in the mask change. The XOR with the former state shows whether the expanded
    // bit flipped, since that changes which rows exist; otherwise repainting this one row is
    // enough. No expansion notices are sent on this path.
    uint32_t before = n->state;
    n->state = (n->state & ~mask) | (in.state & mask);
    layout = ((before ^ n->state) & kTvisExpanded) != 0;
  }
  if (layout) {
    rowsStale_ = true;
    UpdateScrollBar();
    InvalidateRect(nullptr, true);
  } else {
    InvalidateItem(in.item);
  }
  return true;
}

// Asks the parent for the fields in mask with kTvnGetDispInfo. Text lands in the node, while
// images and the children count land in asked_, which the next Ask overwrites, so ImageOf and
// HasChildren read it at once.
void TreeView::Ask(TreeItem item, uint32_t mask) {
  Node* n = Find(item);
  if (!n || !mask) return;
  char buffer[kCallbackTextCapacity] = {};
  TvDispInfo di;
  di.item = RecordOf(item, mask | kTvifHandle | kTvifParam | kTvifState);
  // RecordOf was given extra bits so that the parent can see handle, param and state. The mask is
  // then narrowed to what is really being asked.
  di.item.mask = mask;
  di.item.text = buffer;
  di.item.textMax = kCallbackTextCapacity;
  NotifyParent(di.header, kTvnGetDispInfo);
  // The handler may have deleted the item. The answer is then dropped and asked_ keeps what it
  // held.
  n = Find(item);
  if (!n) return;
  // What was asked is kept for this drawing; with kTvifDiSetItem for good.
  const bool keep = (di.item.mask & kTvifDiSetItem) != 0;
  if (mask & kTvifText) {
    std::string_view t = BoundedCallbackText(di.item.text, buffer, kCallbackTextCapacity);
    // The text is stored even when it is not to be kept: textCallback then stays true, so the next
    // ItemText asks again and overwrites it.
    n->text.assign(t.data(), t.size());
    if (keep) n->textCallback = false;
  }
  if (mask & kTvifImage) {
    asked_.image = di.item.image;
    if (keep) n->image = di.item.image;
  }
  if (mask & kTvifSelectedImage) {
    asked_.selectedImage = di.item.selectedImage;
    if (keep) n->selectedImage = di.item.selectedImage;
  }
  if (mask & kTvifChildren) {
    asked_.children = di.item.children;
    if (keep) n->children_ = di.item.children;
  }
}

// Returns a copy, which stays valid if a later notification deletes the node. As it may call the
// parent, a Node pointer held across it has to be looked up again.
std::string TreeView::ItemText(TreeItem item) {
  Node* n = Find(item);
  if (!n) return "";
  if (n->textCallback) {
    Ask(item, kTvifText);
    n = Find(item);
    if (!n) return "";
  }
  return n->text;
}

int32_t TreeView::ImageOf(TreeItem item, bool selected) {
  Node* n = Find(item);
  if (!n) return kImageNone;
  int32_t v = selected ? n->selectedImage : n->image;
  if (v == kImageCallback) {
    Ask(item, selected ? kTvifSelectedImage : kTvifImage);
    v = selected ? asked_.selectedImage : asked_.image;
  }
  return v;
}

// Real children settle the answer without asking. Failing those, a positive children_ or the
// parent's answer counts, which lets Expand proceed for an item whose children the parent inserts
// during kTvnItemExpanding.
bool TreeView::HasChildren(TreeItem item) {
  Node* n = Find(item);
  if (!n) return false;
  if (!n->children.empty()) return true;
  if (n->children_ == kChildrenCallback) {
    Ask(item, kTvifChildren);
    return asked_.children != 0;
  }
  return n->children_ > 0;
}

bool TreeView::SortChildren(TreeItem parent, TvCompare compare, LParam sortParam) {
  if (parent && parent != kTviRoot && !Find(parent)) return false;
  std::vector<TreeItem>& sib = SiblingsOf(parent);
  // The order is worked out on a copy, so the sibling list stays whole while the comparisons run.
  std::vector<TreeItem> order = sib;
  if (compare) {
    // The stable sort keeps items that compare as equal in their present order. The callback gets
    // the items' param values, not their handles.
    std::stable_sort(order.begin(), order.end(),
                     [&](TreeItem a, TreeItem b) { return compare(Find(a)->param, Find(b)->param, sortParam) < 0; });
  } else {
    std::vector<std::pair<std::string, TreeItem>> keyed;
    // Texts are gathered once per item before sorting. ItemText can call the parent, and inside
    // the comparison it would do so over and over, perhaps with answers that change during the
    // sort.
    for (TreeItem t : order) keyed.emplace_back(ItemText(t), t);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return CompareListText(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  }
  // The callback may have deleted items: keep the ones still there.
  std::vector<TreeItem>& now = SiblingsOf(parent);
  std::vector<TreeItem> kept;
  for (TreeItem t : order)
    if (std::find(now.begin(), now.end(), t) != now.end()) kept.push_back(t);
  now = kept;
  // Sorting by itself leaves the number of rows unchanged, so the scroll bar is not updated here.
  rowsStale_ = true;
  InvalidateRect(nullptr, true);
  return true;
}

// --- navigation --------------------------------------------------------------

void TreeView::RebuildRows() {
  // The list is rebuilt on first use after a change. Code that alters items, their order or their
  // expansion just sets rowsStale_, and several changes in a row cost one rebuild.
  if (!rowsStale_) return;
  rows_.clear();
  // A depth-first walk with its own stack. Siblings are pushed in reverse so that the first one is
  // popped first: roots A and B, with A expanded over a1 and a2, give the rows A, a1, a2, B.
  std::vector<TreeItem> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    TreeItem t = stack.back();
    stack.pop_back();
    rows_.push_back(t);
    const Node* n = Find(t);
    if (n && (n->state & kTvisExpanded)) stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
  }
  rowsStale_ = false;
}

// Gives -1 for an unknown item and for one hidden under a collapsed ancestor. The search is
// linear, and the rebuild behind the const_cast only refreshes cached data.
int32_t TreeView::RowOf(TreeItem item) const {
  const_cast<TreeView*>(this)->RebuildRows();
  auto it = std::find(rows_.begin(), rows_.end(), item);
  return it == rows_.end() ? -1 : int32_t(it - rows_.begin());
}

TreeItem TreeView::GetNextItem(TreeItem item, uint32_t relation) const {
  const_cast<TreeView*>(this)->RebuildRows();
  // Steps within the sibling list and returns 0 past either end or for an unknown item.
  auto sibling = [&](int32_t step) -> TreeItem {
    const Node* n = Find(item);
    if (!n) return 0;
    const auto& sib = SiblingsOf(n->parent);
    auto it = std::find(sib.begin(), sib.end(), item);
    int64_t i = int64_t(it - sib.begin()) + step;
    return i >= 0 && i < int64_t(sib.size()) ? sib[size_t(i)] : 0;
  };
  switch (relation) {
    case kTvgnRoot: return roots_.empty() ? 0 : roots_.front();
    case kTvgnNext: return sibling(1);
    case kTvgnPrevious: return sibling(-1);
    case kTvgnParent: {
      const Node* n = Find(item);
      return n ? n->parent : 0;
    }
    case kTvgnChild: {
      if (item == 0 || item == kTviRoot) return roots_.empty() ? 0 : roots_.front();
      const Node* n = Find(item);
      return n && !n->children.empty() ? n->children.front() : 0;
    }
    // This relation depends on the scroll position. Next and previous visible walk the row list,
    // where visible means not hidden by a collapsed ancestor, even if the row is scrolled out of
    // view.
    case kTvgnFirstVisible: return top_ < int32_t(rows_.size()) ? rows_[size_t(top_)] : 0;
    case kTvgnNextVisible: {
      int32_t r = RowOf(item);
      return r >= 0 && r + 1 < int32_t(rows_.size()) ? rows_[size_t(r + 1)] : 0;
    }
    case kTvgnPreviousVisible: {
      int32_t r = RowOf(item);
      return r > 0 ? rows_[size_t(r - 1)] : 0;
    }
    case kTvgnDropHilite: return dropHilite_;
    case kTvgnCaret: return caret_;
    // The last row of the whole list, not the last one on screen.
    case kTvgnLastVisible: return rows_.empty() ? 0 : rows_.back();
    default: return 0;
  }
}

// --- notifications -----------------------------------------------------------

LResult TreeView::NotifyParent(NotifyHeader& header, uint32_t code) {
  header.from = Handle();
  header.idFrom = uintptr_t(Id());
  header.code = code;
  return SendNotify(GetParent(), header);
}

// An item of 0 leaves its record at the defaults. For the notices sent before a change, a nonzero
// result means that the parent refuses it.
LResult TreeView::NotifyTree(uint32_t code, uint32_t action, TreeItem oldItem, TreeItem newItem, Point drag) {
  NmTreeView nm;
  nm.action = action;
  const uint32_t mask = kTvifHandle | kTvifState | kTvifParam;
  if (oldItem) nm.itemOld = RecordOf(oldItem, mask);
  if (newItem) nm.itemNew = RecordOf(newItem, mask);
  nm.dragPoint = drag;
  return NotifyParent(nm.header, code);
}

// --- expansion and selection ---------------------------------------------------

bool TreeView::Expand(TreeItem item, uint32_t action) {
  Node* n = Find(item);
  if (!n) return false;
  const bool reset = (action & kTveCollapseReset) != 0;
  // The low two bits hold the action; the reset flag is tested apart from them. A toggle is
  // resolved to expand or collapse right away, so the parent is not sent kTveToggle.
  uint32_t what = action & 0x3;
  const bool expanded = (n->state & kTvisExpanded) != 0;
  if (what == kTveToggle) what = expanded ? kTveCollapse : kTveExpand;
  WindowHandle self = Handle();
  if (what == kTveExpand) {
    if (expanded) return true;
    // An item that is already expanded succeeds silently, and one without children fails before
    // any notice is sent.
    if (!HasChildren(item)) return false;
    if (NotifyTree(kTvnItemExpanding, kTveExpand, 0, item) != 0 || !IsWindow(self)) return false;
    // The parent may have inserted or deleted items in its handler, so the node is fetched again
    // before the bits are set. kTvisExpandedOnce outlives a plain collapse; just the reset below
    // clears it here.
    n = Find(item);
    if (!n) return false;
    n->state |= kTvisExpanded | kTvisExpandedOnce;
  } else if (what == kTveCollapse) {
    // With the reset flag a collapsed item is still processed, so that its children can be
    // removed. The expanding notice is sent only if the item was open.
    if (!expanded && !reset) return false;
    if (expanded && (NotifyTree(kTvnItemExpanding, kTveCollapse, 0, item) != 0 || !IsWindow(self))) return false;
    n = Find(item);
    if (!n) return false;
    n->state &= ~kTvisExpanded;
    // The selection inside a collapsed subtree moves up to it.
    bool caretInside = false;
    // Looks at the ancestors of the caret and not at the caret itself: if the collapsing item is
    // the selected one, it simply stays selected.
    for (const Node* c = Find(caret_); c && c->parent; c = Find(c->parent))
      if (c->parent == item) caretInside = true;
    if (caretInside) SelectCaret(item, kTvcUnknown);
    if (reset) {
      n = Find(item);
      if (!n) return false;
      // The children are deleted through a copy of the list. With kTvisExpandedOnce cleared as
      // well, the item looks as if it had not been expanded before.
      std::vector<TreeItem> kids = n->children;
      for (TreeItem k : kids) DeleteSubtree(k);
      if ((n = Find(item))) n->state &= ~kTvisExpandedOnce;
    }
    // The item was collapsed beforehand, so there is no change of expansion to announce and
    // kTvnItemExpanded is not sent.
    if (!expanded) {
      rowsStale_ = true;
      return true;
    }
  } else {
    return false;
  }
  rowsStale_ = true;
  // The scroll position is clamped to the new row count first, so that the scroll bar is then
  // given a position in range. The notice goes out last, when rows and state already agree.
  SetTop(top_);
  UpdateScrollBar();
  InvalidateRect(nullptr, true);
  NotifyTree(kTvnItemExpanded, what, 0, item);
  return true;
}

// Moves the caret for clicks, keys and program calls alike; item 0 removes the selection. Choosing
// the present caret succeeds without notices. The parent can refuse at kTvnSelChanging, and
// nothing has been altered by then.
bool TreeView::SelectCaret(TreeItem item, uint32_t action) {
  if (item == caret_) return true;
  if (item && !Find(item)) return false;
  WindowHandle self = Handle();
  if (NotifyTree(kTvnSelChanging, action, caret_, item) != 0 || !IsWindow(self)) return false;
  if (item && !Find(item)) return false;
  // Read only after the notice, since the handler may itself have moved or deleted the caret item.
  TreeItem old = caret_;
  // A caret moved by anything but a click is not a first click.
  if (action != kTvcByMouse) clicked_ = 0;
  // A moved selection drops a waiting rename: the timer will find 0 and do nothing.
  editPending_ = 0;
  if (Node* o = Find(old)) o->state &= ~kTvisSelected;
  InvalidateItem(old);
  caret_ = item;
  if (Node* n = Find(item)) n->state |= kTvisSelected;
  // This can expand closed ancestors, with their own notices, and scroll, so kTvnSelChanged is
  // sent when the item is already in view if its ancestors could be opened.
  if (item) EnsureVisible(item);
  InvalidateItem(item);
  NotifyTree(kTvnSelChanged, action, old, item);
  return true;
}

bool TreeView::SelectItem(TreeItem item, uint32_t relation) {
  if (item && !Find(item)) return false;
  switch (relation) {
    case kTvgnCaret: return SelectCaret(item, kTvcUnknown);
    // The drop highlight is kept apart from the caret: it moves without notices to the parent and
    // does not scroll. Passing 0 removes it.
    case kTvgnDropHilite: {
      if (Node* o = Find(dropHilite_)) o->state &= ~kTvisDropHilited;
      InvalidateItem(dropHilite_);
      dropHilite_ = item;
      if (Node* n = Find(item)) n->state |= kTvisDropHilited;
      InvalidateItem(item);
      return true;
    }
    case kTvgnFirstVisible: {
      if (!item) return false;
      // The ancestors have to be open before RowOf can find the row. SetTop then clamps, so an
      // item near the end may not reach the top: with 20 rows and 10 fitting, row 15 leaves row 10
      // on top.
      EnsureVisible(item);
      SetTop(RowOf(item));
      return true;
    }
    default: return false;
  }
}

bool TreeView::EnsureVisible(TreeItem item) {
  Node* n = Find(item);
  if (!n) return false;
  std::vector<TreeItem> up;
  for (TreeItem p = n->parent; p; p = Find(p) ? Find(p)->parent : 0) up.push_back(p);
  // Ancestors were gathered from the inside out and are opened from the outside in. If the parent
  // refuses one of them, the item has no row and the method returns false.
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    const Node* a = Find(*it);
    if (a && !(a->state & kTvisExpanded)) Expand(*it, kTveExpand);
  }
  int32_t row = RowOf(item);
  if (row < 0) return false;
  int32_t fit = std::max(RowsFit(), 1);
  // Scrolls by the least amount: a row above the view becomes the first, one below becomes the
  // last whole row. With 10 rows fitting and top_ at 0, row 12 moves top_ to 3.
  if (row < top_) SetTop(row);
  else if (row >= top_ + fit) SetTop(row - fit + 1);
  return true;
}

void TreeView::ExpandAll(TreeItem item) {
  if (!Find(item)) return;
  Expand(item, kTveExpand);
  const Node* n = Find(item);
  if (!n) return;
  // The children are read after the expansion, as the parent may have inserted them during it, and
  // copied because deeper notices can change the list. They are visited even if this item's own
  // expansion was refused.
  std::vector<TreeItem> kids = n->children;
  for (TreeItem k : kids) ExpandAll(k);
}

// --- geometry ------------------------------------------------------------------

int32_t TreeView::ItemHeight() const {
  // A height set by message wins. Otherwise the largest of 16, font height plus 3 and image height
  // plus 2 counts: a font of 14 and images of 16 give 18. It is worked out on each call, so a new
  // font or image list takes effect by itself.
  if (itemHeight_ > 0) return itemHeight_;
  int32_t h = 16;
  if (font_) {
    auto dc = DeviceContext::CreateMemory();
    dc->SelectFont(font_);
    TextMetrics tm;
    if (dc->GetTextMetrics(&tm)) h = std::max(h, tm.height + 3);
  }
  if (images_) h = std::max(h, images_->Height() + 2);
  return h;
}

Rect TreeView::RowArea() const {
  Rect c = GetClientRect();
  // Rows end where a shown scroll bar begins. The limit keeps the width from going negative in a
  // window narrower than the bar.
  if (bar_ && bar_->IsShown()) c.right = std::max(c.left, c.right - kScrollBarSize);
  return c;
}

// Counts whole rows: 100 pixels with rows of 18 give 5, and the cut-off sixth is not counted.
int32_t TreeView::RowsFit() const { return RowArea().Height() / std::max(ItemHeight(), 1); }

int32_t TreeView::VisibleCount() const { return RowsFit(); }

bool TreeView::ButtonsShown(TreeItem item) const {
  const bool atRoot = (Style() & kTvsLinesAtRoot) != 0;
  // A root gets a button only with kTvsLinesAtRoot, because without that style there is no column
  // in front of it to hold one.
  return (Style() & kTvsHasButtons) && (Depth(item) > 0 || atRoot);
}

int32_t TreeView::ContentX(TreeItem item) const {
  // Roots are indented only if lines or buttons are there to fill the column. With indent_ at 20,
  // an item of depth 1 starts at 2 + 2 * 20 = 42 with the root column and at 22 without it.
  const bool atRoot = (Style() & kTvsLinesAtRoot) && (Style() & (kTvsHasLines | kTvsHasButtons));
  return kMargin + (Depth(item) + (atRoot ? 1 : 0)) * indent_;
}

// The caller supplies the row, which must match the item. A row above top_ gives a negative y.
// Measuring may ask the parent for the text, so Node pointers held by the caller need a new
// lookup.
Rect TreeView::LabelRect(TreeItem item, int32_t row) {
  const int32_t h = ItemHeight();
  const int32_t y = (row - top_) * h;
  int32_t x = ContentX(item);
  if (images_) x += images_->Width() + kImageGap;
  std::string text = ItemText(item);
  int32_t w = 0;
  if (font_) {
    auto dc = DeviceContext::CreateMemory();
    dc->SelectFont(font_);
    w = dc->GetTextExtent(text).cx;
  }
  return Rect{x, y, x + w + 2 * kLabelPad, y + h};
}

bool TreeView::GetItemRect(TreeItem item, Rect* out, bool textOnly) {
  if (!out) return false;
  int32_t row = RowOf(item);
  // A hidden or unknown item fails and leaves the caller's rectangle untouched.
  if (row < 0) return false;
  if (textOnly) {
    *out = LabelRect(item, row);
  } else {
    const int32_t h = ItemHeight();
    Rect a = RowArea();
    *out = Rect{a.left, (row - top_) * h, a.right, (row - top_ + 1) * h};
  }
  return true;
}

TreeItem TreeView::HitTest(TvHitTestInfo* info) {
  if (!info) return 0;
  info->item = 0;
  info->flags = 0;
  const Point p = info->point;
  Rect a = RowArea();
  // Several of these flags can be set together, as for a point above and to the left. The strip
  // under a shown scroll bar counts as being to the right.
  if (p.x < a.left) info->flags |= kTvhtToLeft;
  if (p.x >= a.right) info->flags |= kTvhtToRight;
  if (p.y < a.top) info->flags |= kTvhtAbove;
  if (p.y >= a.bottom) info->flags |= kTvhtBelow;
  if (info->flags) return 0;
  RebuildRows();
  // With rows of 18 pixels and top_ at 3, y = 40 gives row 3 + 2 = 5.
  int32_t row = top_ + p.y / std::max(ItemHeight(), 1);
  if (row >= int32_t(rows_.size())) {
    info->flags = kTvhtNowhere;
    return 0;
  }
  TreeItem item = rows_[size_t(row)];
  info->item = item;
  const int32_t content = ContentX(item);
  if (p.x < content) {
    info->flags = kTvhtOnItemIndent;
    if (ButtonsShown(item) && HasChildren(item)) {
      // This must match the button centre in PaintRow. With content = 42 and indent_ = 20 both
      // give 32. The hit zone reaches one pixel past the drawn box on each side and takes the full
      // row height.
      const int32_t cx = content - indent_ + indent_ / 2;
      if (p.x >= cx - kButtonSize / 2 - 1 && p.x <= cx + kButtonSize / 2 + 1) info->flags = kTvhtOnItemButton;
    }
    return item;
  }
  Rect label = LabelRect(item, row);
  // The gap between image and label counts as part of the icon.
  if (images_ && p.x < label.left) info->flags = kTvhtOnItemIcon;
  else if (p.x < label.right) info->flags = kTvhtOnItemLabel;
  else info->flags = kTvhtOnItemRight;
  return item;
}

// --- scrolling -----------------------------------------------------------------

void TreeView::SetTop(int32_t row) {
  RebuildRows();
  // The last page stays full: 20 rows with 6 fitting allow a top of at most 14. A list shorter
  // than the view stays at 0.
  int32_t maxTop = std::max(int32_t(rows_.size()) - std::max(RowsFit(), 1), 0);
  row = std::clamp(row, 0, maxTop);
  // An unchanged position ends here without touching the scroll bar, so callers that changed the
  // row count call UpdateScrollBar themselves.
  if (row == top_) return;
  int32_t delta = row - top_;
  top_ = row;
  // The edit is a child window at a fixed place and would end up over another row. Its text is
  // offered to the parent, not discarded.
  if (edit_) FinishEdit(false);
  // Moving pixels pays only if some rows remain in view. Scrolling down by 3 rows of 18 pixels
  // shifts the content by -54.
  if (std::abs(delta) < RowsFit() && RedrawEnabled() && IsAlive()) {
    // The rows that stay move with their pixels; only the new ones paint.
    Rect area = RowArea();
    ScrollWindowEx(0, -delta * ItemHeight(), &area, &area, nullptr, nullptr, kSwInvalidate);
  } else {
    InvalidateRect(nullptr, true);
  }
  UpdateScrollBar();
}

void TreeView::UpdateScrollBar() {
  if (!IsAlive()) return;
  RebuildRows();
  Rect c = GetClientRect();
  const int32_t h = std::max(ItemHeight(), 1);
  // The test uses only the height, which a vertical bar does not change, so showing or hiding the
  // bar cannot reverse its own result.
  const bool need = int32_t(rows_.size()) * h > c.Height();
  if (!bar_) {
    if (!need) return;
    bar_ = std::make_unique<ScrollBar>();
    bar_->Create(0, "", kWsChild | kSbsVert, Rect{c.right - kScrollBarSize, 0, c.right, c.bottom}, Handle(), 0);
  }
  if (need != bar_->IsShown()) {
    // Showing or hiding the bar changes the width of the row area, so everything is repainted.
    // kSwShowNA shows it without activating it.
    bar_->ShowWindow(need ? kSwShowNA : kSwHide);
    InvalidateRect(nullptr, true);
  }
  bar_->MoveWindow(c.right - kScrollBarSize, 0, kScrollBarSize, c.Height(), true);
  ScrollInfo si;
  si.mask = kSifAll;
  // The maximum is the last row's index, not a count. By the usual scroll bar rule, 20 rows and a
  // page of 6 allow positions up to 19 - 6 + 1 = 14, the same limit SetTop uses.
  si.max = std::max(int32_t(rows_.size()) - 1, 0);
  si.page = uint32_t(std::max(RowsFit(), 0));
  si.pos = top_;
  bar_->SetScrollInfo(si, true);
}

void TreeView::InvalidateItem(TreeItem item) {
  if (!item || !IsAlive()) return;
  int32_t row = RowOf(item);
  // The row right after the whole ones is let through because part of it may show: with top_ at 0
  // and 5 fitting, row 5 is repainted and row 6 is not. A hidden item has row -1 and stops here
  // too.
  if (row < top_ || row > top_ + RowsFit()) return;
  const int32_t h = ItemHeight();
  Rect r = RowArea();
  r.top = (row - top_) * h;
  r.bottom = r.top + h;
  InvalidateRect(&r, true);
}

// --- painting ------------------------------------------------------------------

void TreeView::PaintRow(DeviceContext& dc, TreeItem item, int32_t row, bool focused) {
  const int32_t h = ItemHeight();
  const int32_t y = (row - top_) * h;
  const int32_t cy = y + h / 2;
  const int32_t content = ContentX(item);
  const ColorRef lineColour = GetSysColor(kColorButtonShadow);
  const Node* n = Find(item);
  if (!n) return;
  // Reverses ContentX: with indent_ = 20, content = 42 gives column 1, and content = 2 gives -1,
  // meaning that there is no column for lines or a button.
  const int32_t column = (content - kMargin) / indent_ - 1;  // the item's own column, -1 for none
  auto centre = [&](int32_t col) { return kMargin + col * indent_ + indent_ / 2; };

  if ((Style() & kTvsHasLines) && column >= 0) {
    // Through-lines of the ancestors that have siblings below.
    int32_t col = column - 1;
    // Climbs one ancestor and one column at a time. The column test ends the walk early when roots
    // have no column of their own.
    for (TreeItem a = n->parent; a && col >= 0; a = Find(a)->parent, --col)
      if (GetNextItem(a, kTvgnNext)) DottedV(dc, centre(col), y, y + h, lineColour);
    const int32_t cx = centre(column);
    const bool first = n->parent == 0 && !roots_.empty() && roots_.front() == item;
    // The connector is drawn in parts: an upper half for all but the very first root, a lower half
    // if a sibling follows, and a stub towards the content. A last child thus gets the shape of an
    // L.
    if (!first) DottedV(dc, cx, y, cy, lineColour);
    if (GetNextItem(item, kTvgnNext)) DottedV(dc, cx, cy, y + h, lineColour);
    DottedH(dc, cx, content - 1, cy, lineColour);
  }
  if (ButtonsShown(item) && column >= 0 && HasChildren(item)) {
    // HasChildren may have called the parent, so the node is looked up again before its state is
    // read.
    n = Find(item);
    if (!n) return;
    const int32_t cx = centre(column);
    const int32_t half = kButtonSize / 2;
    // The right and bottom edges are exclusive, and the extra 1 centres the box on cx and cy.
    // Filling it first hides the dotted lines that run beneath it.
    Rect box{cx - half, cy - half, cx + half + 1, cy + half + 1};
    dc.FillRect(box, SolidBrush(GetSysColor(kColorWindow)));
    dc.SelectPen(SolidPen(lineColour));
    dc.SelectBrush(NullBrush());
    dc.Rectangle(box.left, box.top, box.right, box.bottom);
    const ColorRef mark = GetSysColor(kColorWindowText);
    // The horizontal stroke alone is the minus sign; a collapsed item also gets the vertical
    // stroke, which makes it a plus.
    for (int32_t x = cx - 2; x <= cx + 2; ++x) dc.SetPixel(x, cy, mark);
    if (!(n->state & kTvisExpanded))
      for (int32_t yy = cy - 2; yy <= cy + 2; ++yy) dc.SetPixel(cx, yy, mark);
  }
  n = Find(item);
  if (!n) return;
  const uint32_t state = n->state;
  const bool dropTarget = dropHilite_ != 0;
  // While there is a drop target, it alone is drawn as selected and the caret's highlight is held
  // back. The choice of image below still follows the caret.
  const bool selected = (item == caret_ && !dropTarget) || item == dropHilite_;
  if (images_) {
    int32_t image = ImageOf(item, item == caret_);
    // A negative index draws nothing, yet the label keeps its place because LabelRect leaves room
    // whenever there is an image list.
    if (image >= 0) {
      const int32_t iy = y + (h - images_->Height()) / 2;
      if (state & kTvisCut)
        images_->DrawEx(dc, image, content, iy, kClrNone, GetSysColor(kColorWindow), kIldBlend50 | kIldTransparent);
      else if (item == dropHilite_)
        images_->DrawEx(dc, image, content, iy, kClrNone, kClrDefault, kIldSelected | kIldTransparent);
      else
        images_->Draw(dc, image, content, iy, kIldTransparent);
    }
  }
  Rect label = LabelRect(item, row);
  ColorRef text = GetSysColor(kColorWindowText);
  // A drop target is highlighted with or without the focus. A caret without the focus gets the
  // button face colour if kTvsShowSelAlways is set and no mark otherwise.
  if (selected && (focused || item == dropHilite_)) {
    dc.FillRect(label, SolidBrush(GetSysColor(kColorHighlight)));
    text = GetSysColor(kColorHighlightText);
  } else if (selected && (Style() & kTvsShowSelAlways)) {
    dc.FillRect(label, SolidBrush(GetSysColor(kColorButtonFace)));
  }
  if (!TakesInput()) text = GetSysColor(kColorGrayText);
  dc.SetTextColor(text);
  dc.SetBkMode(kTransparent);
  Rect t{label.left + kLabelPad, label.top, label.right, label.bottom};
  // The label being edited is left out, as the edit window stands in its place.
  if (item != editing_) dc.DrawText(ItemText(item), &t, kDtSingleLine | kDtVCenter | kDtNoPrefix);
  if (item == caret_ && focused && !dropTarget && FocusCuesShown(*this)) dc.DrawFocusRect(label);
}

void TreeView::Paint(DeviceContext& dc, const Rect& paint) {
  RebuildRows();
  Rect area = RowArea();
  dc.FillRect(Intersect(area, paint), SolidBrush(GetSysColor(kColorWindow)));
  if (font_) dc.SelectFont(font_);
  const bool focused = IsAlive() && plat::GetFocus() == Handle();
  const int32_t h = std::max(ItemHeight(), 1);
  // The rows may change under a callback: walk a copy.
  std::vector<TreeItem> rows = rows_;
  for (int32_t row = top_; row < int32_t(rows.size()); ++row) {
    const int32_t y = (row - top_) * h;
    if (y >= area.bottom) break;
    // Rows outside the paint rectangle are skipped before PaintRow, which also spares the parent
    // requests for their text and images.
    if (y + h <= paint.top || y >= paint.bottom) continue;
    PaintRow(dc, rows[size_t(row)], row, focused);
  }
}

// Draws image and label as a row would show them, moved to the origin of a bitmap of their size,
// and returns it as an image list with one entry. A hidden item or a failed step gives null.
std::unique_ptr<ImageList> TreeView::CreateDragImage(TreeItem item) {
  const int32_t row = RowOf(item);
  if (row < 0 || !IsAlive()) return nullptr;
  const Rect label = LabelRect(item, row);
  const int32_t left = ContentX(item);
  const int32_t w = std::clamp(label.right - left, 1, ImageList::kMaxSide);
  const int32_t h = std::clamp(label.Height(), 1, ImageList::kMaxSide);
  auto bitmap = Bitmap::CreateSection(w, h, 32);
  auto dc = DeviceContext::CreateMemory();
  if (!bitmap || !dc) return nullptr;
  dc->SelectBitmap(bitmap);
  dc->FillRect(Rect{0, 0, w, h}, SolidBrush(GetSysColor(kColorWindow)));
  if (font_) dc->SelectFont(font_);
  if (images_) {
    const int32_t image = ImageOf(item, false);
    if (image >= 0) images_->Draw(*dc, image, 0, (h - images_->Height()) / 2, kIldTransparent);
  }
  dc->SetTextColor(GetSysColor(kColorWindowText));
  dc->SetBkMode(kTransparent);
  Rect t{label.left - left + kLabelPad, 0, w, h};
  dc->DrawText(ItemText(item), &t, kDtSingleLine | kDtVCenter | kDtNoPrefix);
  // The bitmap is taken out of the device context before the image list reads it.
  dc->SelectBitmap(nullptr);
  auto list = ImageList::Create(w, h, kIlcColor32, 1, 1);
  if (!list || list->Add(*bitmap, nullptr) < 0) return nullptr;
  return list;
}

// --- label editing ---------------------------------------------------------------

Edit* TreeView::EditLabel(TreeItem item) {
  if (edit_) FinishEdit(false);
  deadEdits_.clear();
  if (!Find(item) || !IsAlive()) return nullptr;
  // Must come before the geometry is read, because it may open ancestors and scroll the row.
  EnsureVisible(item);
  TvDispInfo di;
  di.item = RecordOf(item, kTvifHandle | kTvifParam | kTvifState | kTvifText);
  std::string text = ItemText(item);
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  di.item.text = buf.data();
  di.item.textMax = int32_t(buf.size());
  WindowHandle self = Handle();
  // A nonzero answer refuses the edit. The handler may also have changed the tree, so the row and
  // the label rectangle are worked out only after it.
  if (NotifyParent(di.header, kTvnBeginLabelEdit) != 0 || !IsWindow(self) || !Find(item)) return nullptr;
  int32_t row = RowOf(item);
  if (row < 0) return nullptr;
  Rect label = LabelRect(item, row);
  Rect area = RowArea();
  // Leaves 16 pixels for typing and at least 60 in all, within the row area: a label from 42 to 96
  // gives an edit from 42 to 112 if the area is that wide.
  Rect r{label.left, label.top, std::min(area.right, std::max(label.right + 16, label.left + 60)), label.bottom};
  auto edit = std::make_unique<LabelEdit>();
  // The comparison makes a late end event harmless: FinishEdit has moved edit_ away by then, so
  // the old edit no longer matches.
  edit->onEnd = [this, raw = edit.get()](LabelEdit::End end) {
    if (edit_.get() == raw) FinishEdit(end == LabelEdit::End::Escape);
  };
  if (font_) edit->SetWindowFont(font_);
  if (!edit->Create(0, ItemText(item), kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll, r, Handle(), 0))
    return nullptr;
  edit->SetSel(0, -1);
  editing_ = item;
  edit_ = std::move(edit);
  InvalidateItem(item);
  // The focus moves last, so that handlers run by the change already find edit_ and editing_ set.
  plat::SetFocus(edit_->Handle());
  return edit_.get();
}

void TreeView::FinishEdit(bool cancel) {
  if (!edit_) return;
  // Taking the edit out of edit_ first guards against re-entry: moving the focus or destroying the
  // window can raise onEnd again, which then finds no match.
  std::unique_ptr<Edit> edit = std::move(edit_);
  const TreeItem item = editing_;
  editing_ = 0;
  // The text has to be read while the edit window still exists.
  std::string text = edit->Text();
  // The focus returns to the tree only if the edit still has it. If the user has clicked
  // elsewhere, it stays there.
  if (plat::GetFocus() == edit->Handle() && IsAlive()) plat::SetFocus(Handle());
  edit->DestroyWindow();
  // The edit may be inside its own handler: its object goes later.
  deadEdits_.push_back(std::move(edit));
  if (!Find(item)) return;
  TvDispInfo di;
  di.item = RecordOf(item, kTvifHandle | kTvifParam | kTvifText);
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  // A null text tells the parent that the edit was cancelled.
  di.item.text = cancel ? nullptr : buf.data();
  di.item.textMax = cancel ? 0 : int32_t(buf.size());
  WindowHandle self = Handle();
  LResult take = NotifyParent(di.header, kTvnEndLabelEdit);
  if (!IsWindow(self)) return;
  Node* n = Find(item);
  if (!cancel && take && n) {
    // A nonzero answer accepts the text. For a callback item the parent holds the text, so it is
    // sent there with kTvnSetDispInfo and not stored in the node.
    if (n->textCallback) {
      TvDispInfo set;
      set.item = RecordOf(item, kTvifHandle | kTvifText);
      set.item.text = buf.data();
      set.item.textMax = int32_t(buf.size());
      NotifyParent(set.header, kTvnSetDispInfo);
    } else {
      n->text = text;
    }
  }
  InvalidateItem(item);
}

bool TreeView::EndEditLabelNow(bool cancel) {
  if (!edit_) return false;
  FinishEdit(cancel);
  return true;
}

// --- keys ----------------------------------------------------------------------

void TreeView::KeyDown(int32_t key) {
  RebuildRows();
  if (rows_.empty()) return;
  const int32_t row = caret_ ? RowOf(caret_) : -1;
  const int32_t last = int32_t(rows_.size()) - 1;
  // Clamping lets the page keys overshoot: they then stop at the first or last row.
  auto go = [&](int32_t r) {
    r = std::clamp(r, 0, last);
    SelectCaret(rows_[size_t(r)], kTvcByKeyboard);
  };
  switch (key) {
    // Without a selection, both Up and Down pick the first row.
    case kVkUp: go(row < 0 ? 0 : row - 1); break;
    case kVkDown: go(row < 0 ? 0 : row + 1); break;
    case kVkHome: go(0); break;
    case kVkEnd: go(last); break;
    // A page is one row less than fits, so one row of the old view remains as context: with 10
    // rows fitting the step is 9.
    case kVkPrior: go(row - std::max(RowsFit() - 1, 1)); break;
    case kVkNext: go(row + std::max(RowsFit() - 1, 1)); break;
    case kVkLeft:
      if (!caret_) break;
      // The first press closes an open item; on a closed one it moves to the parent.
      if (Find(caret_)->state & kTvisExpanded) Expand(caret_, kTveCollapse);
      else if (Find(caret_)->parent) SelectCaret(Find(caret_)->parent, kTvcByKeyboard);
      break;
    case kVkRight:
      // The first press opens the item, the next one enters its first child.
      if (!caret_ || !HasChildren(caret_)) break;
      if (!(Find(caret_)->state & kTvisExpanded)) Expand(caret_, kTveExpand);
      else if (TreeItem child = GetNextItem(caret_, kTvgnChild)) SelectCaret(child, kTvcByKeyboard);
      break;
    case kVkBack:
      if (caret_ && Find(caret_)->parent) SelectCaret(Find(caret_)->parent, kTvcByKeyboard);
      break;
    case kVkAdd:
      if (caret_) Expand(caret_, kTveExpand);
      break;
    case kVkSubtract:
      if (caret_) Expand(caret_, kTveCollapse);
      break;
    case kVkMultiply:
      if (caret_) ExpandAll(caret_);
      break;
    case kVkF1 + 1:  // F2
      if (caret_ && (Style() & kTvsEditLabels)) EditLabel(caret_);
      break;
    case kVkReturn: {
      NotifyHeader h;
      NotifyParent(h, kNmReturn);
      break;
    }
    default: break;
  }
}

void TreeView::TypeAhead(char32_t c) {
  RebuildRows();
  if (rows_.empty()) return;
  const uint64_t now = MessageClockNowMs();
  // A pause longer than kTypeAheadMs begins a new prefix; quicker keys extend the present one.
  if (typed_.empty() || now - typedAt_ > kTypeAheadMs) typed_.clear();
  typedAt_ = now;
  typed_ += c;
  const std::string prefix = EncodeUtf8(typed_);
  const int32_t n = int32_t(rows_.size());
  const int32_t row = caret_ ? RowOf(caret_) : -1;
  // A new search starts after the selection; a longer prefix may keep it.
  const int32_t start = typed_.size() == 1 ? row + 1 : std::max(row, 0);
  // Starting from row 3, a first letter is looked for from row 4 on, while a second one begins at
  // row 3 and stays there if it still matches. The modulo wraps around, so the present row is
  // tried last in a new search.
  for (int32_t k = 0; k < n; ++k) {
    TreeItem t = rows_[size_t((start + k) % n)];
    if (ListTextStartsWith(ItemText(t), prefix)) {
      SelectCaret(t, kTvcByKeyboard);
      return;
    }
  }
}

// --- tips ----------------------------------------------------------------------

int32_t TreeView::OnToolHitTest(Point client, Rect* toolRect, std::string* text) const {
  if ((Style() & kTvsNoToolTips) || edit_) return -1;
  auto* self = const_cast<TreeView*>(this);
  TvHitTestInfo hit;
  hit.point = client;
  TreeItem item = self->HitTest(&hit);
  if (!item || !(hit.flags & (kTvhtOnItemLabel | kTvhtOnItemIcon))) return -1;
  int32_t row = RowOf(item);
  Rect label = self->LabelRect(item, row);
  Rect area = RowArea();
  if (label.right <= area.right) return -1;  // the whole label shows
  if (toolRect) *toolRect = Intersect(label, area);
  if (text) *text = self->ItemText(item);
  return row;
}

// --- messages ------------------------------------------------------------------

LResult TreeView::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate:
      // Without this class style the system sends a second plain press, and the kWmLButtonDblClk
      // case would not run.
      SetClassStyle(ClassStyle() | kCsDblClks);
      font_ = WindowFont() ? WindowFont() : Font::Create(DefaultGuiFontDescription());
      if (!(Style() & kTvsNoToolTips)) EnableToolTips(true);
      break;
    case kWmSetFont:
      // The base class goes first, so that WindowFont() already gives the new font.
      Window::WindowProc(message, w, l);
      if (WindowFont()) font_ = WindowFont();
      rowsStale_ = true;
      UpdateScrollBar();
      InvalidateRect(nullptr, true);
      return 0;
    case kWmSize:
      // A taller window fits more rows, which lowers the greatest allowed top, so the position is
      // clamped again before the scroll bar is set.
      SetTop(top_);
      UpdateScrollBar();
      return 0;
    case kWmGetDlgCode: return kDlgcWantArrows | kDlgcWantChars;
    case kTvmInsertItem: return l ? LResult(InsertItem(*reinterpret_cast<const TvInsertStruct*>(l))) : 0;
    case kTvmDeleteItem: return DeleteItem(TreeItem(l)) ? 1 : 0;
    case kTvmExpand: return Expand(TreeItem(l), uint32_t(w)) ? 1 : 0;
    case kTvmGetItemRect: {
      auto* r = reinterpret_cast<Rect*>(l);
      if (!r) return 0;
      TreeItem item = 0;
      // On entry the rectangle's first bytes carry the item handle. It is copied out before
      // GetItemRect overwrites them, and memcpy avoids reading a Rect as another type.
      std::memcpy(&item, r, sizeof item);
      return GetItemRect(item, r, w != 0) ? 1 : 0;
    }
    case kTvmGetCount: return LResult(nodes_.size());
    case kTvmGetIndent: return indent_;
    case kTvmSetIndent:
      // The lower limit also protects PaintRow, which divides by indent_.
      indent_ = std::max(int32_t(w), 8);
      InvalidateRect(nullptr, true);
      return 0;
    case kTvmGetImageList: return w == kTvsilNormal ? LResult(images_) : 0;
    case kTvmSetImageList: {
      if (w != kTvsilNormal) return 0;
      const ImageList* old = images_;
      // Just the pointer is kept, so the list belongs to the caller and must live until it is
      // replaced here.
      images_ = reinterpret_cast<const ImageList*>(l);
      UpdateScrollBar();
      InvalidateRect(nullptr, true);
      return LResult(old);
    }
    case kTvmGetNextItem: return LResult(GetNextItem(TreeItem(l), uint32_t(w)));
    case kTvmSelectItem: return SelectItem(TreeItem(l), uint32_t(w)) ? 1 : 0;
    case kTvmGetItem: return GetItem(reinterpret_cast<TvItem*>(l)) ? 1 : 0;
    case kTvmSetItem: return l && SetItem(*reinterpret_cast<const TvItem*>(l)) ? 1 : 0;
    case kTvmEditLabel: {
      Edit* e = EditLabel(TreeItem(l));
      return e ? LResult(e->Handle().value) : 0;
    }
    case kTvmGetEditControl: return edit_ ? LResult(edit_->Handle().value) : 0;
    case kTvmEndEditLabelNow: return EndEditLabelNow(w != 0) ? 1 : 0;
    case kTvmGetVisibleCount: return VisibleCount();
    // Ownership passes to the sender, who has to delete the returned image list.
    case kTvmCreateDragImage: return LResult(CreateDragImage(TreeItem(l)).release());
    case kTvmHitTest: return LResult(HitTest(reinterpret_cast<TvHitTestInfo*>(l)));
    case kTvmSortChildren: return SortChildren(TreeItem(l), nullptr, 0) ? 1 : 0;
    case kTvmSortChildrenCb: {
      auto* s = reinterpret_cast<const TvSortCb*>(l);
      return s && s->compare && SortChildren(s->parent, s->compare, s->sortParam) ? 1 : 0;
    }
    case kTvmEnsureVisible: return EnsureVisible(TreeItem(l)) ? 1 : 0;
    case kTvmSetItemHeight: {
      int32_t old = ItemHeight();
      // Zero or a negative value returns to the computed height.
      itemHeight_ = int32_t(w) > 0 ? int32_t(w) : 0;
      UpdateScrollBar();
      InvalidateRect(nullptr, true);
      return old;
    }
    case kTvmGetItemHeight: return ItemHeight();
    case kTvmGetItemState: {
      const Node* n = Find(TreeItem(w));
      return n ? LResult(n->state & uint32_t(l)) : 0;
    }
    case kWmVScroll: {
      // Messages from other scroll bars are left to the base class.
      if (!bar_ || ControlOfLParam(l) != bar_->Handle()) break;
      switch (LoWord(w)) {
        case kSbLineUp: SetTop(top_ - 1); break;
        case kSbLineDown: SetTop(top_ + 1); break;
        case kSbPageUp: SetTop(top_ - RowsFit()); break;
        case kSbPageDown: SetTop(top_ + RowsFit()); break;
        case kSbThumbTrack: {
          ScrollInfo si;
          si.mask = kSifTrackPos;
          bar_->GetScrollInfo(&si);
          SetTop(si.trackPos);
          break;
        }
        case kSbTop: SetTop(0); break;
        // Too large on purpose: SetTop clamps it to the last full page.
        case kSbBottom: SetTop(int32_t(rows_.size())); break;
        default: break;
      }
      return 0;
    }
    case kWmMouseWheel: {
      wheelRest_ += WheelDeltaFromWParam(w);
      // Fine wheel steps add up until they make a notch. With kWheelDelta at 120, three steps of
      // 50 give one notch and leave 30 over. Division rounds towards zero, so both directions
      // behave alike.
      int32_t notches = wheelRest_ / kWheelDelta;
      wheelRest_ -= notches * kWheelDelta;
      if (notches) SetTop(top_ - 3 * notches);
      return 1;
    }
    case kWmLButtonDown:
    case kWmRButtonDown: {
      WindowHandle self = Handle();
      // Taken before the focus moves: the click that brings the focus must not count towards a
      // rename.
      const bool hadFocus = plat::GetFocus() == self;
      if (!hadFocus) plat::SetFocus(self);
      if (!IsWindow(self)) return 0;
      TvHitTestInfo hit;
      hit.point = {XFromLParam(l), YFromLParam(l)};
      TreeItem item = HitTest(&hit);
      pressed_ = 0;
      dragStarted_ = false;
      pressRight_ = message == kWmRButtonDown;
      pressPoint_ = hit.point;
      if (!item) return 0;
      // A press on the button only toggles the item. It neither selects it nor starts a drag.
      if (!pressRight_ && (hit.flags & kTvhtOnItemButton)) {
        Expand(item, kTveToggle);
        return 0;
      }
      if (!(hit.flags & kTvhtOnItem)) return 0;
      pressed_ = item;
      // A rename takes a second click on the label of the item the
      // previous click selected; a first click on an item selected
      // otherwise (by the program, by keys) only selects.
      pressOnSelectedLabel_ = !pressRight_ && hadFocus && item == caret_ && item == clicked_ &&
                              (hit.flags & kTvhtOnItemLabel) && (Style() & kTvsEditLabels);
      editPending_ = 0;
      // A right press leaves the selection alone. For a left press the handlers may delete the
      // item, which clears pressed_, and the capture is then not taken.
      if (!pressRight_) SelectCaret(item, kTvcByMouse);
      if (IsWindow(self) && pressed_) SetCapture(self);
      return 0;
    }
    case kWmMouseMove:
      if (pressed_ && !dragStarted_ && GetCapture() == Handle()) {
        const Point p{XFromLParam(l), YFromLParam(l)};
        // Moving more than kDragDistance along either axis is enough to begin a drag.
        if (std::abs(p.x - pressPoint_.x) > kDragDistance || std::abs(p.y - pressPoint_.y) > kDragDistance) {
          dragStarted_ = true;
          TreeItem item = pressed_;
          // dragStarted_ stays set after this, so the coming button release is not taken for a
          // click.
          pressed_ = 0;
          ReleaseCapture();
          if (!(Style() & kTvsDisableDragDrop))
            NotifyTree(pressRight_ ? kTvnBeginRDrag : kTvnBeginDrag, 0, 0, item, pressPoint_);
        }
      }
      return 0;
    case kWmLButtonUp:
    case kWmRButtonUp: {
      WindowHandle self = Handle();
      // Copied first because giving up the capture leads to kWmCaptureChanged, which clears
      // pressed_.
      TreeItem item = pressed_;
      const bool edit = pressOnSelectedLabel_ && message == kWmLButtonUp;
      pressed_ = 0;
      pressOnSelectedLabel_ = false;
      if (GetCapture() == self) ReleaseCapture();
      if (dragStarted_) {
        dragStarted_ = false;
        return 0;
      }
      NotifyHeader h;
      if (message == kWmLButtonUp) {
        NotifyParent(h, kNmClick);
        if (!IsWindow(self)) return 0;
        // Remembered only if the press really made this item the caret; pressOnSelectedLabel_
        // compares against it at the next press.
        clicked_ = item != 0 && item == caret_ ? item : 0;
        // The rename waits out the double-click time: a double click is
        // no rename.
        if (edit && Find(item)) {
          editPending_ = item;
          SetTimer(kEditTimer, GetDoubleClickTime());
        }
        return 0;
      }
      // The right-clicked item is marked while the parent handles the click.
      TreeItem before = dropHilite_;
      if (item) SelectItem(item, kTvgnDropHilite);
      NotifyParent(h, kNmRClick);
      // The earlier drop highlight comes back, unless its item was deleted in the meantime, in
      // which case none is set.
      if (IsWindow(self) && item) SelectItem(Find(before) ? before : 0, kTvgnDropHilite);
      return 0;
    }
    case kWmLButtonDblClk: {
      editPending_ = 0;
      KillTimer(kEditTimer);
      TvHitTestInfo hit;
      hit.point = {XFromLParam(l), YFromLParam(l)};
      TreeItem item = HitTest(&hit);
      // The double-click message replaces the second press, so a quick second press on a button
      // has to toggle here as well.
      if (item && (hit.flags & kTvhtOnItemButton)) {
        Expand(item, kTveToggle);
        return 0;
      }
      WindowHandle self = Handle();
      NotifyHeader h;
      // A nonzero answer from the parent suppresses the default toggling.
      if (NotifyParent(h, kNmDblClk) == 0 && IsWindow(self) && item && (hit.flags & kTvhtOnItem))
        Expand(item, kTveToggle);
      return 0;
    }
    case kWmCaptureChanged:
      pressed_ = 0;
      return 0;
    case kWmTimer:
      if (w == kEditTimer) {
        // The timer is stopped to make it fire once. The rename goes ahead only if the item still
        // exists, is still the caret and no other edit is open.
        KillTimer(kEditTimer);
        const TreeItem item = editPending_;
        editPending_ = 0;
        if (item && item == caret_ && Find(item) && !edit_) EditLabel(item);
        return 0;
      }
      break;
    case kWmKeyDown: {
      WindowHandle self = Handle();
      TvKeyDown kd;
      kd.key = uint16_t(w);
      // The parent hears of the key before it acts. Its answer is not used, but its handler may
      // destroy the window.
      NotifyParent(kd.header, kTvnKeyDown);
      if (!IsWindow(self)) return 0;
      KeyDown(int32_t(w));
      return 0;
    }
    case kWmChar:
      // The keypad's +, - and * and the control characters are keys here.
      if (w < 0x20 || w == '+' || w == '-' || w == '*') return 0;
      TypeAhead(char32_t(w));
      return 0;
    case kWmSetFocus:
    case kWmKillFocus: {
      InvalidateItem(caret_);
      NotifyHeader h;
      NotifyParent(h, message == kWmSetFocus ? kNmSetFocus : kNmKillFocus);
      return 0;
    }
    case kWmEnable: InvalidateRect(nullptr, true); return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      Paint(pc.Dc(), pc.PaintRect());
      return 0;
    }
    // Reports the background as done, since Paint fills it itself; erasing it before would
    // flicker.
    case kWmEraseBkgnd: return 1;
    case kWmDestroy:
      // The parent frees what its items hold (TVN_DELETEITEM for each).
      if (edit_) FinishEdit(true);
      // The items go while the window can still send notices.
      DeleteItem(kTviRoot);
      break;
    case kWmNcDestroy:
      bar_.reset();
      deadEdits_.clear();
      break;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
