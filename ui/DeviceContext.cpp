// Device contexts of the drawing layer.
#include "ui/DeviceContext.h"

#include "ui/EnhMetaRecorder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Draws lines, rectangles, fills and pixel copies into the bitmap a context holds, and keeps the
// state they draw with. Lines and fills map their coordinates to pixels, encode the colour into
// the bitmap's stored form and end in FillClipped or Plot; copies end in CopyScaled. These helpers
// cut the work to the bitmap and the clip region. With a recorder attached, LineTo, Rectangle,
// FillRect, SetPixel and StretchDIBits emit records instead, and while a path is recorded MoveTo,
// LineTo and Rectangle add to it. One process-wide screen context holds the screen bitmap; this
// mutex is held while CreateScreen, SetScreenSize and SetScreenDepth read or swap that bitmap and
// its depth.
std::mutex g_screenMutex;
// Relaxed loads and stores are enough, because the flag stands alone and orders no other data.
std::atomic<bool> g_screenPixels{true};

bool ScreenPixelsReachable() { return g_screenPixels.load(std::memory_order_relaxed); }

int32_t Clamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

}  // namespace

// Takes 64-bit edges so callers can add a size to a position without wrapping: left 2147483640
// plus width 100 gives 2147483740, which is cut to 2147483647 instead of turning negative.
Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return Rect{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

namespace {

}  // namespace

// The new context has no bitmap yet, only the reference's depth, which GetDeviceCaps reports until
// one is selected. The constructor is private, so std::make_unique cannot be used here.
std::unique_ptr<DeviceContext> DeviceContext::CreateMemory(const DeviceContext* compat) {
  const DeviceContext& ref = compat ? *compat : Screen();
  return std::unique_ptr<DeviceContext>(new DeviceContext(ref.GetDeviceCaps(kCapBitsPixel)));
}

DeviceContext& DeviceContext::Screen() {
  // Built once on first use, which the language makes thread-safe, and not destroyed, so it can
  // still be used by destructors that run at program exit.
  static DeviceContext* screen = [] {
    auto* dc = new DeviceContext(32);
    dc->bitmap_ = Bitmap::CreateSection(1920, -1080, 32);
    return dc;
  }();
  return *screen;
}

bool DeviceContext::SetScreenSize(int32_t width, int32_t height, int32_t bitCount) {
  if (bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
  std::shared_ptr<Bitmap> b = Bitmap::CreateSection(width, -height, bitCount);
  if (!b || height <= 0) return false;
  // The bitmap is made before the lock is taken, so the mutex covers only the swap. Contexts from
  // CreateScreen hold their own reference to the earlier bitmap and go on drawing into that one.
  std::lock_guard<std::mutex> lock(g_screenMutex);
  DeviceContext& s = Screen();
  s.bitmap_ = b;
  s.referenceBits_ = bitCount;
  // A clip left from the former size would keep cutting the drawing on a larger screen.
  s.clip_.reset();
  return true;
}

// The context gives up its reference to the old bitmap and hands it to the caller; null leaves the
// context without one. The clip region is not touched, so one set for the former bitmap still
// applies to the new one.
std::shared_ptr<Bitmap> DeviceContext::SelectBitmap(std::shared_ptr<Bitmap> bitmap) {
  std::shared_ptr<Bitmap> old = std::move(bitmap_);
  bitmap_ = std::move(bitmap);
  return old;
}

Pen DeviceContext::SelectPen(const Pen& pen) {
  Pen old = pen_;
  pen_ = pen;
  if (recorder_) recorder_->SelectPen(pen, map_);
  return old;
}

Brush DeviceContext::SelectBrush(const Brush& brush) {
  Brush old = brush_;
  brush_ = brush;
  if (recorder_) recorder_->SelectBrush(brush);
  return old;
}

// Returns the font in effect, so with none selected the caller gets the default GUI font, not
// null. Selecting that one back pins it explicitly, with the same drawing result.
std::shared_ptr<Font> DeviceContext::SelectFont(std::shared_ptr<Font> font) {
  std::shared_ptr<Font> old = CurrentFont();
  font_ = std::move(font);
  if (recorder_) recorder_->SelectFont(font_.get(), map_);
  return old;
}

std::shared_ptr<Font> DeviceContext::CurrentFont() const {
  if (font_) return font_;
  // Made on the first call that needs it and shared by all contexts. If creation fails, the null
  // stays for the rest of the process, so callers must check for it.
  static std::shared_ptr<Font> gui = Font::Create(DefaultGuiFontDescription());
  return gui;
}

ColorRef DeviceContext::SetTextColor(ColorRef c) {
  const ColorRef old = textColour_;
  textColour_ = c;
  // The context keeps the whole value, while the record gets only the low 24 bits, the colour
  // channels.
  if (recorder_) recorder_->Value(kEmrSetTextColor, c & 0xFFFFFF);
  return old;
}

ColorRef DeviceContext::SetBkColor(ColorRef c) {
  const ColorRef old = bkColour_;
  bkColour_ = c;
  if (recorder_) recorder_->Value(kEmrSetBkColor, c & 0xFFFFFF);
  return old;
}

int32_t DeviceContext::SetBkMode(int32_t mode) {
  // An unknown mode is refused before anything is stored or recorded. 0 can therefore be told
  // apart from a previous mode only as long as no valid mode is 0.
  if (mode != kTransparent && mode != kOpaque) return 0;
  const int32_t old = bkMode_;
  bkMode_ = mode;
  if (recorder_) recorder_->Value(kEmrSetBkMode, uint32_t(mode));
  return old;
}

int32_t DeviceContext::SetROP2(int32_t rop) {
  if (rop != kR2CopyPen && rop != kR2MergePen && rop != kR2XorPen && rop != kR2Not && rop != kR2Nop) return 0;
  const int32_t old = rop2_;
  rop2_ = rop;
  if (recorder_) recorder_->Value(kEmrSetRop2, uint32_t(rop));
  return old;
}

Point DeviceContext::MoveTo(int32_t x, int32_t y) {
  const Point old = position_;
  position_ = Point{x, y};
  if (recorder_) recorder_->Pair(kEmrMoveToEx, x, y);
  // The path stores device coordinates, mapped when the call is made, so a later change of mapping
  // does not move points already added. Doubles keep the fraction that whole pixels would lose.
  if (path_.Recording()) {
    double dx, dy;
    DevicePoint(x, y, &dx, &dy);
    path_.MoveTo(dx, dy);
  }
  return old;
}

int32_t DeviceContext::SetICMMode(int32_t mode) {
  if (mode == kIcmQuery) return icmMode_;
  if (mode != kIcmOn && mode != kIcmOff) return 0;
  icmMode_ = mode;
  return 1;
}

int32_t DeviceContext::GetDeviceCaps(int32_t index) const {
  switch (index) {
    case kCapBitsPixel:
      return bitmap_ ? bitmap_->BitCount() : referenceBits_;
    case kCapPlanes:
      return 1;
    case kCapRasterCaps:
      // A negative value means no override, so OverrideRasterCaps(0) does count and reports a
      // device without any of these abilities.
      if (rasterCaps_ >= 0) return rasterCaps_;
      return kRcBitBlt | kRcDiBitmap | kRcStretchBlt | kRcStretchDib |
             (GetDeviceCaps(kCapBitsPixel) == 8 ? kRcPalette : 0);
    case kCapHorzRes:
      return bitmap_ ? bitmap_->Width() : 0;
    case kCapVertRes:
      return bitmap_ ? bitmap_->Height() : 0;
    case kCapLogPixelsX:
    case kCapLogPixelsY:
      return kScreenDpi;
    case kCapHorzSize:
    case kCapVertSize: {
      // The size comes from the screen's bitmap even when this context holds another one. With
      // 1920 pixels, 1920 * 254 / 960 = 508 mm; with 1080, 285.75 is rounded to 286 mm.
      const std::shared_ptr<Bitmap> screen = Screen().CurrentBitmap();
      const int32_t px = !screen ? 0 : index == kCapHorzSize ? screen->Width() : screen->Height();
      return MulDiv(px, 254, 10 * kScreenDpi);
    }
    default:
      return 0;
  }
}

// The region is copied and taken in pixels, without the mapping. Null removes the clip, which
// differs from an empty region: that one is a clip which lets nothing through.
void DeviceContext::SelectClipRegion(const Region* region) {
  if (recorder_) recorder_->Clip(region, kRgnCopy);
  if (region)
    clip_ = *region;
  else
    clip_.reset();
}

bool DeviceContext::GetClipRegion(Region* out) const {
  if (!clip_) return false;
  *out = *clip_;
  return true;
}

void DeviceContext::IntersectClipRect(const Rect& logical) {
  if (recorder_) recorder_->IntersectClip(logical);
  const Rect r = map_.IsIdentity() ? logical : map_.ToDevice(logical);
  // No clip means no limit, so the intersection is the rectangle itself. It may reach beyond the
  // bitmap, since ForEachClipped and Visible test the bitmap's bounds separately.
  if (!clip_) {
    clip_ = Region(r);
    return;
  }
  clip_->Intersect(r);
}

void DeviceContext::ExcludeClipRect(const Rect& logical) {
  const Rect r = map_.IsIdentity() ? logical : map_.ToDevice(logical);
  // A missing clip has no rectangles to cut from, so the bitmap's bounds are put in its place
  // first.
  if (!clip_) clip_ = Region(bitmap_ ? bitmap_->Bounds() : Rect{});
  clip_->Exclude(r);
}

// The bitmap is tested before the clip, so a true result also tells Plot, SetPixel and GetPixel
// that bitmap_ is not null.
bool DeviceContext::Visible(int32_t x, int32_t y) const {
  if (!bitmap_ || !bitmap_->Bounds().Contains(x, y)) return false;
  return !clip_ || clip_->Contains(x, y);
}

// Works on stored pixel values, not on colours, so both operands must be in this bitmap's format.
// The caller must have made sure a bitmap is selected, as kR2Not reads its layout. Values without
// a case act as a plain copy.
uint32_t DeviceContext::Combine(int32_t rop, uint32_t dst, uint32_t stored) const {
  switch (rop) {
    case kR2MergePen: return dst | stored;
    case kR2XorPen: return dst ^ stored;
    case kR2Not: return dst ^ bitmap_->Layout().Encode(0xFFFFFF);
    case kR2Nop: return dst;
    default: return stored;
  }
}

// Needs a selected bitmap, because the layout is read before ForEachClipped makes its own check.
// stored must already be encoded for that layout.
void DeviceContext::FillClipped(const Rect& r, uint32_t stored, int32_t rop) {
  const PixelLayout& l = bitmap_->Layout();
  ForEachClipped(r, [&](const Rect& part) {
    for (int32_t y = part.top; y < part.bottom; ++y) {
      uint8_t* row = bitmap_->Row(y);
      // Plain copies at 32 and 8 bits need no look at the old pixel and write whole units
      // directly. Other depths and the combining operations go through the read, combine and write
      // loop below.
      if (l.bitCount == 32 && rop == kR2CopyPen) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row) + part.left;
        for (int32_t x = 0; x < part.Width(); ++x) std::memcpy(p + x, &stored, 4);
        continue;
      }
      if (l.bitCount == 8 && rop == kR2CopyPen) {
        std::memset(row + part.left, static_cast<int>(stored & 0xFF), static_cast<size_t>(part.Width()));
        continue;
      }
      for (int32_t x = part.left; x < part.right; ++x) l.WriteStored(row, x, Combine(rop, l.ReadStored(row, x), stored));
    }
  });
}

