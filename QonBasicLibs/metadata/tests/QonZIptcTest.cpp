// IPTC data sets and records on byte layouts: both length forms, the
// refusals of lengths that run past the bytes, and the buffer forms.
#include "QonBasicLibs/metadata/QonZIptc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "QonBasicLibs/metadata/tests/PsdTestBytes.h"

using qon_test::Bytes;
using qon_test::IptcDataSet;

namespace {

constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

Bytes Encode(const QonZIptcRecord& r) {
  QonZBuffer<uint8_t> out;
  EXPECT_EQ(r.WriteToBytes(&out), 0);
  return Bytes(out.GetData(), out.GetData() + out.GetCount());
}

TEST(QonZIptcTest, ParseFromTakesOneDataSetOrNothing) {
  const Bytes big(40000, 'c');
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t taken;  // 0: refused
    uint32_t length;
  };
  const Case cases[] = {
      {"standard form", IptcDataSet(2, 25, {'k', 'e', 'y'}), 8, 3},
      {"standard form, no data", IptcDataSet(2, 0, {}), 5, 0},
      {"two length octets", IptcDataSet(2, 120, big, 2), 40007, 40000},
      {"four length octets", IptcDataSet(2, 120, big, 4), 40009, 40000},
      {"no length octets", {0x1C, 2, 120, 0x80, 0x00, 'x'}, 5, 0},
      {"not a data set", {0x1D, 2, 25, 0, 1, 'x'}, 0, 0},
      {"header cut", {0x1C, 2, 25, 0}, 0, 0},
      {"data cut", {0x1C, 2, 25, 0, 4, 'a', 'b', 'c'}, 0, 0},
      {"length octets cut", {0x1C, 2, 25, 0x80, 0x04, 0, 0}, 0, 0},
      // Five or more octets no longer fit 32 bits: 0x01 00 00 00 05 would
      // read as 5 once shifted out of range.
      {"five length octets", {0x1C, 2, 25, 0x80, 0x05, 1, 0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'}, 0, 0},
      {"huge octet count", {0x1C, 2, 25, 0xFF, 0xFF, 0, 0, 0, 1, 'a'}, 0, 0},
      {"length near 4 GiB", {0x1C, 2, 25, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 0, 0},
  };
  for (const Case& c : cases) {
    QonZIptcElem e;
    e.SetRecordNumber(9);
    EXPECT_EQ(e.ParseFrom(c.bytes.data(), int64_t(c.bytes.size())), c.taken) << c.what;
    if (c.taken == 0) {
      EXPECT_EQ(e.GetRecordNumber(), 9) << c.what;
      continue;
    }
    EXPECT_EQ(e.GetRecordNumber(), c.bytes[1]) << c.what;
    EXPECT_EQ(e.GetDataSetNumber(), c.bytes[2]) << c.what;
    EXPECT_EQ(e.GetLength(), c.length) << c.what;
  }
}

TEST(QonZIptcTest, EncodingTakesTheShortestLengthForm) {
  struct Case {
    uint32_t length;
    int32_t size;
    Bytes lengthBytes;  // bytes 3.. up to the data
  };
  const Case cases[] = {
      {32767, 32772, {0x7F, 0xFF}},
      {32768, 32775, {0x80, 0x02, 0x80, 0x00}},
      {40000, 40007, {0x80, 0x02, 0x9C, 0x40}},
      {0x123456, 0x123456 + 8, {0x80, 0x03, 0x12, 0x34, 0x56}},
  };
  for (const Case& c : cases) {
    QonZIptcElem e;
    const Bytes data(c.length, 0x5A);
    e.SetData(data.data(), c.length);
    e.SetRecordNumber(2);
    e.SetDataSetNumber(120);
    ASSERT_EQ(e.GetEncodedSize(), c.size) << c.length;
    Bytes out(size_t(c.size) + 1, 0xEE);
    EXPECT_EQ(e.WriteTo(out.data(), c.size - 1), -1) << c.length;
    EXPECT_EQ(out[0], 0xEE);
    ASSERT_EQ(e.WriteTo(out.data(), c.size), c.size) << c.length;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x1C, 2, 120}));
    EXPECT_EQ(Bytes(out.begin() + 3, out.begin() + 3 + long(c.lengthBytes.size())), c.lengthBytes) << c.length;
    EXPECT_EQ(out[size_t(c.size)], 0xEE);
    QonZIptcElem back;
    ASSERT_EQ(back.ParseFrom(out.data(), c.size), c.size);
    EXPECT_EQ(Bytes(back.GetData(), back.GetData() + back.GetLength()), data);
  }
}

