// The section of tiled images: list management, duplication, discard
// requests, virtual-memory preparation and the merge of identical blocks.
#include "QonBasicLibs/tiles/QonZTccbSection.h"

#include <algorithm>
#include <new>
#include <thread>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZMemVirtualFileIO.h"
#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/core/QonZPairArray.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"

namespace {

// Pause between two tries at an image's lock; callers release their own hold on the section's lock
// first.
void SleepBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

QonZTccbSection::QonZTccbSection(QonZMemVirtual* memory) : memory_(memory) {}

QonZTccbSection::~QonZTccbSection() {
  // A section ended by its manager is closed already and skips this.
  if (open_) Close();
  // Images never outlive their section.
  while (QonZListElement* e = tccbs_.RemoveHead()) delete static_cast<QonZTccb*>(e);
}

QonZTccb* QonZTccbSection::NewTccb(uint32_t id, const char* name) {
  return new (std::nothrow) QonZTccb(this, id, name);
}

int32_t QonZTccbSection::GetBlockSize() const {
  return memory_ && memory_->GetManager() ? memory_->GetManager()->GetBlockSize() : 0;
}

int32_t QonZTccbSection::GetCount() {
  QonZSpinLockGuard g(&listLock_);
  return tccbs_.GetCount();
}

// Negative means append, and a position equal to the count is also the end of the list. Callers
// ask this before building an image, so that a bad position costs nothing.
bool QonZTccbSection::PositionOk(int32_t position) { return position < 0 || position <= GetCount(); }

bool QonZTccbSection::Insert(QonZTccb* tccb, int32_t position) {
  QonZSpinLockGuard g(&listLock_);
  if (position < 0) {
    tccbs_.AddTail(tccb);
    return true;
  }
  // A refused position leaves the image unlisted and still owned by the caller, which deletes it.
  return tccbs_.InsertAt(position, tccb) == 0;
}

// Compares addresses only, from the tail to the head. The spin lock is taken anew for each step,
// so the index can be relied on only while the caller holds the section's lock, as the callers
// here do.
int32_t QonZTccbSection::Find(const QonZTccb* tccb) {
  if (!tccb) return -1;
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    QonZSpinLockGuard g(&listLock_);
    if (tccbs_.GetAt(i) == static_cast<const QonZListElement*>(tccb)) return i;
  }
  return -1;
}

QonZTccb* QonZTccbSection::GetTccb(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  QonZSpinLockGuard g(&listLock_);
  // A negative index means the last image, which is how NewCopyOf finds its default source.
  if (index < 0) index = tccbs_.GetCount() - 1;
  return static_cast<QonZTccb*>(tccbs_.GetAt(index));
}

QonZTccb* QonZTccbSection::CreateTccb(int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                                      int32_t position, uint32_t id, const char* name) {
  QonZRecursiveLockGuard guard(&lock_);
  if (!memory_ || !PositionOk(position)) return nullptr;
  QonZTccb* t = NewTccb(id, name);
  if (!t) return nullptr;
  // The image is set up before it is inserted, so the list never shows one that is half built.
  if (t->Init(bytesPerPixel, pattern, patternLength) != 0 || !Insert(t, position)) {
    delete t;
    return nullptr;
  }
  return t;
}

// Shared first half of both duplications, called under the section's lock. The source is passed by
// address so that a null one can be replaced by the last image, which the caller then goes on to
// use.
QonZTccb* QonZTccbSection::NewCopyOf(QonZTccb** source, int32_t position, uint32_t id, const char* name) {
  if (!memory_ || !PositionOk(position)) return nullptr;
  if (!*source) *source = GetTccb(-1);
  // Block handles belong to one section's memory, so a source from another section cannot be
  // shared.
  if (!*source || (*source)->GetSection() != this) return nullptr;
  // Id and name are taken together or not at all: id 7 with a null name falls back to both values
  // of the source.
  const bool own = id > 0 && name;
  return NewTccb(own ? id : (*source)->GetId(), own ? name : (*source)->GetName());
}

