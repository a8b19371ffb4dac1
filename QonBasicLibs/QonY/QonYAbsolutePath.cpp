// Absolute path objects.
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"

#include <string>

#include "QonBasicLibs/QonY/QonYPathComponents.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZPathText.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace {

// The folder text followed by name, with one "/" between them.
QonZStringEx2 InFolder(const char* folderText, const QonZStringEx2& name) {
  return GetFolderTextWithSeparator(folderText) + name;
}

// The absolute, normalised form of text; false when it cannot be formed or
// needs kMaxFullPath bytes or more.
bool ResolveFullPath(const char* text, std::string* out) {
  // An empty text is refused here; otherwise it would resolve to the current folder itself.
  if (!*text) return false;
  std::string full = text;
  // A leading backslash counts as absolute too. Any other text is put after the current folder:
  // "b" in "/a" becomes "/a/b", and the test of the last character avoids a double "/" when the
  // current folder is the root.
  if (full[0] != '/' && full[0] != '\\') {
    std::string cwd = plat::CurrentFolder();
    if (cwd.empty()) return false;
    full = cwd + (cwd.back() == '/' ? "" : "/") + full;
  }
  QonYPathComponents parts(full.c_str(), true);
  std::string resolved = parts.Join().GetString();
  // The file name is held apart from the joined folder part, so it is added back here. It is null
  // when there is none.
  if (parts.GetFileName()) resolved += parts.GetFileName();
  // The limit includes the terminator, so with 512 a path of 511 bytes passes and one of 512 is
  // refused.
  if (resolved.size() >= static_cast<size_t>(QonYPathSpecA::kMaxFullPath)) return false;
  *out = resolved;
  return true;
}

}  // namespace

// Makes a separate copy of the list, since each path deletes its own. The from-list mark is taken
// over only together with a list.
QonYPathSpecA::QonYPathSpecA(const QonYPathSpecA& other)
    : QonYPathSpecBase(other),
      folder_(other.folder_),
      file_(other.file_),
      list_(other.list_ ? new QonYshShellItemIDList(*other.list_) : nullptr),
      fromList_(other.list_ ? other.fromList_ : false) {}

QonYPathSpecA::QonYPathSpecA(const QonYPathSpecDirA& folder, const QonYPathSpecR& relative)
    : folder_(folder.AppendFolder(relative.GetFolder())), file_(relative.GetFile()) {}

QonYPathSpecA::QonYPathSpecA(const QonYPathSpecDirA& folder, const QonYPathSpecFile& file)
    : folder_(folder), file_(file) {}

QonYPathSpecA::~QonYPathSpecA() { DropList(); }

void QonYPathSpecA::DropList() {
  delete list_;
  list_ = nullptr;
}

void QonYPathSpecA::Copy(const QonYPathSpecA& other) {
  // A self-copy must stop here, because DropList below would free the list that is then copied.
  if (&other == this) return;
  CopyBaseState(other);
  folder_.CopyFolder(other.folder_);
  file_.CopyFile(other.file_);
  fromList_ = false;
  DropList();
  if (other.list_) {
    list_ = new QonYshShellItemIDList(*other.list_);
    fromList_ = other.fromList_;
  }
}

bool QonYPathSpecA::IsEqual(const QonYPathSpecA& other) const {
  if (!IsValid() && !other.IsValid()) return true;
  return folder_.IsSameFolder(other.folder_) && file_.IsEqualFile(other.file_);
}

int QonYPathSpecA::Compare(const QonYPathSpecA& other) const {
  QonZStringEx2 a, b;
  GetBaseNamePath(a, true);
  other.GetBaseNamePath(b, true);
  return QonZComparePath(a.GetString(), b.GetString());
}

bool QonYPathSpecA::IsValid() const { return folder_.IsValid() && file_.IsValid(); }

void QonYPathSpecA::GetPathText(QonZStringEx2& out, int limit) const {
  QonZStringEx2 file, folder;
  // On false the folder part is left out and the file text alone is the result, without a "/".
  if (!LimitedPathParts(folder_, file_, limit, folder, file)) {
    out = file;
    return;
  }
  out = InFolder(folder.GetString(), file);
}

int16_t QonYPathSpecA::GetStoredText(QonZStringEx2& out) const {
  QonZStringEx2 folder;
  // The qualified call skips the folder's own override, which would write a record such as
  // "0003/a/". Here the plain stored text is wanted, so that the file name can follow it directly.
  folder_.QonYPathSpecString::GetStoredText(folder);
  out = folder + file_.GetFileName();
  return 0;
}

