// Fuzz target: INI texts of any bytes are parsed by the profile reader and
// every key found is looked up again under its section, in another case.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QonBasicLibs/QonY/QonYPrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  QonYPrivateProfileText ini(text);
  // Look up every "a=b" and "[s]" fragment of the input.
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.front() == '[') {
      section.assign(line.substr(1, line.find(']') == std::string_view::npos ? line.size() : line.find(']') - 1));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(line.substr(0, eq));
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::string* v = ini.Find(section, key);
    if (v && v->size() > size) abort();
  }
  return 0;
}
