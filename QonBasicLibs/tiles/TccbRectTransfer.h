// Moving a rectangle of pixels from one tiled image into another: a block
// against block copy, a transfer through a placement (nearest-neighbour
// resampling), and composites of the source over the destination by its
// alpha. Pixels are 4-byte BGRA (alpha in byte 3).
//
// Compositing modes: 0 copy; 1 colour blend by the source alpha, the
// destination alpha kept (a plain copy at a placement scale other than 1);
// 2 over with both alphas; 3 mask: where the source alpha is below 255 the
// destination alpha is scaled by it, colours kept.
//
// Statuses: 0; -10402 pixels other than 4 bytes; -10409 a line accessor that
// cannot be opened or a line that cannot be read; the line writer's status;
// 0xFFFF a compositing mode outside 0..2 at scale 1. No lock of their own:
// block locks and line accessors serialise each block.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

class LookUpTableSet;
class QonZScaleOffset;
class QonZTccb;

constexpr int16_t QON_TCCB_TRANSFER_PIXEL_SIZE = -10402;
constexpr int16_t QON_TCCB_TRANSFER_LINE = -10409;

// Block column and row of a pixel, rounding towards minus infinity.
int32_t TccbBlockColumnOf(const QonZTccb* tccb, int32_t x);
int32_t TccbBlockRowOf(const QonZTccb* tccb, int32_t y);

// A blend kernel: width x height pixels of the source (row skip in bytes)
// over the destination (row skip in bytes); the destination alpha is kept.
// Answers whether it used the 64-bit SIMD registers.
using TccbBlendKernel = bool (*)(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                                 int32_t height, int32_t destinationSkip);
// Per colour byte ceil((a s + (255 - a) d) / 255) through the product and
// ceiling tables.
bool TccbBlendKernelTable(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                          int32_t height, int32_t destinationSkip);
// (d (8388735 - 32897 a) + 32897 a s) >> 23, with a = 255 copying and a = 0
// leaving the pixel (the same bytes as the rule).
bool TccbBlendKernelMultiply(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                             int32_t height, int32_t destinationSkip);
// (a s + (255 - a) d) >> 8 in 16-bit lanes, two pixels at a time; answers
// true. Written portably: the compiler maps the lanes onto the processor's
// vector registers.
bool TccbBlendKernelSimd(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                         int32_t height, int32_t destinationSkip);
// The kernel for a processor description word (platform/CpuFeatures.h):
// the SIMD kernel when simdFlag is clear and the word has the 64-bit SIMD
// bit, else the multiply kernel for vendor 1 with class 4, else the table.
TccbBlendKernel ChooseTccbBlendKernel(uint32_t cpuWord, bool simdFlag);

// The clipped copies of CopyPixelRect32 with a blend: without a kernel the
// multiply rule per pixel, else the kernel once over the clipped rectangle.
void BlendPixelRect32(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, uint32_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX,
                      int32_t dstY, TccbBlendKernel kernel);

// out = a & b and true when the intersection has a width and a height of at
// least 0 (touching counts); else (0, 0, 0, 0) and false.
bool IntersectRectOrEmpty(QonZRect* out, const QonZRect& a, const QonZRect& b);

// Copies the source rectangle so that its top-left lands on the point, block
// against block (through a copy when both are one image and the areas meet),
// and widens the destination's valid rectangle.
int16_t TccbCopyRect(QonZTccb* source, const QonZRect& rect, QonZTccb* destination, const QonZPoint& point);
// Mode 0 the copy, 1 the colour blend, 2 TccbOverRect; others 0xFFFF.
int16_t TccbTransferAtPoint(QonZTccb* source, const QonZRect& rect, QonZTccb* destination, const QonZPoint& point,
                            int32_t mode, bool simdFlag);
// The source laid over the destination with both alphas, line by line.
int16_t TccbOverRect(QonZTccb* source, const QonZRect& rect, QonZTccb* destination, const QonZPoint& point);
// Fills the destination rectangle from the source through the placement
// (source to destination; null: the identity): by blocks at scale 1 for
// modes 0-2, else by nearest-neighbour resampling in 16.16 fixed point.
int16_t TccbTransferRect(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                         const QonZScaleOffset* placement, int32_t mode, bool simdFlag);
// TccbTransferRect, except that modes 1 and 2 with a lookup table write each
// resampled line through the table's run transfer.
int16_t TccbTransferRectZoomed(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                               const QonZScaleOffset* placement, int32_t mode, bool simdFlag,
                               const LookUpTableSet* table);
