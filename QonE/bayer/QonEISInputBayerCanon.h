// The Bayer inputs of Canon raw files: CRW (a CIFF heap with Huffman-coded
// sensor data), raw TIFF (a TIFF structure whose sensor data are a lossless
// JPEG stream) and CR2 (the same in the fourth IFD, in slices for two
// models). One load serves all three: the Canon metadata object answers
// from the CIFF heap or the TIFF maker note, and the camera model id picks
// the data offset, the visible rectangle, the layout code, the white-balance
// layout and how the stream is laid out.
//
// Lines are decoded forward only: a line behind the decoder fails, a line
// ahead decodes and drops those between. A CRW's rows are decoded on a
// thread of their own a ring of rows ahead of the reader (where the process
// has two processors or more), the same rows in the same order. Damaged data fail the line they
// reach, and every later one. The CR2 models 0x80000188 and 0x80000189 decode
// the whole frame once into a tile image that lives across rectangles; a
// rebuilt chain takes a copy-on-write clone of it over (TakeOverFrom).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "codecs/raw/decompress/QonZRowsAhead.h"

class QonBHJLossLessDecoder;
class QonZDecompressorCanon;
class QonZTccb;
class QonZTiffExifCanon;

class QonEISInputBayerCRW : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 403;

  // The node's metadata object becomes an empty Canon one.
  QonEISInputBayerCRW();
  ~QonEISInputBayerCRW() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerCRW(); }
  // 1 for the models 0x80000001 and 0x80000167, else 0.
  int32_t GetBayerPattern() override;
  bool IsCostlySource() override { return true; }

  // The Canon load shared by the three inputs: formats -2, 16 and 17 only;
  // the camera model, the sizes, the data offset (inside the file), the
  // visible rectangle, the white balance into the RAW information record
  // and the line buffer.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  // Starts the Canon decompressor at the data offset.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t EndRect() override;
  // Frees the line buffer and the decoder table. 0.
  int16_t CloseFormat() override;
  // The storage input's answer, else the small (0xF00F1) or large
  // (0xF00700) embedded JPEG of the CIFF heap.
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;

  uint32_t GetCameraModel() const { return cameraModel_[0]; }
  uint32_t GetDataOffset() const { return dataOffset_; }
  double GetSampleMaximum() const { return sampleMaximum_; }

protected:
  // The Canon metadata object of the image information, or null.
  QonZTiffExifCanon* CanonExif();

  QonZBuffer<uint16_t> lineBuffer_;
  QonZBuffer<uint32_t> decoderTable_;
  QonZObjRef decompressor_;
  // The CRW decoder's rows ahead of the reader, while a rectangle is open.
  QonZRowsAhead ahead_;
  int32_t nextLine_ = 0;
  uint32_t dataOffset_ = 0;
  int64_t dataEnd_ = -1;  // the coded data's end, -1 when not known
  uint32_t cameraModel_[2] = {0, 0};
  double sampleMaximum_ = 4096.0;

private:
  QonZDecompressorCanon* Decompressor() const;
};

class QonEISInputBayerCanonRawTiff : public QonEISInputBayerCRW {
public:
  static constexpr int32_t kClassId = 405;

  QonEISInputBayerCanonRawTiff() = default;
  ~QonEISInputBayerCanonRawTiff() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerCanonRawTiff(); }
  // The lossless decoder at the data offset, two raw lines per decoded
  // row; -1 unless the frame is two components whose rows give the raw
  // width and cover the raw height.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t EndRect() override;
  // IFD 0 or 1 of the TIFF structure as a TIFF input, by model and kind.
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;

protected:
  // The storage input's BeginRect, the seek to the data and a decoder
  // started in the given output mode; -1 when it cannot start.
  int16_t StartLossless(const QonZRect* rect, QonZProgress* progress, int32_t outputMode);
  // Whether the started frame fills the raw rectangle in the output mode.
  bool FrameFits(int32_t outputMode) const;
  // After a decode of the stream: 0 while rows are left, or once every row
  // of the frame is decoded and the codes ended at the end marker;
  // kBayerDamagedData when the decode failed (a code no table holds, a
  // marker inside the codes, the data cut short) or the codes ended away
  // from the marker.
  int16_t StreamDamage(bool decoded) const;
  void DropDecoder();

  QonBHJLossLessDecoder* decoder_ = nullptr;
  uint8_t ownsDecoder_ = 0;
};

class QonEISInputBayerCR2 : public QonEISInputBayerCanonRawTiff {
public:
  static constexpr int32_t kClassId = 412;

  QonEISInputBayerCR2() = default;
  ~QonEISInputBayerCR2() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerCR2(); }
  // 2 for the model 0x80000188, else 0.
  int32_t GetBayerPattern() override;
  // The sliced models read a held frame: not costly.
  bool IsCostlySource() override { return !IsSliced(); }
  // Sliced models: whether a decoded frame is held.
  bool IsDataAtHand() override;
  // A clone of the old CR2 node's frame (0); -1 for another class, a busy
  // old node when tryOnly, an old node without a frame or a failed clone.
  int16_t TakeOverFrom(QonEImageServer* oldNode, int32_t tryOnly) override;
  // Holds the busy lock until EndRect. Sliced models decode the whole frame
  // once (-3 for a stream of another shape, -2 for a failed decode) and
  // serve the lines from it.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t EndRect() override;
  // Also drops the decoded frame.
  int16_t CloseFormat() override;

  bool IsSliced() const { return cameraModel_[0] == 0x80000188 || cameraModel_[0] == 0x80000189; }

protected:
  // Decodes the started stream into the frame; false on failure.
  virtual bool DecodeFrame(QonZTccb* frame);

private:
  QonZTccb* Frame() const { return static_cast<QonZTccb*>(frame_.object); }
  void Release();

  QonZObjRef frame_;
  QonZTccbLineAccess lineReader_;
  int32_t nextFrameLine_ = 0;
  uint8_t busy_ = 0;
};
