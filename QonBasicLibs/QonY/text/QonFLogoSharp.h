// A neighbourhood filter whose kernel is a disc, for glyph masks: with its
// defaults a negative disc around a weighted centre (sharpening), with the
// metallic settings (positive disc, centre divisor -1, no row thinning,
// largest size 63) the disc mean, which turns a binary mask into a smooth
// height field. The radius follows the larger of the two cell sizes that
// the run description carries in its image width and height fields:
// d = max(cell width, cell height) * size / 16384, at least 1, and the
// kernel side is 2d + 1 made odd, 3 .. largest size.
//
// Lines are three 16-bit channels per pixel (48 bits); only the first
// channel is computed and written: the sum of weights times samples (edge
// pixels and lines repeat) divided by the divisor, truncated toward zero,
// plus the kernel's offset, held to 0 .. 65535. Three evaluations give the
// same values: the full one updates a running sum with every column
// difference of the kernel, the difference list only with the non-zero
// ones, the sparse one with separate lists of +1, -1 and other entries.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/filters/QonFNxN.h"

// 256 bytes.
struct LogoSharpParam {
  int32_t size;              // s (96)
  int32_t centreDivisor;     // negative: centre weight 1; 0 keeps the current kernel (85)
  uint8_t negative;          // 0 positive disc, otherwise negative (1)
  uint8_t thinPositive;      // every even row left out of a positive disc (1)
  uint8_t thinNegative;      // the same for a negative disc (0)
  uint8_t reserved0;
  int32_t thinPositiveFrom;  // kernel side from which thinPositive applies (7)
  int32_t thinNegativeFrom;  // (7)
  int32_t largestSize;       // held to 3 .. 63 (21)
  uint8_t reserved[232];
};
static_assert(sizeof(LogoSharpParam) == 256);

class QonFLogoNxN : public QonFNxN {};

class QonFLogoSharp : public QonFLogoNxN {
public:
  enum class Evaluation { kAuto, kFull, kList, kSparse };

  QonFLogoSharp() = default;
  ~QonFLogoSharp() override = default;

  // {0, 256}, then the base's tables.
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // The block (null: the defaults) becomes the filter's own; the disc is
  // built from it and the run's cell sizes and handed to the base, which
  // sets up the line window. A centre divisor of 0 or a size below 2 keeps
  // the base's current kernel.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override;
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;

  // The disc of a block for the cell sizes (p's largest size is held to
  // 3 .. 63 in place). False when the block keeps the current kernel.
  static bool BuildKernel(LogoSharpParam* p, int32_t cellWidth, int32_t cellHeight, NxNParam* kernel);
  // The kernel side the block gives for the cell sizes.
  static int32_t KernelSide(const LogoSharpParam& p, int32_t cellWidth, int32_t cellHeight);

  // kAuto: sparse on a processor with the SSE bit and a side of 5 or more,
  // else the difference list when the base found it short enough, else the
  // full form. The others force a form.
  void ForceEvaluation(Evaluation e) { forced_ = e; }
  // The form the last line ran.
  Evaluation GetLastEvaluation() const { return last_; }
  const LogoSharpParam& GetLogoParam() const { return own_; }

private:
  struct Tap {
    int32_t row;
    int32_t offset;  // into the padded line, relative to pixel x
    int64_t value;
  };
  void PrepareTaps();
  bool RefreshPadded(const uint8_t* line);
  int64_t FullSum(const uint16_t* const* rows) const;

  LogoSharpParam own_{};
  Evaluation forced_ = Evaluation::kAuto;
  Evaluation last_ = Evaluation::kAuto;
  bool sparseChosen_ = false;
  int32_t side_ = 3;
  int32_t pad_ = 0;
  int64_t divisor_ = 1;
  int64_t offset_ = 0;
  std::vector<int32_t> weights_;  // side x side
  std::vector<Tap> dense_;        // every column difference, zeros too
  std::vector<Tap> list_;         // the non-zero ones
  std::vector<Tap> plus_, minus_, other_;
  // The first channel of each line buffer, widened by pad_ repeated edge
  // samples on both sides.
  std::vector<std::vector<uint16_t>> padded_;
  bool firstLine_ = true;
};