void DeviceContext::Plot(int32_t x, int32_t y, uint32_t stored, int32_t rop) {
  if (!Visible(x, y)) return;
  const PixelLayout& l = bitmap_->Layout();
  uint8_t* row = bitmap_->Row(y);
  l.WriteStored(row, x, Combine(rop, l.ReadStored(row, x), stored));
}

bool DeviceContext::LineTo(int32_t x, int32_t y) {
  if (recorder_) {
    // A null pen is recorded as width 0. While a path is recorded the call does not return here
    // but goes on, so the path gets the line too; otherwise only the position moves and no pixel
    // is drawn.
    recorder_->LineTo(map_, position_, Point{x, y}, pen_.style == kPenNull ? 0 : pen_.width, path_.Recording());
    if (!path_.Recording()) {
      position_ = Point{x, y};
      return true;
    }
  }
  if (path_.Recording()) {
    position_ = Point{x, y};
    double dx, dy;
    DevicePoint(x, y, &dx, &dy);
    return path_.LineTo(dx, dy);
  }
  // The start must be mapped before position_ is overwritten. The position is kept in logical
  // units, so it is mapped anew for each line under the mapping then in force.
  const Point from = map_.IsIdentity() ? position_ : map_.ToDevice(position_);
  position_ = Point{x, y};
  return StrokeDevice(from, map_.IsIdentity() ? position_ : map_.ToDevice(position_));
}

