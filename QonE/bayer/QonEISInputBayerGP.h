// The Bayer input of a headerless sensor dump: the geometry, the sample
// kind, the layout code, the levels and the visible rectangle come from the
// raw-read parameters through SetRawLayout, not from the file. Every line is
// read straight from the file and scaled by 4095 / maximum value. The
// metadata names the camera "GP Camera".
//
// Sample kinds: 0x800 one byte; 0x1000 16-bit little-endian; 0x1001 16-bit
// big-endian; 0xC00-0xC02 and 0xC04 packed kinds, which open but serve no
// lines.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerGP : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 451;

  QonEISInputBayerGP() = default;
  ~QonEISInputBayerGP() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return layout_; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerGP(); }

  // Stores the description; no visible rectangle means the whole frame; a
  // stride of 0 or less is computed from the kind (0 for an unknown kind).
  // The lens values go to the record when the node has one. 0.
  int16_t SetRawLayout(int32_t headerOffset, int32_t width, int32_t height, int32_t kind, int32_t layout,
                       const uint16_t* blackLevels, int32_t maximum, const QonZRect* visible, int32_t stride,
                       const double lens[3]);
  // Stores the lens values and hands them to the record. 0.
  int16_t SetLensValues(const double lens[3]);

  // -1 for a format other than 16, 17 (and -2), for no width or height, a
  // maximum value below 1, a stride shorter than one row of the kind, or
  // when memory runs out.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  int32_t GetStride() const { return stride_; }

  // Bytes of one row of the kind, 0 for an unknown kind.
  static int64_t RowBytesOf(int32_t kind, int64_t width);

private:
  int32_t headerOffset_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  int32_t kind_ = 0xC00;
  int32_t layout_ = 0;
  uint16_t black_[4] = {0, 0, 0, 0};
  int32_t maximum_ = 0;
  double lens_[3] = {0, 0, 0};
  std::vector<uint8_t> line_;
};
