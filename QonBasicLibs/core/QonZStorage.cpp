// Default bodies of the byte storage interface and the free storage
// functions.
#include "QonBasicLibs/core/QonZStorage.h"

#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZStorageFile.h"

namespace {
// Gives the storage interface a base that works on its size and position fields alone: seeking and
// sizing work, while reading and writing are refused until a derived class overrides them. The
// copying methods and free functions build on those virtual calls, so they serve storages of
// different kinds, and they move bytes through a temporary buffer from NewBuffer. That buffer
// holds at least one byte and is null when memory runs out, which callers test before use. Lengths
// go in as wishes and come back as bytes moved, so a status of 0 alone does not prove a full
// transfer.
std::unique_ptr<uint8_t[]> NewBuffer(int32_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
}
}  // namespace

int32_t QonZStorage::GetKind() { return QON_STORAGE_KIND_BASE; }

int16_t QonZStorage::Seek(int32_t offset, int32_t origin) {
  // The target is held in 64 bits so that position plus offset cannot overflow before the clamp.
  // With size 100 and position 90, an offset of 20 from the current position gives 110 and ends at
  // 100; an offset of 10 from the end gives 90.
  int64_t target = position_;
  switch (origin) {
    case QON_SEEK_BEGIN: target = offset; break;
    case QON_SEEK_END: target = int64_t{GetSize()} - offset; break;
    case QON_SEEK_CURRENT: target = int64_t{position_} + offset; break;
    default: break;
  }
  int64_t size = GetSize();
  if (target < 0) target = 0;
  if (target > size) target = size;
  position_ = static_cast<int32_t>(target);
  return QON_STORAGE_OK;
}

int32_t QonZStorage::Tell() { return position_; }

int16_t QonZStorage::SetSize(int32_t n) {
  int32_t old = GetSize();
  size_ = n;
  // The size field must already hold n here, because Seek clamps against GetSize. Shrinking from
  // 100 to 50 at position 80 seeks to 80 and ends at 50.
  if (old > n) Seek(position_, QON_SEEK_BEGIN);
  return QON_STORAGE_OK;
}

int32_t QonZStorage::GetSize() { return size_; }

int16_t QonZStorage::Write(const void*, int32_t* length) {
  // Zeroing the length tells a caller that looks at the count, not only at the status, that
  // nothing moved.
  if (length) *length = 0;
  return QON_STORAGE_ERR_UNSUPPORTED;
}

int16_t QonZStorage::Read(void*, int32_t* length) {
  if (length) *length = 0;
  return QON_STORAGE_ERR_UNSUPPORTED;
}

int16_t QonZStorage::Flush() { return QON_STORAGE_OK; }

// A derived class that cannot do all of this must override it, since CopyFrom trusts these bits
// before it touches either storage.
uint32_t QonZStorage::GetCapabilities() { return QON_STORAGE_CAPS_ALL; }

int16_t QonZStorage::GetName(QonZStringEx2*) { return QON_STORAGE_FAIL; }

uint8_t* QonZStorage::GetPointer(int32_t* remaining) {
  if (remaining) *remaining = 0;
  return nullptr;
}

int16_t QonZStorage::PutByte(uint8_t b) {
  int32_t n = 1;
  return Write(&b, &n);
}

int16_t QonZStorage::GetByte(uint8_t* out) {
  int32_t n = 1;
  return Read(out, &n);
}

int16_t QonZStorage::CopyFrom(QonZStorage* source, int32_t chunkSize) {
  const uint32_t need = QON_STORAGE_CAN_READ | QON_STORAGE_CAN_SEEK | QON_STORAGE_KNOWS_SIZE;
  const uint32_t give = QON_STORAGE_CAN_WRITE | QON_STORAGE_CAN_SEEK | QON_STORAGE_CAN_RESIZE;
  if (!source || (source->GetCapabilities() & need) != need || (GetCapabilities() & give) != give)
    return QON_STORAGE_COPY_REFUSED;
  int32_t n = source->GetSize();
  if (n <= 0) return QON_STORAGE_OK;
  if (GetSize() != n) {
    int16_t st = SetSize(n);
    if (st != 0) return st;
  }
  // Taken after the resize, so a position that shrinking pulled back is restored to where it now
  // is.
  int32_t myPos = Tell(), srcPos = source->Tell();
  int16_t status = Seek(0, QON_SEEK_BEGIN);
  if (status == 0) status = source->Seek(0, QON_SEEK_BEGIN);
  if (status == 0) {
    int32_t chunk = chunkSize > 0 ? chunkSize : n;
    auto buf = NewBuffer(chunk);
    if (!buf) {
      status = QON_STORAGE_COPY_REFUSED;
    } else {
      int32_t copied = 0;
      int32_t got = chunk;
      // A read shorter than the chunk ends the loop. With 10 bytes and a chunk of 4 the reads
      // bring 4, 4 and 2; the last 2 are still written even if that read reported the end of data.
      while (copied < n && got == chunk) {
        got = chunk;
        int16_t rs = source->Read(buf.get(), &got);
        status = rs;
        if (got <= 0) break;
        int32_t put = got;
        int16_t ws = Write(buf.get(), &put);
        if (ws != 0) {
          status = ws;
          break;
        }
        copied += put;
      }
      // The read at the end of data reports -10605; a full copy is still a success.
      if (copied == n) status = QON_STORAGE_OK;
      else if (status == QON_STORAGE_OK) status = QON_STORAGE_FAIL;
    }
  }
  // Both positions are put back after a failed copy too. The transfer's own failure is returned
  // ahead of a failure to seek back.
  int16_t back = Seek(myPos, QON_SEEK_BEGIN);
  int16_t srcBack = source->Seek(srcPos, QON_SEEK_BEGIN);
  if (status != 0) return status;
  return back != 0 ? back : srcBack;
}

