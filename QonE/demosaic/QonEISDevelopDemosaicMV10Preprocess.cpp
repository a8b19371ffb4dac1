// MV10 pre-pass: the direction judgement of every site.
#include "QonE/demosaic/QonEISDevelopDemosaicMV10Preprocess.h"

#include "QonE/demosaic/QonEDirectionJudge.h"

// Turns each raw sample and its eight neighbours into one pixel holding the sample, its gap
// strength and two direction weights. DevelopLine reads rows table[-1] to table[1] and columns -1
// to width, which is why both margins are 1. No state is kept between lines.
int16_t QonEISDevelopDemosaicMV10Preprocess::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  return 0;
}

int16_t QonEISDevelopDemosaicMV10Preprocess::DevelopLine(_QONEMV10PPIXEL* output, const uint16_t* const* table,
                                                         int32_t width, int32_t phase, uint32_t* keep, int32_t,
                                                         int32_t) {
  const uint16_t *up = table[-1], *cur = table[0], *down = table[1];
  for (int32_t x = 0; x < width; ++x) {
    // These starting values reach the output unchanged where the phase is outside 0..3, since no
    // judge runs there.
    uint32_t diag = 128, gap = 0;
    int32_t hv = 128;
    const int32_t ph = QonEDevelopPhaseAt(phase, x);
    if (ph == 0 || ph == 3)
      hv = JudgeDirectionRB(&diag, &gap, cur[x], up[x], down[x], cur[x - 1], cur[x + 1], up[x - 1], up[x + 1],
                            down[x - 1], down[x + 1]);
    else if (ph == 1 || ph == 2)
      hv = JudgeDirectionG(&diag, &gap, cur[x], up[x], down[x], cur[x - 1], cur[x + 1], up[x - 1], up[x + 1],
                           down[x - 1], down[x + 1]);
    // The spare byte is written as 0 so that the line does not depend on
    // what its buffer held.
    output[x] = {cur[x], static_cast<uint8_t>(gap), static_cast<uint8_t>(hv), static_cast<uint8_t>(diag), 0};
    // Packs hv lowest, then gap, then diag, under a top byte of 0xFF; the neutral site gives
    // 0xFF800080. Unlike the casts above, nothing is masked here, so a value over 255 would spill
    // into the next byte.
    if (keep != nullptr) keep[x] = uint32_t(hv) | gap << 8 | diag << 16 | 0xFF000000u;
  }
  return 0;
}
