// The back end's per-pixel colour step on a working line, in place: an
// optional 3 x 3 fixed-point matrix, an optional highlight step that brings
// channels above a limit back under it while keeping the pixel's hue and
// total, and a lookup in per-channel output tables, either plain or at
// sixteen times the resolution with a 4 x 4 ordered dither.
//
// What the kernels read of the colour-conversion block (built on demand):
// - matrix M: fixedBackEndMatrix, the block's scaled matrix (gains and
//   colour matrix) followed by its output matrix as one matrix, scaled by
//   1024; the caller's matrix flag is the block's GetBackEndMatrixFlag().
//   The block's curve set 2, which the double-precision chain runs between
//   those two matrices, has no place in this path.
// - table scale s = fineTableFactor (1 or 16), output tables T =
//   outputTables (N entries), dithered tables U = fineOutputTables
//   (16 (N + 1) entries), pre-scale f = fineStep, post-scale g =
//   fineCountPerStep.
// - luminance factor P, hue factor S and highlight limit L0 =
//   stageValues[0], [1], [2] (defaults -1, -1, 0x7FFFFFFF; 256 = 1.0): a
//   negative P switches the highlight step off.
// - the output level of the dithered tables = outputMaximum.
#pragma once

#include <cstdint>

class QonZColorConversionBlock;

// Three 16-bit values a pixel. firstSample is not used; row selects the
// dither row. 0, or 0xFFFF when the block's tables cannot be built (or its
// table scale is neither 1 nor 16).
int16_t ApplyBackEndConversionLine48(QonZColorConversionBlock* block, uint16_t* line, int32_t count,
                                     uint16_t firstSample, uint8_t matrixFlag, int32_t row);
// Four 16-bit values a pixel; the fourth stays as it is.
int16_t ApplyBackEndConversionLine64(QonZColorConversionBlock* block, uint16_t* line, int32_t count,
                                     uint16_t firstSample, uint8_t matrixFlag, int32_t row);

// The 4 x 4 ordered dither, row by row.
extern const uint8_t kBackEndDither[16];
