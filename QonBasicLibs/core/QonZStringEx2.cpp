// The everyday 8-bit text string.
#include "QonBasicLibs/core/QonZStringEx2.h"

#include <cstdarg>
#include <cstring>

#include "QonBasicLibs/core/QonZFormatBuffer.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

QonZFormatBuffer g_formatBuffer;

// A heap copy of n bytes of src with a zero byte behind them.
char* NewText(const char* src, size_t n) {
  char* t = new char[n + 1];
  if (n) std::memcpy(t, src, n);
  t[n] = 0;
  return t;
}

char* NewConcat(const char* a, size_t na, const char* b, size_t nb) {
  char* t = new char[na + nb + 1];
  std::memcpy(t, a, na);
  std::memcpy(t + na, b, nb);
  t[na + nb] = 0;
  return t;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int Length(const char* t) { return static_cast<int>(std::strlen(t)); }

int Clamp(int n, int hi) { return n < 0 ? 0 : (n > hi ? hi : n); }

}  // namespace

QonZStringEx2::QonZStringEx2() : text_(NewText("", 0)) {}

QonZStringEx2::QonZStringEx2(const char* text) : QonZStringEx2(text, 0x7FFFFFFF) {}

QonZStringEx2::QonZStringEx2(const char* text, int maxLength)
    : text_(text && maxLength > 0
                ? NewText(text, strnlen(text, static_cast<size_t>(maxLength)))
                : NewText("", 0)) {}

QonZStringEx2::QonZStringEx2(const QonZStringEx2& other) {
  QonZSpinLockGuard g(&other.lock_);
  text_ = NewText(other.text_, std::strlen(other.text_));
}

QonZStringEx2::~QonZStringEx2() {
  QonZSpinLockGuard g(&lock_);
  delete[] text_;
}

void QonZStringEx2::Replace(char* text) {
  char* old = text_;
  text_ = text;
  delete[] old;
}

QonZStringEx2& QonZStringEx2::operator=(const char* text) {
  QonZSpinLockGuard g(&lock_);
  Replace(text ? NewText(text, std::strlen(text)) : NewText("", 0));
  return *this;
}

QonZStringEx2& QonZStringEx2::operator=(const QonZStringEx2& other) {
  QonZSpinLockGuard2 g(&lock_, &other.lock_);
  Replace(NewText(other.text_, std::strlen(other.text_)));
  return *this;
}

void QonZStringEx2::SetBuffer(const void* data, int length) {
  size_t n = (data && length > 0) ? static_cast<size_t>(length) : 0;
  QonZSpinLockGuard g(&lock_);
  Replace(NewText(static_cast<const char*>(data), n));
}

void QonZStringEx2::SetCountedString(const unsigned char* counted) {
  if (!counted) {
    Empty();
    return;
  }
  SetBuffer(counted + 1, counted[0]);
}

void QonZStringEx2::Empty() {
  QonZSpinLockGuard g(&lock_);
  Replace(NewText("", 0));
}

char* QonZStringEx2::SetLength(int n) {
  if (n < 0) n = 0;
  QonZSpinLockGuard g(&lock_);
  char* t = new char[static_cast<size_t>(n) + 1]();
  std::memcpy(t, text_, static_cast<size_t>(Clamp(Length(text_), n)));
  Replace(t);
  return t;
}

void QonZStringEx2::Append(const QonZStringEx2& other) {
  QonZSpinLockGuard2 g(&lock_, &other.lock_);
  Replace(NewConcat(text_, std::strlen(text_), other.text_, std::strlen(other.text_)));
}

void QonZStringEx2::Append(const char* text) {
  if (!text) text = "";
  QonZSpinLockGuard g(&lock_);
  Replace(NewConcat(text_, std::strlen(text_), text, std::strlen(text)));
}

void QonZStringEx2::Append(char c) {
  QonZSpinLockGuard g(&lock_);
  Replace(NewConcat(text_, std::strlen(text_), &c, 1));
}

