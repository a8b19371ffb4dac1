// The browser's thumbnail image functions: line sources pulled into new
// tiled images (4 bytes a pixel, white before lines are written) for
// display, with or without resampling; a thumbnail maker that prefers the
// file's embedded thumbnail; quarter turns of a tiled image; and small
// utilities. The pulls sleep after a line while the user works the mouse
// or the keyboard, so a worker thread does not make the interface sluggish.
#pragma once

#include <cstdint>
#include <string>

#include "platform/BitmapInfo.h"

namespace plat {
class DeviceContext;
}
class QonBGIORAccess;
class QonBMDeviceAccess;
class QonNGIOR;
class QonZTccb;
struct QonZRect;

// The thumbnail of a file no larger than the maximum size. state (null: 0)
// 0 tries the embedded thumbnail first (and becomes 1 when there is none);
// 2 resamples; 3 (also set when the image is smaller than the fit) keeps
// the image's own size. Null on failure.
QonZTccb* MakeThumbnailTccb(const std::string& name, int32_t maxWidth, int32_t maxHeight, int32_t* state,
                            QonBGIORAccess* readers, QonBMDeviceAccess* devices, int32_t sleepMs);
// The source's lines in a new tiled image of the rectangle's size: through
// the zoom when resample is set, else copied (same size) or decimated by
// nearest neighbour (source pixel i to column i (w - 1) / (sw - 1)); the
// fourth byte 0x7F. A source one pixel wide or high repeats its only column
// or line.
QonZTccb* PullSourceToTccb(QonNGIOR* source, const QonZRect& rect, bool resample, int32_t sleepMs);
// The source fitted into the maximum size through the zoom in the mode
// (both maxima positive), else at its own size; 24-bit lines get the fourth
// byte 0xFF, 32-bit lines stay as they are.
QonZTccb* RenderSourceToTccb(QonNGIOR* source, int32_t maxWidth, int32_t maxHeight, int32_t zoomMode);
// Turns the source by 90 (clockwise), 180 or 270 degrees into the
// destination, the angle first brought into 0..360; 1 when done, 0 when
// refused (any other angle) or cancelled (cancel answering nonzero for a
// row).
using QonNRotateCancel = int32_t (*)(void* context, int32_t row);
int32_t RotateTccb(int32_t angle, QonZTccb* source, QonZTccb* destination, QonNRotateCancel cancel, void* context);
void FillBitmapInfoHeader(plat::BitmapInfoHeader* header, int32_t width, int32_t height, uint16_t planes,
                          uint16_t bitCount, uint32_t compression, uint32_t imageSize, int32_t xPelsPerMeter,
                          int32_t yPelsPerMeter, uint32_t colorsUsed, uint32_t colorsImportant);
// The width in pixels of the text drawn in a font like the context's
// current one but height pixels high (the classic rule: negative for the
// em size), of normal weight and proof quality, with the face; the
// context's font is selected back. 0 without a context or a font.
int32_t GetMenuTextExtent(plat::DeviceContext* dc, const std::string& text, int32_t height,
                          const std::string& faceName);
// Free bytes of the disk of the root, 0xFFFFFFFF from 4 GB on, 0 when it
// cannot be asked.
uint32_t GetDiskFreeBytes(const std::string& root);
// The disk query GetDiskFreeBytes asks (null: the platform's).
using QonNDiskFreeQuery = bool (*)(const char* path, uint64_t* bytes);
void SetDiskFreeQuery(QonNDiskFreeQuery query);
// A new UTF-16 copy of the system code page's text (delete[] it) and its
// length in characters with the terminator; null for a null length pointer
// or text that does not convert.
char16_t* WideFromMultiByte(const char* text, int32_t* length);
// 0 when the first 208 bytes are equal, else -1 or 1 by the first
// differing byte (unsigned).
int32_t CompareBlocks(const void* a, const void* b);
