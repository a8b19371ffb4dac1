// Decoder over a byte storage.
#include "codecs/jpeg/QonBHJpegReadStorage.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJReadSimpleBuffer.h"

// Binds the decoder to a storage it does not own. Attach records the position, borrows the
// storage's memory where it can and, for scaled modes, reads the headers at once; Read and
// CreateReader then take bytes from the storage's current position. Detach drops the borrowed
// pointers before it forgets the storage.
int32_t QonBHJpegReadStorage::ReadStorageBytes(QonZStorage* storage, void* destination, int32_t count) {
  if (!storage || count <= 0 || !destination) return 0;
  int32_t length = count;
  storage->Read(destination, &length);
  if (length < 0) return 0;
  // Clamped to count, so a caller never takes more bytes as valid than its buffer holds.
  return length > count ? count : length;
}

int32_t QonBHJpegReadStorage::Read(void* destination, int32_t count) {
  return ReadStorageBytes(storage, destination, count);
}

QonBHJReadBuffer* QonBHJpegReadStorage::CreateReader() {
  if (!storage) return nullptr;
  int64_t remaining = static_cast<int64_t>(storage->GetSize()) - QonZStorageTell(storage);
  if (remaining <= 0 || remaining > INT32_MAX) return nullptr;
  int32_t n = static_cast<int32_t>(remaining);
  auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(n)];
  if (!block) return nullptr;
  if (QonZStorageReadExact(storage, block, n) != 0) {
    delete[] block;
    return nullptr;
  }
  try {
    QonBHJReadBuffer* r = new (std::nothrow) QonBHJReadSimpleBuffer(block, n, true);
    // The block passes to the reader only when one was made; otherwise it is freed here.
    if (!r) delete[] block;
    return r;
  } catch (const QonBHError&) {
    delete[] block;
    return nullptr;
  }
}

bool QonBHJpegReadStorage::Progress(int32_t percent) {
  if (!progressFn) return true;
  return progressFn(progressContext, percent) != 0;
}

bool QonBHJpegReadStorage::Attach(QonZStorage* s, int32_t newMode) {
  if (!s || attached) return false;
  // Recorded before the headers are tried, so RewindStorage still works after a scaled Attach
  // returns false.
  storage = s;
  startPosition = QonZStorageTell(s);
  int32_t direct = 0;
  const uint8_t* data = s->GetPointer(&direct);
  // Borrow only when the memory covers exactly the unread part: with size 5000 and position 1000,
  // direct must be 4000.
  if (data && direct > 0 && static_cast<int64_t>(direct) == static_cast<int64_t>(s->GetSize()) - startPosition) {
    BorrowBuffer(data, direct);
  }
  mode = newMode;
  lineDecoder.reset();
  if (newMode < 2) {
    attached = 1;
    return true;
  }
  // Modes 2 to 4 pass 6, larger ones 4; without a line decoder the object stays unattached.
  attached = StartYCbCrDecode(newMode <= 4 ? 6 : 4, false) && lineDecoder ? 1 : 0;
  return attached != 0;
}

bool QonBHJpegReadStorage::ReadHeader(QonBHJImageInfo* out, bool withTables) {
  if (!attached || mode < 2 || !lineDecoder) return QonBHJPEGDecoder::ReadHeader(out, withTables);
  if (!out) return false;
  *out = info;
  if (withTables) std::memcpy(out->quantTables, quantTables, sizeof quantTables);
  return true;
}

bool QonBHJpegReadStorage::Detach() {
  if (!attached) return false;
  attached = 0;
  // The storage's memory is not ours to keep pointing at, nor is it the
  // child reader's, which the line decoder reads in place.
  if (borrowed) DropBuffer();
  lineDecoder.reset();
  if (reader && reader->IsBorrowed()) reader->DropBuffer();
  storage = nullptr;
  return true;
}

void QonBHJpegReadStorage::RewindStorage() {
  if (storage) QonZStorageSeek(storage, startPosition, QON_SEEK_BEGIN);
}
