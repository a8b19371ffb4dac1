// List node that carries one value of type T, copied in by its constructor.
#pragma once

#include <utility>

#include "QonBasicLibs/core/QonZListElement.h"

template <class T>
class QonZListElementTemplate : public QonZListElement {
public:
  explicit QonZListElementTemplate(const T& v) : value(v) {}
  explicit QonZListElementTemplate(T&& v) : value(std::move(v)) {}

  QonZListElementTemplate* Next() const { return static_cast<QonZListElementTemplate*>(next); }
  QonZListElementTemplate* Prev() const { return static_cast<QonZListElementTemplate*>(prev); }

  T value;
};
