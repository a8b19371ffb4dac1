// Tests of QonZStorageCache: one window buffer in front of the inner storage,
// so that byte-by-byte parsing reads the inner storage a whole window at a
// time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageCache.h"
#include "QonBasicLibs/core/QonZStorageCacheBlock.h"
#include "QonBasicLibs/core/QonZStorageFilter.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"
#include "QonBasicLibs/core/QonZStorageStrIO.h"

namespace {

// Inner storage over a growable block that counts the reads it serves.
class CountingInner : public QonZStorageMemoryWrite {
public:
  // Writing moves the position to the end, so it is set back for reads to start at the first byte.
  // The length goes by address because the storage reports through it how much was done.
  explicit CountingInner(const std::string& bytes) {
    int32_t n = static_cast<int32_t>(bytes.size());
    Write(bytes.data(), &n);
    Seek(0, QON_SEEK_BEGIN);
  }
  // Counts calls, not bytes, so an unchanged count proves that a read was served from a cache.
  int16_t Read(void* dst, int32_t* length) override {
    ++reads;
    return QonZStorageMemoryWrite::Read(dst, length);
  }
  std::string Bytes() { return std::string(reinterpret_cast<char*>(GetData()), GetSize()); }
  int reads = 0;
};

// Lists the block numbers in cache order, with the most recently used block at the front.
std::vector<int32_t> Cached(QonZStorageCacheBlock& c) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < c.CachedCount(); ++i) v.push_back(c.CachedIndexAt(i));
  return v;
}

TEST(QonZStorageFilter, ForwardsAndKeepsItsPosition) {
  QonZStorageFilter none(nullptr);
  char b[4];
  int32_t n = 4;
  EXPECT_EQ(none.Read(b, &n), QON_STORAGE_ERR_NO_INNER);
  EXPECT_EQ(none.Seek(0, QON_SEEK_BEGIN), QON_STORAGE_ERR_NO_INNER);
  EXPECT_EQ(none.Flush(), QON_STORAGE_ERR_NO_INNER);
  EXPECT_EQ(none.GetSize(), 0);
  EXPECT_EQ(none.GetCapabilities(), 0u);
  CountingInner inner("abcdefgh");
  inner.Seek(2, QON_SEEK_BEGIN);
  // The filter takes over the inner storage's position when it is built, hence the 2 below.
  QonZStorageFilter f(&inner);
  EXPECT_EQ(f.Tell(), 2);
  n = 3;
  EXPECT_EQ(f.Read(b, &n), 0);
  EXPECT_EQ(0, memcmp(b, "cde", 3));
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_EQ(f.Seek(-2, QON_SEEK_CURRENT), 0);
  EXPECT_EQ(f.Tell(), 3);
  EXPECT_EQ(f.GetSize(), 8);
  EXPECT_EQ(f.GetKind(), 5);
}

TEST(QonZStorageCacheBlock, ReadsCacheWholeBlocksMostRecentFirst) {
  // Status 0 means that something was delivered, even if less than asked: 12 bytes wanted at 0
  // give 10. Only a read that gets nothing returns -1. In the second case bytes 3 and 4 lie in
  // blocks 0 and 1, so both are loaded.
  struct Case {
    int32_t pos, len;
    int16_t status;
    std::string delivered;
    std::vector<int32_t> cached;
  } cases[] = {
      {0, 12, 0, "0123456789", {2, 1}},  // 10 bytes there; block 0 pushed out
      {3, 2, 0, "34", {1, 0}},
      {10, 4, -1, "", {2}},               // at the end: the short block is still cached
      {8, 4, 0, "89", {2}},               // short last block
  };
  for (const Case& c : cases) {
    CountingInner inner("0123456789");
    // Blocks of 4 bytes, at most 2 held, so loading a third pushes out the least recently used.
    QonZStorageCacheBlock cache(&inner, 4, 2);
    cache.Seek(c.pos, QON_SEEK_BEGIN);
    char buf[16] = {};
    int32_t n = c.len;
    EXPECT_EQ(cache.Read(buf, &n), c.status) << c.pos;
    EXPECT_EQ(std::string(buf, n), c.delivered);
    EXPECT_EQ(Cached(cache), c.cached) << c.pos;
    EXPECT_EQ(cache.Tell(), c.pos + n);
  }
}

