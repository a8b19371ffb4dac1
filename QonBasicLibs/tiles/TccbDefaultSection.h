// Images made at the end of the tile-store host's default section, for
// callers that are handed a creation function rather than a section.
#pragma once

#include <cstdint>

class QonZTccb;

// The function form loaders take to make their images.
using TccbCreateFunction = QonZTccb* (*)(int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                        uint32_t id, const char* name);

// QonZTccbSection::CreateTccb appended to the default section; null when the
// store is not running or the image cannot be made.
QonZTccb* CreateTccbInDefaultSection(int32_t bytesPerPixel, const void* pattern, int32_t patternLength, uint32_t id,
                                     const char* name);
