// Fitting a rectangle of a given aspect into a box: the largest rectangle
// of that aspect, centred in the box.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

// The aspect fit shared with the develop stages: (0, 0, 0, 0) when the
// aspect's width or height is not positive or the box is empty. With r the
// aspect's width over height, a box wider than r keeps its height and is
// narrowed to trunc(H x r), a taller one keeps its width and gets
// trunc(W / r) rows; the spare room is halved by integer division, so an
// odd pixel goes to the right or bottom side.
QonZRect FitRectToAspect(const QonZRect& box, const QonZRect& aspect);

QonZRect FitRectKeepAspect(const QonZRect& aspect, const QonZRect& box);
QonZRect FitSizeKeepAspect(int32_t width, int32_t height, const QonZRect& box);
// The box at the origin.
QonZRect FitSizeInSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight);
