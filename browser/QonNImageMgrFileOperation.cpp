// The browser's copy, move and link of dropped or pasted files: a merging
// copy that takes only missing or newer files, companions that come along,
// shortcuts as symbolic links, the image information of each file carried
// to its new place, and the group data of the folders that files leave.
// Every file goes through a temporary file beside its target that is
// renamed into place, so a target is its old self or the whole new file; a
// move renames or copies and then unlinks, undoing the copy when the unlink
// fails, so a file is always whole at exactly one of its two places.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNPathParts.h"
#include "platform/File.h"

namespace {

constexpr const char* kShortcutTitle = "へのｼｮｰﾄｶｯﾄ";

std::atomic<QonNImageMgr::StepHook> g_stepHook{nullptr};
std::atomic<QonNImageMgr::CancelHook> g_cancelHook{nullptr};

using Step = QonNImageMgr::Step;

bool Allowed(Step step, const std::string& path) {
  QonNImageMgr::StepHook hook = g_stepHook.load();
  if (hook && !hook(step, path.c_str())) {
    errno = EIO;
    return false;
  }
  return true;
}

bool Cancelled(const std::string& path) {
  QonNImageMgr::CancelHook hook = g_cancelHook.load();
  return hook && !hook(path.c_str());
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderKey(const std::string& folder) {
  std::string full;
  if (!plat::MakeFullPath(folder.c_str(), &full)) return folder;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

bool Exists(const std::string& path) { return plat::PathExistsNoFollow(path.c_str()); }

bool IsFolderNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ModifiedNoFollow(const std::string& path, struct timespec* out) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  *out = st.st_mtim;
  return true;
}

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

void RemoveQuietly(const std::string& path) { ::unlink(path.c_str()); }

// The bytes of a regular file into a fresh temporary file beside target,
// with the source's times and permission bits, renamed onto target (over an
// old file when replace). False with nothing at target changed.
bool CopyRegularFile(const std::string& source, const std::string& target, bool replace) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  std::string temp;
  plat::File out;
  if (!Allowed(Step::Write, target) || !plat::CreateTempFileBeside(target.c_str(), &temp, &out)) {
    ::close(in);
    return false;
  }
  bool ok = true;
  static constexpr size_t kChunk = 1 << 16;
  std::vector<char> buffer(kChunk);
  int64_t at = 0;
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = Allowed(Step::Write, target) && out.WriteAt(at, buffer.data(), n) == n;
    at += n;
  }
  ::close(in);
  if (ok) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::fchmod(out.Descriptor(), st.st_mode & 07777) == 0 && ::futimens(out.Descriptor(), times) == 0 &&
         out.Sync();
  }
  ok = out.CloseChecked() && ok;
  ok = ok && Allowed(Step::Rename, target) &&
       (replace ? plat::RenameFile(temp.c_str(), target.c_str())
                : plat::RenameFileNoReplace(temp.c_str(), target.c_str()));
  if (!ok) {
    RemoveQuietly(temp);
    return false;
  }
  plat::SyncFolderOf(target.c_str());
  return true;
}

// A symbolic link copied as a link.
bool CopyLink(const std::string& source, const std::string& target, bool replace) {
  std::error_code ec;
  const std::filesystem::path to = std::filesystem::read_symlink(source, ec);
  if (ec) return false;
  std::string temp;
  for (int i = 0; i < 100 && temp.empty(); ++i) {
    const std::string name = target + ".qon-link-" + std::to_string(::getpid()) + "-" + std::to_string(i);
    if (!Allowed(Step::Write, target)) return false;
    if (::symlink(to.c_str(), name.c_str()) == 0) temp = name;
    else if (errno != EEXIST) return false;
  }
  if (temp.empty()) return false;
  const bool ok = Allowed(Step::Rename, target) && (replace ? plat::RenameFile(temp.c_str(), target.c_str())
                                                            : plat::RenameFileNoReplace(temp.c_str(), target.c_str()));
  if (!ok) RemoveQuietly(temp);
  return ok;
}

