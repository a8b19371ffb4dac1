// Sink that keeps a band of rows of 8-bit Y, Cb and Cr samples without
// colour conversion: each band row holds the padded width of luminance
// bytes, then the Cb and the Cr bytes at their horizontal resolution.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/jpeg/QonBHJImageWriter.h"

class QonBHJYCbCrWriter : public QonBHJImageWriter {
public:
  // Throws 0x1004 unless the frame has three components, 0x1005 when the
  // band cannot be had.
  explicit QonBHJYCbCrWriter(const QonBHJImageInfo* frame);

  void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  void WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  bool PauseAfterRow() override { return true; }
  // Copies a whole band row (GetRowBytes bytes).
  bool TakeLine(uint8_t* buffer) override;
  bool HasLine() override { return rowsReady > 0; }

  int32_t GetRowBytes() const { return rowBytes; }

  int32_t paddedWidth = 0;
  int32_t cbDivisor = 1;
  int32_t crDivisor = 1;
  int32_t rowBytes = 0;
  int32_t bandRows = 16;
  std::unique_ptr<uint8_t[]> band;
  int32_t rowsReady = 0;
  int32_t readRow = 0;
};
