// Device contexts of the drawing layer: the drawing state (pen, brush,
// font, colours, background mode, raster operation, position, clip region,
// colour-management mode) over a selected memory bitmap, and the drawing
// calls that paint into that bitmap.
//
// Memory contexts draw into the bitmap selected into them and draw nothing
// while none is. A headless screen context (1920x1080 at 32 bits unless a
// test sets another size) stands in for callers that pass no context.
// Contexts are not shared between threads; fonts and bitmaps may be.
//
// Every drawing call is clipped to the bitmap and the clip region: no call
// reads or writes outside the bitmaps it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Bitmap.h"
#include "ui/DevicePath.h"
#include "ui/DrawingTypes.h"
#include "ui/Font.h"
#include "ui/MapMode.h"
#include "ui/Palette.h"
#include "ui/Region.h"

namespace plat {

class EnhMetafile;
class EnhMetaRecorder;

enum : int32_t {
  kPenSolid = 0,
  kPenNull = 5,
};
enum : int32_t {
  kBrushSolid = 0,
  kBrushNull = 1,
};

// Solid pens draw lines as squares of their width around each line pixel
// and rectangle outlines of their width inside the rectangle; null pens
// draw nothing.
struct Pen {
  int32_t style = kPenSolid;
  int32_t width = 1;
  ColorRef colour = 0;
  bool operator==(const Pen&) const = default;
};
struct Brush {
  int32_t style = kBrushSolid;
  ColorRef colour = 0;
  bool operator==(const Brush&) const = default;
};
inline Pen SolidPen(ColorRef c) { return Pen{kPenSolid, 1, c}; }
// A width below 1 draws as 1.
inline Pen SolidPen(ColorRef c, int32_t width) { return Pen{kPenSolid, width, c}; }
inline Pen NullPen() { return Pen{kPenNull, 1, 0}; }
inline Brush SolidBrush(ColorRef c) { return Brush{kBrushSolid, c}; }
inline Brush NullBrush() { return Brush{kBrushNull, 0}; }
// The stock brushes.
inline Brush BlackBrush() { return SolidBrush(0x000000); }
inline Brush WhiteBrush() { return SolidBrush(0xFFFFFF); }
// The stock pens.
inline Pen WhitePen() { return SolidPen(0xFFFFFF); }
inline Pen BlackPen() { return SolidPen(0x000000); }

// Stock object numbers: StockBrush answers kStockWhiteBrush, kStockBlackBrush
// and kStockNullBrush, StockPen kStockWhitePen, kStockBlackPen and
// kStockNullPen; other numbers give the null brush or pen.
enum : int32_t {
  kStockWhiteBrush = 0,
  kStockBlackBrush = 4,
  kStockNullBrush = 5,
  kStockWhitePen = 6,
  kStockBlackPen = 7,
  kStockNullPen = 8,
};
Brush StockBrush(int32_t id);
Pen StockPen(int32_t id);

// Further device capabilities: the screen's fixed 96 dots per inch and its
// size in millimetres (pixels x 25.4 / 96, rounded).
enum : int32_t {
  kCapHorzSize = 4,
  kCapVertSize = 6,
  kCapLogPixelsX = 88,
  kCapLogPixelsY = 90,
};
constexpr int32_t kScreenDpi = 96;

// The raster operation that leaves every pixel as it is.
enum : int32_t {
  kR2Nop = 11,
};

class DeviceContext {
public:
  // A memory context whose reference device is compat (null: the screen).
  static std::unique_ptr<DeviceContext> CreateMemory(const DeviceContext* compat = nullptr);
  // The headless screen.
  static DeviceContext& Screen();
  // Gives the screen a new, cleared bitmap of that size and depth (16, 24 or
  // 32 bits); false when refused.
  static bool SetScreenSize(int32_t width, int32_t height, int32_t bitCount);

  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Each Select returns the object selected before.
  std::shared_ptr<Bitmap> SelectBitmap(std::shared_ptr<Bitmap> bitmap);
  const std::shared_ptr<Bitmap>& CurrentBitmap() const { return bitmap_; }
  Pen SelectPen(const Pen& pen);
  const Pen& CurrentPen() const { return pen_; }
  Brush SelectBrush(const Brush& brush);
  const Brush& CurrentBrush() const { return brush_; }
  // A null font selects the default GUI font again.
  std::shared_ptr<Font> SelectFont(std::shared_ptr<Font> font);
  // The selected font, or the default GUI font (null when that cannot be
  // made).
  std::shared_ptr<Font> CurrentFont() const;

