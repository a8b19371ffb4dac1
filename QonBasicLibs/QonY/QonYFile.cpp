// The file class and its static path functions.
#include "QonBasicLibs/QonY/QonYFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "QonBasicLibs/QonY/QonYPathComponents.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/core/QonZStringUni16.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// Copies at most 259 bytes and treats null as empty. strncpy adds no terminator when the text
// fills that space, so the last byte is set by hand.
void CopyBounded(char* out, const char* text) {
  std::strncpy(out, text ? text : "", kQonYMaxPath - 1);
  out[kQonYMaxPath - 1] = 0;
}

// Groups errno values into the causes callers test. EWOULDBLOCK is what a refused advisory lock
// reports, hence the sharing violation. Unlisted codes become kGeneric, and the exact number stays
// in osError.
int CauseOf(int osError) {
  switch (osError) {
    case ENOENT: return QonYFileException::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return QonYFileException::kBadPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return QonYFileException::kAccessDenied;
    case EWOULDBLOCK: return QonYFileException::kSharingViolation;
    case EMFILE:
    case ENFILE: return QonYFileException::kTooManyOpenFiles;
    case ENOSPC: return QonYFileException::kDiskFull;
    default: return QonYFileException::kGeneric;
  }
}

}  // namespace

bool QonYFile::Open(const char* name, uint32_t flags, QonYFileException* error) {
  // The previous file is closed even if the new one then fails to open, and the position returns
  // to 0.
  Close();
  char full[kQonYMaxPath];
  // The result is not checked: when resolving fails, full holds the given name, cut to fit, and
  // that becomes the file path.
  ResolveFullPath(full, name);
  filePath_ = full;

  plat::FileAccess access = plat::FileAccess::Read;
  if ((flags & 3) == modeWrite) access = plat::FileAccess::Write;
  if ((flags & 3) == modeReadWrite) access = plat::FileAccess::ReadWrite;
  bool writes = access != plat::FileAccess::Read;
  plat::FileShare share = plat::FileShare::DenyReadWrite;
  // For example modeWrite with shareDenyWrite is 0x21; the mask leaves 0x20, and since the file is
  // written the lock becomes exclusive. shareExclusive and 0 keep the exclusive default.
  switch (flags & 0x70) {
    case shareDenyWrite: share = writes ? plat::FileShare::DenyReadWrite : plat::FileShare::DenyWrite; break;
    case shareDenyRead:
    case shareDenyNone: share = plat::FileShare::DenyWrite; break;  // a shared lock
    default: break;
  }
  plat::FileDisposition disposition = plat::FileDisposition::OpenExisting;
  // modeNoTruncate matters only together with modeCreate; alone it still requires an existing
  // file.
  if (flags & modeCreate)
    disposition = (flags & modeNoTruncate) ? plat::FileDisposition::OpenOrCreate
                                           : plat::FileDisposition::CreateAlways;
  // Opens the name as given, not the resolved text, so a path cut to the buffer size cannot select
  // another file.
  if (file_.Open(name, access, disposition, share)) return true;
  if (error) {
    error->osError = file_.LastError();
    error->cause = CauseOf(error->osError);
    error->fileName = name;
  }
  return false;
}

void QonYFile::Close() {
  file_.Close();
  position_ = 0;
}

int64_t QonYFile::Read(void* buffer, int64_t count) {
  // The position is kept here and passed with each transfer. An error or end of file leaves it
  // where it was, and a short read moves it by the bytes received.
  int64_t n = file_.ReadAt(position_, buffer, count);
  if (n > 0) position_ += n;
  return n;
}

int64_t QonYFile::Write(const void* buffer, int64_t count) {
  int64_t n = file_.WriteAt(position_, buffer, count);
  if (n > 0) position_ += n;
  return n;
}

int64_t QonYFile::Seek(int64_t offset, SeekFrom from) {
  // A negative size, as from a failed query, is refused below along with targets before the start:
  // from position 10, an offset of -20 gives -1. Targets past the end are accepted.
  int64_t base = from == begin ? 0 : from == current ? position_ : file_.Size();
  if (base < 0 || (offset < 0 && base + offset < 0)) return -1;
  position_ = base + offset;
  return position_;
}

