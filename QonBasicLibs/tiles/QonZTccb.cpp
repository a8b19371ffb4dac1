// The tiled image: block shape, block locks with copy-on-write, pixels,
// rectangle copies.
#include "QonBasicLibs/tiles/QonZTccb.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/tiles/CopyPixelRect.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "platform/Threads.h"

namespace {

// An image is a sparse table of handles to fixed-size blocks in the section's virtual memory, and
// a cell without a handle reads the shared default block. Images share blocks by reference, so a
// copy costs no pixels until somebody writes. A writer claims its block in the global stripes,
// locks it, changes the bytes and ends with UnlockBlock, which puts a block that was replaced on
// writing into the table. Readers pin a block, take a snapshot, or copy under the image's lock.
// Each successful lock needs its UnlockBlock, on the same thread for writers.
std::atomic<uint32_t> g_serial{0};

// The edges are inverted to the extremes so that the minimum and maximum in ExtendRectBy take over
// the first rectangle unchanged.
const QonZRect kEmptyForm{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rounds up through the floor division: 5 by 4 is -floor(-5 / 4) = 2.
int64_t CeilDiv(int64_t a, int64_t b) { return -QonZFloorDiv(-a, b); }

// Which thread holds each block of an image locked for writing. Writers on
// other threads wait for a block until it is let go, so that two threads
// never write one block at once (neither into its bytes nor each into a
// copy of its own, where one copy would be lost); the thread that holds a
// block may lock it again. Entries are spread over stripes by image and
// block, each guarded by its own byte, held for one lookup only.
struct BlockWriter {
  const QonZTccb* image;
  int32_t column, row;
  uint32_t thread;
  // Locks nested by the owning thread; the entry goes when this falls to 0.
  int32_t depth;
};
struct WriterStripe {
  uint8_t lock = 0;
  std::vector<BlockWriter> writers;
};
constexpr size_t kStripes = 64;
WriterStripe g_stripes[kStripes];
// Blocks held for writing in all images: a reader looks a block up only
// while some are. Changed under the writing image's lock.
std::atomic<int64_t> g_claimed{0};

WriterStripe& StripeOf(const QonZTccb* image, int32_t column, int32_t row) {
  // Two blocks that land in the same stripe only share its lock, since each lookup compares image,
  // column and row in full.
  const uint64_t k = (reinterpret_cast<uintptr_t>(image) >> 4) ^ (uint64_t{uint32_t(column)} * 0x9E3779B1u) ^
                     (uint64_t{uint32_t(row)} * 0x85EBCA6Bu);
  return g_stripes[(k ^ (k >> 17)) % kStripes];
}

// 1 when the block is now held by this thread, 0 while another holds it,
// -1 when no memory is left for the entry.
int ClaimBlock(const QonZTccb* image, int32_t column, int32_t row, uint32_t me) {
  WriterStripe& s = StripeOf(image, column, row);
  QonZSpinLockGuard g(&s.lock);
  for (BlockWriter& w : s.writers)
    if (w.image == image && w.column == column && w.row == row) {
      // Returns instead of waiting here: the holder needs the image's lock to let go, and the
      // caller still has it.
      if (w.thread != me) return 0;
      ++w.depth;
      return 1;
    }
  // The exception becomes a status, so that it does not leave through the locking code.
  try {
    s.writers.push_back({image, column, row, me, 1});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Counts entries, not nested locks, to match the single subtraction when the entry is removed.
  g_claimed.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

// Whether another thread holds the block for writing.
bool HeldElsewhere(const QonZTccb* image, int32_t column, int32_t row) {
  // Claims of this image are changed under its lock, which the caller holds too, so relaxed order
  // cannot hide one of them. Other images' claims do not matter here.
  if (g_claimed.load(std::memory_order_relaxed) == 0) return false;
  const uint32_t me = plat::CurrentThreadId();
  WriterStripe& s = StripeOf(image, column, row);
  QonZSpinLockGuard g(&s.lock);
  for (const BlockWriter& w : s.writers)
    if (w.image == image && w.column == column && w.row == row) return w.thread != me;
  return false;
}

void LetBlockGo(const QonZTccb* image, int32_t column, int32_t row) {
  WriterStripe& s = StripeOf(image, column, row);
  QonZSpinLockGuard g(&s.lock);
  for (size_t i = 0; i < s.writers.size(); ++i) {
    BlockWriter& w = s.writers[i];
    if (w.image != image || w.column != column || w.row != row) continue;
    if (--w.depth <= 0) {
      // The last entry fills the gap; the order within a stripe has no meaning.
      w = s.writers.back();
      s.writers.pop_back();
      g_claimed.fetch_sub(1, std::memory_order_relaxed);
    }
    return;
  }
}

// Forgets every block an ending image still has held.
void ForgetWriters(const QonZTccb* image) {
  for (WriterStripe& s : g_stripes) {
    QonZSpinLockGuard g(&s.lock);
    // Runs backwards, so the entry moved into the gap has already been looked at.
    for (size_t i = s.writers.size(); i-- > 0;)
      if (s.writers[i].image == image) {
        s.writers[i] = s.writers.back();
        s.writers.pop_back();
        g_claimed.fetch_sub(1, std::memory_order_relaxed);
      }
  }
}

// A read lock on a copy of block h made now: a new page of the virtual
// memory with one reference, which UnlockBlock gives up as it gives up a
// reader's pin.
int16_t LockSnapshot(QonZTccbBlockRef* ref, QonZMemVirtual* vm, int32_t h) {
  ref->data = nullptr;
  ref->handle = -1;
  const void* from = vm->LockRead(h);
  if (!from) return QON_TCCB_BLOCK_LOCK;
  int32_t copy = vm->AllocHandle();
  // The old bytes of the new page may be discarded, because the memcpy below fills the whole
  // block.
  void* to = copy >= 0 ? vm->LockWrite(copy, true) : nullptr;
  if (to) {
    std::memcpy(to, from, static_cast<size_t>(vm->GetManager()->GetBlockSize()));
    // The unlock may change the handle in copy, so the read lock uses the value it leaves. When
    // the unlock fails, a second one without changes ends the write lock.
    if (vm->UnlockWrite(&copy, to, true) == 0) ref->data = vm->LockRead(copy);
    else vm->UnlockWrite(&copy, to, false);
  }
  // The source needs its lock only for the memcpy; from here on the snapshot does not depend on
  // it.
  vm->UnlockRead(h);
  if (!ref->data) {
    if (copy >= 0) vm->Release(copy);
    return QON_TCCB_BLOCK_LOCK;
  }
  // This is never the default block's handle, so UnlockBlock releases it and with it the
  // snapshot's one reference.
  ref->handle = copy;
  return 0;
}

}  // namespace

QonZTccb::QonZTccb(QonZTccbSection* section, uint32_t id, const char* name)
    : section_(section), valid_(0, 0, 0, 0), serial_(++g_serial), id_(id) {
  if (name && *name) {
    size_t n = std::strlen(name);
    name_ = new (std::nothrow) char[n + 1];
    if (name_) std::memcpy(name_, name, n + 1);
  }
}

QonZTccb::~QonZTccb() {
  // Entries are matched by address, so they have to go before another image can be created at the
  // same one.
  ForgetWriters(this);
  // Must come before section_ is cleared, because Memory() finds the virtual memory through it.
  ReleaseBlocks();
  section_ = nullptr;
  delete[] name_;
  name_ = nullptr;
  // DeleteSelf enters the deletion with the lock taken and does not give it back on success, so
  // that level ends here.
  if (lock_.depth > 0) lock_.Unlock();
}

QonZMemVirtual* QonZTccb::Memory() const { return section_ ? section_->GetVirtualMemory() : nullptr; }

// Gives up one reference for each set cell and one for the default block. Blocks that other images
// or readers still refer to live on.
void QonZTccb::ReleaseBlocks() {
  QonZMemVirtual* vm = Memory();
  if (vm) {
    for (int32_t r = 0; r < table_.GetRowCount(); ++r) {
      const QonZTable2D::Row* row = table_.GetRow(table_.GetFirstRow() + r);
      if (!row) continue;
      for (int32_t c = 0; c < row->columnCount; ++c)
        if (row->values[c] >= 0) vm->Release(row->values[c]);
    }
    if (defaultBlock_ >= 0) vm->Release(defaultBlock_);
  }
  defaultBlock_ = -1;
  table_.Clear();
}

int16_t QonZTccb::Init(int32_t bytesPerPixel, const void* pattern, int32_t patternLength) {
  QonZRecursiveLockGuard guard(&lock_);
  valid_ = kEmptyForm;
  QonZMemVirtual* vm = Memory();
  if (!vm) return QON_TCCB_FAILED;
  const int32_t B = vm->GetManager()->GetBlockSize();
  if (bytesPerPixel < 1 || bytesPerPixel > B) return QON_TCCB_OUT_OF_RANGE;
  const int32_t P = B / bytesPerPixel;
  // The width is the smallest power of two not below the square root of the pixels per block. With
  // blocks of 65536 bytes, 4-byte pixels give P = 16384, root 128, so 128 x 128; 8-byte pixels
  // give P = 8192, root about 90.5, so 128 x 64. The 1e-10 keeps a rounding error in the logarithm
  // from doubling the width.
  const double k = std::ceil(std::log(std::sqrt(static_cast<double>(P))) / std::log(2.0) - 1e-10);
  const int32_t shift = static_cast<int32_t>(std::clamp(k, 0.0, 30.0));
  bytesPerPixel_ = bytesPerPixel;
  blockWidth_ = int32_t{1} << shift;
  blockHeight_ = (B / blockWidth_) / bytesPerPixel;
  if (blockHeight_ < 1) return QON_TCCB_OUT_OF_RANGE;
  const int32_t h = vm->AllocHandle();
  // A negative handle is itself the status.
  if (h < 0) return static_cast<int16_t>(h);
  // Stored before the block is filled, so that ReleaseBlocks finds it even when a step below
  // fails.
  defaultBlock_ = h;
  int32_t idx = h;
  auto* p = static_cast<uint8_t*>(vm->LockWrite(idx, false));
  if (!p) return QON_TCCB_BLOCK_LOCK;
  if (pattern && patternLength > 0) {
    const auto* pat = static_cast<const uint8_t*>(pattern);
    // The last repetition is cut at the block's end: 10 bytes with a pattern of 4 are filled as 4
    // + 4 + 2.
    for (int32_t i = 0; i < B; i += patternLength)
      std::memcpy(p + i, pat, static_cast<size_t>(std::min(patternLength, B - i)));
  } else {
    std::memset(p, 0, static_cast<size_t>(B));
  }
  int16_t st = vm->UnlockWrite(&idx, p, true);
  // The unlock may have put another handle into idx.
  defaultBlock_ = idx;
  return st;
}

QonZTccb* QonZTccb::Clone(int32_t position, uint32_t id, const char* name) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->DuplicateTccb(this, position, id, name) : nullptr;
}

QonZTccb* QonZTccb::CloneEmpty(int32_t position, uint32_t id, const char* name) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->DuplicateTccbRect(QonZRect(0, 0, 0, 0), this, false, position, id, name) : nullptr;
}

QonZTccb* QonZTccb::CloneRect(const QonZRect& rect, int32_t position, uint32_t id, const char* name) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->DuplicateTccbRect(rect, this, false, position, id, name) : nullptr;
}

