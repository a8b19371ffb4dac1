// Drawing helpers of the calendar pages: per-cent areas mapped into their
// parent, rotated bounding boxes, texts drawn as filled outline paths and
// metafile pictures placed by the alignments of the calendar parts.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

// The per-cent rectangle mapped into the parent: each edge is the parent's
// edge plus the parent's width (height) times the per cent over 100, the
// product and the quotient truncated toward zero (in 64 bits).
QonZRect MapAreaRect(const QonZRect& parent, const QonZRect& percent);
