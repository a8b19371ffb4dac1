// Swap-file access over the platform's positioned file IO.
#include "QonBasicLibs/core/QonZMemVirtualFileIO.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"

// Holds one swap file open for exclusive use and moves exact byte ranges in and out of it. Create
// and OpenFile set path_, size_ and position_, and later calls build on them: Read and Write start
// at position_ for kAny, SetSize compares with size_, and Reopen goes back to path_. Failures come
// back as status codes, and a failed transfer leaves position_ where it was. No method takes
// lock_, so callers sharing an object must serialise their calls.
QonZMemVirtualFileIO::~QonZMemVirtualFileIO() { file_.Close(); }

int16_t QonZMemVirtualFileIO::Create(const char* path, uint64_t size) {
  if (file_.IsOpen()) return QON_VM_FILE_ALREADY_OPEN;
  if (size >= kSizeLimit || !path || !*path) return QON_VM_FILE_OPEN_FAILED;
  if (plat::PathExistsNoFollow(path)) return QON_VM_FILE_EXISTS;
  // CreateNew settles what the check above cannot: a name that appears in between makes the open
  // fail with EEXIST, which is reported as an existing file.
  if (!file_.Open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateNew,
                  plat::FileShare::DenyReadWrite, plat::FileHint::Random, true))
    return file_.LastError() == EEXIST ? QON_VM_FILE_EXISTS : QON_VM_FILE_OPEN_FAILED;
  path_ = path;
  // SetSize only grows from size_, so the value of a file opened earlier must not remain. A
  // requested size of 0 then matches at once and leaves the new file empty.
  size_ = 0;
  position_ = 0;
  int16_t st = SetSize(size);
  if (st != 0) {
    file_.Close();
    plat::RemoveFile(path);
  }
  return st;
}

int16_t QonZMemVirtualFileIO::OpenFile(const char* path, uint64_t expectedSize, plat::FileHint hint) {
  if (file_.IsOpen()) return QON_VM_FILE_ALREADY_OPEN;
  if (!path || !plat::PathExistsNoFollow(path)) return QON_VM_FILE_NOT_FOUND;
  if (!file_.Open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting,
                  plat::FileShare::DenyReadWrite, hint, true))
    return QON_VM_FILE_OPEN_FAILED;
  int64_t size = file_.Size();
  // A negative size is tested first, because the cast would turn it into a huge one.
  if (size < 0 || (expectedSize != kAny && static_cast<uint64_t>(size) != expectedSize)) {
    file_.Close();
    return size < 0 ? QON_VM_FILE_OPEN_FAILED : QON_VM_FILE_WRONG_SIZE;
  }
  // Assigned after the last check, so a refused open keeps the earlier path_ and size_.
  path_ = path;
  size_ = static_cast<uint64_t>(size);
  position_ = 0;
  return 0;
}

int16_t QonZMemVirtualFileIO::Open(const char* path, uint64_t expectedSize) {
  return OpenFile(path, expectedSize, plat::FileHint::Normal);
}

int16_t QonZMemVirtualFileIO::DeleteFile(const char* path) {
  return path && plat::RemoveFile(path) ? 0 : QON_VM_FILE_DELETE_FAILED;
}

int16_t QonZMemVirtualFileIO::CopyTo(const char* path) {
  if (!file_.IsOpen()) return QON_VM_FILE_NOT_OPEN;
  constexpr uint32_t kPiece = 16384;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kPiece]);
  if (!buffer) return QON_VM_OUT_OF_MEMORY;
  // Create refuses a name in use, so an older file has to go first. The buffer is allocated before
  // this, so running out of memory leaves that file in place.
  if (path) plat::RemoveFile(path);
  QonZMemVirtualFileIO target;
  int16_t st = target.Create(path, size_);
  if (st != 0) return st;
  // A size of 40000 goes as pieces of 16384, 16384 and 7232 bytes; the first failed read or write
  // ends the loop.
  for (uint64_t off = 0; off < size_ && st == 0; off += kPiece) {
    uint32_t n = static_cast<uint32_t>(size_ - off < kPiece ? size_ - off : kPiece);
    st = Read(buffer.get(), n, off);
    if (st == 0) st = target.Write(buffer.get(), n, off);
  }
  target.Close();
  if (st != 0) target.DeleteFile(path);
  return st;
}

int16_t QonZMemVirtualFileIO::Close() {
  if (!file_.IsOpen()) return QON_VM_FILE_NOT_OPEN_CLOSE;
  file_.Close();
  return 0;
}

int16_t QonZMemVirtualFileIO::Read(void* buffer, uint32_t length, uint64_t offset) {
  if (!file_.IsOpen()) return QON_VM_FILE_NOT_OPEN;
  // Replaced before the range check, which the value of kAny would fail.
  if (offset == kAny) offset = position_;
  // Subtracting the length from the limit avoids a sum that could wrap, and keeps the end of the
  // transfer within a signed 64-bit offset.
  if (offset > static_cast<uint64_t>(INT64_MAX) - length) return QON_VM_FILE_SEEK_FAILED;
  if (file_.ReadAt(static_cast<int64_t>(offset), buffer, length) != static_cast<int64_t>(length))
    return QON_VM_FILE_READ_FAILED;
  position_ = offset + length;
  return 0;
}

// Leaves size_ alone, which GetSize and CopyTo go by; SetSize is what records growth.
int16_t QonZMemVirtualFileIO::Write(const void* buffer, uint32_t length, uint64_t offset) {
  if (!file_.IsOpen()) return QON_VM_FILE_NOT_OPEN;
  if (offset == kAny) offset = position_;
  if (offset > static_cast<uint64_t>(INT64_MAX) - length) return QON_VM_FILE_SEEK_FAILED;
  if (file_.WriteAt(static_cast<int64_t>(offset), buffer, length) != static_cast<int64_t>(length))
    return QON_VM_FILE_WRITE_FAILED;
  position_ = offset + length;
  return 0;
}

int16_t QonZMemVirtualFileIO::Flush() { return file_.IsOpen() ? 0 : QON_VM_FILE_NOT_OPEN; }

int16_t QonZMemVirtualFileIO::SetSize(uint64_t size) {
  // A closed file misses this shortcut and fails below, even when the size is equal.
  if (size == size_ && file_.IsOpen()) return 0;
  if (size < size_ || size >= kSizeLimit || !file_.IsOpen()) return QON_VM_FILE_SIZE_FAILED;
  // Extending through the end of file keeps whatever the file already holds.
  int64_t have = file_.Size();
  if (have < 0) return QON_VM_FILE_SIZE_FAILED;
  // A file already longer than the size is not cut; only size_ is raised.
  if (static_cast<uint64_t>(have) < size && !file_.Resize(static_cast<int64_t>(size)))
    return QON_VM_FILE_SIZE_FAILED;
  size_ = size;
  return 0;
}

int16_t QonZMemVirtualFileIO::Reopen() {
  int16_t st = Close();
  if (st != 0) return st;
  // path_ outlasts Close. If the open fails the file stays closed, so a second Reopen returns
  // -10309 from Close.
  std::string path = path_;
  return Open(path.c_str(), kAny);
}
