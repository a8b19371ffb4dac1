// Fuzz target: the Photoshop file input over arbitrary bytes in a memory
// storage. Byte 0 chooses the format asked (bit 0: the 8-bit or 16-bit
// format by bit 1, else the input's own); bytes 1-4 move the requested
// rectangle's edges. The rest is the file.
#include <cstddef>
#include <cstdint>

#include "InputFuzzSupport.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/inputs/QonEImageServerInputPSD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qonfuzz::InputEngine engine("qonpsdinputfuzz");
  if (size < 5 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  QonZStorageMemBrowse storage(data + 5, static_cast<int32_t>(size - 5));
  QonZObjRef holder(new QonEImageServerInputPSD());
  auto* in = static_cast<QonEImageServerInputPSD*>(holder.object);
  const int32_t format = (mode & 1) ? ((mode & 2) ? 64 : 32) : -2;
  if (in->Attach(&storage, format) != 0) return 0;
  QonZRect b;
  in->GetBounds(&b);
  const QonZRect r(b.left + static_cast<int8_t>(data[1]), b.top + static_cast<int8_t>(data[2]),
                   b.right - static_cast<int8_t>(data[3]), b.bottom - static_cast<int8_t>(data[4]));
  qonfuzz::PullRows(in, &r);
  qonfuzz::PullRows(in, nullptr);
  return 0;
}
