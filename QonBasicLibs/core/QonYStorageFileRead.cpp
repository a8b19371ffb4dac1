// The mapped whole-file reader.
#include "QonBasicLibs/core/QonYStorageFileRead.h"

#include <cstring>

// Maps a whole file at construction and serves reads by copying from the view. The constructor
// reports no error, so callers ask IsOpen; an empty file also leaves the storage closed. Close
// resets size and position along with the view.
QonYStorageFileRead::QonYStorageFileRead(const char* path) : path_(path) {
  if (!handle_.Open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyWrite,
                    plat::FileHint::Sequential)) {
    return;
  }
  int64_t size = handle_.Size();
  if (size < 1 || size > INT32_MAX || !view_.MapWhole(handle_)) {
    // Forced, because open_ is still false and an unforced Close would leave the handle open.
    Close(true);
    return;
  }
  size_ = static_cast<int32_t>(size);
  open_ = true;
}

void QonYStorageFileRead::Close(bool force) {
  if (!open_ && !force) return;
  view_.Unmap();
  handle_.Close();
  open_ = false;
  size_ = 0;
  position_ = 0;
}

int16_t QonYStorageFileRead::Read(void* dst, int32_t* length) {
  int32_t n = length ? *length : 0;
  if (!open_ || n < 0) {
    if (length) *length = 0;
    return -1;
  }
  int32_t left = size_ > position_ ? size_ - position_ : 0;
  // At position 90 of 100, a request for 20 takes 10 and returns the end status.
  int32_t take = n < left ? n : left;
  if (take > 0) std::memcpy(dst, view_.Data() + position_, static_cast<size_t>(take));
  position_ += take;
  *length = take;
  return take < n ? QON_STORAGE_ERR_END : 0;
}

uint8_t* QonYStorageFileRead::GetPointer(int32_t* remaining) {
  if (!open_) {
    if (remaining) *remaining = 0;
    return nullptr;
  }
  if (remaining) *remaining = size_ - position_;
  // The position does not move, and writing through this pointer is not allowed because the file
  // is mapped for reading.
  return const_cast<uint8_t*>(view_.Data()) + position_;
}

int16_t QonYStorageFileRead::SetSize(int32_t) { return QON_STORAGE_ERR_UNSUPPORTED; }
