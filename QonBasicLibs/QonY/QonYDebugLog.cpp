// Trace ring, fault recording and the error log written from signal context.
#include "QonBasicLibs/QonY/QonYDebugLog.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "QonBasicLibs/QonY/QonYDateTime.h"
#include "QonBasicLibs/QonY/QonYStopwatch.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "platform/FaultGuard.h"
#include "platform/MessageBox.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ProcessLaunch.h"
#include "platform/Threads.h"

namespace {

constexpr const char* kFallbackHead =
    "回復不可能なエラーが発生しました。プログラムを終了します。ご迷惑をおかけして申し訳ありません。";
constexpr const char* kFallbackMessage =
    "回復不可能なエラーが発生しました。プログラムを終了します。\nご迷惑をおかけして申し訳ありません。";

// The log the fault guard reports to.
std::atomic<QonYDebugLog*> g_guarded{nullptr};

// Runs in signal context, so the log is reached through an atomic pointer and not through
// Instance(), whose first call allocates. Recording comes before writing: RecordException freezes
// the trace and claims the slot where WriteErrorLog prints the fault.
void OnFault(const plat::FaultRecord& record) {
  QonYDebugLog* log = g_guarded.load();
  if (!log) return;  // the platform ends the process with 255
  log->RecordException(record);
  log->WriteErrorLogAndExit(true);
}

// Where formatted text goes: the log file through a fixed buffer, or a
// string for FormatEntry.
class Sink {
public:
  virtual ~Sink() = default;
  virtual void Put(const char* text, size_t n) = 0;
  void Put(const char* text) {
    if (text) Put(text, std::strlen(text));
  }
};

// Collects the text in a buffer inside the object, so writing needs no heap and few write calls.
// Failed() covers just what has been flushed, so call Flush() before asking it.
class FdSink : public Sink {
public:
  explicit FdSink(int fd) : fd_(fd) {}
  using Sink::Put;
  ~FdSink() override { Flush(); }
  void Put(const char* text, size_t n) override {
    while (n > 0) {
      // A text larger than the room left is split: with 8000 bytes held and 500 to add, 192 fill
      // the buffer and are flushed, then 308 start the next one.
      size_t room = sizeof buf_ - len_;
      size_t k = n < room ? n : room;
      std::memcpy(buf_ + len_, text, k);
      len_ += k;
      text += k;
      n -= k;
      if (len_ == sizeof buf_) Flush();
    }
  }
  void Flush() {
    // A failed write is noted and the remaining lines are still attempted.
    if (len_ && !plat::WriteFully(fd_, buf_, len_)) failed_ = true;
    // Emptied even after a failed write. With a full buffer left in place the room would be 0 and
    // the loop in Put would never end.
    len_ = 0;
  }
  bool Failed() const { return failed_; }

private:
  int fd_;
  char buf_[8192];
  size_t len_ = 0;
  bool failed_ = false;
};

// Grows a heap string, so it serves FormatEntry and must stay out of the fault path.
class StringSink : public Sink {
public:
  using Sink::Put;
  void Put(const char* text, size_t n) override { s.append(text, n); }
  std::string s;
};

void PutEntryLine(Sink& sink, int64_t start, int64_t stamp, uint32_t threadId, int32_t line, const char* file,
                  const char* message) {
  // Times are printed relative to the log's construction: 12034567 microseconds come out as "
  // 12.034567". The zero padding of the second part keeps the decimals right.
  int64_t us = QonYCounterMicroseconds(start, stamp);
  char num[80];
  plat::FixedText t(num, sizeof num);
  t.AddDecimal(static_cast<int32_t>(us / 1000000), 5);
  t.AddChar('.');
  t.AddDecimal(static_cast<int32_t>(us % 1000000), 6, '0');
  t.AddChar(' ');
  t.AddHex(threadId, 8);
  t.AddChar(' ');
  t.AddDecimal(line, 6);
  t.AddChar(' ');
  sink.Put(t.Text(), t.Length());
  sink.Put(file);
  sink.Put("(", 1);
  sink.Put(message);
  sink.Put(")", 1);
}

}  // namespace

