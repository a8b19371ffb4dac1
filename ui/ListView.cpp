// The list view control: items and their callbacks, layout in the four
// modes, scrolling, selection by mouse and keys, label editing, painting
// with custom and owner drawing.
#include "ui/ListView.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "ui/ControlDrawing.h"
#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/ListBox.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

// Posted with the edit's serial in lParam, which WindowProc compares with editSerial_ before it
// ends anything. The posting is done by the onEnd handler that EditLabel installs.
constexpr uint32_t kMsgEndEdit = kWmUser + 0x7E0;     // wParam: keep the text
// Posted by InsertItem and DeleteItem in place of a direct update, at most one at a time through
// barsPosted_, so a run of a thousand inserts costs one scroll bar update.
constexpr uint32_t kMsgUpdateBars = kWmUser + 0x7E1;
constexpr int32_t kVkF2 = kVkF1 + 1;

// The high bit of the key state says the key is held; the low bit is the toggle state and is
// masked out here.
bool KeyDown_(int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

// Double clicks must be asked for by class style, or the second press would come as a plain
// button-down and ButtonDown would not be entered with dbl set.
ListView::ListView()
    : bk_(GetSysColor(kColorWindow)), text_(GetSysColor(kColorWindowText)), textBk_(GetSysColor(kColorWindow)) {
  SetClassStyle(kCsDblClks);
}

// The window is destroyed while the object is still a ListView. Once this destructor has finished,
// a virtual WindowProc call would reach the base class, and the clean-up done here for kWmDestroy
// and kWmNcDestroy would be skipped.
ListView::~ListView() {
  if (IsAlive()) DestroyWindow();
}

// ---------------------------------------------------------------- texts

std::shared_ptr<Font> ListView::TheFont() const {
  // A font set on the window wins. Otherwise the default GUI font is created at the first call and
  // kept in font_, so measuring and painting share one font object. Creation can yield null, which
  // is why callers test the result.
  if (WindowFont()) return WindowFont();
  if (!font_) font_ = Font::Create(DefaultGuiFontDescription());
  return font_;
}

// Derives the heights that the layout functions work with, so it must run again when the font, the
// small image list or the mode changes. With a font 16 high and no small images the header gets 16
// + 6 = 22 and a row max(16, 16) + 2 = 18.
void ListView::Metrics() {
  std::shared_ptr<Font> f = TheFont();
  fontHeight_ = f ? f->Metrics().height : 16;
  headerHeight_ = fontHeight_ + 6;
  rowHeight_ = std::max(fontHeight_, small_ ? small_->Height() : 16) + 2;
  // An owner-drawn list lets the parent choose the row height. The computed height is filled in
  // first, so a parent that ignores the message leaves it as it was. The clamp keeps a zero or
  // negative answer from reaching the divisions by rowHeight_.
  if ((Style() & kLvsOwnerDrawFixed) && IsAlive() && GetParent()) {
    MeasureItemInfo mi;
    mi.ctlType = kOdtListView;
    mi.ctlId = Id();
    mi.itemHeight = rowHeight_;
    mi.itemWidth = GetClientRect().Width();
    plat::SendMessage(GetParent(), kWmMeasureItem, WParam(Id()), LParam(&mi));
    rowHeight_ = std::clamp(mi.itemHeight, 1, 255);
  }
  measured_ = true;
}

// Sums the advance of each code point, with no kerning, so the widths of two pieces add up to the
// width of the whole. WrapLabel and CutToWidth rely on that when they add up characters one by
// one.
int32_t ListView::TextWidth(std::string_view text) const {
  std::shared_ptr<Font> f = TheFont();
  if (!f) return 0;
  int32_t w = 0;
  for (char32_t c : DecodeUtf8(text)) w += f->Advance(c);
  return w;
}

// Cells are created on first use, so a row may hold fewer cells than there are columns. Growing
// the vector moves the cells: a Cell reference or pointer into the same row obtained earlier is
// invalid after a call with a higher subItem.
ListView::Cell& ListView::CellOf(Entry& e, int32_t subItem) {
  if (size_t(subItem) >= e.cells.size()) {
    const size_t from = e.cells.size();
    e.cells.resize(size_t(subItem) + 1);
    if (Style() & kLvsOwnerData)
      for (size_t k = from; k < e.cells.size(); ++k) e.cells[k].callback = true;  // every cell is the owner's
  }
  return e.cells[size_t(subItem)];
}

// Finds the text of a cell, asking the parent when the cell is a callback. When the text lives in
// a cell, *stored points to it and its cached widths may be used. Otherwise *stored is null and
// the result refers to scratch_, which the next call overwrites, so callers copy it if they need
// it longer.
const std::string& ListView::CellText(int32_t index, int32_t subItem, Cell** stored) {
  *stored = nullptr;
  scratch_.clear();
  if (index < 0 || index >= GetItemCount() || subItem < 0) return scratch_;
  Cell& c = CellOf(items_[size_t(index)], subItem);
  if (!c.callback) {
    *stored = &c;
    return c.text;
  }
  // The parent may write into this buffer or point di.item.text at a string of its own. The first
  // byte is cleared so that a parent that does not answer yields an empty text.
  char buffer[kTextBufferBytes];
  buffer[0] = 0;
  LvDispInfo di;
  di.header.from = Handle();
  di.header.idFrom = uintptr_t(Id());
  di.header.code = kLvnGetDispInfo;
  di.item.mask = kLvifText;
  di.item.item = index;
  di.item.subItem = subItem;
  di.item.state = items_[size_t(index)].state;
  di.item.lParam = items_[size_t(index)].lParam;
  di.item.text = buffer;
  di.item.textMax = kTextBufferBytes;
  WindowHandle self = Handle();
  if (GetParent()) SendNotify(GetParent(), di.header);
  // The handler is free to destroy the list or delete items, so the window and the index are
  // checked again before items_ is touched.
  if (!IsWindow(self) || index >= GetItemCount()) return scratch_;
  // Whatever the handler did with the pointer or the size, no more than
  // our buffer's capacity is taken.
  std::string_view answer = BoundedCallbackText(di.item.text, buffer, kTextBufferBytes);
  // With kLvifDiSetItem the parent hands the text over for good: the cell stops being a callback
  // and the parent is not asked for it again. An owner-data list ignores the flag, because its
  // texts stay with the owner.
  if ((di.item.mask & kLvifDiSetItem) && !(Style() & kLvsOwnerData)) {
    // The cell is looked up anew. The reference taken before the notification may dangle, since
    // the handler can insert items or grow the row.
    Cell& keep = CellOf(items_[size_t(index)], subItem);
    keep.text.assign(answer);
    keep.callback = false;
    keep.width = keep.fittedFor = -1;
    *stored = &keep;
    return keep.text;
  }
  scratch_.assign(answer);
  return scratch_;
}

// The image counterpart of CellText. The request starts with image -1, so a parent that leaves it
// alone gives no image; DrawImage skips that index. The parent may also make the answer permanent
// with kLvifDiSetItem.
int32_t ListView::ItemImage(int32_t index) {
  if (index < 0 || index >= GetItemCount()) return -1;
  if (!items_[size_t(index)].imageCallback) return items_[size_t(index)].image;
  LvDispInfo di;
  di.header.from = Handle();
  di.header.idFrom = uintptr_t(Id());
  di.header.code = kLvnGetDispInfo;
  di.item.mask = kLvifImage;
  di.item.item = index;
  di.item.image = -1;
  di.item.lParam = items_[size_t(index)].lParam;
  di.item.state = items_[size_t(index)].state;
  WindowHandle self = Handle();
  if (GetParent()) SendNotify(GetParent(), di.header);
  if (!IsWindow(self) || index >= GetItemCount()) return -1;
  if ((di.item.mask & kLvifDiSetItem) && !(Style() & kLvsOwnerData)) {
    items_[size_t(index)].image = di.item.image;
    items_[size_t(index)].imageCallback = false;
  }
  return di.item.image;
}

// Gives the cell's text as it fits into width. Stored cells remember their measured width (-1: not
// measured) and the last cut with the width it was made for, so repainting an unchanged column
// measures nothing. Callback texts are measured and cut at each call. The view points into the
// cell or scratch_, so it must be used or copied before the next text lookup.
std::string_view ListView::Fit(int32_t index, int32_t subItem, int32_t width) {
  Cell* stored = nullptr;
  const std::string& text = CellText(index, subItem, &stored);
  auto cut = [&](const std::string& t, int32_t full) { return CutToWidth(t, full, width); };
  if (stored) {
    if (stored->width < 0) stored->width = TextWidth(stored->text);
    if (stored->width <= width) return stored->text;
    if (stored->fittedFor != width) {
      stored->fitted = cut(stored->text, stored->width);
      stored->fittedFor = width;
    }
    return stored->fitted;
  }
  // Here text refers to scratch_ itself, so the cut is completed in a local string before scratch_
  // is replaced.
  std::string fitted = cut(text, TextWidth(text));
  scratch_ = std::move(fitted);
  return scratch_;
}

// Breaks an icon label into at most two lines. The loop below finds how many characters fit on the
// first line, the search after it moves the break back to a blank, and whatever remains becomes
// the second line, cut with dots if it is still too wide.
std::vector<std::string> ListView::WrapLabel(int32_t index, int32_t width) {
  const std::string one(Fit(index, 0, width));
  Cell* stored = nullptr;
  const std::string text = CellText(index, 0, &stored);
  if (one.size() == text.size() || width <= 0) return {one};
  std::shared_ptr<Font> f = TheFont();
  const std::u32string cps = DecodeUtf8(text);
  int32_t w = 0;
  size_t fit = 0;
  while (fit < cps.size()) {
    const int32_t a = f ? f->Advance(cps[fit]) : 0;
    if (w + a > width) break;
    w += a;
    ++fit;
  }
  size_t cut = fit, next = fit;
  // Searches backwards for the last blank on or just after the fitting part and drops that blank
  // from both lines. For "My Documents" with 6 characters fitting, k stops at 3, cut becomes 2 and
  // next 3, giving "My" and "Documents". For "Hello World" with 5 fitting, the blank at 5 is found
  // at once and the lines are "Hello" and "World".
  for (size_t k = fit; k > 0; --k)
    if (cps[k - 1] == U' ' || cps[k] == U' ') {
      cut = cps[k - 1] == U' ' ? k - 1 : k;
      next = cut + 1;
      break;
    }
  // No character may fit, or the blank found may be the leading one. The first line then takes
  // what fits without regard to blanks, but at least one character, so that it is not left empty.
  if (cut == 0) cut = next = std::max<size_t>(fit, 1);
  std::vector<std::string> lines{EncodeUtf8(std::u32string_view(cps).substr(0, cut))};
  const std::string rest = EncodeUtf8(std::u32string_view(cps).substr(std::min(next, cps.size())));
  if (!rest.empty()) lines.push_back(CutToWidth(rest, TextWidth(rest), width));
  return lines;
}

// Shortens a text to width and appends "...". The caller passes the full width, so it is not
// measured again. With advances of 7, dots 9 wide and a width of 50, five characters are kept: 35
// + 9 = 44 fits, and a sixth would make 51. A width too small for the dots gives an empty text.
std::string ListView::CutToWidth(const std::string& t, int32_t full, int32_t width) const {
  if (full <= width) return t;
  const int32_t dots = TextWidth("...");
  if (width < dots) return std::string();
  std::shared_ptr<Font> f = TheFont();
  // Cutting works on code points, so a multi-byte UTF-8 sequence is not split.
  std::u32string cps = DecodeUtf8(t);
  int32_t w = 0;
  size_t n = 0;
  while (n < cps.size()) {
    int32_t a = f ? f->Advance(cps[n]) : 0;
    if (w + a + dots > width) break;
    w += a;
    ++n;
  }
  return EncodeUtf8(std::u32string_view(cps).substr(0, n)) + "...";
}

// ---------------------------------------------------------------- items

void ListView::SetItemCount(int32_t count) {
  count = std::max(count, 0);
  // In a normal list the count is just a hint to reserve memory; no item is created and the item
  // count stays as it is.
  if (!(Style() & kLvsOwnerData)) {
    items_.reserve(size_t(count));
    return;
  }
  // Owner data: the items are the owner's; the list keeps only states.
  if (editItem_ >= count) EndEdit(false);
  // New owner-data entries have both text and image as callbacks, so the parent is asked whenever
  // one is shown. Entries that exist already keep their selection and focus bits through the
  // resize; blank is used for the added ones.
  Entry blank;
  blank.cells.resize(1);
  blank.cells[0].callback = true;
  blank.imageCallback = true;
  items_.resize(size_t(count), blank);
  // Remembered indices past the new end are dropped, since other code uses them to index items_.
  for (int32_t* p : {&focus_, &anchor_, &pressItem_})
    if (*p >= count) *p = -1;
  top_ = std::clamp(top_, 0, std::max(count - 1, 0));
  layoutDirty_ = barsDirty_ = true;
  if (IsAlive()) {
    InvalidateRect(nullptr, true);
    EnsureBars();
  }
}

int32_t ListView::InsertItem(int32_t index, std::string_view text, int32_t image, LParam data) {
  // The view need not end in a zero byte, while LvItem carries a plain char pointer. The local
  // copy supplies the terminator and stays alive for the whole call.
  std::string copy(text);
  LvItem it;
  it.mask = kLvifText | kLvifImage | kLvifParam;
  it.item = index;
  it.text = copy.data();
  it.image = image;
  it.lParam = data;
  return InsertItem(it);
}

// Creates an item from the fields named in item.mask and returns the index it really got, which in
// a sorted list differs from the one asked for. Sub-items are refused, as they are set with
// SetItemText, and so are owner-data lists, whose length is set by SetItemCount.
int32_t ListView::InsertItem(const LvItem& item) {
  if (item.subItem != 0 || (Style() & kLvsOwnerData)) return -1;
  // An index past the end appends and a negative one inserts at the front.
  int32_t index = std::clamp(item.item, 0, GetItemCount());
  Entry e;
  e.cells.reserve(size_t(std::max(ColumnCount(), 1)));  // one block for the row's cells
  e.cells.resize(1);
  if (item.mask & kLvifText) {
    if (item.text == kTextCallback) e.cells[0].callback = true;
    else if (item.text) e.cells[0].text = item.text;
  }
  if (item.mask & kLvifImage) {
    if (item.image == kImageCallback) e.imageCallback = true;
    else e.image = item.image;
  }
  if (item.mask & kLvifParam) e.lParam = item.lParam;
  if (item.mask & kLvifIndent) e.indent = std::max(item.indent, 0);
  // The focus bit is held back here and set through ChangeState below, so the item that had the
  // focus loses it and focus_ stays in step with the bits.
  if (item.mask & kLvifState) e.state = item.state & item.stateMask & ~kLvisFocused;
  // Looks for the first item that belongs after the new one, so equal texts keep the order in
  // which they were inserted. Ascending, a new "B" among "a", "b", "c" passes "a" and "b", which
  // compares equal, and lands at index 2. An item whose text is a callback cannot be compared and
  // goes to the index asked for.
  if ((Style() & (kLvsSortAscending | kLvsSortDescending)) && !e.cells[0].callback) {
    const bool down = (Style() & kLvsSortDescending) != 0;
    index = 0;
    while (index < GetItemCount()) {
      const Cell& c = items_[size_t(index)].cells[0];
      int32_t order = CompareListText(c.text, e.cells[0].text);
      if (down ? order < 0 : order > 0) break;
      ++index;
    }
  }
  items_.insert(items_.begin() + index, std::move(e));
  // Remembered indices at or behind the insertion point move along with their items. With the
  // focus on 4, an insertion at 4 or before makes it 5.
  for (int32_t* p : {&focus_, &anchor_, &pressItem_, &editItem_})
    if (*p >= index) ++*p;
  layoutDirty_ = true;
  InvalidateFrom(index);
  barsDirty_ = true;
  if (IsAlive() && !barsPosted_) barsPosted_ = PostMessage(kMsgUpdateBars, 0, 0);
  if ((item.mask & kLvifState) && (item.state & item.stateMask & kLvisFocused)) ChangeState(index, kLvisFocused, kLvisFocused);
  ListViewNotify n;
  n.item = index;
  n.lParam = items_[size_t(index)].lParam;
  Notify(kLvnInsertItem, &n);
  return index;
}

// The order matters: a label edit on the item ends first, then the parent is told while the item
// and its lParam still exist, and only then is the entry erased. The index is checked again after
// the notification, because the handler may have removed items itself.
bool ListView::DeleteItem(int32_t index) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (editItem_ == index) EndEdit(false);
  ListViewNotify n;
  n.item = index;
  n.lParam = items_[size_t(index)].lParam;
  WindowHandle self = Handle();
  Notify(kLvnDeleteItem, &n);
  if ((IsAlive() && !IsWindow(self)) || index >= GetItemCount()) return false;
  InvalidateFrom(index);
  items_.erase(items_.begin() + index);
  // An index on the deleted item is lost and one behind it moves up. Deleting 3 turns a focus of 5
  // into 4 and a focus of 3 into -1.
  for (int32_t* p : {&focus_, &anchor_, &pressItem_, &editItem_}) {
    if (*p == index) *p = -1;
    else if (*p > index) --*p;
  }
  top_ = std::clamp(top_, 0, std::max(GetItemCount() - 1, 0));
  layoutDirty_ = true;
  barsDirty_ = true;
  if (IsAlive() && !barsPosted_) barsPosted_ = PostMessage(kMsgUpdateBars, 0, 0);
  return true;
}

