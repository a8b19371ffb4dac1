// Tests of QonZDebugTextFile: the process-wide diagnostic text file
// "QonZDebugLog.txt" in the user's private work folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>
#include <vector>
#include <sstream>
#include <string>

#include "QonBasicLibs/core/QonZDebugTextFile.h"
#include "QonBasicLibs/core/tests/TempFolder.h"

namespace {

int64_t g_now = 1000;
int64_t FakeSeconds() { return g_now; }

// The file's text after its banner line.
std::string AfterBanner(const std::string& text) {
  size_t nl = text.find('\n');
  return nl == std::string::npos ? "" : text.substr(nl + 1);
}

class QonZDebugTextFileTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    QonZDebugSetFolder(dir.Path().c_str());
    QonZDebugSetClock(FakeSeconds);
    path = QonZDebugFilePath();
  }
  void TearDown() override {
    QonZDebugSetFolder(nullptr);
    QonZDebugSetClock(nullptr);
  }
  qon_test::TempFolder dir;
  std::string path;
};

}  // namespace

TEST_F(QonZDebugTextFileTest, BannerRepeatsAndFormatting) {
  EXPECT_EQ(path, dir.File("QonZDebugLog.txt"));
  QonZDebugWriteText("");  // opens with the banner only
  QonZDebugFlush();
  std::string text = qon_test::ReadFileText(path);
  EXPECT_EQ(text.rfind("--- Open Debug File ", 0), 0u);
  EXPECT_EQ(text.size(), std::string("--- Open Debug File 2024/01/01 00:00:00 ---\n").size());

  for (int i = 0; i < 3; ++i) QonZDebugWriteText("same\n");
  QonZDebugWriteText("other\n");
  QonZDebugPrintf("%s=%d;", "n", 42);
  std::string long_(40000, 'x');
  QonZDebugPrintf("%s", long_.c_str());  // cut to the formatting buffer
  QonZDebugFlush();
  EXPECT_EQ(AfterBanner(qon_test::ReadFileText(path)),
            "same\n..(x3)\nother\nn=42;" + std::string(kQonZDebugFormatBytes - 1, 'x'));
}

TEST_F(QonZDebugTextFileTest, ReopensOnlyAfterTenSeconds) {
  QonZDebugWriteText("a");
  // Moving the file aside shows where later texts go: a reopened file is
  // created afresh at the path.
  ASSERT_EQ(rename(path.c_str(), dir.File("old").c_str()), 0);
  g_now += 5;
  QonZDebugWriteText("b");
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  g_now += 6;  // 11 s after the opening
  QonZDebugWriteText("c");
  QonZDebugWriteText("d");
  QonZDebugFlush();
  EXPECT_EQ(AfterBanner(qon_test::ReadFileText(dir.File("old"))), "abc");
  EXPECT_EQ(qon_test::ReadFileText(path), "d");
}

// Threads writing while the file is reopened every few texts: every line
// arrives once (and, under the thread sanitizer, no access races).
std::atomic<int64_t> g_ticks{0};
int64_t TickingSeconds() { return g_ticks.fetch_add(1) / 16; }

TEST_F(QonZDebugTextFileTest, ThreadsWriteWhileItReopens) {
  QonZDebugSetClock(TickingSeconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) QonZDebugWriteText(("t" + std::to_string(t) + "-" + std::to_string(i) + "\n").c_str());
    });
  for (auto& th : threads) th.join();
  QonZDebugFlush();
  std::istringstream lines(AfterBanner(qon_test::ReadFileText(path)));
  std::set<std::string> seen;
  for (std::string l; std::getline(lines, l);) EXPECT_TRUE(seen.insert(l).second) << l;
  EXPECT_EQ(seen.size(), 1200u);
}

TEST_F(QonZDebugTextFileTest, RefusesLinkInItsPlace) {
  ASSERT_EQ(symlink(dir.File("target").c_str(), path.c_str()), 0);
  QonZDebugWriteText("secret");
  EXPECT_EQ(access(dir.File("target").c_str(), F_OK), -1);
}