TEST(QonZIptcTest, RecordParsesWhatItCanAndWritesItBack) {
  Bytes block = IptcDataSet(2, 25, {'a'});
  qon_test::Append(&block, IptcDataSet(2, 25, {'b', 'b'}));
  qon_test::Append(&block, IptcDataSet(2, 120, Bytes(40000, 'z'), 2));
  QonZIptcRecord r;
  ASSERT_EQ(r.Parse(block.data(), int32_t(block.size())), 0);
  ASSERT_EQ(r.GetCount(), 3);
  EXPECT_EQ(Encode(r), block);
  std::unique_ptr<QonZIptcRecord> copy(r.Clone());
  ASSERT_EQ(copy->GetCount(), 3);
  EXPECT_EQ(copy->GetElem(2)->GetDataSetNumber(), 120);
  EXPECT_EQ(Encode(*copy), block);

  struct Case {
    const char* what;
    Bytes bytes;
    int16_t status;
    int32_t count;
  };
  const Case cases[] = {
      {"other bytes after the data sets", [&] { Bytes b = block; b.push_back(0); b.push_back(7); return b; }(), 0, 3},
      {"second data set cut", Bytes(block.begin(), block.begin() + 8), 0, 1},
      {"not IPTC", {'8', 'B', 'I', 'M'}, kFail, 0},
      {"empty", {}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.Parse(c.bytes.data(), int32_t(c.bytes.size())), c.status) << c.what;
    EXPECT_EQ(r.GetCount(), c.count) << c.what;
  }
}

TEST(QonZIptcTest, WritingIntoAShortBlockStopsWithoutOverrun) {
  Bytes block = IptcDataSet(2, 25, {'a', 'b'});
  qon_test::Append(&block, IptcDataSet(2, 25, {'c'}));
  QonZIptcRecord r;
  ASSERT_EQ(r.Parse(block.data(), int32_t(block.size())), 0);
  // Capacity equal to the first data set: the second must not be written
  // unchecked into the block's end.
  for (int32_t capacity : {7, 8, 12}) {
    Bytes out(block.size() + 4, 0xEE);
    EXPECT_EQ(r.WriteTo(out.data(), capacity), kFail) << capacity;
    for (size_t i = size_t(capacity); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << capacity << " at " << i;
  }
  Bytes out(block.size());
  EXPECT_EQ(r.WriteTo(out.data(), int64_t(out.size())), 0);
  EXPECT_EQ(out, block);
  QonZIptcRecord none;
  QonZBuffer<uint8_t> bytes;
  EXPECT_EQ(none.WriteToBytes(&bytes), 0);
  EXPECT_EQ(bytes.GetCount(), 0);
}

TEST(QonZIptcTest, LongsCarryTheBytesInMemoryOrder) {
  // 13 bytes of data sets: four elements, the last three bytes zero.
  Bytes block = IptcDataSet(2, 25, {'a', 'b', 'c'});
  qon_test::Append(&block, IptcDataSet(2, 0, {}));
  ASSERT_EQ(block.size(), 13u);
  QonZIptcRecord r;
  ASSERT_EQ(r.Parse(block.data(), 13), 0);
  QonZBuffer<uint32_t> longs;
  ASSERT_EQ(r.WriteToLongs(&longs), 0);
  ASSERT_EQ(longs.GetCount(), 4);
  const auto* bytes = reinterpret_cast<const uint8_t*>(longs.GetData());
  EXPECT_EQ(Bytes(bytes, bytes + 13), block);
  EXPECT_EQ(Bytes(bytes + 13, bytes + 16), (Bytes{0, 0, 0}));
  // Three elements are 12 bytes: one data set of 8 and trailing zeros.
  QonZBuffer<uint32_t> three(3, true);
  std::memset(three.GetData(), 0, 12);
  std::memcpy(three.GetData(), block.data(), 8);
  QonZIptcRecord back;
  EXPECT_EQ(back.ParseFromLongs(three), 0);
  EXPECT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetElem(0)->GetLength(), 3u);
}

}  // namespace