bool ListView::DeleteAllItems() {
  EndEdit(false);
  ListViewNotify n;
  n.item = -1;
  WindowHandle self = Handle();
  // A parent that answers this notification with nonzero gets no kLvnDeleteItem for the single
  // items. Otherwise each is announced below, which lets the parent free what lParam refers to.
  bool quiet = GetItemCount() > 0 && Notify(kLvnDeleteAllItems, &n) != 0;
  if (IsAlive() && !IsWindow(self)) return false;
  if (!quiet)
    for (size_t i = 0; i < items_.size(); ++i) {
      ListViewNotify d;
      d.item = int32_t(i);
      d.lParam = items_[i].lParam;
      Notify(kLvnDeleteItem, &d);
      if (IsAlive() && !IsWindow(self)) return false;
    }
  items_.clear();
  focus_ = anchor_ = pressItem_ = editItem_ = -1;
  top_ = scrollX_ = scrollY_ = 0;
  layoutDirty_ = true;
  barsDirty_ = true;
  if (IsAlive()) {
    InvalidateRect(nullptr, true);
    EnsureBars();
  }
  return true;
}

// Fills the fields named in item->mask. The text goes to the caller's own buffer, with textMax as
// its size, and state bits are limited to stateMask.
bool ListView::GetItem(LvItem* item) {
  if (!item || item->item < 0 || item->item >= GetItemCount()) return false;
  const int32_t i = item->item;
  if (item->mask & kLvifText) {
    Cell* stored = nullptr;
    CopyCallbackText(item->text, item->textMax, CellText(i, item->subItem, &stored));
  }
  if (item->mask & kLvifImage) item->image = ItemImage(i);
  // The text and image lookups may have called the parent, which may have deleted items, so the
  // index is tested again before the entry is read.
  if (i >= GetItemCount()) return false;
  const Entry& e = items_[size_t(i)];
  if (item->mask & kLvifParam) item->lParam = e.lParam;
  if (item->mask & kLvifState) item->state = e.state & item->stateMask;
  if (item->mask & kLvifIndent) item->indent = e.indent;
  return true;
}

bool ListView::SetItem(const LvItem& item) {
  const int32_t i = item.item;
  if (i < 0 || i >= GetItemCount()) return false;
  if (item.mask & kLvifText) SetItemText(i, item.subItem, item.text);
  Entry& e = items_[size_t(i)];
  if (item.mask & kLvifImage) {
    e.imageCallback = item.image == kImageCallback;
    // Whether the image is a callback is decided anew at each set, so a plain image index also
    // ends an earlier callback.
    e.image = e.imageCallback ? 0 : item.image;
  }
  if (item.mask & kLvifParam) e.lParam = item.lParam;
  if (item.mask & kLvifIndent) e.indent = std::max(item.indent, 0);
  InvalidateItem(i);
  // The state comes last because it notifies the parent, whose handler may change the list; the
  // entry reference is not used after this point.
  if (item.mask & kLvifState) return SetItemState(i, item.state, item.stateMask);
  return true;
}

// Stores the text or turns the cell into a callback; a null text becomes an empty one. The width
// and the cut text cached by Fit belong to the old text and are reset, or the next paint would
// show the old cut.
bool ListView::SetItemText(int32_t index, int32_t subItem, const char* text) {
  if (index < 0 || index >= GetItemCount() || subItem < 0) return false;
  Cell& c = CellOf(items_[size_t(index)], subItem);
  c.callback = text == kTextCallback;
  c.text = c.callback || !text ? std::string() : std::string(text);
  c.width = c.fittedFor = -1;
  c.fitted.clear();
  InvalidateItem(index);
  return true;
}

std::string ListView::GetItemText(int32_t index, int32_t subItem) {
  Cell* stored = nullptr;
  return std::string(CellText(index, subItem, &stored));
}

bool ListView::SetItemState(int32_t index, uint32_t state, uint32_t mask) {
  if (index == -1) {
    bool ok = true;
    // ChangeState stands before the "&& ok", so one item that refuses its change does not stop the
    // change of those after it; the result still reports the refusal.
    for (int32_t i = 0; i < GetItemCount(); ++i) ok = ChangeState(i, state, mask) && ok;
    return ok;
  }
  return ChangeState(index, state, mask);
}

uint32_t ListView::GetItemState(int32_t index, uint32_t mask) const {
  return index >= 0 && index < GetItemCount() ? items_[size_t(index)].state & mask : 0;
}

bool ListView::SetItemData(int32_t index, LParam data) {
  if (index < 0 || index >= GetItemCount()) return false;
  items_[size_t(index)].lParam = data;
  return true;
}

LParam ListView::GetItemData(int32_t index) const {
  return index >= 0 && index < GetItemCount() ? items_[size_t(index)].lParam : 0;
}

int32_t ListView::GetSelectedCount() const {
  return int32_t(std::count_if(items_.begin(), items_.end(), [](const Entry& e) { return e.state & kLvisSelected; }));
}

// Sorts by the items' lParam values, which are what the callback compares. A list of indices is
// sorted first and the entries are moved once at the end, so the callback sees an unchanged items_
// during the sort. Equal items keep their order.
bool ListView::SortItems(const LvCompare& compare, LParam data) {
  if (!compare || (Style() & kLvsOwnerData)) return false;
  // A label edit is tied to an item index, so it must end before the items move. It also runs the
  // parent's handler, which may change the number of items, so the index list is built after it.
  EndEdit(true);
  std::vector<int32_t> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return compare(items_[size_t(a)].lParam, items_[size_t(b)].lParam, data) < 0;
  });
  std::vector<Entry> sorted;
  sorted.reserve(items_.size());
  // Maps old indices to new ones. For lParams 30, 10, 20 in ascending order, order is {1, 2, 0}
  // and where is {2, 0, 1}, so a focus on item 0 follows it to 2.
  std::vector<int32_t> where(items_.size());
  for (size_t k = 0; k < order.size(); ++k) {
    where[size_t(order[k])] = int32_t(k);
    sorted.push_back(std::move(items_[size_t(order[k])]));
  }
  items_ = std::move(sorted);
  for (int32_t* p : {&focus_, &anchor_})
    if (*p >= 0 && *p < GetItemCount()) *p = where[size_t(*p)];
  pressItem_ = -1;
  // Entries take their icon positions with them. Just with auto-arrange are the positions computed
  // again in the new order; otherwise the icons stay where they are.
  if (Style() & kLvsAutoArrange) layoutDirty_ = true;
  InvalidateRect(nullptr, true);
  return true;
}

// The directional flags are answered by Navigate, the same code the arrow keys use; a move that
// ends where it began means there is no neighbour, and the answer is -1. The state flags search
// forward from the item after start, and -1 starts at the first.
int32_t ListView::GetNextItem(int32_t start, uint32_t flags) {
  SyncMode();
  const uint32_t geometric = flags & (kLvniAbove | kLvniBelow | kLvniToLeft | kLvniToRight);
  if (geometric) {
    int32_t vk = geometric == kLvniAbove ? kVkUp : geometric == kLvniBelow ? kVkDown : geometric == kLvniToLeft ? kVkLeft : kVkRight;
    if (start < 0 || start >= GetItemCount()) return -1;
    int32_t to = Navigate(start, vk);
    return to == start ? -1 : to;
  }
  const uint32_t want = flags & (kLvniFocused | kLvniSelected | kLvniCut | kLvniDropHilited);
  for (int32_t i = std::max(start + 1, 0); i < GetItemCount(); ++i) {
    uint32_t s = items_[size_t(i)].state;
    uint32_t have = (s & kLvisFocused ? kLvniFocused : 0) | (s & kLvisSelected ? kLvniSelected : 0) |
                    (s & kLvisCut ? kLvniCut : 0) | (s & kLvisDropHilited ? kLvniDropHilited : 0);
    // The item must have all the wanted states at once. With no state flag given, want is 0 and
    // the next item matches.
    if ((have & want) == want) return i;
  }
  return -1;
}

// Tests the items after start in order. With kLvfiWrap it goes on from the top, so that start
// itself comes last: with 5 items and start 3 the order is 4, 0, 1, 2, 3. A search by parameter
// takes precedence over one by text.
int32_t ListView::FindItem(const LvFindInfo& info, int32_t start) {
  const int32_t n = GetItemCount();
  const int32_t begin = std::max(start + 1, 0);
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = begin + k;
    if (i >= n) {
      if (!(info.flags & kLvfiWrap)) break;
      i -= n;
    }
    if (info.flags & kLvfiParam) {
      if (items_[size_t(i)].lParam == info.lParam) return i;
    } else if (info.flags & (kLvfiString | kLvfiPartial)) {
      std::string t = GetItemText(i, 0);
      if ((info.flags & kLvfiPartial) ? ListTextStartsWith(t, info.text) : CompareListText(t, info.text) == 0) return i;
    }
  }
  return -1;
}

// ---------------------------------------------------------------- columns

