// Fuzz target: stored reduced bodies read back. The input becomes a cache
// file (".qif"); a cache body over it reads its rectangle and its picture,
// the store of a file copy reads its rectangle, and an element whose main
// body links the file makes a reduction of the picture when it is small.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/QonXImageElement.h"
#include "imaging/elements/ReducedBodies.h"
#include "imaging/elements/fuzz/FuzzTileStore.h"

namespace {

// Pictures whose longer side passes this are not reduced (a header may
// claim any size; the reduction would render it).
constexpr int32_t kMaxReduced = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzzstore::Start("reduced");
  const std::string path = fuzzstore::Folder() + "/NOS54DF6Sw5A_187x2.qif";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  QonFImageLinkDescriptor link;
  link.SetPath(path.c_str(), false);
  QonXImageBodyCache cache;
  cache.SetLink(&link, true, false);
  QonZRect rect;
  cache.GetImageRect(&rect, false, 0);
  if (QonZTccb* t = cache.MakeUpTccb(false, false, 0, false, nullptr)) t->DeleteSelf();

  QonXImageElement element;
  auto* main = dynamic_cast<QonFImageBodyLink*>(element.CreateBody(QonFImageBody::kBodyLink));
  if (!main) return 0;
  main->SetLink(&link, true, true);
  main->m_MainFlag = 1;
  if (element.InsertBody(main, -1) != 0) {
    delete main;
    return 0;
  }
  // The cache is off: the store reads the file's rectangle and answers 2.
  StoreReducedBody(&element, main, nullptr, 64, 64, path.c_str());
  QonZRect r;
  if (GetImageFileRect(&r, path.c_str()) == 0 && r.Width() > 0 && r.Height() > 0 && r.Width() <= kMaxReduced &&
      r.Height() <= kMaxReduced)
    MakeReducedBodies(QonFImageBody::kBodyPlain, &element, 16, true, 64, 64);
  std::remove(path.c_str());
  return 0;
}
