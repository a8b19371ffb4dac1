// Two-state semaphore (initial 1, maximum 1) that a thread object takes while
// a run is pending or active.
#pragma once

#include "platform/BinarySemaphore.h"

class QonZSuspendSemaphore : public plat::Semaphore {
public:
  QonZSuspendSemaphore() : plat::Semaphore(1, 1) {}
};
