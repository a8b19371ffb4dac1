// The file storage.
#include "QonBasicLibs/core/QonZStorageFile.h"

// Fits the file class QonZFile4html to the storage interface by turning its 64-bit positions into
// 32-bit ones and its statuses into storage statuses. filePos_ mirrors the file's position:
// successful transfers advance it by the bytes moved, while failures ask the file again through
// ReadBackPosition.
int16_t QonZStorageFile::MapStatus(int16_t fileStatus) {
  switch (fileStatus) {
    case 0: return QON_STORAGE_OK;
    case QON_FILE_ERR_MEMORY: return QON_STORAGE_ERR_MEMORY;
    case QON_FILE_ERR_SEEK: return QON_STORAGE_ERR_SEEK;
    case QON_FILE_ERR_READ: return QON_STORAGE_ERR_READ;
    case QON_FILE_ERR_SHORT_WRITE: return QON_STORAGE_ERR_WRITE;
    case QON_FILE_ERR_SHORT_READ: return QON_STORAGE_ERR_END;
    default: return QON_STORAGE_ERR_UNEXPECTED;
  }
}

void QonZStorageFile::ReadBackPosition() {
  int64_t p = 0;
  // The value -1 marks an unknown position. It equals no offset from 0 up, so the next such Seek
  // from the beginning really reaches the file.
  filePos_ = (QonZFile4html::Tell(&p) == 0 && p <= INT32_MAX) ? static_cast<int32_t>(p) : -1;
}

int16_t QonZStorageFile::Seek(int32_t offset, int32_t origin) {
  // Skips the file call when the position would not change. Further down, an unknown origin counts
  // as the beginning, unlike in the base class, where it keeps the position.
  if ((origin == QON_SEEK_BEGIN && offset == filePos_) || (origin == QON_SEEK_CURRENT && offset == 0)) return 0;
  int32_t fileOrigin = origin == QON_SEEK_END ? QON_FILE_SEEK_END
                       : origin == QON_SEEK_CURRENT ? QON_FILE_SEEK_CURRENT
                                                    : QON_FILE_SEEK_BEGIN;
  int64_t before = 0;
  bool known = QonZFile4html::Tell(&before) == 0;
  int16_t st = QonZFile4html::Seek(offset, fileOrigin);
  if (st == 0) {
    int64_t p = 0;
    QonZFile4html::Tell(&p);
    // Moving 100 on from 2147483600 lands at 2147483700, above INT32_MAX, so the file goes back to
    // its earlier position and the seek fails.
    if (p > INT32_MAX) {
      // Out of reach of 32-bit positions: stay where we were.
      if (known) QonZFile4html::Seek(before, QON_FILE_SEEK_BEGIN);
      st = QON_FILE_ERR_SEEK;
    } else {
      filePos_ = static_cast<int32_t>(p);
      return 0;
    }
  }
  ReadBackPosition();
  return MapStatus(st);
}

int16_t QonZStorageFile::SetSize(int32_t n) {
  int16_t st = QonZFile4html::SetSize(n);
  ReadBackPosition();
  return st == 0 ? 0 : MapStatus(st);
}

int32_t QonZStorageFile::GetSize() {
  int64_t n = 0;
  // A result of 0 can mean an empty file, a failed query or a size above INT32_MAX.
  if (QonZFile4html::GetSize(&n) != 0 || n > INT32_MAX) return 0;
  return static_cast<int32_t>(n);
}

int16_t QonZStorageFile::Write(const void* src, int32_t* length) {
  int32_t asked = length ? *length : 0;
  int32_t done = 0;
  // Subtracting avoids an overflow in the test. At position 2147483640 there is room for 7 bytes,
  // so a write of 8 is refused whole, with length 0.
  int16_t st = asked > INT32_MAX - (filePos_ < 0 ? 0 : filePos_) ? QON_FILE_ERR_SHORT_WRITE
                                                                  : QonZFile4html::Write(src, asked, &done);
  if (length) *length = done;
  if (st == 0) {
    filePos_ += done;
    return 0;
  }
  ReadBackPosition();
  return MapStatus(st);
}

int16_t QonZStorageFile::Read(void* dst, int32_t* length) {
  int32_t asked = length ? *length : 0;
  int32_t got = 0;
  int16_t st = QonZFile4html::Read(dst, asked, &got);
  if (length) *length = got;
  // A short read still moved the file. If 6 of 10 bytes came, the length is 6 and the status is
  // the end of data, which both caches accept as a usable read.
  if (st == 0 || st == QON_FILE_ERR_SHORT_READ) {
    filePos_ += got;
    return st == 0 ? 0 : QON_STORAGE_ERR_END;
  }
  ReadBackPosition();
  return MapStatus(st);
}

int16_t QonZStorageFile::GetName(QonZStringEx2* out) {
  GetPath(out);
  return 0;
}

int16_t QonZStorageFile::Create(int32_t mode) {
  int16_t st = QonZFile4html::Create(mode);
  if (st == 0) filePos_ = 0;
  // This is the file class's own status, not passed through MapStatus; the same holds for Open.
  return st;
}

int16_t QonZStorageFile::Open(int32_t mode) {
  int16_t st = QonZFile4html::Open(mode);
  if (st == 0) filePos_ = 0;
  return st;
}
