// Layered picture files with calendar pages (".BCI", read only): a chunked
// container with a layer chunk (type 2000) and named data records (chunk
// type 2001: u32 version 0, u32 record count, then records of u32 name
// length, u32 data length, the name, the data). The record named
// "DC_CALENDAR_DATA" places the layer and describes the calendars: base
// rectangle at 4, layer placement (scale, x, y as doubles) at 40, fade mode
// at 80, calendar count at 84, base colour (red, green, blue, alpha) at 88,
// and from 112 one 80-byte record per calendar (placement doubles at 16,
// year at 40, month at 44, offset of its calendar data in the block at 48).
//
// Every length, count and offset read from the file is checked against the
// chunk or the block it lies in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

// Largest named data record the loader reads.
constexpr uint32_t kMaxCalendarBlockBytes = uint32_t{64} << 20;

// The data length of the first record of that name (0 when there is none);
// its data are read into buffer when one of at least that size is given.
uint32_t FindNamedData(const char* path, const char* name, uint8_t* buffer, uint32_t bufferSize);
// The file's layer with the photo made opaque and the calendars built on
// it; null when the file cannot be opened or has no layer chunk.
QonZLayer* LoadCalendarLayerFile(const char* path, QonZLayerFactory factory, TccbCreateFunction tccb);
// Places the layer's objects by the block, halves their opacity in fade
// mode 1, puts "CALENDAR_BASE" at the bottom and appends for each calendar
// "CALENDAR_SUB3", "CALENDAR_SUB2", "CALENDAR_SUB1" and "CALENDAR_MAIN".
// 0, or 0xFFFF (nothing changed) for a missing argument or a block whose
// counts and offsets do not fit it.
int16_t BuildCalendars(QonZLayer* layer, const uint8_t* block, size_t size, TccbCreateFunction tccb);

// The placed rectangle of the layer's element at a position (an index, or
// -1 the current, -2 the last, -3 the one after the current): 0, or 0xFFFF
// and an empty rectangle when there is no such element.
int16_t GetRectByIndex(QonZLayer* layer, QonZRect* out, int32_t position, int32_t unused);
// The edge object of a text object by its edge style: 0 and 1 a polygon of
// the turned outline box in the edge colour, 2 and 3 a bitmap of the text
// drawn in the edge colour with its alpha spread (narrow for 2, wide for
// 3), fitted to the picture rectangle; null for other styles, texts
// without an edge style, and failures.
QonZBSBase* MakeTextEdge(QonZBSBase* text, const QonZRect& picture, TccbCreateFunction tccb);
// Every text object above the first element gets its edge object directly
// below it (the picture rectangle is the first element's placed one).
void AddTextEdges(QonZLayer* layer, TccbCreateFunction tccb);

// Spreads the alpha of a 32-bit image outward by about width pixels: the
// disc smoothing of the effect filters (side 2 x width + 3, colour and alpha,
// gammas 1.8) over the image's rectangle, then alpha a becomes
// trunc(a x 3.1875) below 80 and 255 from 80 on. 0 when the filter ran,
// 0xFFFF otherwise (no image, width outside 0 .. 30, a failing run).
int16_t SpreadAlpha(QonZTccb* image, int32_t width);
