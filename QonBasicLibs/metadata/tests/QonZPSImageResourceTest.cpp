// "8BIM" image resources on byte layouts: name padding, odd sizes and their
// pad byte, cut blocks, sizes that overflow 32 bits, the IPTC resource and
// the APP13 payload.
#include <gtest/gtest.h>

#include <memory>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZIptc.h"
#include "QonBasicLibs/metadata/QonZPSFile.h"
#include "QonBasicLibs/metadata/tests/PsdTestBytes.h"

using qon_test::Bytes;
using qon_test::ResourceBlock;

namespace {

constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

TEST(QonZPSImageResourceTest, BlocksParseWithTheirPadding) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t taken;  // 0: refused
    size_t sizeAt;  // where the size field lies
  };
  const Case cases[] = {
      {"unnamed: p = 2", ResourceBlock(1028, "", {1, 2}), 14, 8},
      {"five letters: p = 6", ResourceBlock(1005, "grids", {1, 2, 3, 4}), 20, 12},
      {"s = 3 with its pad byte", ResourceBlock(1036, "", {1, 2, 3}), 16, 8},
      {"s = 3, pad byte missing", ResourceBlock(1036, "", {1, 2, 3}, false), 16, 8},
      {"not 8BIM", [] { Bytes b = ResourceBlock(1, "", {1, 2}); b[3] = 'X'; return b; }(), 0, 0},
      {"data cut", [] { Bytes b = ResourceBlock(1, "", {1, 2, 3, 4}); b.pop_back(); return b; }(), 0, 0},
      {"name past the bytes", {'8', 'B', 'I', 'M', 0, 1, 200, 0, 0, 0, 0, 0}, 0, 0},
      // 0xFFFFFFF8 + p + 10 wraps to 4 in 32 bits.
      {"size wrapping 32 bits", {'8', 'B', 'I', 'M', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xF8, 1, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    QonZPSImageResourceElem e;
    ASSERT_EQ(e.ParseFrom(c.bytes.data(), int64_t(c.bytes.size())), c.taken) << c.what;
    if (c.taken == 0) continue;
    EXPECT_EQ(e.GetId(), (c.bytes[4] << 8) | c.bytes[5]) << c.what;
    const uint32_t s = (uint32_t(c.bytes[c.sizeAt + 2]) << 8) | c.bytes[c.sizeAt + 3];
    EXPECT_EQ(e.GetLength(), s) << c.what;
    EXPECT_EQ(e.GetEncodedSize(), c.taken) << c.what;
    EXPECT_EQ(e.GetName().GetLength(), c.bytes[6]) << c.what;
    // Written again, the block takes the same bytes (pad byte included).
    Bytes out(size_t(c.taken), 0xEE);
    EXPECT_EQ(e.WriteTo(out.data(), c.taken - 1), kFail) << c.what;
    ASSERT_EQ(e.WriteTo(out.data(), c.taken), 0) << c.what;
    EXPECT_EQ(out, ResourceBlock(e.GetId(), e.GetName().GetString(), Bytes(e.GetData(), e.GetData() + s))) << c.what;
  }
}

TEST(QonZPSImageResourceTest, SectionKeepsTheBlocksBeforeACutOne) {
  Bytes app13 = ResourceBlock(1028, "", qon_test::IptcDataSet(2, 25, {'k'}));
  const Bytes second = ResourceBlock(1005, "grid", Bytes(10, 1));
  qon_test::Append(&app13, Bytes(second.begin(), second.end() - 3));
  QonZPSImageResource r;
  ASSERT_EQ(r.Parse(app13.data(), int32_t(app13.size())), 0);
  ASSERT_EQ(r.GetCount(), 1);
  std::unique_ptr<QonZIptcRecord> record(r.GetIptcRecord());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->GetCount(), 1);
  EXPECT_EQ(record->GetElem(0)->GetData()[0], 'k');
  EXPECT_EQ(r.Parse(second.data() + 1, int32_t(second.size() - 1)), kFail);
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_EQ(r.GetIptcRecord(), nullptr);
  // A resource 1028 whose data are not IPTC gives an empty record.
  const Bytes other = ResourceBlock(1028, "", {'n', 'o'});
  ASSERT_EQ(r.Parse(other.data(), int32_t(other.size())), 0);
  record.reset(r.GetIptcRecord());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetCount(), 0);
}

TEST(QonZPSImageResourceTest, SetIptcRecordReplacesTheResourceAndWritesApp13) {
  const Bytes grid = ResourceBlock(1005, "grid", {9, 9, 9});
  Bytes bytes = ResourceBlock(1028, "", qon_test::IptcDataSet(2, 25, {'o', 'l', 'd'}));
  qon_test::Append(&bytes, grid);
  QonZPSImageResource r;
  ASSERT_EQ(r.Parse(bytes.data(), int32_t(bytes.size())), 0);
  const Bytes sets = qon_test::IptcDataSet(2, 25, {'n', 'e', 'w', '!', '!'});
  QonZIptcRecord record;
  ASSERT_EQ(record.Parse(sets.data(), int32_t(sets.size())), 0);
  ASSERT_EQ(r.SetIptcRecord(&record), 0);
  QonZBuffer<uint8_t> out;
  ASSERT_EQ(r.WriteTo(&out), 0);
  Bytes want = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  qon_test::Append(&want, grid);
  qon_test::Append(&want, ResourceBlock(1028, "", sets));
  EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetCount()), want);
  ASSERT_EQ(r.SetIptcRecord(nullptr), 0);
  ASSERT_EQ(r.GetCount(), 1);
  r.DeleteAll();
  EXPECT_EQ(r.WriteTo(&out), kFail);
}

TEST(QonZPSImageResourceTest, ReadFromTakesExactlyTheLengthInsideTheStorage) {
  const Bytes block = ResourceBlock(1028, "", qon_test::IptcDataSet(2, 25, {'k'}));
  struct Case {
    int64_t length;
    int16_t status;
  };
  for (const Case& c : {Case{int64_t(block.size()), 0}, Case{0, 0}, Case{int64_t(block.size()) + 1, kFail},
                        Case{0xFFFFFFFF, kFail}}) {
    QonZStorageMemBrowse s(block.data(), int32_t(block.size()));
    QonZPSImageResource r;
    EXPECT_EQ(r.ReadFrom(&s, c.length), c.status) << c.length;
    EXPECT_EQ(r.GetCount(), c.status == 0 && c.length > 0 ? 1 : 0) << c.length;
  }
}

}  // namespace