// Copies no pixels: the new image takes references to the source's default block and table blocks,
// so both images share them at first.
QonZTccb* QonZTccbSection::DuplicateTccb(QonZTccb* source, int32_t position, uint32_t id, const char* name) {
  QonZRecursiveLockGuard guard(&lock_);
  QonZTccb* t = NewCopyOf(&source, position, id, name);
  if (!t) return nullptr;
  t->bytesPerPixel_ = source->bytesPerPixel_;
  t->blockWidth_ = source->blockWidth_;
  t->blockHeight_ = source->blockHeight_;
  t->valid_ = source->valid_;
  int32_t d = memory_->AddRef(source->defaultBlock_);
  bool ok = d >= 0;
  // Stored only once the reference is really held, because deleting the image on the failure path
  // releases what it holds.
  if (ok) t->defaultBlock_ = d;
  if (ok) ok = t->table_.CopyReferenced(memory_, source->table_) == 0;
  if (!ok || !Insert(t, position)) {
    delete t;  // releases what it holds
    return nullptr;
  }
  return t;
}

QonZTccb* QonZTccbSection::DuplicateTccbRect(const QonZRect& rect, QonZTccb* source, bool clearOutside,
                                             int32_t position, uint32_t id, const char* name) {
  QonZRecursiveLockGuard guard(&lock_);
  QonZTccb* t = NewCopyOf(&source, position, id, name);
  if (!t) return nullptr;
  // CopyRectFrom fills the new image while it is still unlisted, so a failure only needs the
  // delete.
  if (t->CopyRectFrom(source, rect, clearOutside) != 0 || !Insert(t, position)) {
    delete t;
    return nullptr;
  }
  return t;
}

int16_t QonZTccbSection::DeleteTccb(QonZTccb* tccb) {
  for (;;) {
    QonZRecursiveLockGuard guard(&lock_);
    // The peak is noted before the deletion can lower the number of used handles.
    if (memory_) peak_ = std::max(peak_, memory_->GetUsedHandles());
    // Looked up again on every round, since another thread may have deleted the image during the
    // sleep.
    const int32_t k = Find(tccb);
    if (k < 0) return QON_TCCB_NOT_IN_SECTION;
    // The image's lock comes before ours: only try it, and step back while
    // another thread holds it (that thread may be waiting for our lock).
    if (!tccb->lock_.TryLock()) {
      guard.Unlock();
      SleepBriefly();
      continue;
    }
    {
      QonZSpinLockGuard g(&listLock_);
      // The index is still right because the section's lock has been held since Find.
      tccbs_.RemoveAt(k);
    }
    delete tccb;
    return 0;
  }
}

// Asks images that have a callback to give up memory, lowest serial first, until one returns 0.
// Returns 0 then, or 1 when no image is left to ask. With serials 3, 5 and 9, a refusal by 3
// raises the lower bound to 4, so 5 is asked next.
int16_t QonZTccbSection::DiscardOldest() {
  uint32_t lowest = 0;
  for (;;) {
    QonZRecursiveLockGuard guard(&lock_);
    QonZTccb* pick = nullptr;
    {
      QonZSpinLockGuard g(&listLock_);
      for (QonZListElement* e = tccbs_.GetHead(); e && e != tccbs_.End(); e = e->next) {
        auto* t = static_cast<QonZTccb*>(e);
        if (t->discard_ && t->serial_ >= lowest && (!pick || t->serial_ < pick->serial_)) pick = t;
      }
    }
    if (!pick) return 1;
    // The callback runs under the image's lock, never under ours, so it may
    // take the image's lock and then ours like any other caller.
    if (!pick->lock_.TryLock()) {
      guard.Unlock();
      SleepBriefly();
      continue;
    }
    // Copied out while the image surely exists, because the callback may delete it.
    const QonZTccbDiscardCallback fn = pick->discard_;
    void* context = pick->discardContext_;
    const uint32_t serial = pick->serial_;
    guard.Unlock();
    const int result = fn(context, pick);
    // The image may be gone now; it is only touched again when still listed.
    QonZRecursiveLockGuard again(&lock_);
    bool alive = false;
    {
      QonZSpinLockGuard g(&listLock_);
      // The address is compared first, so the serial is read only from an image that is still in
      // the list.
      for (QonZListElement* e = tccbs_.GetHead(); e && e != tccbs_.End() && !alive; e = e->next)
        alive = e == static_cast<QonZListElement*>(pick) && pick->serial_ == serial;
    }
    if (alive) pick->lock_.Unlock();
    if (result == 0) return 0;
    lowest = serial + 1;
  }
}

// Uses the list's lock because the search in DiscardOldest reads the callback under it. A null
// callback takes the image out of that search.
void QonZTccbSection::StoreDiscardCallback(QonZTccb* tccb, QonZTccbDiscardCallback fn, void* context) {
  QonZSpinLockGuard g(&listLock_);
  tccb->discard_ = fn;
  tccb->discardContext_ = context;
}

