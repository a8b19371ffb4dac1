// A watch thread waiting on a folder watch beside its stop event, stopped
// while files change and in-process notices arrive. Named for the
// thread-sanitizer run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/FolderWatch.h"
#include "platform/tests/TempFolder.h"

namespace {

using namespace plat;

TEST(FolderWatchStress, WatchThreadStoppedWhileEventsArrive) {
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::atomic<bool> writing{true};
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; writing.load(); ++i) {
      const std::string f = tmp.File("f" + std::to_string(i % 8));
      std::ofstream(f) << i;
      if (i % 3 == 0) unlink(f.c_str());
      if (i % 5 == 0) NotifyFolderChanged(tmp.Path(), "n");
      written.fetch_add(1);
    }
  });
  int notices = 0;
  for (int round = 0; round < 30; ++round) {
    FolderWatch watch;
    ASSERT_TRUE(watch.Open(tmp.Path(), kChangeAll));
    Event stop;
    std::atomic<bool> stopFlag{false};
    std::atomic<int> seen{0};
    std::thread watcher([&] {
      for (;;) {
        int r = WaitForAny({&watch, &stop}, -1);
        if (r != 0 || stopFlag.load()) break;
        seen.fetch_add(static_cast<int>(watch.TakeChanges().size()));
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));  // a quiet time
        watch.Rearm();
      }
    });
    // Let events arrive, then stop the watch run as its owner does.
    const int before = written.load();
    while (written.load() < before + 20) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    stopFlag.store(true);
    stop.Set();
    watcher.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    notices += seen.load();
    watch.Close();  // only once no thread waits on it
  }
  writing.store(false);
  writer.join();
  EXPECT_GT(notices, 0);
}

}  // namespace
