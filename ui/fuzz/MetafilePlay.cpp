// Fuzz target: any bytes as an enhanced metafile and as a Windows metafile,
// played into a small bitmap (directly, scaled and through a recording
// context) when they are taken.
#include <cstdint>
#include <memory>

#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"
#include "ui/WinMetafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::shared_ptr<plat::Bitmap> bitmap = plat::Bitmap::CreateSection(32, -24, 24);
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(bitmap);
  if (plat::EnhMetafile* e = plat::SetEnhMetaFileBits(size, data)) {
    plat::PlayEnhMetaFile(dc.get(), e, plat::Rect{0, 0, 32, 24});
    plat::PlayEnhMetaFile(dc.get(), e, plat::Rect{-7, 3, 90, 11});
    std::unique_ptr<plat::DeviceContext> rec = plat::DeviceContext::CreateEnhMetafile();
    plat::PlayEnhMetaFile(rec.get(), e, plat::Rect{0, 0, 16, 16});
    plat::EnhMetafile* nested = rec->CloseEnhMetafile();
    plat::PlayEnhMetaFile(dc.get(), nested, plat::Rect{0, 0, 32, 24});
    plat::DeleteEnhMetaFile(nested);
    plat::DeleteEnhMetaFile(e);
  }
  if (plat::WinMetafile* w = plat::SetMetaFileBitsEx(size, data)) {
    plat::PlayMetaFile(dc.get(), w);
    plat::Rect bounds;
    plat::WinMetafileBounds(w, &bounds);
    dc->SetMapMode(plat::kMmAnisotropic);
    dc->SetWindowExt(100, 100);
    dc->SetViewportExt(32, -24);
    plat::PlayMetaFile(dc.get(), w);
    plat::DeleteMetaFile(w);
  }
  return 0;
}
