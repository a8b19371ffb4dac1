// Rectangle transfers between tiled images.
#include "QonBasicLibs/tiles/TccbRectTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/CopyPixelRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/TccbTransferPixels.h"
#include "platform/CpuFeatures.h"

// Moves pixel rectangles between tiled images by one of two routes. At scale 1, WalkBlockPairs
// cuts the rectangle into overlaps of one source block with one destination block, locks both and
// hands the overlap to a copy or a blend; the composite with both alphas goes line by line
// instead. At other scales, for the mask mode and for writes through a lookup table, Resample
// reads source lines in order and leaves the combining to the line writer's mode.
// TccbTransferRectZoomed and TccbTransferRect pick the route. The destination's valid rectangle is
// widened only after the pixel work ends without an error status.
int32_t TccbBlockColumnOf(const QonZTccb* tccb, int32_t x) {
  return static_cast<int32_t>(QonZFloorDiv(x, tccb->GetBlockWidth()));
}

// Floor division matters for negative lines: with blocks 64 high, y = -1 belongs to block row -1,
// where truncating division would put it in row 0.
int32_t TccbBlockRowOf(const QonZTccb* tccb, int32_t y) {
  return static_cast<int32_t>(QonZFloorDiv(y, tccb->GetBlockHeight()));
}

// The result is built in a local first, so out may be the same object as a or b. Touching edges
// count as meeting: (0, 0, 10, 10) with (10, 0, 20, 10) gives (10, 0, 10, 10) and true.
bool IntersectRectOrEmpty(QonZRect* out, const QonZRect& a, const QonZRect& b) {
  const QonZRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom));
  // The differences are taken in 64 bits because a left edge far below zero and a right edge far
  // above it could overflow 32.
  if (r.right - int64_t{r.left} >= 0 && r.bottom - int64_t{r.top} >= 0) {
    *out = r;
    return true;
  }
  *out = QonZRect();
  return false;
}

// ---- Blend kernels -------------------------------------------------------

namespace {

// 8388735 is 255 * 32897, so this is (d (255 - a) + s a) * 32897 >> 23, a division by 255 without
// a divide. With d = 100, s = 200, a = 128 the sum is 38300 and the result 150. The largest
// product, 65025 * 32897, still fits in 32 unsigned bits.
inline uint8_t MultiplyRule(uint32_t d, uint32_t s, uint32_t a) {
  return static_cast<uint8_t>((d * (8388735u - a * 32897u) + s * a * 32897u) >> 23);
}

}  // namespace

bool TccbBlendKernelTable(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                          int32_t height, int32_t destinationSkip) {
  // Runs before the first lookup on each call, since the loops read the tables directly.
  InitBlendTables();
  for (int32_t y = 0; y < height; ++y, source += sourceSkip, destination += destinationSkip) {
    // Each row starts again from the row pointer, so the skips are full row strides in bytes and
    // not the gap after the last pixel.
    const uint8_t* s = source;
    uint8_t* d = destination;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
      const uint32_t a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = CeilDiv255Table[ProductTable8[s[c]][a] + ProductTable8[d[c]][255 - a]];
    }
  }
  return false;
}

bool TccbBlendKernelMultiply(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                             int32_t height, int32_t destinationSkip) {
  for (int32_t y = 0; y < height; ++y, source += sourceSkip, destination += destinationSkip) {
    const uint8_t* s = source;
    uint8_t* d = destination;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
      const uint32_t a = s[3];
      // The two shortcuts save arithmetic without changing the result: at a = 255 the rule gives
      // s, at a = 0 it gives d. Byte 3 of the destination is not written on either path.
      if (a == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      } else if (a != 0) {
        for (int c = 0; c < 3; ++c) d[c] = MultiplyRule(d[c], s[c], a);
      }
    }
  }
  return false;
}

