// Oriented line access and the oriented copy.
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZMemVirtualHandle.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"

namespace {

// Step from one pixel of a line to the next (dx, dy) and from one line to the next (lx, ly). In
// the eight usable entries one of dx and dy is zero and the other 1 or -1, and the line step lies
// along the other axis; the cut into blocks in OpenAtUnguarded rests on this.
struct Orientation {
  int32_t dx, dy, lx, ly;
};
// Indexed by orientation 1 to 8; entry 0 would never move, so callers refuse it. Entries 1 to 4
// run along rows, 5 to 8 along columns. Entry 6, for example, runs down a column and takes the
// next line one column to the left. Open picks its start corner from the same numbers, so both
// have to change together.
constexpr Orientation kOrient[9] = {{0, 0, 0, 0},  {1, 0, 0, 1},  {-1, 0, 0, 1},  {-1, 0, 0, -1}, {1, 0, 0, -1},
                                    {0, 1, 1, 0},  {0, 1, -1, 0}, {0, -1, -1, 0}, {0, -1, 1, 0}};

// Remainder that stays in 0 to b - 1 for negative coordinates when b is positive: Mod(-3, 64) is
// 61, where the % operator would give -3.
int64_t Mod(int64_t a, int64_t b) { return a - QonZFloorDiv(a, b) * b; }

// Marks an access object in use for one call. A call that finds another
// thread inside is not entered.
class InUse {
public:
  // The exchange sets the flag and tells whether it was already set. It is not recursive, even on
  // one thread, which is why guarded methods call the Unguarded forms of each other.
  explicit InUse(std::atomic<bool>& flag) : flag_(flag), entered_(!flag.exchange(true, std::memory_order_acquire)) {
    assert(entered_ && "one line access object used by two threads at once");
  }
  ~InUse() {
    // A refused call must leave the flag alone, because it still belongs to the call that is
    // inside.
    if (entered_) flag_.store(false, std::memory_order_release);
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  bool Entered() const { return entered_; }

private:
  std::atomic<bool>& flag_;
  const bool entered_;
};

}  // namespace

int16_t QonZTccbLineAccess::Open(QonZTccb* tccb, int32_t orientation, bool write, const QonZRect* rect) {
  InUse use(inUse_);
  if (!use.Entered()) return QON_TCCB_LINE_ACCESS;
  if (!tccb) return QON_TCCB_FAILED;
  QonZRect r;
  if (rect) r = *rect;
  else tccb->GetRect(&r);
  // Widths are taken in 64 bits because two 32-bit edges can lie further apart than INT32_MAX.
  if (int64_t{r.right} - r.left < 1 || int64_t{r.bottom} - r.top < 1) return QON_TCCB_FAILED;
  if (orientation < 1 || orientation > 8) return -1;
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  const int64_t len = orientation <= 4 ? w : h;
  if (len > INT32_MAX) return -1;
  // The first pixel sits in the corner the orientation moves away from. Right and bottom are
  // exclusive, so for (0, 0, 100, 50) orientation 3 starts at (99, 49).
  const bool right = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
  const bool bottom = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
  const int32_t fx = right ? r.right - 1 : r.left, fy = bottom ? r.bottom - 1 : r.top;
  return OpenAtUnguarded(tccb, fx, fy, static_cast<int32_t>(len), orientation, write);
}

int16_t QonZTccbLineAccess::OpenAt(QonZTccb* tccb, int32_t firstX, int32_t firstY, int32_t lineLength,
                                   int32_t orientation, bool write) {
  InUse use(inUse_);
  if (!use.Entered()) return QON_TCCB_LINE_ACCESS;
  return OpenAtUnguarded(tccb, firstX, firstY, lineLength, orientation, write);
}

int16_t QonZTccbLineAccess::OpenAtUnguarded(QonZTccb* tccb, int32_t firstX, int32_t firstY, int32_t lineLength,
                                            int32_t orientation, bool write) {
  // An earlier session has to end first: its blocks are unlocked through the old image and its
  // written area is reported there. This happens even when the new arguments are then refused,
  // which leaves the object closed.
  CloseUnguarded();
  if (!tccb || lineLength < 1 || orientation < 1 || orientation > 8) return -1;
  if (tccb->GetBlockWidth() < 1 || tccb->GetBlockHeight() < 1) return -1;
  const Orientation& o = kOrient[orientation];
  tccb_ = tccb;
  startX_ = firstX;
  startY_ = firstY;
  blockWidth_ = tccb->GetBlockWidth();
  blockHeight_ = tccb->GetBlockHeight();
  bytesPerPixel_ = tccb->GetBytesPerPixel();
  lineLength_ = lineLength;
  dx_ = o.dx;
  dy_ = o.dy;
  lx_ = o.lx;
  ly_ = o.ly;
  write_ = write ? 1 : 0;
  // Byte distance between neighbouring pixels of a line inside one block. With blocks 64 wide and
  // 4 bytes per pixel it is 4 for orientation 1, -4 for 2, 256 for 5 and -256 for 7.
  byteStep_ = (int64_t{blockWidth_} * dy_ + dx_) * bytesPerPixel_;
  // The cut at block boundaries is the same for every line: lines move
  // across the pixel direction only.
  const bool horizontal = dx_ != 0;
  const int64_t extent = horizontal ? blockWidth_ : blockHeight_;
  const int64_t pos = horizontal ? startX_ : startY_;
  const int64_t forward = horizontal ? dx_ : dy_;
  int64_t first = forward > 0 ? extent - Mod(pos, extent) : Mod(pos, extent) + 1;
  first = std::min<int64_t>(first, lineLength);
  first_ = static_cast<int32_t>(first);
  const int64_t rest = lineLength - first;
  if (rest <= 0) {
    middle_ = last_ = 0;
    blocksPerLine_ = 1;
  } else {
    // Rounds up to the blocks needed after the first. A forward line of 200 pixels from position
    // 10 leaves 146 after the first 54, so more is 3 and last_ is 146 - 2 * 64 = 18: runs of 54,
    // 64, 64 and 18.
    const int64_t more = (rest + extent - 1) / extent;
    blocksPerLine_ = static_cast<int32_t>(1 + more);
    middle_ = static_cast<int32_t>(extent);
    last_ = static_cast<int32_t>(rest - (more - 1) * extent);
  }
  return 0;
}

// Needs tccb_ still set. Entries without data were never locked and are skipped, so it also serves
// to undo a partly completed locking.
void QonZTccbLineAccess::UnlockCache() {
  for (QonZTccbBlockRef& ref : cache_)
    if (ref.data) tccb_->UnlockBlock(&ref, write_ != 0);
  cache_.clear();
  inPlace_ = false;
}

int16_t QonZTccbLineAccess::LockBlocks(int64_t* firstOffset, int64_t* otherOffset) {
  InUse use(inUse_);
  if (!use.Entered()) return QON_TCCB_LINE_ACCESS;
  return LockBlocksUnguarded(firstOffset, otherOffset);
}

// Blocks stay locked between calls and are exchanged only when the line start enters another
// block, so consecutive lines in one row or column of blocks share a single locking.
int16_t QonZTccbLineAccess::LockBlocksUnguarded(int64_t* firstOffset, int64_t* otherOffset) {
  if (!tccb_) return -1;
  const int64_t bx = QonZFloorDiv(startX_, blockWidth_), by = QonZFloorDiv(startY_, blockHeight_);
  const int64_t ix = startX_ - bx * blockWidth_, iy = startY_ - by * blockHeight_;
  const int64_t bpp = bytesPerPixel_;
  // Offset of the line's first pixel in its block. For 64 x 64 blocks of 4-byte pixels and start
  // (70, -3), the block is (1, -1), the place inside it (6, 61) and the offset (61 * 64 + 6) * 4 =
  // 15640.
  if (firstOffset) *firstOffset = (iy * blockWidth_ + ix) * bpp;
  // Offset at which the line enters each later block: the edge facing the previous block, so left,
  // right, top or bottom by direction.
  if (otherOffset) {
    if (dx_ > 0) *otherOffset = iy * blockWidth_ * bpp;
    else if (dx_ < 0) *otherOffset = (iy * blockWidth_ + blockWidth_ - 1) * bpp;
    else if (dy_ > 0) *otherOffset = ix * bpp;
    else *otherOffset = ((int64_t{blockHeight_} - 1) * blockWidth_ + ix) * bpp;
  }
  // Comparing the first block is enough, since direction and block count are fixed while open. The
  // offsets are set before this return because they change with each line even when the blocks do
  // not.
  if (!cache_.empty() && cache_[0].column == bx && cache_[0].row == by) return 0;
  UnlockCache();
  try {
    cache_.resize(static_cast<size_t>(blocksPerLine_));
  } catch (...) {
    cache_.clear();
    blocksPerLine_ = 0;
    return QON_TCCB_NO_MEMORY;
  }
  // Blocks are locked from the top left whatever the line's direction: a
  // writer waits for a block another thread writes, and one order for all
  // keeps two writers from waiting for each other.
  const bool backwards = dx_ < 0 || dy_ < 0;
  for (int32_t i = 0; i < blocksPerLine_; ++i) {
    // Only the locking order is reversed; cache_[k] remains the k-th block along the line, as
    // Transfer expects. Three blocks of a right-to-left line are locked as k = 2, 1, 0.
    const int32_t k = backwards ? blocksPerLine_ - 1 - i : i;
    const int64_t c = bx + int64_t{k} * dx_, r = by + int64_t{k} * dy_;
    // INT32_MIN is excluded as well, because that value names the default block.
    if (c < INT32_MIN + 1 || c > INT32_MAX || r < INT32_MIN + 1 || r > INT32_MAX) {
      UnlockCache();
      blocksPerLine_ = 0;
      return QON_TCCB_OUT_OF_RANGE;
    }
    const int32_t col = static_cast<int32_t>(c), row = static_cast<int32_t>(r);
    int16_t st;
    if (write_) {
      // A writer may stop before the last line of a block, so the block keeps
      // its old bytes (the fill for a new one) wherever no line reached.
      st = tccb_->LockBlockWrite(&cache_[k], col, row, false);
    } else {
      st = tccb_->LockBlockRead(&cache_[k], col, row);
    }
    if (st != 0) {
      UnlockCache();  // the blocks locked so far; the others hold no data
      blocksPerLine_ = 0;
      return st;
    }
  }
  if (write_) {
    // A block written in its own memory is what readers of the image read;
    // a private copy (the block was shared) no one reads until it is let go.
    QonZMemVirtual* vm = tccb_->GetSection() ? tccb_->GetSection()->GetVirtualMemory() : nullptr;
    QonZMemVirtualHandle info;
    // One block written in place is enough to set the flag for the whole cache, and a block whose
    // memory cannot be looked up counts as in place.
    for (const QonZTccbBlockRef& ref : cache_)
      if (!vm || !vm->GetHandleInfo(ref.handle, &info) || info.memory == ref.data) inPlace_ = true;
  }
  return 0;
}

namespace {

// Moves n pixels between a block (stepping by step bytes) and a buffer.
inline void MoveRun(uint8_t* block, int64_t step, uint8_t* buffer, int32_t n, int32_t bpp, bool toImage) {
  // This also holds for downward lines in blocks one pixel wide, whose pixels are consecutive too.
  if (step == bpp) {  // a run along a block line: one copy
    if (n <= 0) return;
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(bpp);
    if (toImage) std::memcpy(block, buffer, bytes);
    else std::memcpy(buffer, block, bytes);
  } else if (bpp == 4) {
    auto* b = reinterpret_cast<uint32_t*>(buffer);
    for (int32_t i = 0; i < n; ++i, block += step) {
      if (toImage) std::memcpy(block, b + i, 4);
      else std::memcpy(b + i, block, 4);
    }
  } else if (bpp == 8) {
    auto* b = reinterpret_cast<uint64_t*>(buffer);
    for (int32_t i = 0; i < n; ++i, block += step) {
      if (toImage) std::memcpy(block, b + i, 8);
      else std::memcpy(b + i, block, 8);
    }
  } else {
    for (int32_t i = 0; i < n; ++i, block += step, buffer += bpp) {
      if (toImage) std::memcpy(block, buffer, static_cast<size_t>(bpp));
      else std::memcpy(buffer, block, static_cast<size_t>(bpp));
    }
  }
}

}  // namespace

int16_t QonZTccbLineAccess::Transfer(uint8_t* buffer, bool toImage) {
  int64_t off0 = 0, offN = 0;
  // Comes before the image's lock is taken below, since locking a block for writing can wait for
  // another thread's writer, and that wait must not happen with the image's lock held.
  int16_t st = LockBlocksUnguarded(&off0, &offN);
  if (st == 0 && blocksPerLine_ >= 1) {
    // Readers of the image that copy under its lock see whole lines of the
    // blocks written in place; the blocks read here are the reader's own
    // (pinned or copied).
    QonZRecursiveLockGuard changing(toImage && inPlace_ ? tccb_->GetLock() : nullptr);
    uint8_t* out = buffer;
    const int64_t bytes = bytesPerPixel_;
    MoveRun(static_cast<uint8_t*>(cache_[0].data) + off0, byteStep_, out, first_, bytesPerPixel_, toImage);
    out += first_ * bytes;
    for (int32_t k = 1; k < blocksPerLine_; ++k) {
      const int32_t n = k == blocksPerLine_ - 1 ? last_ : middle_;
      MoveRun(static_cast<uint8_t*>(cache_[k].data) + offN, byteStep_, out, n, bytesPerPixel_, toImage);
      out += n * bytes;
    }
    if (toImage) {
      // The line's last pixel. Lines may run backwards, so both ends enter the minimum and
      // maximum: start (10, 5), orientation 2 and length 11 give ex = 0, hence left 0 and right
      // 11. Edges are exclusive and stop at INT32_MAX.
      const int64_t ex = startX_ + int64_t{lineLength_ - 1} * dx_, ey = startY_ + int64_t{lineLength_ - 1} * dy_;
      written_.left = static_cast<int32_t>(std::min<int64_t>({written_.left, startX_, ex}));
      written_.top = static_cast<int32_t>(std::min<int64_t>({written_.top, startY_, ey}));
      written_.right = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>({written_.right, startX_ + 1, ex + 1})));
      written_.bottom = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>({written_.bottom, startY_ + 1, ey + 1})));
    }
  }
  // The position advances after a failure too, so the next call addresses the following line and
  // does not retry this one.
  startX_ += lx_;
  startY_ += ly_;
  return st;
}

