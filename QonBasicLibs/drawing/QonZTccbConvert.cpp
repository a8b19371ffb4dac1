// Tile-image converters.
#include "QonBasicLibs/drawing/QonZTccbConvert.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

namespace {
// As a signed 16-bit value this is -1.
constexpr int16_t kFail = int16_t(0xFFFF);

// Closes a sequential on each way out of the copy, and does nothing when opening failed. The
// writer's closer is declared last, so the writer is closed before the reader.
struct SequentialCloser {
  QonZTccbSequential* s;
  ~SequentialCloser() {
    if (s) QonZTccb::CloseSequential(s);
  }
};

// Line-by-line copy of a rectangle between two images of one pixel size.
int16_t CopyRectLines(QonZTccb* source, const QonZRect& r, QonZTccb* target) {
  // Lines are handed over as raw bytes, so a differing pixel size would misread them.
  if (source->GetBytesPerPixel() != target->GetBytesPerPixel()) return kFail;
  QonZTccbSequential* rd = source->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  SequentialCloser closeR{rd};
  QonZTccbSequential* wr = target->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
  SequentialCloser closeW{wr};
  if (!rd || !wr) return kFail;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* line = rd->ReadLine();
    if (!line) return kFail;
    const int16_t st = wr->WriteLine(line);
    // Stops at the first line that fails. The lines above it have already been written to the
    // target.
    if (st != 0) return st;
  }
  return 0;
}
}  // namespace

QonZTccb* QonZTccbConvertBase::MakeTarget(QonZTccb* source) {
  return source ? source->Clone(-1, 0, nullptr) : nullptr;
}

int16_t QonZTccbConvertBase::ConvertRect(QonZTccb* source, const QonZRect& rect, QonZTccb* target,
                                         QonZRect* outRect) {
  int16_t st = kFail;
  if (source && target && !rect.IsEmpty()) st = CopyRectLines(source, rect, target);
  // An empty rectangle counts as a failure too, so outRect then comes back as a default rectangle.
  if (outRect) *outRect = st == 0 ? rect : QonZRect();
  return st;
}

QonZTccbConvertBase* QonZTccbConvertBase::Clone() { return new (std::nothrow) QonZTccbConvertBase(); }

QonZTccbConvert64to32::~QonZTccbConvert64to32() = default;

int16_t QonZTccbConvert64to32::SetLevelMapSet(const QonZLevelMapSet* set) {
  // The copy is built before reset deletes the old set, so passing the converter's own current set
  // works.
  set_.reset(set ? new (std::nothrow) QonZLevelMapSet(*set) : nullptr);
  return 0;
}

int16_t QonZTccbConvert64to32::ConvertLine(uint8_t* out32, const uint8_t* in64, int32_t count) {
  if (!set_) return kFail;
  uint16_t words[64 * 4];
  // The source line need not be aligned for 16-bit access: go in chunks.
  for (int32_t done = 0; done < count;) {
    // The buffer holds 64 pixels of four 16-bit words. A line of 130 pixels goes through as 64, 64
    // and 2.
    const int32_t n = count - done < 64 ? count - done : 64;
    std::memcpy(words, in64 + size_t(done) * 8, size_t(n) * 8);
    set_->Convert64To32(out32 + size_t(done) * 4, words, n);
    done += n;
  }
  return 0;
}

QonZTccb* QonZTccbConvert64to32::MakeTarget(QonZTccb* source) {
  if (!source || source->GetBytesPerPixel() != 8 || !source->GetSection()) return nullptr;
  QonZTccbBlockRef ref;
  // The default block stands for the image's fill, and its first 8-byte pixel is taken as the fill
  // value.
  if (source->LockBlockRead(&ref, QonZTccb::kDefaultBlock, QonZTccb::kDefaultBlock) != 0 || !ref.data) {
    return nullptr;
  }
  uint16_t fill[4];
  // The pixel is copied out while the block is still locked, because ref.data is not used after
  // the unlock.
  std::memcpy(fill, ref.data, sizeof fill);
  source->UnlockBlock(&ref, false);
  uint8_t pixel[4] = {0, 0, 0, 255};
  if (set_) set_->Convert64To32(pixel, fill, 1);
  return source->GetSection()->CreateTccb(4, pixel, 4, -1, 0, nullptr);
}

int16_t QonZTccbConvert64to32::ConvertRect(QonZTccb* source, const QonZRect& rect, QonZTccb* target,
                                           QonZRect* outRect) {
  int16_t st = kFail;
  // Passes this converter along so that ConvertLine, or a subclass's override of it, does the
  // pixel work.
  if (set_) st = TccbConvert64To32(target, source, rect, this, nullptr);
  if (outRect) *outRect = st == 0 ? rect : QonZRect();
  return st;
}

QonZTccbConvertBase* QonZTccbConvert64to32::Clone() {
  auto* c = new (std::nothrow) QonZTccbConvert64to32();
  // The clone gets its own copy of the set, so changing the set of one converter does not affect
  // the other.
  if (c) c->SetLevelMapSet(set_.get());
  return c;
}
