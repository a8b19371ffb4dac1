// Fuzz target: header reading, table parsing and segment search over
// arbitrary bytes, through a memory storage read in place and through a
// copying reader.
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  {
    QonBHJpegReadStorage decoder;
    if (!decoder.Attach(&storage, 1)) return 0;
    QonBHJImageInfo info;
    decoder.ReadHeader(&info, true);
    decoder.RewindStorage();
    decoder.ReadHeader(&info, false);
    decoder.RewindStorage();
    QonZBuffer<uint8_t> app;
    decoder.ReadAppSegment(0xE1, &app, "Exif");
    decoder.Detach();
  }
  // The copying path: the decoder buffer is not borrowed.
  storage.Seek(0, QON_SEEK_BEGIN);
  QonBHJpegReadStorage decoder;
  decoder.mode = 8;
  decoder.storage = &storage;
  QonBHJImageInfo info;
  decoder.ReadHeader(&info, true);
  return 0;
}