// Copies a file, link or folder tree. A folder made here and left empty by
// a failure is taken away again; whole copied files stay.
bool CopyItem(const std::string& source, const std::string& target, bool replace) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return CopyLink(source, target, replace);
  if (S_ISREG(st.st_mode)) return CopyRegularFile(source, target, replace);
  if (!S_ISDIR(st.st_mode)) return false;
  bool made = false;
  if (!IsFolderNoFollow(target)) {
    if (!Allowed(Step::Write, target) || ::mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return false;
    made = true;
  }
  std::vector<std::string> children;
  QonNImageMgr::ListFolderItems(&children, source.c_str());
  bool ok = true;
  for (const std::string& child : children)
    if (!CopyItem(child, Join(target, QonNNameOfPath(child)), replace)) ok = false;
  if (!ok && made) ::rmdir(target.c_str());  // only when nothing came over
  return ok;
}

// Moves a file, link or folder onto a free target: a rename, else (another
// file system, or a rename refused) a copy and an unlink of the source,
// file by file, so each file is always whole at one place.
bool MoveItem(const std::string& source, const std::string& target) {
  if (Exists(target)) {
    // Only a folder left by an earlier, stopped move of this folder is
    // joined; any other target is never replaced.
    if (!(IsFolderNoFollow(source) && IsFolderNoFollow(target))) return false;
  } else {
    if (Allowed(Step::Rename, source) && plat::RenameFileNoReplace(source.c_str(), target.c_str())) return true;
    if (Exists(target)) return false;
  }
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (!CopyItem(source, target, false)) return false;
    if (Allowed(Step::Unlink, source) && ::unlink(source.c_str()) == 0) return true;
    // The source stays whole: the copy goes again.
    RemoveQuietly(target);
    return false;
  }
  bool made = false;
  if (!IsFolderNoFollow(target)) {
    if (!Allowed(Step::Write, target) || ::mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return false;
    made = true;
  }
  std::vector<std::string> children;
  QonNImageMgr::ListFolderItems(&children, source.c_str());
  bool ok = true;
  for (const std::string& child : children)
    if (!MoveItem(child, Join(target, QonNNameOfPath(child)))) ok = false;
  if (ok) ok = Allowed(Step::Unlink, source) && ::rmdir(source.c_str()) == 0;
  if (!ok && made) ::rmdir(target.c_str());  // nothing came over
  return ok;
}

bool SplitName(const std::string& name, std::string* base, std::string* ext) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) {
    *base = name;
    ext->clear();
  } else {
    *base = name.substr(0, dot);
    *ext = name.substr(dot);
  }
  return true;
}

std::string ShortcutTargetOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path t = std::filesystem::read_symlink(path, ec);
  if (ec) return std::string();
  if (t.is_relative()) t = std::filesystem::path(QonNFolderOfPath(path)) / t;
  return t.lexically_normal().string();
}

