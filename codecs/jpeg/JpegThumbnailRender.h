// The two renderers the thumbnail encoder needs of the image layers above
// the codec: a zoom of a tiled image into a rectangle of another, and a
// rotation. Those layers install their own at start-up; until they do, plain
// built-in ones serve: an area-average reduction and quarter turns.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

// Status of a renderer given an image that is not 4 bytes per pixel.
constexpr int16_t QON_JPEG_RENDER_PIXEL_SIZE = int16_t(55134);

// Renders source through the transform into the destination rectangle of
// destination, resampled; 0 on success.
using JpegZoomRenderer = int16_t (*)(QonZTccb* source, QonZTccb* destination, const QonZScaleOffset& transform,
                                     const QonZRect& destinationRect);
// Renders source turned by the angle (degrees, counter-clockwise as seen)
// into the destination rectangle of destination; non-zero on success.
using JpegRotateRenderer = uint8_t (*)(QonZTccb* source, QonZTccb* destination, const QonZRect& destinationRect,
                                       double angle);

// Installs the renderers; null puts the built-in one back. Meant for
// start-up, before thumbnails are encoded.
void SetJpegThumbnailRenderers(JpegZoomRenderer zoom, JpegRotateRenderer rotate);
JpegZoomRenderer GetJpegZoomRenderer();
JpegRotateRenderer GetJpegRotateRenderer();

// The built-in renderers. The zoom averages the source pixels each
// destination pixel covers (reduction only: a scale above 1 is refused with
// -1). The rotation takes multiples of 90 degrees only.
int16_t JpegZoomByAreaAverage(QonZTccb* source, QonZTccb* destination, const QonZScaleOffset& transform,
                              const QonZRect& destinationRect);
uint8_t JpegRotateQuarterTurns(QonZTccb* source, QonZTccb* destination, const QonZRect& destinationRect,
                               double angle);
