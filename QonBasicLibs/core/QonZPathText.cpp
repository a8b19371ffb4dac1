// Stored and file-system forms of path texts.
#include "QonBasicLibs/core/QonZPathText.h"

#include <string>

#include "platform/CodePage.h"

namespace {

// The start of each character of text in the process code page, in order;
// a byte that starts no character of the code page is one of its own, so
// every byte of the text stays as it is.
template <class Visit>
void ForEachCharacter(const std::string& text, Visit visit) {
  for (size_t i = 0; i < text.size();) {
    const int n = plat::CharLength(text.c_str() + i);
    visit(i, n > 1 ? static_cast<size_t>(n) : 1);
    i += n > 1 ? static_cast<size_t>(n) : 1;
  }
}

}  // namespace

int16_t NormalizePathText(QonZStringEx2& target, const char* text) {
  // A "\" is a separator only as a character of its own, never as the trail
  // byte of another; the other bytes are kept byte for byte (a name that is
  // not text in the code page is still the file's name).
  std::string stored = text ? text : "";
  ForEachCharacter(stored, [&](size_t at, size_t n) {
    if (n == 1 && stored[at] == '\\') stored[at] = '/';
  });
  target = stored.c_str();
  return 0;
}

int16_t ToNativePathText(QonZStringEx2& target, const char* text) {
  target = text;
  int n = target.GetLength();
  if (n > 1 && target.GetString()[n - 1] == '/') target = target.Left(n - 1);
  return 0;
}

QonZStringEx2 GetFolderTextWithSeparator(const char* text) {
  std::string folder = text ? text : "";
  bool endsInSeparator = false;
  ForEachCharacter(folder, [&](size_t at, size_t n) {
    endsInSeparator = n == 1 && (folder[at] == '/' || folder[at] == '\\');
  });
  if (folder.size() > 1 && !endsInSeparator) folder.push_back('/');
  return QonZStringEx2(folder.c_str());
}
