// The side of a folder tree window that its drive watch thread sees: how
// many watch slots the tree has and the slots themselves. The thread reads
// them on its own thread, only while it copies them at the start of a watch
// run; the tree changes or closes slots only while no run is copying them.
#pragma once

#include <cstdint>

#include "platform/FolderWatch.h"
#include "ui/Window.h"

// One watch slot: closed, not watched (left out or refused by the kernel),
// or an open watch that the tree owns.
struct QonNWatchSlot {
  enum State : uint8_t { kClosed = 0, kUnwatched = 1, kOpen = 2 };
  State state = kClosed;
  plat::FolderWatch* watch = nullptr;
  bool Waitable() const { return state == kOpen && watch != nullptr; }
};

class QonNFileTreeBase : public plat::Window {
public:
  QonNFileTreeBase() = default;
  ~QonNFileTreeBase() override = default;

  // The number of watch slots; 0 or less: none.
  virtual int32_t GetWatchCount() = 0;
  // GetWatchCount entries, owned by the tree.
  virtual const QonNWatchSlot* GetWatchHandles() = 0;
};
