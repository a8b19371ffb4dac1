// The in-memory picture.
#include "QonBasicLibs/colour/QonBGMemoryImage.h"

#include <new>

// Keeps a picture as one packed byte vector and copies runs of pixels in and out of it. Create
// sets the size and must succeed first, since the initial 0 by 0 picture refuses every run of one
// pixel or more. GetLine and PutLine share CheckRun for the bounds and Offset for the position,
// then translate between the buffer's pixel size and the image's channel count.
QonBGMemoryImage::QonBGMemoryImage() = default;
QonBGMemoryImage::~QonBGMemoryImage() = default;

int16_t QonBGMemoryImage::Create(int32_t width, int32_t height, int32_t channels) {
  if (width < 1 || height < 1 || channels < 1 || channels > 4) return kQonBGImageBadArgument;
  // Even the largest sides with 4 channels fit in unsigned 64 bits, so the product cannot wrap.
  const uint64_t size = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * channels;
  try {
    // The new bytes are built apart and swapped in, so a failed allocation leaves the old picture
    // and its size intact.
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    bytes_.swap(bytes);
  } catch (const std::bad_alloc&) {
    return kQonBGImageNoMemory;
  } catch (const std::length_error&) {
    // The vector throws length_error, not bad_alloc, for a size beyond its maximum.
    return kQonBGImageNoMemory;
  }
  width_ = width;
  height_ = height;
  channels_ = channels;
  return 0;
}

int32_t QonBGMemoryImage::GetWidth() const { return width_; }
int32_t QonBGMemoryImage::GetHeight() const { return height_; }
int32_t QonBGMemoryImage::GetChannels() const { return channels_; }
std::vector<uint8_t>& QonBGMemoryImage::Bytes() { return bytes_; }
const std::vector<uint8_t>& QonBGMemoryImage::Bytes() const { return bytes_; }

// With width 10 and 3 channels, pixel (2, 1) starts at byte 36. The caller has checked the
// position.
size_t QonBGMemoryImage::Offset(int32_t x, int32_t y) const {
  return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * channels_;
}

int16_t QonBGMemoryImage::CheckRun(int32_t x, int32_t y, int32_t bytesPerPixel, int32_t count,
                                   int32_t channelOffset) const {
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return kQonBGImageBadArgument;
  if (channelOffset < 0) return kQonBGImageBadArgument;
  // The 64-bit sum keeps x + count from overflowing. Count is at least 1 here, so x itself must
  // lie inside the row.
  if (x < 0 || y < 0 || y >= height_ || int64_t{x} + count > width_) return kQonBGImageOutside;
  return 0;
}

int16_t QonBGMemoryImage::GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bytesPerPixel, int32_t count,
                                  int32_t channelOffset) const {
  // Tested before the other arguments, so an empty run succeeds whatever they are.
  if (count < 1) return 0;
  if (int16_t s = CheckRun(x, y, bytesPerPixel, count, channelOffset)) return s;
  if (!dst) return kQonBGImageBadArgument;
  const uint8_t* p = bytes_.data() + Offset(x, y);
  for (int32_t i = 0; i < count; ++i, p += channels_) {
    for (int32_t k = 0; k < bytesPerPixel; ++k) {
      // Reading a one-channel image with 4 bytes per pixel from offset 0 gives the stored byte
      // followed by three zeros.
      const int64_t ch = int64_t{channelOffset} + k;
      *dst++ = ch < channels_ ? p[ch] : 0;
    }
  }
  return 0;
}

int16_t QonBGMemoryImage::PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bytesPerPixel, int32_t count,
                                  int32_t channelOffset) {
  if (count < 1) return 0;
  if (int16_t s = CheckRun(x, y, bytesPerPixel, count, channelOffset)) return s;
  if (!src) return kQonBGImageBadArgument;
  uint8_t* p = bytes_.data() + Offset(x, y);
  for (int32_t i = 0; i < count; ++i, p += channels_) {
    for (int32_t k = 0; k < bytesPerPixel; ++k, ++src) {
      const int64_t ch = int64_t{channelOffset} + k;
      // The source pointer advances even past a skipped byte, which keeps it aligned with the
      // pixels.
      if (ch < channels_) p[ch] = *src;
    }
  }
  return 0;
}

int16_t QonBGMemoryImage::CreateIndexImage(int32_t width, int32_t height,
                                           std::unique_ptr<QonBGDecolorImage>* out) const {
  if (!out) return kQonBGImageBadArgument;
  auto image = std::make_unique<QonBGMemoryImage>();
  // On failure *out is not touched and the temporary image is released.
  if (int16_t s = image->Create(width, height, 1)) return s;
  *out = std::move(image);
  return 0;
}
