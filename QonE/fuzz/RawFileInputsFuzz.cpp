// Fuzz target: the DCR, Panasonic, MEF and RAF Bayer inputs and the
// preview openers of the whole-file RAW inputs over arbitrary bytes in a
// memory storage. Byte 0 picks the input (its value mod 9); byte 1 the read
// mode (mod 3, for DCR and MEF), the requested format (bits 2-3: -2, 16,
// 17, 48) and the preview kind flags (bits 4-7 choose among 0x1, 0x100,
// 0x1000, 0xF00F1, 0xF00700); bytes 2-5 move the edges of a second
// rectangle. The rest is the file. Every line of the frame is read, then
// of the second rectangle, then of the preview; frames above a megapixel
// are opened but not pulled.
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerDCR.h"
#include "QonE/bayer/QonEISInputBayerMEF.h"
#include "QonE/bayer/QonEISInputBayerPana.h"
#include "QonE/bayer/QonEISInputBayerRAF.h"
#include "QonE/fuzz/InputFuzzSupport.h"
#include "QonE/rawinputs/QonEImageServerInputRawFiles.h"

namespace {

QonEImageServerInputStorage* MakeInput(int which) {
  switch (which) {
    case 0: return new QonEISInputBayerDCR();
    case 1: return new QonEISInputBayerPanaRAW();
    case 2: return new QonEISInputBayerMEF();
    case 3: return new QonEISInputBayerRAF();
    case 4: return new QonEImageServerInputNEF();
    case 5: return new QonEImageServerInputCanonRawTiff();
    case 6: return new QonEImageServerInputCRW();
    case 7: return new QonEImageServerInputCR2();
    default: return new QonEImageServerInputRAF();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 6;
  if (size < kHead || size > (1u << 20)) return 0;
  static const int32_t kFormats[4] = {-2, 16, 17, 48};
  static const uint32_t kFlags[5] = {0x1, 0x100, 0x1000, 0xF00F1, 0xF00700};
  const int which = data[0] % 9;
  const int32_t format = kFormats[(data[1] >> 2) & 3];
  const uint32_t flags = kFlags[(data[1] >> 4) % 5];
  QonZStorageMemBrowse storage(data + kHead, static_cast<int32_t>(size - kHead));
  QonEImageServerInputStorage* input = MakeInput(which);
  QonZObjRef holder;
  holder.SetLocked(input);
  // The whole-file inputs are developed by the classic pipeline, which the
  // fuzz build does not have: only their previews are opened.
  if (which < 4) {
    auto* bayer = static_cast<QonEISInputBayerBase*>(input);
    bayer->SetReadMode(data[1] % 3);
    if (input->Attach(&storage, format) == 0) {
      QonZRect b;
      input->GetBounds(&b);
      const QonZRect r(b.left + static_cast<int8_t>(data[2]), b.top + static_cast<int8_t>(data[3]),
                       b.right - static_cast<int8_t>(data[4]), b.bottom - static_cast<int8_t>(data[5]));
      qonfuzz::PullRows(input, nullptr);
      qonfuzz::PullRows(input, &r);
      input->Detach();
    }
  }
  QonZObjRef preview;
  storage.Seek(0, QON_SEEK_BEGIN);
  input->OpenEmbeddedFromStorage(&preview, &storage, flags, 256);
  if (auto* node = static_cast<QonEImageServer*>(preview.object)) qonfuzz::PullRows(node, nullptr);
  return 0;
}
