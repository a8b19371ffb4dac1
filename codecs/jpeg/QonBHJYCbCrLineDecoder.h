// Reduced-size decoding of baseline frames at one half, one quarter or one
// eighth of their size: only the coefficients the reduced image needs are
// kept (up to zig-zag position 46, or the DC term alone), a 6 x 6 transform
// makes the samples (none at one eighth), and an output kernel per layout
// and scale turns each MCU into 24-bit pixels (blue, green, red) in a band
// of one MCU row, handed out row by row.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/jpeg/QonBHJHuffmanTable.h"
#include "codecs/jpeg/QonBHJIDCT.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJReadBitBuffer.h"
#include "codecs/jpeg/QonBHJReadBuffer.h"

class QonBHError;

// Frame layouts the reduced path takes.
constexpr int32_t QON_JPEG_LAYOUT_NONE = -1;
constexpr int32_t QON_JPEG_LAYOUT_422 = 0;   // chroma halved across
constexpr int32_t QON_JPEG_LAYOUT_440 = 1;   // chroma halved down
constexpr int32_t QON_JPEG_LAYOUT_420 = 2;   // chroma halved both ways
constexpr int32_t QON_JPEG_LAYOUT_444 = 3;   // no subsampling
constexpr int32_t QON_JPEG_LAYOUT_GREY = 10;  // one component

// The layout code of a frame, QON_JPEG_LAYOUT_NONE when the reduced path
// does not take it. Colour layouts need YCbCr unless anyColourKind.
int32_t JpegReducedLayout(const QonBHJImageInfo& info, const QonBHJMcuGeometry& g, bool anyColourKind);

// The 6 x 6 transform of one block: natural-order coefficients, multipliers
// of rows 0 to 5 (8 per row, columns 6 and 7 zero), samples out with sample
// (r, c) at out[8 * c + r], four times the value, centred on zero.
void JpegTransform6(const int16_t* coef, const int32_t* mult, int16_t* out);

class QonBHJYCbCr422Decoder;
using QonBHJReducedKernel = void (*)(QonBHJYCbCr422Decoder* d, int32_t x, int32_t row);
using QonBHJReducedRowEnd = void (*)(QonBHJYCbCr422Decoder* d, int32_t row);

// The output kernel of a layout at scale 2, 4 or 8 (for 4:2:2 at 2 and 4
// the lane form when lanes), and the band conversion that scale 8 runs
// after each MCU row.
QonBHJReducedKernel JpegReducedKernel(int32_t layout, int32_t scale, bool lanes);
QonBHJReducedRowEnd JpegReducedRowEnd(int32_t layout);

// Block decoding, the transform and the output kernels of one frame.
class QonBHJYCbCr422Decoder {
public:
  QonBHJYCbCr422Decoder();
  virtual ~QonBHJYCbCr422Decoder();
  QonBHJYCbCr422Decoder(const QonBHJYCbCr422Decoder&) = delete;
  QonBHJYCbCr422Decoder& operator=(const QonBHJYCbCr422Decoder&) = delete;

  // Address of output row n of the band.
  virtual uint8_t* GetLine(int32_t n) = 0;

  // Decodes the blocks of one MCU into coefficients (and samples when a
  // transform is set).
  void DecodeMcu();
  void ResetPredictions() { dcPrediction[0] = dcPrediction[1] = dcPrediction[2] = 0; }

  QonBHJReadBuffer* reader = nullptr;  // not owned
  std::unique_ptr<QonBHJReadBitBuffer> bits;
  const QonBHJHuffmanTable* acTable[3] = {};
  const QonBHJHuffmanTable* dcTable[3] = {};
  int32_t dcPrediction[3] = {};
  bool lanes = true;  // the 16-bit lane arithmetic of the 4:2:2 kernels
  int32_t layout = QON_JPEG_LAYOUT_NONE;
  int32_t scale = 0;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  int32_t mcusPerRow = 0;
  int32_t mcuRows = 0;
  int32_t mcuWidth = 0;   // pixels of one MCU in the reduced image
  int32_t mcuHeight = 0;
  int32_t blockCount = 0;               // blocks of one MCU
  int32_t blockComponent[6] = {};       // component index of each block
  std::unique_ptr<int16_t[]> dcLines[6];  // one eighth: DC means per MCU column
  uint16_t dcMultiplier[3] = {};
  bool dcOnly = false;
  QonBHJReducedKernel outputKernel = nullptr;
  QonBHJReducedRowEnd rowEnd = nullptr;  // one eighth: converts the band
  alignas(16) int16_t coefficients[6][64] = {};
  // Transform outputs, sample (r, c) of block k at samples[k][8 * c + r].
  alignas(16) int16_t samples[6][64] = {};
  QonBHJIDCT idct[3];
  // Rows 0 to 5 of each component's multipliers, columns 6 and 7 zero.
  alignas(32) int32_t multipliers[3][48] = {};
  uint8_t* bandRows = nullptr;  // first row of the band (the kernels write there)
  int32_t stride = 0;           // bytes per band row
  // Y, Cb to green, Cr to green, Cr to red, Cb to blue (the table form).
  const int32_t* ycc[5] = {};
};

class QonBHJYCbCrLineDecoder : public QonBHJYCbCr422Decoder {
public:
  QonBHJYCbCrLineDecoder() = default;
  ~QonBHJYCbCrLineDecoder() override = default;

  // Sets everything up for the frame whose scan header was just read; false
  // when the reduced path does not take it (layout, colour kind, a scan
  // without every component, a table never defined, a scale other than 2,
  // 4 or 8). Writes the reduced size into info's output fields. quantDefined
  // has bit i set for each quantisation table read whole. selector is kept
  // for the binding modes: 6 (scales 2 to 4) or 4 (larger).
  bool Begin(QonBHJReadBuffer* byteReader, const QonBHJScanInfo* scan, QonBHJImageInfo* info,
             const QonBHJMcuGeometry* geometry, const QonBHJHuffmanTable* dcTables, const QonBHJHuffmanTable* acTables,
             const uint16_t (*quantTables)[64], uint8_t quantDefined, int32_t restartInterval, int32_t selector,
             int32_t scale, bool acceptAnyColourKind);

  // The next output row (copied to destination when not null: outputWidth
  // pixels of 3 bytes), or null at the end and for the first row of an MCU
  // row in which data were damaged. That row still counts: the following
  // calls deliver the rest of the band, so later rows keep their places.
  // Errors that end the decode (end of data, a marker that is not a restart
  // marker where one is due) are thrown.
  uint8_t* NextLine(uint8_t* destination);
  uint8_t* GetLine(int32_t n) override { return band.get() + static_cast<int64_t>(n & lineMask) * stride; }

  // The last null from NextLine was a damaged row, not the end.
  bool RowFailed() const { return rowFailed; }
  // Rows handed out (damaged ones included).
  int32_t RowsDelivered() const { return lineIndex; }

private:
  // One MCU row into the band; true when data in it were damaged.
  bool DecodeMcuRow();
  // After the MCU with the index given: takes the restart marker when due.
  void RestartStep();
  // A marker met inside an MCU; throws on when it is no restart marker.
  void Resynchronise(const QonBHError& error);

  std::unique_ptr<uint8_t[]> band;
  int32_t lineIndex = 0;
  int32_t lineMask = 0;
  int32_t lineBytes = 0;
  bool firstCall = true;
  bool rowFailed = false;
  int32_t restartInterval = 0;
  int32_t nextRestartMcu = 0;
  int32_t restartCount = 0;
  int32_t restartBase = 0;
  int32_t mcuRowsDone = 0;
  int32_t mcuIndex = 0;
};
