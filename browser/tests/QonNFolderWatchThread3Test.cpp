// The folder watch thread on a temporary folder: one notice per burst,
// stops in the quiet time and while waiting, the longer quiet time while a
// preview loop runs. The burst is checked against inotifywait's own count.
#include "browser/QonNFolderWatchThread3.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "browser/tests/BrowserTestWorkers.h"
#include "platform/tests/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using qon_test::FakeOwnerWindow;

plat::FolderWatch* GetWatch(void* argument) { return static_cast<plat::FolderWatch*>(argument); }

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class QonNFolderWatchThread3 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(watch_.Open(dir_.Path(), plat::kChangeAll));
    thread_.SetOwner(owner_.Handle());
    thread_.SetHandleGetter(&GetWatch, &watch_);
  }
  void TearDown() override {
    QonNPreviewLoopCount().store(0);
    thread_.RequestStop();
    thread_.WaitForIdle(true);
    thread_.EndThread();
    watch_.Close();
  }
  // Until a pass has begun (it waits or is quiet).
  bool WaitBusy(int32_t ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (thread_.WaitForIdle(false)) {
      if (Clock::now() > end) return false;
      plat::SleepMs(1);
    }
    return true;
  }
  // Until the pass is idle.
  bool WaitIdle(int32_t ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!thread_.WaitForIdle(false)) {
      if (Clock::now() > end) return false;
      plat::SleepMs(1);
    }
    return true;
  }

  qon_test::TempFolder dir_;
  plat::FolderWatch watch_;
  FakeOwnerWindow owner_;
  ::QonNFolderWatchThread3 thread_;
};

TEST_F(QonNFolderWatchThread3, BurstOfFiveHundredFilesGivesBoundedNotices) {
  // inotifywait counts what the kernel reported for the same burst.
  // Its files live beside the watched folder, in a folder of their own.
  qon_test::TempFolder side;
  ASSERT_TRUE(side.Ok());
  const std::string events = side.File("events.txt"), err = side.File("err.txt"), pidFile = side.File("pid.txt");
  const bool haveInotifywait =
      std::system(("command -v inotifywait >/dev/null && (inotifywait -m -e create --format %f " + dir_.Path() +
                   " >" + events + " 2>" + err + " & echo $! >" + pidFile + ")")
                      .c_str()) == 0;
  // Ended on every way out of the test.
  struct Watcher {
    std::string pidFile;
    void Stop() {
      std::ifstream pidIn(pidFile);
      int pid = 0;
      if (pidIn >> pid && pid > 0) kill(pid, SIGTERM);
      pidFile.clear();
    }
    ~Watcher() {
      if (!pidFile.empty()) Stop();
    }
  } inotify{haveInotifywait ? pidFile : std::string()};
  if (haveInotifywait) {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(err);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("established") != std::string::npos) break;
      plat::SleepMs(1);
    }
  }
  thread_.SetQuietRoundMs(10);  // a quiet time of 200 ms
  thread_.WakeUp();
  const auto t0 = Clock::now();
  for (int i = 0; i < 500; ++i) {
    Touch(dir_.File("f" + std::to_string(i) + ".jpg"));
    if (i % 10 == 9) plat::SleepMs(10);
    owner_.Pump();
  }
  const int64_t burstMs = MsSince(t0);
  plat::SleepMs(450);  // the last quiet time ends and reports the tail
  owner_.Pump();
  const size_t notices = owner_.Count(kQonNNotifyChanged);
  EXPECT_GE(notices, 2u);
  // One at the start, one per quiet time of the burst and the tail's; one
  // more for the rounds' own slack on a slow (instrumented) build.
  EXPECT_LE(notices, size_t(3 + burstMs / 200)) << "burst of " << burstMs << " ms";
  for (auto& g : owner_.got) EXPECT_EQ(g, std::make_pair(7u, plat::LParam(0)));
  if (haveInotifywait) {
    inotify.Stop();
    std::ifstream in(events);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 500) << "inotifywait saw the whole burst";
  }
}

