// Synchronous-fault guard over sigaction with SA_ONSTACK | SA_SIGINFO.
#include "platform/FaultGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <pthread.h>
#include <setjmp.h>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstring>

namespace plat {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::atomic<FaultHandler> g_handler{nullptr};

// The copy out of a mapped file under way on this thread, if any: a SIGBUS
// inside it jumps back to the copy, which then fails.
thread_local sigjmp_buf* t_mappedCopy = nullptr;

// True when a SIGBUS handler of ours that knows t_mappedCopy is in place.
std::atomic<bool> g_busHandled{false};
std::mutex g_busMutex;
struct sigaction g_busPrevious;

bool RecoverMappedCopy(int sig) {
  if (sig != SIGBUS || t_mappedCopy == nullptr) return false;
  sigjmp_buf* back = t_mappedCopy;
  t_mappedCopy = nullptr;
  siglongjmp(*back, 1);
}

// The SIGBUS handler used while no fault handler is installed: a fault
// outside a mapped copy goes back to the disposition found before (the
// faulting instruction runs again and meets it).
void OnBus(int sig, siginfo_t* info, void* context) {
  RecoverMappedCopy(sig);
  (void)info;
  (void)context;
  sigaction(SIGBUS, &g_busPrevious, nullptr);
  g_busHandled.store(false);
}

void EnsureBusHandler() {
  if (g_busHandled.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_busMutex);
  if (g_busHandled.load()) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnBus;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGBUS, &sa, &g_busPrevious) == 0) g_busHandled.store(true, std::memory_order_release);
}

void OnFault(int sig, siginfo_t* info, void* context) {
  RecoverMappedCopy(sig);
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

// One alternate stack per thread, released when the thread ends. The
// thread-local record is trivially destructible and the release goes
// through a thread key: a thread-local object with a destructor would
// need a registration that glibc, out of memory, answers with an abort.
struct ThreadFaultStack {
  void* base;
  size_t size;
};

thread_local ThreadFaultStack t_faultStack = {nullptr, 0};

extern "C" void ReleaseThreadFaultStack(void* record) {
  auto* stack = static_cast<ThreadFaultStack*>(record);
  if (!stack || !stack->base) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(stack->base, stack->size);
  stack->base = nullptr;
}

pthread_key_t g_faultStackKey;
std::once_flag g_faultStackKeyOnce;
bool g_faultStackKeyMade = false;

}  // namespace

bool PrepareThreadFaultStack() {
  ThreadFaultStack& stack = t_faultStack;
  if (stack.base) return true;
  std::call_once(g_faultStackKeyOnce,
                 [] { g_faultStackKeyMade = pthread_key_create(&g_faultStackKey, ReleaseThreadFaultStack) == 0; });
  if (!g_faultStackKeyMade) return false;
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
  if (pthread_setspecific(g_faultStackKey, &stack) != 0) {
    ReleaseThreadFaultStack(&stack);
    return false;
  }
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
  g_busHandled.store(true);
  return true;
}

bool CopyFromMappedFile(void* dst, const void* src, size_t n) {
  if (n == 0) return true;
  EnsureBusHandler();
  sigjmp_buf back;
  // The mask is not saved (that would cost a system call per copy); the
  // way back unblocks what the handler's mask blocked.
  if (sigsetjmp(back, 0) != 0) {
    sigset_t faults;
    sigemptyset(&faults);
    for (int s : kSignals) sigaddset(&faults, s);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    return false;
  }
  t_mappedCopy = &back;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_mappedCopy = nullptr;
  return true;
}

void RemoveFaultHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  {
    std::lock_guard<std::mutex> lock(g_busMutex);
    for (int s : kSignals) sigaction(s, &sa, nullptr);
    g_busHandled.store(false);
  }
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
