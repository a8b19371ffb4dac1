// The read attachment; see QonZStorageReadBuffer.h.
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"

int16_t QonZStorageReadBuffer::Attach(QonZStorage* storage) {
  int16_t st = 0;
  if (storage_) st = storage_->Seek(startPos_, QON_SEEK_BEGIN);
  storage_ = storage;
  startPos_ = storage ? storage->Tell() : 0;
  heldStart_ = heldEnd_ = nextOffset_ = startPos_;
  return st;
}

int16_t QonZStorageReadBuffer::Detach() {
  int16_t st = 0;
  if (storage_) st = storage_->Seek(startPos_, QON_SEEK_BEGIN);
  storage_ = nullptr;
  if (buffer_.IsOwner()) buffer_.Alloc(0, true);
  return st;
}

int16_t QonZStorageReadBuffer::FillReadWindow() {
  if (!storage_) return -1;
  int64_t available = int64_t{storage_->GetSize()} - nextOffset_;
  if (available < 1) return -1;
  if (buffer_.GetCount() < blockSize_ && !buffer_.Alloc(blockSize_, true)) return -1;
  int32_t n = available < blockSize_ ? static_cast<int32_t>(available) : blockSize_;
  int16_t st = storage_->Seek(nextOffset_, QON_SEEK_BEGIN);
  if (st != 0) return st;
  st = QonZStorageReadExact(storage_, buffer_.GetData(), n);
  if (st != 0) return st;
  heldStart_ = nextOffset_;
  heldEnd_ = nextOffset_ + n;
  return 0;
}
