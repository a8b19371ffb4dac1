// Images made at the end of the tile-store host's default section, for callers
// that are handed a creation function rather than a section.
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"

QonZTccb* CreateTccbInDefaultSection(int32_t bytesPerPixel, const void* pattern, int32_t patternLength, uint32_t id,
                                     const char* name) {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  if (!section) return nullptr;
  return section->CreateTccb(bytesPerPixel, pattern, patternLength, -1, id, name);
}
