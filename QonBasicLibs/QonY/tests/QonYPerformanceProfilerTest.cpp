// Tests of QonYPerformanceProfiler: timing of named steps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/Threads.h"

namespace {

// Builds the expected report line from the section's own figures, since measured times differ from
// run to run. The average is an integer division, so the section needs at least one finished
// interval.
std::string LineOf(const char* name, const QonYPerformanceProfiler& s) {
  return std::string(name) + "\t平均=" + std::to_string(s.GetTotal() / s.GetCount()) +
         " 最小=" + std::to_string(s.GetMinimum()) + " 最大=" + std::to_string(s.GetMaximum()) +
         " (単位=μ秒：計測回数=" + std::to_string(s.GetCount()) + "回)\r\n";
}

}  // namespace

TEST(QonYPerformanceProfiler, ReportLinesOfKnownSections) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(dir.File("MVDRep10.log").c_str()), 0);

  // Whether a section measures is settled when it is built. This one stays idle although profiling
  // is turned on right after it.
  QonYPerformanceProfiler::SetEnabled(0);
  QonYPerformanceProfiler off("off section");
  QonYPerformanceProfiler::SetEnabled(1);
  {
    // WriteReport is static and finds the sections by itself. This one exists but has no interval,
    // so no report file may appear.
    QonYPerformanceProfiler unused("unused");
    EXPECT_EQ(QonYPerformanceProfiler::WriteReport(path), 0);  // nothing measured: no file
    EXPECT_NE(access(dir.File("MVDRep10.log").c_str(), F_OK), 0);
  }
  QonYPerformanceProfiler load("load step");
  QonYPerformanceProfiler decode("decode step");
  off.Start();
  EXPECT_EQ(off.Stop(), 0);  // built while profiling was off
  EXPECT_FALSE(off.IsBusy());

  load.Start();
  plat::SleepMs(2);
  int32_t first = load.Stop();
  // The sleep lasts 2000 microseconds; the lower bound leaves room for clock differences. There is
  // no upper bound, because a busy machine can sleep much longer.
  EXPECT_GE(first, 1500);
  EXPECT_EQ(load.GetCount(), 1);
  EXPECT_EQ(load.GetMinimum(), first);
  EXPECT_EQ(load.GetMaximum(), first);
  EXPECT_EQ(load.Stop(), 0);  // no open interval: nothing added
  EXPECT_EQ(load.GetCount(), 1);
  for (int i = 0; i < 3; ++i) {
    load.Start();
    // The second Start neither restarts nor nests the interval, and a single Stop closes it. Three
    // rounds therefore add 3 to the first interval, giving 4.
    load.Start();  // overlapping: ignored
    load.Stop();
  }
  EXPECT_EQ(load.GetCount(), 4);
  EXPECT_LE(load.GetMinimum(), load.GetMaximum());
  decode.Start();
  decode.Stop();

  QonZTextBuffer text;
  // The return value is the number of lines. The section built while profiling was off has no
  // interval and gets no line.
  EXPECT_EQ(QonYPerformanceProfiler::BuildReportText(&text), 2);
  std::string body = LineOf("load step", load) + LineOf("decode step", decode);
  EXPECT_EQ(text.GetText(), body);
  EXPECT_EQ(QonYPerformanceProfiler::BuildReportText(nullptr), -1);

  // The file holds a heading line followed by the same text that BuildReportText gives; the
  // heading is not counted in the result.
  ASSERT_EQ(QonYPerformanceProfiler::WriteReport(path), 2);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("MVDRep10.log")),
            "QonYPerformanceProfiler::WriteReport() : パフォーマンスプロファイル結果\r\n" + body);
  struct stat st;
  ASSERT_EQ(stat(dir.File("MVDRep10.log").c_str(), &st), 0);
  // The mask covers the permission bits of group and others, so the report is open to its owner
  // alone.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A link in the report's place is not followed.
  QonYPathSpecA linked;
  // The link's target does not exist. Following the link would create it, which the access check
  // below would notice.
  ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), dir.File("link.log").c_str()), 0);
  ASSERT_EQ(linked.SetPath(dir.File("link.log").c_str()), 0);
  EXPECT_EQ(QonYPerformanceProfiler::WriteReport(linked), -1);
  EXPECT_NE(access(dir.File("elsewhere").c_str(), F_OK), 0);
  EXPECT_EQ(QonYPerformanceProfiler::WriteReport(QonYPathSpecA()), -1);

  QonYPathSpecA def;
  ASSERT_TRUE(QonYPerformanceProfiler::DefaultReportPath(&def));
  EXPECT_EQ(std::string(def.GetFullPathText()), plat::PrivateWorkFolder() + "/MVDRep10.log");
  // The switch is shared by the whole process, so it is turned off again for the tests that
  // follow.
  QonYPerformanceProfiler::SetEnabled(0);
}

TEST(QonYPerformanceProfiler, OtherThreadsStopsStayConsistent) {
  QonYPerformanceProfiler::SetEnabled(1);
  QonYPerformanceProfiler s("shared");
  // The section was built while profiling was on and goes on measuring after this.
  QonYPerformanceProfiler::SetEnabled(0);

  // Two threads start at once: one interval; the other's Stop changes nothing.
  s.Start();
  // The inner Start finds an interval open and is ignored, and the Stop on the same thread is
  // matched with that ignored Start. Without this matching it would close the interval of the
  // first thread. The join fixes the order, so the result does not depend on scheduling.
  std::thread([&] {
    s.Start();
    EXPECT_EQ(s.Stop(), 0);
  }).join();
  EXPECT_TRUE(s.IsBusy());
  EXPECT_EQ(s.GetCount(), 0);
  s.Stop();
  EXPECT_FALSE(s.IsBusy());
  EXPECT_EQ(s.GetCount(), 1);

  // Started here, stopped on another thread: the interval still ends.
  s.Start();
  // This thread has no ignored Start of its own, so its Stop applies to the open interval.
  std::thread([&] { s.Stop(); }).join();
  EXPECT_FALSE(s.IsBusy());
  EXPECT_EQ(s.GetCount(), 2);
}

TEST(QonYPerformanceProfilerStress, ConcurrentStartsMeasureOneIntervalEach) {
  QonYPerformanceProfiler::SetEnabled(1);
  QonYPerformanceProfiler s("stress");
  QonYPerformanceProfiler::SetEnabled(0);
  // Holds the threads back until all four exist, so that their loops overlap as much as possible.
  std::atomic<int> go{0};
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      while (!go) plat::YieldThread();
      for (int i = 0; i < 2000; ++i) {
        s.Start();
        s.Stop();
      }
    });
  go = 1;
  for (auto& t : threads) t.join();
  // Every Start had its Stop: the section is idle and the ignored starts
  // are all paired, so a Stop from another thread still closes a new one.
  EXPECT_FALSE(s.IsBusy());
  int32_t count = s.GetCount();
  EXPECT_GE(count, 1);
  // Four threads with 2000 rounds each make at most 8000 intervals. Overlapping starts are
  // ignored, so the real count can be lower and differs between runs.
  EXPECT_LE(count, 8000);
  EXPECT_GE(s.GetTotal(), 0);
  // If an ignored Start had stayed unpaired, the count would not rise by exactly one here.
  s.Start();
  std::thread([&] { s.Stop(); }).join();
  EXPECT_EQ(s.GetCount(), count + 1);
}
