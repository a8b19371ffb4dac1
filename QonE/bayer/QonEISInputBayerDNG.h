// The Bayer input of DNG files: colour filter array data (format 17) or
// linear raw data (format 48), in uncompressed strips of 16 bits (12-bit
// packed mosaics too) or in lossless JPEG tiles of 8 to 16 bits. Every
// sample goes through a linearisation table into the scale of the white
// levels (4095). The RAW information record gets the baseline exposure, the
// as-shot neutral, the black levels and the two calibrations.
//
// The raw image is the first image IFD (main chain after IFD0, then IFD0's
// SubIFDs) that is a full-size image of colour filter array or linear raw
// data, or else IFD0 itself when it is one (cameras write it so). Colour
// and exposure tags come from IFD0, the image tags from the raw IFD.
//
// Geometry: the raw rectangle is the whole stored frame; the visible
// rectangle is DefaultCrop counted from the ActiveArea's corner (the active
// area without a DefaultCrop); the layout code is CFAPattern, the cell at
// the frame's origin.
//
// Refused with a status of QonEBayerRefusal.h that says why: no raw IFD,
// another compression, depth or sample count, a four-colour or unreadable
// filter pattern, a black-level pattern that does not fit the 2 x 2 cell,
// and tags that contradict the data (strips or tiles that do not cover the
// frame or lie past the file's end, a stream deeper than its bits).
//
// Strip lines are read straight from the file; tiles are decoded one band
// of tile columns at a time and kept until a line below the band is asked.
// A tile's stream is read as one run of samples that fills the tile row by
// row, whatever the width of the stream's own rows.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/bayer/QonEISInputBayerBase.h"

class QonERawInfo;
class QonZTiffExifIFD;

class QonEISInputBayerDNG : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 441;

  QonEISInputBayerDNG() = default;
  ~QonEISInputBayerDNG() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return layout_; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t EndRect() override;
  bool IsCostlySource() override { return compression_ == 7; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerDNG(); }
  int32_t NeedsVerticalDoubling() override { return verticalDoubling_; }

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;
  // With the Exif orientation, when the raw IFD is found: for any of the
  // flags 0xF00F1 the preview IFD's image, else for any of 0xF00000 the
  // largest preview image's (FindLargestRendition); a JPEG-compressed image in one strip becomes a
  // JPEG input over it, any other a TIFF input. Otherwise, or when the
  // image does not open, the holder stays empty.
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;

  // The image IFDs of the metadata: the main chain after IFD0, then IFD0's
  // SubIFDs, in file order.
  static void ListImageIfds(QonZTiffExif* exif, std::vector<QonZTiffExifIFD*>* out);
  // The raw IFD and the preview IFD (either output may be null; the preview
  // is null when the raw image is IFD0 and no reduced image follows);
  // kBayerRefusedNoRawImage when the file holds no raw IFD.
  static int16_t FindRawIfd(QonZTiffExif* exif, QonZTiffExifIFD** raw, QonZTiffExifIFD** preview);
  // The largest reduced-resolution RGB, YCbCr or grey image among the image
  // IFDs (IFD0, the thumbnail, and the raw IFD passed by; the first of
  // equal size), or null.
  static QonZTiffExifIFD* FindLargestRendition(QonZTiffExif* exif, QonZTiffExifIFD* raw);
  // The DNG kind probe: 0 for colour filter array data, 1 for linear raw
  // data into *linear; kBayerRefusedNoRawImage when there is no raw IFD.
  static int16_t GetDngKind(QonZTiffExif* exif, int32_t* linear);
  // The colour filter pattern of a raw IFD (CFARepeatPatternDim and
  // CFAPattern, TIFF/EP colours 0 red .. 6 white): its code 0-11
  // (QonZTiffExifIFD::GetCFAPatternCode) into *code, or -1 when neither tag
  // is there. kBayerDamagedFilterPattern when the tags are there but
  // damaged (one without the other, an entry the read could not keep, a
  // type other than SHORT and BYTE, sides outside 1..16, fewer values than
  // the sides give, a value no colour has); kBayerRefusedFourColour for a
  // pattern with colours past blue and kBayerRefusedFilterPattern for
  // another pattern of red, green and blue, neither with a code.
  static int16_t ReadFilterPattern(QonZTiffExifIFD* raw, int32_t* code);
  // The places of the file its raw data cannot hold: the TIFF header, the
  // directories of its image IFDs and the first bytes of every other
  // image's strips and tiles (data there would develop the file's other
  // parts as the picture). Overlaps tells whether the bytes [start, end)
  // take one.
  class FileParts {
  public:
    FileParts(QonZTiffExif* exif, QonZTiffExifIFD* raw);
    bool Overlaps(int64_t start, int64_t end) const;

  private:
    int64_t header_ = 0;
    std::vector<int64_t> starts_;  // sorted
  };

private:
  struct Tile {
    std::vector<uint16_t> samples;  // tile length rows of tile width x samples per pixel
  };

  void FreeAll();
  void FreeBand();
  // The four black levels; kBayerDamagedTable for a level or delta count
  // the image's samples, repeat pattern, width or height (of the frame or
  // of its active area, activeExtent) do not give.
  int16_t ReadBlackLevels(QonZTiffExifIFD* raw, int32_t format, int32_t cfaCode, uint16_t levels[4],
                          const uint16_t white[4], const int32_t activeExtent[2]);
  int16_t DecodeBand(QonZStorage* storage, int32_t bandRow, const QonZRect* currentRect);
  int16_t DecodeTile(QonZStorage* storage, int32_t index, Tile* tile);
  void Linearise(uint16_t* samples, int32_t n, int32_t format) const;

  QonZRect rawRect_;
  int32_t layout_ = 0;
  int32_t compression_ = 0;
  int32_t photometric_ = 0;
  int32_t bits_ = 0;
  uint8_t bigEndian_ = 0;
  uint8_t tiled_ = 0;
  int32_t rowsPerStrip_ = 0;
  QonZBuffer<uint32_t> stripOffsets_;
  QonZBuffer<uint32_t> stripByteCounts_;
  int32_t tileWidth_ = 0;
  int32_t tileLength_ = 0;
  QonZBuffer<uint32_t> tileOffsets_;
  QonZBuffer<uint32_t> tileByteCounts_;
  int32_t verticalDoubling_ = 0;
  int32_t channelMax_[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  std::vector<uint16_t> tables_[3];
  int32_t packedLineLength_ = 0;
  std::vector<uint8_t> packedLine_;
  std::vector<Tile> band_;
  int32_t bandFirstColumn_ = 0;
  int32_t lastDecodedRow_ = -1;
  int64_t offsetBase_ = 0;
  std::vector<uint8_t> tileBytes_;
};
