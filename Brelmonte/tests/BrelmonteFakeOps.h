// Slow, failing and blocking stand-ins for the records' slow operations,
// installed in the process-wide table for one test.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "Brelmonte/BrelmonteRecordOps.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonG/QonGFileData/QonGFileData.h"

namespace brelfake {

// A display object or image of no content.
struct Object : QonZObjContents {
  static std::atomic<int32_t>& Alive() {
    static std::atomic<int32_t> n{0};
    return n;
  }
  Object() { Alive().fetch_add(1); }
  ~Object() override { Alive().fetch_sub(1); }
};

struct State {
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> running{0};
  std::atomic<bool> block{false};      // hold until released or cancelled
  std::atomic<int16_t> result{0};
  std::atomic<int32_t> selector{0};    // screennail: the selector handed back
  std::atomic<int32_t> failRecord{-1}; // display: this record id fails with result
  std::atomic<int32_t> sleepMs{0};     // a slow operation
  std::atomic<int32_t> lastLevel{-1};
  std::atomic<bool> sawCancel{false};
};

inline State& S() {
  static State s;
  return s;
}

// Runs until released, cancelled or slept out; true when cancelled.
inline bool Work(QonZProgress* progress) {
  State& s = S();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.sleepMs.load());
  for (;;) {
    if (progress != nullptr && progress->IsCancelled()) {
      s.sawCancel = true;
      return true;
    }
    if (!s.block.load() && std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline int16_t DisplayBS(QonGFileData* r, QonZObjRef* out, int32_t level, const QonZRect*, QonZProgress* p) {
  State& s = S();
  s.calls++;
  s.running++;
  s.lastLevel = level;
  const bool cancelled = Work(p);
  s.running--;
  if (cancelled) return 1;
  if (r->RecordId == s.failRecord.load()) return s.result.load();
  out->SetLocked(new Object);
  return 0;
}

inline int16_t Screennail(QonGFileData*, QonZObjRef* out, int32_t* selector, bool, QonZProgress* p) {
  State& s = S();
  s.calls++;
  s.running++;
  const bool cancelled = Work(p);
  s.running--;
  if (cancelled) return 1;
  *selector = s.selector.load();
  if (s.result.load() != 0) return s.result.load();
  out->SetLocked(new Object);
  return 0;
}

inline int16_t PrepareAuto(QonGFileData*, QonZProgress* p) {
  State& s = S();
  s.calls++;
  s.running++;
  Work(p);
  s.running--;
  return s.result.load();
}

// Installs the fakes with a fresh state for the scope.
class Scope {
public:
  Scope() {
    State& s = S();
    s.calls = 0;
    s.running = 0;
    s.block = false;
    s.result = 0;
    s.selector = 0;
    s.failRecord = -1;
    s.sleepMs = 0;
    s.lastLevel = -1;
    s.sawCancel = false;
    BrelmonteRecordOps ops;
    ops.getDisplayBS = DisplayBS;
    ops.getScreennail = Screennail;
    ops.prepareAutoDevelopParam = PrepareAuto;
    previous_ = SetBrelmonteRecordOps(&ops);
  }
  ~Scope() { SetBrelmonteRecordOps(&previous_); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  BrelmonteRecordOps previous_;
};

}  // namespace brelfake
