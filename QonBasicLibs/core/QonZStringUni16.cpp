// UTF-16 strings, code-page conversions and the escape form.
#include "QonBasicLibs/core/QonZStringUni16.h"

#include <cstring>

#include "platform/CodePage.h"

// Moves text between a multibyte code page, UTF-16 units and the escape form, with UTF-16 as the
// middle step in both directions. Code-page work is left to the two plat functions, while the
// escape form is plain bit shifting done here. The functions that fill a QonZStringEx2 convert
// into a local string or buffer first and assign the target after success, so a failed conversion
// leaves its old text. The two bool functions instead clear their output before they start.
int16_t QonZStringUni16::AssignMultiByte(const char* text, int codePage) {
  if (!text) {
    Empty();
    return 0;
  }
  std::u16string units;
  if (!plat::MultiByteToUtf16(codePage, text, std::strlen(text), units)) return -1;
  SetUnits(units.data(), static_cast<int>(units.size()));
  return 0;
}

int16_t QonZStringUni16::AssignBytes(const char* escapeForm) {
  if (!escapeForm) {
    Empty();
    return 0;
  }
  std::u16string units;
  const auto* p = reinterpret_cast<const uint8_t*>(escapeForm);
  while (*p) {
    if (*p < 0x80) {
      units.push_back(*p++);
      continue;
    }
    // The tests stop at the first zero byte, so a group cut short is dropped without reading past
    // the terminator, and the units decoded before it are kept.
    if (!p[1] || !p[2] || !p[3]) break;
    // The high four bits of each byte are masked off unchecked: 92 A0 EA BC gives 2, 0, A and C,
    // hence the unit 0x20AC.
    units.push_back(static_cast<char16_t>((p[0] & 15) << 12 | (p[1] & 15) << 8 | (p[2] & 15) << 4 |
                                          (p[3] & 15)));
    p += 4;
  }
  SetUnits(units.data(), static_cast<int>(units.size()));
  return 0;
}

int16_t WideToMultiByte(const char16_t* text, char* out, int outSize, bool failOnDefault,
                        int codePage, uint32_t flags) {
  (void)flags;
  if (!text || !out || outSize < 1) return -1;
  size_t n = 0;
  while (text[n]) ++n;
  std::string bytes;
  bool usedDefault = false;
  if (!plat::Utf16ToMultiByte(codePage, text, n, bytes, &usedDefault)) return -1;
  // The converted text with its terminator must lie below outSize.
  if (bytes.size() + 1 >= static_cast<size_t>(outSize)) return -1;
  if (failOnDefault && usedDefault) return -1;
  std::memcpy(out, bytes.data(), bytes.size());
  // Two zero bytes follow the text, which is why the size test above is strict: with outSize 8 at
  // most 6 bytes of text pass.
  out[bytes.size()] = 0;
  out[bytes.size() + 1] = 0;
  return 0;
}

std::string QonZEscapeFormOf(const char16_t* text, int n) {
  std::string out;
  if (!text) return out;
  for (int i = 0; n < 0 ? text[i] != 0 : i < n; ++i) {
    char16_t u = text[i];
    // A zero unit counted by n also becomes a group (90 A0 E0 B0), so the result holds no zero
    // byte and callers can pass it on through c_str() whole.
    if (u >= 1 && u <= 127) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    out.push_back(static_cast<char>(0x90 + (u >> 12 & 15)));
    out.push_back(static_cast<char>(0xA0 + (u >> 8 & 15)));
    out.push_back(static_cast<char>(0xE0 + (u >> 4 & 15)));
    out.push_back(static_cast<char>(0xB0 + (u & 15)));
  }
  return out;
}

bool QonZEscapeFormOfMultiByte(const char* text, int codePage, std::string& out) {
  QonZStringUni16 uni;
  // The output is cleared before text is read, so text must not point into out.
  out.clear();
  if (uni.AssignMultiByte(text, codePage) != 0) return false;
  out = QonZEscapeFormOf(uni.GetString(), uni.GetLength());
  return true;
}

bool QonZDecodeEscapeForm(const char* escapeForm, bool failOnDefault, int codePage,
                          std::string& out) {
  QonZStringUni16 uni;
  out.clear();
  uni.AssignBytes(escapeForm);
  bool usedDefault = false;
  if (!plat::Utf16ToMultiByte(codePage, uni.GetString(), uni.GetLength(), out, &usedDefault)) return false;
  if (failOnDefault && usedDefault) {
    out.clear();
    return false;
  }
  return true;
}

int16_t QonZStringEx2AssignWide(QonZStringEx2& target, const char16_t* text, bool failOnDefault,
                                int codePage) {
  if (!text || !text[0]) {
    target.Empty();
    return 0;
  }
  int units = 0;
  while (text[units]) ++units;
  // Room for the widest code page here (UTF-8: three bytes per unit).
  std::string buf(static_cast<size_t>(units) * 3 + 2, '\0');
  int16_t status = WideToMultiByte(text, buf.data(), static_cast<int>(buf.size()), failOnDefault, codePage);
  if (status != 0) return status;
  target = buf.c_str();
  return 0;
}

int16_t EncodeEscapeForm(QonZStringEx2& target, const char16_t* text) {
  target = QonZEscapeFormOf(text).c_str();
  return 0;
}

int16_t EncodeEscapeFormFromMultiByte(QonZStringEx2& target, const char* text, int codePage) {
  std::string esc;
  if (!QonZEscapeFormOfMultiByte(text, codePage, esc)) return -1;
  target = esc.c_str();
  return 0;
}

int16_t DecodeEscapeFormToMultiByte(QonZStringEx2& target, const char* escapeForm,
                                    bool failOnDefault, int codePage) {
  QonZStringUni16 uni;
  uni.AssignBytes(escapeForm);
  // The units go on without their length, so a decoded zero unit ends the text here;
  // QonZDecodeEscapeForm passes the length instead.
  return QonZStringEx2AssignWide(target, uni.GetString(), failOnDefault, codePage);
}
