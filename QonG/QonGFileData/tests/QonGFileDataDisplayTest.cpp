// The record fields that the render thread and the user-interface thread
// share: a pending mark set on one thread while another reads the mark and
// the flags.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "QonG/QonGFileData/QonGFileData.h"

namespace {

TEST(QonGFileDataDisplay, StressSharedFieldsAcrossThreads) {
  QonGFileData record;
  std::atomic<bool> done{false};
  int32_t seen = 0;
  std::thread reader([&] {
    while (!done.load()) {
      if (record.HasPendingUserMark) seen += record.PendingUserMark >= 0 ? 1 : 0;
      seen += record.ParamModified + record.ImageInfoFailed;
    }
  });
  for (int32_t i = 1; i <= 20000; ++i) {
    record.SetUserMark(i % 6);
    record.ParamModified = static_cast<uint8_t>(i & 1);
    record.ImageInfoFailed = static_cast<uint8_t>((i >> 1) & 1);
  }
  done = true;
  reader.join();
  EXPECT_EQ(record.HasPendingUserMark, 1);
  EXPECT_EQ(record.PendingUserMark, 20000 % 6);
  EXPECT_GE(seen, 0);
}

}  // namespace
