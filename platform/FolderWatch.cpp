// Folder watches on inotify, the in-process change notice and the mount
// table watch.
#include "platform/FolderWatch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace plat {

namespace {

// A list that grows past this is folded into one Overflow: the owner
// re-reads the folder anyway and must not hold an endless list.
constexpr size_t kMaxKeptChanges = 4096;

// Guards Registry(). Both are function-local statics, built on first use, so a watch opened while
// other statics are still being constructed finds them ready.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::set<FolderWatch*>& Registry() {
  static std::set<FolderWatch*> watches;
  return watches;
}

// Translates the filter to inotify bits. The self events are asked for whatever the filter, since
// they tell that a watched folder went; IN_ONLYDIR makes adding a watch fail on anything but a
// folder. Inotify has no separate bits for files and folders, so either name filter asks for both
// and ParseLocked sorts them out.
uint32_t KernelMask(uint32_t filter) {
  uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
  if (filter & (kChangeFileNames | kChangeFolderNames)) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (filter & kChangeAttributes) mask |= IN_ATTRIB;
  if (filter & kChangeSizes) mask |= IN_MODIFY;
  return mask;
}

std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives "", which matches no
// absolute folder.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One read sets the counter back to zero however many signals were added. The descriptor is
// non-blocking, so an unsignalled one fails with EAGAIN and ends the loop.
void ClearEventFd(int fd) {
  uint64_t value;
  while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

}  // namespace

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch() { Close(); }

// Builds three descriptors: the inotify queue, the eventfd for notices, and an epoll set holding
// both, so a waiter needs just one descriptor. Any failure closes whatever was opened and leaves
// the object closed.
bool FolderWatch::Open(const std::string& folder, uint32_t filter) {
  Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    notice_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    bool ok = inotify_ >= 0 && notice_ >= 0 && epoll_ >= 0;
    if (ok) {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = inotify_;
      ok = epoll_ctl(epoll_, EPOLL_CTL_ADD, inotify_, &e) == 0;
      e.data.fd = notice_;
      ok = ok && epoll_ctl(epoll_, EPOLL_CTL_ADD, notice_, &e) == 0;
    }
    filter_ = filter;
    root_ = Trimmed(folder);
    ended_ = false;
    if (ok) ok = AddLocked(root_);
    if (!ok) {
      for (int* fd : {&inotify_, &notice_, &epoll_})
        if (*fd >= 0) close(*fd), *fd = -1;
      watches_.clear();
      root_.clear();
      return false;
    }
    // Close emptied the map and only the root was added since, so the first entry is the root's.
    rootWatch_ = watches_.begin()->first;
  }
  // The registry's lock is always taken before a watch's, never inside it.
  std::lock_guard<std::mutex> reg(RegistryMutex());
  // Registered last, once the watch is complete and mutex_ is released, so NotifyFolderChanged
  // never meets a half-open watch and the lock order holds.
  Registry().insert(this);
  return true;
}

// Leaves the registry first, so no notice can reach the watch while it is torn down. Harmless on a
// watch that was never opened; Open relies on that.
void FolderWatch::Close() {
  {
    std::lock_guard<std::mutex> reg(RegistryMutex());
    Registry().erase(this);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (int* fd : {&inotify_, &notice_, &epoll_})
    if (*fd >= 0) close(*fd), *fd = -1;
  watches_.clear();
  pending_.clear();
  reported_.clear();
  root_.clear();
  rootWatch_ = -1;
  ended_ = false;
}

bool FolderWatch::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return epoll_ >= 0;
}

bool FolderWatch::Ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

// The caller holds mutex_. The kernel answers the same descriptor for a folder already watched, in
// which case emplace changes nothing.
bool FolderWatch::AddLocked(const std::string& folder) {
  if (inotify_ < 0 || ended_) return false;
  int wd = inotify_add_watch(inotify_, folder.c_str(), KernelMask(filter_));
  if (wd < 0) return false;
  // The same folder by another path keeps the watch's first path.
  watches_.emplace(wd, folder);
  return true;
}

bool FolderWatch::AddFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string f = Trimmed(folder);
  // A folder already in the set counts as success without asking the kernel.
  for (const auto& [wd, path] : watches_)
    if (path == f) return true;
  return AddLocked(f);
}

void FolderWatch::RemoveFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string f = Trimmed(folder);
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    // The root's watch cannot be removed this way; it lasts until Close or until the folder itself
    // goes.
    if (it->second == f && it->first != rootWatch_) {
      // The kernel still queues an IN_IGNORED for this descriptor. With the entry erased,
      // ParseLocked finds no folder for it and skips it.
      inotify_rm_watch(inotify_, it->first);
      watches_.erase(it);
      return;
    }
  }
}

