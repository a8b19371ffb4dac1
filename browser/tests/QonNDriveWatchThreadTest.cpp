// The drive watch thread over a table of watch slots (a stand-in tree and
// the real one): the slot index posted, the unwatched slots, the pause and
// a stop within it, bursts, priorities, and, in the stress suite, many
// cycles of start, stop and rebuild while folders come and go.
#include "browser/QonNDriveWatchThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "browser/tests/FileTreeTestScene.h"

namespace {

using namespace plat;
using plat_test::Pump;
using qon_test::TreeScene;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A tree of bare slots: some open on folders of the test, some unwatched.
class SlotTree : public QonNFileTreeBase {
public:
  std::vector<QonNWatchSlot> slots;
  std::vector<std::unique_ptr<FolderWatch>> watches;
  std::vector<int32_t> posted;
  int32_t GetWatchCount() override { return int32_t(slots.size()); }
  const QonNWatchSlot* GetWatchHandles() override { return slots.data(); }
  void Add(const std::string& folder) {
    if (folder.empty()) {
      slots.push_back({QonNWatchSlot::kUnwatched, nullptr});
      return;
    }
    auto w = std::make_unique<FolderWatch>();
    ASSERT_TRUE(w->Open(folder, kChangeFolderNames));
    slots.push_back({QonNWatchSlot::kOpen, w.get()});
    watches.push_back(std::move(w));
  }

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == QonNNotifyMessage() && w == kQonNNotifyChanged) posted.push_back(int32_t(l));
    return QonNFileTreeBase::WindowProc(m, w, l);
  }
};

