// The system's file class and its static path functions: file status,
// full-path resolution, the name, extension, folder and root parts of a path,
// removal of a trailing separator, creation of a folder with its parents.
//
// Path texts are 8-bit texts in the process code page; the functions that
// work on characters go through the escape form, so a trail byte never counts
// as a separator. Full paths are rooted at "/" and use "/".
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/File.h"

// Room of the fixed full-path buffers, terminator included.
constexpr int kQonYMaxPath = 260;

// Status of a file or folder.
struct QonYFileStatus {
  int64_t creationTime = 0;  // seconds since 1970
  int64_t writeTime = 0;
  int64_t accessTime = 0;
  uint64_t size = 0;
  uint8_t attribute = 0;  // 0x01 read-only, 0x02 hidden, 0x10 folder
  char fullName[kQonYMaxPath] = {};
};

// What a failed Open reports.
struct QonYFileException {
  enum Cause { kNone = 0, kGeneric, kFileNotFound, kBadPath, kAccessDenied, kSharingViolation,
               kTooManyOpenFiles, kDiskFull };
  int cause = kNone;
  int osError = 0;  // errno
  QonZStringEx2 fileName;
};

class QonYFile {
public:
  // Open flags: access in the two lowest bits, sharing in 0x70.
  enum : uint32_t {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,  // others may read
    shareDenyRead = 0x0030,   // others may write
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };

  QonYFile() = default;
  QonYFile(const QonYFile&) = delete;
  QonYFile& operator=(const QonYFile&) = delete;
  virtual ~QonYFile() = default;  // closes an open file

  // Opens the file under the flags: access 0 read, 1 write, 2 both, 3 none
  // (taken as read); creation with modeCreate (kept contents with
  // modeNoTruncate, else emptied), otherwise the file must exist. Sharing
  // becomes an advisory lock: shareExclusive (and 0) keeps every other opener
  // out; shareDenyWrite lets other readers in (a writer that shares reading
  // still keeps everyone out, so no second writer comes); shareDenyRead and
  // shareDenyNone only keep exclusive openers out. Descriptors are never
  // inherited by child processes. The file path becomes the resolved full
  // path of name. False on failure, with *error filled when given.
  virtual bool Open(const char* name, uint32_t flags, QonYFileException* error = nullptr);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // Transfers at the file position and moves it; the bytes moved, or -1.
  int64_t Read(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count);
  enum SeekFrom { begin = 0, current = 1, end = 2 };
  // The new position, or -1 (position unchanged) when it would be negative.
  int64_t Seek(int64_t offset, SeekFrom from);
  int64_t GetPosition() const { return position_; }
  int64_t GetLength() const { return file_.Size(); }
  const QonZStringEx2& GetFilePath() const { return filePath_; }

  // Status of the path (the resolved full path in fullName); false when
  // nothing is there or the full path does not fit.
  static bool GetStatus(const char* path, QonYFileStatus* status);
  // Writes the full path (absolute, "." and ".." steps removed) into out,
  // which holds kQonYMaxPath bytes. False when the path is empty or its full
  // form does not fit; out then holds as much of the path as fits.
  static bool ResolveFullPath(char* out, const char* path);
  // The path without one trailing "/" or "\" (a path of one byte stays).
  static QonZStringEx2 RemoveTrailingSeparator(const char* path);
  // The part after the last separator once a trailing one is removed (a
  // folder path gives the folder's name); withoutExtension cuts before the
  // last "." unless that is the last character.
  static QonZStringEx2 GetFileName(const char* path, bool withoutExtension);
  // The text after the last "." of the file name ("." first when withDot);
  // empty when the name has no "." or ends with one.
  static QonZStringEx2 GetExtension(const char* path, bool withDot);
  // The normalised folder part, ending with "/" when keepSeparator.
  static QonZStringEx2 GetFolderPath(const char* path, bool keepSeparator);
  // This platform has no drive or share roots: the root is empty, and "/"
  // when addSeparator is set and the path has at least two bytes.
  static QonZStringEx2 GetRootPath(const char* path, bool addSeparator);
  // True when the folder exists or was created with its missing parents;
  // false when that fails or a file has the name.
  static bool MakeFolder(const char* path);

  // Forwarding forms over strings.
  static void RemoveTrailingSeparator(const QonZStringEx2& path, QonZStringEx2& out);
  static void GetFileName(const QonZStringEx2& path, QonZStringEx2& out);
  static void GetExtension(const QonZStringEx2& path, QonZStringEx2& out, bool withDot);
  static void GetFolderPath(const QonZStringEx2& path, QonZStringEx2& out, bool keepSeparator);
  static void GetRootPath(const QonZStringEx2& path, QonZStringEx2& out, bool addSeparator);

private:
  plat::File file_;
  int64_t position_ = 0;
  QonZStringEx2 filePath_;
};

// True when the path names an existing folder.
bool IsDirectoryPath(const char* path);
// out = the escape form of the UTF-16 text (null: empty). Returns 0.
int16_t EncodeEscapeFormCString(QonZStringEx2& out, const char16_t* text);
