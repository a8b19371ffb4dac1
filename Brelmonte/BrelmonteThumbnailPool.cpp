// Thumbnails made ahead of the render thread by several workers.
#include "Brelmonte/BrelmonteThumbnailPool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "Brelmonte/BrelmonteFileData.h"
#include "QonG/QonGDevelopParam.h"
#include "platform/ThreadPriority.h"
#include "platform/WorkingSet.h"

namespace {
// Makes images of frames in worker threads before they are asked for. Plan copies the records and
// queues their ids by priority; a worker takes an id, makes the image on the copy with the pool's
// mutex released, and stores it in the frame's entry. Lend hands it to a record if the settings
// still match. An entry's stage becomes 1 after the thumbnail and 2 after the developed rendering.
// Entries, queues and counters are shared under the one mutex, and an entry marked as running is
// not erased, so its worker can keep a reference while unlocked.
QonGDevelopParam* Settings(const QonZObjRef& ref) { return static_cast<QonGDevelopParam*>(ref.object); }

// Equal but for the lowest three bits of the comparison (differences that
// do not change the picture).
bool Equal(const QonGDevelopParam* a, const QonGDevelopParam* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return (a->Compare(*b) & ~7u) == 0;
}
}  // namespace

// Counts the processors this process may run on, which can be fewer than the machine has; a failed
// query counts as one.
int32_t BrelmonteThumbnailPool::UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

BrelmonteThumbnailPool::BrelmonteThumbnailPool(int32_t workers, Make make, Copy copy, Reduce reduce)
    : make_(std::move(make)), copy_(std::move(copy)), reduce_(std::move(reduce)) {
  // The threads start in the constructor's body, when the members they use have been built. A
  // count of 0 or less still gives one worker.
  for (int32_t i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { Work(); });
}

BrelmonteThumbnailPool::~BrelmonteThumbnailPool() { Stop(); }

void BrelmonteThumbnailPool::Stop() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Set under the mutex, so a worker about to wait cannot miss it. Work under way is not
    // interrupted; the join waits for it. A second call finds no threads left and does nothing
    // more.
    stop_ = true;
    thumbnails_.clear();
    developed_.clear();
    reductions_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void BrelmonteThumbnailPool::Plan(const std::vector<BrelmonteFileData*>& records, const std::vector<int32_t>& screen,
                                  size_t developed) {
  developed = std::min(developed, kMostDeveloped);
  std::vector<BrelmonteFileData*> wanted(records.begin(),
                                         records.begin() + long(std::min(records.size(), kMostKept)));
  // Copies of the frames not known yet, made outside the lock.
  std::vector<BrelmonteFileData*> fresh;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (stop_) return;
    for (BrelmonteFileData* r : wanted)
      if (r != nullptr && entries_.count(r->RecordId) == 0) fresh.push_back(r);
  }
  std::map<int32_t, Entry> made;
  for (BrelmonteFileData* r : fresh) {
    Entry e;
    e.copy.reset(copy_(r));
    if (!e.copy) continue;
    made.emplace(r->RecordId, std::move(e));
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    // An entry that appeared while the lock was released stays, since emplace does not replace it;
    // the new copy is then dropped.
    for (auto& [id, e] : made) entries_.emplace(id, std::move(e));
    std::set<int32_t> named;
    thumbnails_.clear();
    developed_.clear();
    reductions_.clear();
    screenWaiting_.clear();
    holdUntil_ = std::chrono::steady_clock::now() + kScreenHold;
    for (const int32_t id : screen) {
      auto it = entries_.find(id);
      if (it != entries_.end() && it->second.stage < 1) screenWaiting_.insert(id);
    }
    for (size_t k = 0; k < wanted.size(); ++k) {
      BrelmonteFileData* r = wanted[k];
      if (r == nullptr || !named.insert(r->RecordId).second) continue;
      auto it = entries_.find(r->RecordId);
      if (it == entries_.end()) continue;
      it->second.near = k < developed;
      // The running mark is level + 1, so 1 stands for a thumbnail and 4 for a developed rendering
      // (level 3). Work already under way is not queued a second time.
      if (it->second.stage < 1 && it->second.running != 1) thumbnails_.push_back(r->RecordId);
      if (k < developed && it->second.stage < 2 && it->second.running != 4) developed_.push_back(r->RecordId);
      if (k >= developed) DropRenderings(r->RecordId, &it->second);
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (named.count(it->first) == 0 && it->second.running == 0)
        it = entries_.erase(it);
      else
        ++it;
    }
  }
  wake_.notify_all();
}