// DiscardOldest orders images by serial, so a new one changes the image's turn.
void QonZTccbSection::RenewSerial(QonZTccb* tccb) {
  QonZSpinLockGuard g(&listLock_);
  tccb->serial_ = QonZTccb::NextSerial();
}

// Makes room for the given number of blocks by writing modified ones back in advance. With 1000
// pool blocks, an expand limit of 800 and 700 modified, 300 are available; a request for 500
// therefore writes back min(700, 200) = 200.
int16_t QonZTccbSection::PrepareVirtualMemory(int64_t blocks) {
  QonZRecursiveLockGuard guard(&lock_);
  if (!memory_ || !memory_->GetManager()) return 0;
  QonZMemVirtualManager* pool = memory_->GetManager();
  const int64_t dirty = memory_->GetModifiedCount();
  const int64_t available =
      std::max<int64_t>(pool->GetPool().GetBlockCount(), pool->GetAutoExpandLimit()) - dirty;
  if (available < blocks) {
    const int64_t d = std::min<int64_t>(dirty, blocks - available);
    // The count is cut to the 32-bit range that the call takes.
    memory_->WriteBackModified(static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX)));
    pool->SetPrepared(true);
  }
  return 0;
}

int16_t QonZTccbSection::PrepareVirtualMemoryForRect(const QonZRect& rect, int32_t bytesPerPixel) {
  const int64_t size = GetBlockSize();
  if (size <= 0) return 0;
  // Two 32-bit extents times the pixel size can exceed 64 bits, hence the 128-bit product.
  const __int128 bytes = static_cast<__int128>(int64_t{rect.right} - rect.left) *
                         (int64_t{rect.bottom} - rect.top) * bytesPerPixel;
  // Rounds down: 1000 x 1000 pixels of 4 bytes in blocks of 65536 bytes count as 61. A negative
  // product becomes 0.
  return PrepareVirtualMemory(static_cast<int64_t>(std::clamp<__int128>(bytes / size, 0, INT64_MAX)));
}

int32_t QonZTccbSection::FlushDirty(int32_t n) {
  QonZRecursiveLockGuard guard(&lock_);
  return memory_ ? memory_->WriteBackModified(n) : 0;
}

int32_t QonZTccbSection::PageIn(int32_t n) {
  QonZRecursiveLockGuard guard(&lock_);
  return memory_ ? memory_->Prefetch(n) : 0;
}

int16_t QonZTccbSection::FlushSwapFile() {
  QonZRecursiveLockGuard guard(&lock_);
  return memory_ ? memory_->FlushFile() : QON_TCCB_FAILED;
}

int16_t QonZTccbSection::SetCodecHooks(QonZTccbJpegDecodeHook decode, QonZTccbJpegEncodeHook encode) {
  decodeHook_ = decode;
  encodeHook_ = encode;
  return 0;
}

int16_t QonZTccbSection::Close() {
  // Each deletion takes the lock itself, so that it can step back while
  // another thread holds the image's lock.
  while (QonZTccb* t = GetTccb(0)) {
    // Stops on a failure, as the loop could otherwise keep fetching the same image.
    if (DeleteTccb(t) != 0) break;
  }
  QonZRecursiveLockGuard guard(&lock_);
  if (!fileName_.empty()) {
    QonZMemVirtualFileIO io;
    io.DeleteFile(fileName_.c_str());
  }
  // Keeps the destructor from closing a second time.
  open_ = 0;
  return 0;
}

namespace {

// The pixel region of a for the merge: the given rectangle or its valid one.
QonZRect RegionOf(QonZTccb* t, const QonZRect* r) {
  if (r) return *r;
  QonZRect v;
  t->GetRect(&v);
  return v;
}

bool Resident(QonZMemVirtual* vm, int32_t h) {
  // False also when the handle has no information. Callers use this to leave out blocks whose
  // bytes are not in memory, unless loading is allowed.
  QonZMemVirtualHandle info;
  return vm->GetHandleInfo(h, &info) && info.memory != nullptr;
}

// Calls fn (column, row, handle) for every block of the range that has a
// handle of its own, walking only the rows and columns the table covers.
template <typename Fn>
void ForOwnBlocks(const QonZTable2D& table, const QonZRect& range, Fn fn) {
  // Counts in 64 bits, so a range that ends at INT32_MAX cannot overflow the counter.
  for (int64_t row = range.top; row < range.bottom; ++row) {
    const QonZTable2D::Row* tr = table.GetRow(static_cast<int32_t>(row));
    if (!tr) continue;
    // Cuts the range to the stored columns: range 0 to 10 on a row that starts at column 4 with 3
    // entries visits columns 4 to 6.
    const int64_t c0 = std::max<int64_t>(range.left, tr->firstColumn);
    const int64_t c1 = std::min<int64_t>(range.right, int64_t{tr->firstColumn} + tr->columnCount);
    for (int64_t col = c0; col < c1; ++col) {
      const int32_t h = tr->values[col - tr->firstColumn];
      // A negative entry has no block of its own and is skipped.
      if (h >= 0) fn(static_cast<int32_t>(col), static_cast<int32_t>(row), h);
    }
  }
}

}  // namespace

