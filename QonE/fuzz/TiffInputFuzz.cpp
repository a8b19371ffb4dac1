// Fuzz target: the TIFF file input over arbitrary bytes in a memory storage.
// The first six bytes choose the run: byte 0 the reduction (bits 0-3 plus
// one), the format asked (bit 4: 32, else the input's own) and a target size
// of 8 x byte 1 (bit 5); bytes 2-5 move the requested rectangle's edges.
// The rest is the file.
#include <cstddef>
#include <cstdint>

#include "InputFuzzSupport.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qonfuzz::InputEngine engine("qontiffinputfuzz");
  if (size < 6 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  QonZStorageMemBrowse storage(data + 6, static_cast<int32_t>(size - 6));
  QonZObjRef holder(new QonEImageServerInputTiff());
  auto* in = static_cast<QonEImageServerInputTiff*>(holder.object);
  in->SetReduction(1 + (mode & 15));
  if (mode & 32) in->SetTargetSize(int32_t{data[1]} * 8);
  if (in->Attach(&storage, (mode & 16) ? 32 : -2) != 0) return 0;
  QonZRect b;
  in->GetBounds(&b);
  const QonZRect r(b.left + static_cast<int8_t>(data[2]), b.top + static_cast<int8_t>(data[3]),
                   b.right - static_cast<int8_t>(data[4]), b.bottom - static_cast<int8_t>(data[5]));
  qonfuzz::PullRows(in, &r);
  qonfuzz::PullRows(in, nullptr);
  // Dropped while open: the holder closes the input.
  return 0;
}
