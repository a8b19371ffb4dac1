// Fuzz target: the DNG input's embedded previews over arbitrary bytes in a
// memory storage. Byte 0 picks the preview kind (the thumbnail bit, the
// small kinds, the large kinds and their high bits alone), byte 1 a target
// size of 8 x its value or none. The rest is the file: its metadata is read
// and the preview node, when one opens, is pulled.
#include <cstddef>
#include <cstdint>

#include "InputFuzzSupport.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qonfuzz::InputEngine engine("qondngpreviewfuzz");
  if (size < 2 || size > (1u << 20)) return 0;
  static const uint32_t kFlags[4] = {0x1, 0xF00F1, 0xF00700, 0xF00000};
  const uint32_t flags = kFlags[data[0] & 3];
  const int32_t target = data[1] ? int32_t{data[1]} * 8 : -1;
  QonZStorageMemBrowse storage(data + 2, static_cast<int32_t>(size - 2));
  QonZTiffExif exif;
  if (exif.ReadFrom(&storage) != 0) return 0;
  QonZObjRef holder(new QonEISInputBayerDNG());
  auto* input = static_cast<QonEISInputBayerDNG*>(holder.object);
  QonZObjRef out;
  input->OpenEmbeddedImage(&out, &storage, &exif, flags, target);
  qonfuzz::PullRows(static_cast<QonEImageServer*>(out.object), nullptr);
  return 0;
}
