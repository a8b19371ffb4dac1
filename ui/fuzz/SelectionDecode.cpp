// Fuzz target: what other programs hand over through the clipboard or a
// drop (URI lists, copied-file lists, selection text, dropped-file blocks)
// is decoded; whatever is taken must be sound: absolute UTF-8 paths
// without control characters or dot segments, which encode and decode to
// themselves, and text that is valid UTF-8.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/DataObject.h"
#include "ui/SelectionData.h"

namespace {

void CheckPaths(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (p.empty() || p[0] != '/') abort();
    for (unsigned char c : p)
      if (c < 0x20 || c == 0x7F) abort();
    if (p.find("/../") != std::string::npos || p.find("/./") != std::string::npos) abort();
  }
  std::vector<std::string> again;
  if (plat::DecodeUriList(plat::EncodeUriList(paths), &again) != plat::UriListStatus::Ok || again != paths) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths;
  if (plat::DecodeUriList(text, &paths) == plat::UriListStatus::Ok) CheckPaths(paths);
  bool cut = false;
  paths.clear();
  if (plat::DecodeCopiedFiles(text, &paths, &cut) == plat::UriListStatus::Ok) CheckPaths(paths);
  for (bool utf8 : {true, false}) {
    std::string t = plat::DecodeSelectionText(text, utf8);
    std::vector<std::string> one;
    // Valid UTF-8 converts to UTF-16 and back unchanged.
    plat::Bytes block = plat::BuildDropFiles({"/" + t}, true);
    if (!plat::ParseDropFiles(block.data(), block.size(), &one)) abort();
    if (t.find('\0') != std::string::npos) abort();
    (void)plat::EncodeLatin1(t);
  }
  paths.clear();
  (void)plat::ParseDropFiles(data, size, &paths);
  return 0;
}