int16_t QonZStorage::CopyRangeFrom(QonZStorage* source, int32_t length, int32_t chunkSize) {
  if (!source) return QON_STORAGE_FAIL;
  int32_t available = source->GetSize() - source->Tell();
  // Checked before 0 is replaced by the available count, so a negative length is refused and not
  // taken as "all".
  if (available < length || length < 0) return QON_STORAGE_FAIL;
  if (length == 0) length = available;
  if (length <= 0) return QON_STORAGE_OK;
  int32_t chunk = (chunkSize > 0 && chunkSize <= length) ? chunkSize : length;
  auto buf = NewBuffer(chunk);
  if (!buf) return QON_STORAGE_ERR_MEMORY;
  int16_t status = QON_STORAGE_OK;
  int32_t remaining = length;
  int32_t request = chunk;
  while (request > 0) {
    // Read and Write overwrite their length, so each round hands them fresh copies. Here any read
    // status other than 0 ends the copy, the end of data included.
    int32_t got = request;
    status = source->Read(buf.get(), &got);
    if (status != 0) break;
    int32_t put = got;
    status = Write(buf.get(), &put);
    if (status != 0) break;
    if (put <= 0) {  // a storage that takes nothing would loop for ever
      status = QON_STORAGE_FAIL;
      break;
    }
    remaining -= put;
    // The request shrinks for the tail and ends the loop at 0: 10 bytes with a chunk of 4 go as 4,
    // 4 and 2.
    if (remaining < request) request = remaining;
  }
  return status;
}

// The caller owns the returned object.
QonZStorageFile* QonZOpenFileStorage(const char* path) { return new (std::nothrow) QonZStorageFile(path); }

int16_t QonZStorageReadExact(QonZStorage* storage, void* dst, int32_t length) {
  if (!storage) return QON_STORAGE_FAIL;
  int32_t n = length;
  int16_t st = storage->Read(dst, &n);
  if (st != 0) return st;
  // A storage may deliver 3 of 8 bytes with status 0; that becomes -1 here, while a status the
  // storage reports itself is passed on unchanged.
  return n < length ? QON_STORAGE_FAIL : QON_STORAGE_OK;
}

int16_t QonZStorageWriteExact(QonZStorage* storage, const void* src, int32_t length) {
  if (!storage) return QON_STORAGE_FAIL;
  int32_t n = length;
  int16_t st = storage->Write(src, &n);
  if (st != 0) return st;
  return n < length ? QON_STORAGE_FAIL : QON_STORAGE_OK;
}

int16_t QonZStorageSeek(QonZStorage* storage, int32_t offset, int32_t origin) {
  return storage ? storage->Seek(offset, origin) : QON_STORAGE_FAIL;
}

int32_t QonZStorageTell(QonZStorage* storage) { return storage ? storage->Tell() : -1; }

int16_t QonZStorageWriteString(QonZStorage* storage, const char* text) {
  // Tested before the storage is looked at, so an empty text succeeds even with a null storage.
  if (!text || !*text) return QON_STORAGE_OK;
  size_t len = std::strlen(text);
  if (len > INT32_MAX) return QON_STORAGE_FAIL;
  return QonZStorageWriteExact(storage, text, static_cast<int32_t>(len));
}

int16_t QonZStorageWriteLine(QonZStorage* storage, const char* text) {
  int16_t st = QonZStorageWriteString(storage, text);
  if (st != 0) return st;
  return QonZStorageWriteExact(storage, "\r\n", 2);
}

int16_t QonZStorageCopy(QonZStorage* source, QonZStorage* destination, int32_t length, int32_t chunkSize) {
  // Unlike CopyRangeFrom, a length of 0 is a failure here and does not mean "the rest".
  if (!source || !destination || length < 1) return QON_STORAGE_FAIL;
  int32_t chunk = (chunkSize > 0 && chunkSize < length) ? chunkSize : length;
  auto buf = NewBuffer(chunk);
  if (!buf) return QON_STORAGE_FAIL;
  int32_t remaining = length;
  while (remaining > 0) {
    int32_t n = remaining < chunk ? remaining : chunk;
    // A piece is written only once it was read in full. After a failure the earlier pieces stay in
    // the destination, and neither position is restored.
    int16_t st = QonZStorageReadExact(source, buf.get(), n);
    if (st != 0) return st;
    st = QonZStorageWriteExact(destination, buf.get(), n);
    if (st != 0) return st;
    remaining -= n;
  }
  return QON_STORAGE_OK;
}