int32_t ListView::InsertColumn(int32_t index, const LvColumn& column) {
  if (!header_ || index < 0) return -1;
  // The header's items and columns_ are two lists with the same order and length, so insertions
  // and deletions must be made in both at the same index.
  index = std::min(index, ColumnCount());
  HeaderItem h;
  h.mask = kHdiWidth | kHdiText | kHdiFormat;
  h.width = (column.mask & kLvcfWidth) ? std::max(column.width, 0) : 0;
  h.text = (column.mask & kLvcfText) ? column.text : std::string();
  h.format = (column.mask & kLvcfFormat) ? (column.format & kLvcfmtJustifyMask) : kLvcfmtLeft;
  header_->InsertItem(index, h);
  Column c;
  c.format = h.format;
  // Without an explicit sub-item the column shows the one numbered like its position at this
  // moment. The number is stored with the column, so inserting another column in front later does
  // not change which text it shows.
  c.subItem = (column.mask & kLvcfSubItem) ? std::max(column.subItem, 0) : index;
  columns_.insert(columns_.begin() + index, c);
  InvalidateRect(nullptr, true);
  barsDirty_ = true;
  EnsureBars();
  return index;
}

bool ListView::DeleteColumn(int32_t index) {
  if (!header_ || index < 0 || index >= ColumnCount()) return false;
  header_->DeleteItem(index);
  columns_.erase(columns_.begin() + index);
  InvalidateRect(nullptr, true);
  barsDirty_ = true;
  EnsureBars();
  return true;
}

bool ListView::GetColumn(int32_t index, LvColumn* column) const {
  if (!column || !header_ || index < 0 || index >= ColumnCount()) return false;
  const HeaderItem* h = header_->ItemAt(index);
  if (column->mask & kLvcfFormat) column->format = columns_[size_t(index)].format;
  if (column->mask & kLvcfWidth) column->width = h->width;
  if (column->mask & kLvcfText) column->text = h->text;
  if (column->mask & kLvcfSubItem) column->subItem = columns_[size_t(index)].subItem;
  return true;
}

bool ListView::SetColumnWidth(int32_t index, int32_t width) {
  SyncMode();
  // List mode has no header; one width applies to all its columns, whatever index is given. A
  // negative width asks for the width of the widest text.
  if (Mode() == kLvsList) {
    if (width < 0) {
      int32_t widest = 0;
      for (int32_t i = 0; i < GetItemCount(); ++i) {
        Cell* stored = nullptr;
        const std::string& t = CellText(i, 0, &stored);
        // A stored cell's width is measured once and kept for Fit to reuse; a callback text has no
        // place to keep it and is measured at each request.
        widest = std::max(widest, stored ? (stored->width < 0 ? (stored->width = TextWidth(t)) : stored->width) : TextWidth(t));
      }
      // The four margins are the gaps drawn around the parts: one left of the icon, one between
      // icon and label, and one on either side of the text within the label.
      width = widest + (small_ ? small_->Width() : 0) + 4 * kLabelMargin;
    }
    listColumnWidth_ = std::max(width, 1);
    InvalidateRect(nullptr, true);
    barsDirty_ = true;
    EnsureBars();
    return true;
  }
  if (!header_ || index < 0 || index >= ColumnCount()) return false;
  // Automatic sizing looks at the text of every item, not just the visible ones, so in an
  // owner-data list the parent is asked once per item.
  if (width == kLvscwAutoSize || width == kLvscwAutoSizeUseHeader) {
    const int32_t sub = columns_[size_t(index)].subItem;
    int32_t widest = 0;
    for (int32_t i = 0; i < GetItemCount(); ++i) {
      Cell* stored = nullptr;
      const std::string& t = CellText(i, sub, &stored);
      widest = std::max(widest, stored ? (stored->width < 0 ? (stored->width = TextWidth(t)) : stored->width) : TextWidth(t));
    }
    int32_t fit = widest + (sub == 0 ? (small_ ? small_->Width() : 0) + 3 * kLabelMargin : 2 * kCellMargin);
    if (width == kLvscwAutoSizeUseHeader)
      fit = std::max(fit, TextWidth(header_->ItemAt(index)->text) + 2 * kCellMargin + Header::kSortArrowWidth);
    width = fit;
  }
  HeaderItem h;
  h.mask = kHdiWidth;
  h.width = std::max(width, 0);
  header_->SetItem(index, h);
  InvalidateRect(nullptr, true);
  barsDirty_ = true;
  EnsureBars();
  return true;
}

int32_t ListView::GetColumnWidth(int32_t index) const {
  if (Mode() == kLvsList) return listColumnWidth_;
  const HeaderItem* h = header_ ? header_->ItemAt(index) : nullptr;
  return h ? h->width : 0;
}

// Only the pointer is kept. The list does not delete image lists, so the caller must keep one
// alive while it is set, and gets the former one back. An unknown kind changes nothing and returns
// null.
ImageList* ListView::SetImageList(ImageList* list, int32_t which) {
  ImageList** slot = which == kLvsilNormal ? &normal_ : which == kLvsilSmall ? &small_ : which == kLvsilState ? &stateList_ : nullptr;
  if (!slot) return nullptr;
  ImageList* old = *slot;
  *slot = list;
  // The row height depends on the small images and the icon cell on the normal ones, so the
  // metrics and the layout are made anew.
  Metrics();
  layoutDirty_ = true;
  barsDirty_ = true;
  if (IsAlive()) {
    InvalidateRect(nullptr, true);
    EnsureBars();
  }
  return old;
}

ImageList* ListView::GetImageList(int32_t which) const {
  return which == kLvsilNormal ? normal_ : which == kLvsilSmall ? small_ : which == kLvsilState ? stateList_ : nullptr;
}

uint32_t ListView::SetExtendedStyle(uint32_t style) {
  uint32_t old = exStyleLv_;
  exStyleLv_ = style;
  InvalidateRect(nullptr, true);
  return old;
}

// The colour is kept twice: bk_ for the fills of PaintList and for the test whether a cell needs a
// fill of its own, and the window's background colour.
void ListView::SetBkColor(ColorRef c) {
  bk_ = c;
  SetBackgroundColor(c);
  InvalidateRect(nullptr, true);
}

void ListView::SetTextColor(ColorRef c) {
  text_ = c;
  InvalidateRect(nullptr, true);
}

void ListView::SetTextBkColor(ColorRef c) {
  textBk_ = c;
  InvalidateRect(nullptr, true);
}

bool ListView::RedrawItems(int32_t first, int32_t last) {
  for (int32_t i = std::max(first, 0); i <= last && i < GetItemCount(); ++i) InvalidateItem(i);
  return true;
}

bool ListView::Update(int32_t index) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (Style() & kLvsAutoArrange) layoutDirty_ = true;
  InvalidateItem(index);
  return true;
}

// ---------------------------------------------------------------- layout

void ListView::SyncMode() {
  // The mode is part of the window style, which can change without a call to this class. Public
  // calls and incoming messages therefore compare it with the mode last laid out and rebuild on a
  // difference.
  if (Mode() == mode_) return;
  // Recorded before the work below. Ending an edit and measuring can call the parent, and if that
  // comes back here, the modes already agree and nothing is done twice.
  mode_ = Mode();
  layoutDirty_ = true;
  barsDirty_ = true;
  scrollX_ = scrollY_ = 0;
  // Before creation there are no child windows to show or hide; the dirty flags are enough, and
  // kWmCreate does the rest.
  if (!IsAlive()) return;
  EndEdit(true);
  Metrics();
  if (header_) header_->ShowWindow(mode_ == kLvsReport && !(Style() & kLvsNoColumnHeader) ? kSwShowNA : kSwHide);
  InvalidateRect(nullptr, true);
  EnsureBars();
}

// The client area without the scroll bars that are shown right now. Since it depends on their
// visibility, EnsureBars must have run before the result is used for positions.
Rect ListView::ViewArea() const {
  Rect c = GetClientRect();
  if (vbar_ && vbar_->IsShown()) c.right = std::max(c.left, c.right - kScrollBarSize);
  if (hbar_ && hbar_->IsShown()) c.bottom = std::max(c.top, c.bottom - kScrollBarSize);
  return c;
}

int32_t ListView::HeaderHeight() const {
  return Mode() == kLvsReport && !(Style() & kLvsNoColumnHeader) ? headerHeight_ : 0;
}

Rect ListView::RowsArea() const {
  Rect a = ViewArea();
  a.top = std::min(a.bottom, a.top + HeaderHeight());
  return a;
}

int32_t ListView::ColumnsWidth() const {
  int32_t w = 0;
  for (int32_t c = 0; c < ColumnCount(); ++c) w += header_->ItemAt(c)->width;
  return w;
}

int32_t ListView::ColumnLeft(int32_t column) const {
  int32_t x = 0;
  for (int32_t c = 0; c < column && c < ColumnCount(); ++c) x += header_->ItemAt(c)->width;
  return x;
}

// Counts whole rows, so a row cut off at the bottom does not count: 100 pixels at 18 a row give 5.
// It can be 0 in a very low window, which callers that need a page size raise to 1.
int32_t ListView::VisibleRows() const { return std::max(RowsArea().Height() / std::max(rowHeight_, 1), 0); }

// At least 1, because the list mode divides by it to get an item's column.
int32_t ListView::RowsPerColumn() const { return std::max(ViewArea().Height() / std::max(rowHeight_, 1), 1); }

Size ListView::IconCell() const {
  if (Mode() == kLvsIcon) {
    // The cell holds the image, its gaps and two label lines. With 32 by 32 images and a font
    // height of 16 it is 72 wide and 32 + 8 + 32 = 72 high.
    const int32_t cx = normal_ ? normal_->Width() : 32, cy = normal_ ? normal_->Height() : 32;
    return Size{std::max(cx, 32) + 40, cy + 8 + 2 * fontHeight_};
  }
  return Size{listColumnWidth_, rowHeight_};
}

int32_t ListView::PerRow() const { return std::max(ViewArea().Width() / std::max(IconCell().cx, 1), 1); }

// Fills the grid row by row. With 4 cells in a row and cells of 72 by 72, item 6 stands in column
// 2 of row 1, at (144, 72). The position is in content coordinates, before scrolling.
Point ListView::GridSlot(int32_t i) const {
  const Size cell = IconCell();
  const int32_t per = PerRow();
  return Point{(i % per) * cell.cx, (i / per) * cell.cy};
}

// Gives icons their grid slots, but just when something marked the layout dirty. The report and
// list modes need no stored positions, as ItemBounds computes them from the index.
void ListView::Layout() {
  if (!layoutDirty_) return;
  layoutDirty_ = false;
  if (Mode() != kLvsIcon && Mode() != kLvsSmallIcon) return;
  const bool arrange = (Style() & kLvsAutoArrange) != 0;
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    Entry& e = items_[size_t(i)];
    // Without auto-arrange, an item placed by SetItemPosition or Arrange keeps its position, while
    // the others follow the grid when the window changes its width.
    if (arrange || !e.placed) e.position = GridSlot(i);
  }
}

// The item's full rectangle in client coordinates, which may lie outside the view. The index must
// be valid in the icon modes, where it is used to read the stored position.
Rect ListView::ItemBounds(int32_t index) {
  const Rect area = ViewArea();
  switch (Mode()) {
    case kLvsReport: {
      const Rect rows = RowsArea();
      // Rows above the top index get a y above the rows area. With a header of 22, rows of 18 and
      // top_ 3, item 5 starts at 22 + 2 * 18 = 58.
      const int32_t y = rows.top + (index - top_) * rowHeight_;
      const int32_t right = ColumnCount() ? ColumnsWidth() - scrollX_ : area.right;
      return Rect{-scrollX_, y, right, y + rowHeight_};
    }
    case kLvsList: {
      const int32_t rpc = RowsPerColumn();
      // Items run down a column before the next one starts. With 10 rows a column, item 23 is in
      // column 2, row 3.
      const int32_t x = (index / rpc) * listColumnWidth_ - scrollX_, y = area.top + (index % rpc) * rowHeight_;
      return Rect{x, y, x + listColumnWidth_, y + rowHeight_};
    }
    default: {
      Layout();
      const Size cell = IconCell();
      const Point p = items_[size_t(index)].position;
      return Rect{p.x - scrollX_, p.y - scrollY_, p.x - scrollX_ + cell.cx, p.y - scrollY_ + cell.cy};
    }
  }
}

Rect ListView::IconRect(int32_t index) {
  const Rect b = ItemBounds(index);
  if (Mode() == kLvsIcon) {
    const int32_t cx = normal_ ? normal_->Width() : 32, cy = normal_ ? normal_->Height() : 32;
    const int32_t x = b.left + (b.Width() - cx) / 2;
    return Rect{x, b.top + 2, x + cx, b.top + 2 + cy};
  }
  // Outside icon mode the icon follows the margin, the indent (in report mode, counted in small
  // image widths) and the state image. Without small images the rectangle has no size but still
  // marks where the label begins.
  int32_t x = b.left + kLabelMargin + (Mode() == kLvsReport ? items_[size_t(index)].indent * (small_ ? small_->Width() : 16) : 0);
  if (stateList_) x += stateList_->Width();
  const int32_t w = small_ ? small_->Width() : 0, h = small_ ? small_->Height() : 0;
  const int32_t y = b.top + (b.Height() - h) / 2;
  return Rect{x, y, x + w, y + h};
}

Rect ListView::LabelRect(int32_t index) {
  const Rect b = ItemBounds(index);
  const Rect icon = IconRect(index);
  if (Mode() == kLvsIcon) return Rect{b.left, icon.bottom + 2, b.right, b.bottom};
  int32_t right = b.right;
  // In report mode the label ends with the first column, not with the row. The maximum below keeps
  // the rectangle from turning inside out when that column is narrower than the icon.
  if (Mode() == kLvsReport) right = ColumnCount() ? header_->ItemAt(0)->width - scrollX_ : ViewArea().right;
  return Rect{icon.right + kLabelMargin, b.top, std::max(right, icon.right + kLabelMargin), b.bottom};
}

