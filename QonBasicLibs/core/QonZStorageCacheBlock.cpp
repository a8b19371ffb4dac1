// The block cache.
#include "QonBasicLibs/core/QonZStorageCacheBlock.h"

#include <cstring>

// Splits the inner storage into blocks of blockSize_ bytes, block b starting at b times
// blockSize_, and keeps copies in a list whose front is the most recently used. Read walks the
// blocks its range touches, copies from those found and fetches the others through ReadInner,
// which LoadBlock then stores. Write hands the bytes to the inner storage first and then brings
// the copies into line. The position that counts is filterPos_, because fetching blocks moves the
// inner storage; so both methods seek it explicitly. A block size below 1 becomes 1.
QonZStorageCacheBlock::QonZStorageCacheBlock(QonZStorage* inner, int32_t blockSize, int32_t maxBlocks)
    : QonZStorageFilter(inner), blockSize_(blockSize > 0 ? blockSize : 1), maxBlocks_(maxBlocks) {
  work_.Alloc(0, true);
}

QonZStorageCacheBlock::~QonZStorageCacheBlock() { DropBlocks(); }

int16_t QonZStorageCacheBlock::DropBlocks() {
  blocks_.DeleteAll();
  work_.Alloc(0, true);
  return 0;
}

int32_t QonZStorageCacheBlock::CachedIndexAt(int32_t i) {
  auto* e = blocks_.GetAt(i);
  return e ? e->value.index : -1;
}

int32_t QonZStorageCacheBlock::CachedLengthAt(int32_t i) {
  auto* e = blocks_.GetAt(i);
  return e ? e->value.bytes.GetCount() : -1;
}

// Searches from the front, so recently used blocks are found soonest. The index in at is set only
// on a hit and holds only until the list changes.
QonZStorageCacheBlock::Blocks::Element* QonZStorageCacheBlock::Find(int32_t index, int32_t* at) {
  int32_t i = 0;
  for (QonZListElement* n = blocks_.GetHead(); n && n != blocks_.End(); n = n->next, ++i) {
    auto* e = static_cast<Blocks::Element*>(n);
    if (e->value.index == index) {
      *at = i;
      return e;
    }
  }
  return nullptr;
}

void QonZStorageCacheBlock::MoveToFront(int32_t at) {
  if (at <= 0) return;
  if (auto* e = blocks_.RemoveAt(at)) blocks_.AddHead(e);
}

int16_t QonZStorageCacheBlock::LoadBlock(int32_t index, const uint8_t* bytes, int32_t count) {
  // A limit below 1 means no limit. The last element is the least recently used, as hits and new
  // blocks go to the front.
  if (maxBlocks_ >= 1 && blocks_.GetCount() >= maxBlocks_) blocks_.DeleteAt(blocks_.GetCount() - 1);
  // No check is made for a block already cached under this index: the caller must have found it
  // missing or deleted it first.
  auto* e = blocks_.AddHead(QonZStorageCacheBlockElement());
  if (!e) return -1;
  if (count > 0 && !e->value.bytes.Alloc(count, true)) {
    // Takes the half-made element out again, so that no block without bytes stays in the list.
    blocks_.DeleteFirst();
    return -1;
  }
  if (count > 0) std::memcpy(e->value.bytes.GetData(), bytes, static_cast<size_t>(count));
  e->value.index = index;
  return 0;
}

int16_t QonZStorageCacheBlock::ReadInner(int64_t offset, uint8_t* dst, int32_t n, int32_t* got) {
  *got = 0;
  // Seek takes 32-bit offsets, so anything beyond them is treated as the end of data.
  if (offset > INT32_MAX) return QON_STORAGE_ERR_END;
  int16_t st = inner_->Seek(static_cast<int32_t>(offset), QON_SEEK_BEGIN);
  if (st != 0) return st;
  *got = n;
  st = inner_->Read(dst, got);
  if (*got < 0) *got = 0;
  return st;
}

