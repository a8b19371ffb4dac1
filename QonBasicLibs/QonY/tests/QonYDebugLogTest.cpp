// Tests of QonYDebugLog: the process-wide trace of the program and its
// exception guard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/QonY/QonYStopwatch.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "platform/MessageBox.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// An unmapped low address, read through a volatile so the optimiser cannot
// see (and warn about) the deliberate bad store.
volatile int* UnmappedAddress() {
  // 64 is hex 40, the value that the SIGSEGV pattern below expects as ExceptionAddress. Changing
  // it means changing that pattern too.
  volatile uintptr_t address = 64;
  return reinterpret_cast<volatile int*>(address);
}

// Splits at CR LF pairs and drops whatever follows the last pair: "a\r\nb" gives just "a". A log
// whose final line lacks its line end therefore comes out one line short and fails the size
// checks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0, crlf;
  while ((crlf = text.find("\r\n", start)) != std::string::npos) {
    out.push_back(text.substr(start, crlf - start));
    start = crlf + 2;
  }
  return out;
}

QonYPathSpecA PathOf(const std::string& text) {
  QonYPathSpecA p;
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns a path.
  EXPECT_EQ(p.SetPath(text.c_str()), 0);
  return p;
}

// The ways a child can end: a bad read under the guard, a fatal exception raised on purpose, a
// standard exception, a thrown value that has no message, and a bad store on a thread without a
// guard.
enum class Fault { Segv, Fpe, CppException, UnknownThrow, WorkerSegv };

// Set in the forked child alone, so the test process keeps -1, with which the handler writes
// nothing.
int g_boxFd = -1;
// Stands in for the message box: the text goes to a file that the parent can read, and the answer
// passed in is returned at once, so no test waits for a click.
int32_t BoxToFile(const char* text, const char*, plat::MessageIcon, int32_t answer) {
  if (g_boxFd >= 0) (void)!write(g_boxFd, text, strlen(text));
  return answer;
}

