// printf-style formatting through a fixed 102,400-byte buffer under its own
// one-byte lock. Each string family keeps one process-wide buffer; a scope
// holds the buffer's lock from formatting until the caller has copied the text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

struct QonZFormatBuffer {
  static constexpr int kSize = 102400;
  char text[kSize] = {};
  uint8_t lock = 0;
};

class QonZFormatScope {
public:
  // Takes the buffer's lock (1 ms sleeps) and formats. The output is always
  // bounded by the buffer; a longer result is formatted again into a heap
  // block of its exact size (cut to the buffer only when that block cannot
  // be had). A null format or an encoding error gives the empty text.
  QonZFormatScope(QonZFormatBuffer* buffer, const char* format, va_list args) noexcept;
  ~QonZFormatScope();
  QonZFormatScope(const QonZFormatScope&) = delete;
  QonZFormatScope& operator=(const QonZFormatScope&) = delete;

  // The formatted text; the empty text when formatting failed.
  const char* Text() const { return text_; }
  int Length() const { return length_; }

private:
  QonZFormatBuffer* buffer_;
  std::unique_ptr<char[]> large_;
  const char* text_;
  int length_ = 0;
};
