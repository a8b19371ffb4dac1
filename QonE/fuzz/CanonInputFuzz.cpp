// Fuzz target: the Canon CRW, raw TIFF and CR2 Bayer inputs over arbitrary
// bytes in a memory storage. Byte 0 picks the input (0-2 of bits 0-1; 3 is
// CR2 as well) and the requested format (bits 2-3: -2, 16, 17, 48); byte 1
// moves the edges of a second rectangle. The rest is the file. Frames above
// a megapixel are opened but not pulled, except that with bit 7 a sliced
// CR2 frame (decoded whole at the first rectangle) gives a band of lines,
// and a second input takes it over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerCanon.h"
#include "QonE/fuzz/InputFuzzSupport.h"

namespace {

QonEISInputBayerCRW* MakeInput(int32_t kind) {
  switch (kind) {
    case 0: return new QonEISInputBayerCRW();
    case 1: return new QonEISInputBayerCanonRawTiff();
    default: return new QonEISInputBayerCR2();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 2;
  if (size < kHead || size > (1u << 20)) return 0;
  // The tile store for the sliced frames, started at the first input.
  static qonfuzz::InputEngine engine("qonCanonFuzz");
  const uint8_t mode = data[0];
  static const int32_t kFormats[4] = {-2, 16, 17, 48};
  QonZStorageMemBrowse storage(data + kHead, static_cast<int32_t>(size - kHead));
  QonZObjRef holder;
  QonEISInputBayerCRW* input = MakeInput(mode & 3);
  holder.SetLocked(input);
  if (input->Attach(&storage, kFormats[(mode >> 2) & 3]) != 0) return 0;
  QonZRect b;
  input->GetBounds(&b);
  const int32_t d = static_cast<int8_t>(data[1]);
  const QonZRect r(b.left + d, b.top + d / 2, b.right - d, b.bottom - d / 3);
  qonfuzz::PullRows(input, &b);
  qonfuzz::PullRows(input, &r);
  auto* cr2 = dynamic_cast<QonEISInputBayerCR2*>(input);
  if ((mode & 0x80) && cr2 != nullptr && cr2->IsSliced()) {
    const QonZRect band(b.left, b.top, b.right, b.top + 16);
    if (cr2->BeginRect(&band, nullptr) == 0) {
      std::vector<uint16_t> line(static_cast<size_t>(band.Width()));
      for (int32_t y = band.top; y < band.bottom; ++y)
        if (cr2->ReadLine(line.data()) != 0) break;
      cr2->EndRect();
    }
    QonZObjRef nextHolder;
    auto* next = new QonEISInputBayerCR2();
    nextHolder.SetLocked(next);
    if (next->Attach(&storage, -2) == 0 && next->TakeOverFrom(cr2, 1) == 0) qonfuzz::PullRows(next, &band);
  }
  return 0;
}
