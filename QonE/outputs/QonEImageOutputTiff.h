// The TIFF and DNG writers of the storage output.
//
// TIFF: uncompressed, little-endian ("II"), RGB of 8 or 16 bits a channel or
// one channel of 16 bits, one strip per line right after the metadata (Exif
// IFDs, thumbnail, ICC profile in tag 34675).
//
// DNG: the same writer with IFD0 describing the thumbnail and carrying the
// DNG tags, and the image in the one sub-IFD. DNG kinds: 2 three-sample
// linear data (or one sample for a one-channel source), 10 a one-sample
// colour-filter mosaic from a one-channel source; 34 and 42 are not written.
//
// Samples per pixel: 1 for one-channel sources (16, 17) and for DNG kind 10,
// else 3. One-sample DNG data are written as a colour-filter array (32803).
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifDNGWriteInfo.h"
#include "QonE/outputs/QonEImageOutput.h"

class QonEImageOutputTiff : public QonEImageOutputStorage {
public:
  QonEImageOutputTiff() = default;
  ~QonEImageOutputTiff() override;

  // 0: the written file carries no ICC profile.
  void SetEmbedIccProfile(uint8_t on) { embedIcc_ = on; }

  // Bits per sample for a source and code (-3 takes the image information's
  // code): -2 gives 8 for 8-bit RGBA (32) and 16 for 16-bit RGBA (64) and
  // one-channel 16-bit (16, 17); 25 with 32 gives 8; 49 with 64 or 32 gives
  // 16; 17 with 17 or 16 gives 16; anything else -1.
  static int32_t BitsForSource(QonEImageServer* source, int32_t code);

  int16_t CheckFormat(QonZStorage* storage, QonEImageServer* source, int32_t code) override;
  int16_t WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect, int32_t code,
                         int32_t exifKind, int32_t thumbnailMode, QonZTccb* thumbnail, int32_t previewMode,
                         QonZTccb* preview, const QonZRect& previewPlaced, int32_t dngKind) override;
  // The DNG description the builder receives; null for a TIFF.
  virtual QonZTiffExifDNGWriteInfo* GetDNGWriteInfo() { return nullptr; }

protected:
  uint8_t embedIcc_ = 1;
};

class QonEImageOutputDNG : public QonEImageOutputTiff {
public:
  QonEImageOutputDNG() = default;
  ~QonEImageOutputDNG() override;

  // Copies every field of info; null gives 0xFFFF and no change.
  int16_t SetDNGWriteInfo(const QonZTiffExifDNGWriteInfo* info);
  QonZTiffExifDNGWriteInfo* GetDNGWriteInfo() override { return &info_; }
  void SetDNGKind(int32_t kind) { dngKind_ = kind; }
  int32_t GetDNGKind() const { return dngKind_; }

  // The TIFF writer's with this output's own DNG kind.
  int16_t WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect, int32_t code,
                         int32_t exifKind, int32_t thumbnailMode, QonZTccb* thumbnail, int32_t previewMode,
                         QonZTccb* preview, const QonZRect& previewPlaced, int32_t dngKind) override;

private:
  int32_t dngKind_ = 10;
  QonZTiffExifDNGWriteInfo info_;
};
