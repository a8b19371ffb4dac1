// Drawing helpers of the calendar pages: per-cent areas mapped into their
// parent, rotated bounding boxes, texts drawn as filled outline paths and
// metafile pictures placed by the alignments of the calendar parts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DeviceContext.h"

// The per-cent rectangle mapped into the parent: each edge is the parent's
// edge plus the parent's width (height) times the per cent over 100, the
// product and the quotient truncated toward zero (in 64 bits).
QonZRect MapAreaRect(const QonZRect& parent, const QonZRect& percent);

// A point (dx, dy) from a centre turned by the angle in degrees: components
// within 1e-10 of 0 become 0, and the centre plus each is truncated toward
// zero.
QonZPoint RotatePointAbout(double cx, double cy, double dx, double dy, double angle);
// The rectangle's corners turned about its centre (integer halves), bounded.
QonZRect RotatedBoundingBox(const QonZRect& rect, double angle);
// The smallest rectangle holding the points; (0, 0, 0, 0) without points.
QonZRect BoundingRectOfPoints(const QonZPoint* points, int32_t count);

// The fit rectangle of a turned text: its centre kept, its width and height
// scaled by the turned box's over the text box's (truncated); unchanged
// for an empty text box.
QonZRect TurnFitRect(const QonZRect& fit, const QonZRect& box, const QonZRect& turned);

// Calendar texts are code page 932 bytes; the drawing layer takes UTF-8.
std::string CalendarTextToUtf8(const std::string& cp932);

// Draws the text (code page 932) in the font as an outline path stroked with
// the pen and filled with the brush, turned by the angle about the centre
// of its box. The box is the extent of the reference text when one is given
// (the text centred in it), else of the text; an empty text measures 0 wide
// and one line of "a" high. Four corner pixels of the turned box are set
// under R2_NOP, so that a recording context's bounds cover the box. fit
// (when given and the angle is not 0) keeps its centre and is scaled by the
// turned box's size over the box's; baseline receives the box height less
// the font's descent. False without a context or a font.
bool DrawTextPath(plat::DeviceContext* dc, const std::string& text, const std::shared_ptr<plat::Font>& font,
                  const plat::Pen& pen, const plat::Brush& brush, const std::string* reference, double angle,
                  QonZRect* fit, int32_t* baseline);

// Plays the metafile into the rectangle by the calendar alignments: the
// metafile's bounds fitted with their aspect and put at the left (0), at the
// right (1), stretched to the rectangle (3) or centred (others). False
// without a context, a rectangle or a metafile with a header.
bool PlayMetafileAligned(plat::DeviceContext* dc, QonYCalendarMetafile metafile, const QonZRect* rect,
                         int32_t align);
