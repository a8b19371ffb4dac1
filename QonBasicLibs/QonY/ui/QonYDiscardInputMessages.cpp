// Drops queued input of one window.
#include "QonBasicLibs/QonY/ui/QonYDiscardInputMessages.h"

#include "ui/MessageQueue.h"

void DiscardInputMessages(plat::WindowHandle window) {
  // A null handle would match every window; there is nothing to drop then.
  if (!window) return;
  plat::MessageQueue& q = plat::MessageQueue::Current();
  plat::Message m;
  while (q.Peek(&m, window, plat::kWmMouseMove, plat::kWmMouseMove, plat::kPmRemove)) {
  }
  while (q.Peek(&m, window, plat::kWmKeyFirst, plat::kWmKeyLast, plat::kPmRemove)) {
  }
}
