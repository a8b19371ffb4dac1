// Fuzz target: registry store texts of any bytes are parsed, written and
// parsed again; the second writing must give the same text.
// fuzz-max-len: 1048576
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/RegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  plat::RegistryStore s;
  s.LoadText(std::string(reinterpret_cast<const char*>(data), size));
  std::string once = s.SaveText();
  for (const std::string& k : s.SubKeyNames("")) s.KeyExists(k);
  plat::RegistryStore again;
  again.LoadText(once);
  if (again.SaveText() != once) abort();
  return 0;
}
