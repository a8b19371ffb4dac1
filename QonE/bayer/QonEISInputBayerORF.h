// The Bayer input of Olympus ORF files: the raw data lie in the strips of
// IFD0 as big-endian 12-bit pairs, as 16-bit words holding the value in
// their upper 12 bits, or (camera type "D4041" with the byte count of such
// groups) as groups of ten little-endian 12-bit values in 16 bytes. The
// visible area is fixed by the camera type; white balance, brightness,
// black levels and the colour matrix come from the Olympus maker note.
// Interlaced files (several fields, each in its share of the strips) are
// served in natural line order.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerORF : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 402;

  QonEISInputBayerORF();
  ~QonEISInputBayerORF() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return layout_; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerORF(); }

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  // The visible offset of a camera type (any case) for a raw and a visible
  // size; crop left and top are the maker note's ("D4041"), -1 when absent.
  static void VisibleOffset(const char* type, int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t cropLeft,
                            int32_t cropTop, int32_t* left, int32_t* top);
  // Strip and row of raw line y with the fields and strips of the file.
  static void StripOf(int32_t y, int32_t fields, int64_t strips, int32_t rowsPerStrip, int64_t* strip, int64_t* row);

  bool IsPackedGroups() const { return packedGroups_ != 0; }
  int32_t GetBits() const { return bits_; }
  int32_t GetFields() const { return fields_; }

private:
  int32_t layout_ = 0;
  int32_t rowsPerStrip_ = 0;
  std::vector<int64_t> stripOffsets_;
  int32_t bits_ = 0;
  int32_t fields_ = 1;
  uint8_t bigEndian_ = 0;
  uint8_t packedGroups_ = 0;
  std::vector<uint8_t> line_;
};
