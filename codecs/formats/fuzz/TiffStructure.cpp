// The TIFF structure reader over outside bytes on a memory stream.
#include <cstddef>
#include <cstdint>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/codec/QonBTiffStructure.h"

// Runs the same bytes through two entry points: Read walks them as a stream, and its three
// directories are then gone through entry by entry; Parse takes them as one bare directory in MM
// order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBTiffStructure s;
  if (s.Read(&stream)) {
    uint32_t sum = 0;
    for (const QonBTiffDirectory* d : {&s.GetFirstDirectory(), &s.GetExifDirectory(), &s.GetNextDirectory()}) {
      for (int32_t i = 0; i < d->GetEntryCount(); ++i) sum += d->GetEntry(i)->value;
    }
    (void)sum;
  }
  QonBTiffDirectory d;
  (void)d.Parse(data, static_cast<int32_t>(size), QON_TIFF_ORDER_MM);
  return 0;
}
