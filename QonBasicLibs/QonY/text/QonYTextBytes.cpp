// 8-bit texts of the text makers (texts and face names, as layer files and
// callers hand them over) turned into the drawing layer's UTF-8.
#include "QonBasicLibs/QonY/text/QonYTextBytes.h"

#include <cstdint>

#include "platform/CodePage.h"

// Decides by form alone whether bytes are UTF-8, and the conversions take their source code page
// from that answer. Plain ASCII and empty text count as UTF-8.
bool QonYIsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t c = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF)
      len = 2, c = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
      len = 3, c = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
      len = 4, c = b & 0x07, min = 0x10000;
    else
      return false;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = c << 6 | (p[i + k] & 0x3F);
    }
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800. ED A0 80 gives
    // the surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last character.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

int QonYTextCodePage(std::string_view bytes) {
  return QonYIsUtf8(bytes) ? plat::kCodePageUtf8 : plat::kCodePageShiftJis;
}

bool QonYTextToUtf16(std::string_view bytes, std::u16string* out) {
  return plat::MultiByteToUtf16(QonYTextCodePage(bytes), bytes.data(), bytes.size(), *out);
}

bool QonYTextToUtf8(std::string_view bytes, std::string* out) {
  if (QonYIsUtf8(bytes)) {
    out->assign(bytes);
    return true;
  }
  // Code page 932 text goes through UTF-16 on its way to UTF-8.
  std::u16string wide;
  if (!plat::MultiByteToUtf16(plat::kCodePageShiftJis, bytes.data(), bytes.size(), wide)) return false;
  return plat::Utf16ToMultiByte(plat::kCodePageUtf8, wide.data(), wide.size(), *out, nullptr);
}