Size ListView::ContentSize() {
  switch (Mode()) {
    case kLvsReport: return Size{ColumnsWidth(), GetItemCount() * rowHeight_};
    case kLvsList: {
      const int32_t rpc = RowsPerColumn();
      // A column that is partly filled counts as a whole one: 23 items at 10 rows make (23 + 9) /
      // 10 = 3 columns.
      return Size{((GetItemCount() + rpc - 1) / rpc) * listColumnWidth_, rpc * rowHeight_};
    }
    default: {
      Layout();
      const Size cell = IconCell();
      Size s;
      for (const Entry& e : items_) {
        s.cx = std::max(s.cx, e.position.x + cell.cx);
        s.cy = std::max(s.cy, e.position.y + cell.cy);
      }
      return s;
    }
  }
}

void ListView::EnsureBars() {
  // The bars are updated lazily: changes just set barsDirty_, and functions that depend on the
  // exact view area call this first.
  if (barsDirty_) UpdateScrollBars();
}

void ListView::UpdateScrollBars() {
  if (!IsAlive()) return;
  // Cleared before the work starts, so that a call to EnsureBars arriving while the bars are shown
  // or moved does not start a second update inside this one.
  barsDirty_ = false;
  const Rect c = GetClientRect();
  if (!vbar_) {
    vbar_ = std::make_unique<ScrollBar>();
    vbar_->Create(0, "", kWsChild | kSbsVert, Rect{0, 0, kScrollBarSize, kScrollBarSize}, Handle(), 0);
    hbar_ = std::make_unique<ScrollBar>();
    hbar_->Create(0, "", kWsChild | kSbsHorz, Rect{0, 0, kScrollBarSize, kScrollBarSize}, Handle(), 0);
  }
  bool needV = false, needH = false;
  // A bar takes room from the other axis and can make the other bar necessary. Take bars 16 wide,
  // a view of 200 by 100 and content of 190 by 120: the first pass asks for the vertical bar, the
  // second finds 190 wider than 184 and asks for the horizontal one, and the third confirms both.
  // The number of passes is limited, because a grid that reflows might otherwise switch back and
  // forth.
  for (int pass = 0; pass < 3; ++pass) {
    Rect area{0, 0, c.right - (needV ? kScrollBarSize : 0), c.bottom - (needH ? kScrollBarSize : 0)};
    const bool wasV = vbar_->IsShown();
    // Geometry as if the bars were as now assumed.
    if (needV != wasV || needH != hbar_->IsShown()) {
      vbar_->ShowWindow(needV ? kSwShowNA : kSwHide);
      hbar_->ShowWindow(needH ? kSwShowNA : kSwHide);
      // Showing or hiding a bar changes how many icons fit in a row, so the content size below
      // must come from a fresh layout.
      layoutDirty_ = true;
    }
    Size content = ContentSize();
    const int32_t rowsHeight = area.Height() - HeaderHeight();
    bool v = false, h = false;
    if (!(Style() & kLvsNoScroll)) {
      // List mode fits its rows to the height and grows to the right, so it gets no vertical bar.
      // In report mode the header's height is taken off before the rows are compared.
      if (Mode() == kLvsList) {
        h = content.cx > area.Width();
      } else {
        v = content.cy > (Mode() == kLvsReport ? rowsHeight : area.Height());
        h = content.cx > area.Width();
      }
    }
    if (v == needV && h == needH) break;
    needV = v;
    needH = h;
  }
  // The last pass may still have changed the decision after the bars were set, so their visibility
  // is brought into line once more before ViewArea is read.
  vbar_->ShowWindow(needV ? kSwShowNA : kSwHide);
  hbar_->ShowWindow(needH ? kSwShowNA : kSwHide);
  const Rect area = ViewArea();
  if (header_) {
    header_->MoveWindow(0, 0, area.Width(), HeaderHeight(), true);
    header_->SetScrollOffset(scrollX_);
  }
  if (needV) vbar_->MoveWindow(c.right - kScrollBarSize, 0, kScrollBarSize, area.Height(), true);
  if (needH) hbar_->MoveWindow(0, c.bottom - kScrollBarSize, area.Width(), kScrollBarSize, true);
  // Positions within the new ranges.
  const Size content = ContentSize();
  // The content may have shrunk or the view grown, so the scroll position is pulled back into
  // range. In report mode the vertical position is a row index: with 20 items and 8 visible rows,
  // top_ is at most 12. In the other modes it is in pixels.
  int32_t x = std::clamp(scrollX_, 0, std::max(content.cx - area.Width(), 0));
  int32_t y = Mode() == kLvsReport ? std::clamp(top_, 0, std::max(GetItemCount() - VisibleRows(), 0))
                                   : std::clamp(scrollY_, 0, std::max(content.cy - area.Height(), 0));
  if (x != scrollX_ || (Mode() == kLvsReport ? y != top_ : y != scrollY_)) {
    scrollX_ = x;
    (Mode() == kLvsReport ? top_ : scrollY_) = y;
    if (header_) header_->SetScrollOffset(scrollX_);
    InvalidateRect(nullptr, true);
  }
  ScrollInfo si;
  si.mask = kSifAll;
  if (Mode() == kLvsReport) {
    // The range includes its maximum, and the last position a bar reaches is max - page + 1. For
    // 20 rows with 8 visible that is 19 - 8 + 1 = 12, the same limit the clamp above uses.
    si.max = std::max(GetItemCount() - 1, 0);
    si.page = uint32_t(std::max(VisibleRows(), 1));
    si.pos = top_;
  } else {
    si.max = std::max(content.cy - 1, 0);
    si.page = uint32_t(std::max(area.Height(), 1));
    si.pos = scrollY_;
  }
  vbar_->SetScrollInfo(si, true);
  vbar_->EnableWindow(needV);
  si.max = std::max(content.cx - 1, 0);
  si.page = uint32_t(std::max(area.Width(), 1));
  si.pos = scrollX_;
  hbar_->SetScrollInfo(si, true);
  hbar_->EnableWindow(needH);
}

// All scrolling by bars, wheel, keys and EnsureVisible ends here. The value y is a row index in
// report mode and a pixel offset otherwise, and out-of-range values are clamped, so callers may
// add steps without checking. The bars are updated first, as the limits depend on the view they
// leave.
void ListView::ScrollTo(int32_t x, int32_t y) {
  EnsureBars();
  const Rect area = ViewArea();
  const Size content = ContentSize();
  x = std::clamp(x, 0, std::max(content.cx - area.Width(), 0));
  int32_t dx = scrollX_ - x, dy = 0;
  if (Mode() == kLvsReport) {
    y = std::clamp(y, 0, std::max(GetItemCount() - VisibleRows(), 0));
    // The distance the pixels travel, opposite to the scroll direction: going from row 10 to row
    // 12 at 18 a row gives -36, and the picture moves up.
    dy = (top_ - y) * rowHeight_;
    top_ = y;
  } else {
    y = Mode() == kLvsList ? 0 : std::clamp(y, 0, std::max(content.cy - area.Height(), 0));
    dy = scrollY_ - y;
    scrollY_ = y;
  }
  scrollX_ = x;
  if (dx == 0 && dy == 0) return;
  // In report mode the header must stay out of the moved rectangle, as it follows horizontal
  // scrolling through its own offset.
  const Rect moved = Mode() == kLvsReport ? RowsArea() : area;
  // If the distance reaches the size of the area, no old pixel stays in view and moving them is
  // pointless. While redrawing is switched off the screen may not show the current state, so the
  // area is invalidated then as well.
  if (std::abs(dx) < moved.Width() && std::abs(dy) < moved.Height() && RedrawEnabled()) {
    // The pixels that stay move; only what comes into view is painted.
    ScrollWindowEx(dx, dy, &moved, &moved, nullptr, nullptr, kSwInvalidate);
  } else {
    InvalidateRect(&moved, true);
  }
  if (header_ && dx) header_->SetScrollOffset(scrollX_);
  if (vbar_) {
    ScrollInfo si;
    si.mask = kSifPos;
    si.pos = Mode() == kLvsReport ? top_ : scrollY_;
    vbar_->SetScrollInfo(si, true);
    si.pos = scrollX_;
    hbar_->SetScrollInfo(si, true);
  }
}

// Takes pixels in all modes, but report mode scrolls by whole rows, so a distance is rounded away
// from zero: at 18 a row, 1 pixel moves one row, 19 move two and -19 move two back.
bool ListView::Scroll(int32_t dx, int32_t dy) {
  SyncMode();
  if (Mode() == kLvsReport) {
    const int32_t h = std::max(rowHeight_, 1);
    const int32_t rows = dy >= 0 ? (dy + h - 1) / h : -((-dy + h - 1) / h);
    ScrollTo(scrollX_ + dx, top_ + rows);
  } else {
    ScrollTo(scrollX_ + dx, scrollY_ + dy);
  }
  return true;
}

void ListView::InvalidateItem(int32_t index) {
  if (!IsAlive() || index < 0 || index >= GetItemCount()) return;
  // With a stale layout the old places of the icons are unknown, so the whole window is repainted
  // instead of one rectangle.
  if (layoutDirty_ && (Mode() == kLvsIcon || Mode() == kLvsSmallIcon)) {
    InvalidateRect(nullptr, true);
    return;
  }
  Rect r = ItemBounds(index);
  // The full width of the view is taken, not just the columns' width, so that what was drawn for
  // the row right of the last column is refreshed too.
  if (Mode() == kLvsReport) {
    const Rect area = RowsArea();
    r.left = area.left;
    r.right = area.right;
  }
  r = Intersect(r, ViewArea());
  if (!r.IsEmpty()) InvalidateRect(&r, true);
}

// Used when an item comes or goes, as it shifts those behind it. In report mode the rows from the
// index down are repainted, in list mode the columns from its column to the right, and in the icon
// modes everything.
void ListView::InvalidateFrom(int32_t index) {
  if (!IsAlive()) return;
  if (Mode() == kLvsReport) {
    const Rect area = RowsArea();
    // An item above the view shifts all visible rows, so the index is raised to top_ and the area
    // is repainted from its first row. If the item lies below the view, nothing visible changes.
    const int32_t y = area.top + (std::max(index, top_) - top_) * rowHeight_;
    if (y >= area.bottom) return;
    Rect r{area.left, y, area.right, area.bottom};
    InvalidateRect(&r, true);
    return;
  }
  if (Mode() == kLvsList) {
    const int32_t rpc = RowsPerColumn();
    const int32_t x = (index / rpc) * listColumnWidth_ - scrollX_;
    const Rect area = ViewArea();
    if (x >= area.right) return;
    Rect r{std::max(x, area.left), area.top, area.right, area.bottom};
    InvalidateRect(&r, true);
    return;
  }
  InvalidateRect(nullptr, true);
}

bool ListView::GetItemRect(int32_t index, Rect* rect, int32_t code) {
  SyncMode();
  EnsureBars();
  if (!rect || index < 0 || index >= GetItemCount()) return false;
  switch (code) {
    case kLvirIcon: *rect = IconRect(index); break;
    case kLvirLabel: *rect = LabelRect(index); break;
    // The part that shows the selection: icon and label together, or the complete row in report
    // mode with full-row selection.
    case kLvirSelectBounds: {
      Rect i = IconRect(index), l = LabelRect(index);
      *rect = Rect{std::min(i.left, l.left), std::min(i.top, l.top), std::max(i.right, l.right), std::max(i.bottom, l.bottom)};
      if ((Mode() == kLvsReport) && (exStyleLv_ & kLvsExFullRowSelect)) *rect = ItemBounds(index);
      break;
    }
    default: *rect = ItemBounds(index); break;
  }
  return true;
}

// Finds the item under a client point, together with the part hit and the sub-item. HitTest and
// SubItemHitTest both build on it and differ in how they treat the columns beside the label.
int32_t ListView::ItemAtPoint(Point p, uint32_t* flags, int32_t* subItem) {
  SyncMode();
  EnsureBars();
  *flags = kLvhtNowhere;
  *subItem = 0;
  const Rect area = ViewArea();
  if (!area.Contains(p.x, p.y)) {
    *flags = p.y < area.top ? kLvhtAbove : p.y >= area.bottom ? kLvhtBelow : p.x < area.left ? kLvhtToLeft : kLvhtToRight;
    return -1;
  }
  // Tells which part of an item the point is on, and sets *flags just on a hit. The state image
  // has no rectangle of its own, so it is taken as the strip to the left of the icon.
  auto onItem = [&](int32_t i) -> bool {
    const Rect icon = IconRect(i), label = LabelRect(i);
    if (icon.Contains(p.x, p.y)) *flags = kLvhtOnItemIcon;
    else if (stateList_ && p.x >= icon.left - stateList_->Width() && p.x < icon.left && p.y >= icon.top && p.y < icon.bottom)
      *flags = kLvhtOnItemStateIcon;
    else if (label.Contains(p.x, p.y)) *flags = kLvhtOnItemLabel;
    else return false;
    return true;
  };
  switch (Mode()) {
    case kLvsReport: {
      const Rect rows = RowsArea();
      if (p.y < rows.top) return -1;
      const int32_t i = top_ + (p.y - rows.top) / std::max(rowHeight_, 1);
      if (i >= GetItemCount()) return -1;
      const int32_t x = p.x + scrollX_;
      int32_t left = 0;
      for (int32_t c = 0; c < ColumnCount(); ++c) {
        const int32_t w = header_->ItemAt(c)->width;
        if (x >= left && x < left + w) {
          *subItem = columns_[size_t(c)].subItem;
          // In the label's column the exact part is reported when the point is on one. The blank
          // rest of that column and the other columns count as label, so the row is found wherever
          // a column covers it.
          if (*subItem == 0 && onItem(i)) return i;
          *flags = kLvhtOnItemLabel;
          return i;
        }
        left += w;
      }
      return -1;
    }
    case kLvsList: {
      const int32_t rpc = RowsPerColumn();
      const int32_t row = (p.y - area.top) / std::max(rowHeight_, 1);
      const int32_t i = ((p.x + scrollX_) / std::max(listColumnWidth_, 1)) * rpc + row;
      if (row < rpc && i < GetItemCount() && onItem(i)) return i;
      return -1;
    }
    default:
      // Icons may overlap after being moved by hand. Painting goes from the first item to the
      // last, so the search goes backwards to find the one that is on top.
      for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (onItem(i)) return i;
      return -1;
  }
}

