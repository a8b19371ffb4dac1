// The recorder behind a recording device context.
#include "ui/EnhMetaRecorder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ui/MetafileBytes.h"

namespace plat {

namespace {

// Builds an enhanced metafile in memory as little-endian records appended to out_. The constructor
// leaves 108 zero bytes for the header, the state and drawing methods append records between Begin
// and End, and Close adds the end record, fills in the header and passes the bytes to
// EnhMetafile::FromBits. Drawing methods also widen a bounding box in device pixels. Pens, brushes
// and fonts get indices from used_, freed once neither the current nor a saved selection refers to
// them. Once failed_ is set, End finishes no more records and Close returns null.
constexpr size_t kHeaderBytes = 108;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Undoes the mapping's scale for a length in pixels, without the signs of the extents. With a
// window extent of 200 over a viewport extent of 100, 10 pixels become 20 logical units. A zero
// viewport extent gives the pixels back unchanged, as there is nothing to divide by.
int32_t ToLogicalLength(int32_t px, int32_t windowExt, int32_t viewportExt) {
  if (viewportExt == 0) return px;
  return Clamp32(std::llround(double(px) * std::fabs(double(windowExt) / viewportExt)));
}

}  // namespace

// Entry 0 of used_ is taken from the start, so index 0 can stand for a stock object or for no free
// index. Without a frame, Close derives one from the bounds.
EnhMetaRecorder::EnhMetaRecorder(Size devicePixels, const Rect* frame) : device_(devicePixels), used_(1, true) {
  if (frame) frame_ = *frame;
  out_.assign(kHeaderBytes, 0);
  records_ = 1;
}

// Starts a record with its type and a zero size that End fills in. The result is an offset, not a
// pointer, because out_ may move as it grows.
size_t EnhMetaRecorder::Begin(uint32_t type) {
  const size_t at = out_.size();
  try {
    PutLe32(out_, type);
    PutLe32(out_, 0);
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  return at;
}

// Pads the record to four bytes and writes its final size. The header is 108 bytes and finished
// records are padded, so aligning the whole buffer also aligns the record: 13 bytes become 16.
void EnhMetaRecorder::End(size_t at) {
  if (failed_ || at + 8 > out_.size()) return;
  while (out_.size() % 4) out_.push_back(0);
  if (out_.size() > kMaxMetafileBytes) {
    failed_ = true;
    return;
  }
  SetLe32(out_, at + 4, uint32_t(out_.size() - at));
  ++records_;
}

void EnhMetaRecorder::PutRect(const Rect& r) {
  PutLe32(out_, uint32_t(r.left));
  PutLe32(out_, uint32_t(r.top));
  PutLe32(out_, uint32_t(r.right));
  PutLe32(out_, uint32_t(r.bottom));
}

// The box includes its right and bottom pixels. The first call sets it outright, since merging
// with the initial zeros would pull in the origin.
void EnhMetaRecorder::Widen(int64_t l, int64_t t, int64_t r, int64_t b) {
  if (!any_) {
    l_ = l, t_ = t, r_ = r, b_ = b;
    any_ = true;
    return;
  }
  l_ = std::min(l_, l), t_ = std::min(t_, t), r_ = std::max(r_, r), b_ = std::max(b_, b);
}

// Reaches half the pen width around the mapped point: 2 pixels each way for a width of 5, none for
// 0 or 1.
void EnhMetaRecorder::WidenPoint(const MapState& m, Point p, int32_t penWidth) {
  const Point d = m.ToDevice(p);
  const int32_t h = penWidth > 1 ? penWidth / 2 : 0;
  Widen(int64_t{d.x} - h, int64_t{d.y} - h, int64_t{d.x} + h, int64_t{d.y} + h);
}

// Hands out the lowest free index, so a deleted object's number is used again. Zero means the
// table is full; its cap keeps maxIndex_ + 1 within the header's 16-bit handle count.
uint32_t EnhMetaRecorder::NewIndex() {
  for (uint32_t i = 1; i < used_.size(); ++i)
    if (!used_[i]) {
      used_[i] = true;
      return i;
    }
  if (used_.size() >= 0xFFFF) return 0;
  used_.push_back(true);
  maxIndex_ = std::max<uint32_t>(maxIndex_, uint32_t(used_.size() - 1));
  return uint32_t(used_.size() - 1);
}

// Writes a delete record and frees the index, unless the object is selected now or in a saved
// state that RestoreDC could bring back. Index 0 and indices already freed are ignored, so callers
// may pass stock slots and duplicates.
void EnhMetaRecorder::Release(uint32_t index) {
  if (index == 0 || index >= used_.size() || !used_[index]) return;
  if (cur_.pen == index || cur_.brush == index || cur_.font == index) return;
  for (const Selection& s : saved_)
    if (s.pen == index || s.brush == index || s.font == index) return;
  const size_t at = Begin(kEmrDeleteObject);
  PutLe32(out_, index);
  End(at);
  used_[index] = false;
}

// Records a selection and lets go of the object it replaces. The high bit marks a stock object,
// kept in the slot as 0 because it has no table entry. The slot must change before Release, which
// would otherwise find the old object still selected and keep it.
void EnhMetaRecorder::Select(uint32_t* slot, uint32_t index) {
  const uint32_t old = *slot;
  *slot = index & 0x80000000u ? 0 : index;
  const size_t at = Begin(kEmrSelectObject);
  PutLe32(out_, index);
  End(at);
  Release(old);
}

void EnhMetaRecorder::SelectPen(const Pen& pen, const MapState& m) {
  if (pen == WhitePen() || pen == BlackPen() || pen == NullPen()) {
    Select(&cur_.pen, 0x80000000u | uint32_t(pen == WhitePen() ? kStockWhitePen : pen == BlackPen() ? kStockBlackPen
                                                                                                  : kStockNullPen));
    return;
  }
  const uint32_t ih = NewIndex();
  if (ih == 0) return;
  const size_t at = Begin(kEmrCreatePen);
  PutLe32(out_, ih);
  // EnhPlayer reads style 5 as the null pen and other styles as solid.
  PutLe32(out_, pen.style == kPenNull ? 5 : 0);
  PutLe32(out_, uint32_t(ToLogicalLength(std::max(1, pen.width), m.windowExt.cx, m.viewportExt.cx)));
  PutLe32(out_, 0);
  PutLe32(out_, pen.colour & 0xFFFFFF);
  End(at);
  Select(&cur_.pen, ih);
}

void EnhMetaRecorder::SelectBrush(const Brush& brush) {
  if (brush == WhiteBrush() || brush == BlackBrush() || brush.style == kBrushNull) {
    Select(&cur_.brush, 0x80000000u | uint32_t(brush.style == kBrushNull ? kStockNullBrush
                                               : brush == WhiteBrush()   ? kStockWhiteBrush
                                                                         : kStockBlackBrush));
    return;
  }
  const uint32_t ih = NewIndex();
  if (ih == 0) return;
  const size_t at = Begin(kEmrCreateBrushIndirect);
  PutLe32(out_, ih);
  PutLe32(out_, 0);
  PutLe32(out_, brush.colour & 0xFFFFFF);
  PutLe32(out_, 0);
  End(at);
  Select(&cur_.brush, ih);
}

// Writes 92 bytes of font description after the index, the length EnhPlayer asks for before it
// reads a font.
void EnhMetaRecorder::SelectFont(const Font* font, const MapState& m) {
  if (!font) {
    Select(&cur_.font, 0x80000000u | 17);  // the default GUI font
    return;
  }
  const uint32_t ih = NewIndex();
  if (ih == 0) return;
  const FontDescription& d = font->Description();
  const size_t at = Begin(kEmrExtCreateFontIndirectW);
  PutLe32(out_, ih);
  const int32_t h = ToLogicalLength(d.height, m.windowExt.cy, m.viewportExt.cy);
  PutLe32(out_, uint32_t(h));
  PutLe32(out_, uint32_t(ToLogicalLength(d.width, m.windowExt.cx, m.viewportExt.cx)));
  PutLe32(out_, 0);
  PutLe32(out_, 0);
  PutLe32(out_, uint32_t(d.weight));
  out_.push_back(d.italic);
  out_.push_back(d.underline);
  out_.push_back(d.strikeOut);
  out_.push_back(uint8_t(d.charSet));
  out_.push_back(0);
  out_.push_back(0);
  out_.push_back(uint8_t(d.quality));
  out_.push_back(0);
  std::u16string face = Utf8ToUtf16(d.faceName);
  // Cut to 31 units so that the 32-unit field ends in at least one zero.
  if (face.size() > 31) face.resize(31);
  for (size_t i = 0; i < 32; ++i) PutLe16(out_, i < face.size() ? uint16_t(face[i]) : 0);
  End(at);
  Select(&cur_.font, ih);
}

void EnhMetaRecorder::Value(uint32_t type, uint32_t v) {
  const size_t at = Begin(type);
  PutLe32(out_, v);
  End(at);
}

void EnhMetaRecorder::Pair(uint32_t type, int32_t a, int32_t b) {
  const size_t at = Begin(type);
  PutLe32(out_, uint32_t(a));
  PutLe32(out_, uint32_t(b));
  End(at);
}

void EnhMetaRecorder::Plain(uint32_t type) { End(Begin(type)); }

void EnhMetaRecorder::SaveDC() {
  saved_.push_back(cur_);
  Plain(kEmrSaveDc);
}

// A positive level is an absolute save number, a negative one counts back from the latest. At
// depth 3, level -1 gives n = 3 and is recorded as -1, while level 1 gives n = 1 and is recorded
// as -3. A level outside the saves records nothing.
void EnhMetaRecorder::RestoreDC(int32_t level) {
  const int64_t depth = int64_t(saved_.size());
  const int64_t n = level < 0 ? depth + 1 + level : level;
  if (level == 0 || n < 1 || n > depth) return;
  // Recorded relative to the present depth, as the format has it.
  Value(kEmrRestoreDc, uint32_t(int32_t(n - 1 - depth)));
  const Selection before = cur_;
  cur_ = saved_[size_t(n - 1)];
  // The dropped states leave saved_ before anything is released, because Release would keep
  // objects still listed there.
  std::vector<Selection> dropped(saved_.begin() + long(n - 1), saved_.end());
  saved_.resize(size_t(n - 1));
  for (const Selection& s : dropped) Release(s.pen), Release(s.brush), Release(s.font);
  Release(before.pen), Release(before.brush), Release(before.font);
}

// The record holds just the end point; the start serves the bounds. Inside a path nothing is
// counted, as DrawPath measures the finished path.
void EnhMetaRecorder::LineTo(const MapState& m, Point from, Point to, int32_t penWidth, bool inPath) {
  Pair(kEmrLineTo, to.x, to.y);
  if (inPath) return;
  WidenPoint(m, from, penWidth);
  WidenPoint(m, to, penWidth);
}

void EnhMetaRecorder::Box(uint32_t type, const MapState& m, const Rect& r, bool inPath) {
  const size_t at = Begin(type);
  PutRect(r);
  End(at);
  if (inPath) return;
  const Rect d = m.ToDevice(r);
  // The rectangle excludes its right and bottom edges but the bounds include theirs: 10 to 20
  // widens to 10 through 19.
  if (d.right > d.left && d.bottom > d.top) Widen(d.left, d.top, int64_t{d.right} - 1, int64_t{d.bottom} - 1);
}

void EnhMetaRecorder::Pixel(const MapState& m, int32_t x, int32_t y, ColorRef c) {
  const size_t at = Begin(kEmrSetPixelV);
  PutLe32(out_, uint32_t(x));
  PutLe32(out_, uint32_t(y));
  PutLe32(out_, c & 0xFFFFFF);
  End(at);
  WidenPoint(m, Point{x, y}, 1);
}

// Points are written in logical units, the box before them in device pixels without the pen. The
// overall bounds do allow for the pen.
void EnhMetaRecorder::Poly(uint32_t type, const MapState& m, const Point* p, int32_t n, int32_t penWidth,
                           bool inPath) {
  if (n <= 0 || n > (1 << 24)) return;
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = 0; i < n; ++i) {
    const Point d = m.ToDevice(p[i]);
    box.left = std::min(box.left, d.x), box.top = std::min(box.top, d.y);
    box.right = std::max(box.right, d.x), box.bottom = std::max(box.bottom, d.y);
  }
  const size_t at = Begin(type);
  PutRect(box);
  PutLe32(out_, uint32_t(n));
  for (int32_t i = 0; i < n; ++i) {
    PutLe32(out_, uint32_t(p[i].x));
    PutLe32(out_, uint32_t(p[i].y));
  }
  End(at);
  if (inPath) return;
  const int32_t h = penWidth > 1 ? penWidth / 2 : 0;
  Widen(int64_t{box.left} - h, int64_t{box.top} - h, int64_t{box.right} + h, int64_t{box.bottom} + h);
}

// The record carries just a box, since the figure itself was recorded as the path was built. A
// fill ignores the pen. A stroke from x 10.2 to 20.0 with pen width 3 gives 10 - 1 = 9 to 20 - 1 +
// 1 = 20. An empty path widens nothing.
void EnhMetaRecorder::DrawPath(uint32_t type, const DevicePath& path, int32_t penWidth) {
  bool any = false;
  double l = 0, t = 0, r = 0, b = 0;
  for (const PathPoint& p : path.Points()) {
    if (!any) l = r = p.x, t = b = p.y, any = true;
    l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
  }
  Rect box{0, 0, -1, -1};
  if (any) {
    const int32_t h = type != kEmrFillPath && penWidth > 1 ? penWidth / 2 : 0;
    box = ClampedRect(int64_t(std::floor(l)) - h, int64_t(std::floor(t)) - h, int64_t(std::ceil(r)) - 1 + h,
                      int64_t(std::ceil(b)) - 1 + h);
    // Without a pen margin, a vertical line at x = 10 would end at 9; it is given one pixel.
    if (box.right < box.left) box.right = box.left;
    if (box.bottom < box.top) box.bottom = box.top;
    Widen(box.left, box.top, box.right, box.bottom);
  }
  const size_t at = Begin(type);
  PutRect(box);
  End(at);
}

void EnhMetaRecorder::Text(const MapState& m, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                           std::string_view text, const Font* font, Size extent, bool inPath) {
  const std::u16string units = Utf8ToUtf16(std::string(text));
  const Point d = m.ToDevice(Point{x, y});
  Rect box{0, 0, -1, -1};
  if (!units.empty() && extent.cx > 0 && extent.cy > 0)
    box = ClampedRect(d.x, d.y, int64_t{d.x} + extent.cx - 1, int64_t{d.y} + extent.cy - 1);
  if (rect && (options & kEtoOpaque) && !inPath) {
    const Rect r = m.ToDevice(*rect);
    if (!r.IsEmpty()) Widen(r.left, r.top, int64_t{r.right} - 1, int64_t{r.bottom} - 1);
  }
  if (box.right >= box.left && !inPath) Widen(box.left, box.top, box.right, box.bottom);
  const size_t at = Begin(kEmrExtTextOutW);
  PutRect(box);
  PutLe32(out_, 1);           // compatible graphics mode
  PutLe32(out_, 0);           // scales (unused in that mode)
  PutLe32(out_, 0);
  PutLe32(out_, uint32_t(x));
  PutLe32(out_, uint32_t(y));
  PutLe32(out_, uint32_t(units.size()));
  const uint32_t offString = 76;
  // Rounded up so the advances start aligned: 3 units take 6 bytes, padded to 8, and the advances
  // begin at 76 + 8 = 84.
  const uint32_t stringBytes = uint32_t((units.size() * 2 + 3) / 4 * 4);
  PutLe32(out_, offString);
  PutLe32(out_, options & (kEtoOpaque | kEtoClipped));
  PutRect(rect && (options & (kEtoOpaque | kEtoClipped)) ? *rect : Rect{0, 0, -1, -1});
  PutLe32(out_, offString + stringBytes);
  for (char16_t u : units) PutLe16(out_, uint16_t(u));
  while ((out_.size() - at) % 4) out_.push_back(0);
  // Advances in logical units: the whole of a surrogate pair's on its first unit.
  const std::u32string chars = DecodeUtf8(text);
  // Counts characters while i counts UTF-16 units, so it moves only on a unit that starts a
  // character. A pair followed by a letter gives three advances: the pair's, 0, the letter's.
  size_t ci = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    int32_t adv = 0;
    const bool second = units[i] >= 0xDC00 && units[i] < 0xE000 && i > 0 && units[i - 1] >= 0xD800 &&
                        units[i - 1] < 0xDC00;
    if (!second) {
      if (font && ci < chars.size()) adv = ToLogicalLength(font->Advance(chars[ci]), m.windowExt.cx, m.viewportExt.cx);
      ++ci;
    }
    PutLe32(out_, uint32_t(adv));
  }
  End(at);
}

