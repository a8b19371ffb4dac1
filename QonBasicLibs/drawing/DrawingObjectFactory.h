// Makers of one drawing object of a given class together with the image it
// needs, the factory the layer-stream reader asks by chunk type, and the
// checkerboard image. Every image made here is appended to the tile-store
// host's default section. Classes above the drawing layer are made through
// DrawingObjectServices; without their entry the maker returns null and
// leaves no image behind.
//
// Default fills: text, polygon, filter, GDI and calendar objects get four
// zero bytes (transparent black) when the caller gives no pattern; the
// bitmap maker passes the caller's pattern, or none, on unchanged; the mask
// maker uses opaque middle grey (0x80, 0x80, 0x80, 0xFF as B, G, R, A).
#pragma once

#include <cstdint>

class QonFBSBitmap;
class QonZBSBase;
class QonZFileFormat;
class QonZTccb;

// With a TCCB the object is made over it (the caller keeps it when the
// object cannot be made); without one an image of the default section is
// made from bytes per pixel, pattern, pattern length, id and name.
QonFBSBitmap* CreateBSBitmapLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                  uint32_t id, const char* name);
QonZBSBase* CreateBSTextLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                              uint32_t id, const char* name);
QonZBSBase* CreateBSText2Layer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* name);
QonZBSBase* CreateBSText4Layer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* name);
QonZBSBase* CreateBSPolygonLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                 uint32_t id, const char* name);
QonZBSBase* CreateBSFilterLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                uint32_t id, const char* name);
QonZBSBase* CreateBSGDILayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                             uint32_t id, const char* name);
QonZBSBase* CreateBSCalendarLayer(QonZTccb* tccb, int32_t bytesPerPixel, const void* pattern,
                                  int32_t patternLength, uint32_t id, const char* name);
// An image object (a copy of source when given) with two fresh image
// elements.
QonZBSBase* CreateBSImageLayer(QonZBSBase* source);
// A mask over a new 4-byte image filled with the 4-byte pattern (null: grey).
QonZBSBase* CreateBSMaskLayer(const void* pattern, uint32_t id, const char* name);

// The layer-stream factory: chunk types 2 bitmap, 3 text, 5 GDI, 6
// calendar, 7 polygon, 8 filter, 9 text 2, 11 image, 17 text 4, each over a
// new 4-byte image without pattern; null for every other type. Reads only
// the chunk type.
QonZBSBase* CreateLayerObjectByType(int32_t chunkType, QonZFileFormat* file = nullptr, void* argument = nullptr);

// A 4-byte image whose fill is one block of 16 x 16 squares: second colour
// where (x / 16 + y / 16) is even, first colour elsewhere (block
// coordinates), so the board covers the plane without a stored block.
QonZTccb* CreateCheckerTccb(const uint8_t first[4], const uint8_t second[4], uint32_t id, const char* name);
