// The Bayer input of Nikon NEF files. The raw image is an image IFD after
// IFD0 (the last with compression 1 or 34713); the visible rectangle and
// the layout code come from the camera model. Lines are 12-bit values read
// straight from the file as big-endian pairs (compression 1) or groups of
// ten in 16 bytes (34713 with a maker note of version 0200 or later and
// the byte count of such groups, served as compression 34714), or decoded
// in order by the Nikon decompressor (34713). The compact cameras store
// two fields of half height: even lines first, odd lines second.
//
// Compressed data are served only with the linearisation of maker-note
// tag 150 in its 0x44 0x10 form (the decoder's one tree); a table without
// curve values maps through the identity.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "codecs/raw/decompress/QonZDecompressorNikon.h"

class QonZTiffExifIFD;

class QonEISInputBayerNEF : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 406;

  QonEISInputBayerNEF();
  ~QonEISInputBayerNEF() override;

  int32_t GetClassId() override { return kClassId; }
  // Preview kinds that the file's first embedded JPEG answers when the
  // storage input's search finds nothing.
  static constexpr uint32_t kJpegPreviewFlags = 0x000F00F1;
  // The storage input's search first; then, for those kinds, the first JPEG
  // a directory names (JPEGInterchangeFormat) with the Exif orientation.
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
  int32_t GetBayerPattern() override { return layout_; }
  bool IsCostlySource() override { return compression_ == 34713; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerNEF(); }
  // The storage input's, then the decompressor started at the first strip.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t EndRect() override;
  // 1 for the "NIKON D1X", whose lines are doubled for square pixels.
  int32_t NeedsVerticalDoubling() override;

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  int32_t GetCompression() const { return compression_; }
  int32_t GetCameraCode() const { return cameraCode_; }
  int32_t GetRowsPerStrip() const { return rowsPerStrip_; }
  const std::vector<int64_t>& GetStripOffsets() const { return stripOffsets_; }

  // The raw IFD among the image IFDs after IFD0: the last with compression
  // 1 or 34713, else index 1 for camera code 6 and 0 for others (0 with
  // fewer than two); null without image IFDs.
  static QonZTiffExifIFD* ChooseRawIfd(QonZTiffExif* exif, int32_t cameraCode);
  // Strip and row of raw line y.
  void StripOf(int32_t y, int64_t* strip, int64_t* row) const;

private:
  bool IsCompact() const { return cameraCode_ >= 100 && cameraCode_ <= 105; }
  QonZDecompressorNikon* Decompressor() const { return static_cast<QonZDecompressorNikon*>(decompressor_.object); }
  void FreeAll();

  int32_t layout_ = 0;
  int32_t rowsPerStrip_ = 0;
  std::vector<int64_t> stripOffsets_;
  int32_t bits_ = 0;
  int32_t compression_ = -1;
  int32_t width_ = 0;
  QonZObjRef decompressor_;
  int32_t decodedLines_ = 0;
  std::vector<uint8_t> line_;
  NikonLinearizationTable curve_;
  NefDecodeParam decodeParam_;
  int32_t cameraCode_ = -1;
};