// The buffer receives GetLineLength() pixels in line order, whatever direction they have in the
// image.
int16_t QonZTccbLineAccess::ReadLine(void* buffer) {
  InUse use(inUse_);
  if (!use.Entered()) return QON_TCCB_LINE_ACCESS;
  if (!tccb_ || write_ || !buffer) return -1;
  return Transfer(static_cast<uint8_t*>(buffer), false);
}

int16_t QonZTccbLineAccess::WriteLine(const void* pixels) {
  InUse use(inUse_);
  if (!use.Entered()) return QON_TCCB_LINE_ACCESS;
  if (!tccb_ || !write_ || !pixels) return -1;
  // The cast only serves the shared signature: with toImage true the buffer is read and not
  // changed.
  return Transfer(const_cast<uint8_t*>(static_cast<const uint8_t*>(pixels)), true);
}

int16_t QonZTccbLineAccess::Close() {
  InUse use(inUse_);
  if (!use.Entered()) return QON_TCCB_LINE_ACCESS;
  CloseUnguarded();
  return 0;
}

// The image's valid rectangle is widened here, not line by line, so written lines lie outside it
// until the close if they exceed the old one. Closing twice does no harm, as the image is null the
// second time.
void QonZTccbLineAccess::CloseUnguarded() {
  if (tccb_) {
    UnlockCache();
    if (write_ && written_.left < written_.right && written_.top < written_.bottom) tccb_->ExtendRect(written_);
  }
  tccb_ = nullptr;
  startX_ = startY_ = 0;
  blockWidth_ = blockHeight_ = lineLength_ = blocksPerLine_ = 0;
  dx_ = dy_ = lx_ = ly_ = 0;
  bytesPerPixel_ = 0;
  byteStep_ = 0;
  first_ = middle_ = last_ = 0;
  write_ = 0;
  inPlace_ = false;
  // An inverted rectangle is the neutral start for the minimum and maximum in Transfer, and it
  // fails the test above when no line was written.
  written_ = QonZRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
}

