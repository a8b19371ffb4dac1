// Objects a thread can wait on together, in place of the kernel's event
// handles and its wait for any of several handles. Each object has a
// descriptor that poll() reports ready while the object is signalled, so
// a thread can wait on events, folder watches and mount watches at once.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace plat {

// One thing a wait can be satisfied by. Descriptor-based objects answer the
// poll events they are signalled by; an object may also hold a signal that
// its descriptor cannot show (an edge the poll itself consumed).
class WaitObject {
public:
  virtual ~WaitObject() = default;
  // The descriptor to poll; -1 when the object cannot be waited on (a wait
  // that names it fails).
  virtual int WaitDescriptor() const = 0;
  virtual short WaitEvents() const;  // POLLIN unless an object says otherwise
  // poll() reported the descriptor ready with these events. An object whose
  // descriptor is edge-like keeps the signal here for a later wait.
  virtual void WaitReady(short revents);
  // Signalled without its descriptor being ready (a kept edge).
  virtual bool WaitPending() const;
  // The wait returns for this object: an auto-reset object resets here.
  // False when the signal was gone (another waiter took it); the wait then
  // goes on.
  virtual bool WaitSatisfied();
};

constexpr int kWaitTimedOut = -1;
constexpr int kWaitFailed = -2;

// Waits up to timeoutMs (negative: no limit) until one of the objects is
// signalled and returns its index; when several are, the lowest index wins
// and the others stay signalled for the next wait. kWaitTimedOut on time-out,
// kWaitFailed for an object without a descriptor or a failed poll.
int WaitForAny(WaitObject* const* objects, int count, int32_t timeoutMs);
int WaitForAny(std::initializer_list<WaitObject*> objects, int32_t timeoutMs);

// An event on an eventfd: manual reset (stays signalled until Reset) or
// automatic reset (a satisfied wait resets it). Set and Reset from any thread.
class Event : public WaitObject {
public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  ~Event() override;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool IsValid() const { return fd_ >= 0; }
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits for this event alone; true when it was signalled in time.
  bool Wait(int32_t timeoutMs);

  int WaitDescriptor() const override { return fd_; }
  bool WaitSatisfied() override;

private:
  int fd_ = -1;
  bool manual_;
};

}  // namespace plat
