// Tests of FaultGuard: the process's guard against synchronous faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/FaultGuard.h"
#include "platform/Threads.h"

namespace {

// An unmapped low address, read through a volatile so the optimiser cannot
// see (and warn about) the deliberate bad store.
volatile int* UnmappedAddress() {
  volatile uintptr_t address = 64;
  return reinterpret_cast<volatile int*>(address);
}

int g_pipe = -1;

// Reports the record through the pipe, then ends like the real guard.
void ReportFault(const plat::FaultRecord& r) {
  char buf[256];
  plat::FixedText t(buf, sizeof buf);
  t.Add(plat::FaultSignalName(r.signal));
  t.Add(r.hasRegisters ? " regs" : " noregs");
  t.Add(r.rip != 0 ? " rip" : " norip");
  plat::WriteFully(g_pipe, t.Text(), t.Length());
  plat::TerminateProcessNow(255);
}

// Runs body in a child with the guard installed; the exit code and what
// the handler reported.
int RunFaultingChild(void (*body)(), std::string* report) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_pipe = fds[1];
    plat::InstallFaultHandler(ReportFault);
    body();
    _exit(0);
  }
  close(fds[1]);
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// An unmapped low address (a null store would be caught by the sanitizer first).
void NullWrite() { *UnmappedAddress() = 1; }
void RaiseFpe() { raise(SIGFPE); }
int Recurse(int n) {
  volatile char pad[4096];
  pad[n % 4096] = static_cast<char>(n);
  // Not a tail call: the frame must stay until the stack runs out.
  return n > 1000000000 ? 0 : Recurse(n + 1) + pad[0];
}
void Overflow() { Recurse(0); }
// The same on a thread the platform started.
void WorkerOverflow() {
  plat::ThreadHandle worker;
  worker.Start(Overflow);
  worker.Join();
}

// A mapped file cut under its view: the copy of the lost pages fails, on
// this thread and on another.
TEST(FaultGuard, CopyFromAMappedFileThatShrankFails) {
  char templ[] = "/tmp/fault-guard-map-XXXXXX";
  const int fd = mkstemp(templ);
  ASSERT_GE(fd, 0);
  unlink(templ);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE)), size = 16 * page;
  std::vector<char> bytes(size, 'm');
  ASSERT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(view, MAP_FAILED);
  std::vector<char> out(size);
  EXPECT_TRUE(plat::CopyFromMappedFile(out.data(), view, size));
  EXPECT_EQ(out, bytes);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(2 * page)), 0);
  EXPECT_TRUE(plat::CopyFromMappedFile(out.data(), view, 2 * page));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(plat::CopyFromMappedFile(out.data(), view, size));
  bool other = true;
  std::thread([&] { other = plat::CopyFromMappedFile(out.data(), static_cast<char*>(view) + 4 * page, page); }).join();
  EXPECT_FALSE(other);
  munmap(view, size);
  close(fd);
}

}  // namespace

TEST(FaultGuard, ChildFaultsReachHandlerAndExit255) {
  struct Case {
    void (*body)();
    const char* report;
  } cases[] = {
      {NullWrite, "SIGSEGV regs rip"},
      {RaiseFpe, "SIGFPE regs rip"},
      {Overflow, "SIGSEGV regs rip"},  // only reachable on the alternate stack
      {WorkerOverflow, "SIGSEGV regs rip"},
  };
  for (const Case& c : cases) {
    std::string report;
    EXPECT_EQ(RunFaultingChild(c.body, &report), 255) << c.report;
    EXPECT_EQ(report, c.report);
  }
}

TEST(FaultGuard, FixedTextFormatsAndCuts) {
  char buf[64];
  plat::FixedText t(buf, sizeof buf);
  t.AddDecimal(2, 5);
  t.AddChar('.');
  t.AddDecimal(500000, 6, '0');
  t.AddChar(' ');
  t.AddHex(0xbeef, 8);
  t.AddChar(' ');
  t.AddDecimal(-42, 6);
  t.AddChar(' ');
  t.AddDecimal(INT64_MIN);
  EXPECT_STREQ(t.Text(), "    2.500000 0000beef    -42 -9223372036854775808");
  EXPECT_FALSE(t.Truncated());
  char small[6];
  plat::FixedText s(small, sizeof small);
  s.Add("abcdefgh");
  EXPECT_STREQ(s.Text(), "abcde");
  EXPECT_TRUE(s.Truncated());
}