// The start counter is the zero point of the printed times. The constructing thread becomes the
// owner, on which the message box may appear.
QonYDebugLog::QonYDebugLog() : startCounter_(QonYCounterNow()), ownerThread_(plat::CurrentThreadId()) {
  QonYCounterFrequency();
}

QonYDebugLog::~QonYDebugLog() {
  QonYDebugLog* self = this;
  // The handler is removed only if this log is still the one it reports to. When another log has
  // been opened since, the exchange fails and that log keeps its guard.
  if (g_guarded.compare_exchange_strong(self, nullptr)) plat::RemoveFaultHandler();
}

QonYDebugLog& QonYDebugLog::Instance() {
  static QonYDebugLog* log = new QonYDebugLog;
  return *log;
}

bool QonYDebugLog::DefaultErrorLogPath(QonYPathSpecA* out) {
  std::string folder = plat::PrivateWorkFolder();
  if (folder.empty() || !out) return false;
  return out->SetPath((folder + "/" + kErrorLogName).c_str()) == 0;
}

int16_t QonYDebugLog::Open(int32_t ringSize, const QonYPathSpecA* logPath, const char* headText) {
  int16_t result = -1;
  {
    // Trace takes the same lock, so no entry is written while the ring is being replaced.
    QonZSpinLockGuard guard(&ringLock_);
    if (ringSize > 0 && ring_.Alloc(ringSize, true)) {
      if (logPath && logPath->IsValid()) {
        logPath_ = *logPath;
      } else {
        logPath_.Clear();
      }
      result = 0;
    } else {
      ring_.Alloc(0, true);
      logPath_.Clear();
    }
    headText_ = headText ? headText : "";
    logPathText_ = logPath_.IsValid() ? logPath_.GetFullPathText() : "";
    headPrepared_ = headText_.GetLength() > 0 ? headText_.GetString() : kFallbackHead;
    messagePrepared_ = headText_.GetLength() > 0 ? headText_.GetString() : kFallbackMessage;
    // Looked up now: the handler may not search PATH.
    opener_ = plat::FindProgram("xdg-open");
    visual_ = plat::FindProgram(std::getenv("VISUAL"));
    // The argument arrays point into the member strings and own nothing. Changing opener_, visual_
    // or logPathText_ later would leave them dangling, so the strings are set first and the arrays
    // filled after them. A null first element means that no program was found.
    openerArgv_[0] = opener_.empty() ? nullptr : opener_.data();
    openerArgv_[1] = logPathText_.data();
    visualArgv_[0] = visual_.empty() ? nullptr : visual_.data();
    visualArgv_[1] = logPathText_.data();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Seconds east of UTC, for example 32400 for UTC+9. The value is fixed here, so a later change
    // to or from summer time does not reach the log's date line.
    utcOffsetSeconds_ = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
  }
  if (result == 0) {
    // Stored before the handler is installed, so that a fault arriving at once already finds its
    // log. The last log opened with a ring takes over the guard.
    g_guarded.store(this);
    plat::InstallFaultHandler(OnFault);
  }
  return result;
}

void QonYDebugLog::Trace(const char* text, const char* suffix, const char* file, int32_t line) {
  if (IsFrozen()) return;
  QonZSpinLockGuard guard(&ringLock_);
  int32_t n = ring_.GetCount();
  if (n == 0) return;
  // The index equals the count after the last slot was filled, and may lie beyond it when Open has
  // allocated a smaller ring. Both cases wrap to 0: with 4 slots the fifth entry overwrites slot
  // 0.
  if (writeIndex_ >= n || writeIndex_ < 0) writeIndex_ = 0;
  QonYDebugLogEntry* e = ring_.At(writeIndex_);
  // A time stamp other than 0 also marks the slot as used; WriteErrorLog skips slots that still
  // hold 0.
  e->timeStamp = QonYCounterNow();
  e->threadId = plat::CurrentThreadId();
  // The slots keep their buffers: a steady trace allocates only when a
  // text outgrows its slot.
  e->message.Clear();
  e->message.Append(text);
  if (suffix) e->message.Append(suffix);
  e->file.Clear();
  e->file.Append(file);
  e->line = line;
  ++writeIndex_;
}

