// A general N x N convolution over 16-bit pixels (48 or 64 bits per pixel),
// N from 3 to 63, with a divisor, a gain and an offset, an alpha-weighted
// form and an alpha-only form. The sharpening and skin filters derive from it
// and fill its parameter block.
//
// The sum is computed incrementally along each line: in full for pixel 0,
// then updated with the kernel's column differences. Kernels of 5 x 5 or
// more whose differences have at most 252 non-zero entries walk a list of
// them, and when each of their +1, -1 and other entries fit in 252 as well,
// the +1 and -1 entries become plain additions and subtractions. Every path
// gives the same values. Horizontal edges repeat the edge column; vertical
// edges are those of the line window.
//
// The division is a multiplication by the divisor's 31-bit reciprocal
// (2^31 / divisor truncated, 2^31 - 1 for 1), so an exact quotient comes out
// one lower: the default identity kernel turns 4087 into 4086. Products are
// formed wide enough never to overflow. A divisor below 1 counts as 1; in
// the alpha-weighted sums a gain of 0, or a normaliser of 0, makes the pixel
// the centre line's pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "codecs/raw/cpu/QonZCpuFeatures.h"
#include "imaging/filters/QonFBuffer.h"

// The parameter block: 4034 words.
struct NxNParam {
  int32_t kernelSize;         // N, clamped to 3 .. maxKernelSize when used (3)
  int32_t kernel[63 * 63];    // row r, column c at 63 r + c (identity 3 x 3)
  int32_t divisor;            // (1)
  int32_t offset;             // added after the division (0)
  int32_t maxKernelSize;      // clamped to 3 .. 63 (21)
  int32_t gain;               // multiplies the sum before the division (1)
  uint8_t alphaMode;          // alpha-only runs: 0 replace, 1 the smaller, 2 the larger (0)
  uint8_t reservedBytes[3];
  int32_t reserved[59];
};
static_assert(sizeof(NxNParam) == 4034 * 4);

class QonFNxN : public QonFBuffer {
public:
  static constexpr uint32_t kParamSize = sizeof(NxNParam);
  static constexpr int32_t kMaxListEntries = 252;
  // From this divisor on, the alpha-weighted colours are divided in double
  // precision.
  static constexpr int32_t kDoubleDivisor = 513;

  QonFNxN();
  ~QonFNxN() override;

  // {0, 16136}; the shared tables and the processor's capabilities.
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // The format check, the block taken over (null: the defaults), the sizes
  // clamped (and stored back into the copy), the kernel prepared, the window
  // of N lines set up. out (when given) gets the same geometry.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override;
  // 48 and 64 bits, else kFilterBadFormat.
  int16_t CheckBitsPerPixel(int32_t bits) override;
  // {-h, -h, N - h, N - h} for the clamped N of params (null: 3).
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;
  // The column differences, the lists and the divisor record.
  virtual void PrepareKernel();

  const NxNParam& GetParam() const { return param_; }
  bool UsesSparseList() const { return sparseFlag_ != 0; }
  bool UsesUnitLists() const { return unitFlag_ != 0; }
  int32_t GetReciprocal() const { return divisor_.GetReciprocal(); }
  int32_t GetKernelSide() const { return param_.kernelSize; }
  // The processor's feature word as Init found it (the kernels are plain
  // code and give the same values on every processor).
  uint32_t GetCpuFeatureWord() const { return cpuFeatures_; }

  // One entry of the column differences: column k (0 .. N), row r, value.
  struct Entry {
    int32_t col;
    int32_t row;
    int64_t value;
  };
  // An entry resolved for one line: the sample of pixel x is p[x x channels].
  struct Tap {
    const uint16_t* p;
    int64_t value;
  };

  // The radius of a disc kernel: radiusFactor x the image's longer side /
  // 16384, 1 at the least.
  static double DiscRadius(int32_t radiusFactor, int32_t imageWidth, int32_t imageHeight);
  // The odd side of a disc kernel spanning span: trunc(span + 1) made odd, 3
  // at the least and maxKernelSize (made odd) at the most.
  static int32_t DiscKernelSide(double span, int32_t maxKernelSize);

protected:
  // Takes over a kernel block (sizes clamped and stored back) and prepares
  // it, for filters that run their own lines over the kernel.
  void TakeKernel(const NxNParam& p);
  // Every non-zero column difference, row by row, column by column.
  const std::vector<Entry>& GetDifferences() const { return all_; }

private:
  void ClampSizes(NxNParam* p) const;
  bool PreparePaddedLines();
  void RefreshPadded(int32_t bufferIndex);

  NxNParam param_{};
  FilterRunDescription desc_{};
  int64_t diff_[63][64] = {};
  std::vector<Entry> all_;  // every non-zero difference
  Entry sparse_[kMaxListEntries] = {};
  int32_t sparseCount_ = 0;
  uint8_t sparseFlag_ = 0;
  Entry plus_[kMaxListEntries] = {};
  Entry minus_[kMaxListEntries] = {};
  Entry other_[kMaxListEntries] = {};
  int32_t plusCount_ = 0;
  int32_t minusCount_ = 0;
  int32_t otherCount_ = 0;
  uint8_t unitFlag_ = 0;
  QonZDivisorReciprocal divisor_;
  // Sums of alpha-weighted colours that could pass 64 bits take 128.
  bool wideSums_ = false;
  uint32_t cpuFeatures_ = 0;
  // Each window line widened by the repeated edge columns.
  int32_t pad_ = 0;
  QonZBuffer<uint16_t> padded_[kMaxWindow];
  int64_t kernelSum_ = 0;
  std::vector<Tap> taps_;
  std::vector<Tap> otherTaps_;
  std::vector<const uint16_t*> plusTaps_;
  std::vector<const uint16_t*> minusTaps_;
};
