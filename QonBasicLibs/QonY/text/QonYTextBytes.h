// 8-bit texts of the text makers (texts and face names, as layer files and
// callers hand them over) turned into the drawing layer's UTF-8: bytes that
// are well-formed UTF-8 stay as they are; anything else is read as code
// page 932, the form older layer files hold.
#pragma once

#include <string>
#include <string_view>

// True when every byte belongs to a well-formed UTF-8 sequence (no overlong
// forms, surrogates or values above U+10FFFF).
bool QonYIsUtf8(std::string_view bytes);
// The code page the bytes are read in: 65001 or 932.
int QonYTextCodePage(std::string_view bytes);
// The text as UTF-8 / UTF-16 (a byte sequence that is no character becomes
// U+FFFD). False when the conversion is not available.
bool QonYTextToUtf8(std::string_view bytes, std::string* out);
bool QonYTextToUtf16(std::string_view bytes, std::u16string* out);
