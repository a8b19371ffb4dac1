// The direction stage in front of the directional colour-difference and
// bilinear demosaics: 48-bit mosaic lines in, DirectionPixel lines out.
// Every site but those of column 0 is judged from its eight neighbours
// (rows beyond the frame mirrored to the same colour phase; the last
// column reads column W - 2 for its missing right neighbour); the three
// samples pass unchanged, the flat flag and marks are 0. Lines narrower
// than 3 pixels carry codes 128 and gap 0 without a judgement.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/QonFDevelopRDWorkers.h"
#include "imaging/filters/QonFBuffer.h"

struct DirectionPixel;

class QonFDevelopRD_DIR : public QonFBuffer {
public:
  static constexpr int32_t kParamBytes = 257;

  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Clears the 257-byte block (none of it is read).
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused for a set refusal byte, kFilterBadFormat for anything
  // but 48 bits per pixel; kFilterNoMemory without work lines. Lines are
  // judged in batches (on several threads for wide lines); a line is
  // handed out once the two rows below it have been read.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // The line kernel: row y of width w from the five rows y-2 .. y+2 (48-bit).
  static int16_t JudgeDirectionLineRD(int32_t y, DirectionPixel* out, const uint16_t* const rows[5], int32_t w);

  static constexpr int32_t kBatch = 64;

private:
  int32_t line_ = 0;
  int32_t batchStart_ = 0, batchEnd_ = 0, threads_ = 1;
  int16_t pending_ = 0;  // a failed read not yet answered
  QonFDevelopRDRows rows_;
  std::unique_ptr<DirectionPixel[]> batch_;
};

// The row (or column) that stands in for index i of a frame of n: beyond
// an edge the index two steps inward (keeping the colour phase), clamped
// to the frame when that is too small.
inline int32_t DevelopMirror2(int32_t i, int32_t n) {
  if (i < 0) i += 2;
  if (i >= n) i -= 2;
  return i < 0 ? 0 : i >= n ? n - 1 : i;
}
