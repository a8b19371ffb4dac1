// Band-buffered line access to a tiled image.
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "QonBasicLibs/tiles/TccbTransferPixels.h"

namespace {

// Moves pixel lines between a rectangle of a tiled image and a band that holds one row of blocks,
// widened to whole blocks on both sides. A reader refills the band when the next line falls below
// it. A writer collects lines there and touches the blocks only when a line falls below the band
// or the accessor is destroyed. Both directions count lines from rect_.top in lineIndex_ and find
// a line at band row y - bandTop_, where bandTop_ is the image y of the band's first row. The band
// is allocated on first use.
constexpr int64_t kBandLimit = int64_t{1} << 40;  // bytes; beyond this the band is refused

}  // namespace

QonZTccbSequential::QonZTccbSequential(QonZTccb* tccb, const QonZRect& rect, bool write, uint8_t optimizeMode,
                                       uint8_t compare, int32_t transferMode, const uint8_t* colour,
                                       const LookUpTableSet* table)
    : tccb_(tccb), rect_(rect), write_(write), optimizeMode_(optimizeMode), compare_(compare), mode_(transferMode),
      table_(table) {
  if (colour) std::memcpy(colour_, colour, 4);
  if (!tccb || rect.IsEmpty() || tccb->GetBlockWidth() < 1 || tccb->GetBlockHeight() < 1) return;
  blockWidth_ = tccb->GetBlockWidth();
  blockHeight_ = tccb->GetBlockHeight();
  bytesPerPixel_ = tccb->GetBytesPerPixel();
  width_ = rect.right - rect.left;
  blocks_ = tccb->GetBlockRange(rect);
  // The band is as wide as the block columns, not the rectangle. With 32-pixel blocks and x from
  // 40 to 100, the columns 1 up to 4 give a band of 96 pixels, and the rectangle starts at
  // xOffset_ = 40 - 32 = 8 in each band row.
  bandWidth_ = (int64_t{blocks_.right} - blocks_.left) * blockWidth_;
  xOffset_ = rect.left - int64_t{blocks_.left} * blockWidth_;
  // Multiplied in 128 bits, so that the product cannot wrap before it is compared with the limit.
  const __int128 bytes = static_cast<__int128>(bandWidth_) * bytesPerPixel_ * blockHeight_;
  valid_ = width_ > 0 && bytes > 0 && bytes <= kBandLimit;
}

QonZTccbSequential::~QonZTccbSequential() {
  // After an explicit flush, bandTop_ already lies beyond the pending lines, so this second flush
  // finds nothing to do.
  if (write_ && band_) {
    FlushBand();
    if (optimizeMode_ == 1 || optimizeMode_ == 2) tccb_->Optimize(&rect_, optimizeMode_ == 2 ? 1 : 0, nullptr);
  }
}

bool QonZTccbSequential::AllocBand() {
  const size_t bytes = static_cast<size_t>(bandWidth_) * bytesPerPixel_ * blockHeight_;
  band_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!band_) return false;
  try {
    skipped_.assign(static_cast<size_t>(blockHeight_), 0);
  } catch (...) {
    // Both buffers exist or neither does: the other methods test band_ alone and then index
    // skipped_ freely.
    band_.reset();
    return false;
  }
  return true;
}

