// Process-wide switches of the develop-parameter library that may be set
// before it starts: the language of the definition and Exif texts and the
// software version text written into parameter files. The engine version is
// published through QonBasicLibs/core/QonZEngineVersion.h (-1 until the
// library's global data exist).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// 0 Japanese texts, 1 English texts; 0 at start.
int16_t SetLanguage(int32_t language);  // -1 and no change for other values
int32_t GetLanguage();

// Null empties the text. Always 0.
int16_t SetSoftwareVersionText(const char* text);
// A copy of the text, read under its lock.
QonZStringEx2 GetSoftwareVersionText();
