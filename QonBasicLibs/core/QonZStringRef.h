// Copy-on-write string value over a counted QonZStringEx2Element. Copies
// share the element; a change copies it first when it is shared. A holder is
// never null: empty strings hold the one process-wide empty element.
//
// No locking: a holder and the elements it shares are used by one thread at
// a time. The shared empty element is the exception and is safe from every
// thread: it is never freed and its count changes atomically.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2Element.h"

class QonZStringRef {
public:
  QonZStringRef();
  QonZStringRef(const QonZStringRef& other);
  QonZStringRef& operator=(const QonZStringRef& other);
  ~QonZStringRef();

  // Null makes the holder empty. A shared element is replaced by a new one;
  // a private one is reused (grown when needed).
  void Assign(const char* text);
  // The first min(n, length) characters; n below 1 gives the empty string.
  QonZStringRef Left(int n) const;
  // count characters from min(start, length); a start below 1 is Left(count).
  QonZStringRef Mid(int start, int count) const;
  // From min(start, length) to the end; a start below 1 shares this element.
  QonZStringRef Mid(int start) const;
  // left's text followed by right's; neither operand changes.
  static QonZStringRef Concat(const QonZStringRef& left, const QonZStringRef& right);
  // printf-style, through a process-wide bounded buffer under its own lock.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Trailing, then leading spaces and tabs.
  void Trim();

  const char* GetText() const { return Element()->GetText(); }
  int32_t GetLength() const { return Element()->GetLength(); }
  const QonZStringEx2Element* Element() const { return static_cast<QonZStringEx2Element*>(cell_); }

  // The process-wide empty element, created on first use and kept until the
  // process ends (the library's start-up calls this early).
  static QonZStringEx2Element* SharedEmpty();

private:
  explicit QonZStringRef(QonZStringEx2Element* element);
  void Install(QonZStringEx2Element* element);
  // The held element, first replaced by a private copy when shared.
  QonZStringEx2Element* Private();

  QonZObjContents* cell_ = nullptr;  // plain cell
};
