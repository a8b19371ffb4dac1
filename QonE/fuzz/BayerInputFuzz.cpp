// Fuzz target: the DNG and GP Bayer inputs over arbitrary bytes in a memory
// storage. Byte 0 picks the input (bit 0: GP) and the requested format
// (bits 1-2: -2, 16, 17, 48); bytes 1-4 move the edges of a second
// rectangle. For GP, bytes 5-12 describe the dump: width and height (1-64),
// the sample kind (one of six), the layout code, the maximum value, the
// header offset and the stride. The rest is the file. Frames above a
// megapixel are opened but not pulled, so the work stays bounded.
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/fuzz/InputFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 13;
  if (size < kHead || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  static const int32_t kFormats[4] = {-2, 16, 17, 48};
  const int32_t format = kFormats[(mode >> 1) & 3];
  QonZStorageMemBrowse storage(data + kHead, static_cast<int32_t>(size - kHead));
  QonZObjRef holder;
  QonEISInputBayerBase* input = nullptr;
  if (mode & 1) {
    auto* gp = new QonEISInputBayerGP();
    holder.SetLocked(gp);
    static const int32_t kKinds[6] = {0x800, 0x1000, 0x1001, 0xC00, 0xC04, 0x777};
    const uint16_t black[4] = {data[8], 0, 0, data[8]};
    const double lens[3] = {21.6, 35.0, 35.0};
    gp->SetRawLayout(data[10], 1 + (data[5] & 63), 1 + (data[6] & 63), kKinds[data[7] % 6], data[8] & 3, black,
                     (data[9] << 4) - 16, nullptr, data[11] | (data[12] & 1) << 8, lens);
    input = gp;
  } else {
    input = new QonEISInputBayerDNG();
    holder.SetLocked(input);
  }
  if (input->Attach(&storage, format) != 0) return 0;
  QonZRect b;
  input->GetBounds(&b);
  const QonZRect r(b.left + static_cast<int8_t>(data[1]), b.top + static_cast<int8_t>(data[2]),
                   b.right - static_cast<int8_t>(data[3]), b.bottom - static_cast<int8_t>(data[4]));
  qonfuzz::PullRows(input, nullptr);
  qonfuzz::PullRows(input, &r);
  // Dropped while open: the holder closes the input.
  return 0;
}