int32_t ListView::HitTest(LvHitTestInfo* info) {
  if (!info) return -1;
  uint32_t flags = 0;
  int32_t sub = 0;
  int32_t i = ItemAtPoint(info->point, &flags, &sub);
  // Without full-row selection a click beside the label's column is treated as a click on empty
  // space. SubItemHitTest leaves out this step and reports the cell.
  if (i >= 0 && sub != 0 && !(exStyleLv_ & kLvsExFullRowSelect)) {
    i = -1;
    flags = kLvhtNowhere;
  }
  info->flags = flags;
  info->item = i;
  info->subItem = i >= 0 ? sub : 0;
  return i;
}

int32_t ListView::SubItemHitTest(LvHitTestInfo* info) {
  if (!info) return -1;
  uint32_t flags = 0;
  int32_t sub = 0;
  info->item = ItemAtPoint(info->point, &flags, &sub);
  info->flags = flags;
  info->subItem = sub;
  return info->item;
}

// Scrolls by the least amount that brings the item into view, and not at all if it is there
// already. With partialOk an item cut off at the bottom or right edge is accepted as it is.
bool ListView::EnsureVisible(int32_t index, bool partialOk) {
  SyncMode();
  EnsureBars();
  if (index < 0 || index >= GetItemCount()) return false;
  const Rect area = ViewArea();
  switch (Mode()) {
    case kLvsReport: {
      const int32_t rows = std::max(VisibleRows(), 1);
      if (index < top_) ScrollTo(scrollX_, index);
      else if (index >= top_ + rows) {
        const Rect b = ItemBounds(index);
        // Puts the item on the last whole row: with 8 rows visible, item 20 needs a top index of
        // 20 - 8 + 1 = 13.
        if (!(partialOk && b.top < RowsArea().bottom)) ScrollTo(scrollX_, index - rows + 1);
      }
      return true;
    }
    case kLvsList: {
      const int32_t x = (index / RowsPerColumn()) * listColumnWidth_;
      if (x < scrollX_) ScrollTo(x, 0);
      else if (x + listColumnWidth_ > scrollX_ + area.Width() && !(partialOk && x < scrollX_ + area.Width()))
        ScrollTo(x + listColumnWidth_ - area.Width(), 0);
      return true;
    }
    default: {
      Layout();
      const Size cell = IconCell();
      const Point p = items_[size_t(index)].position;
      int32_t y = scrollY_, x = scrollX_;
      // Both axes follow the same rule: an item before the view is aligned with its near edge, and
      // one reaching past the end is aligned with the far edge.
      if (p.y < y) y = p.y;
      else if (p.y + cell.cy > y + area.Height() && !(partialOk && p.y < y + area.Height())) y = p.y + cell.cy - area.Height();
      if (p.x < x) x = p.x;
      else if (p.x + cell.cx > x + area.Width() && !(partialOk && p.x < x + area.Width())) x = p.x + cell.cx - area.Width();
      ScrollTo(x, y);
      return true;
    }
  }
}

int32_t ListView::GetTopIndex() {
  SyncMode();
  EnsureBars();
  if (Mode() == kLvsReport) return top_;
  if (Mode() == kLvsList) return (scrollX_ / std::max(listColumnWidth_, 1)) * RowsPerColumn();
  return 0;
}

int32_t ListView::GetCountPerPage() {
  SyncMode();
  EnsureBars();
  if (Mode() == kLvsReport) return VisibleRows();
  if (Mode() == kLvsList) return RowsPerColumn() * std::max(ViewArea().Width() / std::max(listColumnWidth_, 1), 1);
  return GetItemCount();
}

bool ListView::Arrange(uint32_t code) {
  SyncMode();
  if (Mode() != kLvsIcon && Mode() != kLvsSmallIcon) return false;
  // The number of icons in a row depends on the bars, so they must be current before the slots are
  // computed.
  EnsureBars();
  const Size cell = IconCell();
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    Entry& e = items_[size_t(i)];
    if (code == kLvaSnapToGrid) {
      // Adding half a cell before the division rounds to the nearest grid line. With cells 72
      // wide, x = 100 gives 136 / 72 = 1 and snaps to 72, while x = 110 gives 146 / 72 = 2 and
      // snaps to 144.
      e.position = Point{((e.position.x + cell.cx / 2) / cell.cx) * cell.cx, ((e.position.y + cell.cy / 2) / cell.cy) * cell.cy};
    } else {
      e.position = GridSlot(i);
    }
    // Marks the position as fixed, so a later layout without auto-arrange leaves it alone.
    e.placed = true;
  }
  layoutDirty_ = false;
  InvalidateRect(nullptr, true);
  barsDirty_ = true;
  EnsureBars();
  return true;
}

bool ListView::SetItemPosition(int32_t index, Point p) {
  SyncMode();
  if ((Mode() != kLvsIcon && Mode() != kLvsSmallIcon) || index < 0 || index >= GetItemCount()) return false;
  // Pending slots are assigned first, so the item's old place is known and can be invalidated by
  // itself. The item is invalidated once before the move and once after it, to clear the old place
  // and paint the new one.
  Layout();
  InvalidateItem(index);
  items_[size_t(index)].position = p;
  items_[size_t(index)].placed = true;
  InvalidateItem(index);
  barsDirty_ = true;
  EnsureBars();
  return true;
}

bool ListView::GetItemPosition(int32_t index, Point* p) {
  SyncMode();
  if (!p || index < 0 || index >= GetItemCount()) return false;
  if (Mode() == kLvsIcon || Mode() == kLvsSmallIcon) {
    Layout();
    *p = items_[size_t(index)].position;
  } else {
    Rect b = ItemBounds(index);
    *p = Point{b.left + scrollX_, b.top};
  }
  return true;
}

// ---------------------------------------------------------------- states

LResult ListView::Notify(uint32_t code, ListViewNotify* n) {
  n->header.from = Handle();
  n->header.idFrom = uintptr_t(Id());
  n->header.code = code;
  // Without a parent or a living window the answer is 0, which the callers read as no objection.
  return IsAlive() && GetParent() ? SendNotify(GetParent(), n->header) : 0;
}

LResult ListView::NotifyCode(uint32_t code) {
  NotifyHeader h;
  h.from = Handle();
  h.idFrom = uintptr_t(Id());
  h.code = code;
  return GetParent() ? SendNotify(GetParent(), h) : 0;
}

// State changes of existing items pass through here, so that focus_ matches the focus bit, the
// single-selection rule holds and the parent hears of them. The parent can refuse with a nonzero
// answer to kLvnItemChanging, and the result is then false. A change that alters nothing succeeds
// without a notification.
bool ListView::ChangeState(int32_t index, uint32_t state, uint32_t mask) {
  if (index < 0 || index >= GetItemCount()) return false;
  const uint32_t old = items_[size_t(index)].state;
  // Bits outside mask keep their value, so selecting an item does not disturb its overlay or state
  // image.
  const uint32_t now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  // One focused item; one selected item in single selection.
  if ((now & kLvisFocused) && !(old & kLvisFocused) && focus_ >= 0 && focus_ != index) {
    if (!ChangeState(focus_, 0, kLvisFocused)) return false;
  }
  if ((Style() & kLvsSingleSel) && (now & kLvisSelected) && !(old & kLvisSelected)) DeselectAllBut(index);
  if (index >= GetItemCount()) return false;
  ListViewNotify n;
  n.item = index;
  n.newState = now;
  n.oldState = old;
  n.changed = kLvifState;
  n.lParam = items_[size_t(index)].lParam;
  WindowHandle self = Handle();
  if (Notify(kLvnItemChanging, &n) != 0) return false;
  if ((IsAlive() && !IsWindow(self)) || index >= GetItemCount()) return false;
  // Computed from the present state rather than from now, since the handlers may have changed
  // other bits of the item in the meantime.
  items_[size_t(index)].state = (items_[size_t(index)].state & ~mask) | (state & mask);
  if (items_[size_t(index)].state & kLvisFocused) focus_ = index;
  else if (focus_ == index) focus_ = -1;
  InvalidateItem(index);
  n.newState = items_[size_t(index)].state;
  Notify(kLvnItemChanged, &n);
  return true;
}

bool ListView::SetFocusItem(int32_t index) { return ChangeState(index, kLvisFocused, kLvisFocused); }

// Goes through ChangeState item by item, so the parent is notified of each deselection and may
// refuse it. The count is read again on every round because a handler may delete items.
void ListView::DeselectAllBut(int32_t keep) {
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (i != keep && (items_[size_t(i)].state & kLvisSelected)) ChangeState(i, 0, kLvisSelected);
}

// Applies a click, or a key acting like one, to selection, focus and anchor. Plain selects just
// this item, Control toggles it, Shift selects the range from the anchor, and both together add
// the range to what is selected.
void ListView::ClickSelect(int32_t index, bool shift, bool control) {
  const bool multi = !(Style() & kLvsSingleSel);
  if (index < 0 || index >= GetItemCount()) {
    // A click on empty space clears the selection, unless Control is held in a multiple-selection
    // list, where the user is likely to go on adding items.
    if (!control || !multi) DeselectAllBut(-1);
    return;
  }
  if (!multi || (!shift && !control)) {
    DeselectAllBut(index);
    ChangeState(index, kLvisSelected | kLvisFocused, kLvisSelected | kLvisFocused);
    anchor_ = index;
    return;
  }
  if (shift) {
    // The anchor stays put during Shift clicks, so the range can be changed from the same end:
    // with anchor 2, Shift on 5 selects 2 to 5, and Shift on 3 afterwards leaves 2 to 3. Without a
    // usable anchor the range is the item itself.
    const int32_t from = anchor_ >= 0 && anchor_ < GetItemCount() ? anchor_ : index;
    const int32_t lo = std::min(from, index), hi = std::max(from, index);
    if (!control)
      for (int32_t i = 0; i < GetItemCount(); ++i)
        if ((i < lo || i > hi) && (items_[size_t(i)].state & kLvisSelected)) ChangeState(i, 0, kLvisSelected);
    // The clicked item is left for last, when it also gets the focus. The count is tested on each
    // round because the handlers called by ChangeState may delete items.
    for (int32_t i = lo; i <= hi && i < GetItemCount(); ++i)
      if (i != index) ChangeState(i, kLvisSelected, kLvisSelected);
    ChangeState(index, kLvisSelected | kLvisFocused, kLvisSelected | kLvisFocused);
    if (anchor_ < 0) anchor_ = index;
    return;
  }
  const bool select = !(items_[size_t(index)].state & kLvisSelected);
  ChangeState(index, (select ? kLvisSelected : 0) | kLvisFocused, kLvisSelected | kLvisFocused);
  anchor_ = index;
}

// Computes the index a key leads to, without changing anything; GetNextItem uses it as well. The
// result is clamped to the list, and an empty list gives -1. A key that has no meaning in the mode
// returns from.
int32_t ListView::Navigate(int32_t from, int32_t vk) {
  const int32_t n = GetItemCount();
  if (n == 0) return -1;
  // Without a focused item every key starts at the first, but End, which
  // goes to the last.
  if (from < 0 || from >= n) return vk == kVkEnd ? n - 1 : 0;
  int32_t to = from;
  switch (Mode()) {
    case kLvsReport: {
      // A page is one row less than what is visible, so the last row of the old page remains in
      // view as a point of reference.
      const int32_t page = std::max(VisibleRows() - 1, 1);
      switch (vk) {
        case kVkUp: to = from - 1; break;
        case kVkDown: to = from + 1; break;
        case kVkPrior: to = from - page; break;
        case kVkNext: to = from + page; break;
        default: break;
      }
      break;
    }
    case kLvsList: {
      const int32_t rpc = RowsPerColumn();
      switch (vk) {
        case kVkUp: to = from - 1; break;
        case kVkDown: to = from + 1; break;
        case kVkLeft: to = from - rpc; break;
        case kVkRight: to = from + rpc; break;
        case kVkPrior: to = from - rpc; break;
        case kVkNext: to = from + rpc; break;
        default: break;
      }
      break;
    }
    default: {
      const int32_t per = PerRow();
      const int32_t page = per * std::max(ViewArea().Height() / std::max(IconCell().cy, 1), 1);
      switch (vk) {
        case kVkLeft: to = from - 1; break;
        case kVkRight: to = from + 1; break;
        // In the grid, Up and Down stay put when there is no item straight above or below, rather
        // than jumping to the first or last item as the clamp would make them do.
        case kVkUp: to = from - per < 0 ? from : from - per; break;
        case kVkDown: to = from + per >= n ? from : from + per; break;
        case kVkPrior: to = from - page; break;
        case kVkNext: to = from + page; break;
        default: break;
      }
      break;
    }
  }
  if (vk == kVkHome) to = 0;
  if (vk == kVkEnd) to = n - 1;
  return std::clamp(to, 0, n - 1);
}