// Call with the mutex held. Falling back to stage 1 lets a later Plan queue the developed
// rendering again when the frame comes near. A thumbnail still held in slot 3 is queued for
// reduction.
void BrelmonteThumbnailPool::DropRenderings(int32_t id, Entry* e) {
  if (e->developed.object) {
    e->developed.SetLocked(nullptr);
    if (e->stage >= 2) e->stage = 1;
  }
  // The copy's image caches hold what the entry holds (a worker's copy is
  // left alone).
  if (e->running != 0) return;
  if (e->thumb3.object)
    e->copy->ImageCache3.Assign(e->thumb3);
  else
    e->copy->ImageCache3.SetLocked(nullptr);
  if (e->thumb3.object && reduce_) reductions_.push_back(id);
}

bool BrelmonteThumbnailPool::SameSettings(const Entry& e, BrelmonteFileData* item) const {
  const QonGDevelopParam* now = item->GetDevelopParam();
  // Accepts the settings the making began with or those it ended with, since making can add
  // automatic results. The null test on resolved matters: Equal takes two nulls as equal, so a
  // record without settings would otherwise match an entry that has no result.
  return Equal(now, Settings(e.planned)) || (e.resolved.object != nullptr && Equal(now, Settings(e.resolved)));
}

void BrelmonteThumbnailPool::Unplan(std::deque<int32_t>* order, int32_t id) {
  order->erase(std::remove(order->begin(), order->end(), id), order->end());
}

bool BrelmonteThumbnailPool::Lend(BrelmonteFileData* item, int32_t level) {
  if (item == nullptr || (level != 0 && level != 3)) return false;
  const int32_t stage = level == 0 ? 1 : 2;
  std::lock_guard<std::mutex> g(mutex_);
  {
    auto it = entries_.find(item->RecordId);
    if (it == entries_.end()) return false;
    Entry& e = it->second;
    if (e.asRead.object) item->TakeParamsAsRead(e.asRead, e.asReadMismatch);
    if (e.stage < stage) {
      // The caller goes away without an image, so its order is withdrawn to keep a worker from
      // starting on the same frame. A making already under way is not affected.
      Unplan(stage == 1 ? &thumbnails_ : &developed_, item->RecordId);
      return false;
    }
    const QonZObjRef& best3 = e.developed.object ? e.developed : e.thumb3;
    if ((!e.thumb0.object && !best3.object) || !SameSettings(e, item)) return false;
    // Automatic results the worker found while making the images come with
    // them, as a worker's copy brings them back, so the frame stores them.
    const QonGDevelopParam* made = Settings(e.resolved);
    const QonGDevelopParam* now = item->GetDevelopParam();
    if (made != nullptr && now != nullptr && (now->Compare(*made) & ~7u) == QON_DP_DIFF_AUTO_ONLY)
      item->SetDevelopParam(made);
    item->ImageCache0.Assign(e.thumb0);
    item->ImageCache3.Assign(best3);
    return true;
  }
}

void BrelmonteThumbnailPool::Shown(int32_t recordId) {
  std::lock_guard<std::mutex> g(mutex_);
  if (screenWaiting_.erase(recordId) != 0 && screenWaiting_.empty()) wake_.notify_all();
}

void BrelmonteThumbnailPool::Clear() {
  std::unique_lock<std::mutex> g(mutex_);
  thumbnails_.clear();
  developed_.clear();
  reductions_.clear();
  screenWaiting_.clear();
  // The queues are emptied first, or the workers would go on taking orders and the count might not
  // reach 0. Entries can go once no worker refers to them.
  done_.wait(g, [this] { return running_ == 0; });
  entries_.clear();
}

int32_t BrelmonteThumbnailPool::MadeCount() {
  std::lock_guard<std::mutex> g(mutex_);
  int32_t n = 0;
  for (const auto& [id, e] : entries_) n += e.stage >= 1 ? 1 : 0;
  return n;
}

int32_t BrelmonteThumbnailPool::WaitingCount() {
  std::lock_guard<std::mutex> g(mutex_);
  return int32_t(thumbnails_.size() + developed_.size() + reductions_.size()) + running_;
}

bool BrelmonteThumbnailPool::HeldForScreen() const {
  if (screenWaiting_.empty() || std::chrono::steady_clock::now() >= holdUntil_) return false;
  // Holds back work that is not a thumbnail for the screen. If the first thumbnail queued is one
  // the screen waits for, work goes on; if developed renderings alone are queued, they wait. With
  // nothing but reductions next is -1 and there is no hold.
  const int32_t next = !thumbnails_.empty() ? thumbnails_.front() : !developed_.empty() ? developed_.front() : -1;
  return next >= 0 && (thumbnails_.empty() || screenWaiting_.count(next) == 0);
}