struct SlotScene {
  plat_test::DialogScope scope;
  qon_test::TempFolder temp;
  SlotTree tree;
  QonNDriveWatchThread thread;
  SlotScene() { EXPECT_TRUE(tree.Create(0, "slots", kWsPopup, Rect{0, 0, 10, 10}, {})); }
  ~SlotScene() {
    thread.StopRun();
    tree.DestroyWindow();
  }
  void Begin() {
    thread.SetTree(&tree);
    ASSERT_TRUE(thread.BeginRun());
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (!thread.IsReady() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool PumpUntil(size_t count, int32_t limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (tree.posted.size() < count) {
      if (Clock::now() > end) return false;
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST(QonNDriveWatchThread, TheSlotIndexIsPostedNotThePlaceInTheWaitList) {
  SlotScene s;
  const std::string c = s.temp.File("c");
  fs::create_directory(c);
  s.tree.Add("");
  s.tree.Add("");
  s.tree.Add(c);
  s.Begin();
  fs::create_directory(c + "/new");
  ASSERT_TRUE(s.PumpUntil(1, 2000));
  EXPECT_EQ(s.tree.posted, (std::vector<int32_t>{2}));
}

TEST(QonNDriveWatchThread, AStopDuringThePauseEndsTheRunAtOnce) {
  SlotScene s;
  const std::string c = s.temp.File("c");
  fs::create_directory(c);
  s.tree.Add(c);
  s.thread.SetPauseRoundMs(100);  // a pause of 500 ms
  s.Begin();
  fs::create_directory(c + "/new");
  ASSERT_TRUE(s.PumpUntil(1, 2000));
  const auto start = Clock::now();
  s.thread.StopRun();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(took, 100);
  EXPECT_FALSE(s.thread.InRun());
  EXPECT_EQ(s.thread.RunCount(), 1);
}

TEST(QonNDriveWatchThread, ABurstShorterThanThePauseGivesAtMostTwoMessages) {
  SlotScene s;
  const std::string c = s.temp.File("c");
  fs::create_directory(c);
  s.tree.Add(c);
  s.thread.SetPauseRoundMs(40);  // a pause of 200 ms
  s.Begin();
  for (int i = 0; i < 8; ++i) {
    fs::create_directory(c + "/d" + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  ASSERT_TRUE(s.PumpUntil(1, 2000));
  s.PumpUntil(3, 300);
  EXPECT_GE(s.tree.posted.size(), 1u);
  EXPECT_LE(s.tree.posted.size(), 2u);
}

TEST(QonNDriveWatchThread, WithNothingWatchableTheRunWaitsForItsStop) {
  SlotScene s;
  s.tree.Add("");
  s.Begin();
  EXPECT_TRUE(s.thread.InRun());
  s.thread.StopRun();
  EXPECT_FALSE(s.thread.InRun());
  EXPECT_TRUE(s.tree.posted.empty());
}

// CPU seconds of the whole process so far.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What the child below checks, as bits of its exit code: the run was not
// taken back (1) or not in time (2), the idle thread spun (4).
int WatchWithoutDescriptors() {
  // The same steps once while descriptors are left: the undefined-behaviour
  // sanitizer checks an object's dynamic type by reading its memory through
  // a pipe the first time it meets that type, which a process without
  // descriptors cannot make (it then reports an invalid type that is not);
  // met here, the types are known to the checks below. Without the
  // sanitizer this costs one short run.
  {
    QonNDriveWatchThread warm;
    warm.BeginRun();
    warm.StopRun();
  }
  rlimit low{64, 64};
  setrlimit(RLIMIT_NOFILE, &low);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
  int code = 0;
  QonNDriveWatchThread thread;
  thread.BeginRun();
  const auto start = Clock::now();
  const bool stopped = thread.StopRun();
  if (!stopped || thread.InRun()) code |= 1;
  if (Clock::now() - start > QonNDriveWatchThread::kStopLimit + std::chrono::milliseconds(500)) code |= 2;
  thread.BeginRun();
  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (ProcessCpuSeconds() - before > 0.2) code |= 4;
  thread.StopRun();
  return code;
}

// A process out of descriptors makes the thread's events without any: its
// run is then taken back, never waited for without end, and the idle
// thread does not spin (in a child process, whose descriptors run out).
TEST(QonNDriveWatchThread, WithoutDescriptorsTheThreadNeitherSpinsNorHoldsItsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(WatchWithoutDescriptors()), ::testing::ExitedWithCode(0), "");
}

struct IndexTree : QonNFileTree2 {
  std::vector<int32_t> changed;
  void OnDriveChanged(int32_t index) override {
    changed.push_back(index);
    QonNFileTree2::OnDriveChanged(index);
  }
};

TEST(QonNDriveWatchThread, TheTreeWatchesTheDesktopAndTheCurrentMountNotACollapsedOne) {
  TreeScene<IndexTree> s;
  const int32_t n = s.tree.GetWatchCount();
  ASSERT_EQ(n, int32_t(s.tree.DriveRoots().size()) + 1);
  const QonNWatchSlot* slots = s.tree.GetWatchHandles();
  EXPECT_TRUE(slots[n - 1].Waitable()) << "the desktop";
  const auto& roots = s.tree.DriveRoots();
  const size_t data = size_t(std::find(roots.begin(), roots.end(), s.fixture.data) - roots.begin());
  const size_t usb = size_t(std::find(roots.begin(), roots.end(), s.fixture.usb) - roots.begin());
  ASSERT_LT(data, roots.size());
  ASSERT_LT(usb, roots.size());
  EXPECT_EQ(slots[data].state, QonNWatchSlot::kUnwatched) << "collapsed fixed mount";
  EXPECT_EQ(slots[usb].state, QonNWatchSlot::kUnwatched) << "removable mount away from the current folder";

  // A change on the collapsed mount shows nothing; one on the desktop (the
  // last slot) reaches the desktop item.
  fs::create_directory(s.fixture.data + "/quiet");
  s.PumpFor(60);
  fs::create_directory(s.fixture.desktop + "/Gamma");
  ASSERT_TRUE(s.PumpUntil([&] { return s.Child(s.tree.RootItem(), "Gamma") != 0; }));
  EXPECT_EQ(s.tree.changed, (std::vector<int32_t>{n - 1})) << "only the desktop's slot, the last";
  EXPECT_EQ(s.Child(s.Mount("data"), "quiet"), TreeItem(0));

  // The current folder on the removable mount: it is watched; moving away ends that.
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.usb + "/DCIM", true));
  EXPECT_TRUE(s.tree.GetWatchHandles()[usb].Waitable());
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.desktop + "/Alpha", true));
  EXPECT_FALSE(s.tree.GetWatchHandles()[usb].Waitable());
}

TEST(QonNDriveWatchThread, StopWithoutTheThreadStillEndsARunBeforeClosingAndRefusedWatchesStayUnwatched) {
  TreeScene<> s;
  ASSERT_TRUE(s.tree.WatchThread().InRun());
  s.tree.StopDriveWatch(false);
  EXPECT_FALSE(s.tree.WatchThread().InRun());
  for (int32_t i = 0; i < s.tree.GetWatchCount(); ++i) EXPECT_EQ(s.tree.GetWatchHandles()[i].state, QonNWatchSlot::kClosed);

  // A desktop folder the kernel will not watch leaves its slot unwatched.
  fs::remove_all(s.fixture.desktop);
  s.tree.StartDriveWatch("");
  const int32_t n = s.tree.GetWatchCount();
  EXPECT_EQ(s.tree.GetWatchHandles()[n - 1].state, QonNWatchSlot::kUnwatched);
  EXPECT_TRUE(s.tree.WatchThread().InRun());
}

TEST(QonNDriveWatchThread, PriorityRequestsSetTheThreadsPriority) {
  TreeScene<> s;
  for (int32_t data : {1, 0, 1}) {
    s.tree.SendMessage(QonNNotifyMessage(), 32, LParam(data));
    const int32_t want = data ? 0 : -1;
    EXPECT_EQ(s.tree.WatchThread().GetPriority(), want);
    // Applied by the waiting thread itself.
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (s.tree.WatchThread().AppliedPriority() != want && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(s.tree.WatchThread().AppliedPriority(), want);
  }
}

TEST(QonNDriveWatchThreadStress, StartStopAndRebuildWhileFoldersComeAndGo) {
  TreeScene<> s;
  s.tree.Control().Expand(s.Mount("data"), kTveExpand);
  std::atomic<bool> done{false};
  std::thread churn([&] {
    int i = 0;
    while (!done.load()) {
      const std::string d = s.fixture.data + "/churn" + std::to_string(i++ % 4);
      std::error_code ec;
      fs::create_directory(d, ec);
      fs::remove(d, ec);
    }
  });
  for (int cycle = 0; cycle < 1000; ++cycle) {
    switch (cycle % 3) {
      case 0: s.tree.StartDriveWatch(""); break;
      case 1: s.tree.StopDriveWatch(cycle % 2 == 0); break;
      default:
        s.tree.RebuildDriveList();
        s.tree.StartDriveWatch("");
        break;
    }
    if (cycle % 50 == 0) Pump();
  }
  done.store(true);
  churn.join();
  s.tree.StopDriveWatch(true);
  EXPECT_FALSE(s.tree.WatchThread().InRun());
  Pump();
}

}  // namespace
