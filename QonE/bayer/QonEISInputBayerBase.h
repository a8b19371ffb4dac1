// The base of every Bayer input: a storage input that serves the raw sensor
// data of one RAW file as a mosaic of 16-bit samples (format 17; 16 is
// served the same way) or, for linear raw data, three samples per pixel
// (format 48), with the visible rectangle, the layout code and the levels.
//
// ReadHeader of the base checks the requested format, sets black levels 0
// and white levels 4095 and reads the file's TIFF/Exif metadata into the
// node's metadata object, whose camera names must be text; members call it
// first and then parse their own format. Attach then takes the RAW information record's black levels as
// the darkest values and moves part of an as-shot brightness above 1.001
// from the record into the white levels.
//
// The five hooks the chain builder and the manager ask: CheckRawReadParam,
// NeedsVerticalDoubling, SetReadMode, GetReadModeForOptions, LocatePreview.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/inputs/QonEImageServerInputStorage.h"

class QonBRawReadParam;
class QonZTiffExifIFD;
class QonERawInfo;

class QonEISInputBayerBase : public QonEImageServerInputStorage {
public:
  QonEISInputBayerBase() = default;
  ~QonEISInputBayerBase() override = default;

  int32_t GetClassId() override = 0;
  // Format 16 holds the same samples as 17 and clears the same way.
  int16_t ClearPixels(void* pixels, int32_t format, int32_t count) override {
    return QonEImageServerInputStorage::ClearPixels(pixels, format == 16 ? 17 : format, count);
  }
  // Decoding costs nothing here; members that decompress answer true.
  bool IsCostlySource() override { return false; }
  // The visible rectangle the member set while reading its header.
  int16_t GetRect(QonZRect* out) override {
    if (out == nullptr) return -1;
    *out = visibleRect_;
    return 0;
  }

  // The storage input's Attach; a record with black levels gives them as
  // the darkest values (GetMinPixel: blue, green, red, green, the greens
  // averaged), the levels the develop subtracts. Then, when the record's
  // as-shot brightness E exceeds 1.001: k = max((1/E + 2) / 3, 0.85), each white level w
  // becomes ceil(w k - 1e-10) within 0..65535, and the record holds k E.
  int16_t Attach(QonZStorage* storage, int32_t pixelFormat) override;

  // -2 becomes 17; 16, 17 and 48 pass; any other code -1 with nothing
  // written. Black levels 0, white levels 4095, then the metadata read from
  // the storage's start (its status is returned); kBayerDamagedCameraName
  // when IFD0's Make, Model or UniqueCameraModel (as ASCII) is not text
  // (IsNameText); the record gets the metadata and output format 17.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;

  // A non-zero answer stops the chain build. 0.
  virtual int16_t CheckRawReadParam(const QonBRawReadParam* param);
  // 1 when lines must be doubled vertically for square pixels. 0.
  virtual int32_t NeedsVerticalDoubling();
  // 0 is accepted; other modes -1.
  virtual int16_t SetReadMode(int32_t mode);
  // The read mode the open options ask for; -1 for none.
  virtual int32_t GetReadModeForOptions(uint32_t options);
  // The embedded preview of the kind as JPEG bytes; -1 (none).
  virtual int16_t LocatePreview(QonZBuffer<uint8_t>* out, int32_t kind);

  // The shared helper of members with nothing to free: 0.
  static int16_t FreeNothing() { return 0; }
  // Resolves a requested format: -2 gives 17; 16, 17, 48 stay; else -1.
  static int32_t ResolveFormat(int32_t requested);
  // Seeks to a 64-bit offset and reads exactly length bytes; -1 for an
  // offset or end outside what a storage can address, else the storage's
  // status.
  static int16_t ReadAt(QonZStorage* storage, int64_t offset, void* dst, int64_t length);

  // The largest frame any member serves: sides up to 65535 samples and
  // 2^28 samples in all, far beyond any sensor, so that a frame's lines and
  // tiles stay within memory and swap.
  static constexpr int64_t kMaxRawSide = 65535;
  static constexpr int64_t kMaxRawSamples = int64_t{1} << 28;
  // kBayerRefusedDamaged unless a width x height frame (samples values
  // a pixel) lies within the ceiling above and, when dataBytes is not
  // negative, those bytes can hold it at bitsPer64 bits for every 64
  // samples at least (the densest coding of the member's data); else 0.
  static int16_t CheckFrameSize(int64_t width, int64_t height, int64_t dataBytes = -1, int64_t bitsPer64 = 0,
                                int64_t samples = 1);
  // kBayerRefusedDamaged when an image's BitsPerSample has another count
  // than one or its SamplesPerPixel (one a sample, or one for all); else 0.
  static int16_t CheckSampleTags(QonZTiffExifIFD* image);
  // Whether the bytes of a name up to its first NUL (what follows is
  // padding, whatever it holds) are text: well-formed UTF-8 without control
  // characters. An empty name is text.
  static bool IsNameText(const uint8_t* bytes, int64_t size);

protected:
  // The storage input's search; when it finds nothing and the flags ask for
  // any of previewFlags, the first JPEG a directory of the file names
  // (JPEGInterchangeFormat), with the Exif orientation. Always 0.
  int16_t OpenEmbeddedOrFirstJpeg(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                                  int32_t targetSize, uint32_t previewFlags);

  // The metadata object of the node, made when it has none.
  QonZTiffExif* NodeTiffExif();

  QonZRect visibleRect_;
};
