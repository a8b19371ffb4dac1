// Whole images between files and tiled images of the default section. The
// extension chooses the way: ".qif" through the tile stream file, ".rgb"/
// ".qpr" and the sensor dumps through TccbRawDumps.h, every other file
// through the host's image reader and writer prototypes (cloned per call).
// Saves write a temporary file created exclusively and rename it over the
// target, so a failed save leaves the old file as it was.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class QonZImageFileIOLayerInfo;
class QonZProgress;
class QonZTccb;

constexpr int16_t kTccbFileNoLineAccess = -10409;  // 0xD757

// Fills tccb from the file. maxWidth and maxHeight (both > 0) choose the last
// layer that fits, a quarter-turned image fitting either way; the image is
// stored upright. 0, kTccbFileNoDecoder, kTccbFileNoLineAccess, 1 on cancel,
// or a reader status.
int16_t LoadImageFileIntoTccb(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha,
                              int32_t maxWidth, int32_t maxHeight, QonZProgress* progress);
// A new image of the default section, or null (nothing is left behind).
QonZTccb* LoadImageFileAsTccb(const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t bytesPerPixel,
                              const void* pattern, int32_t patternLength, uint32_t id, const char* tccbName,
                              int32_t maxWidth, int32_t maxHeight, QonZProgress* progress);
// Where the file's pixels would lie, without reading them.
int16_t GetImageFileRect(QonZRect* out, const char* name);
// Writes the image's valid rectangle. parameters (or null) are copied into
// the writer's layer information; for ".qif" its block 2 is the JPEG quality.
// ".q0" targets are pairs with a ".fal" companion; a ".fal" target is one
// file. 0, kTccbFileNoEncoder, kTccbFileNoLineAccess, kTccbFileRenameFailed,
// 1 on cancel, or a writer status.
int16_t SaveTccbImageFile(QonZTccb* tccb, const char* name, QonZImageFileIOLayerInfo* parameters, int32_t encoding,
                          QonZProgress* progress);
// The preview image of one of the program's own container files: the last
// of a ".bhf"/".qhf", the first of the others; null otherwise. One caller
// at a time.
QonZTccb* LoadPreviewTccb(const char* name);

// rect turned about (centreX, centreY) by 0, 90, 180 or 270 degrees;
// (0, 0, 0, 0) for any other angle.
QonZRect RotateRectQuarterTurns(const QonZRect& rect, int32_t centreX, int32_t centreY, int32_t angle);

// Area transform from srcRect of src into dstRect of dst by angle degrees.
using TccbRotateAreaHook = int16_t (*)(QonZTccb* src, const QonZRect& srcRect, QonZTccb* dst,
                                       const QonZRect& dstRect, double angle, int32_t flag);
// Installs the image elements' transform (null: the built-in one).
void SetTccbRotateAreaHook(TccbRotateAreaHook hook);
// The installed transform, else the built-in quarter turn: line k of dstRect
// is source column srcRect.right - 1 - k read top to bottom; other angles or
// unequal sizes give -1.
int16_t RotateTccbArea(QonZTccb* src, const QonZRect& srcRect, QonZTccb* dst, const QonZRect& dstRect,
                       double angle, int32_t flag);
