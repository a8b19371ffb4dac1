// The GDI layer object.
#include "QonBasicLibs/QonY/text/QonYBSGDI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

using qon_bs::GetU32;
using qon_bs::PutU32;

namespace {

constexpr int32_t kCopyTransfer = 17;
// 2^26 is 67,108,864 pixels. At four bytes each, a full window already takes 256 MiB in
// RenderWindow, and the position table in RenderRectGeneral takes eight bytes a pixel, so both
// compare against this before they allocate.
constexpr int64_t kMaxWindowPixels = int64_t{1} << 26;
constexpr int16_t kNoAccess = -1;

// A size of 0 allocates nothing and leaves p null, so a user has to test the size before it takes
// a null p for a lack of memory.
struct TempBlock {
  void* p = nullptr;
  explicit TempBlock(size_t n) : p(n ? QonZMemTemp::Alloc(n) : nullptr) {}
  ~TempBlock() {
    if (p) QonZMemTemp::Free(p);
  }
};

// Closes the writer on each way out of the paint methods, including the early return when
// WriteLine fails halfway down the tile.
struct SequentialCloser {
  QonZTccbSequential* s;
  ~SequentialCloser() {
    if (s) QonZTccb::CloseSequential(s);
  }
};

// The comparison is exact: 90.5 counts as not turned. PaintToTccb still sends such an angle
// through RenderRectGeneral, which then draws it with orientation code 0.
bool IsTurned(double angle) { return angle == 90.0 || angle == 270.0; }

// Orientation code of the reading table: 90 -> 3, 180 -> 2, 270 -> 1.
int32_t OrientationCode(double angle) {
  // A stored angle may be anything (NaN too): only the three turns count.
  if (angle == 90.0) return 3;
  if (angle == 180.0) return 2;
  if (angle == 270.0) return 1;
  return 0;
}

// The bitmap pixel (of w x h) that target pixel (c, r) of a copy reads.
void ReadPosition(int32_t code, bool exchange, int32_t w, int32_t h, int32_t c, int32_t r, int32_t* x, int32_t* y) {
  // On a quarter turn the target's rows run along the bitmap's x axis. For a 4 x 2 bitmap at 90
  // degrees (code 3), target pixel (0, 0) reads (0, 1) and (1, 0) reads (0, 0): the top row shows
  // the left column from the bottom up, a clockwise turn.
  const int32_t a = exchange ? r : c, b = exchange ? c : r;
  switch (code) {
    case 1: *x = w - 1 - a, *y = b; break;
    case 2: *x = w - 1 - a, *y = h - 1 - b; break;
    case 3: *x = a, *y = h - 1 - b; break;
    default: *x = a, *y = b; break;
  }
}

}  // namespace

// The allocation does not throw, so picture_ may stay null for the object's whole life. That is
// why the methods test it before use.
QonYBSGDI::QonYBSGDI(QonZTccb* cache) : QonZBSGDI(cache), picture_(new (std::nothrow) QonYGDI) {}

// The copy gets a picture of its own, since each object deletes its picture in the destructor;
// sharing the pointer would free it twice.
QonYBSGDI::QonYBSGDI(const QonYBSGDI& o) : QonZBSGDI(o), picture_(o.picture_ ? o.picture_->Clone() : nullptr) {}

QonYBSGDI::~QonYBSGDI() { delete picture_; }

QonZBSBase* QonYBSGDI::Clone() { return new (std::nothrow) QonYBSGDI(*this); }

QonZRect QonYBSGDI::GetExtent() {
  // The display rectangle is returned as it stands, even at 90 and 270 degrees; only the picture
  // rectangles below exchange their sides.
  if (const QonZRect* d = GetOverrideRect()) return *d;
  QonZRect r;
  if (const QonZRect* p = GetPrimaryRect())
    r = *p;
  else if (picture_)
    r = picture_->GetRect();
  // The top left corner stays and the sides are exchanged: (10, 20, 110, 70) at 90 degrees becomes
  // (10, 20, 60, 120).
  if (IsTurned(GetAngle())) return QonZRect(r.left, r.top, r.left + r.Height(), r.top + r.Width());
  return r;
}

