// Worker threads of the program on the start/run/stop protocol of the
// thread base: the system thread, sleeping and priorities. Every thread it
// starts gets an alternate signal stack, so the fault guard also sees a
// stack overflow on a worker.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZThreadBase.h"

namespace plat {
class ThreadHandle;
}

// Priority codes of the settings.
enum : int32_t {
  kQonYPriorityUnchanged = 0,
  kQonYPriorityIdle = 10,
  kQonYPriorityLowest = 11,
  kQonYPriorityNormal = 13,
};

constexpr int16_t QONY_ERR_THREAD_CREATE = -11001;

// Sets the calling thread's priority from a settings code: 0 leaves it and
// returns 1; 10, 11 and 13 set idle, lowest and normal and return 0
// whatever the system answers; any other code returns -1.
int32_t SetWorkerThreadPriority(int32_t code);

class QonYThreadBase : public QonZThreadBase {
public:
  QonYThreadBase();
  // Waits for a running body to end and for its system thread to finish.
  ~QonYThreadBase() override;

  // Creates and starts the system thread (normal priority, default stack)
  // whose entry is the run wrapper; 0, or -11001.
  int16_t BeginThread() override;
  void Sleep(uint32_t ms) override;
  // SetWorkerThreadPriority on the calling thread (its result is dropped).
  void SetPriority(int32_t code) override;

  bool IsRunning() const {
    int32_t s = GetState();
    return s == kStartRequested || s == kRunning;
  }

private:
  std::unique_ptr<plat::ThreadHandle> thread_;
};
