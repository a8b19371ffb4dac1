// Fills, lines, area scan conversion and conversions of tiled images.
#include "QonBasicLibs/drawing/TccbPaint.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>


#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

namespace {
// Closes an accessor when the scope ends.
struct SeqCloser {
  QonZTccbSequential* s;
  // The null test lets a closer be declared before the result of the open is checked. Where a
  // reader and a writer are both held, the writer is declared later and so closes first, on early
  // returns too.
  ~SeqCloser() {
    if (s) QonZTccb::CloseSequential(s);
  }
};

QonZRect ValidRect(QonZTccb* t) {
  QonZRect r;
  t->GetRect(&r);
  return r;
}

int32_t SaturateFloor(double v) {
  v = std::floor(v + 1e-10);
  if (!(v > double(INT32_MIN))) return INT32_MIN;
  if (v > double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}
// Mirror of SaturateFloor: 5.00000000001 stays 5 instead of growing to 6.
int32_t SaturateCeil(double v) {
  v = std::ceil(v - 1e-10);
  if (!(v > double(INT32_MIN))) return INT32_MIN;
  if (v > double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

// Sets bytes 0-2 and/or byte 3 of count pixels.
void PaintSpan(uint8_t* line, int32_t from, int32_t to, const uint8_t* colour, const uint8_t* opacity) {
  // A span whose end is not above its start paints nothing, which callers rely on when clamped
  // edges fall together. A null colour or opacity leaves those bytes of the pixel as they were.
  for (int32_t x = from; x < to; ++x) {
    uint8_t* p = line + int64_t{x} * 4;
    if (colour) {
      p[0] = colour[0];
      p[1] = colour[1];
      p[2] = colour[2];
    }
    if (opacity) p[3] = *opacity;
  }
}
}  // namespace

int16_t TccbFillRect(QonZTccb* t, const QonZRect& r, const void* pixel) {
  // Emptiness is tested before the pointers, so an empty rectangle gives 0 even with a null image
  // or pixel.
  if (r.Width() < 1 || r.Height() < 1) return 0;
  if (!t || !pixel) return -1;
  const int32_t bpp = t->GetBytesPerPixel();
  std::vector<uint8_t> line;
  try {
    line.resize(size_t(r.Width()) * size_t(bpp));
  } catch (...) {
    return kTccbPaintNoAccess;
  }
  // One row is built once from copies of the pixel and then written for every row, whatever the
  // pixel size.
  for (int32_t x = 0; x < r.Width(); ++x) std::memcpy(line.data() + int64_t{x} * bpp, pixel, size_t(bpp));
  QonZTccbSequential* w = t->OpenSequential(r, true, 1, 0, 17, nullptr, nullptr);
  if (!w) return -1;
  SeqCloser close{w};
  for (int32_t y = 0; y < r.Height(); ++y) {
    int16_t st = w->WriteLine(line.data());
    if (st != 0) return st;
  }
  return 0;
}

// Rectangles are half open: x 5 with length 3 fills columns 5 to 7. A length below 1 makes an
// empty rectangle and returns 0.
int16_t TccbFillHLine(QonZTccb* t, const QonZPoint& p, int32_t length, const void* pixel) {
  if (!t) return 0;
  return TccbFillRect(t, QonZRect(p.x, p.y, p.x + length, p.y + 1), pixel);
}

int16_t TccbFillVLine(QonZTccb* t, const QonZPoint& p, int32_t length, const void* pixel) {
  if (!t) return 0;
  return TccbFillRect(t, QonZRect(p.x, p.y, p.x + 1, p.y + length), pixel);
}

int16_t TccbFrameRect(QonZTccb* t, const QonZRect& r, const void* first, const void* second) {
  if (!t) return 0;
  const int32_t w = r.Width(), h = r.Height();
  // The order decides the shared corners. The second value goes along the bottom and right, then
  // the first value overwrites the top right and bottom left corners, so only the bottom right
  // corner keeps the second. The first failure stops the rest.
  int16_t st = TccbFillHLine(t, {r.left, r.bottom - 1}, w, second);
  if (st == 0) st = TccbFillVLine(t, {r.right - 1, r.top}, h, second);
  if (st == 0) st = TccbFillHLine(t, {r.left, r.top}, w, first);
  if (st == 0) st = TccbFillVLine(t, {r.left, r.top}, h, first);
  return st;
}

int16_t TccbDrawLine(QonZTccb* t, const QonZPoint& from, const QonZPoint& to, const void* pixel) {
  if (!t) return 0;
  // The status returned is that of this start pixel. The end pixel is never drawn unless it is
  // also the start, so lines can be chained without painting a joint twice.
  int16_t st = t->SetPixel(from.x, from.y, pixel);
  const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
  if (dx == 0 && dy == 0) return st;  // a line of no length is its start pixel
  // The longer direction is stepped one pixel at a time, so the line has no gaps; equal lengths
  // step by rows. The other coordinate is an integer division that truncates: from (0, 0) to (3,
  // 2) the pixels are (0, 0), (1, 0) and (2, 1). The 64-bit type is needed because the products
  // can exceed 32 bits.
  if (std::llabs(dx) <= std::llabs(dy)) {
    const int64_t step = dy < 0 ? -1 : 1;
    for (int64_t i = step; i != dy; i += step) t->SetPixel(int32_t(from.x + i * dx / dy), int32_t(from.y + i), pixel);
  } else {
    const int64_t step = dx < 0 ? -1 : 1;
    for (int64_t i = step; i != dx; i += step) t->SetPixel(int32_t(from.x + i), int32_t(from.y + i * dy / dx), pixel);
  }
  return st;
}

int16_t PaintAreaToTccb(QonZTccb* t, QonZArea* area, const QonZScaleOffset* placement, const uint8_t* colour,
                        const uint8_t* opacity, const QonZRect* clip, bool inside, QonZProgress* progress,
                        uint8_t optimizeMode) {
  if (!t || !area) return -1;
  const QonZScaleOffset identity;
  const QonZScaleOffset& p = placement ? *placement : identity;
  // The placement maps image to area coordinates as image * scale + offset, so the area's bounds
  // go through the inverse to become image pixels. They are then rounded outwards, so partly
  // covered pixels count.
  const QonZRectD b = p.InverseTransformRectD(area->GetBounds());
  const QonZRect ab(SaturateFloor(b.x1), SaturateFloor(b.y1), SaturateCeil(b.x2), SaturateCeil(b.y2));
  QonZRect r;
  if (inside) {
    // Painting the inside can touch only the bounds, so the work shrinks to them. Painting the
    // outside has no such limit and covers the whole clip or, without one, the valid rectangle.
    r = clip ? (ab & *clip) : ab;
  } else {
    r = clip ? *clip : ValidRect(t);
  }
  if (r.Width() < 1 || r.Height() < 1) return 0;
  if (t->GetBytesPerPixel() != 4) return kTccbPaintNot4Bytes;
  uint8_t value[4] = {0, 0, 0, 0};
  if (colour) std::memcpy(value, colour, 3);
  if (opacity) value[3] = *opacity;
  const int32_t width = r.Width(), height = r.Height();
  auto report = [&](int32_t y) {
    if (!progress) return false;
    // Reports 0 to 99 before a row is done: row 50 of 200 gives 25. The result tells the row loops
    // to stop.
    progress->OnProgress(int32_t(int64_t{y - r.top} * 100 / height));
    return progress->IsCancelled();
  };

  // The inside of an unrotated area is simply r, so the writer can fill it from value without the
  // old pixels being read.
  if (!area->IsRotated() && inside) {
    const int32_t mode = (colour && opacity) ? 68 : colour ? 4 : 64;
    QonZTccbSequential* w = t->OpenSequential(r, true, optimizeMode, 1, mode, value, nullptr);
    if (!w) return kTccbPaintNoAccess;
    SeqCloser close{w};
    // The writer treats a null line as a skipped one, so the fill modes get a
    // scratch line whose contents they ignore.
    std::vector<uint8_t> scratch;
    try {
      scratch.resize(size_t(width) * 4);
    } catch (...) {
      return kTccbPaintNoAccess;
    }
    int16_t st = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // A cancel leaves st at 0 and keeps the rows already written, so a caller has to ask the
      // progress object whether the work was finished.
      if (report(y)) break;
      if ((st = w->WriteLine(scratch.data())) != 0) break;
    }
    return st;
  }

  // Reader and writer run over the same rectangle of the same image in step. Each row is read in
  // full before it is written back, so the bytes that are not painted keep their values.
  QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  SeqCloser closeR{rd};
  if (!rd) return kTccbPaintNoAccess;
  QonZTccbSequential* w = t->OpenSequential(r, true, 1, 1, 17, nullptr, nullptr);
  SeqCloser closeW{w};
  if (!w) return kTccbPaintNoAccess;
  std::vector<uint8_t> line;
  try {
    line.resize(size_t(width) * 4);
  } catch (...) {
    return kTccbPaintNoAccess;
  }
  const double scale = p.GetScale();
  const QonZVector2 off = p.GetOffset();
  constexpr int32_t kCapacity = 1024;
  std::vector<double> xs(kCapacity);
  std::vector<int32_t> cx(kCapacity);
  int16_t st = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (report(y)) break;
    const uint8_t* src = rd->ReadLine();
    if (!src) {
      st = kTccbPaintNoAccess;
      break;
    }
    std::memcpy(line.data(), src, line.size());
    if (!area->IsRotated()) {
      // Only outside painting gets here, since the unrotated inside case has returned. Rows above
      // or below the bounds are painted in full, the others on both sides of the bounds.
      if (y < ab.top || y >= ab.bottom) {
        PaintSpan(line.data(), 0, width, colour, opacity);
      } else {
        // With r from 0 to 100 and the bounds from 20 to 70, the left span is 0 to 20 and the
        // right one starts at 70 with a count of 30. A side on which the bounds reach past r gives
        // a count of 0 or less and is skipped; bounds wholly beside r give one span of the full
        // width.
        const int64_t leftCount = std::min<int64_t>(int64_t{ab.left} - r.left, width);
        if (leftCount > 0) PaintSpan(line.data(), 0, int32_t(leftCount), colour, opacity);
        const int64_t from = std::max<int64_t>(int64_t{ab.right} - r.left, 0);
        const int64_t count = std::min<int64_t>(int64_t{r.right} - ab.right, width);
        if (count > 0) PaintSpan(line.data(), int32_t(from), int32_t(std::min<int64_t>(from + count, width)), colour, opacity);
      }
    } else {
      // The row is taken into area coordinates for the crossings, and each crossing is brought
      // back to an image column below.
      const int32_t n = area->GetCrossings(y * scale + off.y, xs.data(), kCapacity);
      if (n < 0) break;
      for (int32_t i = 0; i < n; ++i) {
        // Rounds to the nearest column, counted from r.left: with scale 2, offset 10 and r.left 0,
        // a crossing at 30 becomes 10. Clamping to the row makes spans outside r empty and keeps
        // the writes inside the line.
        double v = std::floor((xs[i] - off.x) / scale + 0.5) - r.left;
        v = std::clamp(v, 0.0, double(width));
        cx[i] = int32_t(v);
      }
      if (inside) {
        // Crossings are used in pairs, one entering and one leaving the area. With four of them
        // the spans are 0 to 1 and 2 to 3; an odd last one has no partner and paints nothing.
        for (int32_t i = 0; i + 1 < n; i += 2) PaintSpan(line.data(), cx[i], cx[i + 1], colour, opacity);
      } else if (n < 2) {
        PaintSpan(line.data(), 0, width, colour, opacity);
      } else {
        // The complement of the pairs: before the first crossing, between 1 and 2, 3 and 4 and so
        // on. The stretch after the last crossing is outside only when the count is even, hence
        // the test at the end.
        PaintSpan(line.data(), 0, cx[0], colour, opacity);
        for (int32_t i = 1; i + 1 < n; i += 2) PaintSpan(line.data(), cx[i], cx[i + 1], colour, opacity);
        if (n % 2 == 0) PaintSpan(line.data(), cx[n - 1], width, colour, opacity);
      }
    }
    if ((st = w->WriteLine(line.data())) != 0) break;
  }
  return st;
}

int16_t DibToTccb(const QonZDIB& dib, QonZTccb* t, bool useAlpha) {
  if (!t) return -1;
  if (t->GetBytesPerPixel() != 4) return kTccbPaintNot4Bytes;
  const int32_t w = dib.GetWidth(), h = dib.GetHeight();
  if (w < 1 || h < 1) return -1;
  QonZTccbSequential* wr = t->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 17, nullptr, nullptr);
  if (!wr) return kTccbPaintNoAccess;
  SeqCloser close{wr};
  std::vector<uint8_t> line(size_t(w) * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = dib.GetPixelColor(x, y);
      uint8_t* p = line.data() + int64_t{x} * 4;
      // The packed colour is stored from its lowest byte up: 0x80FF2010 gives 0x10, 0x20, 0xFF and
      // then 0x80, or 255 when alpha is not used.
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
      p[3] = useAlpha ? uint8_t(c >> 24) : 255;
    }
    int16_t st = wr->WriteLine(line.data());
    if (st != 0) return st;
  }
  // Reached only after every row was written; a failing row returns before the valid rectangle is
  // extended.
  t->ExtendRectBy(0, 0, w, h);
  return 0;
}

