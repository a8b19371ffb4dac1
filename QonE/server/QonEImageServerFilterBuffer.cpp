// Line-buffered filter node: the sliding window of source lines.
#include "QonE/server/QonEImageServerFilterBuffer.h"

#include <algorithm>
#include <cstring>

// Pulls source rows into a FIFO of widened lines and hands out the middle one, together with its
// neighbours when the window is locked. BeginRect works out the output rectangle, the same with
// margins, and the part of that which the source has, and opens the source on the last. ReadLine
// fills the window on its first call and then moves it one row per call; sourceRow_ is the next
// row to fetch and outputRow_ the row to deliver, both in image coordinates. LockWindow must be
// repeated after each ReadLine, since its table holds addresses while the rows move on.
QonEImageServerFilterBuffer::~QonEImageServerFilterBuffer() { fifo_.Clear(); }

int32_t QonEImageServerFilterBuffer::SourceBytesPerPixel() {
  return source_ ? std::max<int32_t>(source_->GetBytesPerPixel(), 0) : 0;
}

// The source must be connected first, as its pixel size decides how many bytes are copied.
// BeginRect refuses a fill whose size no longer matches, say 6 bytes kept for a source that now
// has 8.
int16_t QonEImageServerFilterBuffer::SetFillPixel(const void* pixel) {
  if (pixel == nullptr) {
    fillPixel_.Alloc(0, true);
    return 0;
  }
  const int32_t bpp = SourceBytesPerPixel();
  if (bpp < 1 || fillPixel_.Alloc(bpp, true) == nullptr) return kFail;
  std::memcpy(fillPixel_.GetData(), pixel, static_cast<size_t>(bpp));
  return 0;
}

const QonZBuffer<uint8_t>* QonEImageServerFilterBuffer::GetFillPixel() {
  return fillPixel_.GetData() ? &fillPixel_ : nullptr;
}

int16_t QonEImageServerFilterBuffer::SetMargins(int32_t mx, int32_t my) {
  if (mx < 0 || my < 0) return kFail;
  mx_ = std::max(mx, 1);
  my_ = std::max(my, 1);
  return 0;
}

int16_t QonEImageServerFilterBuffer::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (windowLocked_) UnlockWindow();
  if (source_ == nullptr) return kFail;
  ResolveRect(&outputRect_, rect, false);
  QonZRect bounds;
  source_->GetBounds(&bounds);
  // my grows until the window reaches as far beyond the source as the
  // rectangle does, so that the rows below (or above) the source can be
  // repeated from lines the window still holds.
  for (;;) {
    neededRect_ = QonZRect(outputRect_.left - mx_, outputRect_.top - my_, outputRect_.right + mx_,
                           outputRect_.bottom + my_);
    availableRect_ = neededRect_ & bounds;
    if (availableRect_.IsEmpty()) return kFail;
    // Output rows 90 to 110 over a source ending at 100, with my_ 1, give d = 10. The next pass
    // has my_ 10, needs rows 80 to 120, gets 80 to 100 and stops. The raised my_ stays for later
    // rectangles until SetMargins.
    const int32_t d =
        std::max(outputRect_.bottom - availableRect_.bottom, availableRect_.top - outputRect_.top);
    if (d <= my_) break;
    my_ = d;
  }
  int16_t st = QonEImageServerFilter::BeginRect(&availableRect_, progress);
  if (st != 0) return st;
  firstCall_ = 1;
  if (mx_ < 1 && my_ < 1) return 0;

  // Repeating with period two needs two columns and two rows to copy from.
  if (availableRect_.Width() > 1 && availableRect_.Height() > 1) {
    bpp_ = SourceBytesPerPixel();
    const int64_t bytes = int64_t{neededRect_.Width()} * bpp_;
    const bool fillOk = fillPixel_.GetData() == nullptr || fillPixel_.GetCount() == bpp_;
    if (bpp_ > 0 && fillOk && bytes <= INT32_MAX && int64_t{my_} * 2 + 5 <= INT32_MAX) {
      lineBytes_ = static_cast<int32_t>(bytes);
      // One line more than the window's 2 * my_ + 1, because ReadLine fetches the new row before
      // it releases the oldest. The pointer table has two null entries at either end, hence + 5.
      if (fifo_.Allocate(2 * my_ + 2, lineBytes_) == 0 && linePointers_.Alloc(2 * my_ + 5, true) != nullptr) {
        windowActive_ = 1;
        return 0;
      }
      fifo_.Clear();
    }
  }
  QonEImageServerFilter::EndRect();
  return kFail;
}

void QonEImageServerFilterBuffer::FillWithPixel(uint8_t* dst, int32_t pixels) {
  const uint8_t* fill = fillPixel_.GetData();
  for (int32_t i = 0; i < pixels; ++i, dst += bpp_) std::memcpy(dst, fill, static_cast<size_t>(bpp_));
}

int16_t QonEImageServerFilterBuffer::ReadSourceLine(uint8_t* dst) {
  // For a source starting at column 0 with two margin columns missing, n is 2: column -1 copies
  // column 1 and column -2 copies column 0, so even columns repeat even ones.
  const int32_t n = availableRect_.left - neededRect_.left;
  const int16_t st = QonEImageServerFilter::ReadLine(dst + int64_t{n} * bpp_);
  if (st != 0) return st;
  const int32_t rightMargin = neededRect_.right - availableRect_.right;
  const int32_t last = availableRect_.right - neededRect_.left - 1;
  const size_t b = static_cast<size_t>(bpp_);
  if (fillPixel_.GetData()) {
    FillWithPixel(dst, n);
    FillWithPixel(dst + int64_t{last + 1} * bpp_, rightMargin);
    return 0;
  }
  // Period two: column n - k repeats n + (k mod 2), column last + k repeats
  // last - (k mod 2).
  for (int32_t k = 1; k <= n; ++k) std::memcpy(dst + int64_t{n - k} * bpp_, dst + int64_t{n + (k & 1)} * bpp_, b);
  for (int32_t k = 1; k <= rightMargin; ++k)
    std::memcpy(dst + int64_t{last + k} * bpp_, dst + int64_t{last - (k & 1)} * bpp_, b);
  return 0;
}

