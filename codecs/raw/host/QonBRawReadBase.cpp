// Base answers of the raw line readers.
#include "codecs/raw/host/QonBRawReadBase.h"

#include "QonBasicLibs/core/QonZStorage.h"

// Tracks a borrowed storage and the position it had when attached, and fails the operations a
// derived reader does not override. Attaching records that position, SeekData counts from it, and
// detaching seeks back to it. Destruction detaches too, so the storage must outlive the reader.
QonBRawReadBase::~QonBRawReadBase() { DetachStorage(); }

int16_t QonBRawReadBase::Open(QonZStorage*, int32_t*, int32_t*, const int32_t*, int32_t*, int32_t*) { return -1; }

int16_t QonBRawReadBase::Close() { return -1; }

uint16_t* QonBRawReadBase::ReadNextLine() { return nullptr; }

int16_t QonBRawReadBase::SkipLines(int32_t count) {
  // A zero or negative count reads nothing and gives 0.
  for (int32_t i = 0; i < count; ++i)
    if (!ReadNextLine()) return -1;
  return 0;
}

int16_t QonBRawReadBase::GetSize(int32_t*, int32_t*) { return -1; }

int16_t QonBRawReadBase::GetFullSize(int32_t*, int32_t*) { return -1; }

int32_t QonBRawReadBase::GetRawKind() { return -1; }

int16_t QonBRawReadBase::PrepareDevelop(QonFDevelopParam*, const QonBRawReadParam*, int32_t*) { return -1; }

void QonBRawReadBase::AttachStorage(QonZStorage* storage) {
  // Rewinds the old storage first, so re-attaching the same one records its earlier start, not
  // where reading stopped.
  DetachStorage();
  if (!storage) return;
  storage_ = storage;
  startPosition_ = storage->Tell();
}

int16_t QonBRawReadBase::BeginUncroppedOpen(QonZStorage* storage, const int32_t* area, int32_t* left, int32_t* top) {
  if (area) return -1;
  if (left) *left = 0;
  if (top) *top = 0;
  // The base Close leaves the storage attached; AttachStorage then detaches it.
  if (IsOpen()) Close();
  AttachStorage(storage);
  return storage ? 0 : -1;
}

void QonBRawReadBase::DetachStorage() {
  if (!storage_) return;
  storage_->Seek(startPosition_, QON_SEEK_BEGIN);
  storage_ = nullptr;
  startPosition_ = 0;
}

int16_t QonBRawReadBase::SeekData(int32_t offset, int32_t origin) {
  if (!storage_) return QON_STORAGE_ERR_UNEXPECTED;
  if (origin == QON_SEEK_BEGIN) {
    // A target past 2^31 - 1 cannot be reached through the storage.
    int64_t target = int64_t(offset) + startPosition_;
    // With start 100, offset 2147483600 gives 2147483700, above 2147483647, so it is refused
    // before narrowing.
    if (target > INT32_MAX || target < INT32_MIN) return QON_STORAGE_ERR_SEEK;
    offset = int32_t(target);
  }
  return storage_->Seek(offset, origin);
}

int16_t QonBRawReadBase::ReadData(void* buffer, int32_t length, int32_t* count) {
  if (!storage_) return QON_STORAGE_ERR_UNEXPECTED;
  int32_t n = length;
  int16_t st = storage_->Read(buffer, &n);
  if (count) *count = n;
  return st;
}
