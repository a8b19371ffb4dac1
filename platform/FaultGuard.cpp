// Synchronous-fault guard over sigaction with SA_ONSTACK | SA_SIGINFO.
#include "platform/FaultGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace plat {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::atomic<FaultHandler> g_handler{nullptr};

void OnFault(int sig, siginfo_t* info, void* context) {
  FaultRecord r;
  r.signal = sig;
  r.code = info ? info->si_code : 0;
  r.address = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
  r.threadId = static_cast<uint32_t>(::syscall(SYS_gettid));
#if defined(__x86_64__)
  if (context) {
    const mcontext_t& m = static_cast<ucontext_t*>(context)->uc_mcontext;
    r.hasRegisters = true;
    r.rax = static_cast<uint64_t>(m.gregs[REG_RAX]);
    r.rbx = static_cast<uint64_t>(m.gregs[REG_RBX]);
    r.rcx = static_cast<uint64_t>(m.gregs[REG_RCX]);
    r.rdx = static_cast<uint64_t>(m.gregs[REG_RDX]);
    r.rsi = static_cast<uint64_t>(m.gregs[REG_RSI]);
    r.rdi = static_cast<uint64_t>(m.gregs[REG_RDI]);
    r.rbp = static_cast<uint64_t>(m.gregs[REG_RBP]);
    r.rsp = static_cast<uint64_t>(m.gregs[REG_RSP]);
    r.r8 = static_cast<uint64_t>(m.gregs[REG_R8]);
    r.r9 = static_cast<uint64_t>(m.gregs[REG_R9]);
    r.r10 = static_cast<uint64_t>(m.gregs[REG_R10]);
    r.r11 = static_cast<uint64_t>(m.gregs[REG_R11]);
    r.r12 = static_cast<uint64_t>(m.gregs[REG_R12]);
    r.r13 = static_cast<uint64_t>(m.gregs[REG_R13]);
    r.r14 = static_cast<uint64_t>(m.gregs[REG_R14]);
    r.r15 = static_cast<uint64_t>(m.gregs[REG_R15]);
    r.rip = static_cast<uint64_t>(m.gregs[REG_RIP]);
    r.eflags = static_cast<uint64_t>(m.gregs[REG_EFL]);
  }
#else
  (void)context;
#endif
  FaultHandler h = g_handler.load();
  if (h) h(r);
  TerminateProcessNow(255);
}

// One alternate stack per thread, released when the thread ends.
struct ThreadFaultStack {
  void* base = nullptr;
  size_t size = 0;
  ~ThreadFaultStack() {
    if (!base) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(base, size);
  }
};

}  // namespace

bool PrepareThreadFaultStack() {
  thread_local ThreadFaultStack stack;
  if (stack.base) return true;
  size_t size = 64 * 1024;
  if (size < static_cast<size_t>(SIGSTKSZ)) size = static_cast<size_t>(SIGSTKSZ);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  stack_t ss{};
  ss.ss_sp = p;
  ss.ss_size = size;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(p, size);
    return false;
  }
  stack.base = p;
  stack.size = size;
  return true;
}

bool InstallFaultHandler(FaultHandler handler) {
  g_handler.store(handler);
  PrepareThreadFaultStack();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kSignals)
    if (sigaction(s, &sa, nullptr) != 0) return false;
  return true;
}

void RemoveFaultHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
  g_handler.store(nullptr);
}

void TerminateProcessNow(int code) { _exit(code); }

bool WriteFully(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

const char* FaultSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "SIGNAL";
  }
}

void FixedText::Add(const char* text) {
  if (text) Add(text, std::strlen(text));
}

void FixedText::Add(const char* text, size_t n) {
  if (cap_ == 0) return;
  size_t room = cap_ - 1 - len_;
  if (n > room) {
    n = room;
    cut_ = true;
  }
  std::memcpy(buf_ + len_, text, n);
  len_ += n;
  buf_[len_] = 0;
}

void FixedText::AddChar(char c) { Add(&c, 1); }

void FixedText::AddDecimal(int64_t value, int width, char fill) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  // Work in unsigned so that the smallest value has a magnitude too.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  int used = n + (negative ? 1 : 0);
  if (negative && fill == '0') AddChar('-');
  for (int i = used; i < width; ++i) AddChar(fill);
  if (negative && fill != '0') AddChar('-');
  while (n) AddChar(digits[--n]);
}

void FixedText::AddHex(uint64_t value, int digits) {
  static const char kHex[] = "0123456789abcdef";
  char out[16];
  int n = 0;
  do {
    out[n++] = kHex[value & 15];
    value >>= 4;
  } while (value && n < 16);
  for (int i = n; i < digits; ++i) AddChar('0');
  while (n) AddChar(out[--n]);
}

}  // namespace plat
