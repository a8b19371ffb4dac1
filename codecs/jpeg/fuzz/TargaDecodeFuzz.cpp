// Fuzz target: the Targa decoder over arbitrary bytes into a DIB of the
// header's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/TargaDecoder.h"
#include "codecs/jpeg/fuzz/MemoryBytes.h"

namespace {

class MemoryTarga : public TargaDecoder {
public:
  MemoryTarga(const uint8_t* data, size_t size) : bytes_{data, size} {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return bytes_.Read(buffer, count); }
  void Seek(int32_t offset, int32_t origin) override { bytes_.Seek(offset, origin); }

private:
  MemoryBytes bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MemoryTarga d(data, size);
  uint32_t w = 0, h = 0;
  if (d.GetInfo(nullptr, nullptr, &w, &h) != 0) return 0;
  // Rows are streamed; only the bitmap grows with the size.
  const bool small = uint64_t{w} * h <= (1u << 20);
  JDIBHeader header{small ? static_cast<int32_t>(w) : 16, small ? static_cast<int32_t>(h) : 16, 24, 0};
  std::vector<uint8_t> bits(static_cast<size_t>(JDIBRowStride24(header.width) * header.height));
  TargaDIBWriter writer(&header, bits.data());
  d.Decode(&writer);
  return 0;
}
