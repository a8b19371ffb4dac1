// Node of QonZStringList: one locked 8-bit string.
#pragma once

#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZStringListElement : public QonZListElement {
public:
  explicit QonZStringListElement(const char* text) : text(text) {}
  ~QonZStringListElement() override = default;

  QonZStringEx2 text;
};
