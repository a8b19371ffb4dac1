// Line statistics of an 8-bit text, for choosing how finely a text is drawn.
#pragma once

#include <cstdint>

struct TextLineCount {
  int32_t longest = 0;  // bytes of the longest line, its line feed included
  int32_t lines = 0;
};

// Walks the bytes of a zero-terminated text: a line ends after a line feed
// or at the last byte. An empty (or null) text gives 0 and 0.
TextLineCount CountTextLines(const char* text);