int16_t QonYPathSpecA::SetItemIDList(const QonYshShellItemIDList* list) {
  DropList();
  if (!list || !list->GetIDList()) return -1;
  list_ = new QonYshShellItemIDList(*list);
  // The copy is checked as well as the source, since a list object can exist without holding an ID
  // list.
  if (!list_->GetIDList()) {
    DropList();
    return -1;
  }
  QonZStringEx2 path;
  list_->GetPathText(path, false);
  // A list that names no file-system path still counts as success: the list is held, but folder
  // and file are not set from it and the from-list mark is not raised.
  if (path.GetLength() == 0) return 0;
  int16_t status = SetPath(path.GetString());
  if (status != 0) {
    // The list and the path must name the same file, so a list whose path is refused is not kept.
    DropList();
    return status;
  }
  fromList_ = true;
  return 0;
}

int16_t QonYPathSpecA::SetPath(const char* text) {
  if (!text) {
    Clear();
    return 0;
  }
  std::string full;
  if (!ResolveFullPath(text, &full)) return -1;
  QonZStringEx2 stored;
  NormalizePathText(stored, full.c_str());
  // Splits at the last "/": "/a/b.txt" has it at index 2, which gives the file "b.txt" and the
  // folder "/a/". For "/b" the folder is "/".
  int slash = stored.ReverseFind('/');
  if (slash < 0) return -1;
  // The file name is set first, so that a refused name returns before the folder has been changed.
  int16_t status = file_.SetFileName(stored.GetString() + slash + 1);
  if (status != 0) return status;
  return folder_.SetFolderText(stored.Left(slash + 1).GetString());
}

int16_t QonYPathSpecA::RenameTo(const QonYPathSpecA& target) const {
  // Both texts are copied because GetFullPathText returns a pointer into a buffer that its next
  // call rewrites. Neither path object changes after the rename; this one still names the old
  // place.
  QonZStringEx2 from(GetFullPathText());
  QonZStringEx2 to(target.GetFullPathText());
  if (from.GetLength() == 0 || to.GetLength() == 0) return -1;
  return plat::RenameFileNoReplace(from.GetString(), to.GetString()) ? 0 : -1;
}

void QonYPathSpecA::Clear() {
  folder_.Clear();
  file_.Clear();
  DropList();
}

int16_t QonYPathSpecA::SetFileName(const char* name) {
  // Once the name is edited the path no longer comes from the list, so the mark goes, though the
  // list itself stays held.
  fromList_ = false;
  return file_.SetFileName(name);
}

int16_t QonYPathSpecA::SetFileBaseName(const char* base) {
  fromList_ = false;
  return file_.SetBaseName(base);
}

void QonYPathSpecA::GetBaseNamePath(QonZStringEx2& out, bool withFolder) const {
  QonZStringEx2 base = file_.GetBaseName();
  out = withFolder && folder_.IsValid() ? InFolder(folder_.GetFolderText(), base) : base;
}

int16_t QonYPathSpecA::SetFileKind(const QonYPathSpecFileKind& kind) {
  fromList_ = false;
  return file_.SetKind(kind);
}

void QonYPathSpecA::GetFolder(QonYPathSpecDirA& out) {
  // Not const for this reason: the first call may store the parent list in the folder part, and
  // later calls then find it there. Storing it empties the folder's text, so from then on the
  // folder's path is read from the list.
  if (list_ && !folder_.GetItemIDList()) {
    QonYshShellItemIDList* parent = list_->GetParent();
    if (parent) {
      folder_.SetItemIDList(parent);
      // The folder part keeps its own copy, so the parent list is released here.
      delete parent;
    }
  }
  out.CopyFolder(folder_);
}

const char* QonYPathSpecA::GetFullPathText() const {
  if (!folder_.IsValid()) {
    full_.Empty();
  } else {
    QonZStringEx2 path = InFolder(folder_.GetFolderText(), file_.GetFileName());
    ToNativePathText(full_, path.GetString());
  }
  return full_.GetString();
}

int16_t QonYPathSpecA::OpenStorage(QonZObjRef& holder) const {
  QonZStorageFile* storage = CreateStorage();
  // On failure the holder is left as it was.
  if (!storage) return -1;
  holder.SetLocked(storage);
  return 0;
}

QonZStorageFile* QonYPathSpecA::CreateStorage() const { return QonZOpenFileStorage(GetFullPathText()); }
