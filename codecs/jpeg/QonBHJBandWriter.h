// Base of the sinks that keep one band of rows and hand them out row by
// row: the decoder pauses after each MCU row until the band has been taken.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/jpeg/QonBHJImageWriter.h"

class QonBHJBandWriter : public QonBHJImageWriter {
public:
  // A band of at least 16 rows (as many as an MCU is high) of rowBytes
  // bytes, of which TakeLine copies takeBytes. Throws 0x1004 for a null
  // frame, 0x1005 when the band cannot be had.
  QonBHJBandWriter(const QonBHJImageInfo* frame, int32_t rowBytes, int32_t takeBytes);

  void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override {
    WriteMcuRect(x, y, width, height, planes);
  }
  bool PauseAfterRow() override { return true; }
  bool TakeLine(uint8_t* buffer) override;
  bool HasLine() override { return rowsReady > 0; }

  // Row r of the band.
  uint8_t* BandRow(int32_t r) { return band.get() + static_cast<int64_t>(r) * stride; }
  // After a write of rows rows: they are ready, from the band's first.
  void RowsWritten(int32_t rows) {
    rowsReady = rows;
    readRow = 0;
  }

  int32_t stride = 0;
  int32_t takeBytes = 0;
  int32_t bandRows = 16;
  std::unique_ptr<uint8_t[]> band;
  int32_t rowsReady = 0;
  int32_t readRow = 0;
};
