// The system's comparison of path texts: both texts go to the escape form
// (platform code page through UTF-16) and are compared byte by byte with
// ASCII letters folded, so every character outside ASCII compares by its
// exact code. Separators compare as the characters they are.
#pragma once

// Negative, 0 or positive; 0x7FFFFFFF when either text is null. A text that
// cannot be converted counts as empty.
int QonZComparePath(const char* a, const char* b);
// True when QonZComparePath finds the texts equal.
bool QonZStrEqualNoCase(const char* a, const char* b);