QonZStringEx2 operator+(const QonZStringEx2& a, const QonZStringEx2& b) {
  QonZStringEx2 r(a);
  r.Append(b);
  return r;
}

QonZStringEx2 operator+(const QonZStringEx2& a, const char* b) {
  QonZStringEx2 r(a);
  r.Append(b);
  return r;
}

QonZStringEx2 operator+(const char* a, const QonZStringEx2& b) {
  QonZStringEx2 r(a);
  r.Append(b);
  return r;
}

const char* QonZStringEx2::GetString() const {
  QonZSpinLockGuard g(&lock_);
  return text_;
}

int QonZStringEx2::GetLength() const {
  QonZSpinLockGuard g(&lock_);
  return Length(text_);
}

bool operator==(const QonZStringEx2& a, const QonZStringEx2& b) {
  return std::strcmp(a.GetString(), b.GetString()) == 0;
}

bool operator==(const QonZStringEx2& a, const char* b) {
  return std::strcmp(a.GetString(), b ? b : "") == 0;
}

bool operator!=(const QonZStringEx2& a, const QonZStringEx2& b) { return !(a == b); }

int QonZStringEx2::CompareNoCase(const char* text) const {
  if (!text) text = "";
  QonZSpinLockGuard g(&lock_);
  for (const char* p = text_;; ++p, ++text) {
    unsigned char x = static_cast<unsigned char>(FoldUpper(*p));
    unsigned char y = static_cast<unsigned char>(FoldUpper(*text));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

int QonZStringEx2::ReverseFind(char c) const {
  QonZSpinLockGuard g(&lock_);
  for (int i = Length(text_) - 1; i >= 0; --i)
    if (text_[i] == c) return i;
  return -1;
}

int QonZStringEx2::FindOneOf(const char* set) const {
  if (!set || !*set) return -1;
  QonZSpinLockGuard g(&lock_);
  const char* hit = std::strpbrk(text_, set);
  return hit ? static_cast<int>(hit - text_) : -1;
}

QonZStringEx2 QonZStringEx2::Left(int n) const {
  QonZSpinLockGuard g(&lock_);
  return QonZStringEx2(text_, Clamp(n, Length(text_)));
}

QonZStringEx2 QonZStringEx2::Right(int n) const {
  QonZSpinLockGuard g(&lock_);
  int len = Length(text_);
  n = Clamp(n, len);
  return QonZStringEx2(text_ + (len - n), n);
}

QonZStringEx2 QonZStringEx2::Mid(int start) const { return Mid(start, 0x7FFFFFFF); }

QonZStringEx2 QonZStringEx2::Mid(int start, int count) const {
  QonZSpinLockGuard g(&lock_);
  int len = Length(text_);
  start = Clamp(start, len);
  return QonZStringEx2(text_ + start, Clamp(count, len - start));
}

void QonZStringEx2::MakeUpper() {
  QonZSpinLockGuard g(&lock_);
  for (char* p = text_; *p; ++p) *p = FoldUpper(*p);
}

void QonZStringEx2::MakeLower() {
  QonZSpinLockGuard g(&lock_);
  for (char* p = text_; *p; ++p) *p = FoldLower(*p);
}

void QonZStringEx2::TrimLeft() {
  QonZSpinLockGuard g(&lock_);
  const char* p = text_;
  while (IsBlank(*p)) ++p;
  if (p != text_) Replace(NewText(p, std::strlen(p)));
}

void QonZStringEx2::TrimRight() {
  QonZSpinLockGuard g(&lock_);
  int n = Length(text_);
  while (n > 0 && IsBlank(text_[n - 1])) --n;
  text_[n] = 0;
}

void QonZStringEx2::Trim() {
  TrimRight();
  TrimLeft();
}

void QonZStringEx2::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Format lock first, then this string's lock; the format lock is held
  // until the text is installed.
  QonZFormatScope scope(&g_formatBuffer, format, args);
  va_end(args);
  char* t = NewText(scope.Text(), static_cast<size_t>(scope.Length()));
  QonZSpinLockGuard g(&lock_);
  Replace(t);
}
