// The window cache.
#include "QonBasicLibs/core/QonZStorageCache.h"

#include <cstring>
#include <new>

// Keeps one stretch of the inner storage in memory and serves reads, writes and seeks from it. The
// cache's position is windowStart_ plus windowPos_; the inner storage's own position is usually
// elsewhere and serves only to say where LoadWindow fills from, so it must be set before each
// load. Written bytes wait in the window, marked by modified_, until WriteBack puts them at
// windowStart_, which has to happen before the window is replaced. Without a window buffer, calls
// go straight to the inner storage. Code that uses the inner storage directly must call Flush
// first.
QonZStorageCache::QonZStorageCache(QonZStorage* inner, int32_t windowKiB, bool owns)
    : inner_(inner), ownsInner_(owns) {
  int64_t bytes = 0;
  if (windowKiB > 0) bytes = int64_t{windowKiB} * 1024;
  else if (windowKiB == -1 && inner_) bytes = inner_->GetSize();
  // A window of 2097152 KiB is 2147483648 bytes, one more than INT32_MAX, so it becomes no window
  // at all. A failed allocation ends the same way, with windowSize_ left at 0.
  if (bytes > INT32_MAX) bytes = 0;
  if (bytes > 0) {
    window_.reset(new (std::nothrow) uint8_t[bytes]);
    if (window_) windowSize_ = static_cast<int32_t>(bytes);
  }
  if (inner_) LoadWindow();
}

QonZStorageCache::~QonZStorageCache() {
  if (!inner_) return;
  // An inner storage that is not owned is left at the cache's position, as if it had been used
  // directly. A destructor cannot report the result of Flush, so a caller that needs it calls
  // Flush beforehand.
  int32_t pos = Tell();
  Flush();
  if (ownsInner_) {
    delete inner_;
  } else {
    inner_->Seek(pos, QON_SEEK_BEGIN);
  }
}

// Leaves the inner storage positioned after the window, so callers seek again before loading. On
// failure modified_ stays set and the bytes remain in the window for another attempt.
bool QonZStorageCache::WriteBack() {
  if (!modified_) return true;
  int32_t n = windowLength_;
  if (inner_->Seek(windowStart_, QON_SEEK_BEGIN) != 0 || inner_->Write(window_.get(), &n) != 0 || n != windowLength_)
    return false;
  modified_ = false;
  return true;
}

bool QonZStorageCache::LoadWindow() {
  if (!inner_) return false;
  // Must be read before WriteBack, which moves the inner storage.
  int32_t at = inner_->Tell();
  if (!window_) {
    windowStart_ = at;
    return true;
  }
  if (modified_) {
    if (!WriteBack()) return false;
    inner_->Seek(at, QON_SEEK_BEGIN);
  }
  windowStart_ = at;
  windowPos_ = 0;
  int64_t left = int64_t{inner_->GetSize()} - at;
  // With a window of 4096 bytes, an inner size of 5000 and a start at 4096, 904 bytes are asked
  // for. At or past the end the window is left empty and the result is false.
  windowLength_ = static_cast<int32_t>(left < windowSize_ ? (left > 0 ? left : 0) : windowSize_);
  if (windowLength_ <= 0) {
    windowLength_ = 0;
    return false;
  }
  int32_t got = windowLength_;
  int16_t st = inner_->Read(window_.get(), &got);
  // An end-of-data status that came with bytes still counts as a load; the window is then just
  // shorter.
  if ((st == 0 || st == QON_STORAGE_ERR_END) && got > 0) {
    windowLength_ = got;
    return true;
  }
  windowLength_ = 0;
  return false;
}

bool QonZStorageCache::NextWindow() {
  if (inner_->Seek(windowStart_ + windowLength_, QON_SEEK_BEGIN) != 0) return false;
  return LoadWindow();
}

int QonZStorageCache::GetByte() {
  if (!inner_) return -1;
  if (!window_) {
    uint8_t b = 0;
    int32_t n = 1;
    // Without a window each byte costs a call to the inner storage, and it counts only when the
    // status is 0 and one byte really came.
    return inner_->Read(&b, &n) == 0 && n == 1 ? b : -1;
  }
  if (windowPos_ >= windowLength_ && !NextWindow()) return -1;
  return window_[windowPos_++];
}

