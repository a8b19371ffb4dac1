// The drag and clipboard block readers over outside bytes: the first byte
// picks the format the rest is read as, directly and through a data object
// (an item-id array is read beside the object offsets and the file lists).
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/QonNDropData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 8;
  const uint8_t* block = data + 1;
  const size_t n = size - 1;
  std::vector<const uint8_t*> lists;
  std::vector<QonZRect> rects;
  std::vector<QonNPoint> points;
  std::string name;
  plat::Bytes bytes;
  uint32_t a = 0, b = 0;
  int32_t x = 0, y = 0;
  switch (kind) {
    case 0:
      if (ParseIDListArray(block, n, &lists)) {
        for (const uint8_t* l : lists)
          if (l < block || l >= block + n) abort();
      }
      break;
    case 1: ParseRectArray(block, n, &rects); break;
    case 2:
      if (ParseUserDefined(block, n, &name, &bytes) && (name.size() > 31 || bytes.size() > n)) abort();
      break;
    case 3:
      if (ParseDragImage(block, n, &x, &y, &bytes) && bytes.size() + 12 > n) abort();
      break;
    case 4: ParseDropEffect(block, n, &a, &b); break;
    default: {
      // Through a data object: the item-id array (standard or own form),
      // a dropped-file list and object offsets cut from the same bytes.
      plat::DataObject object;
      const size_t half = n / 2;
      object.SetData(plat::RegisterClipboardFormat(kind == 5 ? kQonNFormatShellIDList : kQonNFormatItemIDList),
                     plat::Bytes(block, block + half));
      object.SetData(kind == 7 ? plat::RegisterClipboardFormat(kQonNFormatHDrop) : plat::kCfHDrop,
                     plat::Bytes(block + half, block + n));
      object.SetData(plat::RegisterClipboardFormat(kQonNFormatObjectOffsets), plat::Bytes(block, block + n));
      std::vector<std::string> paths;
      GetDropFileList(&object, &paths, &a);
      GetShellObjectOffsets(&object, &points);
      std::string folder;
      GetShellIDListData(&object, &folder, &paths);
      GetPreferredDropEffect(&object);
      break;
    }
  }
  return 0;
}