int16_t QonZTccbSequential::FillBandAt(int64_t y) {
  // Floor division keeps rows above y = 0 right: with 32-line blocks, y = -5 belongs to block row
  // -1, whose band starts at -32.
  bandTop_ = QonZFloorDiv(y, blockHeight_) * blockHeight_;
  const int32_t row = static_cast<int32_t>(QonZFloorDiv(y, blockHeight_));
  const size_t blockLine = static_cast<size_t>(blockWidth_) * bytesPerPixel_;
  const size_t bandLine = static_cast<size_t>(bandWidth_) * bytesPerPixel_;
  for (int64_t col = blocks_.left; col < blocks_.right; ++col) {
    uint8_t* d = band_.get() + static_cast<size_t>(col - blocks_.left) * blockLine;
    const int16_t st = tccb_->CopyBlockLines(static_cast<int32_t>(col), row, d, bandLine);
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonZTccbSequential::FillBand() {
  if (!valid_) return QON_TCCB_FAILED;
  if (!band_ && !AllocBand()) return QON_TCCB_NO_MEMORY;
  return FillBandAt(int64_t{rect_.top} + lineIndex_);
}

const uint8_t* QonZTccbSequential::ReadLine() {
  if (!valid_ || write_) return nullptr;
  const int64_t y = int64_t{rect_.top} + lineIndex_;
  if (y >= rect_.bottom) return nullptr;
  if (!band_) {
    if (!AllocBand() || FillBandAt(y) != 0) return nullptr;
  } else if (y >= bandTop_ + blockHeight_) {
    if (FillBandAt(y) != 0) return nullptr;
  }
  ++lineIndex_;
  return band_.get() + ((y - bandTop_) * bandWidth_ + xOffset_) * bytesPerPixel_;
}

int16_t QonZTccbSequential::WriteLine(const void* pixels) {
  if (!write_) return QON_TCCB_READ_ONLY;
  if (!valid_) return QON_TCCB_FAILED;
  const int64_t y = int64_t{rect_.top} + lineIndex_;
  if (y >= rect_.bottom) return QON_TCCB_FAILED;
  if (!band_) {
    if (!AllocBand()) return QON_TCCB_NO_MEMORY;
    bandTop_ = QonZFloorDiv(rect_.top, blockHeight_) * blockHeight_;
  }
  // Done for a skipped line too, before its pixels are looked at.
  tccb_->ExtendRectBy(rect_.left, static_cast<int32_t>(y), rect_.right, static_cast<int32_t>(y + 1));
  if (y >= bandTop_ + blockHeight_) {
    int16_t st = FlushBand();
    if (st != 0) return st;
  }
  ++lineIndex_;
  const size_t r = static_cast<size_t>(y - bandTop_);
  skipped_[r] = pixels == nullptr;
  if (pixels)
    std::memcpy(band_.get() + (r * bandWidth_ + xOffset_) * bytesPerPixel_, pixels,
                static_cast<size_t>(width_) * bytesPerPixel_);
  return 0;
}

int16_t QonZTccbSequential::FlushBand() {
  if (!write_ || !band_) return 0;
  const int64_t end = int64_t{rect_.top} + lineIndex_;
  // Band rows r0 up to r1 hold pending lines. With the top at 40, 32-line blocks and 10 lines
  // written, bandTop_ is 32 and the rows are 8 up to 18.
  const int64_t r0 = std::max<int64_t>(0, rect_.top - bandTop_);
  const int64_t r1 = std::min<int64_t>(end - bandTop_, blockHeight_);
  if (r1 <= r0) return 0;
  const int32_t row = static_cast<int32_t>(QonZFloorDiv(end - 1, blockHeight_));
  tccb_->PrepareVirtualMemory(int64_t{blocks_.right} - blocks_.left);
  const bool anySkipped = std::any_of(skipped_.begin() + r0, skipped_.begin() + r1, [](uint8_t s) { return s != 0; });
  const size_t blockLine = static_cast<size_t>(blockWidth_) * bytesPerPixel_;
  const size_t bandLine = static_cast<size_t>(bandWidth_) * bytesPerPixel_;
  int16_t st = 0;
  for (int64_t col = blocks_.left; col < blocks_.right && st == 0; ++col) {
    const int64_t bx = col * blockWidth_;
    const int64_t p0 = std::max<int64_t>(rect_.left, bx), p1 = std::min<int64_t>(rect_.right, bx + blockWidth_);
    if (p0 >= p1) break;
    const uint8_t* bandAt = band_.get() + static_cast<size_t>(p0 - int64_t{blocks_.left} * blockWidth_) * bytesPerPixel_;
    QonZTccbBlockRef ref;
    // Only a block that receives every one of its pixels may be overwritten outright. A short last
    // band, a partly covered column or a skipped line leaves pixels that must survive, so those
    // blocks go line by line below.
    const bool whole = p0 == bx && p1 == bx + blockWidth_ && r0 == 0 && r1 == blockHeight_ && !anySkipped;
    if (whole && compare_ == 0 && mode_ == 17) {
      st = tccb_->LockBlockWriteHeld(&ref, static_cast<int32_t>(col), row, true);
      if (st != 0) break;
      auto* b = static_cast<uint8_t*>(ref.data);
      for (int32_t line = 0; line < blockHeight_; ++line)
        std::memcpy(b + line * blockLine, bandAt + line * bandLine, blockLine);
      st = tccb_->UnlockBlock(&ref, true);
      continue;
    }
    st = tccb_->LockBlockWriteHeld(&ref, static_cast<int32_t>(col), row, false);
    if (st != 0) break;
    auto* b = static_cast<uint8_t*>(ref.data) + static_cast<size_t>(p0 - bx) * bytesPerPixel_;
    bool changed = false;
    for (int64_t r = r0; r < r1; ++r) {
      if (skipped_[r]) continue;
      // The results are gathered over the lines, so the block is unlocked as modified if at least
      // one line reported a change.
      changed |= TccbTransferPixels(b + r * blockLine, bandAt + r * bandLine, static_cast<int32_t>(p1 - p0), mode_,
                                    bytesPerPixel_, colour_, table_);
    }
    st = tccb_->UnlockBlock(&ref, changed);
  }
  std::fill(skipped_.begin(), skipped_.end(), 0);
  // The band moves on by a whole block row even after a failure or a partial flush, so the same
  // lines are not written twice.
  bandTop_ += blockHeight_;
  if (st == 0 && (optimizeMode_ == 1 || optimizeMode_ == 2)) {
    const QonZRect r(tccb_->BlockToX(blocks_.left), tccb_->BlockToY(row), tccb_->BlockToX(blocks_.right),
                     tccb_->BlockToY(row) + blockHeight_);
    tccb_->Optimize(&r, optimizeMode_ == 2 ? 1 : 0, nullptr);
  }
  return st;
}
