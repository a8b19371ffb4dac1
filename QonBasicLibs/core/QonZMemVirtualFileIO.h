// Access to one swap file of the virtual memory: create, open, positioned
// reads and writes of whole pages at 64-bit offsets, growth, copy, delete.
// A derived class (the tiled image store's) may change how files are opened
// and sized; the section calls only these operations and relies on their
// statuses (QonZMemVirtualStatus.h).
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "platform/File.h"

class QonZMemVirtualFileIO {
public:
  // As an offset: the position after the last transfer. As an expected size:
  // whatever size the file has.
  static constexpr uint64_t kAny = ~uint64_t{0};
  // A swap file made by this class stays below 4 GiB.
  static constexpr uint64_t kSizeLimit = uint64_t{1} << 32;

  QonZMemVirtualFileIO() = default;
  virtual ~QonZMemVirtualFileIO();
  QonZMemVirtualFileIO(const QonZMemVirtualFileIO&) = delete;
  QonZMemVirtualFileIO& operator=(const QonZMemVirtualFileIO&) = delete;

  // Makes a new file of the size: -10308 when a file is open, -10310 for a
  // size of 4 GiB or more or when the system refuses, -10322 when anything has
  // the name already (a link included: the file is created exclusively and
  // never through a link, readable by the user only). Then SetSize; when that
  // fails the new file is closed and removed and its status returned.
  virtual int16_t Create(const char* path, uint64_t size);
  // Opens an existing file: -10308 when one is open, -10318 when the path
  // names nothing, -10319 when its size is not the expected one (kAny
  // accepts any), -10310 when it cannot be opened. The file is used
  // exclusively; a link as the last component is refused.
  virtual int16_t Open(const char* path, uint64_t expectedSize);
  // Removes a file by name (this object's own file plays no part): -10311.
  virtual int16_t DeleteFile(const char* path);
  // Copies the open file to a new file at the path, reading through Read;
  // -10315 without a file. On failure the copy is removed.
  virtual int16_t CopyTo(const char* path);
  // -10309 when no file is open.
  virtual int16_t Close();
  // Exactly length bytes at the offset (kAny: after the last transfer):
  // -10315 without a file, -10312 for an offset the system cannot take,
  // -10314 / -10313 for anything short of the whole item.
  virtual int16_t Read(void* buffer, uint32_t length, uint64_t offset);
  virtual int16_t Write(const void* buffer, uint32_t length, uint64_t offset);
  // -10315 without a file. Transfers are unbuffered, so nothing waits.
  virtual int16_t Flush();
  // Grows the file to the size: 0 when it is that already; -10320 for a
  // smaller size (a swap file never shrinks), for 4 GiB or more, or on failure.
  virtual int16_t SetSize(uint64_t size);
  // Close, then Open of the stored path with any size; the close failure
  // when there was one, else the open status.
  virtual int16_t Reopen();

  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& GetPath() const { return path_; }
  uint64_t GetSize() const { return size_; }

protected:
  // Open with a choice of access hint, for derived classes.
  int16_t OpenFile(const char* path, uint64_t expectedSize, plat::FileHint hint);

  plat::File file_;
  std::string path_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // end of the last transfer
  // Not taken here; for derived classes that serialise their operations.
  QonZRecursiveSpinLock lock_;
};
