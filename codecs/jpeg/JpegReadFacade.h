// Reading JPEG data held in a storage: decoding into a tiled image of 4
// bytes per pixel, the image size, the embedded thumbnail (Exif IFD 1, then
// the JFIF extension) and the cutting of dark letterbox bands.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

// 0 when the YCbCr image was decoded whole and cleanly, 0xFFFF otherwise
// (the rows decoded before a failure stay in the image). dcOnly decodes one
// pixel per 8x8 block.
uint16_t ReadJpegToTccb(QonZStorage* storage, QonZTccb* tccb, bool dcOnly);
// Width and height of a YCbCr JPEG, (-1, -1) otherwise; the storage's
// position is kept.
QonZPoint GetJpegImageSize(QonZStorage* storage);
// 0 when a thumbnail was found (and decoded into tccb when given), -1
// otherwise. size (when given) receives its width and height.
int16_t ReadEmbeddedThumbnail(QonZStorage* storage, QonZTccb* tccb, QonZPoint* size);
// A new image of tccb's section without the dark bands that fitting the
// target aspect ratio predicts, or null when nothing is cut.
QonZTccb* CropThumbnailLetterbox(QonZTccb* tccb, int32_t targetWidth, int32_t targetHeight, int32_t threshold);
// The largest rectangle of aspect's aspect ratio centred inside outer.
void FitRectToAspect(const QonZRect& outer, QonZRect* result, const QonZRect& aspect);
