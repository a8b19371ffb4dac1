// Fuzz target: user-dirs texts of any bytes give, for every key, either no
// folder or an absolute one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/SpecialFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"XDG_DESKTOP_DIR", "XDG_PICTURES_DIR", "XDG_MUSIC_DIR"}) {
    for (const char* home : {"", "/home/u"}) {
      std::string v = plat::UserDirsValue(text, key, home);
      if (!v.empty() && v[0] != '/') std::abort();
    }
  }
  return 0;
}
