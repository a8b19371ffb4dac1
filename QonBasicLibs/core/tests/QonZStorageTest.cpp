// Tests of QonZStorage: the byte storage interface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {

// A storage that keeps only the base fields, to exercise the default bodies.
class PlainStorage : public QonZStorage {
public:
  void SetFields(int32_t pos, int32_t size) {
    position_ = pos;
    size_ = size;
  }
};

// A browse storage that records every read it serves.
class RecordingSource : public QonZStorageMemBrowse {
public:
  using QonZStorageMemBrowse::QonZStorageMemBrowse;
  int16_t Read(void* dst, int32_t* length) override {
    int16_t st = QonZStorageMemBrowse::Read(dst, length);
    reads.push_back(*length);
    statuses.push_back(st);
    return st;
  }
  std::vector<int32_t> reads;
  std::vector<int16_t> statuses;
};

class NoSizeSource : public QonZStorageMemBrowse {
public:
  using QonZStorageMemBrowse::QonZStorageMemBrowse;
  uint32_t GetCapabilities() override { return QON_STORAGE_CAN_READ | QON_STORAGE_CAN_SEEK; }
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + 7);
  return v;
}

TEST(QonZStorage, DefaultSeekClampsAndSetSizePullsPositionBack) {
  struct Case {
    int32_t pos, offset, origin, expect;
  } cases[] = {
      {5, -3, QON_SEEK_BEGIN, 0},  {5, 50, QON_SEEK_BEGIN, 20},  {5, 4, 4, 5},
      {5, 3, QON_SEEK_END, 17},    {5, -30, QON_SEEK_END, 20},   {5, 7, QON_SEEK_CURRENT, 12},
      {5, -9, QON_SEEK_CURRENT, 0}, {5, 0, QON_SEEK_END, 20},
  };
  for (const Case& c : cases) {
    PlainStorage s;
    s.SetFields(c.pos, 20);
    EXPECT_EQ(s.Seek(c.offset, c.origin), 0);
    EXPECT_EQ(s.Tell(), c.expect) << c.offset << " origin " << c.origin;
  }
  PlainStorage s;
  s.SetFields(15, 20);
  EXPECT_EQ(s.SetSize(30), 0);
  EXPECT_EQ(s.Tell(), 15);
  EXPECT_EQ(s.SetSize(10), 0);
  EXPECT_EQ(s.Tell(), 10);
  EXPECT_EQ(s.GetSize(), 10);
  uint8_t b = 0;
  int32_t n = 4;
  EXPECT_EQ(s.Read(&b, &n), QON_STORAGE_ERR_UNSUPPORTED);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s.PutByte(1), QON_STORAGE_ERR_UNSUPPORTED);
  EXPECT_EQ(s.GetCapabilities(), 0xE3u);
  EXPECT_EQ(s.GetPointer(&n), nullptr);
}

TEST(QonZStorage, CopyFromInChunksSucceedsDespiteEndOfData) {
  auto data = Pattern(2500);
  for (int32_t chunk : {1000, 0}) {
    RecordingSource src(data.data(), 2500);
    src.Seek(100, QON_SEEK_BEGIN);
    QonZStorageMemoryWrite dst;
    ASSERT_EQ(dst.Seek(7, QON_SEEK_BEGIN), 0);
    EXPECT_EQ(dst.CopyFrom(&src, chunk), 0);
    ASSERT_EQ(dst.GetSize(), 2500);
    EXPECT_EQ(0, memcmp(dst.GetData(), data.data(), 2500));
    EXPECT_EQ(src.Tell(), 100);  // both positions restored
    EXPECT_EQ(dst.Tell(), 7);
    if (chunk == 1000) {
      EXPECT_EQ(src.reads, (std::vector<int32_t>{1000, 1000, 500}));
    } else {
      EXPECT_EQ(src.reads, (std::vector<int32_t>{2500}));
    }
  }
}

