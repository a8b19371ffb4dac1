// Splits outside path texts (file names from listings, paths from settings)
// and matches them against wildcard patterns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/formats/access/QonBDLLAccess.h"
#include "codecs/formats/devices/QonBSplitPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string first = text.substr(0, text.find('\0'));
  QonBSplitPath p(first.c_str());
  QonBSplitPath copy(p);
  copy.SetSplitPathExtension(p.GetSplitPathBaseName());
  copy.SetSplitPathFileName(p.GetSplitPathExtension());
  (void)p.CompareSplitPathExtension(copy);
  char small[8];
  p.GetSplitPathFileName(small, sizeof small);
  size_t half = first.size() / 2;
  std::string pattern = first.substr(0, half), name = first.substr(half);
  (void)QonBMatchFileName(pattern.c_str(), name.c_str());
  return 0;
}
