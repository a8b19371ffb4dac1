// A write-through cache of fixed-size blocks of the inner storage, most
// recently used first; image parsers' many small and repeated reads are
// served from memory while the file is read a whole block at a time.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZStorageFilter.h"

// One cached block: its valid bytes (the buffer's count) and its index.
struct QonZStorageCacheBlockElement {
  QonZStorageCacheBlockElement() = default;
  QonZStorageCacheBlockElement(const QonZStorageCacheBlockElement& o) : bytes(o.bytes), index(o.index) {}
  ~QonZStorageCacheBlockElement() { index = -1; }
  QonZBuffer<uint8_t> bytes;
  int32_t index = -1;
};

class QonZStorageCacheBlock : public QonZStorageFilter {
public:
  QonZStorageCacheBlock(QonZStorage* inner, int32_t blockSize, int32_t maxBlocks);
  ~QonZStorageCacheBlock() override;

  int32_t GetKind() override { return QON_STORAGE_KIND_CACHE_BLOCK; }
  // Served from cached blocks, reading missing ones whole; -1 when nothing
  // could be delivered (the position then stays).
  int16_t Read(void* dst, int32_t* length) override;
  // Written through to the inner storage, then into the cached blocks.
  int16_t Write(const void* src, int32_t* length) override;

  // Forgets every cached block (after the inner storage changed behind the
  // cache's back) and frees the work buffer.
  virtual int16_t DropBlocks();
  virtual bool GetCacheOnWrite() { return cacheOnWrite_; }
  virtual bool SetCacheOnWrite(bool on) { return cacheOnWrite_ = on; }
  virtual bool GetRefreshOnWrite() { return refreshOnWrite_; }
  virtual bool SetRefreshOnWrite(bool on) { return refreshOnWrite_ = on; }

  // Caches a copy of count bytes as block index at the front, pushing out
  // the least recently used block when full; -1 when memory runs out.
  int16_t LoadBlock(int32_t index, const uint8_t* bytes, int32_t count);

  // Cached block indexes, front first (for inspection).
  int32_t CachedCount() const { return blocks_.GetCount(); }
  int32_t CachedIndexAt(int32_t i);
  int32_t CachedLengthAt(int32_t i);

private:
  using Blocks = QonZListTemplate<QonZStorageCacheBlockElement>;
  // The cached element of a block and its list index, or null.
  Blocks::Element* Find(int32_t index, int32_t* at);
  void MoveToFront(int32_t at);
  // Reads n bytes at offset straight from the inner storage.
  int16_t ReadInner(int64_t offset, uint8_t* dst, int32_t n, int32_t* got);

  int32_t blockSize_;
  int32_t maxBlocks_;
  Blocks blocks_;
  QonZBuffer<uint8_t> work_;
  bool cacheOnWrite_ = true;
  bool refreshOnWrite_ = true;
};