void BrelmonteThumbnailPool::Work() {
  // Below the user-interface and render threads, which show what is made.
  plat::SetCurrentThreadPriority(plat::kPriorityLowest);
  std::unique_lock<std::mutex> g(mutex_);
  for (;;) {
    // The last worker to find nothing to do hands the memory the makings
    // freed back to the system: developing leaves tens of megabytes freed
    // in each worker thread's heap, resident until then.
    if (!stop_ && thumbnails_.empty() && developed_.empty() && reductions_.empty() && running_ == 0 && !trimmed_) {
      // Set before unlocking, so another idle worker does not trim as well; the next work clears
      // it.
      trimmed_ = true;
      g.unlock();
      plat::ReturnFreeHeapMemory();
      g.lock();
      continue;
    }
    wake_.wait(g, [this] { return stop_ || !thumbnails_.empty() || !developed_.empty() || !reductions_.empty(); });
    trimmed_ = false;
    if (stop_) return;
    if (HeldForScreen()) {
      wake_.wait_until(g, holdUntil_, [this] { return stop_ || !HeldForScreen(); });
      continue;
    }
    if (thumbnails_.empty() && developed_.empty()) {
      ReduceNext(g);
      continue;
    }
    const bool thumbnail = !thumbnails_.empty();
    std::deque<int32_t>& order = thumbnail ? thumbnails_ : developed_;
    const int32_t id = order.front(), level = thumbnail ? 0 : 3;
    order.pop_front();
    auto it = entries_.find(id);
    // An order can be out of date by now: its entry gone, in another worker's hands or already
    // made.
    if (it == entries_.end() || it->second.running != 0 || it->second.stage >= (thumbnail ? 1 : 2)) continue;
    Entry& e = it->second;
    e.running = level + 1;
    ++running_;
    BrelmonteFileData* copy = e.copy.get();
    const bool near = e.near;
    g.unlock();
    std::unique_lock<std::mutex> frame(FrameLock(id), std::try_to_lock);
    if (!frame.owns_lock()) {
      // Another thread is making this frame: it stays unmade here.
      g.lock();
      --running_;
      e.running = 0;
      done_.notify_all();
      continue;
    }
    // The developed rendering follows the thumbnail of a ready frame only.
    QonZObjRef planned;
    // Taken before the making, which may change the copy's settings; resolved records them
    // afterwards.
    if (thumbnail)
      if (QonGDevelopParam* s = copy->GetDevelopParam()) planned.SetLocked(s->Dup());
    const bool wanted = thumbnail || copy->IsReady();
    if (wanted) make_(copy, level);
    QonZObjRef c0(copy->ImageCache0), c3(copy->ImageCache3), settings, asRead;
    // A frame far from the view keeps a thumbnail-sized copy of what its
    // cache file gave, not the rendering.
    QonZObjRef small;
    if (thumbnail && !near && c3.object && reduce_ && reduce_(c3, &small)) {
      copy->ImageCache0.Assign(small);
      copy->ImageCache3.SetLocked(nullptr);
      c0.Assign(small);
      c3.SetLocked(nullptr);
    }
    if (QonGDevelopParam* s = copy->GetDevelopParam()) settings.SetLocked(s->Dup());
    if (copy->HasParamsAsRead()) asRead.Assign(copy->DevelopParam);
    const uint8_t mismatch = copy->CameraMismatch;
    // Released before the pool's mutex is taken again, so a worker does not hold both locks at
    // once.
    frame.unlock();
    g.lock();
    --running_;
    // The entry outlives its running state (Plan and Clear keep it).
    e.running = 0;
    // A developed order reaches stage 2 even if the frame was not ready and nothing was made, so
    // later plans do not repeat it; Lend then offers thumb3 instead.
    e.stage = thumbnail ? std::max(e.stage, 1) : 2;
    if (planned.object) e.planned.Assign(planned);
    e.resolved.Assign(settings);
    e.asRead.Assign(asRead);
    e.asReadMismatch = mismatch;
    if (thumbnail) {
      e.thumb0.Assign(c0);
      e.thumb3.Assign(c3);
    } else if (wanted && c3.object != nullptr && c3.object != e.thumb3.object) {
      e.developed.Assign(c3);
    }
    done_.notify_all();
  }
}

// Enter with the mutex held and reductions_ not empty; it is held again on return. The extra
// reference in full keeps the picture alive while the lock is released, and was serves just to
// tell afterwards whether the entry still holds the same one.
void BrelmonteThumbnailPool::ReduceNext(std::unique_lock<std::mutex>& g) {
  const int32_t id = reductions_.front();
  reductions_.pop_front();
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.running != 0 || it->second.near || !it->second.thumb3.object) return;
  Entry& e = it->second;
  e.running = kReducing;
  ++running_;
  QonZObjRef full(e.thumb3), small;
  const void* was = full.object;
  g.unlock();
  const bool made = reduce_(full, &small);
  full.SetLocked(nullptr);
  g.lock();
  --running_;
  e.running = 0;
  // Unless the frame came near again meanwhile, or another picture came.
  if (made && !e.near && e.thumb3.object != nullptr && e.thumb3.object == was) {
    e.thumb0.Assign(small);
    e.thumb3.SetLocked(nullptr);
    e.copy->ImageCache0.Assign(small);
    e.copy->ImageCache3.SetLocked(nullptr);
  }
  done_.notify_all();
}
