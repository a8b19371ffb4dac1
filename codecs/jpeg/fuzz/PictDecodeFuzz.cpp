// Fuzz target: the PICT decoder over arbitrary bytes: the frame scan, then
// a decode into a bitmap of the first pixel image's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/jpeg/PictRead.h"

namespace {

class MemoryStream : public PictStream {
public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    size_t n = std::min(size_ - pos_, static_cast<size_t>(count));
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  bool Rewind() override {
    pos_ = 0;
    return true;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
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