int16_t QonZStorageCacheBlock::Read(void* dst, int32_t* length) {
  if (!length || *length < 1 || !inner_) return QonZStorageFilter::Read(dst, length);
  auto* out = static_cast<uint8_t*>(dst);
  const int64_t p = filterPos_, n = *length, bs = blockSize_;
  int64_t delivered = 0;
  // With blocks of 4096 bytes, 200 bytes at position 4000 touch blocks 0 and 1: the first gives
  // bytes 4000 to 4096 (96 bytes), the second 0 to 104. The 64-bit sums keep position plus length
  // from overflowing.
  for (int64_t b = p / bs, last = (p + n - 1) / bs; b <= last; ++b) {
    const int64_t start = b * bs;
    const int32_t rs = static_cast<int32_t>(b == p / bs ? p - start : 0);
    const int32_t re = static_cast<int32_t>(b == last ? p + n - start : bs);
    const int32_t index = static_cast<int32_t>(b);
    int32_t at = 0;
    if (auto* e = Find(index, &at)) {
      if (e->value.bytes.GetCount() >= re) {
        std::memcpy(out + delivered, e->value.bytes.GetData() + rs, static_cast<size_t>(re - rs));
        delivered += re - rs;
        MoveToFront(at);
        continue;
      }
      blocks_.DeleteAt(at);  // too short for the range: read again
    }
    int32_t got = 0;
    // A whole block is read straight into the caller's memory, which saves a copy through the work
    // buffer.
    if (rs == 0 && re == bs) {
      int16_t st = ReadInner(start, out + delivered, blockSize_, &got);
      if (st != 0 && st != QON_STORAGE_ERR_END) break;
      // The result is not needed: when caching fails, the caller still has its bytes.
      if (got > 0) LoadBlock(index, out + delivered, got);
      delivered += got;
      if (got < blockSize_) break;
      continue;
    }
    if (work_.GetCount() < blockSize_ && !work_.Alloc(blockSize_, true)) {
      // No work buffer: the range alone, nothing cached.
      int16_t st = ReadInner(start + rs, out + delivered, re - rs, &got);
      if (st != 0 && st != QON_STORAGE_ERR_END) break;
      delivered += got;
      if (got < re - rs) break;
      continue;
    }
    // The whole block is fetched although only part is wanted, so that later reads nearby find it
    // cached.
    int16_t st = ReadInner(start, work_.GetData(), blockSize_, &got);
    if (st != 0 && st != QON_STORAGE_ERR_END) break;
    if (got > 0) LoadBlock(index, work_.GetData(), got);
    // Only bytes that came and were asked for count. With 50 bytes read and the range 10 to 104,
    // 40 are copied; if the data ends before rs, none are.
    int32_t covered = (got < re ? got : re) - rs;
    if (covered > 0) {
      std::memcpy(out + delivered, work_.GetData() + rs, static_cast<size_t>(covered));
      delivered += covered;
    }
    if (got < re) break;
  }
  *length = static_cast<int32_t>(delivered);
  if (delivered == 0) {
    inner_->Seek(filterPos_, QON_SEEK_BEGIN);
    return -1;
  }
  // A partial read succeeds and moves the position by what was delivered. The inner storage is
  // then set to the same place, since block reads left it elsewhere.
  filterPos_ = static_cast<int32_t>(p + delivered);
  inner_->Seek(filterPos_, QON_SEEK_BEGIN);
  return 0;
}

int16_t QonZStorageCacheBlock::Write(const void* src, int32_t* length) {
  if (!inner_ || !length || *length < 1) return QonZStorageFilter::Write(src, length);
  const int64_t p = filterPos_;
  // The inner storage may have been moved by block reads: write at our position.
  int16_t st = inner_->Seek(filterPos_, QON_SEEK_BEGIN);
  if (st != 0) {
    *length = 0;
    return st;
  }
  st = QonZStorageFilter::Write(src, length);
  if (st != 0 || *length < 1) return st;
  const auto* in = static_cast<const uint8_t*>(src);
  // The length is now what the inner storage took, so the cached blocks receive no byte it did not
  // accept.
  const int64_t n = *length, bs = blockSize_;
  for (int64_t b = p / bs, last = (p + n - 1) / bs; b <= last; ++b) {
    const int64_t start = b * bs;
    const int32_t rs = static_cast<int32_t>(b == p / bs ? p - start : 0);
    const int32_t re = static_cast<int32_t>(b == last ? p + n - start : bs);
    // For 200 bytes written at position 4000, block 1 starts at 4096 and takes its bytes from
    // offset 96 of the source.
    const uint8_t* from = in + (start + rs - p);
    int32_t at = 0;
    if (auto* e = Find(static_cast<int32_t>(b), &at)) {
      if (e->value.bytes.GetCount() >= re) {
        std::memcpy(e->value.bytes.GetData() + rs, from, static_cast<size_t>(re - rs));
        if (refreshOnWrite_) MoveToFront(at);
      } else {
        // A block with 904 valid bytes cannot take a range that ends at 1000, so it is dropped and
        // the next read fetches it anew.
        blocks_.DeleteAt(at);
      }
    } else if (rs == 0 && re == bs && cacheOnWrite_) {
      LoadBlock(static_cast<int32_t>(b), from, blockSize_);
    }
  }
  return 0;
}