  // Each Set returns the previous value.
  ColorRef SetTextColor(ColorRef c);
  ColorRef GetTextColor() const { return textColour_; }
  ColorRef SetBkColor(ColorRef c);
  ColorRef GetBkColor() const { return bkColour_; }
  int32_t SetBkMode(int32_t mode);  // kTransparent or kOpaque; 0 for others
  int32_t GetBkMode() const { return bkMode_; }
  // kR2CopyPen, kR2MergePen, kR2XorPen, kR2Not (drawing twice with these
  // two leaves the pixels as they were) or kR2Nop (draws nothing); 0 for
  // others.
  int32_t SetROP2(int32_t rop);
  int32_t GetROP2() const { return rop2_; }
  Point MoveTo(int32_t x, int32_t y);
  Point CurrentPosition() const { return position_; }
  // kIcmOn or kIcmOff: remembered, 1 returned; kIcmQuery: the mode; 0 for
  // other values.
  int32_t SetICMMode(int32_t mode);
  // Bits per pixel, planes, width and height of the selected bitmap, of the
  // reference device while none is selected; kCapLogPixelsX/Y and
  // kCapHorzSize/kCapVertSize as above.
  int32_t GetDeviceCaps(int32_t index) const;

  // Clip region: none clips to the bitmap only. Excluding with no region
  // starts from the whole bitmap.
  void SelectClipRegion(const Region* region);
  bool GetClipRegion(Region* out) const;
  void IntersectClipRect(const Rect& r);
  void ExcludeClipRect(const Rect& r);

  // From the current position to (x, y), the end pixel left out; the
  // position moves to (x, y). The pen and the raster operation apply.
  bool LineTo(int32_t x, int32_t y);
  // Outline with the pen on left..right-1, top..bottom-1, the inside with
  // the brush (the whole rectangle when the pen is null); the raster
  // operation applies to both.
  bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The rectangle's pixels in the brush's colour (no raster operation).
  bool FillRect(const Rect& r, const Brush& brush);
  // The focus frame: every other pixel of the rectangle's 1-pixel edge
  // inverted (a checker pattern), so a second call takes it away again.
  bool DrawFocusRect(const Rect& r);
  // The colour as stored (nearest for indexed and 16-bit bitmaps), or
  // kInvalidColor outside the bitmap or the clip region.
  ColorRef SetPixel(int32_t x, int32_t y, ColorRef c);
  ColorRef GetPixel(int32_t x, int32_t y) const;

  // Text in UTF-8, the top-left of its cell at (x, y). Glyph pixels blend
  // per channel: out = (pixel * (255 - a) + text * a + 127) / 255 for
  // coverage a. The opaque background mode fills the cell box first.
  bool TextOut(int32_t x, int32_t y, std::string_view text);
  // kEtoOpaque fills rect with the background colour first, kEtoClipped
  // keeps the text inside rect; an empty text with kEtoOpaque is a fill.
  bool ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* rect, std::string_view text);
  // The sum of the advances and the cell height; {0, 0} without a font.
  Size GetTextExtent(std::string_view text) const;
  bool GetTextMetrics(TextMetrics* out) const;
  // Text into a rectangle with kDt* flags: lines at "\n" ("\r\n", "\r")
  // unless kDtSingleLine, breaks at blanks and between CJK characters with
  // kDtWordBreak, tab stops every 8 average widths with kDtExpandTabs, "&"
  // marks the next character (underlined, "&&" is "&") unless kDtNoPrefix.
  // With kDtCalcRect only sizes: right = left + widest line, bottom = top +
  // lines x line height. Returns the text's height (with kDtVCenter or
  // kDtBottom, the offset from the top to the text's bottom); 0 without a
  // font.
  int32_t DrawText(std::string_view text, Rect* rect, uint32_t format);

