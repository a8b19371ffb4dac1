// Forward DCT, quantisation and the coefficient buffer of the encoder. Every
// quantised 8x8 block of every component is computed once, before the first
// scan, and kept in memory; scans and the statistics pass read blocks from
// it in any order. Blocks are 64 signed 16-bit coefficients in natural order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJImageReader.h"

class QonBHJPEGEncoder;

// Subsampling of chroma from the source's full-resolution samples.
constexpr int32_t QON_JPEG_SUBSAMPLE_AVERAGE = 1;
constexpr int32_t QON_JPEG_SUBSAMPLE_DECIMATE = 2;

// The quantiser's form follows the codec's lane switch
// (SetJpegLaneConversion): the 16-bit lane form by default, the portable
// division when cleared. They differ by one for some negative values.
class QonBHJFDCT {
public:
  QonBHJFDCT();
  virtual ~QonBHJFDCT() = default;

  // divisor[i] = trunc(16384 / (q[i] x s[row] x s[col] x 8)).
  void SetQuantTable(const uint16_t* table);
  // The integer forward DCT of 64 samples in place (8 x s[u] x s[v] times
  // the true coefficient).
  static void Forward(int32_t* data);
  // Forward and Quantise of 64 samples in one pass, the samples left
  // unchanged.
  void ForwardQuantise(const int32_t* samples, int16_t* out) const;
  // The same from 8 rows of 8 samples that lie stride values apart.
  void ForwardQuantiseRows(const int32_t* samples, size_t stride, int16_t* out) const;
  // The same for two blocks side by side: rows of 16 samples, the left
  // block's 8 then the right one's. False (nothing done) where the form in
  // use has no such pass (it comes with the AVX-512 switch).
  bool ForwardQuantisePair(const int32_t* samples, size_t stride, int16_t* left, int16_t* right) const;
  // The same for the 2 x 2 averages (SubsampleRows' QON_JPEG_SUBSAMPLE_AVERAGE)
  // of 16 rows of 16 samples that lie stride values apart.
  void ForwardQuantiseAveraged(const int32_t* samples, size_t stride, int16_t* out) const;
  // ForwardQuantiseAveraged of two areas by two quantisers at once; false
  // (nothing done) as for ForwardQuantisePair.
  static bool ForwardQuantiseAveragedPair(const QonBHJFDCT& first, const QonBHJFDCT& second,
                                          const int32_t* samplesFirst, const int32_t* samplesSecond, size_t stride,
                                          int16_t* outFirst, int16_t* outSecond);
  // Quantises the DCT output into 64 coefficients.
  void Quantise(const int32_t* dct, int16_t* out) const;
  // One coefficient by either form.
  static int16_t QuantisePortable(int32_t x, int32_t divisor);
  static int16_t QuantiseLanes(int32_t x, int32_t divisor);

  int32_t divisors[64] = {};
  bool mmx = true;

private:
  int16_t divisors16_[64] = {};
};

class QonBHJCoefReader {
public:
  // quant: the encoder's four tables (natural order), selected per component.
  QonBHJCoefReader(const QonBHJImageInfo& frame, const uint16_t (*quant)[64], QonBHJImageReader* source,
                   int32_t method);
  virtual ~QonBHJCoefReader() = default;
  // Computes block (blockX, blockY) of the component into out and returns
  // out; 0 or the source's status in *status.
  virtual const int16_t* GetBlock(int16_t* out, int32_t blockX, int32_t blockY, int32_t component,
                                  int16_t* status = nullptr);
  // (dh x 8) x (dv x 8) samples to one 8 x 8 block: averages truncated
  // toward zero, or the top-left sample of each group.
  static void Subsample(const int32_t* samples, int32_t dh, int32_t dv, int32_t method, int32_t* block);
  // The same from samples in rows of w.
  static void SubsampleRows(const int32_t* samples, int32_t w, int32_t dh, int32_t dv, int32_t method,
                            int32_t* block);

protected:
  QonBHJImageInfo frame_;
  QonBHJImageReader* source_;
  QonBHJFDCT fdct_[4];
  int32_t method_;
};

