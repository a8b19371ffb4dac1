// The comment forms over outside texts and sizes: the first two bytes give
// the out size (from -2), the rest is the text; escaping into a buffer of
// exactly that size, and unescaping what came out, never write outside it.
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "browser/QonNAlbumAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int32_t outSize = static_cast<int32_t>((data[0] | (data[1] << 8)) % 4200) - 2;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t room = outSize > 0 ? static_cast<size_t>(outSize) : 1;
  std::unique_ptr<char[]> out(new char[room]);
  std::unique_ptr<char[]> back(new char[room]);
  const bool ok = QonNAlbumAccess::EscapeComment(text.c_str(), outSize > 0 ? out.get() : out.get() + 0, outSize);
  if (ok != (outSize >= 1)) abort();
  if (!ok) return 0;
  if (std::strlen(out.get()) >= room) abort();
  QonNAlbumAccess::UnescapeComment(out.get(), back.get(), outSize);
  if (std::strlen(back.get()) >= room) abort();
  // A whole escape reads back as the text (before its first zero).
  if (static_cast<int32_t>(text.size()) * 2 + 2 < outSize && std::strchr(text.c_str(), '\\') == nullptr &&
      std::strcmp(back.get(), text.c_str()) != 0)
    abort();
  return 0;
}
