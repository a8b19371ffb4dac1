// The Bayer input of Pentax PEF files: 12-bit values in the strips of
// IFD0, one per big-endian 16-bit word (compression 1) or packed as
// big-endian pairs (any other compression). The visible area, white
// balance with eight camera presets, black levels, colour matrices, a tone
// curve, defect pixels and three picture settings come from the Pentax
// maker note. Three camera families load (model codes 1-3); the others
// only with testChartsEnabled. For the firmware "*ist DS     Ver 1.00   "
// the presets are derived from the tag-542 levels with fixed factors.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerPEF : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 401;
  // Process-wide: loads the families other than 1-3 too.
  static inline bool testChartsEnabled = false;

  QonEISInputBayerPEF();
  ~QonEISInputBayerPEF() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerPEF(); }
  int16_t CheckRawReadParam(const QonBRawReadParam*) override { return 0; }
  // The bytes of an embedded preview: flag 0x1000 IFD2's JPEG tags, 0x100
  // the maker note's preview (tags 4 and 3), 0x1 the thumbnail IFD's. -1
  // when none applies, or its span lies outside the file.
  int16_t LocatePreview(QonZBuffer<uint8_t>* out, int32_t kind) override;

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  int32_t GetCompression() const { return compression_; }

private:
  int32_t rowsPerStrip_ = 0;
  std::vector<int64_t> stripOffsets_;
  int32_t compression_ = -1;
  std::vector<uint8_t> line_;
};
