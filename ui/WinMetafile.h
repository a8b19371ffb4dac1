// Windows metafiles of the drawing layer: our own reader and player of the
// public 16-bit metafile format (an 18-byte header, then records of a
// 32-bit size in 16-bit words and a 16-bit function, an end record last).
//
// A handle (WinMetafile*) owns a checked copy of the bits; the caller
// deletes it with DeleteMetaFile. Bits are taken only when the header is
// well formed, every record is at least 6 bytes and inside the data, and an
// end record closes the records (bytes after it are dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/DrawingTypes.h"

namespace plat {

class DeviceContext;

class WinMetafile {
public:
  static WinMetafile* FromBits(const void* bits, size_t size);
  const std::vector<uint8_t>& Bits() const { return bits_; }
  // Object table size from the header.
  uint16_t Objects() const { return objects_; }

private:
  WinMetafile() = default;
  std::vector<uint8_t> bits_;
  uint16_t objects_ = 0;
};

WinMetafile* SetMetaFileBitsEx(size_t size, const void* bits);
// As GetEnhMetaFileBits.
uint32_t GetMetaFileBitsEx(const WinMetafile* mf, uint32_t size, void* buffer);
WinMetafile* CopyMetaFile(const WinMetafile* mf);
bool DeleteMetaFile(WinMetafile* mf);

// Plays the records into dc under its present mapping (window and viewport
// records change the mapping for the rest of the play); the state of dc is
// the same afterwards. Unknown records and escapes are skipped, fields that
// do not fit their record end it, object indices stay inside the header's
// table. False without dc or handle.
bool PlayMetaFile(DeviceContext* dc, const WinMetafile* mf);

// The inclusive bounds of what the records draw, in logical units of a
// context in kMmText (as the conversion to an enhanced metafile gathers
// them): false when nothing is drawn.
bool WinMetafileBounds(const WinMetafile* mf, Rect* out);

// Functions the player acts on.
enum : uint16_t {
  kMetaEof = 0x0000,
  kMetaSaveDc = 0x001E,
  kMetaSetBkMode = 0x0102,
  kMetaSetMapMode = 0x0103,
  kMetaSetRop2 = 0x0104,
  kMetaSetPolyFillMode = 0x0106,
  kMetaRestoreDc = 0x0127,
  kMetaSelectObject = 0x012D,
  kMetaSetTextAlign = 0x012E,
  kMetaDeleteObject = 0x01F0,
  kMetaSetBkColor = 0x0201,
  kMetaSetTextColor = 0x0209,
  kMetaSetWindowOrg = 0x020B,
  kMetaSetWindowExt = 0x020C,
  kMetaSetViewportOrg = 0x020D,
  kMetaSetViewportExt = 0x020E,
  kMetaLineTo = 0x0213,
  kMetaMoveTo = 0x0214,
  kMetaCreatePenIndirect = 0x02FA,
  kMetaCreateFontIndirect = 0x02FB,
  kMetaCreateBrushIndirect = 0x02FC,
  kMetaPolygon = 0x0324,
  kMetaPolyline = 0x0325,
  kMetaIntersectClipRect = 0x0416,
  kMetaEllipse = 0x0418,
  kMetaRectangle = 0x041B,
  kMetaSetPixel = 0x041F,
  kMetaTextOut = 0x0521,
  kMetaPolyPolygon = 0x0538,
  kMetaEscape = 0x0626,
  kMetaExtTextOut = 0x0A32,
  kMetaDibStretchBlt = 0x0B41,
  kMetaStretchDib = 0x0F43,
};
const std::vector<uint16_t>& KnownWinMetaRecords();

}  // namespace plat
