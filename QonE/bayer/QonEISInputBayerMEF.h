// The Bayer input of Mamiya MEF files, in three read modes: mode 0 serves
// image 0, the sensor mosaic of 12-bit values packed two in three bytes,
// through a linearisation table up to the camera's white level (format
// 17); modes 1 and 2 serve the RGB renderings, images 2 and 1, as format
// 48 in reversed channel order. The load turns the Mamiya maker note into
// the RAW information record: white balance, black levels, colour
// matrices, tone tables, defect correction, chroma noise level and the
// correction curves of the lens calibration block.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/bayer/QonEISInputBayerBase.h"

class QonZTiffExifMamiya;

class QonEISInputBayerMEF : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 410;

  QonEISInputBayerMEF();
  ~QonEISInputBayerMEF() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return layout_; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerMEF(); }
  int16_t SetReadMode(int32_t mode) override;
  int32_t GetReadModeForOptions(uint32_t options) override;

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  int32_t GetReadMode() const { return readMode_; }
  uint16_t GetSampleMaximum() const { return sampleMaximum_; }
  const std::vector<uint16_t>& GetTable() const { return table_; }

  // Entry k of the table: k x 4095 / maximum up to the maximum, 4095 above.
  static void MakeLinearisation(uint16_t maximum, std::vector<uint16_t>* table);

private:
  int16_t FillRecord(QonEImageInfo* info, QonZTiffExifMamiya* mamiya);

  int32_t layout_ = 0;
  int32_t rowsPerStrip_ = 0;
  std::vector<int64_t> stripOffsets_;
  int32_t bits_ = 0;
  QonZBuffer<uint32_t> stripByteCounts_;
  int32_t compression_ = -1;
  int32_t photometric_ = -1;
  uint8_t bigEndian_ = 0;
  std::vector<uint8_t> line_;
  int32_t readMode_ = 0;
  uint16_t sampleMaximum_ = 4095;
  std::vector<uint16_t> table_;
};
