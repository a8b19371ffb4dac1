// Folder walks and file operations over the shell layer.
#include "QonBasicLibs/QonY/QonYFolderOperations.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZPathText.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "platform/File.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"

namespace {

using Visited = std::set<std::pair<uint64_t, uint64_t>>;
using List = std::unique_ptr<QonYshShellItemIDList>;

// The folder's own list, else the list of its text.
QonYshShellItemIDList* ListOf(const QonYPathSpecDirA& folder) {
  // The caller owns the result in both cases. A folder that has an item list is copied, so the
  // enumeration does not run on the folder's own list.
  if (folder.GetItemIDList()) return new QonYshShellItemIDList(*folder.GetItemIDList());
  return QonYshShellItemIDList::CreateFromPath(folder.GetFolderText(), nullptr);
}

// Appends matching files depth first. The visited set is shared by the whole recursion, and the
// return value speaks of the entire files list, so entries present before the call also give 0.
int16_t Walk(QonYPathList& files, const QonYPathSpecDirA& folder, const QonYPathSpecFileKind* kinds,
             int count, int depth, QonYFolderList* folders, Visited& visited) {
  List list(ListOf(folder));
  if (!list) return -1;
  uint64_t device = 0, inode = 0;
  // The folder is recorded by device and inode before its contents are read, so a path leading
  // back to it stops here. A folder whose identity cannot be read is walked without this check.
  if (plat::ItemListIdentity(list->GetIDList(), &device, &inode) &&
      !visited.insert({device, inode}).second)
    return files.IsEmpty() ? 1 : 0;  // seen already: a cycle through a mount
  // At depth 0 sub-folders are not even asked for, which is what ends a limited walk.
  if (!list->BeginEnum(depth == 0 ? plat::kShellEnumNonFolders
                                  : plat::kShellEnumFolders | plat::kShellEnumNonFolders,
                       nullptr))
    return -1;
  while (QonYshShellItemIDList* raw = list->NextItem(false)) {
    List item(raw);
    if (item->IsFileSystemFolder()) {
      QonYPathSpecDirA sub;
      sub.SetItemIDList(item.get());
      if (folders) folders->AddTail(sub);
      // Depth 2 becomes 1, then 0; a negative depth is passed on unchanged and so stays unlimited.
      // The result is ignored, so a sub-folder that cannot be listed does not stop its siblings.
      Walk(files, sub, kinds, count, depth > 0 ? depth - 1 : depth, folders, visited);
      continue;
    }
    QonYPathSpecA path;
    if (path.SetItemIDList(item.get()) != 0) continue;
    // A link counts as the file it leads to; links to anything else are left.
    if (item->IsFileSystemLink() && !plat::IsRegularFile(path.GetFullPathText())) continue;
    QonYPathSpecFileKind kind = path.GetFileKind();
    for (int i = 0; i < count; ++i) {
      if (kind.IsEqual(kinds[i])) {
        files.AddTail(path);
        // Stops at the first matching kind, so a file is appended once even if kinds holds
        // duplicates.
        break;
      }
    }
  }
  list->EndEnum();
  return files.IsEmpty() ? 1 : 0;
}

// The file-system text of the path's folder.
QonZStringEx2 FolderTextOf(const QonYPathSpecA& path) {
  QonYPathSpecA copy(path);
  QonYPathSpecDirA folder;
  copy.GetFolder(folder);
  return folder.GetFolderText();
}

// The names in a folder (files and folders, hidden ones too).
bool FolderNames(const char* folder, uint32_t flags, std::vector<std::string>* names) {
  List list(QonYshShellItemIDList::CreateFromPath(folder, nullptr));
  if (!list || !list->BeginEnum(flags | plat::kShellEnumHidden, nullptr)) return false;
  while (QonYshShellItemIDList* raw = list->NextItem(true)) {
    names->push_back(plat::ItemListLastName(raw->GetIDList()));
    delete raw;
  }
  return true;
}

// The name must stay within its folder, so separators and the two dot names are refused. The
// backslash needs the Shift JIS search because byte 0x5C can also be the second byte of a
// double-byte character; '/' cannot, so strchr is enough.
bool PlainName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr && QonZStrFindCharSJIS(name, '\\') < 0;
}