bool QonYBSGDI::SetMetafile(const plat::WinMetafile* mf, const QonZRect* rect) {
  // The picture rectangle is set only after the picture has taken the metafile, so a refused one
  // leaves the old rectangle in place.
  if (!picture_ || !picture_->SetMetafile(mf, rect)) return false;
  if (rect) SetPrimaryRect(rect);
  return true;
}

bool QonYBSGDI::LoadFile(const char* path, int32_t divisor) { return picture_ && picture_->LoadFile(path, divisor); }

bool QonYBSGDI::LoadFromMemory(const void* bytes, size_t size, int32_t divisor) {
  return picture_ && picture_->LoadFromMemory(bytes, size, divisor);
}

bool QonYBSGDI::SetEnhMetafile(const plat::EnhMetafile* mf) { return picture_ && picture_->SetEnhMetafile(mf); }

bool QonYBSGDI::LoadEnhFile(const char* path) { return picture_ && picture_->LoadEnhFile(path); }

bool QonYBSGDI::RenderWindow(int32_t width, int32_t height, const QonZRect& window, std::vector<uint8_t>* out) {
  const int32_t mode = GetKeyMode();
  const int64_t ww = window.Width(), wh = window.Height();
  // This return comes before out is touched, so the callers' fresh vector stays empty. They use
  // that to tell a refused window from a failed drawing, which still leaves a filled background.
  if (window.IsEmpty() || ww * wh > kMaxWindowPixels) return false;
  out->assign(size_t(ww * wh * 4), mode == 2 ? 255 : 0);
  if (!picture_ || width <= 0 || height <= 0) return false;
  // By the GDI convention a negative height gives rows from the top down, so row 0 is the window's
  // top line and matches the order in which the lines are written out.
  std::shared_ptr<plat::Bitmap> bitmap = plat::Bitmap::CreateSection(int32_t(ww), -int32_t(wh), 24);
  std::unique_ptr<plat::DeviceContext> screen = plat::DeviceContext::CreateScreen();
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory(screen.get());
  screen.reset();
  if (!bitmap || !dc) return false;
  dc->SelectBitmap(bitmap);
  const QonZRect dest(0, 0, width, height);
  const plat::Rect all{0, 0, int32_t(ww), int32_t(wh)};
  std::vector<uint8_t> black;
  // The drawing on black is copied out because the second pass uses the same bitmap. Saving and
  // restoring the context keeps state that the first playing leaves behind out of the second.
  if (mode == 0) {
    const int32_t saved = dc->SaveDC();
    dc->FillSolidRect(all, 0x000000);
    picture_->PlayClipped(dc.get(), &dest, &window);
    black.assign(bitmap->Bits(), bitmap->Bits() + bitmap->ImageBytes());
    dc->RestoreDC(saved);
  }
  dc->FillSolidRect(all, 0xFFFFFF);
  if (!picture_->PlayClipped(dc.get(), &dest, &window)) return false;
  uint8_t key[4];
  GetKeyColor(key);
  // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and the stride is
  // 16. The copy of the black pass keeps that padding, so it is indexed with this stride.
  const int32_t stride = int32_t((ww * 3 + 3) / 4 * 4);
  for (int64_t y = 0; y < wh; ++y) {
    const uint8_t* p = bitmap->Row(int32_t(y));
    const uint8_t* k = mode == 0 ? black.data() + y * stride : nullptr;
    uint8_t* o = out->data() + y * ww * 4;
    for (int64_t x = 0; x < ww; ++x, p += 3, o += 4) {
      const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
      bool leave;
      switch (mode) {
        // A pixel still black on black and white on white was not touched by the picture. One
        // drawn black is black in both passes and one drawn white is white in both, so each of
        // these is kept.
        case 0: leave = k[3 * x] == 0 && k[3 * x + 1] == 0 && k[3 * x + 2] == 0 && white; break;
        // The picture is drawn on white here, so untouched areas become transparent only when the
        // key colour is white; with another key they stay opaque white.
        case 1: leave = p[0] == key[0] && p[1] == key[1] && p[2] == key[2]; break;
        case 2: leave = white; break;
        default: leave = true; break;
      }
      if (leave) continue;
      o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255;
    }
  }
  return true;
}