  // Copies w x h pixels from src at (sx, sy) to (x, y), converting between
  // depths; only kSrcCopy. False without bitmaps.
  bool BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DeviceContext* src, int32_t sx, int32_t sy,
              uint32_t rop);
  // Copies the source rectangle of a DIB (header, masks and colour table in
  // infoBytes at info, pixel rows in bitsBytes at bits) onto the destination
  // rectangle, nearest-pixel scaled: destination pixel i takes source pixel
  // floor((2i + 1) * sourceSize / (2 * destinationSize)). The source y
  // counts rows from the DIB's bottom row whatever its row order. Colour
  // mode 0 (RGB table) and kSrcCopy only. The number of source rows, 0 on
  // failure.
  int32_t StretchDIBits(int32_t xDest, int32_t yDest, int32_t wDest, int32_t hDest, int32_t xSrc, int32_t ySrc,
                        int32_t wSrc, int32_t hSrc, const void* bits, size_t bitsBytes, const BitmapInfo* info,
                        size_t infoBytes, uint32_t usage, uint32_t rop);

  // A context of its own over the headless screen's bitmap (as a context
  // made for the display device): its clip region, map mode and palette are
  // its own, its pixels the screen's.
  static std::unique_ptr<DeviceContext> CreateScreen();
  // Gives the screen a new, cleared bitmap of its present size at depth 8
  // (a 3-3-2 colour table until a palette is realised), 15 (5-5-5), 16
  // (5-6-5), 24 or 32; false for other depths. SetPixel then answers the
  // colour the depth keeps, widened by bit replication.
  static bool SetScreenDepth(int32_t bitCount);
  // Whether screen contexts read and write pixels (default true); off, their
  // GetPixel and SetPixel answer kInvalidColor, as on a device whose pixels
  // cannot be read back.
  static void SetScreenPixelAccess(bool on);
  // Map mode kMmText, kMmIsotropic or kMmAnisotropic (MapMode.h); the
  // previous mode, 0 for others. The mapping applies to the coordinates of
  // MoveTo, LineTo, PolyBezierTo, Rectangle, FillRect, SetPixel, GetPixel,
  // TextOut and ExtTextOut (their origin; glyphs keep their pixel size),
  // IntersectClipRect, ExcludeClipRect and paths. Regions given to the clip
  // calls, ScrollDC, BitBlt, StretchDIBits and DrawText are in pixels.
  int32_t SetMapMode(int32_t mode);
  int32_t GetMapMode() const { return map_.mode; }
  const MapState& Mapping() const { return map_; }
  // Each Set returns the previous value through old (when given); the
  // extents are ignored in kMmText and refused when 0 (false).
  bool SetWindowOrg(int32_t x, int32_t y, Point* old = nullptr);
  bool SetViewportOrg(int32_t x, int32_t y, Point* old = nullptr);
  bool SetWindowExt(int32_t cx, int32_t cy, Size* old = nullptr);
  bool SetViewportExt(int32_t cx, int32_t cy, Size* old = nullptr);
  Point GetWindowOrg() const { return map_.windowOrg; }
  Point GetViewportOrg() const { return map_.viewportOrg; }
  Size GetWindowExt() const { return map_.windowExt; }
  Size GetViewportExt() const { return map_.viewportExt; }
  // Points between logical units and pixels, in place.
  bool LPtoDP(Point* points, int32_t count) const;
  bool DPtoLP(Point* points, int32_t count) const;

  // The drawing state (bitmap, pen, brush, font, colours, modes, raster
  // operation, position, clip, mapping, palette, fill mode) pushed: the new
  // depth (1 for the first), 0 on failure. RestoreDC(n) returns to the
  // state saved at depth n and drops it and every later one; a negative n
  // counts back from the last (-1 the last). False when there is no such
  // state.
  int32_t SaveDC();
  bool RestoreDC(int32_t level);

  // The selected font's face name (Font::TextFace), "" without a font.
  std::string GetTextFace() const;

  // Paths (DevicePath.h). BeginPath discards any path and records; while
  // recording, MoveTo, LineTo, PolyBezierTo, CloseFigure, Rectangle and
  // TextOut/ExtTextOut add figures instead of drawing (text: each glyph's
  // outline, the cell's top at y, the baseline at y + ascent, the pen
  // advancing by the advances). EndPath ends recording (false when none).
  // AbortPath discards the path.
  bool BeginPath();
  bool EndPath();
  bool AbortPath();
  bool CloseFigure();
  // Cubic curves from the current position through points in threes; the
  // position moves to the last point. False unless count is a positive
  // multiple of 3.
  bool PolyBezierTo(const Point* points, int32_t count);
  // The ended path in logical units (the present mapping, rounded): with
  // either buffer null, the number of points; else, when size holds them
  // all, the points and their types (kPtMoveTo, kPtLineTo, kPtBezierTo,
  // plus kPtCloseFigure on a figure's closing point) and their number. -1
  // while no path has been ended or when size is too small; nothing is ever
  // written beyond size entries.
  int32_t GetPath(Point* points, uint8_t* types, int32_t size) const;
  // Fill the ended path with the brush (by the fill mode), stroke it with
  // the pen, or both; the raster operation and the clip apply. The path is
  // used up either way. False without an ended path or a bitmap.
  bool FillPath();
  bool StrokePath();
  bool StrokeAndFillPath();
  // kAlternate or kWinding (DevicePath.h): the previous one, 0 for others.
  int32_t SetPolyFillMode(int32_t mode);
  int32_t GetPolyFillMode() const { return polyFillMode_; }
  // What GetDeviceCaps(kCapRasterCaps) answers from now on, in place of the
  // device's own (stands in for devices that cannot copy bitmaps).
  void OverrideRasterCaps(int32_t caps) { rasterCaps_ = caps; }
  // Selects a palette (null: none); returns the one selected before.
  std::shared_ptr<Palette> SelectPalette(std::shared_ptr<Palette> palette, bool forceBackground);
  const std::shared_ptr<Palette>& CurrentPalette() const { return palette_; }
  // Maps the selected palette's entries: on an 8-bit screen context they
  // become the screen's colour table. The number of entries mapped (0 when
  // no palette is selected or the context has no 8-bit screen bitmap).
  int32_t RealizePalette();
  // Fills r with a colour (no raster operation, clipped).
  bool FillSolidRect(const Rect& r, ColorRef c) { return FillRect(r, SolidBrush(c)); }
  // Combines region (null: none) with the clip: kRgnCopy selects it,
  // kRgnAnd and kRgnOr intersect or unite, kRgnDiff removes it (starting
  // from the whole bitmap when there is no clip). The clip's rectangle
  // count, or 0 for an unknown mode or a region missing where one is needed.
  int32_t ExtSelectClipRegion(const Region* region, int32_t mode);
  // Moves the pixels of scroll (null: the bitmap) inside clip (null: the
  // bitmap) by (dx, dy); pixels moved outside clip are dropped. The area of
  // scroll and clip that received no moved pixels goes to update (when
  // given, replacing its contents) and its bounds to updateRect. False
  // without a bitmap.
  bool ScrollDC(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip, Region* update, Rect* updateRect);

  // Lines through the points (the current position neither used nor
  // moved); a closed polygon stroked with the pen and filled with the brush
  // by the fill mode. While a path is recorded they add figures. False for
  // fewer than 2 points.
  bool Polyline(const Point* points, int32_t count);
  bool Polygon(const Point* points, int32_t count);

  // A recording context (EnhMetafile.h): its state calls and drawing calls
  // become records of an enhanced metafile instead of pixels; the reference
  // context (null: the screen) gives the device size and depth. frame, in
  // 0.01 mm, replaces the frame the bounds give. Drawing calls answer true.
  static std::unique_ptr<DeviceContext> CreateEnhMetafile(const DeviceContext* reference = nullptr,
                                                          const Rect* frame = nullptr);
  bool IsRecording() const { return recorder_ != nullptr; }
  // Ends the recording: the metafile, owned by the caller (null for a
  // context that is not recording or when memory ran out). The context
  // records nothing more.
  EnhMetafile* CloseEnhMetafile();