bool TccbBlendKernelSimd(const uint8_t* source, int32_t width, int32_t sourceSkip, uint8_t* destination,
                         int32_t height, int32_t destinationSkip) {
  // Eight 16-bit lanes: two pixels of four bytes; the alpha lanes are
  // computed and then put back.
  typedef uint16_t Lanes __attribute__((vector_size(16)));
  for (int32_t y = 0; y < height; ++y, source += sourceSkip, destination += destinationSkip) {
    const uint8_t* s = source;
    uint8_t* d = destination;
    int32_t x = 0;
    // Takes pixels in pairs, so an odd width leaves one for the scalar step below. All source and
    // destination bytes are loaded into lanes before the pair is written back.
    for (; x + 2 <= width; x += 2, s += 8, d += 8) {
      Lanes vs, vd, va;
      for (int i = 0; i < 8; ++i) {
        vs[i] = s[i];
        vd[i] = d[i];
        // Lanes 0 to 3 take the first pixel's alpha and lanes 4 to 7 the second's, so each colour
        // byte is weighted by the alpha of its own pixel.
        va[i] = s[i < 4 ? 3 : 7];
      }
      // a s + (255 - a) d stays below 2^16.
      const Lanes r = (va * vs + (255 - va) * vd) >> 8;
      for (int i = 0; i < 8; ++i)
        if (i != 3 && i != 7) d[i] = static_cast<uint8_t>(r[i]);
    }
    // The last pixel of an odd width uses the same shift by 8 as the lanes, so its rounding
    // doesn't differ from its neighbours'. For s = 200, d = 100, a = 128 both give 38300 >> 8 =
    // 149, where the multiply rule gives 150.
    if (x < width) {
      const uint32_t a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((a * s[c] + (255 - a) * d[c]) >> 8);
    }
  }
  return true;
}

// The tests run in order, so the SIMD kernel wins over the multiply kernel when both would match;
// a set simdFlag rules SIMD out. The result is never null. Because the kernels round differently,
// the choice can change output bytes by a step.
TccbBlendKernel ChooseTccbBlendKernel(uint32_t cpuWord, bool simdFlag) {
  if (!simdFlag && (cpuWord & plat::kCpuMmx)) return TccbBlendKernelSimd;
  if (((cpuWord >> 24) & 0xF) == plat::kCpuVendorIntel && (cpuWord & 0xFF) == 4) return TccbBlendKernelMultiply;
  return TccbBlendKernelTable;
}

void BlendPixelRect32(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, uint32_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX,
                      int32_t dstY, TccbBlendKernel kernel) {
  // The clipping of CopyPixelRect32: cut to the source, then at every edge
  // of the destination with the source start moving along.
  int64_t l = std::max(left, 0), t = std::max(top, 0);
  int64_t r = std::min(right, srcWidth), b = std::min(bottom, srcHeight);
  if (r <= l || b <= t) return;
  int64_t x = dstX, y = dstY;
  // A negative destination start skips as many source pixels as fall outside: with dstX = -3 and
  // left = 0 the copy starts at source column 3 and destination column 0.
  if (x < 0) l -= x, x = 0;
  if (y < 0) t -= y, y = 0;
  // The right and bottom limits are derived from the starts as already moved, so this has to
  // follow the two lines above. A start beyond the destination makes the limit fall at or below
  // the start, which the next test catches.
  r = std::min<int64_t>(r, l + (dstWidth - x));
  b = std::min<int64_t>(b, t + (dstHeight - y));
  if (r <= l || b <= t) return;
  const int32_t w = static_cast<int32_t>(r - l), h = static_cast<int32_t>(b - t);
  // t, l, y and x are 64-bit, so the row offsets are multiplied without 32-bit overflow.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src + t * srcWidth + l);
  uint8_t* d = reinterpret_cast<uint8_t*>(dst + y * dstWidth + x);
  if (kernel) {
    kernel(s, w, srcWidth * 4, d, h, dstWidth * 4);
    return;
  }
  // Without a kernel the rule is applied to every pixel with no shortcuts, which gives the same
  // bytes as TccbBlendKernelMultiply.
  for (int32_t row = 0; row < h; ++row, s += srcWidth * 4, d += dstWidth * 4)
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t a = s[i * 4 + 3];
      for (int c = 0; c < 3; ++c) d[i * 4 + c] = MultiplyRule(d[i * 4 + c], s[i * 4 + c], a);
    }
}

// ---- Block walks ---------------------------------------------------------

