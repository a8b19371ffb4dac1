// The pixel kernels of the tile painter: free functions that move 32-bit
// pixels (bytes blue, green, red, alpha) from the blocks of a tiled image
// into the painter's band, unscaled or scaled, mixed by alpha or not,
// through a lookup table or not, and that rewrite the 32-bit work surface in
// the display's format.
//
// Each task is written once and instantiated per processor class with what
// that class fixes: the sampling (exact division or 16.16 steps), the alpha
// mixing, the row phase of the 16-bit ordered dither and the rounding of the
// error diffusion. Every kernel returns nonzero when its class's form works
// in the MMX registers (the caller then clears the MMX state), 0 otherwise.
// Sizes are pixel counts, row lengths bytes. A kernel with an empty
// destination, or asked for a part outside its block, does nothing.
//
// The kernels read the process-wide tables below, which the painter writes;
// only one kernel runs at a time, on the painting thread.
#pragma once

#include <cstdint>

class LookUpTableSet;

// Processor classes, in the order the painter tests them.
enum QonXKernelClass : int32_t {
  kKernelReference = 0,
  kKernelSse,
  kKernelP6Mmx,
  kKernelCmov,
  kKernel3DNow,
  kKernelAmdMmx,
  kKernelMmx,
  kKernelBasic,
  kKernelClassCount
};

// (width, height, source rows of width pixels, destination, destination row bytes)
using QonXCopyBlockFn = uint32_t (*)(int32_t, int32_t, const uint32_t*, uint8_t*, int32_t);
// (block width, block height, source, destination width, destination height,
//  destination, destination row bytes)
using QonXScaleBlockFn = uint32_t (*)(int32_t, int32_t, const uint32_t*, int32_t, int32_t, uint8_t*, int32_t);
// (first column, first row, width, height, block width, block height, source,
//  scaled width, scaled height, destination, destination row bytes)
using QonXScalePartFn = uint32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const uint32_t*, int32_t,
                                     int32_t, uint8_t*, int32_t);
// (width, height, 32-bit source, destination, source row bytes, destination
//  row bytes); source and destination may be the same rows (converted in
//  place, left to right).
using QonXWorkToDisplayFn = uint32_t (*)(int32_t, int32_t, const uint8_t*, uint8_t*, int32_t, int32_t);

struct QonXKernelTable {
  QonXCopyBlockFn copyBlock = nullptr;
  QonXScaleBlockFn scaleBlock = nullptr;
  QonXScaleBlockFn blendScaleBlock = nullptr;
  QonXScalePartFn scaleBlockPart = nullptr;
  QonXScalePartFn blendScaleBlockPart = nullptr;
  QonXScalePartFn convertSource = nullptr;
  QonXWorkToDisplayFn workToDisplay = nullptr;
  QonXScalePartFn lookUp[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};  // kinds 1 to 5
};

// Columns of the error row of the 8-bit error diffusion; wider rows are
// converted in pieces of this many columns, each starting without error.
constexpr int32_t kErrorRowColumns = 1024;

// The tables the kernels share. Written by the painter's set-up, its source
// converter choice and its blits; read by the kernels.
struct QonXDispTables {
  uint8_t palette[256][4] = {};   // blue, green, red, 0; entries 240-255 black
  uint8_t blueIndex[256] = {};    // the three sum to a palette index
  uint8_t greenIndex[256] = {};
  uint8_t redIndex[256] = {};
  alignas(16) uint8_t dither2x2[16] = {};
  uint8_t threshold[16][8] = {};  // position-major: [position][level]
  uint8_t product[64][64] = {};   // (i * n) >> 4
  int32_t ditherOriginX = 0;
  int32_t ditherOriginY = 0;
  uint32_t lookUpKind = 0;
  const uint8_t* lookUpChannel[3] = {nullptr, nullptr, nullptr};  // 65536 bytes each
  const uint32_t* lookUpWeights = nullptr;                        // 256 weights
  int16_t errorRow[kErrorRowColumns][4] = {};
};

QonXDispTables& QonXGetDispTables();

// The dither, threshold and product tables (the same on every call; the
// 15-bit generator is left alone).
void QonXFillDitherTables();

// Debug builds check that every painting call comes from one thread (the
// first that painted); the shared tables take no lock.
void QonXAssertPaintThread();

// The class of a capability word (GetCpuFeatures' layout).
QonXKernelClass QonXKernelClassOf(uint32_t capabilityWord);

// The table a class gets for a display mode word (bits 0-14 the depth code,
// bit 15 the dither flag) with or without the 32-bit work surface.
// ConvertSource is left null.
QonXKernelTable QonXKernelsFor(QonXKernelClass cls, uint32_t mode, bool workSurface);

// The kernel that does nothing and returns 1 (the table's first
// WorkToDisplay), and the one that returns 0.
uint32_t QonXWorkToDisplayNone1(int32_t, int32_t, const uint8_t*, uint8_t*, int32_t, int32_t);

// The painter's process-wide copy of the lookup table of the image being
// converted by the generic kernel.
LookUpTableSet& QonXGetLookUpCopy();

// The generic lookup kernel: samples like ScaleBlockPart (16.16) and
// composites each sampled source row over the 32-bit band row through the
// painter's process-wide copy of a lookup table.
uint32_t QonXGenericLookUpKernel(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const uint32_t*, int32_t,
                                 int32_t, uint8_t*, int32_t);
