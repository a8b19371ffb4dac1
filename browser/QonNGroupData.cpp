// The group file of a folder: entries, member lists, the group map and the
// representatives, and the upkeep of a whole folder.
#include "browser/QonNGroupData.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "QonBasicLibs/QonY/QonYFile.h"
#include "QonBasicLibs/QonY/QonZPrefIO.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "browser/QonNFolderNames.h"
#include "browser/QonNScrambledPath.h"
#include "platform/File.h"

namespace {

// Keeps the grouping of a folder's files in one preference file: a section per file with its GROUP
// and FLAG, a sorted member list per group, and a map of the group numbers in use. BeginUpdate
// opens that file for writing and locks it; from then on member lists gather in cache_ until
// Commit writes them, unlocks the file and records its identity. Outside an update,
// ReloadIfChanged compares that identity to notice changes made elsewhere. Several of the
// folder-wide methods at the end do their work on an object of their own.
constexpr const char* kGlobal = "*GLOBAL";
constexpr const char* kGroupMap = "*GROUPMAP";
constexpr const char* kRepresentative = "*Representative";
constexpr const char* kCount = "COUNT";
constexpr const char* kNumFiles = "N_FILES";
// A map line covers ten numbers, so the top one is the last column of the last line; with 50 lines
// it would be 499.
constexpr int32_t kMaxGroup = QonNGroupData::kMaxMapLines * 10 - 1;
// Stands for an absent value: the preference file never holds control bytes.
constexpr const char* kAbsent = "\x01";

// One switch for the whole process. While it is on, BeginUpdate answers -4 for a folder without a
// side folder instead of making one.
std::atomic<bool> g_noCreate{false};

// Less and Same rest on the same comparison. The sorted lists, the binary search and the removal
// of duplicates depend on the two agreeing.
bool Less(const std::string& a, const std::string& b) { return QonZComparePath(a.c_str(), b.c_str()) < 0; }
bool Same(const std::string& a, const std::string& b) { return QonZComparePath(a.c_str(), b.c_str()) == 0; }

std::string MapKey(int32_t line) {
  char key[24];
  std::snprintf(key, sizeof key, "MAP%04d0", line);
  return key;
}

std::string FileKey(int32_t k) {
  char key[24];
  std::snprintf(key, sizeof key, "FILE%05d", k);
  return key;
}

// The folder's full path without a trailing separator.
std::string FullFolderPath(const char* folder) {
  char full[kQonYMaxPath];
  // A path that cannot be resolved is used as given. The loop below stops at one character, so the
  // root keeps its "/".
  std::string path = QonYFile::ResolveFullPath(full, folder) ? full : folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "a.jpg" gives ".", "/a.jpg" gives "/" and "/x/a.jpg" gives "/x".
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether what stands at a side path may be opened: nothing, or, at the end
// of a chain of the user's own links, a folder for the side folder and a
// regular file for the group file. A FIFO or device would block the open;
// a link someone else planted would lead reads and writes out of the folder.
// (Checked before each open by path; the preference file opens by path.)
bool SideEntryIsSafe(const std::string& path, bool folder) {
  const std::string end = plat::SaveTargetOf(path.c_str());
  struct stat st;
  // Only ENOENT counts as nothing there. Another error, such as a folder that may not be searched,
  // refuses the path.
  if (::lstat(end.c_str(), &st) != 0) return errno == ENOENT;
  return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// Position of the name in a sorted list, and whether it is there.
bool FindSorted(const std::vector<std::string>& list, const std::string& name, size_t* at) {
  // The list has to be sorted by Less. For an absent name *at is the place to insert it: "b" in a
  // list of "a" and "c" gives 1.
  auto it = std::lower_bound(list.begin(), list.end(), name, Less);
  *at = static_cast<size_t>(it - list.begin());
  return it != list.end() && Same(*it, name);
}

// Sets the file's last-write and last-access times to the second given.
void StampGroupFile(const std::string& path, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

QonNGroupData::QonNGroupData() = default;

QonNGroupData::~QonNGroupData() { Close(); }

void QonNGroupData::SetNoCreate(bool on) { g_noCreate = on; }
bool QonNGroupData::IsNoCreate() { return g_noCreate; }

// The time is in whole seconds, so two writes within one second look alike by time; device and
// inode still tell a replaced file apart. Callers read a negative time as a missing file.
QonNGroupData::FileIdentity QonNGroupData::IdentityOf(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    id.time = st.st_mtim.tv_sec;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  return id;
}

int16_t QonNGroupData::Open(const char* folder, uint8_t defaultState) {
  // Changes of an update still open are written, not dropped with the
  // preference object.
  if (updating_) Commit(true);
  updating_ = false;
  cache_.clear();
  prefs_.reset();
  prefsWritable_ = false;
  recorded_ = FileIdentity();
  std::string full = FullFolderPath(folder ? folder : "");
  // The root is emptied before the join, so that the side path begins with one "/" and not two.
  sideFolder_ = (full == "/" ? "" : full) + "/" + kSideFolderName;
  groupFile_ = sideFolder_ + "/" + kGroupFileName;
  prefs_.reset(new (std::nothrow) QonZPrefIO());
  if (!prefs_) return -1;
  plat::FileAttributes attributes;
  if (!SideEntryIsSafe(sideFolder_, true)) return -2;
  // No side folder yet is a success. prefs_ then exists without an open file, and the first
  // BeginUpdate makes the folder if that is allowed.
  if (!plat::GetFileAttributes(sideFolder_.c_str(), &attributes)) return 0;
  if (!attributes.isDirectory) return -2;
  // A missing group file is no error: the data reads as empty. So does one
  // that is no file of ours (never opened, and no update is begun on it).
  if (SideEntryIsSafe(groupFile_, false)) prefs_->Open(groupFile_.c_str(), QonZPrefIO::kReadOnly);
  recorded_ = IdentityOf(groupFile_);
  // states_ keeps one record per group file, so opening a folder again finds its earlier state
  // bytes and only the default is replaced. The records are held by pointer, which keeps selected_
  // good when states_ grows.
  selected_ = nullptr;
  for (auto& s : states_)
    if (Same(s->path, groupFile_)) selected_ = s.get();
  if (!selected_) {
    states_.push_back(std::make_unique<QonNGroupState>());
    selected_ = states_.back().get();
    selected_->path = groupFile_;
  }
  selected_->defaultByte = defaultState;
  return 0;
}

// Closing writes an update that is still open. To drop the changes, call Commit(false) first.
int16_t QonNGroupData::Close() {
  Commit(true);
  prefs_.reset();
  prefsWritable_ = false;
  return 0;
}

// May be called again inside an update: it then answers 0 without a second lock, so methods that
// call each other need not know who began. Before a successful Open it answers -10000, and -4 when
// the group file cannot be made ready.
int16_t QonNGroupData::BeginUpdate() {
  if (!prefs_) return -10000;
  if (updating_) return 0;
  if (!SideEntryIsSafe(sideFolder_, true) || !SideEntryIsSafe(groupFile_, false)) return -4;
  plat::FileAttributes attributes;
  bool haveFolder = plat::GetFileAttributes(sideFolder_.c_str(), &attributes) && attributes.isDirectory;
  if (!haveFolder) {
    if (IsNoCreate() || !QonYFile::MakeFolder(sideFolder_.c_str())) return -4;
    // If the side folder had to be made, an earlier open, even a writable one, was for a file that
    // is gone. Clearing the mark forces a new open below.
    prefsWritable_ = false;
  }
  // Open takes the file read-only. The first update opens it again for writing, and later updates
  // find the mark set and need just the lock.
  if (!prefsWritable_) {
    prefs_->Close();
    if (prefs_->Open(groupFile_.c_str(), QonZPrefIO::kReadWrite) != 0) return -4;
    prefsWritable_ = true;
  }
  if (prefs_->Lock() != 0) return -4;
  // Taken under the lock, this is what Commit compares the file with afterwards. The map lines are
  // marked stale as well, since another program may have changed them before the lock was held.
  recorded_ = IdentityOf(groupFile_);
  updating_ = true;
  mapValid_ = false;
  return 0;
}

// The lists are written while updating_ is still set: WriteGroupMembers can reach BeginUpdate
// through MarkGroupNumber, which must find the update running. Without an open update the call
// does nothing and answers 0.
int16_t QonNGroupData::Commit(bool keep) {
  if (!updating_ || !prefs_) return 0;
  std::map<int32_t, std::vector<std::string>> lists;
  lists.swap(cache_);
  if (keep)
    for (auto& [group, members] : lists) WriteGroupMembers(group, members);
  // Emptying the cache is not enough to drop an update, because entries and flags were set in
  // prefs_ directly. They are reloaded before the lock goes.
  if (!keep) prefs_->Reload();
  updating_ = false;
  mapValid_ = false;
  if (prefs_->Unlock() != 0) return -10000;
  FileIdentity now = IdentityOf(groupFile_);
  // With 100 recorded, a replaced file that also reads 100 is stamped 102, while one that reads
  // 101 is left alone. A file with the same inode and device is not stamped either.
  if (keep && now.time >= 0 && recorded_.time >= 0 && now.time <= recorded_.time &&
      (now.inode != recorded_.inode || now.device != recorded_.device)) {
    // The file was rewritten without its time moving on (a coarse clock, or
    // a clock behind the recorded time): the stamp moves it 2 s on, so that
    // other readers see the change.
    StampGroupFile(groupFile_, recorded_.time + 2);
    now = IdentityOf(groupFile_);
  }
  recorded_ = now;
  return 0;
}

// Inside an update nothing is reloaded, since that would lose the values set so far. A missing
// group file answers -10000.
int16_t QonNGroupData::ReloadIfChanged() {
  if (!prefs_) return -10000;
  if (updating_) return 0;
  FileIdentity now = IdentityOf(groupFile_);
  if (now.time < 0) return -10000;
  if (now.time > recorded_.time || now.inode != recorded_.inode || now.device != recorded_.device) {
    if (!SideEntryIsSafe(sideFolder_, true) || !SideEntryIsSafe(groupFile_, false)) return -10000;
    // A group file that was missing at Open is opened now.
    if (prefs_->Reload() == 1)
      prefs_->Open(groupFile_.c_str(), prefsWritable_ ? QonZPrefIO::kReadWrite : QonZPrefIO::kReadOnly);
    // This identity was taken before the reload, so a write that lands in between is noticed at
    // the next call.
    recorded_ = now;
  }
  return 0;
}

// An unknown name still gives an entry, with group -1 and flag 0. Null comes back for a null name,
// or when the check asked for fails, as it does without a group file.
std::unique_ptr<QonNGroupEntry> QonNGroupData::GetEntry(const char* name, bool checkFirst) {
  if (!name) return nullptr;
  if (checkFirst && ReloadIfChanged() != 0) return nullptr;
  auto entry = std::make_unique<QonNGroupEntry>();
  entry->name = name;
  if (prefs_) {
    entry->group = prefs_->GetInt(name, "GROUP", -1);
    entry->flag = static_cast<uint32_t>(prefs_->GetInt(name, "FLAG", 0));
  }
  return entry;
}

int16_t QonNGroupData::SetEntry(const char* name, const QonNGroupEntry& entry) {
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  std::unique_ptr<QonNGroupEntry> old = GetEntry(name, false);
  if (!old) return -10000;
  // The old group is left before FLAG is rewritten, because RemoveFromGroup reads the stored flag
  // to see whether the name was the representative. A negative new group passes AddToGroup
  // unchanged and is just stored.
  if (old->group != entry.group) RemoveFromGroup(old->group, name);
  st = AddToGroup(entry.group, name);
  if (st != 0) return st;
  if (prefs_->SetInt(name, "GROUP", entry.group) != 0 ||
      prefs_->SetInt(name, "FLAG", static_cast<int32_t>(entry.flag)) != 0)
    return -10000;
  // These come last: SetGroupRepresentative reads the group back from the GROUP value written just
  // above.
  if (entry.flag & kFlagRepresentative) SetGroupRepresentative(name);
  if (entry.flag & kFlagFolderRepresentative) SetFolderRepresentative(name);
  return st;
}

int16_t QonNGroupData::RemoveFile(const char* name) {
  if (!prefs_ || !name) return -10000;
  // The default -2 tells a missing GROUP from a stored -1, which means no group.
  int32_t group = prefs_->GetInt(name, "GROUP", -2);
  // A name without a section changes nothing, and needs no update (which
  // could create a side folder in a folder that has none).
  if (group == -2 && prefs_->GetKeyCount(name) == 0) return 0;
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  // Asked again under the lock, since the section may have changed or gone before the update
  // began.
  group = prefs_->GetInt(name, "GROUP", -2);
  if (group == -2 && prefs_->GetKeyCount(name) == 0) return 0;
  std::string folderRep;
  GetFolderRepresentative(&folderRep);
  if ((GetFlag(name) & kFlagFolderRepresentative) || Same(folderRep, name))
    prefs_->SetString(kGlobal, kRepresentative, nullptr);
  // A missing GROUP is treated as -1, because RemoveFromGroup returns at once for lower numbers.
  // The section is deleted after that call, which still needs the flag in it.
  st = RemoveFromGroup(group < -1 ? -1 : group, name);
  if (st == 0 && prefs_->SetString(name, nullptr, nullptr) != 0) st = -10000;
  return st;
}

// Stops at the first failure. Earlier removals stay in the open update, and the caller settles
// them with Commit.
int16_t QonNGroupData::RemoveFiles(const std::vector<std::string>& names) {
  int16_t st = 0;
  for (const std::string& n : names) {
    st = RemoveFile(n.c_str());
    if (st != 0) break;
  }
  return st;
}

int16_t QonNGroupData::ListFileEntries(std::vector<std::string>* out) {
  out->clear();
  ReloadIfChanged();
  if (!prefs_) return 0;
  bool wasLocked = prefs_->IsLocked();
  if (prefs_->BeginSectionList()) {
    // Sections that begin with "*" hold groups, the map and folder data; the others are taken as
    // file entries.
    while (const char* s = prefs_->NextSectionName())
      if (*s != '*') out->push_back(s);
  }
  // The end of the listing lets go of the file: an update keeps it.
  if (wasLocked && updating_) prefs_->Lock();
  return 0;
}

uint32_t QonNGroupData::GetFlag(const char* name) {
  return prefs_ ? static_cast<uint32_t>(prefs_->GetInt(name, "FLAG", 0)) : 0;
}

// Sets the bits alone: it begins no update and leaves the representative keys untouched.
int16_t QonNGroupData::SetFlag(const char* name, uint32_t flag) {
  if (!prefs_ || prefs_->SetInt(name, "FLAG", static_cast<int32_t>(flag)) != 0) return -10000;
  return 0;
}

// Group 7 gives *GROUP00007, while -1 has a list of its own.
std::string QonNGroupData::GroupSectionName(int32_t group) {
  if (group == -1) return "*NOGROUP";
  char name[32];
  std::snprintf(name, sizeof name, "*GROUP%05d", group);
  return name;
}

// In an update, the first read puts the list into cache_, and later calls work on that copy until
// Commit. Outside one, the file is checked for changes and read again at each call. An unknown
// group gives an empty list.
int16_t QonNGroupData::GetGroupMembers(int32_t group, std::vector<std::string>* out) {
  out->clear();
  if (group < -1) return 0;
  auto cached = cache_.find(group);
  if (cached != cache_.end()) {
    *out = cached->second;
    return 0;
  }
  ReloadIfChanged();
  if (!prefs_) return 0;
  std::string section = GroupSectionName(group);
  int32_t n = prefs_->GetInt(section.c_str(), kNumFiles, 0);
  // A damaged count reads no more members than the section can hold.
  n = std::min(n, prefs_->GetKeyCount(section.c_str()));
  for (int32_t k = 0; k < n; ++k) {
    QonZStringEx2 v = prefs_->GetString(section.c_str(), FileKey(k).c_str(), "");
    if (v.GetLength() > 0) out->push_back(v.GetString());
  }
  // Written lists are sorted; one from another program may not be.
  std::stable_sort(out->begin(), out->end(), Less);
  // unique drops only neighbours, so the sort has to come first. Of names that Same takes as
  // equal, the first one listed stays.
  out->erase(std::unique(out->begin(), out->end(), Same), out->end());
  if (updating_) cache_[group] = *out;
  return 0;
}

// During an update only the cached list is replaced, so adding many files to a group writes its
// section once, at Commit. Otherwise it is written at once.
int16_t QonNGroupData::StoreGroupMembers(int32_t group, const std::vector<std::string>& members) {
  if (updating_) {
    cache_[group] = members;
    return 0;
  }
  return WriteGroupMembers(group, members);
}

// A negative group needs no list here and answers 0. The number is marked as used even if the name
// is already a member, which also restores a mark missing from the map.
int16_t QonNGroupData::AddToGroup(int32_t group, const char* name) {
  if (group < 0) return 0;
  if (group > kMaxGroup) return -10000;
  std::vector<std::string> members;
  GetGroupMembers(group, &members);
  int16_t st = MarkGroupNumber(group, true);
  if (st != 0) return st;
  size_t at;
  if (!FindSorted(members, name, &at)) {
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), name);
    st = StoreGroupMembers(group, members);
  }
  return st;
}

// The name's own GROUP value is not touched: SetEntry writes it afterwards, and RemoveFile deletes
// the whole section.
int16_t QonNGroupData::RemoveFromGroup(int32_t group, const char* name) {
  if (group < -1) return 0;
  std::vector<std::string> members;
  GetGroupMembers(group, &members);
  size_t at;
  if (FindSorted(members, name, &at)) {
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
    StoreGroupMembers(group, members);
  }
  // A representative that leaves takes the group's key with it. WriteGroupMembers then finds none
  // and, if two or more members remain in a numbered group, names the first of them.
  uint32_t flag = GetFlag(name);
  if (flag & kFlagRepresentative) {
    if (SetFlag(name, flag & ~kFlagRepresentative) != 0) return -10000;
    if (prefs_->SetString(GroupSectionName(group).c_str(), kRepresentative, nullptr) != 0) return -10000;
  }
  return 0;
}

// COUNT is one more than the highest line written. The cap holds back a value that is too large,
// but a damaged file can still give a negative one, which AllocateGroupNumber tests for.
int32_t QonNGroupData::ReadCount() {
  if (!prefs_) return 0;
  return std::min(prefs_->GetInt(kGroupMap, kCount, 0), kMaxMapLines);
}

// Reads the map section in one pass, so that FindUsedGroup needs no lookup per line. The result is
// reused only within an update, when the file is locked; otherwise it is read anew.
void QonNGroupData::EnsureMapLines() {
  if (mapValid_ && updating_) return;
  mapLines_.clear();
  mapValid_ = updating_;
  if (!prefs_) return;
  QonZStringEx2 key, value;
  for (int32_t i = 0; prefs_->GetItemAt(kGroupMap, i, &key, &value); ++i) {
    const char* k = key.GetString();
    if (QonZStrNICmp(k, "MAP", 3) != 0) continue;
    int32_t line = 0;
    const char* p = k + 3;
    for (; *p >= '0' && *p <= '9' && line < kMaxMapLines * 10; ++p) line = line * 10 + (*p - '0');
    line /= 10;
    // Only a key that MapKey would name is a map line.
    if (*p || line >= kMaxMapLines || !QonZStrEqualNoCase(MapKey(line).c_str(), k)) continue;
    mapLines_[line] = value.GetString();
  }
}

// text comes back ten places long in each case, "-" standing for a free number, so callers can set
// a column of a line the file does not have. The answer tells only whether the line was there.
bool QonNGroupData::ReadMapLine(int32_t line, char text[11]) {
  std::memset(text, '-', 10);
  text[10] = 0;
  if (!prefs_) return false;
  std::string v;
  if (mapValid_ && updating_) {
    auto it = mapLines_.find(line);
    if (it == mapLines_.end()) return false;
    v = it->second;
  } else {
    v = prefs_->GetString(kGroupMap, MapKey(line).c_str(), kAbsent).GetString();
    if (v == kAbsent) return false;
  }
  // A short line reads its missing places as free, any other sign as "-".
  const char* s = v.c_str();
  for (int i = 0; i < 10 && s[i]; ++i)
    if (s[i] == '*') text[i] = '*';
  return true;
}

int16_t QonNGroupData::WriteMapLine(int32_t line, const char text[11]) {
  if (prefs_->SetString(kGroupMap, MapKey(line).c_str(), text) != 0) return -10000;
  if (mapValid_) mapLines_[line] = text;
  if (line >= ReadCount() && prefs_->SetInt(kGroupMap, kCount, line + 1) != 0) return -10000;
  return 0;
}

int16_t QonNGroupData::MarkGroupNumber(int32_t group, bool used) {
  if (group < 0) return 0;
  if (group > kMaxGroup) return -10000;
  int32_t line = group / 10;
  int32_t column = group % 10;
  char text[11];
  ReadMapLine(line, text);
  if ((text[column] == '*') == used) return 0;
  text[column] = used ? '*' : '-';
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  WriteMapLine(line, text);
  return st;
}

int32_t QonNGroupData::AllocateGroupNumber() {
  if (BeginUpdate() != 0) return -1;
  int32_t count = ReadCount();
  if (count < 0) return -1;
  for (int32_t line = 0; line <= count && line < kMaxMapLines; ++line) {
    char text[11];
    ReadMapLine(line, text);
    const char* free = std::strchr(text, '-');
    if (!free) continue;
    int32_t column = static_cast<int32_t>(free - text);
    text[column] = '*';
    if (WriteMapLine(line, text) != 0) return -1;
    return line * 10 + column;
  }
  return -1;
}

int32_t QonNGroupData::FindUsedGroup(int32_t from) {
  if (from < 0) from = 0;
  const int32_t count = ReadCount();
  // Only present lines can hold a used number: a damaged COUNT walks no
  // absent ones.
  EnsureMapLines();
  for (auto it = mapLines_.lower_bound(from / 10); it != mapLines_.end() && it->first < count; ++it) {
    char text[11];
    std::memset(text, '-', 10);
    for (int i = 0; i < 10 && it->second[static_cast<size_t>(i)]; ++i)
      if (it->second[static_cast<size_t>(i)] == '*') text[i] = '*';
    for (int32_t column = it->first == from / 10 ? from % 10 : 0; column < 10; ++column)
      if (text[column] == '*') return it->first * 10 + column;
  }
  return -1;
}

int16_t QonNGroupData::WriteGroupMembers(int32_t group, const std::vector<std::string>& members) {
  if (!prefs_) return -10000;
  std::string section = GroupSectionName(group);
  // The section is deleted whole, so that no FILE keys of a longer list stay behind. The
  // representative stands in it too and has to be read first.
  std::string rep = prefs_->GetString(section.c_str(), kRepresentative, "").GetString();
  prefs_->SetString(section.c_str(), nullptr, nullptr);
  // A numbered group needs two members. With fewer, its section stays deleted, a member left over
  // goes back to GROUP -1, and the number becomes free. The list of -1 may have any length.
  if (members.size() < 2 && group != -1) {
    for (const std::string& m : members) prefs_->SetInt(m.c_str(), "GROUP", -1);
    MarkGroupNumber(group, false);
    return 0;
  }
  if (!rep.empty()) prefs_->SetString(section.c_str(), kRepresentative, rep.c_str());
  if (prefs_->SetInt(section.c_str(), kNumFiles, static_cast<int32_t>(members.size())) != 0) return -10000;
  for (size_t k = 0; k < members.size(); ++k) {
    const char* name = members[k].c_str();
    if (prefs_->SetString(section.c_str(), FileKey(static_cast<int32_t>(k)).c_str(), name) != 0) return -10000;
    // A group without a representative gets its first member, with the key in the group's section
    // and the bit in the file's entry set together.
    if (k == 0 && rep.empty() && group != -1) {
      prefs_->SetString(section.c_str(), kRepresentative, name);
      SetFlag(name, GetFlag(name) | kFlagRepresentative);
    }
  }
  return 0;
}

// A negative group asks for a new number, while a given one takes the files in beside its present
// members. SetEntry takes each file out of its former group on the way.
int16_t QonNGroupData::CreateGroup(const std::vector<std::string>& names, int32_t group) {
  if (names.empty()) return -3;
  const int32_t asked = group;
  if (group < 0) {
    group = AllocateGroupNumber();
    if (group < 0) return -10000;
  }
  int16_t st = 0;
  for (const std::string& n : names) {
    if (st != 0) break;
    std::unique_ptr<QonNGroupEntry> e = GetEntry(n.c_str(), false);
    if (!e) {
      st = -10000;
      continue;
    }
    // The flag was read before the move, so a representative of another group brings its bit along
    // and SetEntry makes it the representative here.
    e->group = group;
    SetEntry(n.c_str(), *e);
  }
  // asked still holds the caller's value, since group has been replaced by the allocated number.
  // For -1 the first name has the last word as representative.
  if (asked == -1) SetGroupRepresentative(names.front().c_str());
  return st;
}

// The old group needs no separate removal: its members leave one by one, and Commit frees the
// number once the list has run empty. An empty group answers 0.
int16_t QonNGroupData::MoveGroup(int32_t group, int32_t newGroup) {
  std::vector<std::string> members;
  GetGroupMembers(group, &members);
  return members.empty() ? 0 : CreateGroup(members, newGroup);
}

int16_t QonNGroupData::DissolveGroup(int32_t group) {
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  std::vector<std::string> members;
  GetGroupMembers(group, &members);
  for (const std::string& m : members) {
    st = RemoveFromGroup(group, m.c_str());
    if (st != 0) break;
  }
  return st;
}

int16_t QonNGroupData::RemoveAll() {
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  // Lists still in the cache would be written back into the emptied file by the Commit below.
  cache_.clear();
  prefs_->SetString(nullptr, nullptr, nullptr);
  mapValid_ = false;
  return Commit(true);
}

// Appends to *out without clearing it. The representative goes to the very front, before entries
// that were already there.
int16_t QonNGroupData::GetGroupEntries(int32_t group, std::vector<QonNGroupEntry>* out) {
  std::vector<std::string> members;
  GetGroupMembers(group, &members);
  for (const std::string& m : members) {
    std::unique_ptr<QonNGroupEntry> e = GetEntry(m.c_str(), false);
    if (!e) continue;
    if (e->flag & kFlagRepresentative) {
      out->insert(out->begin(), *e);
    } else {
      out->push_back(*e);
    }
  }
  return 0;
}

int16_t QonNGroupData::SetRepresentative(const char* name, uint32_t bit, const std::string& section,
                                         const std::string& current) {
  std::unique_ptr<QonNGroupEntry> e = GetEntry(name, false);
  if (!e) return -10000;
  // The former holder loses its bit (a stale name without section is not
  // made an entry).
  if (!current.empty() && !Same(current, name) && prefs_->GetKeyCount(current.c_str()) > 0) {
    std::unique_ptr<QonNGroupEntry> other = GetEntry(current.c_str(), false);
    if (!other) return -10000;
    other->flag &= ~bit;
    // The bit is already cleared in this entry, so SetEntry does not come back here for the same
    // bit.
    int16_t st = SetEntry(current.c_str(), *other);
    if (st != 0) return st;
  }
  if (SetFlag(name, e->flag | bit) != 0) return -10000;
  if (prefs_->SetString(section.c_str(), kRepresentative, name) != 0) return -10000;
  return 0;
}

int16_t QonNGroupData::SetGroupRepresentative(const char* name) {
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  std::unique_ptr<QonNGroupEntry> e = GetEntry(name, false);
  if (!e) return -10000;
  std::string section = GroupSectionName(e->group);
  std::string current = prefs_->GetString(section.c_str(), kRepresentative, "").GetString();
  return SetRepresentative(name, kFlagRepresentative, section, current);
}

int16_t QonNGroupData::SetFolderRepresentative(const char* name) {
  int16_t st = BeginUpdate();
  if (st != 0) return st;
  std::string current;
  GetFolderRepresentative(&current);
  return SetRepresentative(name, kFlagFolderRepresentative, kGlobal, current);
}

int16_t QonNGroupData::GetFolderRepresentative(std::string* out) {
  out->clear();
  if (!prefs_) return -10000;
  *out = prefs_->GetString(kGlobal, kRepresentative, "").GetString();
  return 0;
}

// An index beyond the stored bytes answers the default, so reading does not make the array grow.
uint8_t QonNGroupData::GetState(int32_t index) const {
  if (!selected_) return 0;
  if (index < 0 || static_cast<size_t>(index) >= selected_->bytes.size()) return selected_->defaultByte;
  return selected_->bytes[static_cast<size_t>(index)];
}

void QonNGroupData::SetState(int32_t index, uint8_t value) {
  if (!selected_ || index < 0) return;
  auto& bytes = selected_->bytes;
  // The gap is filled with the default: with two bytes stored, setting index 5 makes six, of which
  // 2 to 4 hold the default.
  if (static_cast<size_t>(index) >= bytes.size()) bytes.resize(static_cast<size_t>(index) + 1, selected_->defaultByte);
  bytes[static_cast<size_t>(index)] = value;
}

// ---- Upkeep of a whole folder ----

bool QonNGroupData::FindEntryFile(const char* folder, const char* name, std::string* diskName) {
  if (!folder || !IsPlainFileName(name)) return false;
  DIR* dir = ::opendir(folder);
  if (!dir) return false;
  const size_t n = std::strlen(name);
  bool found = false;
  while (struct dirent* d = ::readdir(dir)) {
    const char* f = d->d_name;
    size_t len = std::strlen(f);
    // "a.jpg" matches "A.JPG" as well as "a.jpg.$qons1". In the longer form the last dot has to
    // follow the name directly, and at least one character has to follow ".$qon".
    if (len < n || QonZStrNICmp(f, name, static_cast<int>(n)) != 0) continue;
    if (len == n) {
      found = true;
    } else if (len > n + 5 && std::strrchr(f, '.') == f + n && QonZStrNICmp(f + n, ".$qon", 5) == 0) {
      found = true;
    }
    if (found) {
      // Only the first n characters are taken, so "A.jpg.$qons1" is reported as "A.jpg".
      if (diskName) diskName->assign(f, n);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool QonNGroupData::EntryFileExists(const char* folder, const char* name) {
  return FindEntryFile(folder, name, nullptr);
}

// Works in three steps, each with its own commit: entries without a file go, the folder gets a
// representative if it has none among the entries, and the member lists are pruned. It answers -1
// for a path that is no folder and 1 otherwise, whatever the steps achieved.
int16_t QonNGroupData::CleanUpFolder(const char* folder) {
  if (!folder || !*folder || !IsDirectoryPath(folder)) return -1;
  QonNGroupData data;
  if (data.Open(folder, 0) != 0) return 1;
  // A folder without group file has nothing to clean (and gets none).
  if (!plat::IsRegularFile(data.groupFile_.c_str())) return 1;
  std::vector<std::string> names;
  data.ListFileEntries(&names);
  for (const std::string& n : names)
    if (!EntryFileExists(folder, n.c_str())) data.RemoveFile(n.c_str());
  data.Commit(true);

  data.ListFileEntries(&names);
  std::string rep;
  data.GetFolderRepresentative(&rep);
  if (!names.empty() && std::none_of(names.begin(), names.end(), [&](const std::string& n) { return Same(n, rep); })) {
    // Section names are stored lower-cased: the representative is named as
    // the file is spelt on disk.
    std::string disk = names.front();
    FindEntryFile(folder, names.front().c_str(), &disk);
    data.SetFolderRepresentative(disk.c_str());
  }
  data.Commit(true);

  if (data.BeginUpdate() == 0) {
    // Member lists can name files that have no entry, so they are checked on their own. Storing a
    // list changes only the cache here; numbers are freed at Commit, and the map stays steady
    // during the walk.
    for (int32_t g = data.FindUsedGroup(0); g >= 0; g = data.FindUsedGroup(g + 1)) {
      std::vector<std::string> members;
      data.GetGroupMembers(g, &members);
      size_t before = members.size();
      for (size_t i = members.size(); i-- > 0;)
        if (!EntryFileExists(folder, members[i].c_str())) members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
      // A group below two members is dissolved however it got there.
      if (members.size() != before || members.size() < 2) data.StoreGroupMembers(g, members);
      if (g == kMaxGroup) break;
    }
    data.Commit(true);
  }
  data.Close();
  return 1;
}

int16_t QonNGroupData::RemoveFilesOfPaths(const std::vector<std::string>& paths) {
  QonNGroupData data;
  std::string opened;
  bool isOpen = false;
  int16_t st = 0;
  for (const std::string& path : paths) {
    std::string folder = FolderOf(path);
    // The object stays open while consecutive paths share a folder. Paths in mixed order work too,
    // but open a folder again at each change.
    if (!isOpen || !Same(folder, opened)) {
      if (isOpen) {
        st = data.Commit(true);
        data.Close();
        isOpen = false;
        if (st != 0) break;
      }
      st = data.Open(folder.c_str(), 0);
      if (st != 0) break;
      isOpen = true;
      opened = folder;
    }
    data.RemoveFile(GetEntryNameOfPath(NameOf(path), nullptr).c_str());
  }
  if (isOpen) {
    st = data.Commit(true);
    data.Close();
  }
  return st;
}

int16_t QonNGroupData::AutoGroupByTime(const std::vector<std::string>& files, const char* folder, int32_t seconds,
                                       QonNFileTimeProbe* probe) {
  QonNGroupData data;
  int16_t st = data.Open(folder, 0);
  if (st != 0) {
    data.Close();
    return st;
  }
  std::vector<std::string> lower;
  lower.reserve(files.size());
  for (const std::string& f : files) {
    std::string l = f;
    QonZStrLowerSJIS(l.data());
    lower.push_back(l);
  }
  // Sorting indexes instead of names keeps each file's given spelling for the probe and the entry
  // name.
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lower[a] < lower[b]; });

  std::string base = FullFolderPath(folder);
  std::vector<std::string> run;
  int64_t previous = 0;
  for (size_t i : order) {
    int64_t time = 0;
    std::string recorded;
    if (!probe || !probe->Probe((base + "/" + files[i]).c_str(), &time, &recorded)) continue;
    // The fields stand at fixed places, as in "2004:05:06 07:08:09", which has 19 characters. The
    // separators are not looked at. If the text gives no time, the file's own stays in use.
    if (recorded.size() >= 19) {
      auto field = [&](size_t at, size_t n) {
        int32_t v = 0;
        for (size_t k = at; k < at + n; ++k) {
          if (recorded[k] < '0' || recorded[k] > '9') return -1;
          v = v * 10 + (recorded[k] - '0');
        }
        return v;
      };
      int32_t year = field(0, 4);
      int64_t t;
      if (year > 1970 &&
          QonZTime::FromLocal(year, field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2), -1, &t) == 0)
        time = t;
    }
    // A file dated 1970 or earlier has no usable time.
    QonZTime when;
    when.SetValue(time);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // A file skipped here does not end the run: previous keeps the time of the last usable file.
    if (when.GetLocal(&y, &mo, &d, &h, &mi, &s) != 0 || y <= 1970) continue;
    // Each file is compared with the one before it, not with the first of the run: with 60
    // seconds, files at 0, 50 and 100 form one group and one at 200 starts the next. Both
    // directions count, because the order is by name and time can step back.
    if (!run.empty() && (time - previous > seconds || previous - time > seconds)) {
      if (run.size() >= 2) data.CreateGroup(run, -1);
      run.clear();
    }
    previous = time;
    run.push_back(GetEntryNameOfPath(files[i], nullptr));
  }
  // No gap follows the last run, so it is closed here.
  if (run.size() >= 2) data.CreateGroup(run, -1);
  data.Commit(true);
  data.Close();
  return st;
}

int16_t QonNGroupData::GetFolderRepresentativeOf(const char* folder, std::string* out) {
  QonNGroupData data;
  data.Open(folder, 0);
  int16_t st = data.GetFolderRepresentative(out);
  data.Close();
  return st;
}

int16_t QonNGroupData::RemoveEntriesNotIn(const std::vector<std::string>& files, bool* changed) {
  if (changed) *changed = false;
  std::vector<std::string> keep;
  // keep is built sorted and without duplicates, as FindSorted needs it for the lookups below.
  for (const std::string& f : files) {
    size_t at;
    if (!FindSorted(keep, f, &at)) keep.insert(keep.begin() + static_cast<std::ptrdiff_t>(at), f);
  }
  std::vector<std::string> names;
  ListFileEntries(&names);
  std::vector<std::string> gone;
  for (const std::string& n : names) {
    size_t at;
    if (!FindSorted(keep, n, &at)) gone.push_back(n);
  }
  // With nothing to remove no update is begun, and the group file is not written.
  if (gone.empty()) return 0;
  int16_t st = RemoveFiles(gone);
  if (st != 0) {
    // One failed removal drops the whole update, so the file keeps its former entries. *changed
    // becomes true only after a successful commit.
    Commit(false);
  } else if (Commit(true) == 0 && changed) {
    *changed = true;
  }
  return st;
}
