// Files of this platform: open with share rules, 64-bit positioned reads and
// writes, size, resize, attributes, rename and remove, in place of the
// kernel's file services.
//
// Share rules become advisory whole-file locks (flock): a reader that denies
// writers holds a shared lock, a writer that denies everyone an exclusive
// one. Locks are tried once; a file held against us fails to open.
//
// A file opened only for reading may be held open for a long time (an image
// reader per frame of a large folder). Such files share a bounded set of
// descriptors: beyond kMostHeldReaders of them, the descriptor of the one
// used longest ago (and not in use now) is closed, and that file opens
// its path again at its next use, refusing it (ESTALE) when the path no
// longer names the same file. Its lock is given up while it is closed.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

enum class FileAccess { Read, ReadWrite, Write };

enum class FileDisposition {
  OpenExisting,   // fails when the file is missing
  CreateNew,      // fails when the file exists
  CreateAlways,   // creates or empties the file
  OpenOrCreate,   // opens, creating it when missing
};

enum class FileShare {
  DenyNone,       // no lock
  DenyWrite,      // shared lock: other readers may come, writers may not
  DenyReadWrite,  // exclusive lock
};

enum class FileHint { Normal, Sequential, Random };

class File;
bool CreateTempFileBeside(const char* path, std::string* tempPath, File* file);

// The most descriptors read-only files hold at once (more only while more
// than that are in use at the same moment).
constexpr int kMostHeldReaders = 32;
// Descriptors the read-only files hold now.
int HeldReaderDescriptors();

class File {
public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens the path. An existing file that CreateAlways empties is only
  // emptied once its lock is held. On failure the object stays closed and
  // LastError holds the errno value (EWOULDBLOCK when the lock is held).
  // With privateFile, a symbolic link as the last component is refused
  // (ELOOP) and a created file is readable and writable by the user only.
  bool Open(const char* path, FileAccess access, FileDisposition disposition,
            FileShare share, FileHint hint = FileHint::Normal, bool privateFile = false);
  void Close();
  // Closes; false when closing reported an error (some file systems report
  // a failed write only there) or nothing was open.
  bool CloseChecked();
  bool IsOpen() const { return fd_ >= 0 || reader_ != nullptr; }
  // A second descriptor of the same open file (sharing its lock), for a
  // reader that may outlive this object. Invalid when it cannot be made.
  File Duplicate() const;
  // The descriptor, for the holder's lifetime: a read-only file's is not
  // closed while a holder has it. -1 when the file cannot be used.
  class DescriptorUse {
  public:
    explicit DescriptorUse(const File& file);
    ~DescriptorUse();
    DescriptorUse(const DescriptorUse&) = delete;
    DescriptorUse& operator=(const DescriptorUse&) = delete;
    int Get() const { return fd_; }

  private:
    const File& file_;
    int fd_;
  };
  // The descriptor of a file opened for writing; -1 for a read-only file
  // (whose descriptor may change: DescriptorUse).
  int Descriptor() const { return fd_; }
  int LastError() const { return error_; }
  struct Reader;  // a read-only file's shared descriptor

  // Positioned transfers that do not move any shared file position and
  // may run on several threads at once. They loop over partial transfers
  // and return the bytes moved (fewer at the end of the file), or -1.
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) const;
  int64_t WriteAt(int64_t offset, const void* src, int64_t n);

  // The length of the open file, or -1.
  int64_t Size() const;
  // True when the path (links followed) still names the open file: after
  // another process renamed a new file over the path, it no longer does.
  bool NamesSameFile(const char* path) const;
  // Sets the length; new bytes read as zero.
  bool Resize(int64_t length);
  bool Sync();
  // Sync a step of bytes at a time (sync_file_range), stopped() asked
  // before each step: once it answers true the sync ends unfinished (false,
  // *wasStopped true, the bytes not known to be on the disk). Otherwise as
  // Sync, whose fsync ends it.
  bool SyncUnlessStopped(bool (*stopped)(), bool* wasStopped);
  // The open file's modification time in whole seconds; setting it keeps
  // the other times.
  bool GetModifiedSeconds(int64_t* seconds) const;
  bool SetModifiedSeconds(int64_t seconds);

private:
  friend bool CreateTempFileBeside(const char* path, std::string* tempPath, File* file);
  // A use of the descriptor (opened again when it was closed), and its end.
  int Acquire() const;
  void Release() const;

  int fd_ = -1;
  Reader* reader_ = nullptr;  // a read-only file's shared descriptor
  mutable int error_ = 0;
};