void QonYDebugLog::FormatEntry(const QonYDebugLogEntry& entry, QonZStringEx2* out) const {
  if (!out) return;
  StringSink s;
  PutEntryLine(s, startCounter_, entry.timeStamp, entry.threadId, entry.line, entry.file.GetText(),
               entry.message.GetText());
  *out = s.s.c_str();
}

void QonYDebugLog::RecordText(const char* text, uint32_t threadId) {
  // Only the first recorder passes; the lock is never given back.
  QonZSpinLockTake(&exceptionLock_);
  // Cuts the text at 1023 bytes. The array starts zeroed and is written once, so its last byte
  // remains the terminator.
  std::strncpy(faultText_, text, sizeof faultText_ - 1);
  faultTime_ = QonYCounterNow();
  faultThread_ = threadId;
  // The faulting thread may hold the ring lock itself (a fault inside
  // Trace): after a short wait the slot is taken without it.
  bool locked = false;
  // Up to 50 tries with a 1 ms sleep after each failure. An unbounded wait would hang the process
  // if this very thread held the lock.
  for (int i = 0; i < 50 && !(locked = QonZSpinLockTry(&ringLock_)); ++i) plat::SleepMs(1);
  int32_t n = ring_.GetCount();
  if (n > 0) {
    if (writeIndex_ >= n || writeIndex_ < 0) writeIndex_ = 0;
    // Only the slot number is kept. The text stays in faultText_, because appending it to the
    // slot's own buffer might allocate. WriteErrorLog prints the fault fields when it reaches this
    // slot.
    faultSlot_ = writeIndex_++;
  }
  frozen_.store(1, std::memory_order_release);
  if (locked) QonZSpinLockRelease(&ringLock_);
}

// Builds the text in a stack buffer as large as faultText_, without stdio or heap. Codes are in
// hexadecimal: signal 11 appears as 0000000b.
int32_t QonYDebugLog::RecordException(const plat::FaultRecord& r) {
  char buf[sizeof faultText_];
  plat::FixedText t(buf, sizeof buf);
  t.Add("Signal=");
  t.Add(plat::FaultSignalName(r.signal));
  t.Add(" ExceptionCode=");
  t.AddHex(static_cast<uint32_t>(r.signal), 8);
  t.Add(" ExceptionFlags=");
  t.AddHex(static_cast<uint32_t>(r.code), 8);
  t.Add(" ExceptionAddress=");
  t.AddHex(r.address, 16);
  if (r.hasRegisters) {
    const struct {
      const char* name;
      uint64_t value;
    } regs[] = {{" RAX=", r.rax}, {" RBX=", r.rbx}, {" RCX=", r.rcx}, {" RDX=", r.rdx}, {" RSI=", r.rsi},
                {" RDI=", r.rdi}, {" RBP=", r.rbp}, {" RSP=", r.rsp}, {" R8=", r.r8},   {" R9=", r.r9},
                {" R10=", r.r10}, {" R11=", r.r11}, {" R12=", r.r12}, {" R13=", r.r13}, {" R14=", r.r14},
                {" R15=", r.r15}, {" RIP=", r.rip}};
    for (const auto& g : regs) {
      t.Add(g.name);
      t.AddHex(g.value, 16);
    }
    t.Add(" EFLAGS=");
    t.AddHex(r.eflags, 8);
  }
  RecordText(t.Text(), r.threadId);
  return 1;
}

// Shares RecordText with the signal path, so an exception and a fault on two threads still leave
// one record: the second recorder blocks there. RunGuarded passes null for exceptions not derived
// from std::exception.
int32_t QonYDebugLog::RecordCppException(const char* what) {
  char buf[sizeof faultText_];
  plat::FixedText t(buf, sizeof buf);
  t.Add("Exception=C++ What=");
  t.Add(what ? what : "(unknown)");
  RecordText(t.Text(), plat::CurrentThreadId());
  return 1;
}

