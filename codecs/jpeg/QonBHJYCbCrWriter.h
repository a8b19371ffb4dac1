// Sink that keeps a band of rows of 8-bit Y, Cb and Cr samples without
// colour conversion: each band row holds the padded width of luminance
// bytes, then the Cb and the Cr bytes at their horizontal resolution.
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJBandWriter.h"

class QonBHJYCbCrWriter : public QonBHJBandWriter {
public:
  // Throws 0x1004 unless the frame has three components.
  explicit QonBHJYCbCrWriter(const QonBHJImageInfo* frame);

  void WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  // TakeLine copies whole band rows of this many bytes.
  int32_t GetRowBytes() const { return stride; }

  int32_t paddedWidth = 0;
  int32_t cbDivisor = 1;
  int32_t crDivisor = 1;
};