bool DeviceContext::StrokeDevice(Point from, Point to) {
  const int32_t x = to.x, y = to.y;
  if (!bitmap_) return false;
  if (pen_.style == kPenNull) return true;
  const uint32_t stored = bitmap_->Layout().Encode(ColorRefToXrgb(pen_.colour));
  const int64_t dx = int64_t{x} - from.x, dy = int64_t{y} - from.y;
  const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  // Steps along the major axis; the minor coordinate is the exact one
  // rounded half away from the start.
  const int64_t n = adx >= ady ? adx : ady;
  // Only the steps whose pixel (with the pen around it) can land inside
  // the bitmap and the clip are walked: along the major axis the position
  // moves by one a step.
  int64_t first = 0, last = n;
  if (n > 0) {
    Rect limit = bitmap_->Bounds();
    if (clip_) limit = Intersect(limit, clip_->Bounds());
    if (limit.IsEmpty()) return true;
    // The margin of one pen width keeps steps whose centre lies outside the limit while part of
    // the square still reaches in.
    const int64_t reach = std::max<int64_t>(pen_.width, 1);
    const int64_t lo = int64_t{adx >= ady ? limit.left : limit.top} - reach;
    const int64_t hi = int64_t{adx >= ady ? limit.right : limit.bottom} + reach;
    const int64_t start = adx >= ady ? from.x : from.y;
    const int64_t step = adx >= ady ? sx : sy;
    // start + step * i inside [lo, hi].
    int64_t a = step > 0 ? lo - start : start - hi;
    // a and b are the first and last useful steps, and last is exclusive. Going from x = -1000 to
    // 1000 over a bitmap 100 wide with a pen of width 1, lo is -1 and hi is 101, so a is 999 and b
    // is 1101. Steps 999 to 1101 are walked instead of all 2000. If the line misses the range,
    // first ends up at or past last and the loop does not run.
    int64_t b = step > 0 ? hi - start : start - lo;
    first = std::max<int64_t>(0, a);
    last = std::min<int64_t>(n, b + 1);
  }
  for (int64_t i = first; i < last; ++i) {
    int64_t px, py;
    if (adx >= ady) {
      px = from.x + sx * i;
      py = from.y + sy * ((2 * i * ady + adx) / (2 * adx));
    } else {
      py = from.y + sy * i;
      px = from.x + sx * ((2 * i * adx + ady) / (2 * ady));
    }
    if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) continue;
    if (pen_.width > 1) {
      // A square of the pen's width around the line pixel.
      const int64_t l = px - pen_.width / 2, t = py - pen_.width / 2;
      const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
      FillClipped(Rect{clamp(l), clamp(t), clamp(l + pen_.width), clamp(t + pen_.width)}, stored, rop2_);
      continue;
    }
    Plot(static_cast<int32_t>(px), static_cast<int32_t>(py), stored, rop2_);
  }
  return true;
}