QonZRect* TccbOrientedRect(QonZRect* out, const QonZRect& rect, int32_t orientation, bool toOrigin) {
  if (!out) return out;
  QonZRect r = rect;
  if (toOrigin) r = QonZRect(0, 0, rect.right - rect.left, rect.bottom - rect.top);
  // These orientations exchange rows and columns, so width and height swap around a fixed top left
  // corner: (10, 20, 110, 70) becomes (10, 20, 60, 120).
  if (orientation >= 5 && orientation <= 8) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r.right = r.left + h;
    r.bottom = r.top + w;
  }
  *out = r;
  return out;
}

// The side that gets the orientation matters for 6 and 8. Reading with 6 puts the source's right
// column into the top row, a quarter turn anticlockwise; writing with 6 puts the source's top row
// into the right column, a quarter turn clockwise. The other orientations give the same picture
// either way.
int16_t TccbCopyOriented(QonZTccb* dst, QonZTccb* src, int32_t orientation, const QonZRect* rect, bool toOrigin,
                         bool orientOnReading) {
  if (!dst || !src) return -1;
  QonZRect r;
  if (rect) r = *rect;
  else src->GetRect(&r);
  QonZRect target;
  TccbOrientedRect(&target, r, orientation, toOrigin);
  QonZTccbLineAccess in, out;
  int16_t st = orientOnReading ? in.Open(src, orientation, false, &r) : in.Open(src, 1, false, &r);
  if (st == 0) st = orientOnReading ? out.Open(dst, 1, true, &target) : out.Open(dst, orientation, true, &target);
  if (st != 0) return st;
  // Lines are counted on the side that runs in plain rows, where their number is simply the
  // rectangle's height.
  const int64_t lines = orientOnReading ? int64_t{target.bottom} - target.top : int64_t{r.bottom} - r.top;
  const size_t bytes = static_cast<size_t>(in.GetLineLength()) * static_cast<size_t>(src->GetBytesPerPixel());
  // One buffer passes unconverted from reader to writer, so both must agree on pixels per line and
  // bytes per pixel.
  if (in.GetLineLength() != out.GetLineLength() || src->GetBytesPerPixel() != dst->GetBytesPerPixel()) return -1;
  // 64-bit elements give the alignment for the 4- and 8-byte pixel views in MoveRun. The size
  // rounds up: 9 bytes take two elements.
  std::unique_ptr<uint64_t[]> line(new (std::nothrow) uint64_t[(bytes + 7) / 8]);
  if (!line) return -1;
  for (int64_t i = 0; i < lines && st == 0; ++i) {
    st = in.ReadLine(line.get());
    if (st == 0) st = out.WriteLine(line.get());
  }
  in.Close();
  // After a copy that stopped early, this widens the target's valid rectangle by just the lines
  // that were written.
  out.Close();
  return st;
}
