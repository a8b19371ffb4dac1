// Integer lists, case copies, extension lists, environment references.
#include "QonBasicLibs/QonY/QonYTextUtil.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QonBasicLibs/core/QonZStrSJIS.h"

int32_t ParseIntList(const char* text, int32_t* out, int32_t n) {
  if (!text || !out) return 0;
  int32_t count = 0;
  const char* p = text;
  while (count < n) {
    // Checked conversion: out-of-range numbers saturate instead of wrapping.
    long long v = std::strtoll(p, nullptr, 10);
    out[count++] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  return count;
}

QonYIntPair ParseIntPair(const char* text) {
  int32_t v[2] = {0, 0};
  ParseIntList(text, v, 2);
  return {v[0], v[1]};
}

QonZStringEx2 ConvertStringCopy(const char* text) {
  QonZStringEx2 s(text ? text : "");
  if (s.GetLength() > 0) QonZStrUpperSJIS(s.SetLength(s.GetLength()));
  return s;
}

QonZStringEx2 ConvertStringCopyLower(const char* text) {
  QonZStringEx2 s(text ? text : "");
  if (s.GetLength() > 0) QonZStrLowerSJIS(s.SetLength(s.GetLength()));
  return s;
}

bool IsExtensionInListN(const char* path, const char* const* extensions, int32_t n) {
  if (!path) return false;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return false;
  for (int32_t i = 0; i < n; ++i)
    if (extensions[i] &&
        QonZStrNICmp(dot, extensions[i], static_cast<int>(std::strlen(dot)) + 1) == 0) return true;
  return false;
}

QonZStringEx2 ExpandEnvironmentText(const char* text) {
  if (!text) return QonZStringEx2();
  std::string out;
  const char* p = text;
  while (*p) {
    const char* open = std::strchr(p, '%');
    if (!open) {
      out += p;
      break;
    }
    out.append(p, open);
    const char* close = std::strchr(open + 1, '%');
    if (!close) {
      out += open;
      break;
    }
    std::string name(open + 1, close);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      p = close + 1;
    } else {
      // Left as written; the closing "%" may open the next reference.
      out.append(open, close);
      p = close;
    }
  }
  return QonZStringEx2(out.c_str());
}
