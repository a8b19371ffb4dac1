// Reading a whole ICC profile out of a storage.
#include "QonBasicLibs/colour/QonZcmsProfileData.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"

// Loading reads a big-endian size from the source's first four bytes, then fills an owned memory
// storage of that size; cloning runs the same load over the object's own storage.
QonZcmsProfileData::~QonZcmsProfileData() { delete storage_; }

QonZcmsProfileData* QonZcmsProfileData::Clone() {
  auto* copy = new (std::nothrow) QonZcmsProfileData;
  if (copy && storage_) {
    // The load starts at the storage's current position, so the storage is rewound first and its
    // old position restored afterwards.
    const int32_t at = storage_->Tell();
    storage_->Seek(0, QON_SEEK_BEGIN);
    copy->LoadFromStorage(storage_);
    storage_->Seek(at, QON_SEEK_BEGIN);
  }
  return copy;
}

bool QonZcmsProfileData::LoadFromStorage(QonZStorage* source) {
  delete storage_;
  storage_ = new (std::nothrow) QonZStorageMemory(nullptr, 0);
  if (!storage_ || !source) return false;
  const int64_t position = source->Tell();
  const int64_t remaining = int64_t{source->GetSize()} - position;
  if (position < 0 || remaining <= 4) return false;
  uint8_t head[4];
  if (QonZStorageReadExact(source, head, 4) != 0) return false;
  const uint32_t size = QonZGetBigEndian32(head);
  // A size below 4 could not even hold the bytes just read.
  if (size < 4 || size > remaining) return false;
  // The size has by now been checked against what the source has left, so a wild value cannot
  // cause a huge allocation.
  if (storage_->SetSize(int32_t(size)) != 0) return false;
  storage_->Seek(0, QON_SEEK_BEGIN);
  int32_t available = 0;
  uint8_t* bytes = storage_->GetPointer(&available);
  if (!bytes || available < int32_t(size)) return false;
  std::memcpy(bytes, head, 4);
  // The source already stands past the head: with size 524, 520 bytes follow at offset 4.
  return size == 4 || QonZStorageReadExact(source, bytes + 4, int32_t(size - 4)) == 0;
}