int16_t TccbToRgbBuffer(QonZTccb* t, QonZBuffer<uint8_t>* buffer, const QonZRect* rect) {
  if (!t || !buffer) return -1;
  const QonZRect r = rect ? *rect : ValidRect(t);
  const int32_t bpp = t->GetBytesPerPixel();
  if ((bpp != 4 && bpp != 8) || r.Width() < 1 || r.Height() < 1) return -1;
  const int64_t out = bpp == 4 ? 3 : 6;
  const int64_t rowBytes = int64_t{r.Width()} * out;
  const int64_t total = rowBytes * r.Height();
  // The buffer counts in 32 bits, so the size is worked out in 64 bits and refused here before it
  // is narrowed.
  if (total > INT32_MAX) return -1;
  // An owned buffer of the right size is reused: a fresh one of this size
  // costs more in first-touch page faults than the packing itself.
  uint8_t* dst = (buffer->IsOwner() && buffer->GetData() && buffer->GetCount() == int32_t(total))
                     ? buffer->GetData()
                     : buffer->Alloc(int32_t(total), true);
  if (!dst) return kTccbPaintNoAccess;
  QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  if (!rd) {
    // The buffer is freed here even when it was the caller's own one being reused.
    buffer->Free();
    return kTccbPaintNoAccess;
  }
  SeqCloser close{rd};
  int16_t st = 0;
  const int32_t w = r.Width();
  for (int32_t y = 0; y < r.Height(); ++y) {
    uint8_t* o = dst + y * rowBytes;
    const uint8_t* s = rd->ReadLine();
    if (!s) {
      // Never hand out uninitialised memory: the row stays black.
      std::memset(o, 0, size_t(rowBytes));
      // The failure is remembered but the loop goes on, so later rows are still delivered.
      st = kTccbPaintNoAccess;
      continue;
    }
    // Whole words per pixel; each store runs over into the next pixel's
    // place, so the row's last pixel is written byte by byte.
    if (bpp == 4) {
      for (int32_t x = 0; x + 1 < w; ++x, s += 4, o += 3) {
        uint32_t v;
        std::memcpy(&v, s, 4);
        // Swaps the first and third byte and clears the fourth: the bytes 33 22 11 80 (hex) become
        // 11 22 33 00. The trailing 0 is overwritten by the next pixel.
        v = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
        std::memcpy(o, &v, 4);
      }
      o[0] = s[2];
      o[1] = s[1];
      o[2] = s[0];
    } else {
      int32_t x = 0;
      // Four pixels make three whole words.
      {
        // The strict comparison leaves at least one pixel for the code below. With a width of 10,
        // pixels 0 to 7 go through here, pixel 8 through the single loop and pixel 9 byte by byte.
        for (; x + 4 < w; x += 4, s += 32, o += 24) {
          uint64_t p[4];
          std::memcpy(p, s, 32);
          uint64_t q[4];
          // Each q holds 48 bits: the third sample lowest, then the second, then the first, with
          // the fourth dropped.
          for (int k = 0; k < 4; ++k) q[k] = ((p[k] >> 32) & 0xFFFF) | (p[k] & 0xFFFF0000u) | ((p[k] & 0xFFFF) << 32);
          // Four times 48 bits fill three words exactly: q[0] with the low 16 bits of q[1], the
          // other 32 of q[1] with the low 32 of q[2], and the last 16 of q[2] with all of q[3].
          const uint64_t w0 = q[0] | (q[1] << 48);
          const uint64_t w1 = (q[1] >> 16) | (q[2] << 32);
          const uint64_t w2 = (q[2] >> 32) | (q[3] << 16);
          std::memcpy(o, &w0, 8);
          std::memcpy(o + 8, &w1, 8);
          std::memcpy(o + 16, &w2, 8);
        }
      }
      for (; x + 1 < w; ++x, s += 8, o += 6) {
        uint64_t v;
        std::memcpy(&v, s, 8);
        v = ((v >> 32) & 0xFFFF) | (v & 0xFFFF0000u) | ((v & 0xFFFF) << 32);
        std::memcpy(o, &v, 8);
      }
      // The order of the 16-bit samples is reversed, but the two bytes inside each sample keep
      // theirs.
      o[0] = s[4];
      o[1] = s[5];
      o[2] = s[2];
      o[3] = s[3];
      o[4] = s[0];
      o[5] = s[1];
    }
  }
  return st;
}