int16_t QonEImageServerFilterBuffer::Fail(int16_t st) {
  fifo_.Put(nullptr);
  return st;
}

int16_t QonEImageServerFilterBuffer::FillNextLine() {
  uint8_t* line = nullptr;
  int16_t st = fifo_.GetFree(&line);
  if (st != 0) return st;
  if (sourceRow_ >= availableRect_.bottom) {
    if (fillPixel_.GetData()) {
      FillWithPixel(line, neededRect_.Width());
    } else {
      // The line two places before the newest: rows below the source repeat
      // the last two rows with a period of two.
      const uint8_t* before = fifo_.GetLine(-2);
      if (before == nullptr) return Fail(kFail);
      std::memcpy(line, before, static_cast<size_t>(lineBytes_));
    }
  } else if ((st = ReadSourceLine(line)) != 0) {
    return Fail(st);
  }
  fifo_.Put(line);
  ++sourceRow_;
  return 0;
}

int16_t QonEImageServerFilterBuffer::ReadLine(void* line) {
  const bool first = firstCall_ != 0;
  firstCall_ = 0;
  if (!windowActive_) {
    if (first) {
      outputRow_ = outputRect_.top;
      sourceRow_ = availableRect_.top;
    }
    const int16_t st = QonEImageServerFilter::ReadLine(line);
    if (st == 0) {
      ++outputRow_;
      ++sourceRow_;
    }
    return st;
  }
  if (my_ < 1) return kFail;
  int16_t st = 0;
  if (first) {
    // The first two source rows, the missing rows above them repeated from
    // those two by period two (or filled), then rows down to the output top.
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if ((st = fifo_.GetFree(&a)) != 0) return st;
    if ((st = ReadSourceLine(a)) != 0) return Fail(st);
    if ((st = fifo_.GetFree(&b)) != 0) return st;
    if ((st = ReadSourceLine(b)) != 0) return Fail(st);
    // a and b are put into the FIFO only after the rows above them, since its order is the row
    // order. For a source starting at row 0, row -1 is a copy of b (row 1) and row -2 a copy of a
    // (row 0).
    for (int32_t r = neededRect_.top; r < availableRect_.top; ++r) {
      uint8_t* l = nullptr;
      if ((st = fifo_.GetFree(&l)) != 0) return st;
      if (fillPixel_.GetData())
        FillWithPixel(l, neededRect_.Width());
      else
        std::memcpy(l, ((availableRect_.top - r) & 1) ? b : a, static_cast<size_t>(lineBytes_));
      fifo_.Put(l);
    }
    fifo_.Put(a);
    fifo_.Put(b);
    sourceRow_ = availableRect_.top + 2;
    outputRow_ = outputRect_.top;
    while (sourceRow_ <= outputRow_)
      if ((st = FillNextLine()) != 0) return st;
  }
  // Afterwards the newest line is row outputRow_ + my_. With my_ 1 and output row 5 the window
  // holds rows 4, 5 and 6.
  while (sourceRow_ <= outputRow_ + my_)
    if ((st = FillNextLine()) != 0) return st;
  // The first call fills exactly 2 * my_ + 1 lines, so it has no old row to drop.
  if (!first) fifo_.Release(1);
  if ((st = fifo_.Check(2 * my_ + 1)) != 0) return st;
  if (line) {
    const uint8_t* centre = fifo_.GetLine(my_);
    if (centre == nullptr) return kFail;
    // Window lines start at neededRect_.left, which is mx_ pixels before the first output pixel.
    std::memcpy(line, centre + int64_t{mx_} * bpp_, static_cast<size_t>(outputRect_.Width()) * bpp_);
  }
  ++outputRow_;
  return 0;
}

int16_t QonEImageServerFilterBuffer::LockWindow() {
  if (!windowActive_) return kFail;
  if (windowLocked_) UnlockWindow();
  const int16_t st = fifo_.Check(2 * my_ + 1);
  if (st != 0) return st;
  uint8_t** p = linePointers_.GetData();
  p[0] = p[1] = nullptr;
  for (int32_t i = 0; i <= 2 * my_; ++i) {
    uint8_t* l = fifo_.GetLine(i);
    p[2 + i] = l ? l + int64_t{mx_} * bpp_ : nullptr;
  }
  p[2 * my_ + 3] = p[2 * my_ + 4] = nullptr;
  windowLocked_ = 1;
  return 0;
}

uint8_t** QonEImageServerFilterBuffer::GetWindowLines() {
  if (!windowActive_ || !windowLocked_) return nullptr;
  // With my_ 1 the table has 7 entries: the lines sit at 2 to 4 and the centre at 7 / 2 = 3.
  return linePointers_.GetData() + linePointers_.GetCount() / 2;
}

int16_t QonEImageServerFilterBuffer::UnlockWindow() {
  if (!windowActive_) return kFail;
  windowLocked_ = 0;
  return 0;
}

// The margins and the fill pixel outlive the rectangle, so the next BeginRect uses them again.
int16_t QonEImageServerFilterBuffer::EndRect() {
  if (windowLocked_) UnlockWindow();
  const int16_t st = QonEImageServerFilter::EndRect();
  windowActive_ = 0;
  windowLocked_ = 0;
  fifo_.Clear();
  linePointers_.Alloc(0, true);
  return st;
}
