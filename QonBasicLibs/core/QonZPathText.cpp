// Stored and file-system forms of path texts.
#include "QonBasicLibs/core/QonZPathText.h"

#include <string>

#include "QonBasicLibs/core/QonZStringUni16.h"
#include "platform/CodePage.h"

namespace {

// The escape form of text in the process code page; empty when it fails.
std::string EscapeOf(const char* text) {
  std::string esc;
  QonZEscapeFormOfMultiByte(text, plat::kCodePageSystem, esc);
  return esc;
}

QonZStringEx2 DecodedOrEmpty(const std::string& esc) {
  QonZStringEx2 out;
  if (DecodeEscapeFormToMultiByte(out, esc.c_str(), true, plat::kCodePageSystem) != 0) out.Empty();
  return out;
}

}  // namespace

int16_t NormalizePathText(QonZStringEx2& target, const char* text) {
  // In the escape form every byte of a non-ASCII character is 0x90 or above,
  // so each "\" byte left is a character of its own.
  std::string esc = EscapeOf(text);
  for (char& c : esc)
    if (c == '\\') c = '/';
  target = DecodedOrEmpty(esc);
  return 0;
}

int16_t ToNativePathText(QonZStringEx2& target, const char* text) {
  target = text;
  int n = target.GetLength();
  if (n > 1 && target.GetString()[n - 1] == '/') target = target.Left(n - 1);
  return 0;
}

QonZStringEx2 GetFolderTextWithSeparator(const char* text) {
  std::string esc = EscapeOf(text);
  if (esc.size() > 1 && esc.back() != '/' && esc.back() != '\\') esc.push_back('/');
  return DecodedOrEmpty(esc);
}