int16_t TccbFlipHorizontal(QonZTccb* t, const QonZRect* rect) {
  if (!t) return -1;
  const QonZRect r = rect ? *rect : ValidRect(t);
  if (r.Width() < 1 || r.Height() < 1 || t->GetBytesPerPixel() != 4) return -1;
  QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  SeqCloser closeR{rd};
  QonZTccbSequential* w = t->OpenSequential(r, true, 1, 0, 17, nullptr, nullptr);
  SeqCloser closeW{w};
  if (!rd || !w) return -1;
  const int32_t width = r.Width();
  std::vector<uint32_t> line(static_cast<size_t>(width));
  for (int32_t y = 0; y < r.Height(); ++y) {
    const uint8_t* s = rd->ReadLine();
    if (!s) return kTccbPaintNoAccess;
    // The row is copied out before it is reversed, because the reader hands out constant memory
    // and the writer goes over the same pixels. Whole 32-bit pixels are reversed, so the channels
    // stay in order.
    std::memcpy(line.data(), s, size_t(width) * 4);
    std::reverse(line.begin(), line.end());
    int16_t st = w->WriteLine(line.data());
    if (st != 0) return st;
  }
  return 0;
}

int16_t TccbFlipVertical(QonZTccb* t, const QonZRect* rect) {
  if (!t) return -1;
  const QonZRect r = rect ? *rect : ValidRect(t);
  if (r.Width() < 1 || r.Height() < 1) return -1;
  if (t->GetBytesPerPixel() != 4) return -1;
  const int32_t w = r.Width();
  std::vector<uint32_t> a(static_cast<size_t>(w)), b(static_cast<size_t>(w));
  const QonZRect line(0, 0, w, 1);
  // Rows are swapped in pairs from the edges inwards. With a height of 5 the pairs are 0 and 4,
  // then 1 and 3, and the middle row stays where it is.
  for (int32_t i = 0; i < r.Height() / 2; ++i) {
    const QonZRect top(r.left, r.top + i, r.right, r.top + i + 1);
    const QonZRect bottom(r.left, r.bottom - 1 - i, r.right, r.bottom - i);
    // Both rows must be in memory before either is written, or the second would be copied from
    // already changed pixels. A failure ends the call with the earlier pairs already swapped.
    int16_t st = t->CopyRectPixels(top, line, a.data(), w, 1);
    if (st == 0) st = t->CopyRectPixels(bottom, line, b.data(), w, 1);
    if (st == 0) st = t->CopyBlocksFrom(top, line, b.data(), w, 1);
    if (st == 0) st = t->CopyBlocksFrom(bottom, line, a.data(), w, 1);
    if (st != 0) return st;
  }
  return 0;
}

