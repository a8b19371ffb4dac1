// The read attachment.
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"

#include "QonBasicLibs/core/QonZByteOrder.h"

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
  heldStart_ = heldEnd_ = nextOffset_;  // the held bytes go with the buffer
  if (buffer_.IsOwner()) buffer_.Alloc(0, true);
  return st;
}

int16_t QonZStorageReadBuffer::DetachAtPosition() {
  if (!storage_) return -1;
  startPos_ = nextOffset_;
  return Detach();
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

int16_t QonZStorageReadBuffer::ReadByte(uint8_t* out) {
  if (nextOffset_ < heldStart_ || nextOffset_ >= heldEnd_ || !buffer_.GetData()) {
    if (FillReadWindow() != 0) return -1;
  }
  *out = *buffer_.At(nextOffset_ - heldStart_);
  ++nextOffset_;
  return 0;
}

int16_t QonZStorageReadBuffer::ReadBytes(uint8_t* out, int n) {
  for (int i = 0; i < n; ++i)
    if (ReadByte(out + i) != 0) return -1;
  return 0;
}

int16_t QonZStorageReadBuffer::ReadUInt16(uint16_t* out, uint8_t bigEndian) {
  uint8_t b[2];
  if (ReadBytes(b, 2) != 0) return -1;
  QonZByteOrder order;
  order.SetBigEndian(bigEndian);
  *out = order.Get16(b);
  return 0;
}

int16_t QonZStorageReadBuffer::ReadUInt32(uint32_t* out, uint8_t bigEndian) {
  uint8_t b[4];
  if (ReadBytes(b, 4) != 0) return -1;
  QonZByteOrder order;
  order.SetBigEndian(bigEndian);
  *out = order.Get32(b);
  return 0;
}