bool DeviceContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (recorder_) {
    recorder_->Box(kEmrRectangle, map_, Rect{left, top, right, bottom}, path_.Recording());
    // While a path is recorded as well, the call goes on to add the figure to it.
    if (!path_.Recording()) return true;
  }
  if (path_.Recording()) {
    // One closed figure, left-top first, as four sides.
    double x0, y0, x1, y1;
    DevicePoint(left, top, &x0, &y0);
    DevicePoint(right, bottom, &x1, &y1);
    const bool ok = path_.MoveTo(x0, y0) && path_.LineTo(x1, y0) && path_.LineTo(x1, y1) && path_.LineTo(x0, y1) &&
                    path_.CloseFigure();
    double px, py;
    // Rectangle does not move the current position, but adding the figure moved the path's own
    // point. Moving it back makes the next LineTo start from position_ and not from the
    // rectangle's corner.
    DevicePoint(position_.x, position_.y, &px, &py);
    path_.MoveTo(px, py);
    return ok;
  }
  if (!map_.IsIdentity()) {
    const Rect d = map_.ToDevice(Rect{left, top, right, bottom});
    left = d.left, top = d.top, right = d.right, bottom = d.bottom;
  }
  if (!bitmap_) return false;
  // Done after mapping, so corners that arrive in reverse order, as given or because of the
  // mapping, still describe the same box.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return true;
  const PixelLayout& l = bitmap_->Layout();
  Rect inside{left, top, right, bottom};
  if (pen_.style != kPenNull) {
    const uint32_t p = l.Encode(ColorRefToXrgb(pen_.colour));
    // The outline lies inside the rectangle, as wide as the pen (at most
    // the whole rectangle).
    const int32_t w = std::max(1, pen_.width);
    const int32_t tx = int32_t(std::min<int64_t>(w, int64_t{right} - left));
    const int32_t ty = int32_t(std::min<int64_t>(w, int64_t{bottom} - top));
    FillClipped(Rect{left, top, right, top + ty}, p, rop2_);
    if (bottom - top > ty) FillClipped(Rect{left, bottom - ty, right, bottom}, p, rop2_);
    // The sides take only the rows between the top and bottom strips, so the corners do not meet
    // the raster operation again there. For (0,0,10,6) and width 2 the strips are rows 0-1 and
    // 4-5, the sides are columns 0-1 and 8-9 on rows 2-3, and the brush gets (2,2,8,4).
    if (bottom - top > 2 * ty) {
      FillClipped(Rect{left, top + ty, left + tx, bottom - ty}, p, rop2_);
      if (right - left > tx) FillClipped(Rect{right - tx, top + ty, right, bottom - ty}, p, rop2_);
    }
    inside = Rect{left + tx, top + ty, right - tx, bottom - ty};
  }
  if (brush_.style != kBrushNull && !inside.IsEmpty())
    FillClipped(inside, l.Encode(ColorRefToXrgb(brush_.colour)), rop2_);
  return true;
}