int16_t QonZTccb::DeleteSelf() {
  lock_.Lock();  // kept: the object ends
  QonZTccbSection* s = section_;
  if (!s) {
    lock_.Unlock();
    return QON_TCCB_NOT_IN_SECTION;
  }
  int16_t st = s->DeleteTccb(this);
  // After a success the object may be gone, so members are touched only on failure; s and st are
  // locals for that reason.
  if (st != 0) lock_.Unlock();
  return st;
}

// The result is false whether or not the deletion worked, so a caller may not use the image after
// this call.
bool QonZTccb::CanDelete() {
  DeleteSelf();
  return false;
}

QonZRect QonZTccb::GetValidRaw() {
  QonZRecursiveLockGuard guard(&lock_);
  return valid_;
}

// The empty form comes out as four zeros, so callers can subtract the edges without overflow.
void QonZTccb::GetRect(QonZRect* out) {
  if (!out) return;
  QonZRect v = GetValidRaw();
  *out = (v.left > v.right || v.top > v.bottom) ? QonZRect(0, 0, 0, 0) : v;
}

void QonZTccb::GetRectTo(QonZRect* out, QonZRect* second) {
  QonZRect r;
  GetRect(&r);
  if (out) *out = r;
  if (second) *second = r;
}

int32_t QonZTccb::GetValidHeight() {
  QonZRect r;
  GetRect(&r);
  return r.bottom - r.top;
}