struct FileAttributes {
  bool isDirectory = false;
  bool readOnly = false;  // no write permission for us
  int64_t size = 0;
};

// True when anything has that name, a dangling symbolic link included.
bool PathExistsNoFollow(const char* path);
// False when the path names nothing.
bool GetFileAttributes(const char* path, FileAttributes* out);
// The modification time in whole seconds of what the path names (links
// followed); false when it names nothing.
bool GetModifiedSeconds(const char* path, int64_t* seconds);
// The absolute form of a path (relative ones taken from the current
// folder, "." and ".." components folded away, links not resolved); a
// trailing separator is kept. False for an empty or missing path.
bool MakeFullPath(const char* path, std::string* out);
// True when the path names a regular file (links followed).
bool IsRegularFile(const char* path);
bool RemoveFile(const char* path);
// Renames, replacing a file at the destination.
bool RenameFile(const char* from, const char* to);
// Renames only when nothing is at the destination.
bool RenameFileNoReplace(const char* from, const char* to);

// Creates an empty file with a fresh short name in the folder of path
// (created exclusively, mode 0600, never through a link) for writing a new version
// of path; stores its name. The caller renames it over path or removes it.
// Refused (EISDIR, EINVAL) when path is a folder, device, FIFO or socket.
bool CreateTempFileBeside(const char* path, std::string* tempPath);
// The same, handing over the descriptor that created the file (open for
// reading and writing, locked exclusively), so that nothing swapped in
// under the name in between is ever written.
bool CreateTempFileBeside(const char* path, std::string* tempPath, File* file);
// 0 when a file can be created in the folder (one of the temporary files
// above is created and removed again), else the errno value of the
// refusal (EROFS, EACCES, ENOSPC, ENOENT...).
int FolderWriteError(const char* folder);
// True when path is a regular file (a link followed) that its owner
// protected from writing: no write bit at all, or none for this user.
bool IsWriteProtectedFile(const char* path);
// The temporary files above are named ".qon-<pid>-XXXXXX" whatever the
// name of path, so that the name always fits the file system. Removes,
// from the folder, the files of that pattern that are ours and whose
// process has ended and holds no lock on them: what a killed save left.
// The number of files removed.
int RemoveStaleTempFiles(const char* folder);
// Whether process pid has ended (no such process).
bool ProcessHasEnded(long pid);

// The file a save of path replaces: path itself, or, when path is a
// symbolic link of our own (owned by the effective user), the end of its
// chain of such links (relative links taken from the folder of the link), so
// that a save keeps a link the user made and updates the file it leads to.
// A link owned by someone else is not followed: the save replaces the link
// itself. path itself when the chain is too long.
std::string SaveTargetOf(const char* path);

// What stands at the path a save would replace, a symbolic link as the last
// component not followed.
enum class SaveTargetKind {
  Absent,        // nothing: the save creates the file
  RegularFile,   // replaced by the save
  SymbolicLink,  // the link itself is replaced, never the file it leads to
  Folder,        // refused
  Special,       // a device, FIFO or socket: refused
  Unknown,       // the folder cannot be looked into; errno in *error
};
SaveTargetKind InspectSaveTarget(const char* path, int* error = nullptr);
// True for the kinds a save may replace or create.
inline bool IsReplaceable(SaveTargetKind kind) {
  return kind == SaveTargetKind::Absent || kind == SaveTargetKind::RegularFile ||
         kind == SaveTargetKind::SymbolicLink;
}
// Makes a rename or creation in the folder of path durable (fsync of the
// folder).
bool SyncFolderOf(const char* path);
// Why a save of path cannot be made now, as an errno value; 0 when it can.
// It looks as a save does: what stands at path (EISDIR for a folder,
// EINVAL for a device, FIFO or socket), why path cannot be looked at
// (ENAMETOOLONG for a name or path too long, ENOTDIR, EACCES), why no file
// can be made beside it (EROFS, EACCES; ENOENT when its folder is missing,
// EPERM when the folder is there and still takes no file, as /proc), and
// why a byte cannot be written into such a file (ENOSPC, EDQUOT). The
// file made to try is removed again; path itself is never touched.
int SaveTargetError(const char* path);
// Replaces the file at path (its link target when path is a link) by the
// bytes: a temporary file beside it, written through its descriptor,
// synced, renamed over the old one, then the folder synced. False on any
// failure, with the old file as it was; *error gets the errno value.
bool ReplaceFileContents(const char* path, const void* data, int64_t n, int* error = nullptr);

}  // namespace plat