bool Status(const QonYPathSpecA& path, plat::PathStatus* status) {
  QonYPathSpecA copy(path);
  return plat::QueryPathStatus(copy.GetFullPathText(), status);
}

int16_t FromResult(plat::FileOpResult r) {
  switch (r) {
    case plat::FileOpResult::Ok: return 0;
    case plat::FileOpResult::Aborted: return 2;
    default: return -1;
  }
}

// The paths of a file-operation list.
bool OperationPaths(QonYPathList& files, std::vector<std::string>* paths) {
  QonZBuffer<uint8_t> buffer;
  if (BuildFileOperationList(files, buffer) != 0) return false;
  const char* p = reinterpret_cast<const char*>(buffer.GetData());
  const char* end = p + buffer.GetCount();
  // Each step skips one text and its zero byte; the additional zero at the end reads as an empty
  // text and stops the loop.
  while (p < end && *p) {
    paths->push_back(p);
    p += paths->back().size() + 1;
  }
  return true;
}

}  // namespace

int16_t CollectFilesByKind(QonYPathList& files, const QonYPathSpecDirA& folder,
                           const QonYPathSpecFileKind* kinds, int count, int depth,
                           QonYFolderList* folders) {
  Visited visited;
  return Walk(files, folder, kinds, count, depth, folders, visited);
}

