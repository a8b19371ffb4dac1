// The everyday 8-bit text string: a heap text of exactly length + 1 bytes
// guarded by its own one-byte spin lock, so one string object may be read and
// changed from several threads. Texts are in the system code page (UTF-8
// here); lengths and indexes count bytes.
#pragma once

#include <cstdint>

class QonZStringEx2 {
public:
  QonZStringEx2();
  QonZStringEx2(const char* text);  // NOLINT: implicit like a text value
  // At most maxLength bytes of text; null gives the empty string.
  QonZStringEx2(const char* text, int maxLength);
  QonZStringEx2(const QonZStringEx2& other);
  ~QonZStringEx2();

  QonZStringEx2& operator=(const char* text);
  QonZStringEx2& operator=(const QonZStringEx2& other);
  // Exactly length bytes followed by a zero byte (a zero among them shortens
  // the visible text).
  void SetBuffer(const void* data, int length);
  // A counted text: the first byte is the number of bytes that follow.
  void SetCountedString(const unsigned char* counted);
  void Empty();
  // Replaces the text by one of n bytes plus the terminator; the first
  // min(n, old length) bytes stay, the rest are zero. The caller may fill
  // the returned text in place.
  char* SetLength(int n);

  void Append(const QonZStringEx2& other);
  void Append(const char* text);
  void Append(char c);

  // The text pointer, valid until the string is next changed or destroyed.
  const char* GetString() const;
  int GetLength() const;
  // 0 when equal after folding ASCII letters; else -1 or 1 by the first
  // differing byte (unsigned).
  int CompareNoCase(const char* text) const;
  int ReverseFind(char c) const;
  int FindOneOf(const char* set) const;

  QonZStringEx2 Left(int n) const;
  QonZStringEx2 Right(int n) const;
  QonZStringEx2 Mid(int start) const;
  QonZStringEx2 Mid(int start, int count) const;

  void MakeUpper();
  void MakeLower();
  // Blanks are the space and the tab only.
  void TrimLeft();
  void TrimRight();
  void Trim();
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
  // Installs a heap text; the caller holds the lock. Frees the old one.
  void Replace(char* text);

  char* text_;
  mutable uint8_t lock_ = 0;
};

QonZStringEx2 operator+(const QonZStringEx2& a, const QonZStringEx2& b);
QonZStringEx2 operator+(const QonZStringEx2& a, const char* b);
QonZStringEx2 operator+(const char* a, const QonZStringEx2& b);
bool operator==(const QonZStringEx2& a, const QonZStringEx2& b);
bool operator==(const QonZStringEx2& a, const char* b);
bool operator!=(const QonZStringEx2& a, const QonZStringEx2& b);