bool QonYFile::ResolveFullPath(char* out, const char* path) {
  if (!path || !*path) {
    CopyBounded(out, path);
    return false;
  }
  std::string full = path;
  if (full[0] != '/') {
    std::string cwd = plat::CurrentFolder();
    if (cwd.empty()) {
      CopyBounded(out, path);
      return false;
    }
    // The separator is left out when the current folder is "/", which would otherwise give
    // "//name".
    full = cwd + (cwd.back() == '/' ? "" : "/") + full;
  }
  QonYPathComponents parts(full.c_str(), true);
  std::string resolved = parts.Join().GetString();
  if (parts.GetFileName()) resolved += parts.GetFileName();
  char last = full.back();
  // The joined folder part ends with "/". If the given path did not, that separator is dropped, so
  // "/a/b/.." gives "/a". The size test keeps the root "/" from becoming empty.
  if (last != '/' && last != '\\' && resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  // The longest path that fits has 259 bytes, since the copy below includes the terminator. A
  // longer one leaves the original text in out, cut to fit.
  if (resolved.size() >= static_cast<size_t>(kQonYMaxPath)) {
    CopyBounded(out, path);
    return false;
  }
  std::memcpy(out, resolved.c_str(), resolved.size() + 1);
  return true;
}

// The status pointer must not be null. When the path resolves but nothing is there, fullName is
// already filled and the other fields are left as they were.
bool QonYFile::GetStatus(const char* path, QonYFileStatus* status) {
  if (!ResolveFullPath(status->fullName, path)) {
    status->fullName[0] = 0;
    return false;
  }
  plat::PathStatus ps;
  if (!plat::QueryPathStatus(path, &ps)) return false;
  status->attribute = ps.attributes & 0x7F;
  status->size = ps.size;
  status->writeTime = ps.writeTime;
  // A time of 0 counts as not available and is replaced by the write time, so callers can compare
  // all three.
  status->creationTime = ps.creationTime ? ps.creationTime : ps.writeTime;
  status->accessTime = ps.accessTime ? ps.accessTime : ps.writeTime;
  return true;
}

QonZStringEx2 QonYFile::RemoveTrailingSeparator(const char* path) {
  std::string esc;
  QonZStringEx2 out;
  if (!QonZEscapeFormOfMultiByte(path, plat::kCodePageSystem, esc)) return out;
  // In the escape form every "\" is a character of its own.
  if (esc.size() >= 2 && (esc.back() == '/' || esc.back() == '\\')) esc.pop_back();
  // A failed conversion in either direction gives an empty text, which callers must not take for a
  // valid path.
  if (DecodeEscapeFormToMultiByte(out, esc.c_str(), true, plat::kCodePageSystem) != 0) out.Empty();
  return out;
}

QonZStringEx2 QonYFile::GetFileName(const char* path, bool withoutExtension) {
  QonZStringEx2 stripped = RemoveTrailingSeparator(path);
  QonZStringEx2 name(QonZPathFindFileName(stripped.GetString()));
  int dot = name.ReverseFind('.');
  // "b.tar.gz" becomes "b.tar" and "name." stays whole. A name whose only dot comes first, such as
  // ".rc", becomes empty.
  if (withoutExtension && dot >= 0 && dot < name.GetLength() - 1) return name.Left(dot);
  return name;
}

QonZStringEx2 QonYFile::GetExtension(const char* path, bool withDot) {
  QonZStringEx2 name = GetFileName(path, false);
  int dot = name.ReverseFind('.');
  if (dot < 0 || dot == name.GetLength() - 1) return QonZStringEx2();
  // For "b.tar.gz" this is ".gz" or "gz"; only the last dot counts.
  return name.Mid(withDot ? dot : dot + 1);
}

QonZStringEx2 QonYFile::GetFolderPath(const char* path, bool keepSeparator) {
  QonZStringEx2 folder = QonYPathComponents(path, true).Join();
  return keepSeparator ? folder : RemoveTrailingSeparator(folder.GetString());
}

QonZStringEx2 QonYFile::GetRootPath(const char* path, bool addSeparator) {
  if (!path || std::strlen(path) < 2 || !addSeparator) return QonZStringEx2();
  return QonZStringEx2("/");
}

// Works from the given folder up to the nearest existing one, then creates downwards as the calls
// return. With only "/x" present, "/x/y/z" creates "/x/y" and then "/x/y/z". Folders already made
// remain if a later step fails.
bool QonYFile::MakeFolder(const char* path) {
  if (!path || !*path) return false;
  QonZStringEx2 folder = RemoveTrailingSeparator(path);
  // A folder whose full path does not fit the fixed buffers is refused
  // before anything is created.
  char full[kQonYMaxPath];
  if (!ResolveFullPath(full, folder.GetString())) return false;
  QonYFileStatus status;
  if (GetStatus(folder.GetString(), &status)) return (status.attribute & plat::kAttrDirectory) != 0;
  QonZStringEx2 parent = GetFolderPath(folder.GetString(), false);
  // A path that is its own parent, such as the root, cannot be shortened further; without this
  // test the recursion would not end.
  if (QonZComparePath(parent.GetString(), folder.GetString()) == 0) return false;
  return MakeFolder(parent.GetString()) && plat::MakeDirectory(folder.GetString());
}

// In these forms the result is complete before it is assigned, so path and out may be the same
// string.
void QonYFile::RemoveTrailingSeparator(const QonZStringEx2& path, QonZStringEx2& out) {
  out = RemoveTrailingSeparator(path.GetString());
}
void QonYFile::GetFileName(const QonZStringEx2& path, QonZStringEx2& out) {
  out = GetFileName(path.GetString(), false);
}
void QonYFile::GetExtension(const QonZStringEx2& path, QonZStringEx2& out, bool withDot) {
  out = GetExtension(path.GetString(), withDot);
}
void QonYFile::GetFolderPath(const QonZStringEx2& path, QonZStringEx2& out, bool keepSeparator) {
  out = GetFolderPath(path.GetString(), keepSeparator);
}
void QonYFile::GetRootPath(const QonZStringEx2& path, QonZStringEx2& out, bool addSeparator) {
  out = GetRootPath(path.GetString(), addSeparator);
}

// A missing path, a file and a path too long for the buffer all give false, so false does not mean
// that the name is free.
bool IsDirectoryPath(const char* path) {
  QonYFileStatus status;
  return QonYFile::GetStatus(path, &status) && (status.attribute & plat::kAttrDirectory) != 0;
}

int16_t EncodeEscapeFormCString(QonZStringEx2& out, const char16_t* text) {
  return EncodeEscapeForm(out, text);
}
