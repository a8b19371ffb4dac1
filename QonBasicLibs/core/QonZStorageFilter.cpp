// The forwarding storage.
#include "QonBasicLibs/core/QonZStorageFilter.h"

QonZStorageFilter::QonZStorageFilter(QonZStorage* inner) : inner_(inner) {
  if (inner_) filterPos_ = inner_->Tell();
}

int16_t QonZStorageFilter::Seek(int32_t offset, int32_t origin) {
  if (!inner_) return QON_STORAGE_ERR_NO_INNER;
  int16_t st = inner_->Seek(offset, origin);
  filterPos_ = inner_->Tell();
  return st;
}

int32_t QonZStorageFilter::Tell() { return inner_ ? filterPos_ : QON_STORAGE_ERR_NO_INNER; }

int16_t QonZStorageFilter::SetSize(int32_t n) {
  if (!inner_) return QON_STORAGE_ERR_NO_INNER;
  int16_t st = inner_->SetSize(n);
  filterPos_ = inner_->Tell();
  return st;
}

int16_t QonZStorageFilter::Write(const void* src, int32_t* length) {
  if (!inner_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_NO_INNER;
  }
  int16_t st = inner_->Write(src, length);
  if (st == 0 && length) filterPos_ += *length;
  return st;
}

int16_t QonZStorageFilter::Read(void* dst, int32_t* length) {
  if (!inner_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_NO_INNER;
  }
  int16_t st = inner_->Read(dst, length);
  if (st == 0 && length) filterPos_ += *length;
  return st;
}

int16_t QonZStorageFilter::Flush() { return inner_ ? inner_->Flush() : QON_STORAGE_ERR_NO_INNER; }

int32_t QonZStorageFilter::GetSize() { return inner_ ? inner_->GetSize() : 0; }

uint32_t QonZStorageFilter::GetCapabilities() { return inner_ ? inner_->GetCapabilities() : 0; }
