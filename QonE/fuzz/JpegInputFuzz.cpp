// Fuzz target: the JPEG file input over arbitrary bytes in a memory storage.
// The first six bytes choose the run: byte 0 the reduction (bits 0-1: 1, 2,
// 4, 8), accept-all (bit 2), a target size of 8 x byte 1 (bit 3) and a pull
// through the node that turns the image upright (bit 4); bytes 2-5 move the
// requested rectangle's edges. The rest is the file. Images above a
// megapixel are opened but not pulled, so the work stays bounded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

// One tile store and the engine's prototypes for the whole run.
struct Engine {
  Engine() {
    dir = (std::filesystem::temp_directory_path() / "qonjpeginputfuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    if (QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, dir.c_str(), false, true,
                           256 * QonXTccbHost::kMB, 65536) != 0)
      abort();
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
  }
  ~Engine() {
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// Every row of the rectangle, touching every byte delivered.
void Pull(QonEImageServer* node, const QonZRect* rect) {
  QonZRect r;
  node->ResolveRect(&r, rect, false);
  if (r.IsEmpty() || int64_t{r.Width()} * r.Height() > (1 << 20)) return;
  if (node->BeginRect(&r, nullptr) == 0) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size < 6 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  QonZStorageMemBrowse storage(data + 6, static_cast<int32_t>(size - 6));
  QonZObjRef holder(new QonEImageServerInputJpeg());
  auto* in = static_cast<QonEImageServerInputJpeg*>(holder.object);
  in->SetReduction(1 << (mode & 3));
  in->SetAcceptAllColourTypes((mode >> 2) & 1);
  if (mode & 8) in->SetTargetSize(int32_t{data[1]} * 8);
  if (in->Attach(&storage, -2) != 0) return 0;
  QonZRect b;
  in->GetBounds(&b);
  if (int64_t{b.Width()} * b.Height() > (1 << 20)) return 0;
  const QonZRect r(b.left + static_cast<int8_t>(data[2]), b.top + static_cast<int8_t>(data[3]),
                   b.right - static_cast<int8_t>(data[4]), b.bottom - static_cast<int8_t>(data[5]));
  Pull(in, &r);
  Pull(in, nullptr);
  if (mode & 16) {
    QonZObjRef upright;
    if (in->ApplyOrientation(&upright, holder, true, 1 + (data[1] & 7)) == 0)
      Pull(static_cast<QonEImageServer*>(upright.object), nullptr);
  }
  // Dropped while open: the holder closes the input.
  return 0;
}
