// The memory byte stream: growth, seeks past the end, reads that stay in
// the data, a caller's read-only block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/QonNImageFileFIOMem.h"
#include "browser/QonNImageFileIOBridge.h"

namespace {

TEST(QonNImageFileFIOMem, WritingPastTheFirstBlockGrowsToWholeBlocks) {
  QonNImageFileFIOMem m;
  EXPECT_EQ(m.Seek(100, 0), 100);
  EXPECT_EQ(m.GetSize(), 100);
  const std::vector<uint8_t> bytes(153600, 0x5A);
  ASSERT_EQ(m.Write(bytes.data(), int64_t(bytes.size())), 0);
  EXPECT_EQ(m.GetCapacity(), 307200);
  EXPECT_EQ(m.GetGrowthCount(), 2);
  EXPECT_EQ(m.GetSize(), 153700);
  EXPECT_EQ(m.Tell(), 153700);
  EXPECT_TRUE(m.OwnsData());
  // The first hundred bytes are the zeros of the seek, then the bytes.
  std::vector<uint8_t> back(153700);
  int64_t got = 0;
  m.Seek(0, 0);
  ASSERT_EQ(m.Read(back.data(), int64_t(back.size()) + 50, &got), 0);
  EXPECT_EQ(got, 153700);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 100), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 100, back.end()), bytes);
}

// A seek past the end makes the data that long (zero bytes) and a read
// from there reads only what is inside it; under ASan any read past the
// allocation would stop the test.
TEST(QonNImageFileFIOMem, SeekPastTheEndThenReadStaysInsideTheData) {
  const struct {
    int64_t grow;
    int64_t seek;
  } cases[] = {{0, 10}, {16, 1000}, {153600, 153600 + 5}, {-1, 400000}};
  for (const auto& c : cases) {
    QonNImageFileFIOMem m;
    if (c.grow >= 0) m.SetGrowStep(c.grow);
    ASSERT_EQ(m.Write("abc", 3), 0);
    EXPECT_EQ(m.Seek(c.seek, 0), c.seek);
    EXPECT_EQ(m.GetSize(), c.seek);
    EXPECT_GE(m.GetCapacity(), m.GetSize());
    std::vector<uint8_t> buf(64, 0xEE);
    int64_t got = -1;
    EXPECT_EQ(m.Read(buf.data(), 64, &got), 0);
    EXPECT_EQ(got, 0);
    m.Seek(-5, 2);
    EXPECT_EQ(m.Read(buf.data(), 64, &got), 0);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5), std::vector<uint8_t>(5, 0));
  }
}

TEST(QonNImageFileFIOMem, SeekOriginsAndLimits) {
  QonNImageFileFIOMem m;
  ASSERT_EQ(m.Write("0123456789", 10), 0);
  const struct {
    int64_t offset;
    int32_t origin;
    int64_t position;
  } steps[] = {{3, 0, 3}, {2, 1, 5}, {-4, 2, 6}, {-100, 1, 0}, {4, 7, 0}, {0, 2, 10}};
  for (const auto& s : steps) EXPECT_EQ(m.Seek(s.offset, s.origin), s.position) << s.offset << "," << s.origin;
  EXPECT_EQ(m.GetSize(), 10);
  // Beyond what the stream may hold nothing moves and nothing grows.
  EXPECT_EQ(m.Seek(QonNImageFileFIOMem::kMaxBytes + 1, 0), 10);
  EXPECT_EQ(m.Seek(INT64_MAX, 1), 10);
  EXPECT_EQ(m.GetSize(), 10);
  EXPECT_EQ(m.Write("x", -1), -1);
  EXPECT_EQ(m.Write(nullptr, 4), -1);
}

TEST(QonNImageFileFIOMem, ACallersReadOnlyBlockIsNeverWritten) {
  const std::string text = "caller bytes";
  QonNImageFileFIOMem m(text.data(), int64_t(text.size()), -1);
  EXPECT_EQ(m.GetSize(), int64_t(text.size()));
  EXPECT_EQ(m.GetData(), reinterpret_cast<const uint8_t*>(text.data()));
  ASSERT_EQ(m.Write("CALLER", 6), 0);
  EXPECT_EQ(text, "caller bytes");
  EXPECT_TRUE(m.OwnsData());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetData()), size_t(m.GetSize())), "CALLER bytes");
  // A writable block within its capacity is written in place.
  char block[16] = "0123456789";
  QonNImageFileFIOMem w(static_cast<void*>(block), 16, 10);
  m.Seek(0, 0);
  ASSERT_EQ(w.Write("ab", 2), 0);
  EXPECT_EQ(std::string(block, 10), "ab23456789");
  EXPECT_FALSE(w.OwnsData());
}

TEST(QonNImageFileFIOMem, TrimKeepsExactlyTheBytesWritten) {
  QonNImageFileFIOMem m;
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  ASSERT_EQ(m.Write(bytes.data(), 5000), 0);
  EXPECT_EQ(m.GetCapacity(), 153600);
  ASSERT_TRUE(m.TrimToSize());
  EXPECT_EQ(m.GetCapacity(), 5000);
  EXPECT_EQ(std::vector<uint8_t>(m.GetData(), m.GetData() + 5000), bytes);
}

// The format layer's origins (0 current, 1 end, 2 start) through the read
// bridge; it never leaves the data.
TEST(QonNImageFileFIOMem, ReadBridgeMapsOriginsAndStaysInTheData) {
  const std::string text = "0123456789";
  QonNImageFileFIOMem m(text.data(), 10, -1);
  QonNImageFileIOTaviFIORead bridge(&m);
  EXPECT_EQ(bridge.Seek(4, 2), 0);
  EXPECT_EQ(bridge.Tell(), 4);
  EXPECT_EQ(bridge.Seek(2, 0), 0);
  EXPECT_EQ(bridge.Tell(), 6);
  EXPECT_EQ(bridge.Seek(-3, 1), 0);
  EXPECT_EQ(bridge.Tell(), 7);
  EXPECT_EQ(bridge.Seek(1, 3), -3);
  EXPECT_EQ(bridge.Seek(20, 2), -1);
  EXPECT_EQ(bridge.Seek(-1, 2), -1);
  EXPECT_EQ(bridge.Tell(), 7);
  EXPECT_EQ(m.GetSize(), 10);
  int32_t got = 0;
  int16_t status = 1;
  const uint8_t* p = bridge.Read(100, &got, nullptr, &status);
  ASSERT_TRUE(p);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), "789");
}

}  // namespace
