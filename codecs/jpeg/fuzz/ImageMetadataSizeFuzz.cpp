// Fuzz target: the recorded image size of arbitrary bytes read as a file
// (its Exif or TIFF structure, then its JPEG frame).
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/ImageMetadataSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  QonZTiffExif exif;
  const bool haveExif = exif.ReadFrom(&storage) == 0;
  storage.Seek(0, QON_SEEK_BEGIN);
  GetImageSize(haveExif ? &exif : nullptr, nullptr, &storage);
  GetImageSize(nullptr, nullptr, &storage);
  return 0;
}
