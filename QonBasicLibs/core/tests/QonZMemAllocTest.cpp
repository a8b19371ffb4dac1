// Tests of QonZMemAlloc: allocation object that records every block it hands
// out, so that all of them can be released at once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZHash1024.h"
#include "QonBasicLibs/core/QonZMemAlloc.h"
#include "QonBasicLibs/core/QonZMemChecksum.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/core/QonZPairArray.h"

namespace {

TEST(QonZMemTemp, StaticBlockGoesToOneUserAtATime) {
  void* a = QonZMemTemp::Alloc(4096);
  void* b = QonZMemTemp::Alloc(4096);  // static block taken: heap
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  std::memset(b, 1, 4096);
  QonZMemTemp::Free(a);
  void* c = QonZMemTemp::Alloc(16);
  EXPECT_EQ(c, a);  // available again
  QonZMemTemp::Free(c);
  void* big = QonZMemTemp::Alloc(4097);  // too big although the block is free
  EXPECT_NE(big, a);
  std::memset(big, 2, 4097);
  QonZMemTemp::Free(big);
  QonZMemTemp::Free(b);
}

// Counts raw calls, to see what the recording layer does.
class CountingAlloc : public QonZMemAlloc {
public:
  ~CountingAlloc() override { FreeAll(); }
  void* RawAlloc(size_t size) override {
    ++allocs;
    return QonZMemAlloc::RawAlloc(size);
  }
  void RawFree(void* p, size_t size) override {
    ++frees;
    freedBytes += size;
    QonZMemAlloc::RawFree(p, size);
  }
  int allocs = 0, frees = 0;
  size_t freedBytes = 0;
};

TEST(QonZMemAlloc, RecordsEveryBlockAndFreesThemAll) {
  CountingAlloc a;
  void* p = a.Realloc(nullptr, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a.GetRecordCount(), 1);
  void* q = a.Realloc(p, 5000);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(a.GetRecordCount(), 1);
  EXPECT_EQ(a.GetRecordedSize(q), 5000u);
  EXPECT_EQ(a.Realloc(q, 0), nullptr);
  EXPECT_EQ(a.GetRecordCount(), 0);
  EXPECT_EQ(a.freedBytes, 5000u);  // released with the recorded size

  int stranger = 0;
  EXPECT_EQ(a.Realloc(&stranger, 10), nullptr);  // no record: nothing happens
  a.Free(&stranger);
  a.Free(nullptr);
  EXPECT_EQ(a.frees, 1);

  for (int i = 0; i < 3; ++i) ASSERT_NE(a.Alloc(64), nullptr);
  EXPECT_EQ(a.GetRecordCount(), 3);
  a.FreeAll();
  EXPECT_EQ(a.GetRecordCount(), 0);
  EXPECT_EQ(a.frees, 4);
  EXPECT_TRUE(a.MayMove());
  EXPECT_EQ(a.GetAvailable(), 0);
}

TEST(QonZPairArray, GrowsInStepsAndSearchesFirstMatch) {
  QonZPairArray pa;
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(pa.Add(i, i * 10), 0);
  EXPECT_EQ(pa.GetCapacity(), 1024);
  ASSERT_EQ(pa.Add(7, 777), 0);  // the 1025th pair; key 7 now twice
  EXPECT_EQ(pa.GetCapacity(), 2048);
  EXPECT_EQ(pa.GetCount(), 1025);
  ASSERT_EQ(pa.AddB(1, 2), 0);
  EXPECT_EQ(pa.GetCapacityB(), 128);

  uint32_t v = 0;
  EXPECT_EQ(pa.Find(7, &v), 0);
  EXPECT_EQ(v, 70u);  // the first pair with the key
  EXPECT_EQ(pa.Find(5000, &v), -1);
  EXPECT_EQ(pa.FindByValue(777, &v), 0);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(pa.FindByValueB(2, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(pa.FindByValue(2, &v), -1);  // only in B
  EXPECT_EQ(pa.ReplaceKey(7, 9000), 0);
  EXPECT_EQ(pa.Find(9000, &v), 0);
  EXPECT_EQ(v, 70u);
  EXPECT_EQ(pa.Find(7, &v), 0);
  EXPECT_EQ(v, 777u);  // the second pair with key 7 is untouched
  EXPECT_EQ(pa.ReplaceKeyB(5, 6), -1);
}

TEST(QonZHash1024, BucketsByLowTenBitsWithCallerComparison) {
  QonZHash1024 h;
  const char* a = "IMG_0001.CRW";
  const char* b = "img_0001.crw";
  ASSERT_EQ(h.Add(a, 1, 5), 0);
  ASSERT_EQ(h.Add("other", 2, 1029), 0);  // 1029 & 0x3FF = 5: same bucket
  EXPECT_EQ(h.BucketCount(5), 2);
  EXPECT_EQ(h.Find(b, 5, QonZStringEqualNoCase), 1);
  EXPECT_EQ(h.Find("other", 5, QonZStringEqualNoCase), 2);
  EXPECT_EQ(h.Find(b, 6, QonZStringEqualNoCase), -1);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(h.Add("x", i, 77), 0);  // grows by 8s
  EXPECT_EQ(h.Find("x", 77, QonZStringEqualNoCase), 0);
  EXPECT_EQ(h.Remove(b, 5, QonZStringEqualNoCase), 0);
  EXPECT_EQ(h.Remove(b, 5, QonZStringEqualNoCase), -1);
  EXPECT_EQ(h.Find("other", 1029, QonZStringEqualNoCase), 2);
  EXPECT_EQ(h.Remove("other", 5, QonZStringEqualNoCase), 0);
  EXPECT_EQ(h.BucketCount(5), 0);
}

TEST(QonZStringHash, UpperCasedLittleEndianWords) {
  struct Case {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"abcd", 0x44434241u},  // "ABCD" as a little-endian word
      {"ABCD", 0x44434241u},
      {"abcde", 0x44434241u ^ 0x45u},  // last word padded with zeros
      {"a\xE3\x81\x82", 0x8281E341u},  // multibyte bytes stay as they are
  };
  for (const Case& c : cases) EXPECT_EQ(QonZStringHash(c.text), c.hash) << c.text;
  EXPECT_EQ(QonZStringHash("Photo_12.JPG"), QonZStringHash("photo_12.jpg"));
  EXPECT_TRUE(QonZStringEqualNoCase("Abc", "aBC"));
  EXPECT_FALSE(QonZStringEqualNoCase("Abc", "aBCd"));
}

TEST(QonZMemChecksum, ExclusiveOrOfWholeWords) {
  const unsigned char six[6] = {1, 2, 3, 4, 0xFF, 0xFF};
  uint32_t first;
  std::memcpy(&first, six, 4);
  EXPECT_EQ(QonZMemChecksum(six, 6), first);  // the trailing 2 bytes are ignored
  EXPECT_EQ(QonZMemChecksum(six, 3), 0u);
  std::vector<uint32_t> words = {0x12345678u, 0x0F0F0F0Fu, 0x12345678u};
  EXPECT_EQ(QonZMemChecksum(words.data(), 12), 0x0F0F0F0Fu);
}

}  // namespace
