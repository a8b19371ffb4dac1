// The image contract of the colour-reduction adapters and the GIF writer:
// a picture of rows of pixels read and written a run at a time. Pixels in a
// caller's buffer have 1, 3 or 4 bytes in the order blue, green, red, fourth
// byte. The colour layer declares it; higher layers (the in-memory image
// here, the format layer's tiled image) implement it.
#pragma once

#include <cstdint>
#include <memory>

class QonBGDecolorImage {
public:
  virtual ~QonBGDecolorImage();

  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;

  // Copies count pixels of row y from column x into dst, bytesPerPixel
  // (1, 3 or 4) bytes each; byte k of a pixel is the image's channel
  // channelOffset + k, 0 where the image has no such channel. Returns 0,
  // also for a count below 1, and -10001 when x is negative or the run or
  // the row lies outside the image; -10002 for another bytesPerPixel or a
  // negative channel offset.
  virtual int16_t GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bytesPerPixel, int32_t count,
                          int32_t channelOffset) const = 0;
  // The reverse of GetLine: writes count pixels of row y from src; buffer
  // bytes with no channel of the image are ignored. Same statuses.
  virtual int16_t PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bytesPerPixel, int32_t count,
                          int32_t channelOffset) = 0;

  // Makes an image of one byte per pixel of that size for palette indices,
  // of a kind this image's owner can hold. 0 on success, -10003 when the
  // memory is not there, -10002 for a size below 1.
  virtual int16_t CreateIndexImage(int32_t width, int32_t height, std::unique_ptr<QonBGDecolorImage>* out) const = 0;
};

// Statuses of the contract.
constexpr int16_t kQonBGImageOutside = -10001;
constexpr int16_t kQonBGImageBadArgument = -10002;
constexpr int16_t kQonBGImageNoMemory = -10003;
