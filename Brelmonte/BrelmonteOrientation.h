// Points of a frame carried into the frame as an Exif orientation code
// shows it: the mirror and the exchange of the axes a code stands for.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

// The pixel point, taken relative to the frame's top-left corner, mirrored
// or with its axes exchanged as code (1..8) turns the frame: 2 mirrors x,
// 3 both, 4 y, 5 exchanges x and y, 6 exchanges them and mirrors the new x,
// 7 exchanges them and mirrors both, 8 exchanges them and mirrors the new y
// (mirroring x in a frame w pixels wide gives w - 1 - x). The result is
// added to origin, saturated to 32 bits. Code 1 and codes outside 1..8
// keep the relative point as it is.
QonZPoint MapPointByOrientation(const QonZPoint& point, const QonZRect& frame, int32_t code, const QonZPoint& origin);