int16_t TccbConvert64To32(QonZTccb* dest32, QonZTccb* source64, const QonZRect& rect,
                          QonZTccbConvert64to32* converter, QonZRect* outRect) {
  if (!dest32 || !source64 || !converter) return -1;
  if (source64->GetBytesPerPixel() != 8 || dest32->GetBytesPerPixel() != 4) return -1;
  if (rect.Width() < 1 && rect.Height() < 1) return -1;
  QonZRect r = rect;
  // Asking for outRect widens the work to the blocks that the rectangle touches in either image,
  // and that larger area is what gets reported.
  if (outRect) r = source64->GetBlockRect(rect).GetUnionRect(dest32->GetBlockRect(rect));
  // Without outRect, this is what turns away a rectangle empty in only one direction; the test
  // above needs both to be empty.
  if (r.Width() < 1 || r.Height() < 1) return -1;
  QonZTccbSequential* rd = source64->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  SeqCloser closeR{rd};
  QonZTccbSequential* w = dest32->OpenSequential(r, true, 1, 1, 17, nullptr, nullptr);
  SeqCloser closeW{w};
  if (!rd || !w) return kTccbPaintNoAccess;
  const size_t bytes = size_t(r.Width()) * 4;
  auto* line = static_cast<uint8_t*>(QonZMemTemp::Alloc(bytes));
  if (!line) return kTccbPaintNoAccess;
  int16_t st = 0;
  for (int32_t y = 0; y < r.Height(); ++y) {
    const uint8_t* s = rd->ReadLine();
    if (!s) {
      // Leaves the loop rather than the function, so that the temporary line is freed below. On
      // failure outRect keeps its old value.
      st = kTccbPaintNoAccess;
      break;
    }
    if ((st = converter->ConvertLine(line, s, r.Width())) != 0) break;
    if ((st = w->WriteLine(line)) != 0) break;
  }
  QonZMemTemp::Free(line);
  if (st == 0 && outRect) *outRect = r;
  return st;
}

