// A file read and written at explicit 64-bit offsets (pread/pwrite), as the
// swap files of the virtual memory use it. No stream buffer: every transfer
// goes straight to the kernel, so a flush has nothing to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class PositionedFile {
public:
  PositionedFile() = default;
  ~PositionedFile();
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;

  // Creates a new, empty file readable and writable by the user only. Refuses
  // any existing name, a symbolic link included (exclusive, no-follow), so a
  // planted link cannot redirect the file. 0 or the errno value.
  int CreateNew(const std::string& path);
  // Opens an existing regular file for reading and writing; a symbolic link as
  // the last component is refused. With exclusive set, a second exclusive
  // opener (in any process) is refused with EWOULDBLOCK. 0 or the errno value.
  int OpenExisting(const std::string& path, bool exclusive);
  // Tells the kernel that accesses will be random (no read-ahead).
  void AdviseRandomAccess();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Transfers exactly length bytes at offset; false for a short or failed
  // transfer or an offset that does not fit the system's range.
  bool ReadAt(void* buffer, size_t length, uint64_t offset);
  bool WriteAt(const void* buffer, size_t length, uint64_t offset);
  // Sets the end of the file (growing reads as zeros).
  bool Resize(uint64_t size);
  // The size the kernel reports, or false.
  bool Size(uint64_t* size) const;

  // True when anything (a dangling link too) has that name.
  static bool PathExists(const std::string& path);
  // Size of a regular file, not following a final symbolic link.
  static bool RegularFileSize(const std::string& path, uint64_t* size);
  // Removes a name; true when it is gone afterwards (removed or never there).
  static bool RemoveFile(const std::string& path);

private:
  int fd_ = -1;
};

}  // namespace plat
