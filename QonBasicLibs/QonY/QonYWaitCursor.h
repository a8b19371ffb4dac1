// Shows the wait cursor for the life of a scope. The user interface
// installs a hook that it calls with the new count of open scopes (a count
// above 0 shows the wait cursor); without a user interface the count is
// only kept.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonYWaitCursor : public QonZObjContents {
public:
  using Hook = void (*)(int32_t count);

  QonYWaitCursor();
  ~QonYWaitCursor() override;
  QonYWaitCursor(const QonYWaitCursor&) = delete;
  QonYWaitCursor& operator=(const QonYWaitCursor&) = delete;

  static int32_t GetCount();
  static void SetHook(Hook hook);
};