TEST(QonZStorage, CopyFromRefusals) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  QonZStorageMemoryWrite dst;
  QonZStorageMemBrowse empty(nullptr, 0);
  EXPECT_EQ(dst.CopyFrom(&empty, 10), 0);
  EXPECT_EQ(dst.GetSize(), 0);
  NoSizeSource noSize(bytes, 4);
  EXPECT_EQ(dst.CopyFrom(&noSize, 10), QON_STORAGE_COPY_REFUSED);
  QonZStorageMemBrowse readOnly(bytes, 4);
  QonZStorageMemBrowse src(bytes, 4);
  EXPECT_EQ(readOnly.CopyFrom(&src, 10), QON_STORAGE_COPY_REFUSED);
}

TEST(QonZStorage, CopyRangeFromAndStorageCopy) {
  auto data = Pattern(2500);
  QonZStorageMemBrowse src(data.data(), 2500);
  src.Seek(500, QON_SEEK_BEGIN);
  QonZStorageMemoryWrite dst;
  EXPECT_EQ(dst.CopyRangeFrom(&src, 2001, 300), QON_STORAGE_FAIL);  // only 2000 there
  EXPECT_EQ(dst.CopyRangeFrom(&src, 0, 300), 0);                    // all available
  ASSERT_EQ(dst.GetSize(), 2000);
  EXPECT_EQ(0, memcmp(dst.GetData(), data.data() + 500, 2000));

  src.Seek(0, QON_SEEK_BEGIN);
  QonZStorageMemoryWrite out;
  EXPECT_EQ(QonZStorageCopy(&src, &out, 0, 10), QON_STORAGE_FAIL);
  EXPECT_EQ(out.GetSize(), 0);
  EXPECT_EQ(QonZStorageCopy(&src, &out, 2500, 1000), 0);
  EXPECT_EQ(0, memcmp(out.GetData(), data.data(), 2500));
  EXPECT_EQ(QonZStorageCopy(&src, &out, 1, 1), QON_STORAGE_ERR_END);  // source used up
  EXPECT_EQ(QonZStorageCopy(nullptr, &out, 1, 1), QON_STORAGE_FAIL);
}

TEST(QonZStorage, ExactTransfersAndLines) {
  uint8_t bytes[14] = {};
  // 4 bytes left: a storage that reports the end passes its own status on;
  // one that answers 0 with a short count gives -1.
  QonZStorageMemBrowse browse(bytes, 14);
  browse.Seek(10, QON_SEEK_BEGIN);
  uint8_t out[10];
  EXPECT_EQ(QonZStorageReadExact(&browse, out, 10), QON_STORAGE_FAIL);
  EXPECT_EQ(QonZStorageReadExact(&browse, out, 1), QON_STORAGE_ERR_END);

  QonZStorageMemoryWrite w;
  EXPECT_EQ(QonZStorageWriteLine(&w, nullptr), 0);
  EXPECT_EQ(QonZStorageWriteLine(&w, ""), 0);
  EXPECT_EQ(QonZStorageWriteLine(&w, "[A]"), 0);
  EXPECT_EQ(QonZStorageWriteString(&w, ""), 0);
  EXPECT_EQ(QonZStorageWriteString(&w, "x=1"), 0);
  ASSERT_EQ(w.GetSize(), 12);
  EXPECT_EQ(0, memcmp(w.GetData(), "\r\n\r\n[A]\r\nx=1", 12));

  QonZStorageMemory small(bytes, 3);
  EXPECT_EQ(QonZStorageWriteLine(&small, "abcd"), QON_STORAGE_FAIL);  // 3 of 4 went in
  EXPECT_EQ(QonZStorageWriteLine(&small, "z"), QON_STORAGE_ERR_END);
}

TEST(QonZByteOrder, BothOrders) {
  uint8_t b[4];
  QonZPutBigEndian32(b, 0x11223344);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(QonZGetBigEndian32(b), 0x11223344u);
  QonZPutBigEndian16(b, 0xA1B2);
  EXPECT_EQ(QonZGetBigEndian16(b), 0xA1B2);
  QonZByteOrder o;
  o.Put32(b, 0x11223344);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(o.Get32(b), 0x11223344u);
  o.Put16(b, 0xA1B2);
  EXPECT_EQ(b[0], 0xB2);
  EXPECT_EQ(o.Get16(b), 0xA1B2);
  o.SetBigEndian(7);
  EXPECT_EQ(o.Get16(b), 0xB2A1);
}

}  // namespace