// The image information's lock file coming and going (whoever opens the
// folder's information makes and removes it) gives no notice; a file of the
// folder written after it does.
TEST_F(QonNFolderWatchThread3, TheImageInformationLockAloneGivesNoNotice) {
  thread_.SetQuietRoundMs(5);
  thread_.WakeUp();
  ASSERT_TRUE(WaitBusy(1000));
  for (int i = 0; i < 3; ++i) {
    Touch(dir_.File("$ImgInfo.lck"));
    std::remove(dir_.File("$ImgInfo.lck").c_str());
    plat::SleepMs(20);
  }
  EXPECT_FALSE(owner_.Wait(1, 300)) << "a notice for the lock file";
  Touch(dir_.File("a.jpg"));
  EXPECT_TRUE(owner_.Wait(1, 2000));
}

TEST_F(QonNFolderWatchThread3, StopInTheQuietTimeEndsTheOneHundredMsRound) {
  thread_.WakeUp();
  plat::SleepMs(5);
  Touch(dir_.File("a.jpg"));
  ASSERT_TRUE(owner_.Wait(1, 2000));
  plat::SleepMs(30);  // inside the 2 s quiet time
  const auto t0 = Clock::now();
  thread_.RequestStop();
  ASSERT_TRUE(WaitIdle(1000));
  EXPECT_LT(MsSince(t0), 100 + 150) << "one round and scheduling slack";
  EXPECT_EQ(thread_.GetRearmCount(), 0) << "no re-arm after a stop";
  EXPECT_FALSE(thread_.StopRequested()) << "the pass clears the flag";
  owner_.Pump();
  EXPECT_EQ(owner_.got.size(), 1u);
}

TEST_F(QonNFolderWatchThread3, StopWhileWaitingEndsAtOnceWithoutANotice) {
  thread_.WakeUp();
  ASSERT_TRUE(WaitBusy(2000)) << "the pass waits";
  plat::SleepMs(10);
  const auto t0 = Clock::now();
  thread_.RequestStop();
  ASSERT_TRUE(WaitIdle(1000));
  EXPECT_LT(MsSince(t0), 50);
  owner_.Pump();
  EXPECT_TRUE(owner_.got.empty());
  // The next pass works again.
  thread_.WakeUp();
  ASSERT_TRUE(WaitBusy(2000));
  Touch(dir_.File("b.jpg"));
  EXPECT_TRUE(owner_.Wait(1, 2000));
}

TEST_F(QonNFolderWatchThread3, QuietTimeIsFiveTimesLongerWhileAPreviewLoopRuns) {
  thread_.SetQuietRoundMs(10);
  for (int32_t loops : {0, 1}) {
    SCOPED_TRACE(loops);
    QonNPreviewLoopCount().store(loops);
    owner_.got.clear();
    thread_.WakeUp();
    plat::SleepMs(5);
    Touch(dir_.File("c.jpg"));
    ASSERT_TRUE(owner_.Wait(1, 2000));
    const auto t0 = Clock::now();
    // Changes go on; the second notice waits for the end of the quiet time.
    while (owner_.got.size() < 2 && MsSince(t0) < 3000) {
      Touch(dir_.File("c.jpg"));
      owner_.Wait(2, 20);
    }
    ASSERT_EQ(owner_.got.size(), 2u);
    const int64_t gap = MsSince(t0);
    // Measured from when the owner saw the first notice, a little after
    // the quiet time began.
    if (loops == 0) {
      EXPECT_GE(gap, 120);
      EXPECT_LT(gap, 800);
    } else {
      EXPECT_GE(gap, 850);
      EXPECT_LT(gap, 2000);
    }
    thread_.RequestStop();
    ASSERT_TRUE(WaitIdle(1000));
  }
}

TEST_F(QonNFolderWatchThread3, NullOrClosedWatchEndsThePassWithoutNotices) {
  thread_.SetHandleGetter(nullptr, nullptr);
  thread_.WakeUp();
  plat::SleepMs(5);
  EXPECT_TRUE(WaitIdle(500));
  plat::FolderWatch closed;
  thread_.SetHandleGetter(&GetWatch, &closed);
  thread_.WakeUp();
  plat::SleepMs(5);
  EXPECT_TRUE(WaitIdle(500));
  owner_.Pump();
  EXPECT_TRUE(owner_.got.empty());
}

}  // namespace