// Takes pixels, not logical units, and leaves the pen, the brush and the selected raster operation
// out of it. XOR with white is its own inverse, so the same call repeated restores the edge.
bool DeviceContext::DrawFocusRect(const Rect& r) {
  if (!bitmap_) return false;
  if (r.IsEmpty()) return true;
  const uint32_t white = bitmap_->Layout().Encode(0xFFFFFF);
  auto dot = [&](int32_t x, int32_t y) {
    // The pattern is tied to bitmap coordinates, not to the rectangle's corner. For (0,0,3,3) only
    // the four corner pixels are inverted, as the middles of the edges have an odd sum.
    if (((x + y) & 1) == 0) Plot(x, y, white, kR2XorPen);
  };
  // Each edge pixel once: the corners belong to the top and bottom rows.
  for (int32_t x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // In a rectangle one row high, top and bottom are the same row, and a second XOR would undo
    // the first. The test for the right column guards a width of one in the same way.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return true;
}

bool DeviceContext::FillRect(const Rect& r, const Brush& brush) {
  if (recorder_) {
    // As a rectangle of the brush without outline, copied whatever the
    // raster operation.
    recorder_->SaveDC();
    recorder_->SelectPen(NullPen(), map_);
    recorder_->SelectBrush(brush);
    recorder_->Value(kEmrSetRop2, kR2CopyPen);
    recorder_->Box(kEmrRectangle, map_, r, false);
    recorder_->RestoreDC(-1);
    return true;
  }
  return FillDeviceRect(map_.IsIdentity() ? r : map_.ToDevice(r), brush);
}

// Takes pixels and ignores rop2_. A null brush counts as success with nothing drawn, while a
// missing bitmap is a failure.
bool DeviceContext::FillDeviceRect(const Rect& r, const Brush& brush) {
  if (!bitmap_) return false;
  if (brush.style == kBrushNull) return true;
  FillClipped(r, bitmap_->Layout().Encode(ColorRefToXrgb(brush.colour)), kR2CopyPen);
  return true;
}

ColorRef DeviceContext::SetPixel(int32_t x, int32_t y, ColorRef c) {
  if (recorder_) {
    recorder_->Pixel(map_, x, y, c);
    return c & 0xFFFFFF;
  }
  if (!map_.IsIdentity()) {
    const Point d = map_.ToDevice(Point{x, y});
    x = d.x, y = d.y;
  }
  // The access switch concerns only contexts with screen_ set, as CreateScreen does; memory
  // contexts pass whatever its value.
  if (!Visible(x, y) || (screen_ && !ScreenPixelsReachable())) return kInvalidColor;
  bitmap_->SetPixel(x, y, c);
  // Read back so the caller sees the colour the bitmap's depth could keep, which may differ from
  // c.
  return bitmap_->GetPixel(x, y);
}

ColorRef DeviceContext::GetPixel(int32_t x, int32_t y) const {
  if (!map_.IsIdentity()) {
    const Point d = map_.ToDevice(Point{x, y});
    x = d.x, y = d.y;
  }
  if (!Visible(x, y) || (screen_ && !ScreenPixelsReachable())) return kInvalidColor;
  return bitmap_->GetPixel(x, y);
}

// Shared by BitBlt and StretchDIBits. Coordinates are pixels, source rows count from the top, and
// callers must pass positive sizes and have a bitmap selected. Destination pixels with no source
// pixel under them keep their old value.
void DeviceContext::CopyScaled(const PixelLayout& sl, const uint8_t* sbits, int32_t sx, int32_t sy, int32_t sw,
                               int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h) {
  const PixelLayout& dl = bitmap_->Layout();
  // Bytes can be copied as they are only when both formats agree and each pixel fills whole bytes;
  // below 8 bits several pixels share one byte.
  const bool same = dl.SameFormat(sl) && sl.bitCount >= 8;
  const int32_t bytesPerPixel = sl.bitCount / 8;
  std::vector<uint32_t> line;
  ForEachClipped(ClampedRect(x, y, int64_t{x} + w, int64_t{y} + h), [&](const Rect& part) {
    for (int32_t dy = part.top; dy < part.bottom; ++dy) {
      // Takes the source row under the centre of the destination row. Shrinking 4 rows to 2 reads
      // rows 1 and 3; stretching 2 to 4 reads 0, 0, 1, 1. The clipped part starts at y or later,
      // so the product is not negative and the division rounds down.
      const int64_t srcRow = sy + (2 * (int64_t{dy} - y) + 1) * sh / (2 * int64_t{h});
      if (srcRow < 0 || srcRow >= sl.height) continue;
      const uint8_t* srow = sbits + sl.RowOffset(static_cast<int32_t>(srcRow));
      uint8_t* drow = bitmap_->Row(dy);
      if (sw == w) {
        // One to one: the span that has source pixels under it.
        int64_t x0 = part.left, x1 = part.right;
        // off turns a destination column into a source column. With sx = -3, x = 10 and w = 8, off
        // is -13: column 10 would read source column -3, so x0 moves to 13 and columns 13 to 17
        // read source columns 0 to 4.
        const int64_t off = int64_t{sx} - x;
        if (x0 + off < 0) x0 = -off;
        if (x1 + off > sl.width) x1 = sl.width - off;
        if (x1 <= x0) continue;
        const int32_t n = static_cast<int32_t>(x1 - x0);
        const int32_t s0 = static_cast<int32_t>(x0 + off);
        if (same) {
          std::memcpy(drow + x0 * bytesPerPixel, srow + int64_t{s0} * bytesPerPixel, size_t(n) * bytesPerPixel);
        } else {
          // line is kept across rows, so its storage is reused. Pixels go through it in a common
          // form, which lets any two layouts be combined.
          line.resize(static_cast<size_t>(n));
          sl.ReadRow(srow, s0, n, line.data());
          dl.WriteRow(drow, static_cast<int32_t>(x0), n, line.data());
        }
        continue;
      }
      for (int32_t dx = part.left; dx < part.right; ++dx) {
        const int64_t srcX = sx + (2 * (int64_t{dx} - x) + 1) * sw / (2 * int64_t{w});
        if (srcX < 0 || srcX >= sl.width) continue;
        dl.Write(drow, dx, sl.Read(srow, static_cast<int32_t>(srcX)));
      }
    }
  });
}

bool DeviceContext::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DeviceContext* src, int32_t sx,
                           int32_t sy, uint32_t rop) {
  if (rop != kSrcCopy || !src || !bitmap_ || !src->bitmap_ || w <= 0 || h <= 0) return false;
  std::shared_ptr<Bitmap> source = src->bitmap_;
  // A copy within one bitmap reads from a snapshot, so overlapping parts
  // come out as they were before the copy.
  if (source == bitmap_) source = source->Copy();
  if (!source) return false;
  CopyScaled(source->Layout(), source->Bits(), sx, sy, w, h, x, y, w, h);
  return true;
}

