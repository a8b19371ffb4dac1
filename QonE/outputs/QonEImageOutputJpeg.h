// The JPEG writer of the storage output: an Exif or JFIF JPEG with an
// embedded thumbnail, the ICC profile in APP2 and the IPTC record in APP13.
//
// Chroma modes by output format code and Exif (Exif kind 2 or 3):
//   28: 0 JFIF / 16 Exif, 4:2:0;  29: 1 / 4, 4:2:2;  30: 2 / 32, 4:4:4;
//   -2: 4 (the Exif layout) either way, 4:2:2.
// The Exif layout writes APP1 and the table's APP2..APP15 when there is an
// Exif block, else no APPn segment; the JFIF layout writes APP0 "JFIF", the
// table's APP2..APP15 and the comment "QON JpegLibrary". A profile too long
// for one APP2 segment goes out in numbered chunks; an Exif block too long
// for one APP1 segment fails the write before any byte is written.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonE/outputs/QonEImageOutput.h"
#include "codecs/jpeg/JpegChromaMode.h"
#include "codecs/jpeg/JpegEncodeParams.h"

class QonEImageOutputJpeg : public QonEImageOutputStorage {
public:
  QonEImageOutputJpeg() = default;
  ~QonEImageOutputJpeg() override;

  // forced outside 0..2: 0xFFFF; forced 2: 0xFFFE; forced 0 or 1 with a
  // quality outside 0..100: 0xFFFD; else both stored. Forced 0 lets a
  // parameter block of the image information take precedence.
  int16_t SetQuality(int32_t quality, int32_t forced);
  int32_t GetQuality() const { return quality_; }
  int32_t GetQualityForced() const { return qualityForced_; }
  // Exif tag 531: 1 centred (chroma averaged), 2 co-sited.
  void SetYCbCrPositioning(int32_t value) { ycbcrPositioning_ = value; }
  int32_t GetYCbCrPositioning() const { return ycbcrPositioning_; }
  // 0: the written file carries no ICC profile.
  void SetEmbedIccProfile(uint8_t on) { embedIcc_ = on; }

  // Code -3 takes the image information's code; then -2, 28, 29 or 30 and
  // a source of 8-bit RGBA (32), else 0xFFFF.
  int16_t CheckFormat(QonZStorage* storage, QonEImageServer* source, int32_t code) override;
  int16_t WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect, int32_t code,
                         int32_t exifKind, int32_t thumbnailMode, QonZTccb* thumbnail, int32_t previewMode,
                         QonZTccb* preview, const QonZRect& previewPlaced, int32_t dngKind) override;

  // Rows: an Exif layout (Exif kind 2 or 3) without the Pentax preview,
  // while the encoder codes by rows.
  bool WritesRows() override;
  int16_t WriteRowsToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect, int32_t code,
                             int32_t exifKind, int32_t thumbnailMode, const RowSource& rows) override;

  // The encoder's chroma mode for a code and Exif on or off.
  static QonBHJChromaMode ChromaMode(int32_t code, bool exifOn);

private:
  // What the file is written with apart from the pixels.
  struct Layout {
    JpegEncodeParams params;
    int32_t mode = 0;
    int32_t resolution = 72;
    bool exifBlock = false;
    JpegAppSegments segments;
  };
  // The encoder's settings and the segments of the node's record and the
  // thumbnail (and the Pentax preview), as the file carries them.
  int16_t MakeLayout(QonEImageServerTccb* node, const QonZRect& rect, int32_t code, int32_t exifKind,
                     int32_t thumbnailMode, QonZTccb* thumbnail, int32_t previewMode, QonZTccb* preview,
                     const QonZRect& previewPlaced, Layout* out);
  // The parameter block the encoder is given for the node's record.
  JpegEncodeParams EncodeParams(QonEImageServerTccb* node);

  int32_t ycbcrPositioning_ = 1;
  int32_t quality_ = 75;
  int32_t qualityForced_ = 0;
  uint8_t embedIcc_ = 1;
};
