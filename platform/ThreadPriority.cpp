// Thread priorities as nice values of the calling thread.
#include "platform/ThreadPriority.h"

#include <sys/resource.h>

#include "platform/Threads.h"

namespace plat {
namespace {
thread_local int t_priority = kPriorityNormal;
}

bool SetCurrentThreadPriority(int priority) {
  t_priority = priority;
  int nice = priority < 0 ? -5 * priority : 0;
  if (nice > 19) nice = 19;
  return ::setpriority(PRIO_PROCESS, CurrentThreadId(), nice) == 0;
}

int CurrentThreadPriority() { return t_priority; }

}  // namespace plat
