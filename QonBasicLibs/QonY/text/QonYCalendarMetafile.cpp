// The enhanced-metafile handles the calendar page maker holds.
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"

#include <algorithm>
#include <string>
#include <vector>

// Wraps the drawing layer's enhanced-metafile calls with checks for null, so that a missing path
// or handle gives null, 0 or no action.
QonYCalendarMetafile QonYCalendarOpenMetafile(const char* path, uint64_t maxBytes) {
  if (!path || !*path) return nullptr;
  std::vector<uint8_t> bytes;
  // The smaller limit wins. Taking the minimum in 64 bits keeps a huge maxBytes from wrapping when
  // it is narrowed to size_t.
  const size_t cap = size_t(std::min<uint64_t>(maxBytes, plat::kMaxMetafileBytes));
  if (!plat::ReadRegularFileCapped(path, cap, &bytes)) return nullptr;
  return plat::SetEnhMetaFileBits(bytes.size(), bytes.data());
}

QonYCalendarMetafile QonYCalendarCopyMetafile(QonYCalendarMetafile m) { return m ? plat::CopyEnhMetaFile(m) : nullptr; }

void QonYCalendarDeleteMetafile(QonYCalendarMetafile m) {
  if (m) plat::DeleteEnhMetaFile(m);
}

uint32_t QonYCalendarMetafileBits(QonYCalendarMetafile m, uint32_t size, uint8_t* buffer) {
  return m ? plat::GetEnhMetaFileBits(m, size, buffer) : 0;
}