// Grows the valid rectangle edge by edge and never shrinks it. On an empty image, the pixel (5, 7)
// passed as 5, 7, 6, 8 becomes the whole rectangle.
void QonZTccb::ExtendRectBy(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  QonZRecursiveLockGuard guard(&lock_);
  valid_.left = std::min(valid_.left, left);
  valid_.top = std::min(valid_.top, top);
  valid_.right = std::max(valid_.right, right);
  valid_.bottom = std::max(valid_.bottom, bottom);
}

// The blocks that the rectangle touches, with right and bottom exclusive. At a block width of 128,
// pixels 100 to 257 give columns 0 to 3; a right edge of 256 gives 2, since the last pixel is 255.
// Before Init has set a block shape the range is empty.
QonZRect QonZTccb::GetBlockRange(const QonZRect& r) const {
  if (blockWidth_ < 1 || blockHeight_ < 1) return {};
  return QonZRect(Clamp32(QonZFloorDiv(r.left, blockWidth_)), Clamp32(QonZFloorDiv(r.top, blockHeight_)),
                  Clamp32(QonZFloorDiv(int64_t{r.right} - 1, blockWidth_) + 1),
                  Clamp32(QonZFloorDiv(int64_t{r.bottom} - 1, blockHeight_) + 1));
}

// Only blocks lying wholly inside the rectangle: at width 128, pixels 100 to 400 give columns 1 to
// 3. Where no whole block fits, left can exceed right, as 10 to 100 gives 1 to 0.
QonZRect QonZTccb::GetBlockRect(const QonZRect& r) const {
  if (blockWidth_ < 1 || blockHeight_ < 1) return {};
  return QonZRect(Clamp32(CeilDiv(r.left, blockWidth_)), Clamp32(CeilDiv(r.top, blockHeight_)),
                  Clamp32(QonZFloorDiv(r.right, blockWidth_)), Clamp32(QonZFloorDiv(r.bottom, blockHeight_)));
}

// Floors instead of truncating, so x = -1 falls in column -1 and not in column 0. The block shape
// must be set, as there is no check for a zero divisor.
void QonZTccb::PixelToBlock(int32_t x, int32_t y, int32_t* column, int32_t* row) const {
  if (column) *column = static_cast<int32_t>(QonZFloorDiv(x, blockWidth_));
  if (row) *row = static_cast<int32_t>(QonZFloorDiv(y, blockHeight_));
}

int32_t QonZTccb::GetBlockHandle(int32_t column, int32_t row) {
  QonZRecursiveLockGuard guard(&lock_);
  int32_t h = table_.GetAt(column, row);
  return h >= 0 ? h : defaultBlock_;
}

