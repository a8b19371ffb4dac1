// Small text helpers of the system utilities: comma-separated integer
// lists, case-changed copies, extension tests and the expansion of
// %NAME% environment references.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "QonBasicLibs/core/QonZStringEx2.h"

// Up to n comma-separated items, each converted like atol; stops after the
// item that has no comma after it. The number of items stored.
int32_t ParseIntList(const char* text, int32_t* out, int32_t n);

struct QonYIntPair {
  int32_t first = 0;
  int32_t second = 0;
};
QonYIntPair ParseIntPair(const char* text);

// Upper- or lower-cased copies (ASCII letters only; multibyte characters
// stay). Null gives an empty text.
QonZStringEx2 ConvertStringCopy(const char* text);
QonZStringEx2 ConvertStringCopyLower(const char* text);

// True when the text from the path's last "." equals one of the n listed
// extensions ignoring ASCII case; false when the path has no ".".
bool IsExtensionInListN(const char* path, const char* const* extensions, int32_t n);
// The listed form: extensions up to the first null (or the last argument).
template <class... Ext>
bool IsExtensionInList(const char* path, Ext... extensions) {
  const char* list[] = {extensions..., nullptr};
  int32_t n = 0;
  while (list[n]) ++n;
  return IsExtensionInListN(path, list, n);
}

// Replaces every %NAME% whose variable is set by its value; references to
// unset variables, a lone "%" and "%%" stay as written.
QonZStringEx2 ExpandEnvironmentText(const char* text);