// A symbolic link to target named "<folder>/<title>へのｼｮｰﾄｶｯﾄ.lnk", else the
// first free " (n)" form from 2; its path, or "".
std::string MakeShortcut(const std::string& folder, const std::string& title, const std::string& target) {
  for (int32_t n = 1; n < 100000; ++n) {
    std::string name = Join(folder, title + kShortcutTitle);
    if (n > 1) name += " (" + std::to_string(n) + ")";
    name += ".lnk";
    if (Exists(name)) continue;
    if (!Allowed(Step::Write, name)) return std::string();
    if (::symlink(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

// The item's target in the destination: its own name, or for a copy onto
// its own folder the first free " (n)" name.
std::string TargetOf(const std::string& item, const std::string& destination, bool renameOnClash) {
  std::string target = Join(destination, QonNNameOfPath(item));
  if (renameOnClash && Exists(target)) {
    std::string base, ext;
    SplitName(QonNNameOfPath(item), &base, &ext);
    target = QonNImageMgr::MakeUniqueFileName(Join(destination, base), ext);
  }
  return target;
}

}  // namespace

void QonNImageMgr::SetStepHook(StepHook hook) { g_stepHook = hook; }
void QonNImageMgr::SetCancelHook(CancelHook hook) { g_cancelHook = hook; }

std::string QonNImageMgr::MakeUniqueFileName(const std::string& base, const std::string& extension) {
  for (int32_t n = 2; n < 1000000; ++n) {
    std::string name = base + " (" + std::to_string(n) + ")" + extension;
    if (!Exists(name)) return name;
  }
  return std::string();
}

bool QonNImageMgr::ListFolderItems(std::vector<std::string>* out, const char* folder) {
  if (!out || !folder) return false;
  DIR* d = ::opendir(folder);
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(d)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.push_back(ent->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) out->push_back(Join(folder, n));
  return !names.empty();
}

int32_t QonNImageMgr::AddCompanionFiles(std::vector<std::string>* items) {
  if (!items) return 0;
  struct Pending {
    std::string lower;
    std::string path;
  };
  std::vector<Pending> pending;
  for (const std::string& item : *items) pending.push_back({Lower(item), item});
  auto byLower = [](const Pending& a, const Pending& b) { return a.lower < b.lower; };
  std::sort(pending.begin(), pending.end(), byLower);
  std::vector<std::string> result;
  std::vector<std::string> resultLower;
  while (!pending.empty()) {
    const Pending first = pending.front();
    const std::string folder = QonNFolderOfPath(first.path);
    std::string base, ext;
    SplitName(QonNNameOfPath(first.path), &base, &ext);
    const std::string prefix = Lower(base) + ".";
    std::vector<std::string> entries;
    ListFolderItems(&entries, folder.c_str());
    bool foundFirst = false;
    for (const std::string& entry : entries) {
      const std::string name = QonNNameOfPath(entry);
      if (Lower(name).compare(0, prefix.size(), prefix) != 0 || IsFolderNoFollow(entry)) continue;
      const std::string lower = Lower(entry);
      const auto at = std::lower_bound(pending.begin(), pending.end(), Pending{lower, {}}, byLower);
      if (at != pending.end() && at->lower == lower) {
        if (at == pending.begin()) foundFirst = true;
        pending.erase(at);
      } else if (std::find(resultLower.begin(), resultLower.end(), lower) == resultLower.end()) {
        // Compared lower-cased, appended as spelt on disc.
        result.push_back(entry);
        resultLower.push_back(lower);
      }
    }
    if (!foundFirst && !pending.empty() && pending.front().lower == first.lower) pending.erase(pending.begin());
  }
  // Items of the list itself are never added again.
  std::vector<std::string> listed;
  for (const std::string& item : *items) listed.push_back(Lower(item));
  int32_t added = 0;
  for (size_t i = 0; i < result.size(); ++i) {
    if (std::find(listed.begin(), listed.end(), resultLower[i]) != listed.end()) continue;
    items->push_back(result[i]);
    ++added;
  }
  return added;
}

int32_t QonNImageMgr::FileOperation(plat::WindowHandle owner, const std::vector<std::string>& itemsIn,
                                    const char* destinationIn, int32_t code, QonXImageManagerIO* handle,
                                    int32_t* aborted) {
  if (!destinationIn || !*destinationIn) return 0;
  std::vector<std::string> items = itemsIn;
  if (code & kWithCompanions) {
    AddCompanionFiles(&items);
    code &= ~kWithCompanions;
  }
  if (code != kCopy && code != kMove && code != kLink && code != kMergeCopy) return 0;
  std::string destination = destinationIn;
  while (destination.size() > 1 && destination.back() == '/') destination.pop_back();

  std::vector<std::string> work;
  if (code == kMergeCopy) {
    for (const std::string& item : items) {
      const std::string target = Join(destination, QonNNameOfPath(item));
      struct stat st;
      if (::lstat(target.c_str(), &st) != 0) {
        work.push_back(item);
      } else if (S_ISDIR(st.st_mode)) {
        if (!IsFolderNoFollow(item)) continue;  // a file never replaces a folder
        std::vector<std::string> inner;
        if (ListFolderItems(&inner, item.c_str())) {
          int32_t innerAborted = 0;
          const int32_t r = FileOperation(owner, inner, target.c_str(), kMergeCopy, handle, &innerAborted);
          if (innerAborted) {
            if (aborted) *aborted = 1;
            return r;
          }
        }
      } else {
        struct timespec mine, theirs;
        // A folder never replaces a file.
        if (!IsFolderNoFollow(item) && ModifiedNoFollow(item, &mine) && ModifiedNoFollow(target, &theirs) &&
            Later(mine, theirs))
          work.push_back(item);
      }
    }
  } else {
    work = items;
  }
  if (work.empty()) return 0;

  const bool sameFolder = FolderKey(QonNFolderOfPath(work.front())) == FolderKey(destination);
  bool cancelled = false;

  if (code == kLink) {
    for (const std::string& item : work) {
      if (Cancelled(item)) {
        cancelled = true;
        break;
      }
      std::string title = QonNNameOfPath(item);
      if (Lower(title).size() > 4 && Lower(title).compare(title.size() - 4, 4, ".lnk") == 0) {
        const std::string to = ShortcutTargetOf(item);
        if (!to.empty()) title = QonNNameOfPath(to);
      }
      std::string full;
      if (!plat::MakeFullPath(item.c_str(), &full)) full = item;
      MakeShortcut(destination, title, full);  // one that cannot be made is skipped
    }
    if (aborted) *aborted = cancelled ? 1 : 0;
    return 1;
  }

  std::vector<std::string> done;
  for (const std::string& item : work) {
    if (Cancelled(item)) {
      cancelled = true;
      break;
    }
    if (!Exists(item)) continue;
    const std::string target = TargetOf(item, destination, code == kCopy && sameFolder);
    if (FolderKey(item) == FolderKey(target)) continue;  // onto itself
    // A folder into itself would never end.
    const std::string itemKey = FolderKey(item) + "/";
    if (IsFolderNoFollow(item) && (FolderKey(target) + "/").compare(0, itemKey.size(), itemKey) == 0) continue;
    bool moved = false;
    if (code == kMove) {
      moved = MoveItem(item, target) || (Exists(target) && !Exists(item));
      if (moved) done.push_back(item);
    } else {
      // The merging copy replaces an older target; the others never replace.
      moved = CopyItem(item, target, code == kMergeCopy);
    }
    // The file's image information goes with it (the file itself matters
    // more: a failure here changes nothing above).
    if (moved && !IsFolderNoFollow(target) && HasImageInfo(QonNFolderOfPath(item).c_str(), false))
      TransferEntry(nullptr, nullptr, item.c_str(), nullptr, code == kMove, target.c_str(), false);
  }

  if (code == kMove) {
    // The group data of each folder left behind loses the files that left
    // it: those whose target exists and whose source does not.
    QonNGroupData* group = nullptr;
    std::string openFolder;
    for (const std::string& item : done) {
      if (Exists(item) || !Exists(Join(destination, QonNNameOfPath(item)))) continue;
      const std::string folder = QonNFolderOfPath(item);
      if (!group || folder != openFolder) {
        if (group) {
          group->Commit(true);
          group->Close();
          delete group;
        }
        group = new QonNGroupData();
        openFolder = folder;
        group->Open(folder.c_str(), 0);
      }
      group->RemoveFile(QonNNameOfPath(item).c_str());
    }
    if (group) {
      group->Commit(true);
      group->Close();
      delete group;
    }
  }
  if (aborted) *aborted = cancelled ? 1 : 0;
  return 1;
}

std::string QonNImageMgr::FindFolderShortcut(const char* folder, const char* targetFolder) {
  if (!folder || !targetFolder) return std::string();
  const std::string key = FolderKey(folder);
  std::vector<std::string> entries;
  ListFolderItems(&entries, targetFolder);
  for (const std::string& e : entries) {
    const std::string name = Lower(QonNNameOfPath(e));
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lnk") != 0) continue;
    const std::string to = ShortcutTargetOf(e);
    if (!to.empty() && FolderKey(to) == key) return e;
  }
  return std::string();
}

std::string QonNImageMgr::CreateFolderShortcut(const char* folder, const char* targetFolder) {
  if (!folder || !targetFolder || !HasImageInfo(folder, false)) return std::string();
  if (!FindFolderShortcut(folder, targetFolder).empty()) return std::string();
  const std::string key = FolderKey(folder);
  return MakeShortcut(targetFolder, QonNNameOfPath(key), key);
}