// Places the bitmap header and the pixels behind 80 fixed bytes, both located by offsets from the
// record's start. A 40-byte header puts the pixels at 120.
void EnhMetaRecorder::StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                                 int32_t sh, const void* bits, size_t bitsBytes, const BitmapInfo* info,
                                 size_t infoBytes) {
  if (!bits || !info || infoBytes > kMaxMetafileBytes || bitsBytes > kMaxMetafileBytes) return;
  const size_t infoPadded = (infoBytes + 3) / 4 * 4;
  const size_t at = Begin(kEmrStretchDiBits);
  const Rect box = ClampedRect(x, y, int64_t{x} + w - 1, int64_t{y} + h - 1);
  PutRect(box);
  PutLe32(out_, uint32_t(x));
  PutLe32(out_, uint32_t(y));
  PutLe32(out_, uint32_t(sx));
  PutLe32(out_, uint32_t(sy));
  PutLe32(out_, uint32_t(sw));
  PutLe32(out_, uint32_t(sh));
  PutLe32(out_, 80);
  PutLe32(out_, uint32_t(infoBytes));
  PutLe32(out_, uint32_t(80 + infoPadded));
  PutLe32(out_, uint32_t(bitsBytes));
  PutLe32(out_, 0);
  PutLe32(out_, kSrcCopy);
  PutLe32(out_, uint32_t(w));
  PutLe32(out_, uint32_t(h));
  try {
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(info);
    out_.insert(out_.end(), ip, ip + infoBytes);
    while ((out_.size() - at) % 4) out_.push_back(0);
    const uint8_t* bp = static_cast<const uint8_t*>(bits);
    out_.insert(out_.end(), bp, bp + bitsBytes);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return;
  }
  End(at);
  if (w > 0 && h > 0) Widen(box.left, box.top, box.right, box.bottom);
}