int16_t TccbReplaceColor(QonZTccb* t, const void* from, const void* to, const QonZRect* rect) {
  if (!t || !from || !to) return -1;
  const QonZRect r = rect ? *rect : ValidRect(t);
  if (r.Width() < 1 || r.Height() < 1 || t->GetBytesPerPixel() != 4) return -1;
  // The old pixels are read from this copy while the new ones are written to t.
  QonZTccb* copy = t->Clone(-1, 0, nullptr);
  if (!copy) return kTccbPaintNoAccess;
  int16_t st = 0;
  {
    QonZTccbSequential* rd = copy->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
    SeqCloser closeR{rd};
    QonZTccbSequential* w = t->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
    SeqCloser closeW{w};
    if (!rd || !w) {
      st = kTccbPaintNoAccess;
    } else {
      // All four bytes are compared as one word, so a pixel with the same colour but another
      // fourth byte is not replaced.
      uint32_t f, tv;
      std::memcpy(&f, from, 4);
      std::memcpy(&tv, to, 4);
      std::vector<uint32_t> line(size_t(r.Width()));
      for (int32_t y = 0; y < r.Height(); ++y) {
        const uint8_t* s = rd->ReadLine();
        if (!s) {
          st = kTccbPaintNoAccess;
          break;
        }
        std::memcpy(line.data(), s, line.size() * 4);
        for (uint32_t& v : line)
          if (v == f) v = tv;
        if ((st = w->WriteLine(line.data())) != 0) break;
      }
    }
  }
  // The reader on the copy was closed at the end of the block above, before the copy goes away.
  copy->DeleteSelf();
  return st;
}

