// Layer information container: entry table, blocks, records, copies.
#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(QonZImageFileIOLayerInfo, EntriesAndIndexChecks) {
  QonZImageFileIOLayerInfo info;
  int32_t a = 7, b = 7;
  // Index -1 names a separate entry that exists even with a count of zero, and it reads as zeros
  // until set. The variables start at 7 so that those zeros must come from the call.
  EXPECT_EQ(info.GetEntry(&a, &b, -1), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(info.GetEntry(&a, &b, 0), -10001);
  EXPECT_EQ(info.SetCount(4), 0);
  // With a count of 4 the accepted indexes run from -1 to 3, so both 4 and -2 are refused.
  EXPECT_EQ(info.SetEntry(1, 2, 3), 0);
  EXPECT_EQ(info.SetEntry(1, 2, 4), -10001);
  EXPECT_EQ(info.SetEntry(1, 2, -2), -10001);
  EXPECT_EQ(info.SetCount(4), 0);  // discards earlier entries
  EXPECT_EQ(info.GetEntry(&a, &b, 3), 0);
  EXPECT_EQ(a + b, 0);
  // A negative count is an error that also empties the table: the four entries set up before it
  // are gone.
  EXPECT_EQ(info.SetCount(-1), -10002);
  EXPECT_EQ(info.GetCount(), 0);
}

TEST(QonZImageFileIOLayerInfo, BlocksAndRecords) {
  QonZImageFileIOLayerInfo info;
  uint8_t bytes[5] = {1, 2, 3, 4, 5};
  uint8_t out[5] = {};
  EXPECT_EQ(info.SetBlock(3, bytes, 5), 0);
  EXPECT_EQ(info.GetBlock(3, out), 0);
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(info.GetBlock(3, nullptr), -10001);
  // A null source stores the size without any bytes. The block then reports 100 as its size, but
  // reading it fails.
  EXPECT_EQ(info.SetBlock(3, nullptr, 100), 0);
  EXPECT_EQ(info.GetBlock(3, out), -10002);
  EXPECT_EQ(info.GetBlockSize(3), 100);
  EXPECT_EQ(info.GetBlockSize(20), 0);
  EXPECT_EQ(info.GetBlock(20, out), -10002);
  EXPECT_EQ(info.SetBlock(-1, bytes, 1), -10002);
  EXPECT_EQ(info.SetBlock(0, bytes, -5), -10002);

  int32_t rec[QonZImageFileIOLayerInfo::kRecordAValues];
  rec[0] = 42;
  // Reading a record that was never set leaves the caller's buffer alone, so the 42 survives.
  EXPECT_EQ(info.GetRecordA(rec), -10005);
  EXPECT_EQ(rec[0], 42);
  int32_t recB[QonZImageFileIOLayerInfo::kRecordBValues] = {};
  recB[66] = 9;
  EXPECT_EQ(info.SetRecordB(recB), 0);
  // Cleared so that the 9 read back can only come from the container's own copy.
  recB[66] = 0;
  EXPECT_EQ(info.GetRecordB(recB), 0);
  EXPECT_EQ(recB[66], 9);
  info.Reset();
  EXPECT_EQ(info.GetRecordB(recB), -10005);
  EXPECT_EQ(info.GetBlockSize(3), 0);
}

TEST(QonZImageFileIOLayerInfo, CloneIsIndependentAndCopyFromSkipsExtras) {
  QonZImageFileIOLayerInfo info;
  uint8_t bytes[3] = {9, 8, 7};
  info.SetPair(10, 20);
  info.SetCount(2);
  info.SetEntry(5, 6, 1);
  info.SetEntry(-3, -4, -1);
  info.SetBlock(0, bytes, 3);
  info.SetNumber(77);
  int32_t rec[QonZImageFileIOLayerInfo::kRecordAValues] = {1};
  info.SetRecordA(rec);

  std::unique_ptr<QonZImageFileIOLayerInfo> clone(info.Clone());
  ASSERT_TRUE(clone);
  // Emptying the original's block after cloning shows that the clone holds its own bytes.
  info.SetBlock(0, nullptr, 0);
  uint8_t out[3] = {};
  EXPECT_EQ(clone->GetBlock(0, out), 0);
  EXPECT_EQ(out[2], 7);
  int32_t a, b;
  clone->GetEntry(&a, &b, -1);
  EXPECT_EQ(a, -3);
  EXPECT_EQ(clone->GetNumber(), 77);

  QonZImageFileIOLayerInfo copy;
  // CopyFrom carries over the pair, the indexed entries and the blocks. The entry at -1, the
  // number and record A stay as in a new object, whereas Clone keeps the number and the -1 entry
  // too.
  copy.CopyFrom(clone.get());
  copy.GetPair(&a, &b);
  EXPECT_EQ(a, 10);
  copy.GetEntry(&a, &b, 1);
  EXPECT_EQ(b, 6);
  copy.GetEntry(&a, &b, -1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(copy.GetNumber(), 0);
  EXPECT_EQ(copy.GetRecordA(rec), -10005);
  EXPECT_EQ(copy.GetBlock(0, out), 0);
}

}  // namespace
