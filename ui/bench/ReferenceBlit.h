// The yardstick of the window-layer benchmarks: a plain 400 x 600 blit at
// 32 bits into a 420 x 620 bitmap, the area a benchmarked control covers.
#pragma once

#include <memory>

#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace plat_bench {

struct ReferenceBlit {
  std::shared_ptr<plat::Bitmap> src = plat::Bitmap::CreateSection(400, 600, 32);
  std::shared_ptr<plat::Bitmap> dst = plat::Bitmap::CreateSection(420, 620, 32);
  std::unique_ptr<plat::DeviceContext> s = plat::DeviceContext::CreateMemory();
  std::unique_ptr<plat::DeviceContext> d = plat::DeviceContext::CreateMemory();
  ReferenceBlit() {
    s->SelectBitmap(src);
    d->SelectBitmap(dst);
  }
  void Run() { d->BitBlt(10, 10, 400, 600, s.get(), 0, 0, plat::kSrcCopy); }
};

}  // namespace plat_bench
