// List of 8-bit texts. The list structure carries no lock; texts are read
// under their own strings' locks.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZStringListElement.h"

class QonZStringList : public QonZList {
public:
  QonZStringList() = default;
  virtual ~QonZStringList();

  // Appends a copy of the text at the end. Returns true.
  bool Add(const char* text);
  // A copy of the text at an index in 0 to count - 1 (the empty string
  // outside). Walks by the list's cached position.
  QonZStringEx2 GetAt(int32_t index);

protected:
  // Makes the node that Add appends.
  virtual QonZStringListElement* CreateElement(const char* text);
};