int32_t DeviceContext::StretchDIBits(int32_t xDest, int32_t yDest, int32_t wDest, int32_t hDest, int32_t xSrc,
                                     int32_t ySrc, int32_t wSrc, int32_t hSrc, const void* bits, size_t bitsBytes,
                                     const BitmapInfo* info, size_t infoBytes, uint32_t usage, uint32_t rop) {
  if (recorder_) {
    if (usage != 0 || rop != kSrcCopy || !bits || !info || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0)
      return 0;
    PixelLayout sl;
    // The layout comes from the header, and the size it calls for must fit into bitsBytes before
    // any pixel is handed on. Only imageBytes go to the recorder, even when the caller's buffer is
    // larger.
    if (!sl.FromInfo(info, infoBytes) || static_cast<uint64_t>(sl.imageBytes) > bitsBytes) return 0;
    recorder_->StretchDib(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bits, size_t(sl.imageBytes), info,
                          infoBytes);
    return hSrc;
  }
  if (usage != 0 || rop != kSrcCopy || !bitmap_ || !bits) return 0;
  if (wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0) return 0;
  PixelLayout sl;
  if (!sl.FromInfo(info, infoBytes) || static_cast<uint64_t>(sl.imageBytes) > bitsBytes) return 0;
  // Rows counted from the bottom: the source rectangle's top row, counted
  // from the top, is height - ySrc - hSrc.
  const int64_t top = int64_t{sl.height} - ySrc - hSrc;
  if (top < INT32_MIN || top > INT32_MAX) return 0;
  CopyScaled(sl, static_cast<const uint8_t*>(bits), xSrc, static_cast<int32_t>(top), wSrc, hSrc, xDest, yDest,
             wDest, hDest);
  return hSrc;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateScreen() {
  DeviceContext& s = Screen();
  // The depth and the bitmap are read under one lock, so they belong together even if another
  // thread swaps the screen. The pixels are shared, not copied.
  std::lock_guard<std::mutex> lock(g_screenMutex);
  std::unique_ptr<DeviceContext> dc(new DeviceContext(s.referenceBits_));
  dc->bitmap_ = s.bitmap_;
  dc->screen_ = true;
  return dc;
}

bool DeviceContext::SetScreenDepth(int32_t bitCount) {
  DeviceContext& s = Screen();
  int32_t w = 1920, h = 1080;
  {
    // The lock is released before the new bitmap is made and taken again for the swap, since
    // std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(g_screenMutex);
    if (s.bitmap_) {
      w = s.bitmap_->Width();
      h = s.bitmap_->Height();
    }
  }
  std::shared_ptr<Bitmap> b;
  switch (bitCount) {
    case 8: {
      b = Bitmap::CreateSection(w, -h, 8);
      if (!b) return false;
      RgbQuad table[256];
      for (uint32_t i = 0; i < 256; ++i) {
        // The index holds three bits of red, three of green and two of blue, each spread over 0 to
        // 255. Index 74 (binary 010 010 10) gives red 72, green 72 and blue 170; 255 gives white.
        const uint32_t r = i >> 5, g = (i >> 2) & 7, bl = i & 3;
        table[i] = RgbQuad{uint8_t(bl * 255 / 3), uint8_t(g * 255 / 7), uint8_t(r * 255 / 7), 0};
      }
      b->SetColorTable(0, 256, table);
      break;
    }
    case 15:
      b = Bitmap::CreateSection(w, -h, 16);
      break;
    case 16:
      b = Bitmap::CreateSection(w, -h, 16, 0xF800, 0x07E0, 0x001F);
      break;
    case 24:
    case 32:
      b = Bitmap::CreateSection(w, -h, bitCount);
      break;
    default:
      return false;
  }
  if (!b) return false;
  std::lock_guard<std::mutex> lock(g_screenMutex);
  s.bitmap_ = b;
  // Taken from the bitmap and not from the argument, because a request for 15 creates a 16-bit
  // bitmap.
  s.referenceBits_ = b->BitCount();
  s.clip_.reset();
  return true;
}

void DeviceContext::SetScreenPixelAccess(bool on) { g_screenPixels.store(on, std::memory_order_relaxed); }

int32_t DeviceContext::SetMapMode(int32_t mode) {
  const int32_t old = map_.mode;
  // The mode gets the screen's size even when this context holds a bitmap of another size. Nothing
  // is recorded if SetMode refuses the mode.
  const std::shared_ptr<Bitmap> screen = Screen().CurrentBitmap();
  const Size pixels = screen ? Size{screen->Width(), screen->Height()} : Size{1920, 1080};
  if (!map_.SetMode(mode, pixels)) return 0;
  if (recorder_) recorder_->Value(kEmrSetMapMode, uint32_t(mode));
  return old;
}

// The flag is ignored. Selecting changes no pixel or colour table; that waits for RealizePalette.
std::shared_ptr<Palette> DeviceContext::SelectPalette(std::shared_ptr<Palette> palette, bool) {
  std::shared_ptr<Palette> old = std::move(palette_);
  palette_ = std::move(palette);
  return old;
}

int32_t DeviceContext::RealizePalette() {
  if (!palette_ || !screen_ || !bitmap_ || bitmap_->BitCount() != 8) return 0;
  RgbQuad table[kMaxPaletteEntries];
  const int32_t n = palette_->Count();
  for (int32_t i = 0; i < n; ++i) {
    const PaletteEntry& e = palette_->Entries()[i];
    // RgbQuad starts with blue, so the channels are placed by name and not copied in the entry's
    // order.
    table[i] = RgbQuad{e.blue, e.green, e.red, 0};
  }
  // The colour table belongs to the bitmap, so contexts sharing this screen bitmap see the new
  // colours for the pixels already there.
  return bitmap_->SetColorTable(0, n, table);
}

}  // namespace plat

