// Watches on folders through the kernel's inotify, in place of the kernel's
// change notifications, and a watch on the mount table in place of drive
// change messages.
//
// A FolderWatch is a WaitObject: a watch thread waits on it beside its stop
// event (WaitForAny) and re-arms it after its quiet time. There is no
// recursive watch on this system, so a subtree watch is the set of folders
// the owner lists (the listed and expanded folders of a tree), changed as
// they change. What a watch does not do: it never reads a folder's listing,
// and it does not follow a folder that was renamed away (that counts as the
// folder removed).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WaitObjects.h"

namespace plat {

// What a watch reports (bit values of the kernel's notification filter).
enum FolderChangeFilter : uint32_t {
  kChangeFileNames = 0x1,    // files created, deleted, renamed in or out
  kChangeFolderNames = 0x2,  // the same for folders
  kChangeAttributes = 0x4,   // attributes (mode, owner, times) changed
  kChangeSizes = 0x8,        // contents written
  kChangeAll = 0xF,
};

struct FolderChange {
  enum Kind : uint8_t {
    Added,          // created in, or renamed into, the folder
    Removed,        // deleted from it
    RenamedOut,     // renamed away (name is the old name)
    RenamedIn,      // renamed into it from elsewhere or from another name
    Written,        // contents changed
    Attributes,     // attributes changed
    FolderRemoved,  // the watched folder itself is gone: the watch has ended
    Overflow,       // the kernel's queue overflowed: anything may have changed
    Notice,         // a change the program reported itself (NotifyFolderChanged)
  };
  Kind kind;
  bool isFolder;       // the entry named is a folder
  std::string folder;  // the watched folder it happened in
  std::string name;    // the entry's name in it; empty for the folder itself
};

class FolderWatch : public WaitObject {
public:
  FolderWatch();
  ~FolderWatch() override;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts watching folder for the changes of filter. False (and closed)
  // when it is not a folder that can be watched.
  bool Open(const std::string& folder, uint32_t filter);
  // Ends the watch. Only once no thread waits on it any more.
  void Close();
  bool IsOpen() const;
  const std::string& Folder() const { return root_; }
  // The watched folder was removed (or renamed away or unmounted): that was
  // reported once, and the watch stays quiet from then on.
  bool Ended() const;

  // The subtree: folders watched beside the root with the same filter. A
  // folder that is deleted or renamed leaves the set by itself.
  bool AddFolder(const std::string& folder);
  void RemoveFolder(const std::string& folder);
  // Makes the set these folders (plus the root), adding and removing watches.
  void SetFolders(const std::vector<std::string>& folders);
  std::vector<std::string> Folders() const;

  // After the notice of a satisfied wait: forgets what that wait reported
  // and drains the kernel's queue. Changes that came after the wait (during
  // the owner's quiet time) keep the watch signalled, so the next wait
  // reports them at once. False once the watch has ended or is closed.
  bool Rearm();
  // What the satisfied waits since the last Rearm reported.
  std::vector<FolderChange> TakeChanges();

  int WaitDescriptor() const override { return epoll_; }
  bool WaitSatisfied() override;

private:
  friend void NotifyFolderChanged(const std::string&, const std::string&);
  void DrainLocked();
  void ParseLocked(const char* data, size_t size);
  void PushLocked(FolderChange change);
  void SignalLocked();
  bool AddLocked(const std::string& folder);
  void EndLocked();

  mutable std::mutex mutex_;
  int inotify_ = -1;
  int notice_ = -1;  // eventfd: changes waiting for the next wait
  int epoll_ = -1;   // the descriptor waited on: inotify_ and notice_
  uint32_t filter_ = 0;
  std::string root_;
  int rootWatch_ = -1;
  bool ended_ = false;
  std::map<int, std::string> watches_;  // watch descriptor to folder
  std::vector<FolderChange> pending_;   // not yet reported by a wait
  std::vector<FolderChange> reported_;  // reported since the last Rearm
};

// The in-process change notice: a change the program made itself to the
// entry name in folder (empty name: to the folder) signals every open watch
// that watches that folder, or the folder itself when one watches its parent.
void NotifyFolderChanged(const std::string& folder, const std::string& name = "");

struct MountChange {
  bool mounted;  // true: a file system came at the mount point; false: it went
  std::string mountPoint;
};

// Watches /proc/self/mountinfo: the kernel flags it (poll with POLLPRI) when
// file systems are mounted or unmounted, in place of device change messages.
class MountWatch : public WaitObject {
public:
  MountWatch();
  ~MountWatch() override;
  MountWatch(const MountWatch&) = delete;
  MountWatch& operator=(const MountWatch&) = delete;

  bool Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The mount points as last read, sorted.
  const std::vector<std::string>& MountPoints() const { return mounts_; }
  // What changed between the last two readings (a satisfied wait reads).
  std::vector<MountChange> TakeChanges();

  int WaitDescriptor() const override { return fd_; }
  short WaitEvents() const override;
  void WaitReady(short revents) override;
  bool WaitPending() const override { return flagged_; }
  bool WaitSatisfied() override;

private:
  bool Read(std::vector<std::string>* mounts);
  int fd_ = -1;
  bool flagged_ = false;
  std::vector<std::string> mounts_;
  std::vector<MountChange> changes_;
};

// The mount points listed in a mountinfo text (the fifth field of each line,
// octal escapes decoded), sorted and without repeats.
std::vector<std::string> ParseMountPoints(const std::string& mountinfo);

}  // namespace plat