TEST(QonZStorageCacheBlock, HitsShortBlocksAndDrops) {
  CountingInner inner("0123456789");
  QonZStorageCacheBlock cache(&inner, 4, 4);
  char buf[8];
  int32_t n = 4;
  // Position 4 starts block 1, which holds bytes 4 to 7; the later read of bytes 5 and 6 needs
  // nothing else.
  cache.Seek(4, QON_SEEK_BEGIN);
  ASSERT_EQ(cache.Read(buf, &n), 0);
  int before = inner.reads;
  cache.Seek(5, QON_SEEK_BEGIN);
  n = 2;
  ASSERT_EQ(cache.Read(buf, &n), 0);  // served from block 1
  EXPECT_EQ(inner.reads, before);
  EXPECT_EQ(0, memcmp(buf, "56", 2));
  cache.Seek(8, QON_SEEK_BEGIN);
  n = 2;
  ASSERT_EQ(cache.Read(buf, &n), 0);
  EXPECT_EQ(cache.CachedLengthAt(0), 2);  // block 2 holds only 2 bytes
  before = inner.reads;
  n = 2;
  // Position 10 is offset 2 in block 2, beyond the 2 bytes held. A short block is not taken as
  // proof of the end, so the inner storage is asked once more.
  EXPECT_EQ(cache.Read(buf, &n), -1);  // its bytes 2 and 3: missing, read again
  EXPECT_EQ(inner.reads, before + 1);
  EXPECT_EQ(cache.Tell(), 10);
  cache.DropBlocks();
  EXPECT_EQ(cache.CachedCount(), 0);
}

TEST(QonZStorageCacheBlock, WritesThroughAndCachesWholeBlocks) {
  // The inner storage must end up the same either way; the switch decides just whether written
  // blocks enter the cache.
  for (bool cacheOnWrite : {true, false}) {
    CountingInner inner("..........");
    QonZStorageCacheBlock cache(&inner, 4, 4);
    cache.SetCacheOnWrite(cacheOnWrite);
    int32_t n = 8;
    ASSERT_EQ(cache.Write("ABCDEFGH", &n), 0);
    EXPECT_EQ(inner.Bytes(), "ABCDEFGH..");
    EXPECT_EQ(Cached(cache), cacheOnWrite ? (std::vector<int32_t>{1, 0}) : std::vector<int32_t>{});
    // A cached block takes later writes, so reads see them without the inner storage.
    cache.Seek(1, QON_SEEK_BEGIN);
    // Two bytes are not a whole block, so this write can change block 0 if it is cached but does
    // not fill it.
    n = 2;
    ASSERT_EQ(cache.Write("xy", &n), 0);
    int before = inner.reads;
    cache.Seek(0, QON_SEEK_BEGIN);
    char buf[8];
    n = 8;
    ASSERT_EQ(cache.Read(buf, &n), 0);
    EXPECT_EQ(std::string(buf, 8), "AxyDEFGH");
    // With caching on write turned off, the blocks come from the inner storage, so the count may
    // rise.
    if (cacheOnWrite) {
      EXPECT_EQ(inner.reads, before);
    }
    EXPECT_EQ(inner.Bytes(), "AxyDEFGH..");
  }
}

TEST(QonZStorageCache, BytesLinesAndEnd) {
  // ReadLine passes over the empty lines at the start and in the middle, and the last line counts
  // although no line break follows it.
  QonZStorageMemBrowse text("\r\nabc\r\n\r\ndef", 12);
  QonZStorageStrIO io(&text, 1, false);
  QonZStringEx2 line;
  ASSERT_TRUE(io.ReadLine(&line));
  EXPECT_EQ(line, "abc");
  ASSERT_TRUE(io.ReadLine(&line));
  EXPECT_EQ(line, "def");
  EXPECT_FALSE(io.ReadLine(&line));
  EXPECT_EQ(io.GetByte(), -1);

  // A window of 1 KiB over 3000 bytes: byte reads and seeks across windows.
  std::string bytes(3000, 0);
  // The pattern repeats every 251 bytes, which does not divide 1024, so a byte taken from the
  // neighbouring window has a different value.
  for (int i = 0; i < 3000; ++i) bytes[i] = char(i % 251);
  // 1 gives a window of 1024 bytes, 0 gives none, and -1 one as large as the storage. Results must
  // be the same for all three.
  for (int32_t kib : {1, 0, -1}) {
    CountingInner inner(bytes);
    QonZStorageCache c(&inner, kib, false);
    EXPECT_EQ(c.WindowSize(), kib == 1 ? 1024 : kib == 0 ? 0 : 3000);
    int sum = 0, count = 0;
    // A negative value ends the loop, so bytes from 128 to 250 must come back as positive numbers,
    // or the count would stop short of 3000.
    for (int b = c.GetByte(); b >= 0; b = c.GetByte()) sum += b, ++count;
    EXPECT_EQ(count, 3000);
    EXPECT_EQ(c.Seek(2500, QON_SEEK_BEGIN), 0);
    EXPECT_EQ(c.GetByte(), 2500 % 251);
    EXPECT_EQ(c.Seek(100, QON_SEEK_BEGIN), 0);
    EXPECT_EQ(c.Tell(), 100);
    char buf[2000];
    // Bytes 100 to 2099 span more than one 1 KiB window, yet one call has to deliver them all.
    int32_t n = 2000;
    EXPECT_EQ(c.Read(buf, &n), 0);
    EXPECT_EQ(n, 2000);
    EXPECT_EQ(0, memcmp(buf, bytes.data() + 100, 2000));
    EXPECT_EQ(c.Seek(1, QON_SEEK_END), 0);  // counted back from the end
    EXPECT_EQ(c.GetByte(), 2999 % 251);
    n = 1;
    EXPECT_EQ(c.Read(buf, &n), QON_STORAGE_ERR_END);
    EXPECT_EQ(n, 0);
  }
}

