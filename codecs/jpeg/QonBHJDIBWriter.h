// Sink that keeps one band of rows of 24-bit blue-green-red pixels and hands
// them out row by row.
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJBandWriter.h"

class QonBHJDIBWriter : public QonBHJBandWriter {
public:
  // Rows of the width rounded up to 16 pixels, plus 4 spare bytes.
  explicit QonBHJDIBWriter(const QonBHJImageInfo* frame);

  void WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  void WriteMcuSubsampled(int32_t x, int32_t y, int32_t width, int32_t height, const QonBHJMcuPlanes& planes) override;
  int32_t GetRowStride() const { return stride; }
};