namespace {

// Walks the copy of rect (in source) to point (in destination) block pair
// by block pair and calls op(source block, destination block, source rect
// inside the source block, destination x and y inside the destination
// block) for each overlap.
template <class Op>
int16_t WalkBlockPairs(QonZTccb* s, const QonZRect& rect, QonZTccb* d, const QonZPoint& p, Op op) {
  const int32_t sbw = s->GetBlockWidth(), sbh = s->GetBlockHeight();
  const int32_t dbw = d->GetBlockWidth(), dbh = d->GetBlockHeight();
  // Adding dx and dy turns a source coordinate into a destination one. The walk keeps its limits
  // in source coordinates and converts when it needs a destination block or an offset inside it.
  const int64_t dx = int64_t{p.x} - rect.left, dy = int64_t{p.y} - rect.top;
  const QonZRect sr = s->GetBlockRange(rect);
  for (int32_t srow = sr.top; srow < sr.bottom; ++srow) {
    // Source lines of this block row inside the rectangle, then where they land.
    const int64_t y0 = std::max<int64_t>(rect.top, int64_t{srow} * sbh);
    const int64_t y1 = std::min<int64_t>(rect.bottom, (int64_t{srow} + 1) * sbh);
    const int32_t drow0 = static_cast<int32_t>(QonZFloorDiv(y0 + dy, dbh));
    const int32_t drow1 = static_cast<int32_t>(QonZFloorDiv(y1 - 1 + dy, dbh));
    for (int32_t drow = drow0; drow <= drow1; ++drow) {
      // Cuts the lines again at the destination block's edges, moved back into source coordinates,
      // so that the overlap lies inside one block on both sides.
      const int64_t ly0 = std::max<int64_t>(y0, int64_t{drow} * dbh - dy);
      const int64_t ly1 = std::min<int64_t>(y1, (int64_t{drow} + 1) * dbh - dy);
      for (int32_t scol = sr.left; scol < sr.right; ++scol) {
        const int64_t x0 = std::max<int64_t>(rect.left, int64_t{scol} * sbw);
        const int64_t x1 = std::min<int64_t>(rect.right, (int64_t{scol} + 1) * sbw);
        QonZTccbBlockRef sb;
        // The source block stays locked across all destination columns it reaches, and is locked
        // anew for each destination block row it spans.
        int16_t st = s->LockBlockRead(&sb, scol, srow);
        if (st != 0) return st;
        const int32_t dcol0 = static_cast<int32_t>(QonZFloorDiv(x0 + dx, dbw));
        const int32_t dcol1 = static_cast<int32_t>(QonZFloorDiv(x1 - 1 + dx, dbw));
        for (int32_t dcol = dcol0; dcol <= dcol1 && st == 0; ++dcol) {
          const int64_t lx0 = std::max<int64_t>(x0, int64_t{dcol} * dbw - dx);
          const int64_t lx1 = std::min<int64_t>(x1, (int64_t{dcol} + 1) * dbw - dx);
          QonZTccbBlockRef db;
          st = d->LockBlockWriteHeld(&db, dcol, drow, false);
          if (st != 0) break;
          // Example with both block widths 64, rect columns 50 to 100 and p.x = 0, so dx = -50:
          // source block 0 gives columns 50 to 64 at destination x 0, and source block 1 gives its
          // columns 0 to 36 at destination x 14.
          const int64_t sbx = int64_t{scol} * sbw, sby = int64_t{srow} * sbh;
          const QonZRect inSource(static_cast<int32_t>(lx0 - sbx), static_cast<int32_t>(ly0 - sby),
                                  static_cast<int32_t>(lx1 - sbx), static_cast<int32_t>(ly1 - sby));
          op(static_cast<const uint32_t*>(sb.data), static_cast<uint32_t*>(db.data), inSource,
             static_cast<int32_t>(lx0 + dx - int64_t{dcol} * dbw), static_cast<int32_t>(ly0 + dy - int64_t{drow} * dbh));
          st = d->UnlockBlock(&db, true);
        }
        // The source block is released even when a destination block failed, and the destination's
        // status is the one reported first. Overlaps already handled stay written when the walk
        // stops early.
        const int16_t un = s->UnlockBlock(&sb, false);
        if (st != 0) return st;
        if (un != 0) return un;
      }
    }
  }
  return 0;
}

// Callers run this after a walk that returned 0, so a failed transfer doesn't widen the valid
// rectangle.
void WidenByTarget(QonZTccb* d, const QonZRect& rect, const QonZPoint& p) {
  d->ExtendRectBy(p.x, p.y, static_cast<int32_t>(p.x + (int64_t{rect.right} - rect.left)),
                  static_cast<int32_t>(p.y + (int64_t{rect.bottom} - rect.top)));
}

QonZRect TargetOf(const QonZRect& rect, const QonZPoint& p) {
  return QonZRect(p.x, p.y, static_cast<int32_t>(p.x + (int64_t{rect.right} - rect.left)),
                  static_cast<int32_t>(p.y + (int64_t{rect.bottom} - rect.top)));
}

// The work of a transfer of one image onto itself over overlapping areas
// goes through a copy of the source rectangle.
template <class Fn>
int16_t ThroughCopyWhenOverlapping(QonZTccb* s, const QonZRect& rect, QonZTccb* d, const QonZPoint& p, bool* done,
                                   Fn again) {
  QonZRect meet;
  *done = false;
  // Returning 0 with done false tells the caller to carry on itself; with done true the returned
  // status is final. Areas that merely touch also go through the copy, since IntersectRectOrEmpty
  // accepts them.
  if (s != d || !IntersectRectOrEmpty(&meet, rect, TargetOf(rect, p))) return 0;
  *done = true;
  QonZTccb* copy = s->CloneRect(rect, -1, 0, nullptr);
  if (!copy) return QON_TCCB_TRANSFER_LINE;
  // The callers address the copy with the unchanged rect, so they rely on CloneRect keeping the
  // pixel coordinates. The nested call ends the recursion: the copy is a different image from d,
  // and the overlap test fails at once.
  const int16_t st = again(copy);
  copy->DeleteSelf();
  return st;
}

}  // namespace

