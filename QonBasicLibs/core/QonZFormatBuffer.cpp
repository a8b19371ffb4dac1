// printf-style formatting through a fixed 102,400-byte buffer under its own
// one-byte lock.
#include "QonBasicLibs/core/QonZFormatBuffer.h"

#include <cstdio>
#include <new>

#include "QonBasicLibs/core/QonZSpinLock.h"

QonZFormatScope::QonZFormatScope(QonZFormatBuffer* buffer, const char* format, va_list args) noexcept
    : buffer_(buffer), text_(buffer->text) {
  QonZSpinLockTake(&buffer_->lock);
  va_list again;
  va_copy(again, args);
  int n = format ? std::vsnprintf(buffer_->text, QonZFormatBuffer::kSize, format, args) : -1;
  if (n < 0) {
    buffer_->text[0] = 0;
    n = 0;
  } else if (n >= QonZFormatBuffer::kSize) {
    size_t size = static_cast<size_t>(n) + 1;
    large_.reset(new (std::nothrow) char[size]);
    if (large_) {
      std::vsnprintf(large_.get(), size, format, again);
      text_ = large_.get();
    } else {
      n = QonZFormatBuffer::kSize - 1;  // no memory for the whole text: keep what fitted
    }
  }
  va_end(again);
  length_ = n;
}

QonZFormatScope::~QonZFormatScope() { QonZSpinLockRelease(&buffer_->lock); }
