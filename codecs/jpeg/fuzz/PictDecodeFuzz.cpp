// Fuzz target: the PICT decoder over arbitrary bytes: the frame scan, then
// a decode into a bitmap of the first pixel image's size.
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/PictRead.h"
#include "codecs/jpeg/fuzz/MemoryBytes.h"

namespace {

class MemoryStream : public PictStream {
public:
  MemoryStream(const uint8_t* data, size_t size) : bytes_{data, size} {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return bytes_.Read(buffer, count); }
  bool Rewind() override {
    bytes_.pos = 0;
    return true;
  }

private:
  MemoryBytes bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MemoryStream stream(data, size);
  PictRead pict;
  pict.SetStream(&stream);
  PictRect r;
  if (pict.GetInfo(&r) != 0) return 0;
  int32_t w = int32_t{r.right} - r.left, h = int32_t{r.bottom} - r.top;
  // The decode clips every pixel image to the bitmap, whatever its size.
  if (w <= 0 || h <= 0 || int64_t{w} * h > (1 << 20)) w = h = 8;
  if (!pict.CreateBitmap(w, (size & 1) ? -h : h)) return 0;
  pict.Decode();
  return 0;
}