// Counts set cells. A block shared with another image counts here as well, and the default block
// does not.
int64_t QonZTccb::GetBlockCount() {
  QonZRecursiveLockGuard guard(&lock_);
  int64_t n = 0;
  for (int32_t r = 0; r < table_.GetRowCount(); ++r) {
    const QonZTable2D::Row* row = table_.GetRow(table_.GetFirstRow() + r);
    for (int32_t c = 0; row && c < row->columnCount; ++c) n += row->values[c] >= 0;
  }
  return n;
}

int16_t QonZTccb::LockBlockRead(QonZTccbBlockRef* ref, int32_t column, int32_t row) {
  if (!ref) return QON_TCCB_NULL_OUT;
  QonZRecursiveLockGuard guard(&lock_);
  ref->column = column;
  ref->row = row;
  ref->writable = 0;
  // The pair of kDefaultBlock values asks for the default block itself, past the table.
  int32_t h = (column == kDefaultBlock && row == kDefaultBlock) ? -1 : table_.GetAt(column, row);
  if (h < 0) h = defaultBlock_;
  QonZMemVirtual* vm = Memory();
  // A block that another thread holds for writing may be written in place
  // (its writer changes the bytes under this lock): the reader gets a copy
  // of its own of the bytes as they are now.
  if (h >= 0 && h != defaultBlock_ && vm && HeldElsewhere(this, column, row))
    return LockSnapshot(ref, vm, h);
  // The reader's own reference of a block of the table: while it is held
  // the block is shared, so a writer of it gets a copy and these bytes stay
  // as they are until the reader lets them go. The default block is shared
  // already.
  const bool pin = h >= 0 && h != defaultBlock_;
  if (pin && vm && vm->AddRef(h) < 0) {
    ref->data = nullptr;
    ref->handle = -1;
    return QON_TCCB_BLOCK_LOCK;
  }
  ref->data = vm && h >= 0 ? vm->LockRead(h) : nullptr;
  if (!ref->data) {
    // Gives back the pin, since a failed lock leaves nothing for UnlockBlock to undo.
    if (pin && vm) vm->Release(h);
    ref->handle = -1;
    return QON_TCCB_BLOCK_LOCK;
  }
  ref->handle = h;
  return 0;
}

// Runs copy while the image's lock is held. Writers that use LockBlockWriteHeld are shut out for
// that time, so neither a pin nor a snapshot is needed, and the pointer is valid only inside the
// call.
template <class Copy>
int16_t QonZTccb::CopyFromBlock(int32_t column, int32_t row, Copy copy) {
  QonZRecursiveLockGuard guard(&lock_);
  int32_t h = (column == kDefaultBlock && row == kDefaultBlock) ? -1 : table_.GetAt(column, row);
  if (h < 0) h = defaultBlock_;
  QonZMemVirtual* vm = Memory();
  const void* data = vm && h >= 0 ? vm->LockRead(h) : nullptr;
  if (!data) return QON_TCCB_BLOCK_LOCK;
  copy(static_cast<const uint8_t*>(data));
  return vm->UnlockRead(h);
}

// Copies the block line by line; outStride is in bytes and may exceed the block's line, which
// leaves the caller's bytes between lines untouched.
int16_t QonZTccb::CopyBlockLines(int32_t column, int32_t row, uint8_t* out, size_t outStride) {
  if (!out) return QON_TCCB_NULL_OUT;
  const size_t line = static_cast<size_t>(blockWidth_) * static_cast<size_t>(bytesPerPixel_);
  return CopyFromBlock(column, row, [&](const uint8_t* b) {
    for (int32_t y = 0; y < blockHeight_; ++y) std::memcpy(out + y * outStride, b + y * line, line);
  });
}

// Returns with the image's lock free: the claim keeps writers on other threads out, and their
// readers get snapshots.
int16_t QonZTccb::LockBlockWrite(QonZTccbBlockRef* ref, int32_t column, int32_t row, bool discard) {
  return LockForWriting(ref, column, row, discard, false);
}

// Also keeps the image's lock until UnlockBlock, so a read on another thread waits and cannot see
// half of a change. The same thread must unlock.
int16_t QonZTccb::LockBlockWriteHeld(QonZTccbBlockRef* ref, int32_t column, int32_t row, bool discard) {
  return LockForWriting(ref, column, row, discard, true);
}

