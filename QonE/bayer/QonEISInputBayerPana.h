// The Bayer input of Panasonic raw files: a TIFF structure whose IFD0
// describes the sensor, the samples stored as one 16-bit word each (12
// significant bits in the upper part), line after line from the first
// strip offset, in the file's byte order. Size, visible area, white
// balance, white-balance presets, defect pixels and the colour filter
// phase come from the Panasonic metadata.
#pragma once

#include <cstdint>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerPanaRAW : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 411;

  QonEISInputBayerPanaRAW();
  ~QonEISInputBayerPanaRAW() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return layout_; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerPanaRAW(); }

  // Formats -2, 16 and 17 only. The sensor data must fill W x H words
  // inside their strip and the file.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  // Any line in any order: the words of the span, shifted right by 4.
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override { return FreeNothing(); }

private:
  int64_t dataOffset_ = 0;
  uint8_t bigEndian_ = 1;
  int32_t layout_ = 0;
};
