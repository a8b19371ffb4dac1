// The file list's folder watch started and stopped in quick turns: a stop
// right after a start (whose wake the thread has not yet taken) must never
// wait for a pass that waits for changes, and no stop request may be left
// over to end the next watch at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "browser/tests/FileListWindowScene.h"
#include "platform/tests/TempFolder.h"

namespace {

TEST(QonNFileListWatch, QuickStartsAndStopsNeverHangAndLeaveNoStopBehind) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  qon_test::FileListScene s(dir.Path(), 400, 300);
  s.list.WatchThread().SetQuietRoundMs(1);
  // A hang would stall the whole run: end the program with a message instead.
  struct Watchdog {
    std::atomic<bool> done{false};
    std::thread thread{[this] {
      for (int i = 0; i < 600 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done.load()) {
        std::fprintf(stderr, "the folder watch's stop waited for a pass that never ends\n");
        _exit(3);
      }
    }};
    ~Watchdog() {
      done.store(true);
      thread.join();
    }
  };
  {
    Watchdog watchdog;
    for (int i = 0; i < 2000; ++i) {
      s.list.StartFolderWatch();
      s.list.StopFolderWatch(true);
      ASSERT_FALSE(s.list.WatchThread().StopRequested()) << "round " << i;
    }
  }
  // The last start's pass still watches: a change reaches the list's thread.
  s.list.StartFolderWatch();
  const int32_t before = s.list.WatchThread().GetRearmCount();
  for (int i = 0; i < 200 && s.list.WatchThread().GetRearmCount() == before; ++i) {
    std::FILE* f = std::fopen(dir.File("new.jpg").c_str(), "ab");
    if (f) std::fclose(f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(s.list.WatchThread().GetRearmCount(), before);
  s.list.StopFolderWatch(true);
}

}  // namespace
