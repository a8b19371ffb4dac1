// Line statistics of an 8-bit text, for choosing how finely a text is drawn.
#include "QonBasicLibs/QonY/text/CountTextLines.h"

TextLineCount CountTextLines(const char* text) {
  TextLineCount r;
  if (!text) return r;
  int64_t current = 0;
  int64_t longest = 0;
  int64_t lines = 0;
  for (const char* p = text; *p; ++p) {
    ++current;
    if (*p == '\n' || p[1] == 0) {
      if (current > longest) longest = current;
      ++lines;
      current = 0;
    }
  }
  r.longest = longest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(longest);
  r.lines = lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
  return r;
}
