// The Bayer input of Epson ERF files: the raw image is the first image IFD
// after IFD0, 12-bit values in groups of ten in 16 bytes, packed
// big-endian (compression 32769, or none given). The visible area is
// centred on the size of the Epson maker note (the whole frame without
// it); the black levels come from the note.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerERF : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 408;

  QonEISInputBayerERF();
  ~QonEISInputBayerERF() override;

  int32_t GetClassId() override { return kClassId; }
  // Preview kinds that the file's first embedded JPEG answers when the
  // storage input's search finds nothing.
  static constexpr uint32_t kJpegPreviewFlags = 0x000F00F1;
  // The storage input's search first; then, for those kinds, the first JPEG
  // a directory names (JPEGInterchangeFormat) with the Exif orientation.
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
  int32_t GetBayerPattern() override { return layout_; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerERF(); }

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

private:
  int32_t layout_ = 0;
  int32_t rowsPerStrip_ = 0;
  std::vector<int64_t> stripOffsets_;
  int32_t bits_ = 0;
  std::vector<uint8_t> line_;
};
