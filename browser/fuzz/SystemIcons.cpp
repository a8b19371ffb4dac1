// The icon provider's readers over outside text and bytes: the first byte
// picks the MIME globs, an icon theme's index or a PNG scaled to a side of
// 1 to 64 pixels (from the second byte).
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/QonNSystemIcons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t kind = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (kind) {
    case 0:
      for (const QonNMimeGlob& g : ParseMimeGlobs(text))
        if (g.pattern.empty() || g.weight < 0 || g.weight > 100) abort();
      break;
    case 1: ParseIconThemeIndex(text); break;
    default: {
      const int32_t side = 1 + data[1] % 64;
      QonNIconPicture p;
      if (DecodeIconPng(data + 2, size - 2, side, &p) &&
          (p.side != side || p.argb.size() != size_t(side) * size_t(side)))
        abort();
      break;
    }
  }
  return 0;
}
