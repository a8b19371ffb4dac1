// Fuzz target: mount tables of any bytes give sorted mount points without
// repeats or empty names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/FolderWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto points = plat::ParseMountPoints(text);
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].empty()) std::abort();
    if (i && !(points[i - 1] < points[i])) std::abort();
  }
  return 0;
}