int16_t QonZTccbSection::Optimize(QonZTccb* a, QonZTccb* b, const QonZRect* rectA, bool collect, uint8_t flags,
                                  const QonZRect* rectB, QonZPairArray* remap) {
  if (!a) return 0;
  // The merge rewrites both images' block tables, which belong to the
  // images' locks while other threads lock and unlock blocks. Those locks
  // come before ours: they are only tried under it, and we step back while
  // another thread holds one (that thread may be waiting for our lock).
  for (;;) {
    QonZRecursiveLockGuard guard(&lock_);
    if (!a->lock_.TryLock()) {
      guard.Unlock();
      SleepBriefly();
      continue;
    }
    // When b is a itself the lock is taken once only, and the same test below keeps the unlocks in
    // balance.
    if (b && b != a && !b->lock_.TryLock()) {
      // Gives up the first lock too. Sleeping with it held could block a thread that has b's lock
      // and wants a's.
      a->lock_.Unlock();
      guard.Unlock();
      SleepBriefly();
      continue;
    }
    const int16_t st = MergeBlocks(a, b, rectA, collect, flags, rectB, remap);
    if (b && b != a) b->lock_.Unlock();
    a->lock_.Unlock();
    return st;
  }
}

// Runs with the section's lock and the images' locks held by Optimize. With b, blocks at matching
// places of both images are compared, and with collect those of a that stay different are then
// compared among themselves. Without b, only the blocks of a are compared with each other.
int16_t QonZTccbSection::MergeBlocks(QonZTccb* a, QonZTccb* b, const QonZRect* rectA, bool collect, uint8_t flags,
                                     const QonZRect* rectB, QonZPairArray* remap) {
  if (!memory_) return QON_TCCB_FAILED;
  const bool load = flags != 0;
  std::vector<MergeEntry> candidates;
  try {
    if (b) {
      if (Find(a) < 0 || Find(b) < 0) return QON_TCCB_NOT_IN_SECTION;
      QonZRect ra = RegionOf(a, rectA);
      QonZRect rb = ra;
      if (rectB) {  // laid on each other by their top-left corners, cut to the common size
        // With ra 300 pixels wide and rectB spanning 100 to 300, w is 200: ra keeps its left edge
        // and the first 200 columns, and rb becomes 100 to 300. Negative extents are raised to 0
        // below, which leaves an empty region.
        const int64_t w = std::min<int64_t>(int64_t{ra.right} - ra.left, int64_t{rectB->right} - rectB->left);
        const int64_t h = std::min<int64_t>(int64_t{ra.bottom} - ra.top, int64_t{rectB->bottom} - rectB->top);
        ra.right = static_cast<int32_t>(ra.left + std::max<int64_t>(w, 0));
        ra.bottom = static_cast<int32_t>(ra.top + std::max<int64_t>(h, 0));
        rb = QonZRect(rectB->left, rectB->top, static_cast<int32_t>(rectB->left + std::max<int64_t>(w, 0)),
                      static_cast<int32_t>(rectB->top + std::max<int64_t>(h, 0)));
      }
      if (!ra.IsEmpty()) {
        const QonZRect ba = a->GetBlockRange(ra), bb = b->GetBlockRange(rb);
        ForOwnBlocks(a->table_, ba, [&](int32_t ca, int32_t rw, int32_t ha) {
          // Matches blocks by their offset within the two ranges: if they start at columns 2 and
          // 5, column 4 of a is paired with column 7 of b.
          const int32_t cb = static_cast<int32_t>(int64_t{ca} - ba.left + bb.left);
          const int32_t rwb = static_cast<int32_t>(int64_t{rw} - ba.top + bb.top);
          const int32_t hb = b->table_.GetAt(cb, rwb);
          // Nothing to merge where b has no block of its own or both images share the block
          // already.
          if (hb < 0 || ha == hb) return;
          const int32_t kept = memory_->MergeIfEqual(ha, hb, load, remap);
          if (kept >= 0) {
            // A negative result means not merged. Otherwise one handle survives, and an entry with
            // the other one must be changed at once so that it does not name a block its image no
            // longer holds.
            if (kept != ha) a->table_.SetAt(ca, rw, kept);
            if (kept != hb) b->table_.SetAt(cb, rwb, kept);
          } else if (collect && (load || Resident(memory_, ha))) {
            candidates.push_back({ca, rw, ha});
          }
        });
      }
      // Default blocks are not in the tables, so the walk above does not reach them.
      if (a->defaultBlock_ >= 0 && b->defaultBlock_ >= 0 && a->defaultBlock_ != b->defaultBlock_) {
        const int32_t kept = memory_->MergeIfEqual(a->defaultBlock_, b->defaultBlock_, load, remap);
        if (kept >= 0) a->defaultBlock_ = b->defaultBlock_ = kept;
      }
      if (!collect) return 0;
    } else {
      if (Find(a) < 0) return QON_TCCB_NOT_IN_SECTION;
      const QonZRect ra = RegionOf(a, rectA);
      if (!ra.IsEmpty()) {
        ForOwnBlocks(a->table_, a->GetBlockRange(ra), [&](int32_t col, int32_t row, int32_t h) {
          if (load || Resident(memory_, h)) candidates.push_back({col, row, h});
        });
      }
    }
    // Fewer than 30 candidates are left as they are and the result is still 0; the pass would set
    // up 2048 buckets and take a checksum for each block.
    if (candidates.size() >= 30) MergeCandidates(a, candidates, flags, remap);
  } catch (const std::bad_alloc&) {
    // Merges made before memory ran out stay in place.
    return QON_TCCB_NO_MEMORY;
  }
  return 0;
}