int16_t QonYBSGDI::PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) {
  // The direct path below handles one upright, unmirrored copy. A display rectangle needs the
  // general path even at angle 0, because it may hold several copies.
  if (GetOptionA() || GetOptionB() || GetAngle() != 0.0 || GetOverrideRect())
    return RenderRectGeneral(tccb, rect, q);
  const QonZRect e = q.TransformRect(GetExtent());
  if (e.IsEmpty() || !tccb || rect.IsEmpty()) return 0;
  // The window is relative to the picture's corner and may reach outside it. With the picture at
  // 100 and the tile at 80, window.left is -20 and the first 20 columns keep the background.
  const QonZRect window(rect.left - e.left, rect.top - e.top, rect.right - e.left, rect.bottom - e.top);
  std::vector<uint8_t> pixels;
  // The result is not tested on purpose of the fill: after a failed drawing the pixels still hold
  // the background, and that is written to the tile.
  RenderWindow(e.Width(), e.Height(), window, &pixels);
  if (pixels.empty()) return 0;
  QonZTccbSequential* w = tccb->OpenSequential(rect, true, 1, 0, kCopyTransfer, nullptr, nullptr);
  if (!w) return kNoAccess;
  SequentialCloser close{w};
  for (int32_t y = 0; y < rect.Height(); ++y) {
    const int16_t st = w->WriteLine(pixels.data() + size_t(y) * size_t(rect.Width()) * 4);
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonYBSGDI::RenderRectGeneral(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) {
  const QonZRect e = q.TransformRect(GetExtent());
  if (e.IsEmpty() || !tccb || rect.IsEmpty() || !picture_) return 0;
  const double angle = GetAngle();
  const bool exchange = IsTurned(angle);
  int32_t code = OrientationCode(angle);
  // Both options act on the bitmap's own axes, before the turn: this flips the x that ReadPosition
  // computes, the next line flips y. At 90 degrees option A therefore mirrors along the target's
  // vertical. At angle 0 both together go 0 -> 1 -> 2, a half turn.
  if (GetOptionA()) code = code ^ 1;                   // 0 <-> 1, 2 <-> 3
  if (GetOptionB()) code = code == 0 ? 3 : code == 3 ? 0 : code == 1 ? 2 : 1;
  // The unturned size of one copy in target pixels.
  int32_t bw, bh;
  // With a display rectangle the extent says nothing about the size of one copy, so that comes
  // from the picture's rectangle. Otherwise the extent is the copy, already turned: a 100 x 50
  // picture at 90 degrees has a 50 x 100 extent, and the exchange gives back 100 x 50.
  if (GetOverrideRect()) {
    QonZRect p = GetPrimaryRect() ? *GetPrimaryRect() : picture_->GetRect();
    const QonZRect m = q.TransformRect(QonZRect(0, 0, p.Width(), p.Height()));
    bw = m.Width(), bh = m.Height();
  } else {
    bw = exchange ? e.Height() : e.Width();
    bh = exchange ? e.Width() : e.Height();
  }
  if (bw <= 0 || bh <= 0) return 0;
  const int32_t tw = exchange ? bh : bw, th = exchange ? bw : bh;  // a copy on the target
  int32_t px = tw, py = th;
  bool repeat = false;
  if (GetOverrideRect()) {
    QonZBSSize step{0, 0};
    GetReferenceSize(&step);
    const double s = q.GetScale();
    const int64_t sx = int64_t(double(exchange ? step.height : step.width) * s);
    const int64_t sy = int64_t(double(exchange ? step.width : step.height) * s);
    // Both steps must be positive and fit 32 bits after scaling; otherwise a single copy is drawn.
    // This also keeps px and py from being 0 in the divisions and remainders below.
    if (sx > 0 && sy > 0 && sx < INT32_MAX && sy < INT32_MAX) px = int32_t(sx), py = int32_t(sy), repeat = true;
  }
  // Target axes that read the copy backwards (mirrored or turned onto a
  // reversed bitmap axis): along them the copies, the period and the
  // whole periods are counted from the display rectangle's far end, so
  // that the repeated display turns and mirrors as one picture.
  const bool reverseX = exchange ? (code == 2 || code == 3) : (code == 1 || code == 2);
  const bool reverseY = exchange ? (code == 1 || code == 2) : (code == 2 || code == 3);
  const bool partial = GetReferenceFlag() != 0;
  // With a width of 250 and a period of 100, columns from 200 on stay empty unless partial copies
  // are wanted. A display narrower than one period then shows no copy at all.
  const int64_t lastX = repeat && !partial ? int64_t(e.Width()) / px * px : INT64_MAX;
  const int64_t lastY = repeat && !partial ? int64_t(e.Height()) / py * py : INT64_MAX;
  // Where each target pixel reads, and the window of the copy they need.
  const int32_t w = rect.Width(), h = rect.Height();
  if (int64_t{w} * h > kMaxWindowPixels) return 0;
  // Positions in 64 bits: the picture may be larger than 2^31 pixels.
  std::vector<int64_t> at(size_t(w) * size_t(h), -1);
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int32_t r = 0; r < h; ++r) {
    int64_t ty = int64_t{rect.top} + r - e.top;
    if (ty < 0 || ty >= e.Height()) continue;
    if (reverseY) ty = e.Height() - 1 - ty;
    if (ty >= lastY) continue;
    int32_t rr = int32_t(repeat ? ty % py : ty);
    // A step larger than the copy leaves a gap, whose pixels keep -1 in the table and so the
    // background.
    if (rr >= th) continue;
    // The second reversal undoes the first inside the copy, since ReadPosition already reads
    // backwards. With a height of 250 and copy and period of 100, row 249 becomes 0 and then 99,
    // row 150 becomes 99 and then 0: the copy sits against the far end without being flipped
    // twice.
    if (reverseY) rr = th - 1 - rr;
    for (int32_t c = 0; c < w; ++c) {
      int64_t tx = int64_t{rect.left} + c - e.left;
      if (tx < 0 || tx >= e.Width()) continue;
      if (reverseX) tx = e.Width() - 1 - tx;
      if (tx >= lastX) continue;
      int32_t cc = int32_t(repeat ? tx % px : tx);
      if (cc >= tw) continue;
      if (reverseX) cc = tw - 1 - cc;
      int32_t bx, by;
      ReadPosition(code, exchange, bw, bh, cc, rr, &bx, &by);
      at[size_t(r) * size_t(w) + size_t(c)] = int64_t{by} * bw + bx;
      // The box covers every bitmap pixel the tile reads, so one rendering serves all copies in
      // it. A tile across a seam needs the end of one copy and the start of the next, which can
      // widen the box to the whole copy.
      x0 = std::min(x0, bx), y0 = std::min(y0, by), x1 = std::max(x1, bx), y1 = std::max(y1, by);
    }
  }
  const int32_t mode = GetKeyMode();
  std::vector<uint8_t> line(size_t(w) * 4);
  std::vector<uint8_t> pixels;
  const QonZRect window(x0, y0, x1 + 1, y1 + 1);
  if (x0 <= x1) RenderWindow(bw, bh, window, &pixels);
  QonZTccbSequential* writer = tccb->OpenSequential(rect, true, 1, 0, kCopyTransfer, nullptr, nullptr);
  if (!writer) return kNoAccess;
  SequentialCloser close{writer};
  const int32_t ww = window.Width();
  for (int32_t r = 0; r < h; ++r) {
    // The same background as in RenderWindow, so that gaps and areas outside the copies look like
    // pixels the picture left untouched.
    std::fill(line.begin(), line.end(), mode == 2 ? 255 : 0);
    for (int32_t c = 0; c < w && !pixels.empty(); ++c) {
      const int64_t i = at[size_t(r) * size_t(w) + size_t(c)];
      if (i < 0) continue;
      // Takes the stored position apart again: with bw 100, 307 is column 7 of row 3, then made
      // relative to the rendered box.
      const int32_t bx = int32_t(i % bw) - x0, by = int32_t(i / bw) - y0;
      std::memcpy(&line[size_t(c) * 4], &pixels[(size_t(by) * size_t(ww) + size_t(bx)) * 4], 4);
    }
    const int16_t st = writer->WriteLine(line.data());
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonYBSGDI::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) {
  uint8_t head[16] = {};
  PutU32(head, 2);
  PutU32(head + 4, 16);
  int64_t s = 0, end = 0;
  int16_t st = stream->Tell(&s);
  // The head goes out first only to hold its place; offset and size are filled in once the bits
  // are written.
  if (st || (st = stream->WriteData(head, 16)) != 0) return st;
  const uint32_t n = picture_ ? picture_->GetBits(0, nullptr) : 0;
  if (n > 0) {
    std::vector<uint8_t> bits(n);
    if (picture_->GetBits(n, bits.data()) != n) return -1;
    if ((st = stream->WriteData(bits.data(), n)) != 0) return st;
    // The bits follow the head directly, hence 16. Without bits the offset stays 0, which ReadFrom
    // takes as no bits.
    PutU32(head + 8, 16);
    PutU32(head + 12, n);
  }
  // After the head is rewritten the stream must go back to the end, or the base's records would
  // overwrite the bits.
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(s)) != 0 || (st = stream->WriteData(head, 16)) != 0 ||
      (st = stream->Seek(end)) != 0)
    return st;
  return QonZBSGDI::WriteTo(stream, kind, a, b, c, storeNumber);
}

