// Sink that keeps one band of rows of 24-bit blue-green-red pixels and hands
// them out row by row; the decoder pauses after each MCU row until the band
// has been taken.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/jpeg/QonBHJImageWriter.h"

class QonBHJDIBWriter : public QonBHJImageWriter {
public:
  // Throws 0x1004 for a null frame, 0x1005 when the band cannot be had.
  explicit QonBHJDIBWriter(const QonBHJImageInfo* frame);

  void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  void WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  bool PauseAfterRow() override { return true; }
  // Copies width x 3 bytes of the next band row.
  bool TakeLine(uint8_t* buffer) override;
  bool HasLine() override { return rowsReady > 0; }

  int32_t GetRowStride() const { return stride; }

  int32_t stride = 0;
  int32_t bandRows = 16;
  std::unique_ptr<uint8_t[]> band;
  int32_t rowsReady = 0;
  int32_t readRow = 0;
};