int16_t QonZTccb::LockForWriting(QonZTccbBlockRef* ref, int32_t column, int32_t row, bool discard, bool hold) {
  if (!ref) return QON_TCCB_NULL_OUT;
  // All unset cells show the default block, so it is never locked for writing under its own name.
  if (column == kDefaultBlock && row == kDefaultBlock) return QON_TCCB_FAILED;
  // Under the image's lock, with the block held by this thread.
  auto lockClaimed = [&]() -> int16_t {
    QonZMemVirtual* vm = Memory();
    if (!vm) return QON_TCCB_FAILED;
    ref->column = column;
    ref->row = row;
    ref->writable = 1;
    int32_t h = table_.GetAt(column, row);
    const bool fromDefault = h < 0;
    if (fromDefault) {
      // An unset cell starts from the default block. The extra reference marks that block as
      // shared, so that a change ends up in a new block and not in the default one.
      h = vm->AddRef(defaultBlock_);
      if (h < 0) {
        ref->handle = -1;
        ref->data = nullptr;
        return static_cast<int16_t>(h);
      }
    }
    ref->data = vm->LockWrite(h, discard);
    if (!ref->data) {
      if (fromDefault) vm->Release(defaultBlock_);  // the reference taken above is not kept
      ref->handle = -1;
      return QON_TCCB_BLOCK_LOCK;
    }
    ref->handle = h;
    return 0;
  };
  const uint32_t me = plat::CurrentThreadId();
  // Waits, without the image's lock, while another thread writes the block.
  for (int32_t tries = 0;; ++tries) {
    {
      QonZRecursiveLockGuard guard(&lock_);
      // The claim comes before the block's lock, so no second thread can reach lockClaimed for
      // this cell.
      const int claimed = ClaimBlock(this, column, row, me);
      if (claimed < 0) return QON_TCCB_NO_MEMORY;
      if (claimed > 0) {
        const int16_t st = lockClaimed();
        if (st != 0) {
          // Without this, other threads would wait endlessly for a block that nobody writes.
          LetBlockGo(this, column, row);
        } else if (hold) {
          // The guard gives back its own level on return; this one stays.
          lock_.Lock();  // one level more, given back by UnlockBlock
          ref->writable = 2;
        }
        return st;
      }
    }
    // Yields 64 times for short writes, then sleeps 1 ms a round. The number of rounds has no
    // limit: the wait lasts as long as the other thread holds the block.
    if (tries < 64) std::this_thread::yield();
    else plat::SleepMs(1);
  }
}

// Ends a read or a write lock. When a write was modified, the unlock may hand back a new handle,
// which goes into the table. For an unset cell that changes, the borrowed default reference is
// used up by the copy; when nothing changed, it is released and the cell stays unset.
int16_t QonZTccb::UnlockBlock(QonZTccbBlockRef* ref, bool modified) {
  if (!ref) return QON_TCCB_NULL_OUT;
  QonZRecursiveLockGuard guard(&lock_);
  QonZMemVirtual* vm = Memory();
  if (!ref->data || ref->handle < 0 || !vm) return QON_TCCB_NOT_LOCKED;
  int16_t st;
  const bool held = ref->writable == 2;
  if (!ref->writable) {
    st = vm->UnlockRead(ref->handle);
    // The default block was locked without a pin. For a snapshot this is its only reference, so
    // the copy ends here.
    if (ref->handle != defaultBlock_) vm->Release(ref->handle);  // the reader's reference
  } else {
    // Another writer of the same block on this thread (each with a copy of
    // a shared block) may have put a new block into the table while this
    // lock was held; it then gave up the image's reference of the block
    // locked here.
    const int32_t current = table_.GetAt(ref->column, ref->row);
    // The write began on an unset cell, and the reference to give back is the one taken for it.
    const bool fromDefault = ref->handle == defaultBlock_ && current != ref->handle;
    const bool displaced = current >= 0 && current != ref->handle;
    const bool borrowed = displaced && !fromDefault;
    // A modified copy drops one reference of the locked block: the one that
    // the image no longer holds is lent for it.
    if (borrowed && modified) vm->AddRef(ref->handle);
    int32_t h = ref->handle;
    st = vm->UnlockWrite(&h, ref->data, modified);
    // The failed unlock left the block locked, so it is ended without changes. The first status is
    // still the one returned.
    if (st != 0 && modified) {
      h = ref->handle;
      vm->UnlockWrite(&h, ref->data, false);
    }
    if (h != ref->handle) {
      // With two nested writers the later unlock wins: its block replaces the earlier one, whose
      // table reference is dropped here.
      if (displaced) vm->Release(current);  // the last writer's block stays
      table_.SetAt(ref->column, ref->row, h);
    } else {
      // No copy was made, so the lent reference was not used up and is taken back.
      if (borrowed && modified) vm->Release(ref->handle);
      // Nothing was copied: the reference from LockForWriting goes back.
      if (fromDefault) vm->Release(defaultBlock_);
    }
    LetBlockGo(this, ref->column, ref->row);
  }
  // A second unlock of the same ref then answers QON_TCCB_NOT_LOCKED and releases nothing twice.
  ref->handle = -1;
  ref->data = nullptr;
  ref->writable = 0;
  // Gives back the level kept by LockForWriting. The guard still holds its own until the return.
  if (held) lock_.Unlock();
  return st;
}

int16_t QonZTccb::GetPixel(int32_t x, int32_t y, void* out) {
  if (!out) return QON_TCCB_NULL_OUT;
  int32_t c, r;
  PixelToBlock(x, y, &c, &r);
  const int64_t off = (int64_t{y - BlockToY(r)} * blockWidth_ + (x - BlockToX(c))) * bytesPerPixel_;
  const size_t n = static_cast<size_t>(bytesPerPixel_);
  QonZRecursiveLockGuard guard(&lock_);
  const bool inside = x >= valid_.left && x < valid_.right && y >= valid_.top && y < valid_.bottom;
  // Outside the valid rectangle the default block answers at the same offset, so a pattern stays
  // in step and leftover bytes of edge blocks do not show.
  if (!inside) c = r = kDefaultBlock;
  return CopyFromBlock(c, r, [&](const uint8_t* b) { std::memcpy(out, b + off, n); });
}

