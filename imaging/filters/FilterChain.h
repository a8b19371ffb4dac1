// The filter chain drivers: one filter, one parameter class or a list of
// them run in place over a rectangle of a tiled image.
//
// FilterGammaContext::ApplyFilterToTccb negotiates a pixel format with the
// filter (the image's own; for a 32-bit image 64, then, colour only, 24 and
// 48; for a 64-bit image 32), feeds it lines read from a copy of the image
// and writes its output lines back, restoring what the selection mask does
// not select and blending through the blend mask; a point filter in the
// image's own format runs block by block in place. With widen, the run
// covers the filter's area of effect around the rectangle and only the
// rectangle changes. Progress comes in bands of 32 rows.
//
// Channel modes: 1 colour only (alpha kept), 2 alpha only, others all four.
// Masks are 32-bit images over the same coordinates; a mask byte 0 keeps
// the image's channel (for 64-bit images each mask byte selects a 16-bit
// sample, and blends weigh the 16-bit samples the same way).
//
// Each call runs on its own context: the chain functions build one over the
// shared read-only tables of the process-wide context, so chains may run on
// several threads at once (each over images the others do not write).
#pragma once

#include <cstdint>

#include "imaging/filters/FilterGammaContext.h"
#include "imaging/filters/QonFBase.h"

class QonFBaseParamClass;
class QonZList;

// Statuses of the drivers.
inline constexpr int16_t kChainNoAccessor = -31001;  // a line accessor of the image cannot be opened
inline constexpr int16_t kChainNoCopy = -10001;      // the image cannot be copied
inline constexpr int16_t kChainNoBuffer = -10003;    // a work buffer cannot be allocated
inline constexpr int16_t kChainNoLine = -10409;      // a line reader's accessor delivered no line

// Line readers over the context's line source (0, or kChainNoLine).
int16_t ReadLineCopy(void* context, void* buffer);
int16_t ReadLine32As64(void* context, void* buffer);
int16_t ReadLine32As48(void* context, void* buffer);
int16_t ReadLine32As24(void* context, void* buffer);
int16_t ReadLine64As32(void* context, void* buffer);

// 0 at once for a disabled class; else the class's filter with its block
// through ApplyFilterToTccb (no blend mask). 0xFFFF without a filter or
// block; the block's or the run's status.
int16_t ApplyFilterParamClass(QonZTccb* image, QonFBaseParamClass* paramClass, const QonZRect* rect,
                              void* callbackContext, FilterProgressCallback progress, int32_t channelMode,
                              QonZTccb* selectMask, uint8_t widen);
// Each class of the list in order; the first non-zero status stops the list.
int16_t ApplyFilterParamList(QonZTccb* image, QonZList* list, const QonZRect* rect, void* callbackContext,
                             FilterProgressCallback progress, int32_t channelMode, QonZTccb* selectMask,
                             uint8_t widen);

// The description of a run over rect of image: its position and size, the
// size of the image's valid rectangle, the format and the channel mode.
FilterRunDescription DescribeRun(QonZTccb* image, const QonZRect& rect, int32_t bitsPerPixel, uint8_t channelMode);

// The block walk of the in-place path: fn over each run of pixels of rect
// (one block, or one row of a block partly inside rect) with the masks of the
// same pixels (null: none) and a work buffer of a block's pixels; a lock of
// a block that fails, fn's failure or the progress callback's answer (after
// each block row, with the rows finished and rect) ends the walk with that
// status. kChainNoBuffer when the buffers cannot be allocated. fn runs under
// the image's lock, so that another thread's reader of the image never sees
// a block half done; it works on the pixels given and takes no other lock.
using PixelRunFunction = int16_t (*)(void* context, uint8_t* pixels, int32_t count, int32_t bytesPerPixel,
                                     const uint8_t* select, const uint8_t* blend, uint8_t* work);
int16_t ApplyToBlocksInPlace(QonZTccb* image, const QonZRect& rect, PixelRunFunction fn, void* fnContext,
                             void* callbackContext, FilterProgressCallback progress, QonZTccb* selectMask,
                             QonZTccb* blendMask);

// The mask steps on rows of 4- or 8-byte pixels (mask rows of 4 bytes).
// Channels whose mask byte is 0 take before's value.
void RestoreUnselected(uint8_t* row, const uint8_t* before, const uint8_t* mask, int32_t count,
                       int32_t bytesPerPixel);
// base becomes top blended over it: channel c with w = mask_c x mask_alpha
// / 255, alpha with w = mask_alpha, ((255 - w) base + w top) / 255.
void BlendPixelsByMask(const uint8_t* top, uint8_t* base, const uint8_t* mask, int32_t count, int32_t bytesPerPixel);
