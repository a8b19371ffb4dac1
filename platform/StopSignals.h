// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), turned
// into a request the program answers in its own time. The handler only
// notes the signal and writes one byte to a pipe (async-signal-safe); a
// thread of its own reads it and calls the program's stop callback in
// ordinary context, so that the program can end as its own exit does.
// When the program has not ended within a grace period after the first
// signal, or a second signal comes meanwhile, the work files registered
// below are unlinked and the process ends by the signal.
//
// Beside it stands the table of work files (swap files, lock files,
// sockets) that must not outlive the process: whoever makes such a file
// registers it and unregisters it once it removed the file itself.
#pragma once

#include <cstdint>

namespace plat {

class StopSignalWatch {
public:
  // Runs on the watching thread with the signal's number.
  using Callback = void (*)(int signal);

  StopSignalWatch() = default;
  ~StopSignalWatch();  // Stop
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  // Installs the handlers and starts the watching thread. One watch per
  // process: false when one runs already or the system refuses.
  bool Start(Callback onStop, int32_t graceMs);
  // Ends the watch this object started (the program ended in time): the
  // thread ends, the earlier dispositions come back. The signal received
  // stays noted.
  void Stop();

  // The first stop signal received since the process began, 0 when none.
  static int Received();

private:
  bool started_ = false;
};

// Ends the process by the signal: its default disposition, unblocked,
// raised; _exit(128 + signal) should it return.
[[noreturn]] void EndBySignal(int signal);

// The work-file table: a path (absolute, below the system's path limit) is
// copied into a fixed slot. False when the table is full or the path too
// long; the file then simply is not removed on a forced end.
bool RegisterWorkFile(const char* path);
void UnregisterWorkFile(const char* path);
// Unlinks every registered file, in the table's order (first free slot
// first; async-signal-safe: unlink(2) on the table's own bytes).
void UnlinkWorkFiles();

}  // namespace plat
