// Painting into tiled images and conversions between them and other pixel
// holders: fills, frames and lines, the scan converter of areas, copies from
// packed bitmaps, packing into RGB buffers, flips, 64-to-32-bit conversion,
// colour replacement and comparison. Pixels are 4 bytes B, G, R, alpha
// unless a function says otherwise.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZTccbConvert.h"

class QonZArea;
class QonZDIB;
class QonZProgress;
class QonZScaleOffset;
class QonZTccb;

constexpr int16_t kTccbPaintNot4Bytes = -10402;
constexpr int16_t kTccbPaintNoAccess = -10409;


int16_t TccbFillRect(QonZTccb* t, const QonZRect& r, const void* pixel);
int16_t TccbFillHLine(QonZTccb* t, const QonZPoint& p, int32_t length, const void* pixel);
int16_t TccbFillVLine(QonZTccb* t, const QonZPoint& p, int32_t length, const void* pixel);
// Raised or sunk frame: bottom and right in the second pixel, then top and
// left in the first.
int16_t TccbFrameRect(QonZTccb* t, const QonZRect& r, const void* first, const void* second);
// Sets the from point and every step towards the to point, which is not set.
int16_t TccbDrawLine(QonZTccb* t, const QonZPoint& from, const QonZPoint& to, const void* pixel);

// Scan-converts an area into a 4-byte image: colour to bytes 0-2 and
// opacity to byte 3 of every painted pixel (set, not blended). placement
// maps destination pixels to area coordinates. inside clear paints the
// complement within the clip (or the valid rectangle).
int16_t PaintAreaToTccb(QonZTccb* t, QonZArea* area, const QonZScaleOffset* placement, const uint8_t* colour,
                        const uint8_t* opacity, const QonZRect* clip, bool inside, QonZProgress* progress,
                        uint8_t optimizeMode);

int16_t DibToTccb(const QonZDIB& dib, QonZTccb* t, bool useAlpha);
// Packs the rectangle (default: the valid one) as R, G, B bytes (4-byte
// image) or 16-bit R, G, B words (8-byte image), rows top to bottom. A row
// that cannot be read is cleared and the status is then -10409.
int16_t TccbToRgbBuffer(QonZTccb* t, QonZBuffer<uint8_t>* buffer, const QonZRect* rect);
int16_t TccbFlipHorizontal(QonZTccb* t, const QonZRect* rect);
int16_t TccbFlipVertical(QonZTccb* t, const QonZRect* rect);
int16_t TccbConvert64To32(QonZTccb* dest32, QonZTccb* source64, const QonZRect& rect,
                          QonZTccbConvert64to32* converter, QonZRect* outRect);
int16_t TccbReplaceColor(QonZTccb* t, const void* from, const void* to, const QonZRect* rect);
// Deviation is the root of the mean squared difference over the differing
// pixels, 0 when none differ.
int16_t TccbCompare(QonZTccb* a, QonZTccb* b, int64_t* count, int64_t* equalCount, double* deviation,
                    int32_t channelMax[4], QonZRect* bounds, const QonZRect* rect, const QonZPoint* offset);
