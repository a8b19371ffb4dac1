// Text helpers of the path specifications.
#include "QonBasicLibs/QonY/QonYPathBase.h"

#include <cstring>

#include "QonBasicLibs/core/QonZPathText.h"
#include "platform/CodePage.h"

// Cuts path texts to a byte budget from either end without splitting a multibyte character, so a
// result can be shorter than the budget; null gives an empty text.
QonZStringEx2 QonYPathSpecBasicFunctions::CutHead(const char* text, int limit) {
  if (!text) return QonZStringEx2();
  if (limit < 0) return QonZStringEx2(text);
  int end = 0;
  while (text[end]) {
    int n = plat::CharLength(text + end);
    if (end + n > limit) break;
    end += n;
  }
  return QonZStringEx2(text, end);
}

QonZStringEx2 QonYPathSpecBasicFunctions::CutTail(const char* text, int n) {
  if (!text || n <= 0) return QonZStringEx2();
  int length = static_cast<int>(std::strlen(text));
  // Walks forward from the start, where a character boundary is certain: "abcde" with n 2 moves
  // pos to 3 and returns "de".
  int pos = 0;
  while (text[pos] && length - pos > n) pos += plat::CharLength(text + pos);
  return QonZStringEx2(text + pos);
}

QonZStringEx2 QonYPathSpecBasicFunctions::DisplayForm(const char* stored) {
  QonZStringEx2 out;
  ToNativePathText(out, stored ? stored : "");
  return out;
}

bool QonYPathSpecBasicFunctions::TextsEqual(const char* a, const char* b) {
  return QonZStringEx2(a).CompareNoCase(b ? b : "") == 0;
}
