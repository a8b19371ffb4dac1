// Lead-byte aware text and path functions.
#include "QonBasicLibs/core/QonZStrSJIS.h"

#include <cstring>

#include "platform/CodePage.h"

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Calls f(index, length) for every character of text, in order, until f
// returns false.
template <class F>
void ForEachChar(const char* text, F f) {
  int cp = plat::SystemCodePage();
  for (int i = 0; text[i] != 0;) {
    int n = plat::CharLength(text + i, cp);
    if (!f(i, n)) return;
    i += n;
  }
}

char* ChangeCase(char* text, char (*change)(char)) {
  if (!text) return text;
  ForEachChar(text, [&](int i, int n) {
    if (n == 1) text[i] = change(text[i]);
    return true;
  });
  return text;
}

}  // namespace

char* QonZStrUpperSJIS(char* text) { return ChangeCase(text, AsciiUpper); }
char* QonZStrLowerSJIS(char* text) { return ChangeCase(text, AsciiLower); }

int QonZStrFindCharSJIS(const char* text, char ch) {
  int found = -1;
  if (!text) return found;
  ForEachChar(text, [&](int i, int n) {
    if (n == 1 && text[i] == ch) found = i;
    return found < 0;
  });
  return found;
}

int QonZStrFindStrSJIS(const char* text, const char* pattern) {
  if (!text || !pattern || pattern[0] == 0) return -1;
  size_t textLen = std::strlen(text), patLen = std::strlen(pattern);
  if (patLen > textLen) return -1;
  auto matchesAt = [&](size_t i) {
    return text[i] == pattern[0] && std::strncmp(text + i, pattern, patLen) == 0;
  };
  if (plat::CharLength(pattern) > 1) {
    for (size_t i = 0; i + patLen <= textLen; ++i)
      if (matchesAt(i)) return static_cast<int>(i);
    return -1;
  }
  int found = -1;
  ForEachChar(text, [&](int i, int) {
    if (static_cast<size_t>(i) + patLen > textLen) return false;
    if (matchesAt(i)) found = i;
    return found < 0;
  });
  return found;
}

int QonZIsSJISLeadByteAt(const char* text, int index) {
  int result = 0;
  if (!text || index < 0) return 0;
  ForEachChar(text, [&](int i, int n) {
    if (i == index) result = n > 1;
    return i + n <= index;
  });
  return result;
}

int QonZIsSJISTrailByte(const char* text, int index) {
  int result = 0;
  if (!text || index < 0) return 0;
  ForEachChar(text, [&](int i, int n) {
    if (index > i && index < i + n) result = 1;
    return i + n <= index;
  });
  return result;
}

int QonZStrNICmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(AsciiLower(a[i]));
    int cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int QonZStrStartsWithNoCase(const char* text, const char* prefix, int* prefixLength) {
  int n = static_cast<int>(std::strlen(prefix));
  if (prefixLength) *prefixLength = n;
  return QonZStrNICmp(text, prefix, n);
}

int QonZStrStartsWith(const char* text, const char* prefix, int* prefixLength) {
  int n = static_cast<int>(std::strlen(prefix));
  if (prefixLength) *prefixLength = n;
  return std::strncmp(text, prefix, n);
}

const char* QonZPathFindFileName(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  ForEachChar(path, [&](int i, int n) {
    if (n == 1 && IsSeparator(path[i])) name = path + i + 1;
    return true;
  });
  return name;
}

char* QonZPathFindFileName(char* path) {
  return const_cast<char*>(QonZPathFindFileName(static_cast<const char*>(path)));
}

int QonZFindTrailingBackslashSJIS(const char* text) {
  int last = -1;
  ForEachChar(text, [&](int i, int n) {
    last = (n == 1 && text[i] == '\\') ? i : -1;
    return true;
  });
  return last;
}

uint8_t QonZHexDigitValue(const char* ch) {
  char c = *ch;
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 255;
}

QonZStringEx2 QonZPathStripTrailingSeparator(const char* path) {
  QonZStringEx2 s(path);
  int n = s.GetLength();
  if (n > 1 && (s.GetString()[n - 1] == '/' || QonZFindTrailingBackslashSJIS(s.GetString()) == n - 1))
    return s.Left(n - 1);
  return s;
}

QonZStringEx2 QonZPathGetFileName(const char* path, bool withoutExtension) {
  QonZStringEx2 stripped = QonZPathStripTrailingSeparator(path);
  QonZStringEx2 name(QonZPathFindFileName(stripped.GetString()));
  if (withoutExtension) {
    int dot = name.ReverseFind('.');
    if (dot >= 0 && dot < name.GetLength() - 1) return name.Left(dot);
  }
  return name;
}

QonZStringEx2 QonZPathGetFileExtension(const char* path, bool withDot) {
  QonZStringEx2 name = QonZPathGetFileName(path, false);
  int dot = name.ReverseFind('.');
  if (dot < 0 || dot == name.GetLength() - 1) return QonZStringEx2();
  return name.Mid(withDot ? dot : dot + 1);
}

QonZStringEx2 QonZHexDigitString(unsigned value) {
  if (value > 15) return QonZStringEx2();
  char digit[2] = {"0123456789ABCDEF"[value], 0};
  return QonZStringEx2(digit);
}
