// The file list's order: by name, pixel count, size, type or time, folders
// first, each key ascending or descending.
#include "QonBasicLibs/core/QonZComparePath.h"
#include "browser/QonNFileList3.h"
#include "platform/Cursor.h"

int32_t QonNFileList3::NameOrder(const QonNFileList3Item* a, const QonNFileList3Item* b) const {
  const int c = QonZComparePath(a->name.c_str(), b->name.c_str());
  if (c != 0 && c != 0x7FFFFFFF) return c < 0 ? -1 : 1;
  // Names equal but for letter case (or not comparable): the on-disk names.
  const int d = a->ownPath.compare(b->ownPath);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int32_t QonNFileList3::CompareRecords(const QonNFileList3Item* a, const QonNFileList3Item* b) {
  if (!a || !b) return 0;
  int32_t result = 0;
  const bool folderA = (a->flags & kQonNFileFolder) != 0, folderB = (b->flags & kQonNFileFolder) != 0;
  if (folderA != folderB) {
    result = folderA ? -1 : 1;
  } else {
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (sortColumn_) {
      case 1: {
        auto area = [](const QonNFileList3Item* r) {
          const int64_t w = int64_t(r->imageRect.right) - r->imageRect.left;
          const int64_t h = int64_t(r->imageRect.bottom) - r->imageRect.top;
          return w > 0 && h > 0 ? w * h : int64_t(0);
        };
        result = order(area(a), area(b));
        break;
      }
      case 2: result = order(int64_t(a->fileSize), int64_t(b->fileSize)); break;
      case 3: {
        const int c = QonZComparePath(a->kindText.c_str(), b->kindText.c_str());
        result = c == 0x7FFFFFFF ? 0 : order(c, 0);
        break;
      }
      case 4: result = order(a->fileTime, b->fileTime); break;
      default: break;
    }
    if (result == 0) result = NameOrder(a, b);
  }
  return SortAscending(sortColumn_) ? result : -result;
}

void QonNFileList3::SortBy(int32_t key, bool force) {
  if (key < 0 || key > 4) return;
  if (key == sortColumn_ && !force)
    sortAscending_[key] = !sortAscending_[key];
  else
    sortColumn_ = key;
  // The pixel count and type orders read their cells first (each once).
  if ((key == 1 || key == 3) && ColumnOfKind(key) >= 0)
    for (int32_t i = 0; i < list_.GetItemCount(); ++i) list_.GetItemText(i, key);
  list_.SortItems(
      [this](plat::LParam x, plat::LParam y, plat::LParam) {
        return CompareRecords(reinterpret_cast<const QonNFileList3Item*>(x),
                              reinterpret_cast<const QonNFileList3Item*>(y));
      },
      0);
}

void QonNFileList3::OnColumnClick(int32_t subItem) {
  if (subItem >= 0 && subItem <= 4 && ColumnOfKind(subItem) >= 0) SortBy(subItem, false);
}
