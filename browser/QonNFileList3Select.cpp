// The file list's selection: one-change snapshots with notification 6,
// selecting by paths and by name, and the selected items' paths.
#include <strings.h>

#include <algorithm>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileList3.h"

namespace {

// Changes the selection in one go, so that the parent can be told with a single message.
// SelectOnly, SelectAll and SelectByNames empty snapshot_, set selectAllLatch_ while they touch
// item states, and record only items whose state really changed. SelectOnly and SelectByNames then
// send the snapshot, while SelectAll only fills it. The rest hands out the selected items' paths
// and, in the details view, finds the comment cell under a click and starts its editing.
std::string NameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The parent gets the address of snapshot_ itself, not a copy; SendMessage returns only after the
// message was handled, so it can be read in place.
void QonNFileList3::SendSnapshot() {
  snapshot_.selectedCount = list_.GetSelectedCount();
  if (auto* parent = plat::Window::FromHandle(GetParent()))
    parent->SendMessage(QonNNotifyMessage(), 6, plat::LParam(&snapshot_));
}

plat::LResult QonNFileList3::SelectOnly(int32_t item) {
  snapshot_.RemoveAll();
  selectAllLatch_ = true;  // the changes below are reported once, here
  for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected)) {
    if (i == item) continue;
    list_.SetItemState(i, 0, plat::kLvisSelected);
    if (QonNFileList3Item* r = RecordAt(i)) snapshot_.AddDeselected(r);
  }
  // An index outside the list, such as the -1 from SelectByName, leaves nothing selected and is
  // still reported.
  if (item >= 0 && item < list_.GetItemCount()) {
    if (!list_.GetItemState(item, plat::kLvisSelected))
      if (QonNFileList3Item* r = RecordAt(item)) snapshot_.AddSelected(r);
    list_.SetItemState(item, plat::kLvisSelected | plat::kLvisFocused, plat::kLvisSelected | plat::kLvisFocused);
  }
  selectAllLatch_ = false;
  snapshot_.selectedCount = item >= 0 && item < list_.GetItemCount() ? 1 : 0;
  auto* parent = plat::Window::FromHandle(GetParent());
  return parent ? parent->SendMessage(QonNNotifyMessage(), 6, plat::LParam(&snapshot_)) : 0;
}

int32_t QonNFileList3::SelectAll() {
  snapshot_.RemoveAll();
  const bool latch = selectAllLatch_;
  selectAllLatch_ = true;
  for (int32_t i = 0; i < list_.GetItemCount(); ++i) {
    if (list_.GetItemState(i, plat::kLvisSelected)) continue;
    list_.SetItemState(i, plat::kLvisSelected, plat::kLvisSelected);
    if (QonNFileList3Item* r = RecordAt(i)) snapshot_.AddSelected(r);
  }
  // Put back rather than cleared, so a caller that had set the latch keeps it.
  selectAllLatch_ = latch;
  snapshot_.selectedCount = list_.GetSelectedCount();
  return snapshot_.selectedCount;
}

void QonNFileList3::SelectByNames(const std::vector<std::string>& paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& p : paths) keys.push_back(QonNFileData::LookupKey(p));
  std::sort(keys.begin(), keys.end());
  const std::string focusName = paths.empty() ? std::string() : NameOfPath(paths.back());
  bool focused = false;
  const bool latch = selectAllLatch_;
  selectAllLatch_ = true;
  snapshot_.RemoveAll();
  for (int32_t i = 0; i < list_.GetItemCount(); ++i) {
    QonNFileList3Item* r = RecordAt(i);
    bool select = false;
    if (r) {
      auto found = std::lower_bound(keys.begin(), keys.end(), r->sourcePath);
      if (found != keys.end() && *found == r->sourcePath) {
        // Each key is used up by its match, so a path given once selects one record even if two
        // share the key. Erasing keeps the rest sorted, as lower_bound needs.
        keys.erase(found);
        select = true;
      }
    }
    const bool was = list_.GetItemState(i, plat::kLvisSelected) != 0;
    if (select) {
      uint32_t state = plat::kLvisSelected;
      // Focus goes to the first selected item named like the last path given, without regard to
      // case: for a.jpg and b.jpg it is b.jpg, wherever that stands in the list.
      if (!focused && QonZStrEqualNoCase(NameOfPath(r->ownPath).c_str(), focusName.c_str())) {
        state |= plat::kLvisFocused;
        focused = true;
      }
      list_.SetItemState(i, state, state);
      if (!was) snapshot_.AddSelected(r);
    } else if (was) {
      list_.SetItemState(i, 0, plat::kLvisSelected);
      if (r) snapshot_.AddDeselected(r);
    }
  }
  selectAllLatch_ = latch;
  SendSnapshot();
}

