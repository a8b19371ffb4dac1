// Clipped copies of a pixel rectangle between two row-major pixel buffers
// (rows without gaps). Used by the tiled image between callers' buffers and
// its blocks, and by the drawing layer's block transfers above it. No state,
// no lock.
#pragma once

#include <cstdint>

// Copies (left, top, right, bottom) of src (srcWidth x srcHeight pixels) to
// (dstX, dstY) of dst. The rectangle is first cut to the source, and the cut
// rectangle's top-left corner goes to (dstX, dstY). The copy is then cut at
// every edge of the destination; where the destination position is negative,
// the source start moves along with the cut, so the pixels that remain land
// where they would without it. Nothing happens for an empty result.
void CopyPixelRect32(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, uint32_t* dst, int32_t dstWidth, int32_t dstHeight,
                     int32_t dstX, int32_t dstY);
// The same for 8-byte pixels.
void CopyPixelRect64(const uint64_t* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, uint64_t* dst, int32_t dstWidth, int32_t dstHeight,
                     int32_t dstX, int32_t dstY);
