// The Bayer input of Kodak DCR files, in three read modes: mode 0 serves
// the sensor mosaic of image 1 (Kodak-coded CFA data, compression 65000)
// as format 17, modes 1 and 2 the colour image 0 or 2 (RGB or YCbCr, coded
// or plain) as format 48. Coded data are decoded line by line, in order,
// by a Kodak decompressor that BeginRect starts and EndRect ends; the
// camera's linearisation curve (Kodak tag 2317) maps the CFA values and,
// for YCbCr, the luminance before a fixed-point colour matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/bayer/QonEISInputBayerBase.h"

class QonZDecompressorKodak;

class QonEISInputBayerDCR : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 409;

  QonEISInputBayerDCR();
  ~QonEISInputBayerDCR() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return layout_; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerDCR(); }
  bool IsCostlySource() override { return true; }
  // 0, 1 or 2; anything else -1 with nothing changed.
  int16_t SetReadMode(int32_t mode) override;
  // Bit 0x10000 gives 1, else bit 0x100000 gives 2, else -1.
  int32_t GetReadModeForOptions(uint32_t options) override;

  // The storage input's BeginRect, then a decompressor over the first
  // strip for coded data, with the camera curve when there is one.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The storage input's EndRect; the decompressor is ended and dropped.
  int16_t EndRect() override;

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  // Coded lines only in increasing order (earlier ones are decoded and
  // dropped); a backward request, a decoder error or damaged data -1.
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  int32_t GetReadMode() const { return readMode_; }
  bool HasCurve() const { return !curve_.empty(); }
  const std::vector<uint16_t>& GetCurve() const { return curve_; }

  // The pixel conversions of YCbCr lines: blue, green, red from signed
  // Y, Cb, Cr, without a curve in double precision, with a curve through
  // the curve and a 14-bit fixed-point matrix.
  static void YCbCrToBgr(int32_t y, int32_t cb, int32_t cr, uint16_t out[3]);
  static void YCbCrToBgrWithCurve(int32_t y, int32_t cb, int32_t cr, const uint16_t* curve, uint16_t out[3]);

private:
  void ReleaseDecompressor();

  QonZRect imageRect_{0, 0, 0, 0};
  int32_t layout_ = 0;
  int32_t rowsPerStrip_ = 0;
  std::vector<int64_t> stripOffsets_;
  int32_t bits_ = 0;
  QonZBuffer<uint32_t> stripByteCounts_;
  int32_t compression_ = -1;
  int32_t photometric_ = -1;
  uint8_t bigEndian_ = 0;
  std::vector<uint8_t> line_;
  QonZObjRef decompressor_;
  int32_t nextLine_ = 0;
  int32_t readMode_ = 0;
  std::vector<uint16_t> curve_;
};