TEST(QonZStorageCache, WritesGoBackAtTheWindowStart) {
  CountingInner inner(std::string(1500, '.'));
  inner.Seek(0, QON_SEEK_BEGIN);
  {
    // The cache lives in an inner scope because the inner storage is complete only after the
    // cache's destruction.
    QonZStorageCache c(&inner, 1, false);
    ASSERT_EQ(c.Seek(1000, QON_SEEK_BEGIN), 0);
    std::string w(1000, 'w');
    int32_t n = 1000;
    // The first 500 bytes overwrite existing data and the other 500 extend it, from 1500 to 2000.
    ASSERT_EQ(c.Write(w.data(), &n), 0);  // runs past the window and the data
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(c.Tell(), 2000);
  }  // destruction writes back and leaves the inner storage at 2000
  EXPECT_EQ(inner.Tell(), 2000);
  std::string all = inner.Bytes();
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(all.substr(0, 1000), std::string(1000, '.'));
  EXPECT_EQ(all.substr(1000), std::string(1000, 'w'));
  // Without an inner storage each call fails with its own code, and GetByte reports it like the
  // end of data.
  QonZStorageCache none(nullptr, 1, false);
  int32_t n = 1;
  EXPECT_EQ(none.Write("x", &n), QON_STORAGE_ERR_NO_INNER);
  EXPECT_EQ(none.Read(&n, &n), QON_STORAGE_ERR_READ);
  EXPECT_EQ(none.Seek(0, QON_SEEK_BEGIN), QON_STORAGE_ERR_SEEK);
  EXPECT_EQ(none.GetByte(), -1);
}

TEST(QonZStorageReadBuffer, WindowsAndDetachRestoresPosition) {
  QonZStorageMemBrowse data("0123456789", 10);
  data.Seek(3, QON_SEEK_BEGIN);
  QonZStorageReadBuffer rb;
  EXPECT_EQ(rb.FillReadWindow(), -1);
  // Attach notes the storage's current position, 3, as the start of the first window and as the
  // place to return to on Detach.
  ASSERT_EQ(rb.Attach(&data), 0);
  rb.SetBlockSize(4);
  EXPECT_EQ(rb.StartPosition(), 3);
  ASSERT_EQ(rb.FillReadWindow(), 0);
  EXPECT_EQ(0, memcmp(rb.Data(), "3456", 4));
  // Filling does not advance by itself: the caller sets the next offset. The windows here are 3 to
  // 7 and then 7 to 10, the last with 3 bytes instead of 4. Offsets count from the start of the
  // storage.
  rb.SetNextOffset(rb.HeldEnd());
  ASSERT_EQ(rb.FillReadWindow(), 0);
  EXPECT_EQ(rb.HeldEnd() - rb.HeldStart(), 3);
  EXPECT_EQ(rb.HeldEnd(), 10);
  rb.SetNextOffset(rb.HeldEnd());
  EXPECT_EQ(rb.FillReadWindow(), -1);  // nothing left
  // Moves the storage away, so that finding it at 3 afterwards must be the work of Detach.
  data.Seek(8, QON_SEEK_BEGIN);
  EXPECT_EQ(rb.Detach(), 0);
  EXPECT_EQ(data.Tell(), 3);
  EXPECT_EQ(rb.GetStorage(), nullptr);
}

}  // namespace
