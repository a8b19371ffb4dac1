// Runs of the colour reduction over an image of the image contract: the
// histogram, the colour building and the mapping into an index image. They
// set the reduction's fetch (and for the mapping its store) callbacks with
// SetFunc2 and the caller's notify. The callbacks' context is process-wide,
// so a process-wide lock keeps one run at a time; the GIF writer holds it
// for its whole write and calls the forms that expect it held.
#pragma once

#include <cstdint>
#include <mutex>

#include "QonBasicLibs/colour/QonBGDecolorImage.h"
#include "QonBasicLibs/colour/QonZDecolor.h"

// Statuses of the adapters (as 16-bit values: 55532 and 55534).
constexpr int16_t kQonBGDecolorBadLayout = -10004;  // bytes per pixel not 3 or 4, or no image
constexpr int16_t kQonBGDecolorOutside = -10002;  // start outside the image, or no room at the destination

// The pixel weight the adapters' fetch reports; a pixel whose fourth byte
// is not 0 (with 4 bytes per pixel) is transparent instead.
constexpr int32_t kQonBGDecolorPixelWeight = 7;

// The region is (x, y, width, height) of the source; a negative width or
// height, or one that passes the image, is cut to the image's edge. The
// flag arguments are accepted and not used.
int16_t QonBGDecolorScanHist(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify,
                             int32_t flag, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t bytesPerPixel);
int16_t QonBGDecolorScan(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify,
                         int32_t flag, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytesPerPixel);
// Maps the source region into the destination index image at (destX, destY).
int16_t QonBGDecolorMap(QonBGDecolorImage* destination, QonZDecolor* decolor, const QonBGDecolorImage* source,
                        QonZDecolorNotify2 notify, int32_t bytesPerPixel, int32_t flag, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t destX, int32_t destY, int32_t flag2);

// The process-wide lock of the adapters' context.
std::mutex& QonBGDecolorLock();

// The same runs for a caller that holds QonBGDecolorLock.
namespace QonBGDecolorHeld {
int16_t ScanHist(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t x,
                 int32_t y, int32_t width, int32_t height, int32_t bytesPerPixel);
int16_t Scan(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t x, int32_t y,
             int32_t width, int32_t height, int32_t bytesPerPixel);
int16_t Map(QonBGDecolorImage* destination, QonZDecolor* decolor, const QonBGDecolorImage* source,
            QonZDecolorNotify2 notify, int32_t bytesPerPixel, int32_t x, int32_t y, int32_t width, int32_t height,
            int32_t destX, int32_t destY);
}  // namespace QonBGDecolorHeld