int16_t QonZTccb::SetPixel(int32_t x, int32_t y, const void* pixel) {
  if (!pixel) return QON_TCCB_NULL_OUT;
  int32_t c, r;
  PixelToBlock(x, y, &c, &r);
  QonZTccbBlockRef ref;
  // Held, so that comparing, writing and growing the valid rectangle are one step for other
  // threads.
  int16_t st = LockBlockWriteHeld(&ref, c, r, false);
  if (st != 0) return st;
  const int64_t off = (int64_t{y - BlockToY(r)} * blockWidth_ + (x - BlockToX(c))) * bytesPerPixel_;
  uint8_t* at = static_cast<uint8_t*>(ref.data) + off;
  // An equal pixel counts as no change, which spares a shared block its copy and leaves an unset
  // cell unset.
  bool modified = std::memcmp(at, pixel, static_cast<size_t>(bytesPerPixel_)) != 0;
  if (modified) std::memcpy(at, pixel, static_cast<size_t>(bytesPerPixel_));
  // The valid rectangle grows even when the pixel was equal. At INT32_MAX the exclusive edge
  // cannot go one further and stays.
  ExtendRectBy(x, y, x == INT32_MAX ? x : x + 1, y == INT32_MAX ? y : y + 1);
  return UnlockBlock(&ref, modified);
}

int16_t QonZTccb::GetPixels(const int32_t* xy, int32_t count, void* out) {
  if (!xy || !out) return 0;
  auto* o = static_cast<uint8_t*>(out);
  // The results are packed without gaps, bytesPerPixel_ apart; xy holds x and y in turn.
  for (int32_t i = 0; i < count; ++i) GetPixel(xy[2 * i], xy[2 * i + 1], o + int64_t{i} * bytesPerPixel_);
  return 0;
}

// Sets a part of one block, in block coordinates, to the default block's bytes at the same
// offsets. Lines are compared first, so a strip that is already clear makes no copy. A failed lock
// answers with the caller's status, while the unlock's own status is passed on.
int16_t QonZTccb::ClearStrip(int32_t column, int32_t row, int32_t x, int32_t y, int32_t w, int32_t h,
                             const uint8_t* fill, int16_t failure) {
  QonZTccbBlockRef ref;
  if (LockBlockWriteHeld(&ref, column, row, false) != 0) return failure;
  auto* b = static_cast<uint8_t*>(ref.data);
  bool modified = false;
  const size_t n = static_cast<size_t>(w) * bytesPerPixel_;
  for (int32_t line = y; line < y + h; ++line) {
    const size_t off = (static_cast<size_t>(line) * blockWidth_ + x) * bytesPerPixel_;
    if (std::memcmp(b + off, fill + off, n) != 0) {
      std::memcpy(b + off, fill + off, n);
      modified = true;
    }
  }
  return UnlockBlock(&ref, modified);
}

int16_t QonZTccb::CopyRectFrom(QonZTccb* source, const QonZRect& r, bool clearOutside) {
  if (!source || source == this) return QON_TCCB_FAILED;
  QonZMemVirtual* vm = Memory();
  // Handles mean something only within one virtual memory, so both images must use the same.
  if (!vm || source->Memory() != vm) return QON_TCCB_FAILED;
  QonZRecursiveLockGuard guard(&lock_);
  bytesPerPixel_ = source->bytesPerPixel_;
  blockWidth_ = source->blockWidth_;
  blockHeight_ = source->blockHeight_;
  QonZRect sv = source->valid_;
  QonZRect inter(std::max(sv.left, r.left), std::max(sv.top, r.top), std::min(sv.right, r.right),
                 std::min(sv.bottom, r.bottom));
  int32_t d = vm->AddRef(source->defaultBlock_);
  if (d < 0) return static_cast<int16_t>(d);
  // The handle is simply replaced, so this image must not hold a default block yet.
  defaultBlock_ = d;
  if (inter.right <= inter.left || inter.bottom <= inter.top) {
    valid_ = kEmptyForm;
    return 0;
  }
  valid_ = inter;
  const QonZRect br = GetBlockRange(r);
  // Takes over handles with a reference each and copies no pixels; the blocks stay shared until
  // one side writes.
  int16_t st = table_.CopyRectReferenced(vm, source->table_, br.left, br.top, br.right, br.bottom);
  if (st != 0 || !clearOutside) return st;

  QonZTccbBlockRef fillRef;
  // Stays locked while the strips are cleared, because each of them reads from it.
  if (LockBlockRead(&fillRef, kDefaultBlock, kDefaultBlock) != 0) return QON_TCCB_FAILED;
  const auto* fill = static_cast<const uint8_t*>(fillRef.data);
  const int64_t bw = blockWidth_, bh = blockHeight_;
  // The strips are the parts of the edge blocks outside r. At width 128, with r from 100 to 300,
  // the columns are 0 to 3, leftN is 100 and rightN is 384 - 300 = 84.
  const int32_t topN = static_cast<int32_t>(r.top - br.top * bh);
  const int32_t bottomN = static_cast<int32_t>(br.bottom * bh - r.bottom);
  const int32_t leftN = static_cast<int32_t>(r.left - br.left * bw);
  const int32_t rightN = static_cast<int32_t>(br.right * bw - r.right);
  // Only edge blocks are written, so the inner ones stay shared. Corners are visited twice, and
  // the second visit finds them clear.
  for (int32_t c = br.left; st == 0 && topN > 0 && c < br.right; ++c)
    st = ClearStrip(c, br.top, 0, 0, blockWidth_, topN, fill, QON_TCCB_BLOCK_LOCK);
  for (int32_t c = br.left; st == 0 && bottomN > 0 && c < br.right; ++c)
    st = ClearStrip(c, br.bottom - 1, 0, blockHeight_ - bottomN, blockWidth_, bottomN, fill, QON_TCCB_BLOCK_LOCK);
  for (int32_t row = br.top; st == 0 && leftN > 0 && row < br.bottom; ++row)
    st = ClearStrip(br.left, row, 0, 0, leftN, blockHeight_, fill, QON_TCCB_BLOCK_LOCK);
  for (int32_t row = br.top; st == 0 && rightN > 0 && row < br.bottom; ++row)
    st = ClearStrip(br.right - 1, row, blockWidth_ - rightN, 0, rightN, blockHeight_, fill, QON_TCCB_BLOCK_LOCK);
  // Reached after a failed strip too, so the default block does not stay locked.
  UnlockBlock(&fillRef, false);
  return st;
}

