// The process's guard against synchronous faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL): a handler installed with sigaction on an alternate stack receives
// the signal, the fault address and the x86-64 registers of the faulting
// thread. No resumption: when the handler returns the process ends with
// exit code 255. Beside it stand the async-signal-safe helpers a handler
// needs to write its report (no allocation, no locks, no stdio).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// What the handler learns about one fault.
struct FaultRecord {
  int signal = 0;
  int code = 0;           // si_code of the signal
  uint64_t address = 0;   // si_addr: the faulting address
  uint32_t threadId = 0;  // the faulting thread
  bool hasRegisters = false;
  // General registers in the order the x86-64 machine names them.
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  uint64_t rip = 0, eflags = 0;
};

// Runs in signal context on the faulting thread: it may only use
// async-signal-safe calls. It should end the process itself.
using FaultHandler = void (*)(const FaultRecord& record);

// Installs the handler for the four signals (replacing an earlier one) and
// gives the calling thread its alternate stack. False when sigaction fails.
bool InstallFaultHandler(FaultHandler handler);
// Puts the default dispositions back.
void RemoveFaultHandler();
// Gives the calling thread an alternate signal stack (once per thread), so
// that a stack overflow still reaches the handler. False when none can be
// had; the handler then runs on the thread's own stack.
bool PrepareThreadFaultStack();

// Copies n bytes out of a view of a mapped file. False when the file no
// longer backs the view (it shrank or was cut while mapped): the SIGBUS
// that read raises is caught on this thread and the copy stops, dst then
// holding some unknown part of the bytes. Works with or without the fault
// handler installed; other faults go on to their handler as before.
bool CopyFromMappedFile(void* dst, const void* src, size_t n);

// Ends the process at once with the code, without exit handlers.
[[noreturn]] void TerminateProcessNow(int code);

// Writes all n bytes to fd, retrying partial writes and interruptions.
bool WriteFully(int fd, const void* data, size_t n);
// "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", else "SIGNAL".
const char* FaultSignalName(int signal);

// A fixed buffer filled without allocation: appends stop at its capacity
// (the text is cut, never overrun) and the text stays zero-terminated.
class FixedText {
public:
  FixedText(char* buffer, size_t capacity) : buf_(buffer), cap_(capacity) {
    if (cap_) buf_[0] = 0;
  }
  void Add(const char* text);
  void Add(const char* text, size_t n);
  void AddChar(char c);
  // Decimal, right-aligned in width with fill (' ' or '0'); a minus sign
  // for negative values.
  void AddDecimal(int64_t value, int width = 0, char fill = ' ');
  // Lower-case hexadecimal, at least digits wide with leading zeros.
  void AddHex(uint64_t value, int digits);
  const char* Text() const { return buf_; }
  size_t Length() const { return len_; }
  bool Truncated() const { return cut_; }
  void Clear() {
    len_ = 0;
    cut_ = false;
    if (cap_) buf_[0] = 0;
  }

private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
  bool cut_ = false;
};

}  // namespace plat