namespace plat {

int32_t DeviceContext::ExtSelectClipRegion(const Region* region, int32_t mode) {
  if (recorder_ && (mode == kRgnCopy || region)) recorder_->Clip(region, mode);
  switch (mode) {
    case kRgnCopy:
      SelectClipRegion(region);
      break;
    case kRgnAnd:
      if (!region) return 0;
      if (!clip_) {
        // No clip means no limit, so the intersection is the region itself.
        clip_ = *region;
      } else {
        Region both;
        for (const Rect& a : clip_->Rects())
          for (const Rect& b : region->Rects()) both.Union(Intersect(a, b));
        clip_ = both;
      }
      break;
    case kRgnOr:
      if (!region) return 0;
      // Without a clip everything is already let through, so there is nothing to add and the clip
      // stays unset.
      if (clip_)
        for (const Rect& r : region->Rects()) clip_->Union(r);
      break;
    case kRgnDiff:
      if (!region) return 0;
      if (!clip_) clip_ = Region(bitmap_ ? bitmap_->Bounds() : Rect{});
      for (const Rect& r : region->Rects()) clip_->Exclude(r);
      break;
    default:
      return 0;
  }
  // No clip counts as one rectangle, the whole bitmap.
  return clip_ ? int32_t(clip_->Rects().size()) : 1;
}

bool DeviceContext::ScrollDC(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip, Region* update,
                             Rect* updateRect) {
  if (!bitmap_) return false;
  const Rect bounds = bitmap_->Bounds();
  // Everything here is in pixels, and the clip argument is separate from the context's own clip
  // region, which does not limit the move.
  const Rect c = Intersect(clip ? *clip : bounds, bounds);
  const Rect source = Intersect(scroll ? *scroll : bounds, c);
  const auto moved = [](int32_t v, int32_t d) {
    // Added in 64 bits, so a large offset stops at the int32_t limits instead of wrapping round to
    // the other side.
    return int32_t(std::clamp<int64_t>(int64_t{v} + d, INT32_MIN, INT32_MAX));
  };
  const Rect target = Intersect(
      Rect{moved(source.left, dx), moved(source.top, dy), moved(source.right, dx), moved(source.bottom, dy)}, c);
  if (!target.IsEmpty()) {
    // Through a copy, so overlapping moves read the old pixels.
    const int32_t w = target.right - target.left, h = target.bottom - target.top;
    std::unique_ptr<DeviceContext> copy = CreateMemory(this);
    std::shared_ptr<Bitmap> pixels = Bitmap::CreateSection(w, -h, bitmap_->BitCount());
    // This return comes before the context's clip is set aside, so a failure here leaves it as it
    // was.
    if (!copy || !pixels) return false;
    copy->SelectBitmap(pixels);
    std::optional<Region> saved = clip_;
    clip_.reset();
    // The target was already cut to the clip, so subtracting the offset gives just the pixels that
    // will land. The context's clip is lifted meanwhile, as it would otherwise cut the blit back
    // into the bitmap.
    copy->BitBlt(0, 0, w, h, this, target.left - dx, target.top - dy, kSrcCopy);
    BitBlt(target.left, target.top, w, h, copy.get(), 0, 0, kSrcCopy);
    clip_ = saved;
  }
  Region exposed(source);
  // Scrolling a whole 100 x 100 bitmap by dx = 10 gives the target (10,0,100,100) and leaves
  // (0,0,10,100) exposed. The old pixels there are not cleared; repainting them is up to the
  // caller.
  exposed.Exclude(target);
  if (update) *update = exposed;
  if (updateRect) *updateRect = exposed.Bounds();
  return true;
}

}  // namespace plat