int16_t QonZStorageCache::Seek(int32_t offset, int32_t origin) {
  if (!inner_) return QON_STORAGE_ERR_SEEK;
  int64_t size = GetSize(), target = Tell();
  switch (origin) {
    case QON_SEEK_BEGIN: target = offset; break;
    case QON_SEEK_END: target = size - offset; break;
    case QON_SEEK_CURRENT: target += offset; break;
    default: break;
  }
  if (target < 0) target = 0;
  if (target > size) target = size;
  if (!window_) return inner_->Seek(static_cast<int32_t>(target), QON_SEEK_BEGIN);
  // The position just after the last valid byte still belongs to the window. With start and length
  // both 4096, target 8192 only sets windowPos_ to 4096, and the next read moves the window on.
  if (target >= windowStart_ && target <= int64_t{windowStart_} + windowLength_) {
    windowPos_ = static_cast<int32_t>(target - windowStart_);
    return 0;
  }
  // The inner storage is positioned at the target itself, so that both
  // agree whatever the inner storage makes of the origin.
  if (modified_ && !WriteBack()) return QON_STORAGE_ERR_WRITE;
  int16_t st = inner_->Seek(static_cast<int32_t>(target), QON_SEEK_BEGIN);
  if (st != 0) return st;
  return LoadWindow() ? 0 : QON_STORAGE_ERR_READ;
}

int32_t QonZStorageCache::Tell() {
  if (window_) return windowStart_ + windowPos_;
  return inner_ ? inner_->Tell() : position_;
}

int16_t QonZStorageCache::SetSize(int32_t n) {
  if (!inner_) return QON_STORAGE_ERR_NO_INNER;
  int16_t st = inner_->SetSize(n);
  if (st != 0) return st;
  // Bytes of the window past the new end no longer exist.
  if (window_ && int64_t{windowStart_} + windowLength_ > n) {
    // Cutting the window also keeps WriteBack from writing the removed bytes again. With start
    // 4096, length 4096 and position 3000 in the window, a new size of 5000 leaves length and
    // position at 904.
    windowLength_ = n > windowStart_ ? n - windowStart_ : 0;
    if (windowPos_ > windowLength_) windowPos_ = windowLength_;
  }
  size_ = n;
  return 0;
}

int32_t QonZStorageCache::GetSize() { return inner_ ? inner_->GetSize() : 0; }

uint32_t QonZStorageCache::GetCapabilities() { return inner_ ? inner_->GetCapabilities() : 0; }

int16_t QonZStorageCache::Read(void* dst, int32_t* length) {
  if (!inner_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_READ;
  }
  if (!window_) return inner_->Read(dst, length);
  int32_t want = length ? *length : 0;
  auto* out = static_cast<uint8_t*>(dst);
  int32_t copied = 0;
  while (copied < want) {
    // One request may run across several windows. If 6 of 10 bytes are left, the call returns 0
    // with length 6, and only the next call reports the end.
    if (windowPos_ >= windowLength_ && !NextWindow()) break;
    int32_t n = windowLength_ - windowPos_;
    if (n > want - copied) n = want - copied;
    std::memcpy(out + copied, window_.get() + windowPos_, static_cast<size_t>(n));
    windowPos_ += n;
    copied += n;
  }
  if (length) *length = copied;
  return copied == 0 && want > 0 ? QON_STORAGE_ERR_END : 0;
}

int16_t QonZStorageCache::Write(const void* src, int32_t* length) {
  if (!inner_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_NO_INNER;
  }
  if (!window_) return inner_->Write(src, length);
  int32_t want = length ? *length : 0;
  const auto* in = static_cast<const uint8_t*>(src);
  int32_t taken = 0;
  while (taken < want) {
    // Compared with the capacity, not with the valid length, because a write may extend a partly
    // filled window.
    if (windowPos_ >= windowSize_) {
      // A full window goes back to its own start; the next one starts after it.
      int32_t next = windowStart_ + windowLength_;
      if (!WriteBack()) break;
      if (inner_->Seek(next, QON_SEEK_BEGIN) != 0) break;
      // The following bytes are loaded although they may be overwritten: WriteBack writes the
      // whole valid window, so the part not overwritten must hold the inner storage's data.
      if (!LoadWindow()) {
        windowStart_ = next;  // past the end of the data: an empty window
        windowPos_ = windowLength_ = 0;
      }
    }
    int32_t n = windowSize_ - windowPos_;
    if (n > want - taken) n = want - taken;
    std::memcpy(window_.get() + windowPos_, in + taken, static_cast<size_t>(n));
    windowPos_ += n;
    taken += n;
    // Overwriting inside the valid bytes leaves the length alone. At position 900 of 904 valid
    // bytes, writing 10 raises it to 910.
    if (windowPos_ > windowLength_) windowLength_ = windowPos_;
    modified_ = true;
  }
  if (length) *length = taken;
  return taken == want ? 0 : QON_STORAGE_ERR_WRITE;
}

int16_t QonZStorageCache::Flush() {
  if (!inner_) return QON_STORAGE_ERR_NO_INNER;
  // The window goes out first, so that the inner Flush covers its bytes too.
  if (window_ && !WriteBack()) return QON_STORAGE_ERR_WRITE;
  return inner_->Flush();
}
