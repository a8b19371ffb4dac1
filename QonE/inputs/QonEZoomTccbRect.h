// The zoom of a rectangle of one tile image onto a rectangle of another,
// which the engine's scaling nodes use. The zoom filter lives above the
// engine, with the effect filters; they install their implementation here
// at start-up. Without one installed, every zoom fails.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;

// Called with finished bands of the destination; a non-zero answer stops
// the zoom.
using QonEZoomBandCallback = int16_t (*)(void* userArg, const QonZRect* band, const QonZRect* destRect);
// Zooms sourceRect of source onto destRect of dest (same pixel size) with
// the zoom mode; status (when given) receives the status. True only when
// everything succeeded.
using QonEZoomTccbRectFunction = bool (*)(QonZTccb* source, const QonZRect* sourceRect, QonZTccb* dest,
                                          const QonZRect* destRect, int32_t mode, void* userArg,
                                          QonEZoomBandCallback callback, int16_t* status);

// Start-up and shut-down: the implementation (null: none).
void SetEngineZoomTccbRect(QonEZoomTccbRectFunction function);
QonEZoomTccbRectFunction GetEngineZoomTccbRect();

// The installed zoom; false (status -1) when none is installed.
bool EngineZoomTccbRect(QonZTccb* source, const QonZRect* sourceRect, QonZTccb* dest, const QonZRect* destRect,
                  int32_t mode, void* userArg, QonEZoomBandCallback callback, int16_t* status);
