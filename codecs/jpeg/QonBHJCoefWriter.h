// Coefficient writers: they own the coefficient blocks of a decode,
// dequantise and transform them, upsample subsampled components to the MCU
// grid and hand finished MCU rectangles to the output sink. One MCU row for
// sequential frames (handed on in runs of MCUs in 16-bit samples, chroma at
// its own resolution, where the sink takes them), the whole image for
// progressive frames, and the DC terms alone for decoding at one eighth of
// the size.
#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

#include "codecs/jpeg/QonBHJIDCT.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJImageWriter.h"

// Samples of one component's MCU area: MCUs of more samples are refused.
constexpr int32_t kJpegMcuAreaSamples = 640;

// True when the frame geometry fits the writers: at most 10 blocks and 640
// samples per MCU, factors 1 to 4.
bool JpegGeometryFits(const QonBHJMcuGeometry& g);

class QonBHJCoefWriterBase {
public:
  // info and geometry are the decoder's (not owned), sink not owned.
  QonBHJCoefWriterBase(const QonBHJImageInfo* info, const QonBHJMcuGeometry* frameGeometry, QonBHJImageWriter* sink);
  virtual ~QonBHJCoefWriterBase() = default;
  QonBHJCoefWriterBase(const QonBHJCoefWriterBase&) = delete;
  QonBHJCoefWriterBase& operator=(const QonBHJCoefWriterBase&) = delete;

  virtual void SetQuantTable(int32_t componentIndex, const uint16_t* table) = 0;
  // Fills blocks with the addresses of the MCU's blocks, component by
  // component, rows of compH blocks top to bottom.
  virtual void PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) = 0;
  virtual void WriteMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) = 0;
  virtual void Flush(int32_t) {}
  virtual bool EmitMcus(int32_t, int32_t) { return false; }
  virtual bool RowDone() { return false; }
  virtual bool MustPause() { return false; }
  // False when the blocks of the MCU lie in storage not made yet (all zero);
  // a scan in an end-of-band run then leaves them as they are unmade.
  virtual bool McuMade(const QonBHJMcuGeometry&, int32_t) { return true; }

  const QonBHJImageInfo* info;
  const QonBHJMcuGeometry* frame;
  QonBHJImageWriter* sink;
  uint8_t smoothChroma = 0;
};

class QonBHJCoefWriter : public QonBHJCoefWriterBase {
public:
  using QonBHJCoefWriterBase::QonBHJCoefWriterBase;

  void SetQuantTable(int32_t componentIndex, const uint16_t* table) override;
  // Clears the blocks.
  void PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) override;
  // Transforms the MCU and hands it to the sink's WriteRect.
  void WriteMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) override;
  // An 8x8 block of samples into 8 hRatio columns by 8 vRatio rows.
  virtual void UpsampleBlock(const int32_t* source, int32_t* destination, int32_t hRatio, int32_t vRatio,
                             int32_t stride);

  QonBHJIDCT idct[4];

protected:
  // Transforms one MCU into the four areas (640 samples each); false when
  // the geometry does not fit them. The rectangle's place and size out.
  bool TransformMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks, int32_t* const* areas,
                    int32_t* x, int32_t* y, int32_t* width, int32_t* height);
  // For three components whose blocks cover the MCU exactly with ratios of
  // 1 or 2, each left at its own resolution (no upsampling): the planes'
  // shifts, and in mcuStride[c] the samples one MCU spans across plane c;
  // false for other frames and when chroma is smoothed.
  bool SubsampledLayout(const QonBHJMcuGeometry& g, QonBHJMcuPlanes* planes, int32_t* mcuStride) const;
  // Address of block (i, j) of component c in a block array laid out over
  // rows of frameCompH x mcusPerRow blocks.
  static int64_t BlockNumber(const QonBHJMcuGeometry& frameG, const QonBHJMcuGeometry& g, int32_t c, int32_t mcuRow,
                             int32_t mcuCol, int32_t i, int32_t j) {
    return int64_t{frameG.compH[c]} * frameG.mcusPerRow * (int64_t{g.compV[c]} * mcuRow + i) +
           int64_t{g.compH[c]} * mcuCol + j;
  }
};

