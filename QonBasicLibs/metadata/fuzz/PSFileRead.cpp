// Fuzz target: Photoshop files read from memory and every row of every
// channel read, unpacked and as stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZIptc.h"
#include "QonBasicLibs/metadata/QonZPSFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QonZStorageMemBrowse storage(data, int32_t(size));
  QonZPSFile file;
  if (file.ReadFrom(&storage) != 0) return 0;
  QonZBuffer<uint8_t> row;
  // Rows may unpack to 64 times the input; stop after a few MiB of rows.
  int64_t budget = int64_t{1} << 22;
  const int64_t cost = file.GetRowBytes() + 64;
  for (int32_t c = -1; c <= file.GetChannels() && budget > 0; ++c)
    for (int64_t r = -1; r <= int64_t(file.GetRows()) && budget > 0; ++r, budget -= cost) {
      if (file.ReadRow(&storage, c, int32_t(r), &row) == 0 && row.GetCount() != file.GetRowBytes()) abort();
      file.ReadStoredRow(&storage, c, int32_t(r), &row);
    }
  const QonZPSImageResource* resources = file.GetImageResource();
  delete resources->GetIptcRecord();
  return 0;
}
