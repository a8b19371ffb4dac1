// Shared pieces of the input fuzz targets: one tile store and the engine's
// prototypes for the whole run, and a bounded pull of a node's rows.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"

namespace qonfuzz {

struct InputEngine {
  explicit InputEngine(const char* name) {
    dir = (std::filesystem::temp_directory_path() / (std::string(name) + "XXXXXX")).string();
    if (!mkdtemp(dir.data())) abort();
    if (QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, dir.c_str(), false, true,
                           256 * QonXTccbHost::kMB, 65536) != 0)
      abort();
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
  }
  ~InputEngine() {
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// Every row of the rectangle (null: the node's), touching every byte; images
// above a megapixel are left alone so that the work stays bounded.
inline void PullRows(QonEImageServer* node, const QonZRect* rect) {
  if (node == nullptr) return;
  QonZRect r;
  node->ResolveRect(&r, rect, false);
  if (r.IsEmpty() || int64_t{r.Width()} * r.Height() > (1 << 20)) return;
  if (node->BeginRect(&r, nullptr) != 0) return;
  const int32_t bpp = node->GetBytesPerPixel();
  if (bpp > 0) {
    std::vector<uint8_t> line(static_cast<size_t>(r.Width()) * bpp);
    volatile uint8_t sum = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      if (node->ReadLine((y & 3) == 3 ? nullptr : line.data()) != 0) break;
      for (uint8_t v : line) sum = sum + v;
    }
  }
  node->EndRect();
}

}  // namespace qonfuzz
