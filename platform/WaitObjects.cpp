// Waits on several objects through one poll() and eventfd events.
#include "platform/WaitObjects.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace plat {

// Waits run as a loop: signals that objects already hold are taken first, then poll() sleeps for
// the time left, then ready objects are notified and the first one whose WaitSatisfied agrees ends
// the wait. The defaults here suit an object that its descriptor describes fully. Event is built
// on an eventfd counter, where nonzero means set.
short WaitObject::WaitEvents() const { return POLLIN; }
void WaitObject::WaitReady(short) {}
bool WaitObject::WaitPending() const { return false; }
bool WaitObject::WaitSatisfied() { return true; }

int WaitForAny(WaitObject* const* objects, int count, int32_t timeoutMs) {
  if (count <= 0) return kWaitFailed;
  std::vector<pollfd> fds(count);
  for (int i = 0; i < count; ++i) {
    if (!objects[i] || objects[i]->WaitDescriptor() < 0) return kWaitFailed;
    fds[i] = {objects[i]->WaitDescriptor(), objects[i]->WaitEvents(), 0};
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Held signals are checked before each poll(), because the descriptor may not show them and
    // poll() could sleep through them.
    for (int i = 0; i < count; ++i)
      if (objects[i]->WaitPending() && objects[i]->WaitSatisfied()) return i;
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A passed deadline becomes 0, since poll() takes a negative time as no limit.
      wait = left < 0 ? 0 : static_cast<int>(left);
    }
    for (auto& f : fds) f.revents = 0;
    int n = poll(fds.data(), fds.size(), wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kWaitFailed;
    }
    if (n == 0) return kWaitTimedOut;
    for (int i = 0; i < count; ++i)
      if (fds[i].revents & POLLNVAL) return kWaitFailed;
    // Let every ready object keep its edge before the lowest one is taken,
    // so that the others fire on the next wait.
    for (int i = 0; i < count; ++i)
      if (fds[i].revents) objects[i]->WaitReady(fds[i].revents);
    // An object that answers false lost its signal to another waiter; the scan moves on, and if
    // none agrees the loop polls again against the same deadline.
    for (int i = 0; i < count; ++i)
      if ((fds[i].revents || objects[i]->WaitPending()) && objects[i]->WaitSatisfied()) return i;
  }
}

int WaitForAny(std::initializer_list<WaitObject*> objects, int32_t timeoutMs) {
  return WaitForAny(objects.begin(), static_cast<int>(objects.size()), timeoutMs);
}

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset) {
  // Non-blocking mode lets Reset and WaitSatisfied read an unset event without hanging.
  fd_ = eventfd(initiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Event::~Event() {
  if (fd_ >= 0) close(fd_);
}

void Event::Set() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  // At the counter's limit the write would block: the event is set anyway.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Event::Reset() {
  if (fd_ < 0) return;
  uint64_t value;
  while (read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool Event::IsSet() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

bool Event::Wait(int32_t timeoutMs) {
  WaitObject* self = this;
  return WaitForAny(&self, 1, timeoutMs) == 0;
}

// Reading an eventfd returns the whole count and zeroes it, so three Set calls before a wait
// release one automatic-reset wait, not three.
bool Event::WaitSatisfied() {
  if (manual_) return IsSet();
  uint64_t value;
  for (;;) {
    if (read(fd_, &value, sizeof value) == sizeof value) return true;
    if (errno != EINTR) return false;  // EAGAIN: another waiter took it
  }
}

}  // namespace plat
