// Shared pieces of the panel-control tests: the tile store, images made
// from pixel lists, and the window layer's test scope with the program's
// font aliases.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Brelmonte/CBrelTccbAccess.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

#ifndef QON_RESOURCES_DIR
#define QON_RESOURCES_DIR QON_GOLDEN_DIR "/../../../resources"
#endif
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/WindowTestUtil.h"

namespace cbrel_test {

// Started by the constructor, ended by the destructor.
class TileStore {
public:
  TileStore()
      : ok_(QonXTccbHost::Init(64 * QonXTccbHost::kMB, 10 * QonXTccbHost::kMB, nullptr, false, false,
                               64 * QonXTccbHost::kMB, 0x10000) == 0) {}
  ~TileStore() {
    if (ok_) QonXTccbHost::Term();
  }
  TileStore(const TileStore&) = delete;
  TileStore& operator=(const TileStore&) = delete;
  bool Ok() const { return ok_; }

private:
  bool ok_;
};

constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A bitmap object over a new w x h image, named.
inline QonZBSBitmap* MakeBitmap(int32_t w, int32_t h, const std::vector<uint32_t>& pixels, const char* name = nullptr) {
  QonZTccb* t = CBrelMakeTccb(w, h, pixels.data());
  if (!t) return nullptr;
  auto* b = new QonZBSBitmap(t);
  if (name) b->SetName(name);
  return b;
}

// Pixel (x, y) of a bitmap object's image as ToArgb would give it.
inline uint32_t PixelOf(QonZBSBitmap* b, int32_t x, int32_t y) {
  uint32_t p = 0;
  b->GetTccb(-1)->GetPixel(x, y, &p);
  return p;
}

inline std::unique_ptr<QonZLayer> LayerOf(std::vector<QonZBSBitmap*> elements) {
  auto layer = std::make_unique<QonZLayer>();
  for (QonZBSBitmap* e : elements) layer->InsertElement(e, layer->GetCount(), nullptr, nullptr, false, 0);
  return layer;
}

}  // namespace cbrel_test
