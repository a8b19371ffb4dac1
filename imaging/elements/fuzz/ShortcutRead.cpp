// Fuzz target: shortcut (".lnk") files parsed from memory.
// fuzz-max-len: 65536
#include <cstdint>
#include <string>

#include "imaging/elements/ShortcutFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ShellLinkData::kMaxFileSize) return 0;
  ShellLinkData link;
  // Paths and the serialized form are asked for only after a successful Parse; the two GetPath
  // calls differ in the flag that prefers the network path.
  if (link.Parse(data, size)) {
    const std::string a = link.GetPath(0);
    const std::string b = link.GetPath(ShellLinkData::kPreferNetworkPath);
    link.Serialize();
    (void)a;
    (void)b;
  }
  return 0;
}
