// Tests of QonYTccbFileIO: swap-file access the tile store hands to each swap
// section.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"

namespace {

using TccbFileIOStatsTest = TestTempFolder;

// A transfer counts as a jump when its offset differs from the end of the previous counted one.
// Jumps are included in the totals and also kept in the seek counters.
TEST_F(TccbFileIOStatsTest, TimedTransfersCountJumpsApart) {
  const std::string p = dir + "/s.vm0";
  QonYTccbFileIO io;
  ASSERT_EQ(io.Create(p.c_str(), 64 * 1024), 0);
  std::vector<uint8_t> page(4096, 7);
  ASSERT_EQ(io.Write(page.data(), 4096, 0), 0);  // timing off: nothing counted
  QonYTccbFileIO::Statistics s = io.GetStatistics();
  EXPECT_EQ(s.writes, 0u);

  // The recorded end is still 0 here despite the untimed write. Had it moved to 4096, the next
  // write at 0 would count as a second jump.
  io.SetTiming(true);
  ASSERT_EQ(io.Write(page.data(), 4096, 0), 0);      // starts at 0 = previous end 0: in sequence
  ASSERT_EQ(io.Write(page.data(), 4096, 4096), 0);   // continues
  ASSERT_EQ(io.Write(page.data(), 4096, 32768), 0);  // jumps
  // kAny continues at the previous end, 32768 + 4096 = 36864, so this read is no jump.
  ASSERT_EQ(io.Read(page.data(), 4096, QonZMemVirtualFileIO::kAny), 0);  // after the last: in sequence
  ASSERT_EQ(io.Read(page.data(), 4096, 0), 0);                           // jumps back
  EXPECT_EQ(io.Read(page.data(), 4096, 64 * 1024), QON_VM_FILE_READ_FAILED);  // failures are not counted
  s = io.GetStatistics();
  EXPECT_EQ(s.writes, 3u);
  EXPECT_EQ(s.bytesWritten, 3u * 4096);
  EXPECT_EQ(s.seekWrites, 1u);
  EXPECT_EQ(s.seekBytesWritten, 4096u);
  EXPECT_EQ(s.reads, 2u);
  EXPECT_EQ(s.bytesRead, 2u * 4096);
  EXPECT_EQ(s.seekReads, 1u);
  // The end left by the read at 0; the failed read did not move it.
  EXPECT_EQ(s.endPosition, 4096u);
  // The total includes the last jump's time, and a fast transfer may measure 0, so only the order
  // can be checked.
  EXPECT_GE(s.writeMicroseconds, s.lastSeekWriteMicroseconds);
  io.ResetStatistics();
  EXPECT_EQ(io.GetStatistics().reads, 0u);
}

TEST_F(TccbFileIOStatsTest, CreateOpenAndCopyStatuses) {
  const std::string p = dir + "/a.vm0", q = dir + "/b.vm0";
  QonYTccbFileIO io, other;
  const uint64_t big = uint64_t{5} << 30;  // sparse, beyond the base's 4 GiB
  ASSERT_EQ(io.Create(p.c_str(), big), 0);
  EXPECT_EQ(FileSize(p), big);
  EXPECT_EQ(other.Create(p.c_str(), 10), QON_VM_FILE_EXISTS);
  EXPECT_EQ(FileSize(p), big);  // untouched
  EXPECT_EQ(io.Create(q.c_str(), 10), QON_VM_FILE_ALREADY_OPEN);
  // Cutting the file from 5 GiB keeps the copy below small: one piece of 16384 bytes and a last
  // one of 3616.
  ASSERT_EQ(io.SetSize(20000), 0);
  std::vector<uint8_t> bytes(20000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  ASSERT_EQ(io.Write(bytes.data(), 20000, 0), 0);
  ASSERT_EQ(io.CopyTo(q.c_str()), 0);  // pieces of 16384, the last shorter
  // Files are opened unshared, so this succeeds only because CopyTo has already closed its target.
  ASSERT_EQ(other.Open(q.c_str(), QonZMemVirtualFileIO::kAny), 0);
  EXPECT_EQ(other.GetSize(), 20000u);
  std::vector<uint8_t> back(20000);
  ASSERT_EQ(other.Read(back.data(), 20000, 0), 0);
  EXPECT_EQ(back, bytes);
  ASSERT_EQ(other.Close(), 0);
  // Closing twice has its own status, distinct from the one other calls return on a closed object.
  EXPECT_EQ(other.Close(), QON_VM_FILE_NOT_OPEN_CLOSE);
  EXPECT_EQ(other.Flush(), QON_VM_FILE_NOT_OPEN);
  EXPECT_EQ(other.CopyTo(q.c_str()), QON_VM_FILE_NOT_OPEN);
}

}  // namespace