class QonBHJCoefReadBuffer : public QonBHJCoefReader {
public:
  // The block grid covers whole MCUs of geometry. The buffer is not filled
  // yet: call Fill, or StartBands and FillRow.
  QonBHJCoefReadBuffer(const QonBHJImageInfo& frame, const QonBHJMcuGeometry& geometry, const uint16_t (*quant)[64],
                       QonBHJImageReader* source, QonBHJPEGEncoder* encoder, int32_t method);
  ~QonBHJCoefReadBuffer() override;
  QonBHJCoefReadBuffer(const QonBHJCoefReadBuffer&) = delete;
  QonBHJCoefReadBuffer& operator=(const QonBHJCoefReadBuffer&) = delete;

  // Allocates and computes every block, counting the encoder's progress per
  // block.
  enum FillResult { kFilled = 0, kCancelled, kNoMemory, kSourceFailed };
  FillResult Fill();
  // The band form: memory for the blocks of one MCU row only. FillRow
  // computes MCU row `row` into it, the blocks in the order and with the
  // progress counts that Fill has for that row; Block then reaches that
  // row's blocks by their positions in the image. Rows go in order.
  FillResult StartBands();
  // done(context, mx) is called once the blocks of MCU mx of the row are
  // all computed: right after them in the MCU order, after the row in the
  // band order.
  typedef void (*McuDone)(void* context, int32_t mx);
  FillResult FillRow(int32_t row, McuDone done = nullptr, void* context = nullptr);
  // The source's status after kSourceFailed.
  int16_t SourceStatus() const { return sourceStatus_; }
  // The stored block (out unused).
  const int16_t* GetBlock(int16_t* out, int32_t blockX, int32_t blockY, int32_t component,
                          int16_t* status = nullptr) override;
  const int16_t* Block(int32_t blockX, int32_t blockY, int32_t component) const {
    return blocks_[component] + (int64_t{blocksPerRow_[component]} * (blockY - rowBase_[component]) + blockX) * 64;
  }
  int32_t BlocksPerRow(int32_t c) const { return blocksPerRow_[c]; }
  int32_t BlockRows(int32_t c) const { return blockRows_[c]; }
  int64_t TotalBlocks() const;

private:
  // Memory for rows block rows per MCU row of each component.
  FillResult Allocate(bool wholeImage);
  // Whether MCU areas can be read for all three components at once; sets
  // the MCU order up when they can.
  bool UseMcuOrder();
  FillResult FillRowByMcu(int32_t my, McuDone done = nullptr, void* context = nullptr);
  // Band i of `bands`, component by component.
  FillResult FillBand(int32_t i, int32_t bands);
  FillResult Compute(int16_t* dst, int32_t col, int32_t row, int32_t c);
  int16_t* Slot(int32_t blockX, int32_t blockY, int32_t c) {
    return blocks_[c] + (int64_t{blocksPerRow_[c]} * (blockY - rowBase_[c]) + blockX) * 64;
  }
  static constexpr int32_t kMcuSamples = 1024;

  QonBHJMcuGeometry geometry_;
  int32_t blocksPerRow_[4] = {};
  int32_t blockRows_[4] = {};
  int32_t rowBase_[4] = {};  // first block row held
  size_t bytes_[4] = {};
  int16_t* blocks_[4] = {};
  int32_t bands_ = 0;
  bool mcuOrder_ = false;
  // Both chroma components one 8 x 8 block an MCU, averaged from 16 x 16.
  bool chromaPairs_ = false;
  int32_t mcuWidth_ = 0, mcuHeight_ = 0;
  int32_t* planes_ = nullptr;
  QonBHJImageInfo sourceFrame_;
  QonBHJPEGEncoder* encoder_;
  int16_t sourceStatus_ = 0;
};

// The AVX2 forms of the encoder's kernels, on by default where the processor
// has AVX2; off gives the SSE2 forms. Returns the form now in use.
bool SetJpegEncodeAvx2(bool on);
bool GetJpegEncodeAvx2();

// The AAN scale factor s[k] = sqrt(2) cos(k pi / 16) (1 for k = 0), at
// single precision, k in 0..7; the older decoder's inverse DCT shares it.
double JpegAanScaleFactor(int32_t k);
