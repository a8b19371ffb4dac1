// Multibyte code pages of this platform: the process's multibyte code page,
// character boundaries in multibyte text, and conversions to and from UTF-16
// through iconv.
//
// The system's code page is UTF-8. Code page 932 (Shift-JIS with the vendor
// extensions, iconv's "CP932") stays available by number, and the process's
// code page can be switched to it, which makes every lead-byte scan and every
// conversion of the system code page follow Shift-JIS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Code page numbers. The numbers -1, 0 (ANSI), 1 (OEM) and 3 (thread ANSI)
// all mean the process's multibyte code page.
constexpr int kCodePageSystem = -1;
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageUtf8 = 65001;

// The process's multibyte code page (UTF-8 unless changed).
int SystemCodePage();
// Switches the process's multibyte code page; false (and no change) when the
// code page cannot be converted on this system.
bool SetSystemCodePage(int codePage);
// The concrete code page a number stands for (system aliases resolved).
int ResolveCodePage(int codePage);

// Number of bytes of the character that starts at text in the given code
// page: 0 at the zero byte, 1 for a single-byte character, the lead byte and
// its trail bytes for a multibyte character. A zero byte always ends the
// text, also where a trail byte would stand; in UTF-8 only continuation bytes
// (0x80-0xBF, never ASCII) are taken as trail bytes.
int CharLength(const char* text, int codePage = kCodePageSystem);
// True when the byte may start a multibyte character in the code page.
bool IsLeadByte(uint8_t byte, int codePage = kCodePageSystem);

// Converts len bytes of multibyte text to UTF-16 (native byte order). A byte
// sequence that is not a character of the code page becomes U+FFFD. False
// when the code page cannot be converted.
bool MultiByteToUtf16(int codePage, const char* text, size_t len, std::u16string& out);

// Converts len UTF-16 units to multibyte text. A unit the code page cannot
// hold (or a lone surrogate) becomes "?" and sets *usedDefault when given.
// False when the code page cannot be converted.
bool Utf16ToMultiByte(int codePage, const char16_t* text, size_t len, std::string& out,
                      bool* usedDefault);

}  // namespace plat