namespace {

// A folder's file names as listed, and their ASCII-lower-cased forms in
// order with the listing position of each.
struct CachedListing {
  bool listed = false;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, size_t>> lowered;
};

// depth counts the live scopes of the thread; the folder map is consulted while it is above 0.
// Being thread-local, it needs no lock.
struct ListingCache {
  int depth = 0;
  std::map<std::string, CachedListing> folders;
};

thread_local ListingCache listingCache;

// Folds bytes A to Z regardless of locale. The result serves as a search key; the original
// spelling stays in names.
std::string AsciiLowered(const char* text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

const CachedListing& CachedFolder(const char* folder) {
  // A failed listing is kept too, with listed false, so it is not retried within the scope. The
  // returned reference survives later insertions, as std::map does not move its elements.
  auto [it, made] = listingCache.folders.try_emplace(folder);
  CachedListing& l = it->second;
  if (made) {
    l.listed = FolderNames(folder, plat::kShellEnumNonFolders, &l.names);
    for (size_t i = 0; i < l.names.size(); ++i) l.lowered.emplace_back(AsciiLowered(l.names[i].c_str()), i);
    std::sort(l.lowered.begin(), l.lowered.end());
  }
  return l;
}

}  // namespace

QonYFolderListingScope::QonYFolderListingScope() { ++listingCache.depth; }

QonYFolderListingScope::~QonYFolderListingScope() {
  // Inner scopes leave the listings in place; the outermost one drops them, so the next scope
  // reads the folders afresh.
  if (--listingCache.depth == 0) listingCache.folders.clear();
}

int16_t ListFilesWithBaseName(const QonYPathSpecA& path, QonYPathList& files) {
  QonZStringEx2 base;
  path.GetBaseNamePath(base, false);
  QonZStringEx2 folder = FolderTextOf(path);
  if (base.GetLength() == 0) return -1;
  std::vector<std::string> listed;
  const std::vector<std::string>* names = &listed;
  if (listingCache.depth > 0) {
    // The names that begin with the base name and a "." (letters folded),
    // in listing order.
    const CachedListing& l = CachedFolder(folder.GetString());
    if (!l.listed) return -1;
    // The dot is part of the prefix, so "img_1." does not pick up "img_10.cr2".
    const std::string prefix = AsciiLowered(base.GetString()) + ".";
    std::vector<size_t> hits;
    // Position 0 sorts before or equal to any entry with the same text, so no hit is skipped.
    // Names sharing a prefix are adjacent in sorted order, so the loop can end at the first
    // mismatch.
    for (auto it = std::lower_bound(l.lowered.begin(), l.lowered.end(), std::make_pair(prefix, size_t(0)));
         it != l.lowered.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      hits.push_back(it->second);
    // Positions in ascending order restore the listing order, so results come in the same order
    // with and without the cache.
    std::sort(hits.begin(), hits.end());
    for (size_t i : hits) listed.push_back(l.names[i]);
  } else if (!FolderNames(folder.GetString(), plat::kShellEnumNonFolders, &listed)) {
    return -1;
  }
  int n = base.GetLength();
  bool found = false;
  for (const std::string& name : *names) {
    // Both the cached and the direct listing pass through this test. The length check comes first
    // so that name[n] is a character of the name.
    if (static_cast<int>(name.size()) <= n || name[n] != '.' || QonZStrNICmp(name.c_str(), base.GetString(), n) != 0)
      continue;
    // Set before the checks below, so the function can return 0 with nothing appended; callers
    // that need a file must test the list as well.
    found = true;
    QonYPathSpecA match;
    QonZStringEx2 full = GetFolderTextWithSeparator(folder.GetString()) + name.c_str();
    if (match.SetPath(full.GetString()) != 0) continue;
    QonZStringEx2 matchBase;
    match.GetBaseNamePath(matchBase, false);
    // Base "IMG_1" has length 5. "IMG_1.x.CR2" passes the prefix test, but its own base name is
    // "IMG_1.x" with length 7, so it is left out.
    if (matchBase.GetLength() == n) files.AddTail(match);
  }
  return found ? 0 : -1;
}

int16_t RenameFilesWithBaseName(QonYPathSpecA path, const char* newBaseName) {
  if (!PlainName(newBaseName)) return -1;
  QonYPathList files;
  int16_t status = ListFilesWithBaseName(path, files);
  if (status != 0 || files.IsEmpty()) return -1;
  std::vector<std::string> names;
  // Folders are listed too, since a folder bearing a target name is a conflict just like a file.
  FolderNames(FolderTextOf(path).GetString(), plat::kShellEnumFolders | plat::kShellEnumNonFolders, &names);
  QonYPathSpecA target(path);
  target.SetFileBaseName(newBaseName);
  // All targets are checked before the first rename, so a conflict leaves the group untouched. The
  // group's own names are in the list as well, so changing just the letter case of the base name
  // gives 3.
  for (int i = 0; i < files.GetCount(); ++i) {
    target.SetFileKind(files.GetValueAt(i)->GetFileKind());
    QonZStringEx2 wanted = target.GetFileName();
    for (const std::string& name : names) {
      if (wanted.CompareNoCase(name.c_str()) == 0) return 3;
    }
  }
  status = 0;
  // Holds the renames that succeeded. After a failure they are undone last to first, and the
  // status of the failed rename is what the caller gets.
  std::vector<std::pair<QonYPathSpecA, QonYPathSpecA>> done;  // (old name, new name)
  for (int i = 0; i < files.GetCount() && status == 0; ++i) {
    QonYPathSpecA* file = files.GetValueAt(i);
    target.SetFileKind(file->GetFileKind());
    // Copied before the rename, so the undo still has the old name.
    QonYPathSpecA from(*file);
    status = file->RenameTo(target);
    if (status == 0) done.emplace_back(from, target);
  }
  // A group that cannot be renamed whole keeps its old names.
  if (status != 0)
    for (auto it = done.rbegin(); it != done.rend(); ++it) it->second.RenameTo(it->first);
  return status;
}

int16_t CopyOrMoveFiles(QonYPathList& files, const QonYPathSpecDirA& folder, void*, QonZStringEx2, bool copy) {
  std::vector<std::string> paths;
  // An empty list, or one with no usable path, ends here before any file is touched.
  if (!OperationPaths(files, &paths)) return -1;
  return FromResult(plat::CopyOrMovePaths(paths, folder.GetFolderText(), copy));
}

int16_t DeleteFiles(QonYPathList& files, void*, QonZStringEx2, uint32_t flags) {
  std::vector<std::string> paths;
  if (!OperationPaths(files, &paths)) return -1;
  // Of the flags, just the undo bit is read; other bits have no effect.
  return FromResult(plat::DeletePaths(paths, (flags & kQonYDeleteAllowUndo) != 0));
}

int16_t BuildFileOperationList(QonYPathList& files, QonZBuffer<uint8_t>& out) {
  std::string bytes;
  for (int i = 0; i < files.GetCount(); ++i) {
    const char* text = files.GetValueAt(i)->GetFullPathText();
    // An empty text would add a lone zero byte, which a reader takes for the end of the list.
    if (!*text) continue;
    bytes += text;
    bytes += '\0';
  }
  if (bytes.empty()) return -1;
  // Closes the list: "/a" and "/b" take 3 bytes each with their zeros, and this one makes 7.
  bytes += '\0';
  if (!out.Alloc(static_cast<int32_t>(bytes.size()), true)) return -10003;
  std::memcpy(out.GetData(), bytes.data(), bytes.size());
  return 0;
}

int16_t DeletePathSpecFile(const QonYPathSpecA& path) {
  QonYPathSpecA copy(path);
  return plat::RemoveFile(copy.GetFullPathText()) ? 0 : -1;
}

bool PathSpecFileExists(const QonYPathSpecA& path) {
  plat::PathStatus status;
  return Status(path, &status);
}

bool PathSpecFileFound(const QonYPathSpecA& path) { return PathSpecFileExists(path); }

int64_t GetFileModifiedTime(const QonYPathSpecA& path) {
  plat::PathStatus status;
  return Status(path, &status) ? status.writeTime : -1;
}

int32_t GetPathFileSize(const QonYPathSpecA& path) {
  plat::PathStatus status;
  if (!Status(path, &status)) return -1;
  // Clamped before the cast, so a file of 3,000,000,000 bytes reports 0x7FFFFFFF instead of a
  // negative size that could pass for an error.
  return status.size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(status.size);
}

QonYPathSpecA MakeThumbnailCompanionPath(const QonYPathSpecA& path) {
  // A companion that lies there already is named as it is spelt.
  QonYPathList group;
  if (ListFilesWithBaseName(path, group) == 0) {
    for (int i = 0; i < group.GetCount(); ++i) {
      // The first companion in listing order wins, so an existing "IMG_1.thm" is returned for
      // "IMG_1.CR2" rather than a made-up "IMG_1.THM".
      if (group.GetValueAt(i)->GetFileKind().GetKind() == 102) return *group.GetValueAt(i);
    }
  }
  QonYPathSpecA result(path);
  result.SetFileKind(QonYPathSpecFileKind(".THM"));
  return result;
}

int ComparePathStrings(const QonZStringEx2& a, const QonZStringEx2& b) {
  QonZStringEx2 x(a), y(b);
  return QonZComparePath(x.GetString(), y.GetString());
}

int16_t SetToCurrentFolder(QonYPathSpecDirA& folder) {
  std::string cwd = plat::CurrentFolder();
  // Checked before the folder is set, so an unreadable or overlong current folder leaves the
  // argument as it was.
  if (cwd.empty() || cwd.size() >= static_cast<size_t>(QonYPathSpecA::kMaxFullPath)) return -1;
  return folder.SetFolderText(cwd.c_str());
}

int16_t SetToSpecialFolder(int folderId, QonYPathSpecDirA& folder) {
  List list(QonYshShellItemIDList::CreateSpecialFolderItemIDList(folderId, nullptr));
  if (!list) return -1;
  return folder.SetItemIDList(list.get());
}
