// The process-wide trace of the program and its exception guard. Traced
// methods record an entry and an exit line in a ring held in memory; the
// guard catches a C++ exception escaping a guarded method and, through the
// platform's fault guard, a synchronous fault (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL) anywhere in the process. The first such event is recorded into
// the ring, tracing is frozen for good, the ring is written oldest first to
// the error log, the log is shown (unless quiet) and the process ends with
// exit code 255. Nothing reaches the disk unless the guard fires.
//
// The error log is written from signal context: everything it needs (path,
// head text, time-zone offset, output buffer) is prepared by Open, and the
// writing uses write(2) only, no allocation and no stdio.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZTextBuffer.h"

namespace plat {
struct FaultRecord;
}

struct QonYDebugLogEntry {
  int64_t timeStamp = 0;  // 0: never written
  uint32_t threadId = 0;
  QonZTextBuffer message;
  QonZTextBuffer file;
  int32_t line = 0;
};

class QonYDebugLog {
public:
  // The error log's name in the private work folder.
  static constexpr const char* kErrorLogName = "MVDErr10.log";
  // Source text and line under which a recorded exception is traced.
  static constexpr const char* kModuleText = "QonBasicLibs\\QonY\\QonYDebugLog";
  static constexpr int32_t kExceptionLine = 96;
  static constexpr int kExitCode = 255;

  QonYDebugLog();
  ~QonYDebugLog();
  QonYDebugLog(const QonYDebugLog&) = delete;
  QonYDebugLog& operator=(const QonYDebugLog&) = delete;

  // The process's trace, built on first use and never destroyed, so that
  // static destructors may still trace.
  static QonYDebugLog& Instance();
  // "<private work folder>/MVDErr10.log"; false when there is no folder.
  static bool DefaultErrorLogPath(QonYPathSpecA* out);

  // A positive size allocates a fresh ring (the write index stays) and
  // takes the log path when given and valid; otherwise tracing goes off and
  // the path is cleared. The head text is copied (null: empty). A ring
  // makes this log the one the fault guard reports to, and installs the
  // guard. 0, or -1 when tracing ended up off.
  int16_t Open(int32_t ringSize, const QonYPathSpecA* logPath, const char* headText);

  // Appends one entry: text followed by the suffix, the file text (empty
  // for null) and the line. Nothing while frozen or without a ring.
  void Trace(const char* text, const char* suffix, const char* file, int32_t line);
  void TraceText(const char* text, const char* file, int32_t line) { Trace(text, nullptr, file, line); }
  // "%5d.%06d %08x %6d %s(%s)": seconds and microseconds since
  // construction, thread id, line, file text and message.
  void FormatEntry(const QonYDebugLogEntry& entry, QonZStringEx2* out) const;

  // The guard's filter: records the first fault into the ring and freezes
  // the trace (a later caller waits here until the process ends). Returns 1.
  int32_t RecordException(const plat::FaultRecord& record);
  // The same for a C++ exception; what may be null.
  int32_t RecordCppException(const char* what);
  // The guard's handler: writes the error log, shows it unless quiet, and
  // ends the process with 255.
  // fromSignal: called by the fault handler, where only async-signal-safe
  // calls may run, so the message box (a window of the owner thread) is
  // not shown; the log's viewer is still started from the prepared arrays.
  [[noreturn]] void WriteErrorLogAndExit(bool fromSignal = false);

  // Runs body as a guarded method: at once the failure value while frozen;
  // otherwise traced with " Entered(Logger)." and " Exit(Logger).", and an
  // escaping exception ends the program through the guard.
  template <class R, class F>
  R RunGuarded(const char* name, const char* file, int32_t line, R failure, F&& body);
  template <class F>
  void RunGuardedVoid(const char* name, const char* file, int32_t line, F&& body);

  bool IsFrozen() const { return frozen_.load(std::memory_order_acquire) != 0; }
  bool IsQuiet() const { return quiet_ != 0; }
  void SetQuiet(bool quiet) { quiet_ = quiet ? 1 : 0; }
  int32_t GetRingSize() const { return ring_.GetCount(); }
  int32_t GetWriteIndex() const { return writeIndex_; }
  int64_t GetStartCounter() const { return startCounter_; }
  uint32_t GetOwnerThread() const { return ownerThread_; }
  const QonYDebugLogEntry* GetEntry(int32_t i) const { return i >= 0 && i < ring_.GetCount() ? ring_.At(i) : nullptr; }
  const QonYPathSpecA& GetLogPath() const { return logPath_; }
  // Writes what the error log holds to fd (the log file normally); false
  // when a write failed.
  bool WriteErrorLog(int fd) const;

private:
  void RecordText(const char* text, uint32_t threadId);

  int64_t startCounter_;
  uint32_t ownerThread_;
  uint8_t exceptionLock_ = 0;
  std::atomic<uint8_t> frozen_{0};
  uint8_t ringLock_ = 0;
  int32_t writeIndex_ = 0;
  QonZBuffer<QonYDebugLogEntry> ring_;
  QonYPathSpecA logPath_;
  QonZStringEx2 headText_;
  uint8_t quiet_ = 1;

  // Prepared by Open for the handler.
  std::string logPathText_;
  std::string headPrepared_;
  std::string messagePrepared_;
  // Argument arrays of the desktop opener and of $VISUAL for the log.
  std::string opener_, visual_;  // resolved to paths at Open
  char* openerArgv_[3] = {};
  char* visualArgv_[3] = {};
  int64_t utcOffsetSeconds_ = 0;
  // The recorded fault: its slot in the ring (-1: none) and its entry.
  int32_t faultSlot_ = -1;
  int64_t faultTime_ = 0;
  uint32_t faultThread_ = 0;
  char faultText_[1024] = {};
};

// Raises the guard's fatal fault (SIGFPE) so that the program ends through
// the error log; callers first trace what was inconsistent.
[[noreturn]] void RaiseFatalException();

template <class R, class F>
R QonYDebugLog::RunGuarded(const char* name, const char* file, int32_t line, R failure, F&& body) {
  if (IsFrozen()) return failure;
  Trace(name, " Entered(Logger).", file, line);
  R result = failure;
  try {
    result = body();
  } catch (const std::exception& e) {
    RecordCppException(e.what());
    WriteErrorLogAndExit();
  } catch (...) {
    RecordCppException(nullptr);
    WriteErrorLogAndExit();
  }
  Trace(name, " Exit(Logger).", file, line);
  return result;
}

template <class F>
void QonYDebugLog::RunGuardedVoid(const char* name, const char* file, int32_t line, F&& body) {
  RunGuarded<int>(name, file, line, 0, [&] {
    body();
    return 0;
  });
}
