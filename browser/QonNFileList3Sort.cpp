// The file list's order: by name, pixel count, size, type or time, folders
// first, each key ascending or descending.
#include "browser/QonNFileList3.h"
#include "ui/Cursor.h"

void QonNFileList3::SortBy(int32_t key, bool force) {
  if (key < 0 || key > 4) return;
  if (key == sortColumn_ && !force)
    sortAscending_[key] = !sortAscending_[key];
  else
    sortColumn_ = key;
  // The pixel count and type orders need every record's size or type,
  // whether its column is shown or not (each found once).
  if (key == 1 || key == 3)
    for (int32_t i = 0; i < list_.GetItemCount(); ++i)
      if (QonNFileList3Item* r = RecordAt(i)) key == 1 ? EnsureImageSize(r) : EnsureKindText(r);
  SortItems();
}

void QonNFileList3::SortItems() {
  list_.SortItems(
      [this](plat::LParam x, plat::LParam y, plat::LParam) {
        return CompareRecords(static_cast<const QonNFileData*>(reinterpret_cast<const QonNFileList3Item*>(x)),
                              static_cast<const QonNFileData*>(reinterpret_cast<const QonNFileList3Item*>(y)));
      },
      0);
}

void QonNFileList3::OnColumnClick(int32_t subItem) {
  if (subItem >= 0 && subItem <= 4 && ColumnOfKind(subItem) >= 0) SortBy(subItem, false);
}
