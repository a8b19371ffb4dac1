// Fuzz target: the older stand-alone JPEG decoder over arbitrary bytes:
// header reading, a full decode into a DIB of the frame's size and a
// one-eighth decode into a small one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/JDIBWriter.h"
#include "codecs/jpeg/JPEGDecoder.h"
#include "codecs/jpeg/fuzz/MemoryBytes.h"

namespace {

class MemoryJpeg : public JPEGDecoder {
public:
  MemoryJpeg(const uint8_t* data, size_t size) : bytes_{data, size} {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return bytes_.Read(buffer, count); }
  void Rewind() { bytes_.pos = 0; }

private:
  MemoryBytes bytes_;
};

void DecodeInto(MemoryJpeg* d, const JImageInfo& info, int32_t width, int32_t height, bool shrink) {
  JDIBHeader h{width, height, 24, 0};
  std::vector<uint8_t> bits(static_cast<size_t>(JDIBRowStride24(width) * height));
  d->Rewind();
  try {
    JDIBWriter writer(&info, &h, bits.data());
    d->Decode(&writer, shrink);
  } catch (const JXBase&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MemoryJpeg d(data, size);
  JImageInfo info;
  try {
    d.ReadHeader(&info);
  } catch (const JXBase&) {
    return 0;
  }
  // Frames the fuzzer can make in a few bytes may be huge: decode small ones.
  if (int64_t{info.width} * info.height > (1 << 18)) return 0;
  DecodeInto(&d, info, info.width, info.height, false);
  DecodeInto(&d, info, (info.width + 7) / 8, (info.height + 7) / 8, true);
  return 0;
}