int16_t TccbCopyRect(QonZTccb* source, const QonZRect& rect, QonZTccb* destination, const QonZPoint& point) {
  if (!source || !destination) return QON_TCCB_TRANSFER_LINE;
  if (source->GetBytesPerPixel() != 4 || destination->GetBytesPerPixel() != 4) return QON_TCCB_TRANSFER_PIXEL_SIZE;
  // An empty rectangle succeeds without touching a block, but null images and other pixel sizes
  // are still reported first.
  if (rect.IsEmpty()) return 0;
  bool done = false;
  const int16_t via = ThroughCopyWhenOverlapping(source, rect, destination, point, &done, [&](QonZTccb* copy) {
    return TccbCopyRect(copy, rect, destination, point);
  });
  if (done) return via;
  const int32_t sbw = source->GetBlockWidth(), sbh = source->GetBlockHeight();
  const int32_t dbw = destination->GetBlockWidth(), dbh = destination->GetBlockHeight();
  const int16_t st = WalkBlockPairs(source, rect, destination, point,
                                    [&](const uint32_t* s, uint32_t* d, const QonZRect& r, int32_t x, int32_t y) {
                                      CopyPixelRect32(s, sbw, sbh, r.left, r.top, r.right, r.bottom, d, dbw, dbh, x, y);
                                    });
  if (st != 0) return st;
  WidenByTarget(destination, rect, point);
  return 0;
}

int16_t TccbOverRect(QonZTccb* source, const QonZRect& rect, QonZTccb* destination, const QonZPoint& point) {
  if (!source || !destination) return QON_TCCB_TRANSFER_LINE;
  if (source->GetBytesPerPixel() != 4 || destination->GetBytesPerPixel() != 4) return QON_TCCB_TRANSFER_PIXEL_SIZE;
  if (rect.IsEmpty()) return 0;
  const QonZRect target = TargetOf(rect, point);
  // One reader and one writer share the target area of the destination, beside the reader of the
  // source. Mode 17 is none of the special cases in TccbTransferPixels, so it stands for the plain
  // copy: the blending is finished before the line is written.
  QonZTccbSequential* in = source->OpenSequential(rect, false, 0, 0, 17, nullptr, nullptr);
  QonZTccbSequential* under = destination->OpenSequential(target, false, 0, 0, 17, nullptr, nullptr);
  QonZTccbSequential* out = destination->OpenSequential(target, true, 0, 0, 17, nullptr, nullptr);
  int16_t st = (in && under && out) ? 0 : QON_TCCB_TRANSFER_LINE;
  const int32_t width = rect.right - rect.left;
  std::vector<uint8_t> line(size_t(width) * 4);
  for (int32_t y = rect.top; y < rect.bottom && st == 0; ++y) {
    const uint8_t* d = under->ReadLine();
    if (!d) {
      st = QON_TCCB_TRANSFER_LINE;
      break;
    }
    // The composite is built in place in a buffer of its own, because the line returned by
    // ReadLine is const and belongs to the accessor.
    std::memcpy(line.data(), d, line.size());
    const uint8_t* s = in->ReadLine();
    if (!s) {
      st = QON_TCCB_TRANSFER_LINE;
      break;
    }
    for (int32_t x = 0; x < width; ++x) TccbAlphaOver(line.data() + x * 4, s + x * 4);
    st = out->WriteLine(line.data());
  }
  // Closes whichever accessors were opened, on success and failure alike. Only the writer's close
  // can turn success into an error; an earlier error is kept.
  for (QonZTccbSequential* a : {in, under, out})
    if (a) {
      const int16_t c = QonZTccb::CloseSequential(a);
      if (st == 0 && a == out) st = c;
    }
  if (st != 0) return st;
  destination->ExtendRect(target);
  return 0;
}