// Works on the difference only: folders in both sets keep their watches and lose no events. What
// is left in wanted after the loop is new. A folder that cannot be watched is left out silently;
// Folders() shows the resulting set.
void FolderWatch::SetFolders(const std::vector<std::string>& folders) {
  std::set<std::string> wanted;
  for (const auto& f : folders) wanted.insert(Trimmed(f));
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (it->first != rootWatch_ && !wanted.count(it->second)) {
      inotify_rm_watch(inotify_, it->first);
      it = watches_.erase(it);
    } else {
      wanted.erase(it->second);
      ++it;
    }
  }
  for (const auto& f : wanted) AddLocked(f);
}

std::vector<std::string> FolderWatch::Folders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [wd, path] : watches_) out.push_back(path);
  // The map is ordered by watch descriptor, not by path.
  std::sort(out.begin(), out.end());
  return out;
}

void FolderWatch::PushLocked(FolderChange change) {
  // At most 4096 changes are kept plus one closing Overflow, 4097 entries in all; later ones are
  // dropped. That can swallow a FolderRemoved too, but Ended() still tells of it.
  if (pending_.size() >= kMaxKeptChanges) {
    if (pending_.back().kind != FolderChange::Overflow)
      pending_.push_back({FolderChange::Overflow, false, root_, ""});
    return;
  }
  pending_.push_back(std::move(change));
}

// Runs once per Open: the flag stops a second report when IN_DELETE_SELF is followed by
// IN_IGNORED, and keeps AddLocked from adding watches afterwards.
void FolderWatch::EndLocked() {
  if (ended_) return;
  ended_ = true;
  PushLocked({FolderChange::FolderRemoved, true, root_, ""});
  // Every watch goes, so nothing can keep the descriptor ready.
  for (const auto& [wd, path] : watches_) inotify_rm_watch(inotify_, wd);
  watches_.clear();
}

// Walks the variable-length records of one read: a fixed header, then ev.len bytes of name. Each
// record becomes at most one change; events of unknown watches or outside the filter are dropped.
void FolderWatch::ParseLocked(const char* data, size_t size) {
  size_t at = 0;
  while (size - at >= sizeof(inotify_event)) {
    inotify_event ev;
    // Copied out by bytes, so the header needs no particular alignment within data.
    std::copy(data + at, data + at + sizeof ev, reinterpret_cast<char*>(&ev));
    size_t next = at + sizeof ev + ev.len;
    if (next > size) break;
    std::string name;
    if (ev.len) {
      const char* n = data + at + sizeof ev;
      // ev.len counts the padding as well: "abc" may come as 16 bytes filled up with zeros, so the
      // name ends at the first zero.
      name.assign(n, std::find(n, n + ev.len, '\0'));
    }
    at = next;
    // An overflow event carries watch descriptor -1, so it must be handled before the lookup would
    // discard it.
    if (ev.mask & IN_Q_OVERFLOW) {
      PushLocked({FolderChange::Overflow, false, root_, ""});
      continue;
    }
    auto it = watches_.find(ev.wd);
    if (it == watches_.end()) continue;  // a watch already removed
    const std::string folder = it->second;
    const bool isRoot = ev.wd == rootWatch_;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
      if (isRoot) {
        EndLocked();
      } else {
        // A subtree folder that went: its parent's watch reports the entry.
        if (!(ev.mask & IN_IGNORED)) inotify_rm_watch(inotify_, ev.wd);
        watches_.erase(ev.wd);
      }
      continue;
    }
    const bool isFolder = (ev.mask & IN_ISDIR) != 0;
    FolderChange::Kind kind;
    if (ev.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
      // Here the file and folder name filters are told apart, which the kernel mask could not do.
      if (!(filter_ & (isFolder ? kChangeFolderNames : kChangeFileNames))) continue;
      kind = (ev.mask & IN_CREATE)       ? FolderChange::Added
             : (ev.mask & IN_DELETE)     ? FolderChange::Removed
             : (ev.mask & IN_MOVED_FROM) ? FolderChange::RenamedOut
                                         : FolderChange::RenamedIn;
    } else if (ev.mask & IN_ATTRIB) {
      kind = FolderChange::Attributes;
    } else if (ev.mask & IN_MODIFY) {
      kind = FolderChange::Written;
    } else {
      continue;
    }
    PushLocked({kind, isFolder, folder, std::move(name)});
  }
}

// Empties the queue into pending_. The descriptor is non-blocking, so the read that finds nothing
// more fails and ends the loop.
void FolderWatch::DrainLocked() {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ParseLocked(buffer, static_cast<size_t>(n));
  }
}

