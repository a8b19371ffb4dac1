// List node that carries one value of type T, copied in by its constructor.
#pragma once

#include <utility>

#include "QonBasicLibs/core/QonZListElement.h"

template <class T>
class QonZListElementTemplate : public QonZListElement {
public:
  explicit QonZListElementTemplate(const T& v) : value(v) {}
  explicit QonZListElementTemplate(T&& v) : value(std::move(v)) {}
  // Builds the value in place from its constructor's arguments.
  template <class... A>
  explicit QonZListElementTemplate(std::in_place_t, A&&... args) : value(std::forward<A>(args)...) {}

  QonZListElementTemplate* Next() const { return static_cast<QonZListElementTemplate*>(next); }
  QonZListElementTemplate* Prev() const { return static_cast<QonZListElementTemplate*>(prev); }

  T value;
};
