// Enhanced metafiles of the drawing layer: our own reader, player and
// recorder of the public enhanced-metafile format (little-endian records of
// a 32-bit type and a 32-bit size, a header record first, an end record
// last).
//
// A handle (EnhMetafile*) owns a checked copy of the bits; the caller
// deletes it with DeleteEnhMetaFile. Bits are taken only when every record
// is at least 8 bytes, a multiple of 4 and inside the data, the header's
// byte count and signature agree and the last record is the end record.
//
// Bounds: the header's bounds are inclusive device pixels of the reference
// device, as the recorder gathers them from every drawing record (a pixel
// set under R2_NOP included). The frame (0.01 mm) is, unless the recording
// context was given one, the bounds at 96 dpi. Playing maps the frame onto
// the destination rectangle: frame left/top onto the rectangle's left/top,
// frame right/bottom onto its right/bottom; when the frame is the one the
// bounds give at 96 dpi, the bounds themselves are mapped (no rounding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/DrawingTypes.h"

namespace plat {

class DeviceContext;

// The header fields a caller may ask for.
struct EnhMetaHeader {
  Rect bounds;   // inclusive device pixels; (0, 0, -1, -1) when nothing is drawn
  Rect frame;    // inclusive, 0.01 mm
  uint32_t bytes = 0;
  uint32_t records = 0;
  uint16_t handles = 0;  // object table entries, the reserved entry 0 included
  Size device;           // reference device in pixels
  Size millimeters;      // reference device in millimetres
  Size micrometers;      // reference device in micrometres (0 when absent)
};

// Caps on what a metafile may ask of the player and the reader.
constexpr size_t kMaxMetafileBytes = size_t{256} << 20;
constexpr int64_t kMaxMetafileBitmapPixels = int64_t{1} << 26;
constexpr int32_t kMaxMetafileNesting = 8;

class EnhMetafile {
public:
  // Null when the bits are refused (see above) or memory runs out.
  static EnhMetafile* FromBits(const void* bits, size_t size);
  const std::vector<uint8_t>& Bits() const { return bits_; }
  const EnhMetaHeader& Header() const { return header_; }
  // Handles made in this process and not yet deleted (inspection).
  static int64_t Live();
  ~EnhMetafile();

private:
  EnhMetafile();
  std::vector<uint8_t> bits_;
  EnhMetaHeader header_;
};

EnhMetafile* SetEnhMetaFileBits(size_t size, const void* bits);
// The size of the bits; they are copied when buffer is given and size holds
// them (0 otherwise). 0 without a handle.
uint32_t GetEnhMetaFileBits(const EnhMetafile* mf, uint32_t size, void* buffer);
EnhMetafile* CopyEnhMetaFile(const EnhMetafile* mf);
// False without a handle.
bool DeleteEnhMetaFile(EnhMetafile* mf);
bool GetEnhMetaFileHeader(const EnhMetafile* mf, EnhMetaHeader* out);
// A regular file (no FIFO, device or folder) up to kMaxMetafileBytes, read
// whole; null when it cannot be read or is refused.
EnhMetafile* GetEnhMetaFile(const std::string& path);

// Plays the records into dc with the frame mapped onto dest (logical units
// of dc). Records of unknown type, escapes and comments are skipped; fields
// that do not fit their record, object indices beyond the header's table,
// bitmaps beyond the caps and plays nested deeper than kMaxMetafileNesting
// end or skip the record. The state of dc (objects, modes, mapping, clip,
// position) is the same afterwards. False without dc or handle, for an
// empty frame or destination, or beyond the nesting cap.
bool PlayEnhMetaFile(DeviceContext* dc, const EnhMetafile* mf, const Rect& dest);

// Whole-file reading shared by the metafile readers: a regular file of at
// most maxBytes, read whole into out; false otherwise.
bool ReadRegularFileCapped(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out);

// Record types the recorder writes and the player knows.
enum : uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrEof = 14,
  kEmrSetPixelV = 15,
  kEmrSetMapMode = 17,
  kEmrSetBkMode = 18,
  kEmrSetPolyFillMode = 19,
  kEmrSetRop2 = 20,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrIntersectClipRect = 30,
  kEmrSaveDc = 33,
  kEmrRestoreDc = 34,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrLineTo = 54,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrAbortPath = 68,
  kEmrExtSelectClipRgn = 75,
  kEmrStretchDiBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutW = 84,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolygon16 = 91,
};
// The record types the player acts on (every other type is skipped).
const std::vector<uint32_t>& KnownEnhMetaRecords();

}  // namespace plat