int16_t QonYBSGDI::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  int64_t s = 0;
  int16_t st = stream->Tell(&s);
  if (st) return st;
  uint8_t head[16];
  const bool sw = stream->IsByteSwapped();
  // A look ahead only: the position is restored before the version is judged. A stream too short
  // for the head gives version 0 and ends as an unknown version.
  const uint32_t version = stream->ReadData(head, 16) == 0 ? GetU32(head, sw) : 0;
  if ((st = stream->Seek(s)) != 0) return st;
  if (version != 1 && version != 2) return kUnknownVersion;
  if ((st = stream->ReadData(head, 16)) != 0) return st;
  const uint32_t headSize = GetU32(head + 4, sw), offset = GetU32(head + 8, sw), size = GetU32(head + 12, sw);
  // Bits are read before they are given to the picture; a size beyond the
  // cap is refused before anything is allocated.
  const auto readBits = [&]() -> int16_t {
    if (offset == 0) return 0;
    if (size > kMaxBits) return -10707;
    int16_t e = stream->Seek(s + offset);
    if (e) return e;
    TempBlock block(size);
    if (size && !block.p) return -10003;
    if (size && (e = stream->ReadData(block.p, size)) != 0) return e;
    if (picture_) picture_->SetBits(size, block.p);
    return 0;
  };
  // The two versions differ in order: here the records come first and the bits after them.
  // QonYBSGDICalendar looks for its own version 1 head at the position this branch leaves behind.
  if (version == 1) {
    if ((st = stream->Seek(s + headSize)) != 0) return st;
    if ((st = QonZBSBase::ReadFrom(stream, a, b, restoreNumber)) != 0) return st;
    return readBits();
  }
  // No seek follows the bits: the records of the base start where they end, or right behind the
  // head when there are none.
  if ((st = readBits()) != 0) return st;
  return QonZBSGDI::ReadFrom(stream, a, b, restoreNumber);
}