bool QonNFileList3::SelectByName(const std::string& name) {
  for (int32_t i = 0; i < list_.GetItemCount(); ++i) {
    QonNFileList3Item* r = RecordAt(i);
    if (r && strcasecmp(r->name.c_str(), name.c_str()) == 0) {
      SelectOnly(i);
      return true;
    }
  }
  SelectOnly(-1);
  return false;
}

// Appends to out without clearing it and returns how many were added. Virtual items are left out,
// so the result can be 0 with items selected.
int32_t QonNFileList3::CollectSelectedPaths(std::vector<std::string>* out, bool skipFolders) {
  int32_t added = 0;
  for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected)) {
    QonNFileList3Item* r = RecordAt(i);
    if (!r || (skipFolders && (r->flags & kQonNFileFolder)) || (r->flags & kQonNListVirtual)) continue;
    out->push_back(r->ownPath);
    ++added;
  }
  return added;
}

void QonNFileList3::CollectSelectedNames(std::vector<std::string>* out) {
  for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected))
    if (QonNFileList3Item* r = RecordAt(i)) out->push_back(r->sourcePath);
}

int32_t QonNFileList3::HitTestCommentCell(plat::Point point, plat::Rect* rect) {
  const int32_t column = ColumnOfKind(6);
  if (!imageInfoEnabled || !IsDetails() || column < 0) return -1;
  const int32_t top = list_.GetTopIndex();
  plat::Rect topRow;
  if (top < 0 || !list_.GetItemRect(top, &topRow, plat::kLvirBounds) || topRow.Height() <= 0) return -1;
  int32_t left = topRow.left;
  for (int32_t c = 0; c < column; ++c) left += list_.GetColumnWidth(c);
  const int32_t width = list_.GetColumnWidth(column);
  if (point.x < left || point.x >= left + width || point.y < topRow.top) return -1;
  // Rows are taken to be equally high. With top index 10, topRow.top 20 and height 18, y = 60
  // gives 10 + 40 / 18 = 12, whose cell runs from 56 to 74.
  const int32_t item = top + (point.y - topRow.top) / topRow.Height();
  if (item >= list_.GetItemCount()) return -1;
  if (rect) {
    const int32_t y = topRow.top + (item - top) * topRow.Height();
    *rect = plat::Rect{left + 2, y, left + width - 2, y + topRow.Height()};
  }
  return item;
}

bool QonNFileList3::OnClick(plat::Point point) {
  if (!imageInfoEnabled || !IsDetails() || list_.GetSelectedCount() != 1) return false;
  const int32_t item = HitTestCommentCell(point, nullptr);
  if (item < 0) return false;
  // The first click on a comment selects its row; a click on the row already selected opens the
  // editor, and only for a record marked as an image.
  if (list_.GetItemState(item, plat::kLvisSelected)) {
    QonNFileList3Item* r = RecordAt(item);
    if (!r || r->isImage == 0) return false;
    return BeginCommentEdit(item);
  }
  SelectOnly(item);
  return true;
}