// Sorts the candidates into buckets by checksum, so that blocks are compared only within a bucket
// rather than each with all others. Different blocks may land in the same bucket; MergeIfEqual
// decides whether two really match.
void QonZTccbSection::MergeCandidates(QonZTccb* a, std::vector<MergeEntry>& candidates, uint8_t flags,
                                      QonZPairArray* remap) {
  const bool load = flags != 0;
  std::vector<std::vector<MergeEntry>> buckets(2048);
  for (const MergeEntry& e : candidates) {
    const uint32_t h = memory_->GetChecksum(e.handle, true, load);
    // Folds the upper half into the lower and keeps 11 bits, which gives 0 to 2047, one for each
    // bucket. A checksum of 0x00030005 becomes 0x00030006 and lands in bucket 6.
    buckets[((h >> 16) ^ h) & 0x7FF].push_back(e);
  }
  candidates.clear();
  // The buckets hold copies by now, so the list's memory is given back before the comparisons
  // start.
  candidates.shrink_to_fit();
  for (std::vector<MergeEntry>& bucket : buckets) {
    if (bucket.size() < 2) continue;
    // Brings places that share a handle next to each other, which lets the loops below skip whole
    // runs of them.
    std::stable_sort(bucket.begin(), bucket.end(),
                     [](const MergeEntry& x, const MergeEntry& y) { return x.handle < y.handle; });
    const size_t n = bucket.size();
    size_t i = 0;
    while (i < n) {
      bool merged = false;
      for (size_t j = i + 1; j < n;) {
        // Both places share this block already.
        if (bucket[j].handle == bucket[i].handle) {
          ++j;
          continue;
        }
        const int32_t hj = bucket[j].handle;
        const int32_t kept = memory_->MergeIfEqual(bucket[i].handle, hj, load, remap);
        if (kept >= 0) {
          merged = true;
          // Either handle may be the one kept, so both entries are checked and only the one that
          // changed is written to the table.
          for (MergeEntry* e : {&bucket[i], &bucket[j]}) {
            if (e->handle != kept) {
              e->handle = kept;
              a->table_.SetAt(e->column, e->row, kept);
            }
          }
          ++j;
        } else {
          while (j < n && bucket[j].handle == hj) ++j;  // the same block differs again
        }
      }
      // Steps on by one place only, because further places with the old handle still need their
      // own merge. With equal blocks 4, 4, 7 and 7 kept, the first round changes only the first
      // entry, and the second 4 is merged in the next.
      if (merged) {
        ++i;
      } else {
        // This block matched none of the later ones, so other places with the same handle would
        // fail too and the whole run is skipped.
        const int32_t hi = bucket[i].handle;
        while (i < n && bucket[i].handle == hi) ++i;
      }
    }
  }
}
