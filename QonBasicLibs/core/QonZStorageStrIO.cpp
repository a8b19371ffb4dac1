// Line reading over the window cache.
#include "QonBasicLibs/core/QonZStorageStrIO.h"

#include <string>

namespace {
bool EndsLine(int c) { return c == 0 || c == '\r' || c == '\n'; }
}  // namespace

bool QonZStorageStrIO::ReadLine(QonZStringEx2* out) {
  int c = GetByte();
  while (c >= 0 && EndsLine(c)) c = GetByte();
  if (c < 0) return false;
  std::string line;
  while (c >= 0 && !EndsLine(c)) {
    line.push_back(static_cast<char>(c));
    c = GetByte();
  }
  if (out) out->SetBuffer(line.data(), static_cast<int>(line.size()));
  return !line.empty();
}