private:
  friend class EnhMetaRecorder;
  explicit DeviceContext(int32_t referenceBits) : referenceBits_(referenceBits) {}

  struct Saved {
    std::shared_ptr<Bitmap> bitmap;
    Pen pen;
    Brush brush;
    std::shared_ptr<Font> font;
    ColorRef textColour, bkColour;
    int32_t bkMode, rop2, icmMode, polyFillMode;
    Point position;
    std::optional<Region> clip;
    MapState map;
    std::shared_ptr<Palette> palette;
  };

  // A line in pixels with the pen, the end pixel left out.
  bool StrokeDevice(Point from, Point to);
  // A rectangle in pixels filled with no raster operation.
  bool FillDeviceRect(const Rect& r, const Brush& brush);
  bool PathText(int32_t x, int32_t y, std::string_view text);
  bool DrawPath(bool fill, bool stroke);
  void DevicePoint(int32_t x, int32_t y, double* dx, double* dy) const { map_.ToDevice(x, y, dx, dy); }

  // The parts of r inside the bitmap and the clip region, each passed once.
  template <class F>
  void ForEachClipped(const Rect& r, F&& f) const;
  bool Visible(int32_t x, int32_t y) const;
  // Pixel value after a pen or brush of value stored meets dst under rop.
  uint32_t Combine(int32_t rop, uint32_t dst, uint32_t stored) const;
  void FillClipped(const Rect& r, uint32_t stored, int32_t rop);
  void Plot(int32_t x, int32_t y, uint32_t stored, int32_t rop);
  // Draws glyphs from a pen position on a baseline, inside limit.
  int32_t DrawRun(const Font& font, int32_t x, int32_t baseline, const std::u32string& text, const Rect& limit);
  void CopyScaled(const PixelLayout& sl, const uint8_t* sbits, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  int32_t x, int32_t y, int32_t w, int32_t h);

  int32_t referenceBits_;
  std::shared_ptr<Bitmap> bitmap_;
  Pen pen_;
  Brush brush_ = WhiteBrush();
  std::shared_ptr<Font> font_;
  ColorRef textColour_ = 0x000000;
  ColorRef bkColour_ = 0xFFFFFF;
  int32_t bkMode_ = kOpaque;
  int32_t rop2_ = kR2CopyPen;
  Point position_;
  int32_t icmMode_ = kIcmOff;
  std::optional<Region> clip_;
  MapState map_;
  DevicePath path_;
  int32_t polyFillMode_ = kAlternate;
  std::vector<Saved> saved_;
  int32_t rasterCaps_ = -1;  // -1: the device's own
  std::shared_ptr<Palette> palette_;
  bool screen_ = false;
  std::shared_ptr<EnhMetaRecorder> recorder_;
};

template <class F>
inline void DeviceContext::ForEachClipped(const Rect& r, F&& f) const {
  if (!bitmap_) return;
  const Rect inBitmap = Intersect(r, bitmap_->Bounds());
  if (inBitmap.IsEmpty()) return;
  if (!clip_) {
    f(inBitmap);
    return;
  }
  for (const Rect& c : clip_->Rects()) {
    const Rect part = Intersect(inBitmap, c);
    if (!part.IsEmpty()) f(part);
  }
}

// Drawing is immediate; a flush presents what the calling thread drew on
// its windows (PresentWindows).
bool GdiFlush();

}  // namespace plat