int16_t TccbTransferAtPoint(QonZTccb* source, const QonZRect& rect, QonZTccb* destination, const QonZPoint& point,
                            int32_t mode, bool simdFlag) {
  if (mode == 0) return TccbCopyRect(source, rect, destination, point);
  if (mode == 2) return TccbOverRect(source, rect, destination, point);
  // As an int16_t, -1 is the 0xFFFF status. Mode 3 ends up here too, since the mask has no block
  // route.
  if (mode != 1) return -1;
  if (!source || !destination) return QON_TCCB_TRANSFER_LINE;
  if (source->GetBytesPerPixel() != 4 || destination->GetBytesPerPixel() != 4) return QON_TCCB_TRANSFER_PIXEL_SIZE;
  if (rect.IsEmpty()) return 0;
  // Blending an image onto itself over overlapping areas would read pixels
  // already blended: blend from a copy, as the plain copy does.
  bool done = false;
  const int16_t via = ThroughCopyWhenOverlapping(source, rect, destination, point, &done, [&](QonZTccb* copy) {
    return TccbTransferAtPoint(copy, rect, destination, point, 1, simdFlag);
  });
  if (done) return via;
  // Chosen once per transfer, so that every block is blended with the same rounding and no seams
  // arise at block edges.
  const TccbBlendKernel kernel = ChooseTccbBlendKernel(plat::GetCpuFeatures(), simdFlag);
  const int32_t sbw = source->GetBlockWidth(), sbh = source->GetBlockHeight();
  const int32_t dbw = destination->GetBlockWidth(), dbh = destination->GetBlockHeight();
  const int16_t st = WalkBlockPairs(source, rect, destination, point,
                                    [&](const uint32_t* s, uint32_t* d, const QonZRect& r, int32_t x, int32_t y) {
                                      BlendPixelRect32(s, sbw, sbh, r.left, r.top, r.right, r.bottom, d, dbw, dbh, x,
                                                       y, kernel);
                                    });
  if (st != 0) return st;
  WidenByTarget(destination, rect, point);
  return 0;
}