int16_t QonZTccb::CopyBlocksFrom(const QonZRect& d, const QonZRect& s, const uint32_t* buffer,
                                 int32_t bufferWidth, int32_t bufferHeight) {
  // Widths are compared in 64 bits, since edges far apart would overflow 32.
  if (int64_t{d.right} - d.left != int64_t{s.right} - s.left ||
      int64_t{d.bottom} - d.top != int64_t{s.bottom} - s.top)
    return QON_TCCB_SIZE_MISMATCH;
  if (bytesPerPixel_ != 4) return QON_TCCB_PIXEL_SIZE;  // the buffer holds 32-bit pixels
  if (!buffer || d.IsEmpty()) return 0;
  // What to add to an image coordinate to get the buffer's: with d.left = 130 and s.left = 10, ox
  // is -120 and pixel 140 comes from buffer column 20.
  const int64_t ox = int64_t{s.left} - d.left, oy = int64_t{s.top} - d.top;
  const QonZRect br = GetBlockRange(d);
  int16_t st = 0;
  for (int64_t row = br.top; st == 0 && row < br.bottom; ++row) {
    for (int64_t col = br.left; st == 0 && col < br.right; ++col) {
      const int64_t bx = col * blockWidth_, by = row * blockHeight_;
      const int64_t l = std::max<int64_t>(d.left, bx), t = std::max<int64_t>(d.top, by);
      const int64_t rr = std::min<int64_t>(d.right, bx + blockWidth_), b = std::min<int64_t>(d.bottom, by + blockHeight_);
      // Discard the old bytes only when the buffer covers the whole block.
      const bool whole = l == bx && t == by && rr == bx + blockWidth_ && b == by + blockHeight_ && l + ox >= 0 &&
                         t + oy >= 0 && rr + ox <= bufferWidth && b + oy <= bufferHeight;
      QonZTccbBlockRef ref;
      if (LockBlockWriteHeld(&ref, static_cast<int32_t>(col), static_cast<int32_t>(row), whole) != 0)
        return QON_TCCB_BLOCK_LOCK;
      CopyPixelRect32(buffer, bufferWidth, bufferHeight, Clamp32(l + ox), Clamp32(t + oy), Clamp32(rr + ox),
                      Clamp32(b + oy), static_cast<uint32_t*>(ref.data), blockWidth_, blockHeight_,
                      static_cast<int32_t>(l - bx), static_cast<int32_t>(t - by));
      st = UnlockBlock(&ref, true);
    }
  }
  // The valid rectangle grows only after the last block. After a failure the blocks already
  // written keep their new bytes, but the rectangle is as before.
  if (st == 0) ExtendRect(d);
  return st;
}

// Copies pixels out block by block. The valid rectangle plays no part: set cells give their stored
// bytes, unset ones the default block. The image's lock is taken for each block, so another thread
// may write between two of them.
int16_t QonZTccb::CopyRectPixels(const QonZRect& t, const QonZRect& u, void* buffer, int32_t bufferWidth,
                                 int32_t bufferHeight) {
  if (int64_t{t.right} - t.left != int64_t{u.right} - u.left ||
      int64_t{t.bottom} - t.top != int64_t{u.bottom} - u.top)
    return QON_TCCB_SIZE_MISMATCH;
  if (bytesPerPixel_ != 4 && bytesPerPixel_ != 8) return QON_TCCB_PIXEL_SIZE;
  if (!buffer || t.IsEmpty()) return 0;
  const int64_t ox = int64_t{u.left} - t.left, oy = int64_t{u.top} - t.top;
  const QonZRect br = GetBlockRange(t);
  for (int64_t row = br.top; row < br.bottom; ++row) {
    for (int64_t col = br.left; col < br.right; ++col) {
      const int64_t bx = col * blockWidth_, by = row * blockHeight_;
      const int64_t l = std::max<int64_t>(t.left, bx), tp = std::max<int64_t>(t.top, by);
      const int64_t r = std::min<int64_t>(t.right, bx + blockWidth_), b = std::min<int64_t>(t.bottom, by + blockHeight_);
      const int32_t sl = static_cast<int32_t>(l - bx), st2 = static_cast<int32_t>(tp - by);
      const int32_t sr = static_cast<int32_t>(r - bx), sb = static_cast<int32_t>(b - by);
      const int16_t st = CopyFromBlock(static_cast<int32_t>(col), static_cast<int32_t>(row), [&](const uint8_t* data) {
        if (bytesPerPixel_ == 4)
          CopyPixelRect32(reinterpret_cast<const uint32_t*>(data), blockWidth_, blockHeight_, sl, st2, sr, sb,
                          static_cast<uint32_t*>(buffer), bufferWidth, bufferHeight, Clamp32(l + ox), Clamp32(tp + oy));
        else
          CopyPixelRect64(reinterpret_cast<const uint64_t*>(data), blockWidth_, blockHeight_, sl, st2, sr, sb,
                          static_cast<uint64_t*>(buffer), bufferWidth, bufferHeight, Clamp32(l + ox), Clamp32(tp + oy));
      });
      // Any other status comes from the unlock, after the pixels were copied, and does not stop
      // the rest.
      if (st == QON_TCCB_BLOCK_LOCK) return st;
    }
  }
  return 0;
}

