// Fuzz target: the NEF, PEF, ORF, MRW and ERF Bayer inputs over arbitrary
// bytes in a memory storage. Byte 0 picks the input (its value mod 5) and
// the requested format (bits 3-4: -2, 16, 17, 48); bytes 1-4 move the
// edges of a second rectangle. The rest is the file. Every line of the
// raw frame is read, then of the second rectangle; frames above a
// megapixel are opened but not pulled, so the work stays bounded. Then
// the embedded thumbnail or first named JPEG is opened and pulled.
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerERF.h"
#include "QonE/bayer/QonEISInputBayerMRW.h"
#include "QonE/bayer/QonEISInputBayerNEF.h"
#include "QonE/bayer/QonEISInputBayerORF.h"
#include "QonE/bayer/QonEISInputBayerPEF.h"
#include "QonE/fuzz/InputFuzzSupport.h"

namespace {


QonEISInputBayerBase* MakeInput(int which) {
  switch (which) {
    case 0: return new QonEISInputBayerNEF();
    case 1: return new QonEISInputBayerPEF();
    case 2: return new QonEISInputBayerORF();
    case 3: return new QonEISInputBayerMRW();
    default: return new QonEISInputBayerERF();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 5;
  if (size < kHead || size > (1u << 20)) return 0;
  static const int32_t kFormats[4] = {-2, 16, 17, 48};
  const int32_t format = kFormats[(data[0] >> 3) & 3];
  QonZStorageMemBrowse storage(data + kHead, static_cast<int32_t>(size - kHead));
  QonEISInputBayerBase* input = MakeInput(data[0] % 5);
  QonZObjRef holder;
  holder.SetLocked(input);
  if (input->Attach(&storage, format) != 0) return 0;
  QonZRect b;
  input->GetBounds(&b);
  const QonZRect r(b.left + static_cast<int8_t>(data[1]), b.top + static_cast<int8_t>(data[2]),
                   b.right - static_cast<int8_t>(data[3]), b.bottom - static_cast<int8_t>(data[4]));
  qonfuzz::PullRows(input, nullptr);
  qonfuzz::PullRows(input, &r);
  QonZBuffer<uint8_t> preview;
  input->LocatePreview(&preview, 0x1101);
  // The embedded previews the file names (NEF and ERF: the first named
  // JPEG too), decoded into a small node.
  QonZObjRef embedded;
  input->OpenEmbeddedFromStorage(&embedded, &storage, 0x0011, 512);
  if (embedded.object) qonfuzz::PullRows(static_cast<QonEImageServer*>(embedded.object), nullptr);
  return 0;
}