namespace {

const QonZScaleOffset& IdentityPlacement() {
  // Built on the first call and shared afterwards; it stands in for a null placement.
  static const QonZScaleOffset identity;
  return identity;
}

// Nearest-neighbour resampling of the destination rectangle from the source
// through the placement, each written line through the writer's mode.
int16_t Resample(QonZTccb* s, QonZTccb* d, const QonZRect& e, const QonZScaleOffset& p, int32_t writeMode,
                 uint8_t optimizeMode, const LookUpTableSet* table) {
  if (s->GetBytesPerPixel() != 4 || d->GetBytesPerPixel() != 4) return QON_TCCB_TRANSFER_PIXEL_SIZE;
  const QonZRect sr = p.CoveringSourceRect(e);
  if (sr.IsEmpty()) return QON_TCCB_TRANSFER_LINE;
  QonZTccbSequential* in = s->OpenSequential(sr, false, 0, 0, 17, nullptr, nullptr);
  QonZTccbSequential* out = d->OpenSequential(e, true, optimizeMode, 0, writeMode, nullptr, table);
  int16_t st = (in && out) ? 0 : QON_TCCB_TRANSFER_LINE;
  // The inverse maps destination pixels back to the source in 16.16 fixed point. At scale 2 it is
  // 32768, so with offset 0 the destination columns 0, 1, 2, 3 take source columns 0, 0, 1, 1.
  const int64_t inv = p.GetFixedInverse();
  const int64_t ox = p.GetIntOffset().x, oy = p.GetIntOffset().y;
  const int64_t sw = int64_t{sr.right} - sr.left, sh = int64_t{sr.bottom} - sr.top;
  const int32_t width = e.right - e.left;
  // Source column of every destination column, once.
  std::vector<int32_t> columns(static_cast<size_t>(width));
  // The columns are relative to sr.left, as the reader's lines start there. The clamp keeps a
  // rounded position at the edge from indexing outside the line.
  for (int32_t i = 0; i < width; ++i)
    columns[i] = static_cast<int32_t>(std::clamp<int64_t>((((e.left + i) - ox) * inv >> 16) - sr.left, 0, sw - 1));
  std::vector<uint32_t> line(static_cast<size_t>(width));
  const uint8_t* current = nullptr;
  int64_t currentRow = -1;
  for (int32_t y = e.top; y < e.bottom && st == 0; ++y) {
    const int64_t want = std::clamp<int64_t>(((y - oy) * inv >> 16) - sr.top, 0, sh - 1);
    // The reader moves forward only, so unwanted rows are read and dropped when reducing, and the
    // current row is used again when enlarging. At scale 1/2 the wanted rows are 0, 2, 4, which
    // costs two reads for each line after the first.
    while (currentRow < want) {
      current = in->ReadLine();
      ++currentRow;
      if (!current) break;
    }
    if (!current) {
      st = QON_TCCB_TRANSFER_LINE;
      break;
    }
    const uint32_t* row = reinterpret_cast<const uint32_t*>(current);
    for (int32_t i = 0; i < width; ++i) std::memcpy(&line[i], row + columns[i], 4);
    st = out->WriteLine(line.data());
  }
  if (in) QonZTccb::CloseSequential(in);
  if (out) {
    // The writer's close status counts when nothing failed before it; the reader's is dropped.
    const int16_t c = QonZTccb::CloseSequential(out);
    if (st == 0) st = c;
  }
  if (st != 0) return st;
  d->ExtendRect(e);
  return 0;
}

}  // namespace

int16_t TccbTransferRect(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                         const QonZScaleOffset* placement, int32_t mode, bool simdFlag) {
  if (rect.IsEmpty()) return 0;
  if (!source || !destination) return QON_TCCB_TRANSFER_LINE;
  // 65536 is scale 1 in 16.16. Mode 3 skips this branch even at scale 1, because the mask is done
  // by the line writer.
  if (mode != 3 && (placement == nullptr || placement->GetFixedScale() == 65536)) {
    QonZRect from = rect;
    if (placement) {
      const QonZPoint o = placement->GetIntOffset();
      // At scale 1 the source rectangle is the destination rectangle less the offset: columns 100
      // to 150 with offset 30 come from 70 to 120.
      from = QonZRect(rect.left - o.x, rect.top - o.y, rect.right - o.x, rect.bottom - o.y);
    }
    return TccbTransferAtPoint(source, from, destination, QonZPoint(rect.left, rect.top), mode, simdFlag);
  }
  // Mode 1 does not blend away from scale 1: a plain copy.
  const int32_t writeMode = mode == 1 ? 2 : mode == 2 ? 51 : mode == 3 ? 96 : 17;
  // Write modes 2 and 17 both end in the plain copy of TccbTransferPixels, 51 in TccbAlphaOver and
  // 96 in the scaling of the destination alpha.
  return Resample(source, destination, rect, placement ? *placement : IdentityPlacement(), writeMode, 0, nullptr);
}

int16_t TccbTransferRectZoomed(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                               const QonZScaleOffset* placement, int32_t mode, bool simdFlag,
                               const LookUpTableSet* table) {
  if (rect.IsEmpty()) return 0;
  if (mode == 0 || mode == 3 || table == nullptr)
    return TccbTransferRect(source, destination, rect, placement, mode, simdFlag);
  if (!source || !destination) return QON_TCCB_TRANSFER_LINE;
  // With a table this route is taken even at scale 1, and mode 1 and mode 2 give the same result,
  // as mode isn't passed on. Write mode 85 hands each line to the table.
  return Resample(source, destination, rect, placement ? *placement : IdentityPlacement(), 85, 1, table);
}
