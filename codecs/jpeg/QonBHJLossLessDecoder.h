// Lossless JPEG (SOF3) decoder for raw sensor data: two or three
// components, predictors 1 to 7, point transform and restart intervals. The
// samples are handed out row by row in one of four arrangements, or whole
// into a tiled image of 16-bit pixels in one of two slice layouts.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/jpeg/QonBHJHuffmanTable.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJReadBitBuffer.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

class QonZTccb;

// Output modes of QonBHJLossLessDecoder.
constexpr int32_t QON_LOSSLESS_ANY = -1;         // no component check; ReadRow serves nothing
constexpr int32_t QON_LOSSLESS_HALVES = 0;       // two rows per decoded row (first half, second half)
constexpr int32_t QON_LOSSLESS_INTERLEAVED = 1;  // one row, components alternating
constexpr int32_t QON_LOSSLESS_SLICES3 = 2;      // tiled image in slices of 1680, 1680 and the rest
constexpr int32_t QON_LOSSLESS_TRIPLES = 3;      // one row of (c0, c1, c2) per column
constexpr int32_t QON_LOSSLESS_SLICES2 = 4;      // tiled image in two slices, two rows per decoded row
constexpr int32_t QON_LOSSLESS_TRIPLES_B = 5;

// The entropy decoder of one lossless scan: differences through the DC
// tables, prediction, restart handling, and the two rows (current and
// previous) of every component.
class QonBHJLosslessHaffmanDecoder {
public:
  QonBHJLosslessHaffmanDecoder(QonBHJReadBuffer* byteReader, const QonBHJImageInfo* imageInfo);
  virtual ~QonBHJLosslessHaffmanDecoder() = default;
  QonBHJLosslessHaffmanDecoder(const QonBHJLosslessHaffmanDecoder&) = delete;
  QonBHJLosslessHaffmanDecoder& operator=(const QonBHJLosslessHaffmanDecoder&) = delete;

  // Takes the scan's predictor (Ss) and point transform (Al), the tables of
  // the components in scan order. False when the scan cannot be decoded.
  bool Setup(const QonBHJScanInfo& scanInfo, const int32_t* scanOrder, int32_t scanCount,
             QonBHJHuffmanTable* tables, int32_t dcTableCount, int32_t interval);

  // Decodes the next row into the current rows; rows[c] then points at the
  // width samples of component c (point transform not yet applied). False
  // past the last row, for a bad precision, or when the row met damage
  // (the row is still handed out).
  bool DecodeRow(const uint32_t** rows);
  // After the last row: the bytes between the last code and the
  // end-of-image marker (undamaged data leave a partial byte at most), or
  // -1 when the next marker is another one, the data end without one or
  // more bits were taken than the data held. The bytes after the marker
  // are then the reader's Buffered().
  int64_t BytesBeforeImageEnd();
  // Decoded rows so far.
  int32_t RowIndex() const { return rowIndex; }
  int32_t PointTransform() const { return pt; }

  QonBHJReadBuffer* reader;  // not owned
  QonBHJScanInfo scan;
  QonBHJHuffmanTable* tables[4] = {};  // per frame component, not owned
  QonBHJReadBitBuffer bitReader;
  const QonBHJImageInfo* info;  // not owned
  int32_t restartInterval = 0;
  int64_t nextRestartMcu = -1;
  int32_t restartCount = 0;
  int64_t cycleBase = 0;
  uint8_t firstSample = 1;
  int32_t predictor = 1;
  int32_t pt = 0;
  uint8_t rowsNotSetUp = 1;
  QonZBuffer<uint32_t> rowStore[8];
  uint32_t* current[4] = {};
  uint32_t* previous[4] = {};
  int32_t rowIndex = 0;
  int32_t damaged = 0;  // rows that met damage
  uint8_t ended = 0;    // the data ended or another marker came: no more samples

private:
  int32_t order[4] = {};  // component indexes in scan order
  int32_t count = 0;
  int64_t mcuIndex = 0;  // absolute index of the next sample column
  int32_t setIndex = 0;  // which of the two row sets is current
  uint8_t havePrevious = 0;

  int32_t Difference(const QonBHJHuffmanTable& t);
  void DecodeColumns(int32_t x, int32_t end);
  void DecodeColumnsTwo(int32_t x, int32_t end);
  uint32_t Predict(int32_t c, int32_t x) const;
  // At the end of a restart interval: takes the marker; false when the next
  // column index was moved.
  bool TakeRestart();
  void Resynchronise(int32_t marker);
};

class QonBHJLossLessDecoder : public QonBHJpegReadStorage {
public:
  QonBHJLossLessDecoder() = default;
  ~QonBHJLossLessDecoder() override;

  // Binds the storage and reads the headers up to the scan; false when the
  // header was read already, cannot be read, or its components do not suit
  // the output mode (the decoder then detaches itself).
  bool Attach(QonZStorage* storage, int32_t storageMode) override;
  bool Detach() override;
  virtual bool AttachWithMode(QonZStorage* storage, int32_t outputMode, int32_t storageMode);
  bool SetOutputMode(int32_t outputMode);

  // The next output row: count samples from column x into buffer (null only
  // decodes). False past the last row, on damage, or in the tiled modes.
  bool ReadRow(uint16_t* buffer, int32_t x, int32_t count);
  // The whole image into a tiled image of 2-byte pixels, 2 x width wide and
  // height high (output modes 2 and 4).
  bool DecodeToTccb(QonZTccb* tccb);

  // Samples per decoded row and rows of the frame.
  int32_t FrameWidth() const { return geometry.mcusPerRow; }
  int32_t FrameHeight() const { return geometry.mcuRows; }

  const uint32_t* rowPointers[3] = {};
  uint8_t rowNeeded = 1;
  QonBHJLosslessHaffmanDecoder* entropy = nullptr;
  uint8_t entropyOwned = 0;
  int32_t outputMode = QON_LOSSLESS_ANY;
  uint8_t headerRead = 0;

private:
  bool ReadLosslessHeader();
  void ParseLosslessScan(int32_t* orderOut, int32_t* countOut);
  bool ModeSuits(int32_t m) const;
  bool Decode();
  bool DecodeSlices2(QonZTccb* tccb);
  bool DecodeSlices3(QonZTccb* tccb);
  void DropEntropy();
};