int16_t TccbCompare(QonZTccb* a, QonZTccb* b, int64_t* count, int64_t* equalCount, double* deviation,
                    int32_t channelMax[4], QonZRect* bounds, const QonZRect* rect, const QonZPoint* offset) {
  if (!a || !b || a->GetBytesPerPixel() != 4 || b->GetBytesPerPixel() != 4) return -1;
  const QonZRect ra = rect ? *rect : ValidRect(a);
  QonZRect rb = ra;
  // The offset is the top left corner in b itself, not a shift from ra: with ra (10, 10, 30, 20)
  // and offset (0, 5), b is read over (0, 5, 20, 15).
  if (offset) rb = QonZRect(offset->x, offset->y, offset->x + ra.Width(), offset->y + ra.Height());
  if (ra.Width() < 1 || ra.Height() < 1 || rb.Width() < 1 || rb.Height() < 1) return -1;
  QonZTccbLineAccess la, lb;
  if (la.Open(a, 1, false, &ra) != 0 || lb.Open(b, 1, false, &rb) != 0) return kTccbPaintNoAccess;
  const int32_t w = ra.Width();
  std::vector<uint8_t> pa(size_t(w) * 4), pb(size_t(w) * 4);
  int64_t n = 0, equal = 0, differing = 0;
  double sum = 0;
  int32_t mx[4] = {0, 0, 0, 0};
  int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, btm = INT32_MIN;
  for (int32_t y = 0; y < ra.Height(); ++y) {
    if (la.ReadLine(pa.data()) != 0 || lb.ReadLine(pb.data()) != 0) return kTccbPaintNoAccess;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = pa.data() + int64_t{x} * 4;
      const uint8_t* q = pb.data() + int64_t{x} * 4;
      ++n;
      if (std::memcmp(p, q, 4) == 0) {
        ++equal;
        continue;
      }
      ++differing;
      for (int k = 0; k < 4; ++k) {
        const int32_t d = std::abs(int32_t(p[k]) - int32_t(q[k]));
        sum += double(d) * d;
        mx[k] = std::max(mx[k], d);
      }
      // Positions are in a's coordinates whatever the offset; right and bottom get 1 added to keep
      // the rectangle half open.
      const int32_t px = ra.left + x, py = ra.top + y;
      l = std::min(l, px);
      t = std::min(t, py);
      r = std::max(r, px + 1);
      btm = std::max(btm, py + 1);
    }
  }
  // Outputs are set only here, so an early return leaves them untouched, and each may be null.
  if (count) *count = n;
  if (equalCount) *equalCount = equal;
  // The squares of all four channels are averaged over the differing pixels only. One pixel off by
  // 3 and 4 in two channels gives the root of 25, which is 5, however many equal pixels surround
  // it.
  if (deviation) *deviation = differing ? std::sqrt(sum / double(differing)) : 0.0;
  if (channelMax)
    for (int k = 0; k < 4; ++k) channelMax[k] = mx[k];
  if (bounds) *bounds = differing ? QonZRect(l, t, r, btm) : QonZRect(0, 0, 0, 0);
  return 0;
}