void ListView::KeyDown(int32_t vk) {
  // The parent is told of the key before the list acts on it, and the list goes on just if its
  // window is still there.
  LvKeyDown kd;
  kd.header.from = Handle();
  kd.header.idFrom = uintptr_t(Id());
  kd.header.code = kLvnKeyDown;
  kd.vKey = uint16_t(vk);
  WindowHandle self = Handle();
  if (GetParent()) SendNotify(GetParent(), kd.header);
  if (!IsWindow(self)) return;
  const bool shift = KeyDown_(kVkShift), control = KeyDown_(kVkControl);
  switch (vk) {
    case kVkReturn: NotifyCode(kNmReturn); return;
    case kVkF2:
      if (focus_ >= 0) EditLabel(focus_);
      return;
    case kVkSpace:
      if (focus_ >= 0) {
        // Space acts like a click on the focus item; with Control it toggles the item, which
        // completes selecting several items by keyboard.
        if (control && !(Style() & kLvsSingleSel)) ClickSelect(focus_, false, true);
        else ClickSelect(focus_, false, false);
      }
      return;
    case kVkUp: case kVkDown: case kVkLeft: case kVkRight:
    case kVkPrior: case kVkNext: case kVkHome: case kVkEnd: {
      // The report has a single item per row, so Left and Right scroll sideways here and leave the
      // selection alone.
      if (Mode() == kLvsReport && (vk == kVkLeft || vk == kVkRight)) {
        Scroll(vk == kVkLeft ? -16 : 16, 0);
        return;
      }
      const int32_t to = Navigate(focus_, vk);
      if (to < 0) return;
      // Shift extends the selection to the target, Control moves just the focus so that the
      // selection survives the journey, and no modifier selects the target alone.
      if (shift && !(Style() & kLvsSingleSel)) ClickSelect(to, true, control);
      else if (control && !(Style() & kLvsSingleSel)) SetFocusItem(to);
      else ClickSelect(to, false, false);
      EnsureVisible(to, false);
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------- mouse

void ListView::ButtonDown(bool right, bool dbl, WParam w, LParam l) {
  WindowHandle self = Handle();
  // Taking the focus runs handlers of other windows, which may destroy the list, so the handle is
  // tested afterwards.
  if (plat::GetFocus() != self) plat::SetFocus(self);
  if (!IsWindow(self)) return;
  if (edit_) EndEdit(true);
  // A press cancels a label edit still waiting on the timer. Without this, the second press of a
  // double click would be followed by the edit opening.
  KillTimer(kEditTimer);
  const Point p{XFromLParam(l), YFromLParam(l)};
  LvHitTestInfo hit;
  hit.point = p;
  const int32_t i = HitTest(&hit);
  const bool shift = (w & kMkShift) != 0, control = (w & kMkControl) != 0;
  // The press of a double click reports and returns without starting a press of its own, so the
  // release after it sends no click and starts no edit.
  if (dbl) {
    if (!right && i >= 0 && !shift && !control) ClickSelect(i, false, false);
    ListViewNotify n;
    n.item = i;
    n.subItem = hit.subItem;
    n.action = p;
    n.keyFlags = uint32_t(w) & (kMkShift | kMkControl);
    if (IsWindow(self)) Notify(right ? kNmRDblClk : kNmDblClk, &n);
    return;
  }
  // Evaluated before the click changes the selection: a label edit starts just when the item was
  // focused and the sole selected one already, and the press is on its label. The first click on
  // an item thus selects it and the next one edits.
  const bool onlySelected = i >= 0 && focus_ == i && (items_[size_t(i)].state & kLvisSelected) && GetSelectedCount() == 1 &&
                            hit.flags == kLvhtOnItemLabel;
  deferredClick_ = false;
  if (right) {
    // A right press on a selected item keeps the selection, so a context menu can apply to all of
    // it.
    if (i < 0 || !(items_[size_t(i)].state & kLvisSelected)) ClickSelect(i, false, control);
  } else if (i >= 0 && (items_[size_t(i)].state & kLvisSelected) && !shift && !control && !(Style() & kLvsSingleSel)) {
    deferredClick_ = true;  // the others may be dragged with it
  } else {
    ClickSelect(i, shift, control);
  }
  if (!IsWindow(self)) return;
  pressItem_ = i;
  pressRight_ = right;
  pressActive_ = true;
  pressPoint_ = p;
  editOnRelease_ = !right && onlySelected && (Style() & kLvsEditLabels) && !shift && !control;
  // With the capture, moves and the release reach the list even when the pointer leaves it, so a
  // press does not stay open.
  SetCapture(self);
}

void ListView::ButtonMove(WParam, LParam l) {
  if (!pressActive_) return;
  const Point p{XFromLParam(l), YFromLParam(l)};
  // Small movements within the threshold still count as a click. Beyond it on either axis the
  // press turns into a drag.
  if (std::abs(p.x - pressPoint_.x) <= kDragThreshold && std::abs(p.y - pressPoint_.y) <= kDragThreshold) return;
  // Ending the press makes this happen once per press. It also drops the deferred click and the
  // edit, so the selection being dragged stays complete.
  pressActive_ = false;
  deferredClick_ = editOnRelease_ = false;
  ReleaseCapture();
  if (pressItem_ < 0 || pressItem_ >= GetItemCount()) return;
  ListViewNotify n;
  n.item = pressItem_;
  // The parent gets the point where the button went down, not the current one, because that is the
  // spot on the item the user took hold of.
  n.action = pressPoint_;
  n.lParam = items_[size_t(pressItem_)].lParam;
  Notify(pressRight_ ? kLvnBeginRDrag : kLvnBeginDrag, &n);
}

// Ends the press begun by the same button; if it has already become a drag or the capture was
// lost, pressActive_ is off and there is no click.
void ListView::ButtonUp(bool right, WParam w, LParam l) {
  if (!pressActive_ || right != pressRight_) return;
  pressActive_ = false;
  ReleaseCapture();
  WindowHandle self = Handle();
  // No drag came of the press on a selected item, so it now counts as a plain click and reduces
  // the selection to that item.
  if (deferredClick_) ClickSelect(pressItem_, false, false);
  deferredClick_ = false;
  if (!IsWindow(self)) return;
  const Point p{XFromLParam(l), YFromLParam(l)};
  LvHitTestInfo hit;
  hit.point = p;
  HitTest(&hit);
  ListViewNotify n;
  n.item = pressItem_;
  n.subItem = hit.subItem;
  n.action = p;
  n.keyFlags = uint32_t(w) & (kMkShift | kMkControl);
  Notify(right ? kNmRClick : kNmClick, &n);
  // The edit waits for the double-click time, so that a double click on the label can still arrive
  // and cancel it in ButtonDown.
  if (IsWindow(self) && editOnRelease_ && pressItem_ >= 0) SetTimer(kEditTimer, GetDoubleClickTime());
  editOnRelease_ = false;
}

// ---------------------------------------------------------------- painting

LResult ListView::CustomDraw(DeviceContext& dc, uint32_t stage, const Rect& r, int32_t index, int32_t subItem,
                             uint32_t* itemState, ColorRef* text, ColorRef* textBack) {
  // Sends one custom draw stage to the parent. The state and colour pointers work both ways: they
  // supply the defaults, and what the parent changed is written back for the caller to draw with.
  // They are null for the stages that concern the whole list.
  if (!GetParent()) return kCdrfDoDefault;
  CustomDrawRecord cd;
  cd.header.from = Handle();
  cd.header.idFrom = uintptr_t(Id());
  cd.header.code = kNmCustomDraw;
  cd.drawStage = stage;
  cd.dc = &dc;
  cd.rect = r;
  cd.itemSpec = uintptr_t(std::max(index, 0));
  cd.itemState = itemState ? *itemState : 0;
  cd.itemParam = index >= 0 && index < GetItemCount() ? items_[size_t(index)].lParam : 0;
  cd.textColour = text ? *text : kClrDefault;
  cd.textBackColour = textBack ? *textBack : kClrDefault;
  cd.subItem = subItem;
  LResult answer = SendNotify(GetParent(), cd.header);
  if (itemState) *itemState = cd.itemState;
  if (text) *text = cd.textColour;
  if (textBack) *textBack = cd.textBackColour;
  return answer;
}

void ListView::DrawImage(DeviceContext& dc, ImageList* list, int32_t index, int32_t x, int32_t y, uint32_t state,
                         bool highlighted) {
  // An index of -1, as ItemImage gives for no image, ends here without drawing, as does one past
  // the end of the list.
  if (!list || index < 0 || index >= list->Count()) return;
  // The overlay number sits in the state bits from 8 up and is shifted down before it is turned
  // into a drawing flag.
  uint32_t style = kIldTransparent | IndexToOverlayMask((state & kLvisOverlayMask) >> 8);
  ColorRef fg = kClrDefault;
  // The highlight takes precedence over the cut look, in which the image is blended half and half
  // with the list's background.
  if (highlighted) {
    style |= kIldSelected;
  } else if (state & kLvisCut) {
    style |= kIldBlend50;
    fg = bk_;
  }
  list->DrawEx(dc, index, x, y, kClrNone, fg, style);
}

void ListView::DrawTextIn(DeviceContext& dc, std::string_view text, const Rect& r, uint32_t align) {
  if (text.empty()) return;
  int32_t x = r.left;
  // Left-aligned text is not measured, which saves work for the most common case. Vertically the
  // text is centred: a font 16 high in a row of 18 starts one pixel down.
  if (align != kLvcfmtLeft) {
    const int32_t w = TextWidth(text);
    x = align == kLvcfmtRight ? r.right - w : r.left + (r.Width() - w) / 2;
  }
  dc.TextOut(x, r.top + (r.Height() - fontHeight_) / 2, text);
}

// The common beginning of a report row and an icon item: collects state, colours and font in look
// and lets the parent change them in the item pre-paint stage. It returns false when the parent's
// handler removed the item, and the caller must then stop.
bool ListView::StartItem(DeviceContext& dc, int32_t index, const Rect& bounds, bool itemDraw, ItemLook* look) {
  look->focused = plat::GetFocus() == Handle();
  look->state = items_[size_t(index)].state;
  // A selected item is shown as such while the list has the focus, or without it when
  // kLvsShowSelAlways is set. A drop target is marked regardless of focus, and in the active
  // colours.
  look->marked = (look->state & kLvisDropHilited) ||
                 ((look->state & kLvisSelected) && (look->focused || (Style() & kLvsShowSelAlways)));
  look->active = look->focused || (look->state & kLvisDropHilited);
  look->cdState = (look->marked ? kCdisSelected : 0u) | ((look->state & kLvisFocused) ? kCdisFocus : 0u);
  look->text = text_;
  look->textBack = textBk_;
  look->font = TheFont();
  dc.SelectFont(look->font);
  look->answer = itemDraw ? CustomDraw(dc, kCddsItemPrePaint, bounds, index, 0, &look->cdState, &look->text, &look->textBack) : 0;
  return index < GetItemCount();
}

void ListView::DrawStateImage(DeviceContext& dc, uint32_t state, const Rect& icon) {
  if (stateList_ && (state & kLvisStateImageMask))
    stateList_->Draw(dc, int32_t((state & kLvisStateImageMask) >> 12) - 1, icon.left - stateList_->Width(), icon.top,
                     kIldTransparent);
}

void ListView::DrawReportRow(DeviceContext& dc, int32_t index, const Rect& paint, bool itemDraw) {
  const Rect rows = RowsArea();
  const Rect bounds = ItemBounds(index);
  const bool focused = plat::GetFocus() == Handle();
  const uint32_t state = items_[size_t(index)].state;
  // For an owner-drawn row the parent does the whole drawing; neither custom draw nor the cell
  // loop below is used.
  if ((Style() & kLvsOwnerDrawFixed) && GetParent()) {
    DrawItemInfo di;
    di.ctlType = kOdtListView;
    di.ctlId = Id();
    di.itemId = index;
    di.itemAction = kOdaDrawEntire;
    di.itemState = ((state & kLvisSelected) ? kOdsSelected : 0u) | (focused && (state & kLvisFocused) ? kOdsFocus : 0u);
    di.window = Handle();
    di.dc = &dc;
    di.item = bounds;
    di.itemData = uintptr_t(items_[size_t(index)].lParam);
    plat::SendMessage(GetParent(), kWmDrawItem, WParam(Id()), LParam(&di));
    return;
  }
  ItemLook look;
  if (!StartItem(dc, index, bounds, itemDraw, &look)) return;
  const LResult itemAnswer = look.answer;
  uint32_t& cdState = look.cdState;
  ColorRef &tc = look.text, &tb = look.textBack;
  if (!(itemAnswer & kCdrfSkipDefault)) {
    // The parent can clear kCdisSelected in the pre-paint stage to draw a selected item with its
    // own colours instead of the highlight.
    const bool highlighted = look.marked && (cdState & kCdisSelected);
    const bool active = look.active;
    const ColorRef hlBack = GetSysColor(active ? kColorHighlight : kColorButtonFace);
    const ColorRef hlText = GetSysColor(active ? kColorHighlightText : kColorWindowText);
    const bool fullRow = (exStyleLv_ & kLvsExFullRowSelect) != 0;
    dc.SetBkMode(kTransparent);
    const int32_t columns = std::max(ColumnCount(), 1);
    int32_t left = -scrollX_;
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t width = ColumnCount() ? header_->ItemAt(c)->width : rows.Width();
      const Rect cell{left, bounds.top, left + width, bounds.bottom};
      left += width;
      if (cell.left >= rows.right) break;
      // Cells outside the area to paint are passed over before any text or image is looked up, so
      // the parent is not asked for callback texts nobody sees.
      if (Intersect(cell, paint).IsEmpty()) continue;
      const int32_t sub = ColumnCount() ? columns_[size_t(c)].subItem : 0;
      uint32_t cellState = cdState;
      // Each cell starts from copies of the row's colours, so what the parent sets for one
      // sub-item does not run on into the next.
      ColorRef ctc = tc, ctb = tb;
      if (itemAnswer & kCdrfNotifySubItemDraw) {
        LResult a = CustomDraw(dc, kCddsItemPrePaint | kCddsSubItem, cell, index, sub, &cellState, &ctc, &ctb);
        if (index >= GetItemCount()) return;
        if (a & kCdrfSkipDefault) continue;
      }
      // The highlight covers just the label's column, unless full-row selection extends it over
      // the others.
      const bool hl = highlighted && (cellState & kCdisSelected) && (fullRow || sub == 0);
      const ColorRef ink = hl ? hlText : (ctc == kClrDefault ? text_ : ctc);
      const ColorRef paper = ctb == kClrDefault ? textBk_ : ctb;
      dc.SetTextColor(ink);
      if (sub == 0) {
        const Rect icon = IconRect(index);
        if (paper != kClrNone && paper != bk_ && !hl) dc.FillSolidRect(cell, paper);  // the area has bk_ already
        DrawStateImage(dc, state, icon);
        DrawImage(dc, small_, small_ ? ItemImage(index) : -1, icon.left, icon.top, items_[size_t(index)].state, hl);
        // Looking up the image may have called the parent, so the item's existence is checked
        // again before its text is read.
        if (index >= GetItemCount()) return;
        const Rect label{icon.right + kLabelMargin, cell.top, cell.right, cell.bottom};
        std::string_view text = Fit(index, 0, label.Width() - 2 * kLabelMargin);
        if (hl) {
          Rect band = label;
          if (!fullRow) band.right = std::min(label.right, label.left + TextWidth(text) + 2 * kLabelMargin);
          dc.FillSolidRect(band, hlBack);
        }
        // Copied, because the view may point into scratch_, which a later text lookup replaces.
        std::string shown(text);
        DrawTextIn(dc, shown, Rect{label.left + kLabelMargin, label.top, label.right - kLabelMargin, label.bottom}, kLvcfmtLeft);
      } else {
        if (hl || (paper != kClrNone && paper != bk_)) dc.FillSolidRect(cell, hl ? hlBack : paper);
        std::string shown(Fit(index, sub, width - 2 * kCellMargin));
        if (index >= GetItemCount()) return;
        DrawTextIn(dc, shown, Rect{cell.left + kCellMargin, cell.top, cell.right - kCellMargin, cell.bottom},
                   ColumnCount() ? columns_[size_t(c)].format : kLvcfmtLeft);
      }
    }
    if (focused && (state & kLvisFocused) && FocusCuesShown(*this)) {
      Rect f = fullRow ? bounds : LabelRect(index);
      dc.DrawFocusRect(f);
    }
  }
  if (itemAnswer & kCdrfNotifyPostPaint) CustomDraw(dc, kCddsItemPostPaint, bounds, index, 0, &cdState, &tc, &tb);
  dc.SelectFont(look.font);
}

void ListView::DrawIconItem(DeviceContext& dc, int32_t index, bool itemDraw) {
  const Rect bounds = ItemBounds(index);
  ItemLook look;
  if (!StartItem(dc, index, bounds, itemDraw, &look)) return;
  const LResult answer = look.answer;
  const bool focused = look.focused;
  const uint32_t state = look.state;
  uint32_t& cdState = look.cdState;
  ColorRef &tc = look.text, &tb = look.textBack;
  if (!(answer & kCdrfSkipDefault)) {
    const bool hl = look.marked && (cdState & kCdisSelected);
    const bool active = look.active;
    const Rect icon = IconRect(index), label = LabelRect(index);
    if (Mode() != kLvsIcon) DrawStateImage(dc, state, icon);
    // Icon mode draws the normal images, the two other modes handled here the small ones.
    ImageList* images = Mode() == kLvsIcon ? normal_ : small_;
    DrawImage(dc, images, images ? ItemImage(index) : -1, icon.left, icon.top, state, hl);
    if (index >= GetItemCount()) return;
    // Icon mode: up to two lines (broken at the last blank that fits), the
    // second cut with "..."; the other modes: one line.
    const int32_t avail = label.Width() - 2 * kLabelMargin;
    std::vector<std::string> lines;
    if (Mode() == kLvsIcon) lines = WrapLabel(index, avail);
    else lines.emplace_back(Fit(index, 0, avail));
    int32_t w = 0;
    for (const std::string& line : lines) w = std::max(w, TextWidth(line));
    const int32_t lineCount = int32_t(lines.size());
    // The coloured band behind the text. In icon mode it is centred in the cell and as wide as the
    // widest line plus a margin on either side; in the other modes it starts at the label's left
    // edge and ends with the text or the label, whichever comes first.
    Rect band = Mode() == kLvsIcon
                    ? Rect{label.left + (label.Width() - w) / 2 - kLabelMargin, label.top, label.left + (label.Width() + w) / 2 + kLabelMargin, label.top + lineCount * fontHeight_ + 2}
                    : Rect{label.left, label.top, std::min(label.right, label.left + w + 2 * kLabelMargin), label.bottom};
    const ColorRef paper = tb == kClrDefault ? textBk_ : tb;
    if (hl) dc.FillSolidRect(band, GetSysColor(active ? kColorHighlight : kColorButtonFace));
    else if (paper != kClrNone && paper != bk_) dc.FillSolidRect(band, paper);
    dc.SetBkMode(kTransparent);
    dc.SetTextColor(hl ? GetSysColor(active ? kColorHighlightText : kColorWindowText) : (tc == kClrDefault ? text_ : tc));
    if (Mode() == kLvsIcon) {
      for (int32_t k = 0; k < lineCount; ++k) {
        // The band is two pixels higher than its lines, so the first line starts one pixel down
        // and leaves the same space below the last.
        const int32_t top = band.top + 1 + k * fontHeight_;
        DrawTextIn(dc, lines[size_t(k)], Rect{band.left, top, band.right, top + fontHeight_}, kLvcfmtCenter);
      }
    } else {
      DrawTextIn(dc, lines[0], Rect{band.left + kLabelMargin, band.top, band.right - kLabelMargin, band.bottom}, kLvcfmtLeft);
    }
    if (focused && (state & kLvisFocused) && FocusCuesShown(*this)) dc.DrawFocusRect(band);
  }
  if (answer & kCdrfNotifyPostPaint) CustomDraw(dc, kCddsItemPostPaint, bounds, index, 0, &cdState, &tc, &tb);
  dc.SelectFont(look.font);
}

// Mode, bars and layout are brought up to date first, since the rectangles computed below depend
// on them. The background is filled before the parent's pre-paint stage, so that a parent can draw
// a backdrop that the items then cover.
void ListView::PaintList(DeviceContext& dc, const Rect& paint) {
  SyncMode();
  EnsureBars();
  Layout();
  const Rect area = ViewArea();
  const Rect client = GetClientRect();
  dc.FillSolidRect(Intersect(paint, area), bk_);
  const LResult pre = CustomDraw(dc, kCddsPrePaint, client, -1, 0, nullptr, nullptr, nullptr);
  const bool itemDraw = (pre & kCdrfNotifyItemDraw) != 0;
  if (!(pre & kCdrfSkipDefault)) {
    // Clipping keeps a row from painting over the header, and items from painting into the space
    // of the scroll bars.
    dc.IntersectClipRect(Intersect(paint, Mode() == kLvsReport ? RowsArea() : area));
    switch (Mode()) {
      case kLvsReport: {
        const Rect rows = RowsArea();
        const int32_t h = std::max(rowHeight_, 1);
        // Just the rows that touch the area are drawn. With rows starting at 22 and 18 high, an
        // area from 50 to 90 gives 28 / 18 = 1 and 67 / 18 = 3, so the rows top_ + 1 to top_ + 3.
        const int32_t first = top_ + std::max(paint.top - rows.top, 0) / h;
        const int32_t last = top_ + std::max(paint.bottom - 1 - rows.top, 0) / h;
        for (int32_t i = first; i <= last && i < GetItemCount(); ++i) DrawReportRow(dc, i, paint, itemDraw);
        if (exStyleLv_ & kLvsExGridLines) {
          dc.SelectPen(SolidPen(GetSysColor(kColorButtonFace)));
          // The lines go on below the last item to the bottom of the view, and lie on the last
          // pixel row of each row.
          for (int32_t y = rows.top + h - 1; y < rows.bottom; y += h) {
            dc.MoveTo(rows.left, y);
            dc.LineTo(rows.right, y);
          }
          int32_t x = -scrollX_;
          for (int32_t c = 0; c < ColumnCount(); ++c) {
            x += header_->ItemAt(c)->width;
            dc.MoveTo(x - 1, rows.top);
            dc.LineTo(x - 1, rows.bottom);
          }
        }
        break;
      }
      case kLvsList: {
        const int32_t rpc = RowsPerColumn(), cw = std::max(listColumnWidth_, 1), h = std::max(rowHeight_, 1);
        const int32_t c0 = std::max(paint.left + scrollX_, 0) / cw, c1 = std::max(paint.right - 1 + scrollX_, 0) / cw;
        // The last row is limited to rpc - 1. A strip left over at the bottom would otherwise
        // count as another row, whose index belongs to the top of the next column.
        const int32_t r0 = std::max(paint.top - area.top, 0) / h, r1 = std::min(std::max(paint.bottom - 1 - area.top, 0) / h, rpc - 1);
        for (int32_t c = c0; c <= c1; ++c)
          for (int32_t r = r0; r <= r1; ++r) {
            const int32_t i = c * rpc + r;
            if (i < GetItemCount()) DrawIconItem(dc, i, itemDraw);
          }
        break;
      }
      default:
        for (int32_t i = 0; i < GetItemCount(); ++i)
          if (!Intersect(ItemBounds(i), paint).IsEmpty()) DrawIconItem(dc, i, itemDraw);
        break;
    }
    // The clip is removed so that the parent can draw over the whole list in the post-paint stage.
    dc.SelectClipRegion(nullptr);
  }
  if (pre & kCdrfNotifyPostPaint) CustomDraw(dc, kCddsPostPaint, client, -1, 0, nullptr, nullptr, nullptr);
}

// Draws the icon and the label, on a single line, into an image list holding one picture, which
// the caller owns. On request it also gives the client position of the picture's upper left
// corner, from which the offset to the pointer can be computed.
std::unique_ptr<ImageList> ListView::CreateDragImage(int32_t index, Point* upperLeft) {
  SyncMode();
  EnsureBars();
  if (index < 0 || index >= GetItemCount()) return nullptr;
  const Rect icon = IconRect(index), label = LabelRect(index);
  std::string text(Fit(index, 0, label.Width() - 2 * kLabelMargin));
  const int32_t textRight = Mode() == kLvsIcon ? label.right : std::min(label.right, label.left + TextWidth(text) + 2 * kLabelMargin);
  const Rect b{std::min(icon.left, label.left), std::min(icon.top, label.top), std::max(icon.right, textRight),
               std::max(icon.bottom, label.bottom)};
  if (b.IsEmpty()) return nullptr;
  // The colour that stands for transparent: it fills the bitmap first, and AddMasked turns what is
  // left of it into the mask.
  constexpr ColorRef kKey = Rgb(255, 0, 255);
  auto bitmap = Bitmap::CreateCompatible(b.Width(), b.Height());
  auto dc = DeviceContext::CreateMemory();
  if (!bitmap || !dc) return nullptr;
  dc->SelectBitmap(bitmap);
  dc->FillSolidRect(bitmap->Bounds(), kKey);
  // The rectangles are in client coordinates, so the corner of b is subtracted to get positions
  // within the bitmap.
  DrawImage(*dc, Mode() == kLvsIcon ? normal_ : small_, ItemImage(index), icon.left - b.left, icon.top - b.top, 0, false);
  dc->SelectFont(TheFont());
  dc->SetBkMode(kTransparent);
  dc->SetTextColor(text_);
  Rect t{label.left - b.left + kLabelMargin, label.top - b.top, label.right - b.left - kLabelMargin, label.bottom - b.top};
  if (Mode() == kLvsIcon) {
    const int32_t w = TextWidth(text);
    t.left = (label.Width() - w) / 2 + label.left - b.left;
    t.bottom = t.top + fontHeight_ + 2;
  }
  DrawTextIn(*dc, text, t, kLvcfmtLeft);
  auto list = ImageList::Create(b.Width(), b.Height(), kIlcColor32 | kIlcMask, 1, 1);
  if (!list || list->AddMasked(*bitmap, kKey) < 0) return nullptr;
  if (upperLeft) *upperLeft = Point{b.left, b.top};
  return list;
}

// ---------------------------------------------------------------- editing

Edit* ListView::EditLabel(int32_t index) {
  SyncMode();
  if (index < 0 || index >= GetItemCount() || !IsAlive()) return nullptr;
  // There is one edit at a time; an earlier one is ended first, with its text offered to the
  // parent as accepted.
  if (edit_) EndEdit(true);
  // Scrolls before LabelRect is read below, as the edit window is placed at the label's position
  // in the view.
  EnsureVisible(index, false);
  std::string text = GetItemText(index, 0);
  char buffer[kTextBufferBytes];
  CopyCallbackText(buffer, kTextBufferBytes, text);
  LvDispInfo di;
  di.header.from = Handle();
  di.header.idFrom = uintptr_t(Id());
  di.header.code = kLvnBeginLabelEdit;
  di.item.mask = kLvifText | kLvifParam | kLvifState;
  di.item.item = index;
  di.item.text = buffer;
  di.item.textMax = kTextBufferBytes;
  di.item.lParam = items_[size_t(index)].lParam;
  di.item.state = items_[size_t(index)].state;
  WindowHandle self = Handle();
  // A nonzero answer forbids editing this label, and no edit window is created.
  if (GetParent() && SendNotify(GetParent(), di.header) != 0) return nullptr;
  if (!IsWindow(self) || index >= GetItemCount()) return nullptr;
  Rect r = LabelRect(index);
  // A low row or a short label would leave no room to type, so the edit gets at least the font
  // height plus 4 and a width of 60.
  r.bottom = std::max(r.bottom, r.top + fontHeight_ + 4);
  r.right = std::max(r.right, r.left + 60);
  // Each end is posted to the list, so the edit is never destroyed inside
  // its own handler; the serial tells which editing a posted end belongs to.
  auto edit = std::make_unique<LabelEdit>();
  // The handler captures the window handle and the serial, not the object, so an end reported late
  // does not reach through a stale pointer.
  edit->onEnd = [self, serial = ++editSerial_](LabelEdit::End end) {
    plat::PostMessage(self, kMsgEndEdit, end == LabelEdit::End::Escape ? 0 : 1, serial);
  };
  edit->SetWindowFont(TheFont());
  // The edit becomes edit_ just after its window was created; on failure the local pointer
  // releases it and the list is not left in an editing state.
  if (!edit->Create(0, text, kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll, r, self, 1)) return nullptr;
  edit_ = std::move(edit);
  editItem_ = index;
  edit_->SetSel(0, -1);
  plat::SetFocus(edit_->Handle());
  return edit_.get();
}

void ListView::CancelEditLabel() { EndEdit(false); }

Edit* ListView::GetEditControl() const { return edit_.get(); }

// Ends the label edit, asks the parent whether to keep the text, and stores it if so. The flag
// ending_ stops a second call made while this one runs, for instance by the parent's handler
// calling CancelEditLabel.
void ListView::EndEdit(bool accept) {
  if (!edit_ || ending_) return;
  ending_ = true;
  // The edit is taken out of the members before anything is sent, so during the notification
  // GetEditControl already answers null and no item counts as being edited.
  std::unique_ptr<LabelEdit> edit = std::move(edit_);
  const int32_t index = editItem_;
  editItem_ = -1;
  char buffer[kTextBufferBytes];
  CopyCallbackText(buffer, kTextBufferBytes, edit->Text());
  WindowHandle self = Handle();
  if (plat::GetFocus() == edit->Handle()) plat::SetFocus(self);
  LvDispInfo di;
  di.header.from = self;
  di.header.idFrom = uintptr_t(Id());
  di.header.code = kLvnEndLabelEdit;
  di.item.mask = kLvifText;
  di.item.item = index;
  // A null text tells the parent that the edit was cancelled.
  di.item.text = accept ? buffer : nullptr;
  di.item.textMax = accept ? kTextBufferBytes : 0;
  di.item.lParam = index >= 0 && index < GetItemCount() ? items_[size_t(index)].lParam : 0;
  const LResult keep = GetParent() ? SendNotify(GetParent(), di.header) : 0;
  edit->DestroyWindow();
  edit.reset();
  if (IsWindow(self)) {
    // The text is stored just when the parent answered nonzero. It is read from the buffer after
    // the notification, so changes the parent made there are kept. A callback cell stays a
    // callback, as its text belongs to the parent.
    if (accept && keep != 0 && index >= 0 && index < GetItemCount()) {
      Cell& c = CellOf(items_[size_t(index)], 0);
      if (!c.callback) SetItemText(index, 0, std::string(BoundedCallbackText(buffer, buffer, kTextBufferBytes)).c_str());
    }
    InvalidateItem(index);
  }
  ending_ = false;
}

// ---------------------------------------------------------------- messages

LResult ListView::WindowProc(uint32_t message, WParam w, LParam l) {
  // Catches a change of the mode bits before the message is handled under a wrong layout. Creation
  // and destruction are left out, because the child windows are then not yet complete or about to
  // go.
  if (IsAlive() && message != kWmCreate && message != kWmNcDestroy && message != kWmDestroy) SyncMode();
  switch (message) {
    case kWmCreate: {
      LResult r = Window::WindowProc(message, w, l);
      // Set directly rather than by SyncMode, whose rebuild expects the header and bars that are
      // about to be created here.
      mode_ = Mode();
      Metrics();
      header_ = std::make_unique<Header>();
      header_->SetWindowFont(TheFont());
      const bool shown = mode_ == kLvsReport && !(Style() & kLvsNoColumnHeader);
      header_->Create(0, "", kWsChild | (shown ? kWsVisible : 0u) | ((Style() & kLvsNoSortHeader) ? 0u : kHdsButtons),
                      Rect{0, 0, GetClientRect().Width(), headerHeight_}, Handle(), 0);
      barsDirty_ = true;
      UpdateScrollBars();
      return r;
    }
    case kWmDestroy:
      // A pending edit is cancelled and the items are deleted while the list can still send
      // notifications, so the parent gets the chance to free the data of each item.
      EndEdit(false);
      DeleteAllItems();
      break;
    // The child objects are released just with this last message, as the handling of kWmDestroy
    // above still uses the edit and the bars.
    case kWmNcDestroy:
      edit_.reset();
      header_.reset();
      vbar_.reset();
      hbar_.reset();
      break;
    case kWmSize:
      layoutDirty_ = true;
      barsDirty_ = true;
      EnsureBars();
      // The icon grid and the list columns may reflow with the new size. Report rows keep their
      // places, so they need no full repaint.
      if (Mode() == kLvsIcon || Mode() == kLvsSmallIcon || Mode() == kLvsList) InvalidateRect(nullptr, true);
      break;
    case kWmSetFont: {
      LResult r = Window::WindowProc(message, w, l);
      // The cached widths and cuts were measured with the old font; -1 makes Fit measure again.
      for (Entry& e : items_)
        for (Cell& c : e.cells) c.width = c.fittedFor = -1;
      if (header_) header_->SetWindowFont(TheFont());
      Metrics();
      layoutDirty_ = barsDirty_ = true;
      EnsureBars();
      InvalidateRect(nullptr, true);
      return r;
    }
    case kMsgUpdateBars:
      // Reset first, so that a change made during the update can post a new request.
      barsPosted_ = false;
      EnsureBars();
      return 0;
    case kMsgEndEdit:
      // An end posted by an editing that is over already does not end a newer one.
      if (edit_ && editSerial_ == l) EndEdit(w != 0);
      return 0;
    // Tells a dialog that the list handles the arrow keys and characters itself, so they are not
    // used to move between controls.
    case kWmGetDlgCode: return kDlgcWantArrows | kDlgcWantChars;
    case kWmNotify: {
      auto* h = reinterpret_cast<NotifyHeader*>(l);
      // Notifications from other children go to the base class; just the header's are passed on
      // and acted upon here.
      if (!h || !header_ || h->from != header_->Handle()) break;
      auto* hn = reinterpret_cast<HeaderNotify*>(l);
      WindowHandle self = Handle();
      // The list's parent sees the header's notices too (it may refuse a drag).
      LResult answer = GetParent() ? plat::SendMessage(GetParent(), kWmNotify, w, l) : 0;
      if (!IsWindow(self)) return answer;
      switch (h->code) {
        case kHdnItemClick:
          if (hn->item >= 0 && hn->item < ColumnCount()) {
            ListViewNotify n;
            n.item = -1;
            // The parent gets the sub-item the column shows, which need not equal the column's
            // position.
            n.subItem = columns_[size_t(hn->item)].subItem;
            Notify(kLvnColumnClick, &n);
          }
          break;
        case kHdnItemChanged:
          InvalidateRect(nullptr, true);
          barsDirty_ = true;
          EnsureBars();
          break;
        case kHdnDividerDblClick:
          SetColumnWidth(hn->item, kLvscwAutoSize);
          break;
        default: break;
      }
      return answer;
    }
    case kWmVScroll:
    case kWmHScroll: {
      const bool vertical = message == kWmVScroll;
      ScrollBar* bar = vertical ? vbar_.get() : hbar_.get();
      // Just the list's own two bars scroll it; such a message from elsewhere goes on to the base
      // class.
      if (!bar || ControlOfLParam(l) != bar->Handle()) break;
      const bool rowsAxis = vertical && Mode() == kLvsReport;
      const Rect area = ViewArea();
      // One line is a row in report mode, a row of icons or items vertically elsewhere, a column
      // horizontally in list mode and 16 pixels in the other modes.
      const int32_t line = rowsAxis ? 1 : vertical ? (Mode() == kLvsIcon ? IconCell().cy : rowHeight_)
                                                   : (Mode() == kLvsList ? listColumnWidth_ : 16);
      const int32_t page = rowsAxis ? std::max(VisibleRows(), 1) : std::max(vertical ? area.Height() : area.Width(), 1);
      const int32_t pos = vertical ? (rowsAxis ? top_ : scrollY_) : scrollX_;
      int32_t to = pos;
      switch (LoWord(w)) {
        case kSbLineUp: to = pos - line; break;
        case kSbLineDown: to = pos + line; break;
        case kSbPageUp: to = pos - page; break;
        case kSbPageDown: to = pos + page; break;
        case kSbThumbTrack: {
          ScrollInfo si;
          si.mask = kSifTrackPos;
          bar->GetScrollInfo(&si);
          to = si.trackPos;
          break;
        }
        case kSbTop: to = 0; break;
        // Any value past the end will do, as ScrollTo clamps the position before it computes
        // distances from it.
        case kSbBottom: to = 1 << 30; break;
        default: break;
      }
      if (vertical) ScrollTo(scrollX_, to);
      else ScrollTo(to, Mode() == kLvsReport ? top_ : scrollY_);
      return 0;
    }
    case kWmMouseWheel: {
      // Fine wheels send parts of a notch, so the rest is carried over. With 120 a notch, three
      // steps of 50 add up to 150: one notch is scrolled and 30 remain for the next message.
      wheelRest_ += WheelDeltaFromWParam(w);
      const int32_t notches = wheelRest_ / kWheelDelta;
      wheelRest_ -= notches * kWheelDelta;
      if (notches) {
        if (Mode() == kLvsReport) ScrollTo(scrollX_, top_ - 3 * notches);
        else if (Mode() == kLvsList) ScrollTo(scrollX_ - notches * listColumnWidth_, 0);
        else ScrollTo(scrollX_, scrollY_ - notches * IconCell().cy);
      }
      return 1;
    }
    case kWmLButtonDown: ButtonDown(false, false, w, l); return 0;
    case kWmLButtonDblClk: ButtonDown(false, true, w, l); return 0;
    case kWmRButtonDown: ButtonDown(true, false, w, l); return 0;
    case kWmRButtonDblClk: ButtonDown(true, true, w, l); return 0;
    case kWmMouseMove: ButtonMove(w, l); return 0;
    case kWmLButtonUp: ButtonUp(false, w, l); return 0;
    case kWmRButtonUp: ButtonUp(true, w, l); return 0;
    // Another window took the capture, so the release may not arrive; dropping the press keeps
    // later moves from starting a drag.
    case kWmCaptureChanged: pressActive_ = false; return 0;
    case kWmTimer:
      if (w == kEditTimer) {
        // The timer would repeat, so it is stopped at its first tick. The edit opens just if the
        // clicked item still has the focus, as the user may have moved on by keyboard meanwhile.
        KillTimer(kEditTimer);
        if (pressItem_ >= 0 && pressItem_ == focus_) EditLabel(pressItem_);
        return 0;
      }
      break;
    case kWmKeyDown: KeyDown(int32_t(w)); return 0;
    case kWmSetFocus:
    case kWmKillFocus:
      // The colours of the selection and the focus rectangle depend on the focus, so the list is
      // repainted whenever it comes or goes.
      InvalidateRect(nullptr, true);
      NotifyCode(message == kWmSetFocus ? kNmSetFocus : kNmKillFocus);
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintList(pc.Dc(), pc.PaintRect());
      return 0;
    }
    // Reports the background as erased without drawing anything. PaintList fills it, and erasing
    // beforehand would make the list flicker.
    case kWmEraseBkgnd: return 1;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
