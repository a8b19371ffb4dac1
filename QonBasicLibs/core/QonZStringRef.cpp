// Copy-on-write string value over a counted QonZStringEx2Element.
#include "QonBasicLibs/core/QonZStringRef.h"

#include <cstdarg>
#include <new>

#include "QonBasicLibs/core/QonZContentsPlainLock.h"
#include "QonBasicLibs/core/QonZFormatBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"

namespace {
QonZFormatBuffer g_formatBuffer;

QonZStringEx2Element* NewElement(const char* text, int32_t length) {
  auto* e = new QonZStringEx2Element("");
  if (e->Set(text, length) != 0) {
    delete e;
    throw std::bad_alloc();
  }
  return e;
}
}  // namespace

QonZStringEx2Element* QonZStringRef::SharedEmpty() {
  // Made once (thread-safe static initialisation) and held by a holder that
  // is never destroyed, so the element outlives every string, including
  // strings still in use while the process ends. Its count only changes
  // atomically and never falls below the holder's reference, so no thread
  // can delete it or mistake it for a private element.
  static QonZObjRef* const holder = new QonZObjRef(new QonZStringEx2Element(""));
  return static_cast<QonZStringEx2Element*>(holder->object);
}

QonZStringRef::QonZStringRef() { Install(SharedEmpty()); }

QonZStringRef::QonZStringRef(QonZStringEx2Element* element) { Install(element); }

QonZStringRef::QonZStringRef(const QonZStringRef& other) { Install(static_cast<QonZStringEx2Element*>(other.cell_)); }

QonZStringRef& QonZStringRef::operator=(const QonZStringRef& other) {
  Install(static_cast<QonZStringEx2Element*>(other.cell_));
  return *this;
}

QonZStringRef::~QonZStringRef() { QonZContentsPlainLock::FromCell(&cell_).SetContents(nullptr); }

void QonZStringRef::Install(QonZStringEx2Element* element) {
  QonZContentsPlainLock::FromCell(&cell_).SetContents(element);
}

QonZStringEx2Element* QonZStringRef::Private() {
  QonZContentsPlainLock guard = QonZContentsPlainLock::FromCell(&cell_);
  auto* e = static_cast<QonZStringEx2Element*>(guard.object);
  if (e->Count() > 1 || e == SharedEmpty()) {
    e = new QonZStringEx2Element(*e, e->GetCapacity());
    guard.SetContents(e);
  }
  return e;
}

void QonZStringRef::Assign(const char* text) {
  if (!text) {
    Install(SharedEmpty());
    return;
  }
  QonZContentsPlainLock guard = QonZContentsPlainLock::FromCell(&cell_);
  auto* e = static_cast<QonZStringEx2Element*>(guard.object);
  if (e->Count() != 1 || e == SharedEmpty()) {
    guard.SetContents(NewElement(text, -1));
  } else if (e->Set(text, -1) != 0) {
    throw std::bad_alloc();
  }
}

QonZStringRef QonZStringRef::Left(int n) const {
  if (n < 1) return QonZStringRef();
  int32_t len = GetLength();
  return QonZStringRef(NewElement(GetText(), n < len ? n : len));
}

QonZStringRef QonZStringRef::Mid(int start, int count) const {
  if (start < 1) return Left(count);
  int32_t len = GetLength();
  int32_t from = start < len ? start : len;
  int32_t rest = len - from;
  int32_t n = count < rest ? count : rest;
  if (n < 1) return QonZStringRef();
  return QonZStringRef(NewElement(GetText() + from, n));
}

QonZStringRef QonZStringRef::Mid(int start) const {
  if (start < 1) return *this;
  int32_t len = GetLength();
  if (start >= len) return QonZStringRef();
  return QonZStringRef(NewElement(GetText() + start, len - start));
}

QonZStringRef QonZStringRef::Concat(const QonZStringRef& left, const QonZStringRef& right) {
  QonZStringRef r(left);  // shares left's element, so Private copies it
  if (r.Private()->Append(right.GetText()) != 0) throw std::bad_alloc();
  return r;
}

void QonZStringRef::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The buffer's lock is held until the result is assigned.
  QonZFormatScope scope(&g_formatBuffer, format, args);
  va_end(args);
  Assign(scope.Text());
}

void QonZStringRef::Trim() {
  QonZStringEx2Element* e = Private();
  e->TrimRight();
  e->TrimLeft();
}
