// Process-wide registry that maps a 16-byte interface id to a function
// wrapping an object of that interface in a new wrapper object. Entries are
// process-wide objects that register themselves when constructed.
#pragma once

#include <cstdint>

struct QonZInterfaceId {
  uint8_t bytes[16];
};

using QonZInterfaceWrapperCreator = void* (*)(void* object);

class QonZInterfaceWrapperEntry {
public:
  // Keeps both and appends the entry to the registry. id must outlive it.
  QonZInterfaceWrapperEntry(const QonZInterfaceId* id, QonZInterfaceWrapperCreator creator);
  ~QonZInterfaceWrapperEntry();
  QonZInterfaceWrapperEntry(const QonZInterfaceWrapperEntry&) = delete;
  QonZInterfaceWrapperEntry& operator=(const QonZInterfaceWrapperEntry&) = delete;

  const QonZInterfaceId* id;
  QonZInterfaceWrapperCreator creator;
};

// The creator of the first entry whose id equals id, called with object, and
// its result; null when no entry matches.
void* QonZInterfaceWrapperFind(const QonZInterfaceId* id, void* object);