// Runs a child that traces `traces` lines and then takes the fault; the
// child's exit code.
int RunChild(const std::string& logPath, const char* head, int traces, Fault fault, bool quiet,
             const std::string& boxFile = "") {
  // The faults end the whole process, so they run in a forked child and the test sees the exit
  // status and the files left behind.
  pid_t pid = fork();
  if (pid == 0) {
    QonYDebugLog& log = QonYDebugLog::Instance();
    QonYPathSpecA p;
    p.SetPath(logPath.c_str());
    log.Open(1024, &p, head);
    log.SetQuiet(quiet);
    if (!boxFile.empty()) {
      // Opening truncates the file, so an empty file after a run means that this child showed no
      // box, whatever an earlier run left there.
      g_boxFd = open(boxFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      plat::SetMessageBoxHandler(BoxToFile);
    }
    for (int i = 0; i < traces; ++i) log.Trace(("T" + std::to_string(i)).c_str(), " Enterd.", "src.cpp", i);
    switch (fault) {
      case Fault::Segv:
        log.RunGuarded("Main::Run", "main.cpp", 7, 0, [] { return *UnmappedAddress(); });
        break;
      case Fault::Fpe:
        log.TraceText("inconsistent", "x.cpp", 1);
        RaiseFatalException();
      case Fault::CppException:
        log.RunGuardedVoid("Main::Run", "main.cpp", 7, [] { throw std::runtime_error("boom"); });
        break;
      case Fault::UnknownThrow:
        log.RunGuardedVoid("Main::Run", "main.cpp", 7, [] { throw 5; });
        break;
      // The store happens on a second thread outside RunGuarded. No "Entered" line is traced,
      // which is why the first test expects one more of the numbered traces for this case.
      case Fault::WorkerSegv: {
        std::thread t([] { *UnmappedAddress() = 1; });
        t.join();
        break;
      }
    }
    // Reached when the fault did not end the child. Exit code 0 then differs from the expected
    // 255, and _exit keeps the child from running the test program's own exit handlers.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is moved out of the range of exit codes: signal 11 gives 1011, which cannot
  // be mistaken for an exit code of 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

}  // namespace

TEST(QonYDebugLog, ChildFaultsWriteTheLastEntriesOldestFirstAndExit255) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    Fault fault;
    const char* lastMessage;  // a pattern the fault's own line matches
    const char* before;       // the newest trace before it
  } cases[] = {
      {Fault::Segv,
       "Signal=SIGSEGV ExceptionCode=0000000b ExceptionFlags=0000000[12] ExceptionAddress=0000000000000040 "
       "RAX=[0-9a-f]{16} .* RIP=[0-9a-f]{16} EFLAGS=[0-9a-f]{8}",
       "Main::Run Entered(Logger)."},
      {Fault::Fpe, "Signal=SIGFPE ExceptionCode=00000008 .*RIP=.*", "inconsistent"},
      {Fault::CppException, "Exception=C\\+\\+ What=boom", "Main::Run Entered(Logger)."},
      {Fault::UnknownThrow, "Exception=C\\+\\+ What=\\(unknown\\)", "Main::Run Entered(Logger)."},
      {Fault::WorkerSegv, "Signal=SIGSEGV .*", "T1499 Enterd."},
  };
  for (const Case& c : cases) {
    std::string log = dir.File("MVDErr10.log");
    // Removes the log of the previous case, so that the lines read below can come from this child
    // alone.
    unlink(log.c_str());
    ASSERT_EQ(RunChild(log, "Product Version 1.0.0.1", 1500, c.fault, true), 255) << c.lastMessage;
    std::vector<std::string> lines = Lines(qon_test::ReadFileText(log));
    // Four head lines are followed by one line for each of the 1024 ring slots. The 1500 traces
    // overfill the ring, so no slot is empty.
    ASSERT_EQ(lines.size(), 4u + 1024u) << c.lastMessage;
    EXPECT_EQ(lines[0], "Product Version 1.0.0.1");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"))) << lines[1];
    EXPECT_EQ(lines[2], "Error Log ...");
    EXPECT_EQ(lines[3], "TIME          TID     LineNo FileName(Message)");
    // The fault took the oldest slot: the ring shows the newest 1022 or 1023
    // traces in order, then the fault line.
    const std::regex entry(R"( {0,4}\d+\.\d{6} [0-9a-f]{8} +(\d+) ([^(]*)\((.*)\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines.back(), m, entry)) << lines.back();
    // In the entry pattern group 1 is the line number, group 2 the file and group 3 the message.
    // The fault's own entry names the logger's source, not the guarded method's, so this number is
    // tied to that source.
    EXPECT_EQ(m[1], "96");
    EXPECT_EQ(m[2], "QonBasicLibs\\QonY\\QonYDebugLog");
    EXPECT_TRUE(std::regex_match(m[3].str(), std::regex(c.lastMessage))) << m[3];
    std::string before = lines[lines.size() - 2];
    ASSERT_TRUE(std::regex_match(before, m, entry)) << before;
    EXPECT_EQ(m[3], c.before);
    // The fault line takes one of the 1024 slots and the "Entered" or "inconsistent" trace
    // another, which leaves 1022 numbered traces: 1500 - 1022 = 478. The worker case has no such
    // extra trace, so 1023 are left and the first is 477.
    int first = c.fault == Fault::WorkerSegv ? 477 : 478;
    ASSERT_TRUE(std::regex_match(lines[4], m, entry));
    EXPECT_EQ(m[3], "T" + std::to_string(first) + " Enterd.");
    EXPECT_EQ(m[2], "src.cpp");
    EXPECT_EQ(m[1], std::to_string(first));
    // Slot lines start at index 4 with trace number first, so T1499 stands at 4 + 1499 - 478 =
    // 1025, followed by the extra trace and the fault line at 1027.
    ASSERT_TRUE(std::regex_match(lines[4 + 1499 - first], m, entry));
    EXPECT_EQ(m[3], "T1499 Enterd.");
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    // No permission bit may be set for group or others, as the log holds addresses and register
    // values of the process.
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
}

TEST(QonYDebugLog, ShowingTheLogOrTheMessage) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string opener = dir.File("bin/xdg-open");
  ASSERT_EQ(mkdir(dir.File("bin").c_str(), 0700), 0);
  // The fake opener writes its first argument to a file, which shows what it was asked to open. It
  // needs nothing but the shell's own printf, since PATH is about to hold this folder alone.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << dir.File("opened") << "'\n";
  chmod(opener.c_str(), 0700);
  std::string log = dir.File("MVDErr10.log");
  setenv("PATH", dir.File("bin").c_str(), 1);
  unsetenv("VISUAL");
  ASSERT_EQ(RunChild(log, "", 3, Fault::Fpe, false, dir.File("box")), 255);
  std::string opened;
  // RunChild waits for the child, not for a program the child started, so the file may appear
  // later. The loop gives it up to 200 times 10 ms, about two seconds.
  for (int i = 0; i < 200 && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = qon_test::ReadFileText(dir.File("opened"));
  }
  EXPECT_EQ(opened, log);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("box")), "");
  // With an empty head text the log begins with the built-in apology. The box version checked
  // further down has the same words broken over two lines.
  EXPECT_EQ(Lines(qon_test::ReadFileText(log))[0],
            "回復不可能なエラーが発生しました。プログラムを終了します。ご迷惑をおかけして申し訳ありません。");

  // Without an editor the owner thread shows the message after a C++
  // exception; never from the signal handler, where only async-signal-safe
  // calls may run.
  setenv("PATH", dir.File("nothing").c_str(), 1);
  ASSERT_EQ(RunChild(log, "Head text", 3, Fault::Fpe, false, dir.File("box")), 255);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("box")), "");
  ASSERT_EQ(RunChild(log, "Head text", 3, Fault::CppException, false, dir.File("box")), 255);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("box")), "Head text");
  ASSERT_EQ(RunChild(log, "", 3, Fault::UnknownThrow, false, dir.File("box")), 255);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("box")),
            "回復不可能なエラーが発生しました。プログラムを終了します。\nご迷惑をおかけして申し訳ありません。");
  // Without the desktop opener, the editor named by $VISUAL.
  unlink(dir.File("opened").c_str());
  setenv("VISUAL", opener.c_str(), 1);
  ASSERT_EQ(RunChild(log, "Head text", 3, Fault::Fpe, false, dir.File("box")), 255);
  unsetenv("VISUAL");
  // Without clearing, the loop would end at once on the path found by the first run and prove
  // nothing about the editor.
  opened.clear();
  for (int i = 0; i < 200 && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = qon_test::ReadFileText(dir.File("opened"));
  }
  EXPECT_EQ(opened, log);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("box")), "");
  // Quiet: neither.
  ASSERT_EQ(RunChild(log, "Head text", 3, Fault::Fpe, true, dir.File("box")), 255);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("box")), "");
}