// Blocks of a whole image kept one MCU row per chunk, each made when a scan
// first reaches it: memory follows the data a stream holds, not the size its
// frame header claims. Rows no scan reached read as zero blocks.
class QonBHJBlockRows {
public:
  // rows chunks of cellsPerRow cells.
  void Init(int32_t rows, int64_t cellsPerRow);
  // The cell's address, making its row (zeroed) when missing; throws 0x1005
  // when memory runs out. Null for a cell outside the image.
  int16_t* Cell(int64_t n);
  // The cell's address for reading: a zero cell in a row never made.
  const int16_t* Peek(int64_t n) const;
  bool Empty() const { return perRow == 0; }

  std::vector<std::unique_ptr<int16_t[]>> chunks;
  int64_t perRow = 0;
  std::unique_ptr<int16_t[]> zero;  // one row of zero cells
  int32_t lastRow = -1;             // the last row made

private:
  // The row Cell found last: its first cell and its cells.
  int64_t cachedFirst = 0;
  int16_t* cachedRow = nullptr;
};

// Whole image of coefficients (progressive frames).
class QonBHJCoefWriteBuffer : public QonBHJCoefWriter {
public:
  QonBHJCoefWriteBuffer(const QonBHJImageInfo* info, const QonBHJMcuGeometry* frameGeometry, QonBHJImageWriter* sink);

  void PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) override;
  void WriteMcu(const QonBHJMcuGeometry&, int32_t, int16_t**) override {}
  // The MCU rows any scan reached.
  void Flush(int32_t) override;
  // MCUs firstMcu to endMcu - 1 (-1: to the end) to the sink.
  bool EmitMcus(int32_t firstMcu, int32_t endMcu) override;
  bool McuMade(const QonBHJMcuGeometry& g, int32_t mcuIndex) override;

  QonBHJBlockRows coefficients[4];  // 64 cells per block
  int64_t blockCount[4] = {};

private:
  bool emitting = false;
};

// One MCU row of coefficients (sequential frames).
class QonBHJCoefWriteLineBuffer : public QonBHJCoefWriter {
public:
  QonBHJCoefWriteLineBuffer(const QonBHJImageInfo* info, const QonBHJMcuGeometry* frameGeometry,
                            QonBHJImageWriter* sink);

  void PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) override;
  // Transforms the MCU and hands it to the sink's WriteMcuRect.
  void WriteMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) override;
  // Writes the gathered row and starts the next.
  void Flush(int32_t) override;
  bool RowDone() override { return true; }
  bool MustPause() override { return sink->PauseAfterRow(); }

  std::unique_ptr<int16_t[]> coefficients[4];
  int64_t blockCount[4] = {};
  int32_t rowBase = 0;
  int32_t sampleAreas[4][kJpegMcuAreaSamples] = {};
  // 16-bit planes of a run of MCUs of one row, for sinks that take
  // subsampled MCUs.
  static constexpr int32_t kRunSamples = 8192;
  int16_t runAreas[3][kRunSamples] = {};

private:
  // The row through the sink's WriteMcuSubsampled, runs of MCUs at a time,
  // clearing the blocks; false, with nothing done, where the frame does not
  // allow it.
  bool FlushSubsampled();
  // count MCUs of the row from column first on, MCU m of them taking
  // columns from m * mcuStride[c] of plane c, transformed into 16-bit planes
  // (whose strides planes holds) with their blocks cleared.
  void TransformMcusTo16(int32_t first, int32_t count, const int32_t* mcuStride, const QonBHJMcuPlanes& planes);
  // The column PrepareMcu found last, and its MCU index.
  int32_t lastIndex = -2;
  int32_t lastColumn = 0;
  // The frame's MCU blocks in column 0 and their steps per column; -1
  // blocks when the general look-up serves.
  int32_t frameBlocks = 0;
  int16_t* firstBlocks[10] = {};
  int64_t blockSteps[10] = {};
};

// The DC term of every block: an image of one sample per block.
class QonBHJCoefWriteShrinkBuffer : public QonBHJCoefWriterBase {
public:
  QonBHJCoefWriteShrinkBuffer(const QonBHJImageInfo* info, const QonBHJMcuGeometry* frameGeometry,
                              QonBHJImageWriter* sink);

  void SetQuantTable(int32_t componentIndex, const uint16_t* table) override;
  void PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) override;
  void WriteMcu(const QonBHJMcuGeometry&, int32_t, int16_t**) override {}
  void Flush(int32_t) override;

  int32_t dcMultipliers[4] = {};
  QonBHJBlockRows dcCells[4];  // one cell per block
  int64_t cellCount[4] = {};
};
