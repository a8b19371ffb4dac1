// Fuzz target: scrambled files read with the key the seeds were made with
// and with a wrong one, into extra block, header copy, Exif and plain bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static QonZScrambleKey key, other;
  if (key.text.GetLength() == 0) {
    SetHashedName(&key, "fuzz key");
    SetHashedName(&other, "other");
  }
  for (const QonZScrambleKey* k : {&key, &other}) {
    QonZStorageMemBrowse in(data, int32_t(size));
    QonZBuffer<uint8_t> extra;
    QonZTiffExif exif;
    uint8_t header[kScrambledHeaderSize];
    const int16_t st = ReadScrambledHeader(*k, &in, &extra, header, &exif);
    if (st == 0 && in.Tell() > int32_t(size)) abort();
    QonZStorageMemBrowse again(data, int32_t(size));
    QonZStorageMemoryWrite out;
    // A successful conversion has read every byte of the source.
    if (ConvertScrambledFile(*k, &again, &out, 0, nullptr, nullptr, 0) == 0 && again.Tell() != int32_t(size))
      abort();
  }
  ScrambleBlock(nullptr, 0, 0, 0, 1);
  return 0;
}
