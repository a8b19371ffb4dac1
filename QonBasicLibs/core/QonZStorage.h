// The byte storage interface: a seekable sequence of bytes behind virtual
// operations with default bodies. Files, memory blocks, filters and caches
// implement it; every reader and writer of the system moves bytes through
// it. Beside the class stand free functions for exact-length transfers,
// text lines and copies.
//
// Reading at or past the end reports QON_STORAGE_ERR_END (-10605) and the
// in/out length tells how many bytes did come.
#pragma once

#include <cerrno>
#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonZStringEx2;
class QonZStorageFile;

// Statuses of the storage layer.
constexpr int16_t QON_STORAGE_OK = 0;
constexpr int16_t QON_STORAGE_FAIL = -1;          // also: short exact transfer
constexpr int16_t QON_STORAGE_COPY_REFUSED = 1;   // CopyFrom: capability or buffer missing
constexpr int16_t QON_STORAGE_ERR_UNEXPECTED = -10001;
constexpr int16_t QON_STORAGE_ERR_MODE = -10002;
constexpr int16_t QON_STORAGE_ERR_NO_INNER = -10004;
constexpr int16_t QON_STORAGE_ERR_UNSUPPORTED = -10006;
constexpr int16_t QON_STORAGE_ERR_WRITE = -10601;
constexpr int16_t QON_STORAGE_ERR_READ = -10602;
constexpr int16_t QON_STORAGE_ERR_MEMORY = -10603;
constexpr int16_t QON_STORAGE_ERR_SEEK = -10604;
constexpr int16_t QON_STORAGE_ERR_END = -10605;
// A write failed for want of space: the disk or the quota is full, or the
// file reached the file-size limit.
constexpr int16_t QON_STORAGE_ERR_DISK_FULL = -10606;

// The status of a write that failed with the errno value error:
// QON_STORAGE_ERR_DISK_FULL for ENOSPC, EDQUOT and EFBIG, else
// QON_STORAGE_ERR_WRITE.
constexpr int16_t QonZWriteFailureStatus(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? QON_STORAGE_ERR_DISK_FULL : QON_STORAGE_ERR_WRITE;
}

// Seek origins.
constexpr int32_t QON_SEEK_BEGIN = 1;
constexpr int32_t QON_SEEK_END = 2;
constexpr int32_t QON_SEEK_CURRENT = 3;

// Capability bits.
constexpr uint32_t QON_STORAGE_CAN_READ = 0x01;
constexpr uint32_t QON_STORAGE_CAN_WRITE = 0x02;
constexpr uint32_t QON_STORAGE_CAN_SEEK = 0x20;
constexpr uint32_t QON_STORAGE_CAN_RESIZE = 0x40;
constexpr uint32_t QON_STORAGE_KNOWS_SIZE = 0x80;
constexpr uint32_t QON_STORAGE_CAPS_ALL = 0xE3;

// Kind codes.
constexpr int32_t QON_STORAGE_KIND_BASE = 0;
constexpr int32_t QON_STORAGE_KIND_CACHE = 1;
constexpr int32_t QON_STORAGE_KIND_CACHE_BLOCK = 2;
constexpr int32_t QON_STORAGE_KIND_FILE = 3;
constexpr int32_t QON_STORAGE_KIND_FILTER = 5;
constexpr int32_t QON_STORAGE_KIND_MEM_BROWSE = 6;
constexpr int32_t QON_STORAGE_KIND_MEMORY = 7;
constexpr int32_t QON_STORAGE_KIND_MEMORY_WRITE = 8;
constexpr int32_t QON_STORAGE_KIND_SYS_FILE = 20;

// Empty mix-in of classes that read and write storages.
class QonZStorageTools {};

class QonZStorage : public QonZObjContents {
public:
  QonZStorage() = default;
  ~QonZStorage() override = default;

  virtual int32_t GetKind();
  // Default: clamps the target into 0..GetSize; origin 2 counts back from
  // the size (size - offset); an unknown origin keeps the position. Always 0.
  virtual int16_t Seek(int32_t offset, int32_t origin);
  virtual int32_t Tell();
  // Default: sets the size field; shrinking below the position pulls the
  // position back to the new end.
  virtual int16_t SetSize(int32_t n);
  virtual int32_t GetSize();
  // On return *length holds the bytes moved.
  virtual int16_t Write(const void* src, int32_t* length);
  virtual int16_t Read(void* dst, int32_t* length);
  virtual int16_t Flush();
  // Makes this storage a copy of the whole source (chunk <= 0: one chunk);
  // both positions are restored afterwards.
  virtual int16_t CopyFrom(QonZStorage* source, int32_t chunkSize);
  virtual uint32_t GetCapabilities();
  virtual int16_t GetName(QonZStringEx2* out);
  // The bytes at the position and how many remain, or null.
  virtual uint8_t* GetPointer(int32_t* remaining);

  int16_t PutByte(uint8_t b);
  int16_t GetByte(uint8_t* out);
  // Appends length bytes of the source (0: all from its position on) at
  // this storage's position; -1 when the source holds fewer.
  int16_t CopyRangeFrom(QonZStorage* source, int32_t length, int32_t chunkSize);

protected:
  int32_t position_ = 0;
  int32_t size_ = 0;
};

// A file storage for the path, not yet opened (null when memory runs out).
QonZStorageFile* QonZOpenFileStorage(const char* path);
// Read or Write of exactly length bytes: the storage's own failure, else
// -1 for a short transfer, else 0.
int16_t QonZStorageReadExact(QonZStorage* storage, void* dst, int32_t length);
int16_t QonZStorageWriteExact(QonZStorage* storage, const void* src, int32_t length);
int16_t QonZStorageSeek(QonZStorage* storage, int32_t offset, int32_t origin);
int32_t QonZStorageTell(QonZStorage* storage);
// The text without its zero byte; nothing for an empty text.
int16_t QonZStorageWriteString(QonZStorage* storage, const char* text);
// The text (when any) followed by CR LF; stops at the first failing write.
int16_t QonZStorageWriteLine(QonZStorage* storage, const char* text);
// Copies length bytes from the source's position to the destination's.
int16_t QonZStorageCopy(QonZStorage* source, QonZStorage* destination, int32_t length, int32_t chunkSize);