TEST(QonYDebugLog, EntriesAndFrozenTrace) {
  QonYDebugLog log;
  QonYDebugLogEntry e;
  // Two and a half seconds after the log's start, so the time column must show 2.500000, padded to
  // 12 characters. The thread number is eight hex digits and the line number is padded to six.
  e.timeStamp = log.GetStartCounter() + QonYCounterFrequency() * 5 / 2;
  e.threadId = 0xbeef;
  e.line = 42;
  e.message.Assign("Msg");
  e.file.Assign("f.cpp");
  QonZStringEx2 s;
  log.FormatEntry(e, &s);
  EXPECT_STREQ(s.GetString(), "    2.500000 0000beef     42 f.cpp(Msg)");

  log.Trace("ignored", nullptr, nullptr, 1);  // no ring yet
  EXPECT_EQ(log.GetRingSize(), 0);
  EXPECT_EQ(log.Open(4, nullptr, "H"), 0);
  // Without a path the ring still records; there is just no file name for a log.
  EXPECT_FALSE(log.GetLogPath().IsValid());
  log.Trace("a", nullptr, nullptr, 1);
  log.Trace("b", " Exit.", "g.cpp", 2);
  EXPECT_STREQ(log.GetEntry(0)->message.GetText(), "a");
  EXPECT_STREQ(log.GetEntry(0)->file.GetText(), "");
  EXPECT_STREQ(log.GetEntry(1)->message.GetText(), "b Exit.");
  for (int i = 0; i < 5; ++i) log.Trace("c", nullptr, nullptr, 3);
  EXPECT_EQ(log.GetWriteIndex(), 3);  // 7 traces in 4 slots: wrapped

  // A ring of 0 turns tracing off.
  EXPECT_EQ(log.Open(0, nullptr, nullptr), -1);
  EXPECT_EQ(log.GetRingSize(), 0);

  // Before any trace the log holds the head lines only.
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  QonYPathSpecA p = PathOf(dir.File("e.log"));
  // Opening again gives a fresh ring after the failed Open above, so the entries traced earlier
  // must not show up in the file.
  ASSERT_EQ(log.Open(8, &p, "Head"), 0);
  int fd = open(dir.File("e.log").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_TRUE(log.WriteErrorLog(fd));
  close(fd);
  std::vector<std::string> lines = Lines(qon_test::ReadFileText(dir.File("e.log")));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Head");

  // A recorded exception freezes the trace: no thread changes the ring,
  // guarded methods give their failure value without running.
  log.Trace("before", nullptr, nullptr, 1);
  EXPECT_EQ(log.RecordCppException("x"), 1);
  EXPECT_TRUE(log.IsFrozen());
  int32_t index = log.GetWriteIndex();
  // The thread is joined before the index is read, so an unchanged index means that the trace was
  // refused and not that it had yet to run.
  std::thread([&] { log.Trace("other", nullptr, nullptr, 1); }).join();
  EXPECT_EQ(log.GetWriteIndex(), index);
  bool ran = false;
  // The value -7 can come from the failure argument alone, as the lambda would return 1. The flag
  // shows besides that the lambda was never entered.
  EXPECT_EQ(log.RunGuarded("G", "g.cpp", 1, -7, [&] {
    ran = true;
    return 1;
  }), -7);
  EXPECT_FALSE(ran);
}

TEST(QonYDebugLog, DefaultPathIsInThePrivateFolder) {
  QonYPathSpecA p;
  ASSERT_TRUE(QonYDebugLog::DefaultErrorLogPath(&p));
  std::string text = p.GetFullPathText();
  EXPECT_EQ(text, plat::PrivateWorkFolder() + "/MVDErr10.log");
}
