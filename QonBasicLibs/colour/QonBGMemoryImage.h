// A picture held in memory: 1 to 4 byte channels per pixel, rows packed,
// for tests and for callers that have their pixels at hand.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonBGDecolorImage.h"

class QonBGMemoryImage : public QonBGDecolorImage {
public:
  QonBGMemoryImage();
  ~QonBGMemoryImage() override;

  // Prepares a zeroed image of that size with channels (1..4) bytes per
  // pixel. 0 on success; -10002 for a size below 1 or another channel
  // count, -10003 when the memory is not there. Sizes are 64-bit.
  int16_t Create(int32_t width, int32_t height, int32_t channels);

  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  int32_t GetChannels() const;
  int16_t GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bytesPerPixel, int32_t count,
                  int32_t channelOffset) const override;
  int16_t PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bytesPerPixel, int32_t count,
                  int32_t channelOffset) override;
  int16_t CreateIndexImage(int32_t width, int32_t height, std::unique_ptr<QonBGDecolorImage>* out) const override;

  // The pixel bytes, row after row.
  std::vector<uint8_t>& Bytes();
  const std::vector<uint8_t>& Bytes() const;

private:
  int16_t CheckRun(int32_t x, int32_t y, int32_t bytesPerPixel, int32_t count, int32_t channelOffset) const;
  size_t Offset(int32_t x, int32_t y) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t channels_ = 0;
  std::vector<uint8_t> bytes_;
};
