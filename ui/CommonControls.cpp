// The bounded texts of display requests.
#include "ui/CommonControls.h"

#include <cstring>

namespace plat {
namespace {

// The longest prefix of text within limit bytes that ends at a whole
// UTF-8 character.
size_t WholePrefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t n = limit;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

int32_t CopyCallbackText(char* buffer, int32_t capacity, std::string_view text) {
  if (!buffer || capacity < 1) return 0;
  size_t n = WholePrefix(text, size_t(capacity) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return int32_t(n);
}

std::string_view BoundedCallbackText(const char* answer, const char* buffer, int32_t capacity) {
  if (!answer || answer == kTextCallback || capacity < 1) return {};
  const size_t limit = size_t(capacity) - 1;
  std::string_view text = answer == buffer ? std::string_view(answer, strnlen(answer, limit)) : std::string_view(answer);
  return text.substr(0, WholePrefix(text, limit));
}

}  // namespace plat
