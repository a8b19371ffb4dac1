// Tests of QonZStorageMemory: a memory storage that may be written within its
// size and resized.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {

TEST(QonZStorageMemoryWrite, GrowsInSteps) {
  std::vector<uint8_t> big(200000, 0x5A);
  struct Case {
    int32_t growStep;
    int32_t firstAt, firstLen;  // a write that fills the block first (0: none)
    int32_t at, len;
    int32_t capacity;
  } cases[] = {
      {153600, 0, 0, 0, 10, 153600},
      {4096, 0, 0, 0, 10, 4096},
      {4096, 0, 0, 0, 5000, 153600},         // beyond the first block: steps of 153600
      {153600, 0, 153600, 10, 153600, 307200},
      {153600, 0, 153600, 153550, 100, 307200},
      {0, 0, 0, 0, 153601, 307200},
  };
  for (const Case& c : cases) {
    QonZStorageMemoryWrite w;
    w.SetGrowStep(c.growStep);
    if (c.firstLen) {
      int32_t n = c.firstLen;
      ASSERT_EQ(w.Write(big.data(), &n), 0);
    }
    ASSERT_EQ(w.Seek(c.at, QON_SEEK_BEGIN), 0);
    int32_t n = c.len;
    ASSERT_EQ(w.Write(big.data(), &n), 0);
    EXPECT_EQ(n, c.len);
    EXPECT_EQ(w.GetCapacity(), c.capacity) << c.at << "+" << c.len;
    EXPECT_EQ(w.GetSize(), std::max(c.firstLen, c.at + c.len));
    EXPECT_EQ(w.GetData()[c.at + c.len - 1], 0x5A);
  }
}

TEST(QonZStorageMemoryWrite, ReadsAndEnd) {
  QonZStorageMemoryWrite w;
  uint8_t buf[8];
  int32_t n = 8;
  EXPECT_EQ(w.Read(buf, &n), QON_STORAGE_ERR_END);
  EXPECT_EQ(n, 0);
  n = 10;
  ASSERT_EQ(w.Write("0123456789", &n), 0);
  n = 4;
  EXPECT_EQ(w.Read(buf, &n), QON_STORAGE_ERR_END);  // at the end
  EXPECT_EQ(w.Seek(-3, QON_SEEK_END), 0);
  EXPECT_EQ(w.Tell(), 7);
  n = 8;
  EXPECT_EQ(w.Read(buf, &n), 0);  // cut at the end, still 0
  EXPECT_EQ(n, 3);
  EXPECT_EQ(0, memcmp(buf, "789", 3));
  w.Seek(2, QON_SEEK_BEGIN);
  int32_t rest = 0;
  uint8_t* p = w.GetPointer(&rest);
  EXPECT_EQ(rest, 8);
  EXPECT_EQ(p[0], '2');
  EXPECT_EQ(w.Seek(-100, QON_SEEK_CURRENT), 0);
  EXPECT_EQ(w.Tell(), 0);
  w.Shrink();
  EXPECT_EQ(w.GetCapacity(), 10);
  EXPECT_EQ(0, memcmp(w.GetData(), "0123456789", 10));
}

// A seek far past the block grows it, so reads and GetPointer up to the
// size stay inside it and the gap reads as zeros.
TEST(QonZStorageMemoryWrite, SeekPastBlockGrowsIt) {
  QonZStorageMemoryWrite w;
  ASSERT_EQ(w.Seek(100, QON_SEEK_BEGIN), 0);
  EXPECT_EQ(w.GetSize(), 100);
  ASSERT_EQ(w.Seek(400000, QON_SEEK_BEGIN), 0);
  EXPECT_EQ(w.GetSize(), 400000);
  EXPECT_GE(w.GetCapacity(), 400000);
  w.Seek(399990, QON_SEEK_BEGIN);
  std::vector<uint8_t> buf(20, 0xFF);
  int32_t n = 20;
  EXPECT_EQ(w.Read(buf.data(), &n), 0);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(buf[9], 0);
  EXPECT_EQ(w.SetSize(-1), QON_STORAGE_ERR_MEMORY);
  EXPECT_EQ(w.SetSize(500000), 0);
  EXPECT_EQ(w.GetCapacity(), 614400);
  // Far beyond what 32 bits hold: refused, nothing moves.
  w.Seek(2147483000, QON_SEEK_BEGIN);
  int32_t pos = w.Tell();
  EXPECT_EQ(w.Seek(INT32_MAX, QON_SEEK_CURRENT), QON_STORAGE_ERR_MEMORY);
  EXPECT_EQ(w.Tell(), pos);
}

TEST(QonZStorageMemBrowse, ViewOfCallersBlock) {
  QonZStorageMemBrowse none(nullptr, 50);
  EXPECT_EQ(none.GetSize(), 0);
  const char text[] = "abcdef";
  QonZStorageMemBrowse b(text, 6);
  EXPECT_EQ(b.GetCapabilities(), 161u);
  EXPECT_EQ(b.GetKind(), 6);
  char out[10] = {};
  int32_t n = 4;
  EXPECT_EQ(b.Read(out, &n), 0);
  n = 4;
  EXPECT_EQ(b.Read(out, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[1], 'f');
  n = 1;
  EXPECT_EQ(b.Read(out, &n), QON_STORAGE_ERR_END);
  n = 1;
  EXPECT_EQ(b.Write(out, &n), QON_STORAGE_ERR_UNSUPPORTED);
  EXPECT_EQ(b.SetSize(100), QON_STORAGE_ERR_UNSUPPORTED);  // the block cannot grow
  EXPECT_EQ(b.GetSize(), 6);
  b.SetBuffer(text, 3);
  EXPECT_EQ(b.Tell(), 3);
}

TEST(QonZStorageMemory, WritesWithinSizeAndResizes) {
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QonZStorageMemory m(block, 8);
  EXPECT_EQ(m.GetCapabilities(), 227u);
  m.Seek(4, QON_SEEK_BEGIN);
  int32_t n = 10;
  EXPECT_EQ(m.Write("abcdefghij", &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(block[7], 'd');
  n = 1;
  EXPECT_EQ(m.Write("z", &n), QON_STORAGE_ERR_END);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(m.SetSize(16), 0);
  EXPECT_TRUE(m.OwnsBuffer());
  const uint8_t expect[16] = {1, 2, 3, 4, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(m.GetBuffer(), expect, 16));
  EXPECT_EQ(m.SetSize(-1), QON_STORAGE_ERR_MEMORY);
  EXPECT_EQ(m.SetSize(0), 0);
  EXPECT_EQ(m.GetBuffer(), nullptr);
  EXPECT_FALSE(m.OwnsBuffer());
  EXPECT_EQ(m.SetSize(3), 0);
  m.SetBuffer(block, 8);  // frees the owned block
  EXPECT_FALSE(m.OwnsBuffer());
}

}  // namespace