// A null region is written with size 0, which EnhPlayer reads with kRgnCopy as no clipping.
// Otherwise a 32-byte region header and 16 bytes per rectangle follow: 3 rectangles give 80.
void EnhMetaRecorder::Clip(const Region* region, int32_t mode) {
  const size_t at = Begin(kEmrExtSelectClipRgn);
  if (!region) {
    PutLe32(out_, 0);
    PutLe32(out_, uint32_t(mode));
    End(at);
    return;
  }
  const std::vector<Rect>& rects = region->Rects();
  PutLe32(out_, uint32_t(32 + 16 * rects.size()));
  PutLe32(out_, uint32_t(mode));
  PutLe32(out_, 32);
  PutLe32(out_, 1);
  PutLe32(out_, uint32_t(rects.size()));
  PutLe32(out_, uint32_t(16 * rects.size()));
  PutRect(region->Bounds());
  for (const Rect& r : rects) PutRect(r);
  End(at);
}

void EnhMetaRecorder::IntersectClip(const Rect& logical) {
  const size_t at = Begin(kEmrIntersectClipRect);
  PutRect(logical);
  End(at);
}

EnhMetafile* EnhMetaRecorder::Close() {
  if (closed_) return nullptr;
  closed_ = true;
  const size_t eof = Begin(kEmrEof);
  PutLe32(out_, 0);
  PutLe32(out_, 16);
  PutLe32(out_, 20);
  End(eof);
  if (failed_) return nullptr;
  const Rect bounds = any_ ? ClampedRect(l_, t_, r_, b_) : Rect{0, 0, -1, -1};
  // Pixels to hundredths of a millimetre at 96 per inch, so 96 gives 2540. PlayEnhMetaFile repeats
  // this formula to recognise a derived frame; change both together.
  const auto at96 = [](int32_t px) { return Clamp32(std::llround(double(px) * 2540.0 / 96.0)); };
  const Rect frame = frame_ ? *frame_ : Rect{at96(bounds.left), at96(bounds.top), at96(bounds.right), at96(bounds.bottom)};
  std::vector<uint8_t> head;
  PutLe32(head, kEmrHeader);
  PutLe32(head, uint32_t(kHeaderBytes));
  for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom, frame.left, frame.top, frame.right,
                    frame.bottom})
    PutLe32(head, uint32_t(v));
  PutLe32(head, 0x464D4520);
  PutLe32(head, 0x10000);
  PutLe32(head, uint32_t(out_.size()));
  PutLe32(head, records_);
  PutLe16(head, uint16_t(maxIndex_ + 1));
  PutLe16(head, 0);
  PutLe32(head, 0);  // no description
  PutLe32(head, 0);
  PutLe32(head, 0);  // no palette
  PutLe32(head, uint32_t(device_.cx));
  PutLe32(head, uint32_t(device_.cy));
  PutLe32(head, uint32_t(std::lround(device_.cx * 25.4 / 96.0)));
  PutLe32(head, uint32_t(std::lround(device_.cy * 25.4 / 96.0)));
  PutLe32(head, 0);
  PutLe32(head, 0);
  PutLe32(head, 0);
  PutLe32(head, uint32_t(std::lround(device_.cx * 25400.0 / 96.0)));
  PutLe32(head, uint32_t(std::lround(device_.cy * 25400.0 / 96.0)));
  // Overwrites the reserved bytes, so head must come to exactly kHeaderBytes.
  std::copy(head.begin(), head.end(), out_.begin());
  EnhMetafile* mf = EnhMetafile::FromBits(out_.data(), out_.size());
  // FromBits made its own copy; swapping with an empty vector releases the storage, which clear
  // would keep.
  std::vector<uint8_t>().swap(out_);
  return mf;
}

}  // namespace plat