bool QonYDebugLog::WriteErrorLog(int fd) const {
  FdSink out(fd);
  out.Put(headPrepared_.data(), headPrepared_.size());
  out.Put("\r\n", 2);

  // The local time from the offset prepared by Open (no time-zone
  // lookups from signal context).
  std::time_t now = std::time(nullptr);
  int64_t local = static_cast<int64_t>(now) + utcOffsetSeconds_;
  // Rounds down for times before 1970 too: local = -1 gives day -1 and second 86399, which is
  // 23:59:59 of the day before. Plain division would give day 0 and a negative second.
  int64_t days = (local >= 0 ? local : local - 86399) / 86400;
  int64_t sec = local - days * 86400;
  int64_t year;
  int32_t month, day;
  // 1970-01-01 is day 25569 counted from 1899-12-30, the day zero of CivilFromDays.
  QonYDateTime::CivilFromDays(days + 25569, &year, &month, &day);
  char date[64];
  plat::FixedText t(date, sizeof date);
  t.AddDecimal(year, 4, '0');
  t.AddChar('/');
  t.AddDecimal(month, 2, '0');
  t.AddChar('/');
  t.AddDecimal(day, 2, '0');
  t.AddChar(' ');
  // Second 45296 of the day prints as 12:34:56.
  t.AddDecimal(sec / 3600, 2, '0');
  t.AddChar(':');
  t.AddDecimal(sec / 60 % 60, 2, '0');
  t.AddChar(':');
  t.AddDecimal(sec % 60, 2, '0');
  t.Add("\r\n");
  out.Put(t.Text(), t.Length());
  out.Put("Error Log ...\r\n");
  out.Put("TIME          TID     LineNo FileName(Message)\r\n");

  int32_t n = ring_.GetCount();
  // In a full ring the next slot to write holds the oldest entry. After 6 entries in 4 slots the
  // index is 2 and the order is 2, 3, 0, 1. A fault then takes slot 2 and moves the index to 3, so
  // it is printed last.
  int32_t i = writeIndex_ >= n || writeIndex_ < 0 ? 0 : writeIndex_;
  for (int32_t k = 0; k < n; ++k, i = (i + 1) % n) {
    // Tested before the time stamp, because the ring entry in this slot is unused or still holds
    // the older text that the fault replaces.
    if (i == faultSlot_) {
      PutEntryLine(out, startCounter_, faultTime_, faultThread_, kExceptionLine, kModuleText, faultText_);
    } else {
      const QonYDebugLogEntry* e = ring_.At(i);
      if (e->timeStamp == 0) continue;
      PutEntryLine(out, startCounter_, e->timeStamp, e->threadId, e->line, e->file.GetText(), e->message.GetText());
    }
    out.Put("\r\n", 2);
  }
  // The last lines are still in the buffer, so a failure to write them shows only after this
  // flush.
  out.Flush();
  return !out.Failed();
}

void QonYDebugLog::WriteErrorLogAndExit(bool fromSignal) {
  bool written = false;
  // Without a ring or a log path no file is created, but the process still ends below.
  if (ring_.GetCount() > 0 && !logPathText_.empty()) {
    // Created afresh, never through a link, readable by the user alone.
    int fd = ::open(logPathText_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteErrorLog(fd);
      ::close(fd);
      // Set once the file could be opened, whatever WriteErrorLog returned, so a partial log is
      // still shown.
      written = true;
    }
  }
  if (!IsQuiet()) {
    // Everything here was prepared by Open: no allocation after a fault.
    bool shown = written && (plat::SpawnPrepared(openerArgv_) || plat::SpawnPrepared(visualArgv_));
    // The last resort when no viewer was started: $VISUAL is tried only after the desktop opener,
    // and the box only after both.
    if (!shown && !fromSignal && plat::CurrentThreadId() == ownerThread_)
      plat::ShowMessageBox(messagePrepared_.c_str(), nullptr, plat::MessageIcon::Stop);
  }
  plat::TerminateProcessNow(kExitCode);
}

void RaiseFatalException() {
  // With the guard installed, OnFault runs on this thread inside raise, so a registered log is
  // written before the call could return.
  raise(SIGFPE);
  // Without a guard the default action has ended the process already.
  plat::TerminateProcessNow(QonYDebugLog::kExitCode);
}
