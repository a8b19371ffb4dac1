// The direction stage of the MV0 demosaic: 48-bit mosaic lines in,
// DirectionPixel lines out. Every site of columns 2 .. W - 3 is judged by
// the flat-aware judgements (rows beyond the frame mirrored to the same
// colour phase); a flat site gets its two missing colours from the
// neighbour means and flag 1, any other keeps its samples with flag 0 and
// its codes. Columns 0, 1, W - 2 and W - 1 are flat with codes 128 and
// colours from their vertical neighbours (and the next column inward).
// Lines narrower than 2 pixels pass their samples with flag 1, codes 128.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/QonFDevelopMV0Workers.h"
#include "imaging/filters/QonFBuffer.h"

struct DirectionPixel;

class QonFDevelopMV0_DIR : public QonFBuffer {
public:
  static constexpr int32_t kDefaultStrength = 150;

  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Strength 150 into the 4-byte block.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused for a set refusal byte, kFilterBadFormat for anything
  // but 48 bits per pixel; the strength from the block (150 without one);
  // a window of 5 lines, or on lines of at least kThreadedWidth pixels
  // (and more than one processor) batches of kBatchLines lines made a batch
  // ahead on a pool of threads (each line as the kernel makes it).
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  int32_t GetStrength() const { return strength_; }

  static constexpr int32_t kThreadedWidth = 256, kBatchLines = 15;

  // The line kernel: row y of width w from the five rows y-2 .. y+2 (48-bit,
  // already mirrored), with the flat strength.
  static int16_t JudgeDirectionLineMV0(int32_t y, DirectionPixel* out, const uint16_t* const rows[5], int32_t w,
                                       int32_t strength);

private:
  // The five rows of line y, mirrored, from the window of n lines about
  // line wy.
  void RowsOf(uint8_t* const* win, int32_t n, int32_t wy, int32_t y, const uint16_t* rows[5]) const;

  int32_t strength_ = kDefaultStrength;
  int32_t line_ = 0;
  bool batched_ = false;
  QonFDevelopMV0Batches batches_;
};