void FolderWatch::SignalLocked() {
  uint64_t one = 1;
  if (notice_ >= 0)
    while (write(notice_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Clears the eventfd and empties the kernel's queue, so the epoll descriptor falls quiet until
// something new comes. What was gathered moves from pending_ to reported_, where TakeChanges finds
// it.
bool FolderWatch::WaitSatisfied() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (notice_ < 0) return false;
  ClearEventFd(notice_);
  DrainLocked();
  // Events outside the filter (a file created under a folder-names watch)
  // woke the poll but are no change: the wait goes on.
  if (pending_.empty()) return false;
  reported_.insert(reported_.end(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
  pending_.clear();
  return true;
}

// Drops reported changes that were not taken, so TakeChanges must come before it. Draining takes
// the events out of the kernel's queue, which then no longer wakes a waiter; the eventfd is
// signalled instead when some are pending.
bool FolderWatch::Rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (epoll_ < 0) return false;
  reported_.clear();
  ClearEventFd(notice_);
  DrainLocked();
  if (!pending_.empty()) SignalLocked();
  return !ended_;
}

std::vector<FolderChange> FolderWatch::TakeChanges() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<FolderChange> out;
  out.swap(reported_);
  return out;
}

// Holds the registry's lock throughout, so no watch can finish closing while it is visited. A
// watch gets at most one notice per call, from the first of its folders that matches.
void NotifyFolderChanged(const std::string& folder, const std::string& name) {
  const std::string f = Trimmed(folder);
  std::lock_guard<std::mutex> reg(RegistryMutex());
  for (FolderWatch* w : Registry()) {
    std::lock_guard<std::mutex> lock(w->mutex_);
    if (w->ended_) continue;
    for (const auto& [wd, path] : w->watches_) {
      if (path == f) {
        w->PushLocked({FolderChange::Notice, false, f, name});
      } else if (name.empty() && path == ParentOf(f)) {
        // The folder is reported as an entry of its parent: with path "/home" and f "/home/x" the
        // name starts at 6, giving "x"; for the root "/" it starts at 1, as no further slash
        // separates them.
        w->PushLocked({FolderChange::Notice, true, path, f.substr(path.size() == 1 ? 1 : path.size() + 1)});
      } else {
        continue;
      }
      w->SignalLocked();
      break;
    }
  }
}

// --- mount table -------------------------------------------------------------

std::vector<std::string> ParseMountPoints(const std::string& text) {
  std::vector<std::string> out;
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    // Fields: id, parent id, major:minor, root, mount point, ...
    size_t at = line;
    // Skips four space-separated fields to reach the fifth; a line with fewer leaves at == end and
    // is passed over.
    for (int field = 0; field < 4 && at < end; ++field) {
      size_t sp = text.find(' ', at);
      at = (sp == std::string::npos || sp >= end) ? end : sp + 1;
    }
    if (at < end) {
      size_t sp = text.find(' ', at);
      if (sp == std::string::npos || sp > end) sp = end;
      std::string point;
      for (size_t i = at; i < sp; ++i) {
        char c = text[i];
        if (c == '\\' && i + 3 < sp) {
          const char a = text[i + 1], b = text[i + 2], d = text[i + 3];
          if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
            // Spaces in a mount point are written as octal escapes: "\040" gives 0 * 64 + 4 * 8 +
            // 0 = 32, the space. A backslash without three valid digits after it stays as it is.
            point += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (d - '0'));
            i += 3;
            continue;
          }
        }
        point += c;
      }
      if (!point.empty()) out.push_back(std::move(point));
    }
    line = end + 1;
  }
  // The sorted order is also what set_difference needs in MountWatch::WaitSatisfied. Several
  // mounts stacked on one point count as one.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

MountWatch::MountWatch() = default;

MountWatch::~MountWatch() { Close(); }

bool MountWatch::Open() {
  Close();
  fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  // This first reading is the state the first change is compared with.
  if (!Read(&mounts_)) {
    Close();
    return false;
  }
  return true;
}

void MountWatch::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  flagged_ = false;
  mounts_.clear();
  changes_.clear();
}

// Reads the whole table from the start again through the same descriptor. *mounts is written only
// when every read succeeded.
bool MountWatch::Read(std::vector<std::string>* mounts) {
  std::string text;
  char buffer[8192];
  if (lseek(fd_, 0, SEEK_SET) != 0) return false;
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  *mounts = ParseMountPoints(text);
  return true;
}

short MountWatch::WaitEvents() const { return POLLPRI; }

void MountWatch::WaitReady(short revents) {
  // The kernel reports a change to one poll only: keep it.
  if (revents & (POLLPRI | POLLERR)) flagged_ = true;
}

// Compares a fresh reading with the last one: from {"/", "/a"} to {"/", "/b"} it records "/a" as
// gone, then "/b" as mounted. Without the flag set by WaitReady it reads nothing.
bool MountWatch::WaitSatisfied() {
  if (!flagged_) return false;
  flagged_ = false;
  std::vector<std::string> now;
  if (!Read(&now)) return false;
  std::vector<std::string> gone, came;
  std::set_difference(mounts_.begin(), mounts_.end(), now.begin(), now.end(), std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), mounts_.begin(), mounts_.end(), std::back_inserter(came));
  for (auto& g : gone) changes_.push_back({false, std::move(g)});
  for (auto& c : came) changes_.push_back({true, std::move(c)});
  mounts_ = std::move(now);
  // A remount changes options only: still a change of the table.
  return true;
}

// Changes of several satisfied waits add up until they are taken here; the swap leaves the list
// empty.
std::vector<MountChange> MountWatch::TakeChanges() {
  std::vector<MountChange> out;
  out.swap(changes_);
  return out;
}

}  // namespace plat
