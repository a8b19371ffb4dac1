// The font description every text maker starts from.
#include "QonBasicLibs/QonY/text/QonYTextMaker.h"

#include <cstring>

#include "QonBasicLibs/QonY/text/QonYTextBytes.h"
#include "platform/CodePage.h"

// The 15 escaped bytes leave the last of the 16 to the literal's own zero, and the constructor
// copies that zero along with the name.
const char kQonYDefaultFaceName[16] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

QonYTextMaker::QonYTextMaker() { std::memcpy(logFont.faceName, kQonYDefaultFaceName, sizeof kQonYDefaultFaceName); }

QonYTextMaker::~QonYTextMaker() = default;

void QonYTextMaker::SetSize(int32_t width, int32_t height) {
  logFont.width = width;
  logFont.height = height;
}

uint8_t QonYTextMaker::SetItalic(uint8_t italic) {
  logFont.italic = italic;
  return italic;
}

int32_t QonYTextMaker::SetBold(int32_t bold) {
  logFont.weight = bold ? 700 : 400;
  return bold;
}

uint8_t QonYTextMaker::SetUnderline(uint8_t underline) {
  logFont.underline = underline;
  return underline;
}

// The code page is judged on the whole name before cutting, then whole characters are added while
// they fit. Eleven characters of three UTF-8 bytes make 33 bytes, so ten are kept, 30 bytes.
void QonYTextMaker::SetFaceName(std::string name) {
  // Up to the first zero byte, as a zero-terminated name would be read.
  name.resize(std::strlen(name.c_str()));
  size_t keep = name.size();
  if (keep > kQonYFaceNameBytes) {
    const int codePage = QonYTextCodePage(name);
    keep = 0;
    while (keep < name.size()) {
      int len = plat::CharLength(name.c_str() + keep, codePage);
      // At least one byte is stepped over, or the loop would not advance.
      if (len < 1) len = 1;
      if (keep + size_t(len) > kQonYFaceNameBytes) break;
      keep += size_t(len);
    }
  }
  // Clearing first supplies the ending zero and wipes the rest of a longer old name, which the
  // record's equality would otherwise compare.
  std::memset(logFont.faceName, 0, sizeof logFont.faceName);
  std::memcpy(logFont.faceName, name.data(), keep);
}

plat::FontDescription QonYFontDescription(const TextLogFont& lf) {
  plat::FontDescription d;
  d.height = lf.height;
  d.width = lf.width;
  d.weight = lf.weight;
  d.italic = lf.italic != 0;
  d.underline = lf.underline != 0;
  d.strikeOut = lf.strikeOut != 0;
  d.charSet = lf.charSet;
  d.quality = lf.quality;
  // The bounded length also copes with a record that has no zero byte.
  const size_t n = strnlen(lf.faceName, sizeof lf.faceName);
  if (!QonYTextToUtf8(std::string_view(lf.faceName, n), &d.faceName)) d.faceName.clear();
  return d;
}