int16_t QonZTccb::PrepareVirtualMemory(int64_t blocks) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->PrepareVirtualMemory(blocks) : QON_TCCB_FAILED;
}

int16_t QonZTccb::Optimize(const QonZRect* rect, uint8_t flags, QonZPairArray* remap) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->Optimize(this, nullptr, rect, true, flags, nullptr, remap) : QON_TCCB_FAILED;
}

int16_t QonZTccb::OptimizeWith(QonZTccb* other, const QonZRect* rect, bool collect, uint8_t flags,
                               const QonZRect* otherRect, QonZPairArray* remap) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->Optimize(this, other, rect, collect, flags, otherRect, remap) : QON_TCCB_FAILED;
}

QonZTccbSequential* QonZTccb::OpenSequential(const QonZRect& rect, bool write, uint8_t optimizeMode,
                                             uint8_t compare, int32_t transferMode, const uint8_t* colour,
                                             const LookUpTableSet* table) {
  const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
  if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX || bytesPerPixel_ < 1) return nullptr;
  if (write) {
    QonZRecursiveLockGuard guard(&lock_);
    if (section_) {
      const int64_t blockBytes = section_->GetBlockSize();
      if (blockBytes > 0) {
        // Both sides may be close to 2^31, so their product times the pixel size can exceed 64
        // bits. For 4096 x 4096 pixels of 4 bytes and blocks of 65536 bytes, 1024 blocks are
        // prepared.
        const __int128 bytes = static_cast<__int128>(w) * h * bytesPerPixel_;
        section_->PrepareVirtualMemory(static_cast<int64_t>(std::min<__int128>(bytes / blockBytes, INT64_MAX)));
      }
    }
  }
  auto* s = new (std::nothrow)
      QonZTccbSequential(this, rect, write, optimizeMode, compare, transferMode, colour, table);
  // An accessor that could not set itself up is deleted here, so callers see either a usable one
  // or null. They return it through CloseSequential.
  if (s && !s->IsValid()) {
    delete s;
    s = nullptr;
  }
  return s;
}

int16_t QonZTccb::CloseSequential(QonZTccbSequential* accessor) {
  delete accessor;
  return 0;
}

bool QonZTccb::IsAllAlphaOpaque(int32_t width, int32_t height, const void* pixels) {
  const auto* p = static_cast<const uint32_t*>(pixels);
  const int64_t groups = int64_t{width / 8} * height;
  for (int64_t g = 0; g < groups; ++g, p += 8) {
    // The top byte of the AND is 255 only when all eight alphas are; a single 128 among them gives
    // 128.
    uint32_t v = p[0] & p[1] & p[2] & p[3] & p[4] & p[5] & p[6] & p[7];
    if ((v >> 24) != 255) return false;
  }
  return true;
}

bool QonZTccb::IsAllAlphaZero(int32_t width, int32_t height, const void* pixels) {
  const auto* p = static_cast<const uint32_t*>(pixels);
  const int64_t groups = int64_t{width / 8} * height;
  for (int64_t g = 0; g < groups; ++g, p += 8) {
    // With OR, one alpha bit set in any of the eight pixels shows in the top byte.
    uint32_t v = p[0] | p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7];
    if ((v >> 24) != 0) return false;
  }
  return true;
}

uint32_t QonZTccb::NextSerial() { return ++g_serial; }
// Locks the image first and the section second; code that needs both must keep that order to avoid
// a deadlock.
void QonZTccb::TakeNextSerial() {
  QonZRecursiveLockGuard guard(&lock_);
  // The discard walk reads serials under the section's lock.
  QonZRecursiveLockGuard sectionGuard(section_ ? section_->GetLock() : nullptr);
  serial_ = NextSerial();
}

void QonZTccb::SetDiscardCallback(QonZTccbDiscardCallback fn, void* context) {
  QonZRecursiveLockGuard guard(&lock_);
  // The section's search for the oldest discardable image reads the
  // callback under its list byte.
  if (section_) {
    // The section stores function and context for this image; without a section they are set
    // directly, as no search can reach the image.
    section_->StoreDiscardCallback(this, fn, context);
    return;
  }
  discard_ = fn;
  discardContext_ = context;
}
