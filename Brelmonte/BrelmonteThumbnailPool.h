// Thumbnails made ahead of the render thread. Several workers (WorkersFor
// the processors the process may run on, of low priority) make the
// images of copies of the frames in the order they were planned: the
// visible cells first, then the rest of the folder from there on. The
// images are kept until the render thread lends them to its item of the
// same frame, so that the item only builds its layer. A worker with
// nothing to do sleeps on its condition.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"

class BrelmonteFileData;

class BrelmonteThumbnailPool {
public:
  // Makes the images of a copy (its image caches) at a render level (0 the
  // thumbnail, 3 the developed rendering), on a worker thread.
  using Make = std::function<void(BrelmonteFileData* copy, int32_t level)>;
  // Copies a frame for a worker (on the caller's thread).
  using Copy = std::function<BrelmonteFileData*(BrelmonteFileData* record)>;
  // A thumbnail-sized copy of a picture into smaller (false: none made), on
  // a worker thread.
  using Reduce = std::function<bool(const QonZObjRef& picture, QonZObjRef* smaller)>;

  // Without reduce, frames far from the view keep their pictures as made.
  BrelmonteThumbnailPool(int32_t workers, Make make, Copy copy, Reduce reduce = {});
  ~BrelmonteThumbnailPool();
  BrelmonteThumbnailPool(const BrelmonteThumbnailPool&) = delete;
  BrelmonteThumbnailPool& operator=(const BrelmonteThumbnailPool&) = delete;

  // The processors the process may run on (its affinity), at least 1.
  static int32_t UsableProcessors();
  // Workers for that many processors: one is left to the user-interface
  // and render threads, and more than kMostWorkers only contend for memory
  // with the threads that show the pictures.
  static int32_t WorkersFor(int32_t processors) { return std::clamp(processors - 1, 1, kMostWorkers); }
  static constexpr int32_t kMostWorkers = 8;

  // The frames in the order they are wanted, nearest the view first: the
  // thumbnails of all of them first, then the developed renderings of the
  // ready ones among the first kMostDeveloped. Frames not planned before
  // are copied; frames not named any more are dropped (with their images)
  // once no worker is on them. At most kMostKept frames are planned.
  // Beyond the first `developed`, a frame keeps no rendering: neither the
  // developed one nor the one its cache file gave as its thumbnail (as
  // large), which is replaced by a reduced copy of thumbnail size (the
  // picture the cell shows until the frame comes near again), so that a
  // grid of many small cells keeps thumbnails and not renderings ahead.
  // The frames of `screen` are empty cells on screen: until each of them
  // whose thumbnail is not made yet has been shown (Shown), for at most
  // kScreenHold, the workers make nothing else, so that showing them does
  // not contend with the rest of the folder.
  void Plan(const std::vector<BrelmonteFileData*>& records, const std::vector<int32_t>& screen = {},
            size_t developed = kMostDeveloped);
  static constexpr std::chrono::milliseconds kScreenHold{1500};
  // An item that has not read its develop set takes the one the frame's
  // copy read, unchanged (the same file). The images made for the item's
  // frame at the item's level, when its develop settings are the ones they
  // were made with, go into the item's image caches (true). A frame still waiting for that level is taken off
  // the plan at it; a frame being made is not waited for (a worker of low
  // priority on a busy machine would hold up what is on screen): the
  // caller makes it too.
  bool Lend(BrelmonteFileData* item, int32_t level);
  // The render thread's item of the frame has been shown (or given up).
  void Shown(int32_t recordId);
  // A frame's copy shares its file's develop manager with the frame itself.
  // The chain makes a second reader wait by itself, but setting a frame's
  // parameters, building its chain and reading it are separate steps on
  // that shared manager, and two threads making one frame's images would
  // do the work twice: whoever makes a frame's images holds the frame's
  // lock. Workers only try it (a frame another thread is making is left to
  // that thread); the render and user-interface threads wait for a worker's
  // making, and a worker never waits for them.
  std::mutex& FrameLock(int32_t recordId) { return frameLocks_[uint32_t(recordId) % kFrameLocks]; }
  static constexpr uint32_t kFrameLocks = 256;
  // Forgets every plan and image, after the running work has ended.
  void Clear();
  // Ends the workers once their running work has ended (the destructor
  // does it too); what was made stays for Lend.
  void Stop();
  // Frames whose thumbnail was tried, and the work still to do.
  int32_t MadeCount();
  int32_t WaitingCount();

  // What the pool holds at most: the thumbnails of kMostKept frames near
  // the view (a 160-pixel picture each, and the developed one of a frame
  // whose cache file gave it), the developed renderings (320 pixels and
  // more) of kMostDeveloped of them. No frame's develop chain is kept.
  static constexpr size_t kMostKept = 300;
  static constexpr size_t kMostDeveloped = 100;
  // The frames planned for a screen of that many cells: the screen and the
  // two after and before it in thumbnails, the screen and the next one in
  // developed renderings, within the limits above (a folder's worth of
  // background work is never done ahead of the photographer).
  static size_t KeptFor(int32_t visible) { return std::clamp<size_t>(size_t(std::max(visible, 25)) * 3, 75, kMostKept); }
  static size_t DevelopedFor(int32_t visible) {
    return std::clamp<size_t>(size_t(std::max(visible, 25)) * 2, 50, kMostDeveloped);
  }

private:
  struct Entry {
    std::unique_ptr<BrelmonteFileData> copy;
    QonZObjRef planned;   // the develop settings when the copy was made
    QonZObjRef resolved;  // and after the last making
    int32_t stage = 0;    // 1 thumbnail tried, 2 developed rendering tried
    int32_t running = 0;  // the level + 1 a worker is on, 0 none
    QonZObjRef thumb0, thumb3, developed;
    bool near = false;  // among the first `developed` of the last plan
    // The copy's develop set as it read it from the file (none once it
    // changed it), handed to the render thread's item with the images.
    QonZObjRef asRead;
    uint8_t asReadMismatch = 0;
  };
  void Work();
  // Under the lock, for a frame that is not near: its rendering goes, the
  // one its cache file gave reduced by a worker.
  void DropRenderings(int32_t id, Entry* e);
  // Under the lock (released while it works): the next planned reduction.
  void ReduceNext(std::unique_lock<std::mutex>& g);
  static constexpr int32_t kReducing = 6;  // Entry::running of a reduction
  bool SameSettings(const Entry& e, BrelmonteFileData* item) const;
  void Unplan(std::deque<int32_t>* order, int32_t id);

  Make make_;
  Copy copy_;
  Reduce reduce_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::map<int32_t, Entry> entries_;
  std::array<std::mutex, kFrameLocks> frameLocks_;
  std::deque<int32_t> thumbnails_, developed_, reductions_;
  int32_t running_ = 0;
  bool stop_ = false;
  bool trimmed_ = true;  // the freed memory was handed back since the last work
  // Frames on screen whose thumbnail has not been shown yet, and until
  // when the rest waits for them.
  std::set<int32_t> screenWaiting_;
  std::chrono::steady_clock::time_point holdUntil_;
  // Under the lock: the next work is held back for the screen.
  bool HeldForScreen() const;
  std::vector<std::thread> threads_;
};
