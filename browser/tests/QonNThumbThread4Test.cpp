// The thumbnail worker's queue and work loop against a fake build: queue
// order, withdrawal, requeue, interrupt, stop while busy, the mouse pause
// and the notifications posted to the owner.
#include "browser/QonNThumbThread4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/tests/BrowserTestWorkers.h"
#include "browser/tests/ThumbTestFiles.h"
#include "platform/WaitObjects.h"
#include "platform/tests/RequiredTool.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

namespace {

using qon_test::FakeOwnerWindow;
using Clock = std::chrono::steady_clock;

// A worker whose build either ends at once with a "thumbnail" or, for a
// record named in `block`, waits for `release` while testing CheckBreak.
class FakeThumbWorker : public QonNThumbThread4 {
public:
  ~FakeThumbWorker() override { EndThread(); }

  std::string block;
  bool checkBreaks = true;  // false: the blocked build ignores breaks
  int32_t steps = 0;         // break tests of an unblocked build
  bool registerForeground = false;
  plat::Event started{true, false};
  plat::Event release{true, false};

  using QonNThumbThread4::WorkerLock;

  std::vector<std::string> Built() {
    std::lock_guard<std::mutex> g(mutex_);
    return built_;
  }

protected:
  int ProcessRequest(QonNFileData* record) override {
    // A record naming a real file is built from it.
    if (!record->path.empty() && record->path[0] == '/') return QonNThumbThread4::ProcessRequest(record);
    {
      QonZSpinLockGuard w(WorkerLock());
      if (record->state != kQonNStatePending) return 0;
      record->state = kQonNStateRunning;
    }
    {
      std::lock_guard<std::mutex> g(mutex_);
      built_.push_back(record->path);
    }
    const uint32_t self = plat::CurrentThreadId();
    if (registerForeground && GetForegroundThread() == 0) SetForegroundThread(self);
    struct Unregister {
      uint32_t self;
      ~Unregister() {
        if (QonNThreadBase::GetForegroundThread() == self) QonNThreadBase::SetForegroundThread(0);
      }
    } unregister{self};
    for (int32_t i = 0; i < steps; ++i) {
      ReportProgress(i, steps);
      if (CheckBreak()) {
        FinishWithoutThumbnail(record);
        return 0;
      }
    }
    if (record->path == block) {
      started.Set();
      while (!release.Wait(checkBreaks ? 1 : -1)) {
        if (checkBreaks && CheckBreak()) {
          FinishWithoutThumbnail(record);
          return 0;
        }
      }
    }
    {
      QonZSpinLockGuard w(WorkerLock());
      if (record->state == kQonNStateWithdrawPending)
        record->state = kQonNStateWithdrawn;
      else if (record->state != kQonNStateRequeuePending)
        record->state = kQonNStateDone;
      record->resultKind = record->requestedKind;
    }
    Notify(kQonNNotifyDone, plat::LParam(reinterpret_cast<intptr_t>(record)));
    RemoveCurrentFromQueue();
    return 1;
  }

private:
  std::mutex mutex_;
  std::vector<std::string> built_;
};

std::unique_ptr<QonNFileData> Record(const std::string& name, int32_t priority, int32_t order, int32_t index) {
  auto r = std::make_unique<QonNFileData>();
  r->name = name;
  r->path = name;
  r->priority = priority;
  r->orderValue = order;
  r->listIndex = index;
  r->state = kQonNStatePending;
  return r;
}

std::vector<std::string> Names(const std::vector<QonNFileData*>& q) {
  std::vector<std::string> out;
  for (const QonNFileData* r : q) out.push_back(r->name);
  return out;
}

// (code, record name or number) as the owner got them.
std::vector<std::pair<uint32_t, std::string>> Codes(const FakeOwnerWindow& owner) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const auto& [code, l] : owner.got) {
    if (code == kQonNNotifyDone || code == kQonNNotifyNoThumbnail)
      out.emplace_back(code, reinterpret_cast<QonNFileData*>(l)->name);
    else
      out.emplace_back(code, std::to_string(l));
  }
  return out;
}

// Records of priority 2 with those names, queued in that order.
std::vector<std::unique_ptr<QonNFileData>> QueueRecords(QonNThumbThread4& w, const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<QonNFileData>> rs;
  for (const std::string& n : names) {
    rs.push_back(Record(n, 2, 0, int32_t(rs.size())));
    w.InsertRequest(rs.back().get());
  }
  return rs;
}

// Starts a pass over records "a", "b", ... whose first build blocks until
// the worker's release event; true once it runs.
bool StartBlockedPass(FakeThumbWorker& w, FakeOwnerWindow& owner, std::vector<std::unique_ptr<QonNFileData>>* rs,
                      int32_t n, bool checkBreaks = true) {
  w.SetOwner(owner.Handle());
  w.block = "a";
  w.checkBreaks = checkBreaks;
  for (int32_t i = 0; i < n; ++i) {
    rs->push_back(Record(std::string(1, char('a' + i)), 2, 0, i));
    w.InsertRequest(rs->back().get());
  }
  w.WakeUp();
  return w.started.Wait(2000);
}

TEST(QonNThumbThread4, QueueOrderTable) {
  struct Case {
    const char* what;
    const char* head;
    int32_t tieBreak;
    std::vector<std::pair<int32_t, int32_t>> inserts;  // (priority, order) of b, c, d
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"jpeg head keeps arrival order", "a.JPG", 1, {{2, 9}, {2, 5}, {2, 1}}, {"a.JPG", "b", "c", "d"}},
      {"non-jpeg head sorts by order value", "a.tif", 1, {{2, 9}, {2, 5}, {2, 1}}, {"d", "c", "a.tif", "b"}},
      {"tie-break off keeps arrival order", "a.tif", 0, {{2, 9}, {2, 5}, {2, 1}}, {"a.tif", "b", "c", "d"}},
      {"higher priority goes first", "a.jpeg", 1, {{1, 0}, {3, 0}, {2, 8}}, {"c", "a.jpeg", "d", "b"}},
      {"the tie-break follows the head, not the newcomer", "a.jpeg", 1, {{1, 0}, {3, 0}, {2, 0}},
       {"c", "d", "a.jpeg", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonNThumbThread4 w;
    w.tieBreak.store(c.tieBreak);
    auto head = Record(c.head, 2, 7, 0);
    w.InsertRequest(head.get());
    std::vector<std::unique_ptr<QonNFileData>> rs;
    const char* names[] = {"b", "c", "d"};
    for (size_t i = 0; i < c.inserts.size(); ++i) {
      rs.push_back(Record(names[i], c.inserts[i].first, c.inserts[i].second, int32_t(i + 1)));
      w.InsertRequest(rs.back().get());
    }
    EXPECT_EQ(Names(w.QueuedRequests()), c.expected);
  }
}

TEST(QonNThumbThread4, NothingGoesBeforeARunningHeadAndRequeueMoves) {
  QonNThumbThread4 w;
  auto a = Record("a.tif", 1, 5, 0);
  auto b = Record("b", 1, 5, 1);
  w.InsertRequest(a.get());
  w.InsertRequest(b.get());
  a->state = kQonNStateRunning;
  auto c = Record("c", 9, 0, 2);
  w.InsertRequest(c.get());
  EXPECT_EQ(Names(w.QueuedRequests()), (std::vector<std::string>{"a.tif", "c", "b"}));

  // A queued record moves by its new priority; the running one is marked.
  b->priority = 20;
  w.RequeueRequest(b.get(), true);
  EXPECT_EQ(Names(w.QueuedRequests()), (std::vector<std::string>{"a.tif", "b", "c"}));
  w.RequeueRequest(a.get(), true);
  EXPECT_EQ(a->state, kQonNStateRequeuePending);
  auto stranger = Record("x", 2, 0, 9);
  w.RequeueRequest(stranger.get(), true);
  EXPECT_EQ(w.QueuedRequests().size(), 3u);
  EXPECT_EQ(stranger->state, kQonNStatePending);
}

TEST(QonNThumbThread4, WithdrawQueuedRecords) {
  QonNThumbThread4 w;
  auto rs = QueueRecords(w, {"a", "b", "c"});
  QonNFileData* b = rs[1].get();
  QonNFileData* c = rs[2].get();
  EXPECT_TRUE(w.WithdrawRequest(b));
  EXPECT_EQ(b->state, kQonNStateNone);
  c->state = kQonNStateFailed;
  EXPECT_FALSE(w.WithdrawRequest(c));
  EXPECT_EQ(c->state, kQonNStateWithdrawPending);
  EXPECT_FALSE(w.WithdrawRequest(b));  // no longer queued
  EXPECT_EQ(b->state, kQonNStateNone);
  EXPECT_EQ(Names(w.QueuedRequests()), (std::vector<std::string>{"a", "c"}));
}

TEST(QonNThumbThread4, PassBuildsInOrderDropsPriorityZeroAndPostsCodes) {
  FakeOwnerWindow owner;
  FakeThumbWorker w;
  w.SetOwner(owner.Handle());
  auto rs = QueueRecords(w, {"a.jpg", "z.jpg", "b.jpg"});
  QonNFileData* a = rs[0].get();
  QonNFileData* z = rs[1].get();
  z->priority = 0;
  w.WakeUp();
  ASSERT_TRUE(owner.Wait(3, 2000));
  EXPECT_EQ(w.Built(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(Codes(owner), (std::vector<std::pair<uint32_t, std::string>>{{1, "a.jpg"}, {1, "b.jpg"}, {12, "0"}}));
  EXPECT_EQ(a->state, kQonNStateDone);
  EXPECT_EQ(z->state, kQonNStatePending);
  EXPECT_TRUE(w.QueuedRequests().empty());
  EXPECT_EQ(QonNThumbThread4::RunningLoops(), 0);
}

TEST(QonNThumbThread4, BaseBuildFailsWithCodeTwo) {
  FakeOwnerWindow owner;
  QonNThumbThread4 w;
  w.SetOwner(owner.Handle());
  auto rs = QueueRecords(w, {"a.jpg"});
  const QonNFileData* a = rs[0].get();
  w.WakeUp();
  ASSERT_TRUE(owner.Wait(2, 2000));
  EXPECT_EQ(Codes(owner), (std::vector<std::pair<uint32_t, std::string>>{{2, "a.jpg"}, {12, "0"}}));
  EXPECT_EQ(a->state, kQonNStateFailed);
}

TEST(QonNThumbThread4, WithdrawingTheRunningRecordEndsItWithdrawn) {
  FakeOwnerWindow owner;
  FakeThumbWorker w;
  std::vector<std::unique_ptr<QonNFileData>> rs;
  ASSERT_TRUE(StartBlockedPass(w, owner, &rs, 2));
  QonNFileData* a = rs[0].get();
  EXPECT_FALSE(w.WithdrawRequest(a));
  // The build notices the withdrawal at its next break test.
  ASSERT_TRUE(owner.Wait(3, 2000));
  EXPECT_EQ(Codes(owner), (std::vector<std::pair<uint32_t, std::string>>{{2, "a"}, {1, "b"}, {12, "0"}}));
  EXPECT_EQ(a->state, kQonNStateWithdrawn);
}

TEST(QonNThumbThread4, WithdrawnWhileRunningAndBuiltPostsCodeOne) {
  FakeOwnerWindow owner;
  FakeThumbWorker w;
  std::vector<std::unique_ptr<QonNFileData>> rs;
  ASSERT_TRUE(StartBlockedPass(w, owner, &rs, 1, false));
  QonNFileData* a = rs[0].get();
  EXPECT_FALSE(w.WithdrawRequest(a, false, true));
  {
    // The worker's events are no ordering a race detector sees: read under
    // the worker lock.
    QonZSpinLockGuard lock(w.WorkerLock());
    EXPECT_EQ(a->state, kQonNStateWithdrawPending);
  }
  w.release.Set();
  ASSERT_TRUE(owner.Wait(2, 2000));
  EXPECT_EQ(a->state, kQonNStateWithdrawn);
  EXPECT_EQ(Codes(owner), (std::vector<std::pair<uint32_t, std::string>>{{1, "a"}, {12, "0"}}));
}

TEST(QonNThumbThread4, InterruptEmptiesTheQueueAndPostsTwelve) {
  FakeOwnerWindow owner;
  FakeThumbWorker w;
  std::vector<std::unique_ptr<QonNFileData>> rs;
  ASSERT_TRUE(StartBlockedPass(w, owner, &rs, 4));
  w.SetFlush(true);
  w.SetBreak(true);
  EXPECT_TRUE(w.WaitForIdle(true));
  owner.Wait(2, 2000);
  EXPECT_EQ(Codes(owner), (std::vector<std::pair<uint32_t, std::string>>{{2, "a"}, {12, "0"}}));
  EXPECT_EQ(rs[0]->state, kQonNStateBrokenOff);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(rs[size_t(i)]->state, kQonNStatePending);
  EXPECT_TRUE(w.QueuedRequests().empty());
  EXPECT_EQ(w.Built(), (std::vector<std::string>{"a"}));

  // WakeUp clears the flush: the owner's requeued record is built.
  w.InsertRequest(rs[1].get());
  w.WakeUp();
  ASSERT_TRUE(owner.Wait(4, 2000));
  EXPECT_EQ(rs[1]->state, kQonNStateDone);
}

TEST(QonNThumbThread4, StopWhileBusyEndsPromptly) {
  FakeOwnerWindow owner;
  auto w = std::make_unique<FakeThumbWorker>();
  std::vector<std::unique_ptr<QonNFileData>> rs;
  ASSERT_TRUE(StartBlockedPass(*w, owner, &rs, 2));
  const QonNFileData* a = rs[0].get();
  const QonNFileData* b = rs[1].get();
  const auto t0 = Clock::now();
  w->Stop();
  w->WaitForEnd();
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(a->state, kQonNStateBrokenOff);
  EXPECT_EQ(b->state, kQonNStatePending);
  w.reset();
  owner.Pump();
  EXPECT_EQ(owner.Count(12), 1u);
}

TEST(QonNThumbThread4, HeldMouseButtonCostsEachBreakTest) {
  QonNThumbThread4 w;
  w.yieldTime.store(0);
  EXPECT_TRUE(w.CheckBreak()) << "not started: the break stands";
  w.WakeUp();  // starts the thread; its pass ends at once
  // Free, no test pauses: the fastest of three (a loaded machine may hold up
  // one now and then) is under the 10 ms a pause would take.
  auto free = Clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    EXPECT_FALSE(w.CheckBreak());
    free = std::min(free, Clock::now() - t0);
  }
  plat::SetKeyDown(plat::kVkLButton, true);
  const auto t1 = Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.CheckBreak());
  const auto held = Clock::now() - t1;
  plat::SetKeyDown(plat::kVkLButton, false);
  // Each test pauses twice (its own pause and the loop's), at least 10 ms.
  EXPECT_GE(held, std::chrono::milliseconds(30));
  EXPECT_LT(free, std::chrono::milliseconds(10));
  w.SetBreak(true);
  EXPECT_TRUE(w.CheckBreak());
  EXPECT_FALSE(w.MayContinue());
}

TEST(QonNThumbThread4, ProgressComesOnMultiplesOfFiveOnly) {
  FakeOwnerWindow owner;
  QonNThumbThread4 w;
  w.SetOwner(owner.Handle());
  for (int32_t line = 0; line <= 7; ++line) w.ReportProgress(line, 7);  // option off
  w.progress.store(1);
  for (int32_t line = 0; line <= 7; ++line) w.ReportProgress(line, 7);   // 0 14 28 42 57 71 85 100
  for (int32_t line = 0; line <= 40; ++line) w.ReportProgress(line, 40);  // 0 2 5 7 10 ...
  w.ReportProgress(40, 40);  // unchanged: nothing
  owner.Pump();
  std::vector<plat::LParam> got;
  for (const auto& [code, l] : owner.got) {
    EXPECT_EQ(code, kQonNNotifyProgress);
    got.push_back(l);
  }
  std::vector<plat::LParam> want = {85, 100, 0};
  for (int p = 5; p <= 100; p += 5) want.push_back(p);
  EXPECT_EQ(got, want);
}

TEST(QonNThumbThread4, ForegroundModeTwoYieldsWhileOtherLoopsRun) {
  QonNThumbThread4 w;
  w.foregroundMode.store(2);
  w.WakeUp();
  // No other loop runs: no wait.
  auto t0 = Clock::now();
  EXPECT_FALSE(w.YieldToOwner(150));
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(100));
  // Another thread registered as foreground: the wait is cut short by a
  // break, slice by slice.
  QonNThreadBase::SetForegroundThread(plat::CurrentThreadId() + 1);
  t0 = Clock::now();
  EXPECT_FALSE(w.YieldToOwner(150));
  const auto full = Clock::now() - t0;
  w.SetBreak(true);
  t0 = Clock::now();
  w.YieldToOwner(1000);
  const auto broken = Clock::now() - t0;
  QonNThreadBase::SetForegroundThread(0);
  EXPECT_GE(full, std::chrono::milliseconds(150));
  EXPECT_LT(broken, std::chrono::milliseconds(100));
}

TEST(QonNThumbThread4, ExtensionsAreKeptInLowerCase) {
  QonNThumbThread4 w;
  w.SetExtensions({"CR2", "Nef", "x3f"});
  EXPECT_EQ(w.GetExtensions(), (std::vector<std::string>{"cr2", "nef", "x3f"}));
}

// The owner inserts, withdraws, requeues and interrupts while two workers
// (foreground modes 1 and 2) build; every record ends in a final state and
// got the notification of that state.
// The owner inserts, withdraws, requeues, drops and interrupts 500 records
// while two workers (foreground modes 1 and 2) build them; every third
// record names one of the real files (when given) and is built from it.
// Every record ends done, failed, broken off, withdrawn or dropped, with
// the notification of that end.
void OwnerAgainstTwoWorkers(const std::vector<std::string>& realFiles) {
  FakeOwnerWindow owner;
  FakeThumbWorker workers[2];
  for (int k = 0; k < 2; ++k) {
    workers[k].SetOwner(owner.Handle());
    workers[k].foregroundMode.store(k + 1);
    workers[k].registerForeground = k == 0;
    workers[k].steps = 3;
    workers[k].yieldTime.store(1);
    workers[k].progress.store(1);
  }
  constexpr int kRecords = 500;
  std::vector<std::unique_ptr<QonNFileData>> rs;
  std::mt19937 rng(144);
  // After an interrupt the owner puts back what it still wants.
  auto requeueDropped = [&](int k) {
    std::vector<QonNFileData*> queued = workers[k].QueuedRequests();
    QonZSpinLockGuard lock(workers[k].WorkerLock());
    for (size_t j = size_t(k); j < rs.size(); j += 2) {
      QonNFileData* r = rs[j].get();
      if (std::find(queued.begin(), queued.end(), r) != queued.end()) continue;
      if (r->state == kQonNStateWithdrawPending) r->state = kQonNStateNone;
      if (r->priority != 0 && (r->state == kQonNStatePending || r->state == kQonNStateRequeuePending)) {
        r->state = kQonNStatePending;
        workers[k].InsertRequest(r, true);
      }
    }
  };
  for (int i = 0; i < kRecords; ++i) {
    const int k = i % 2;
    rs.push_back(Record("r" + std::to_string(i) + (i % 3 ? ".jpg" : ".tif"), 1 + int32_t(rng() % 3),
                        int32_t(rng() % 50), i));
    if (!realFiles.empty() && i % 3 == 1) {
      rs.back()->path = realFiles[size_t(i / 3) % realFiles.size()];
      rs.back()->requestedKind = int32_t(rng() % 3);
    }
    workers[k].InsertRequest(rs.back().get());
    workers[k].WakeUp();
    QonNFileData* other = rs[size_t(rng() % rs.size())].get();
    FakeThumbWorker& its = workers[other->listIndex % 2];
    switch (rng() % 12) {
      case 0:
        its.WithdrawRequest(other);
        break;
      case 1: {
        QonZSpinLockGuard lock(its.WorkerLock());
        other->priority = 1 + int32_t(rng() % 5);
        its.RequeueRequest(other, true, false);
        break;
      }
      case 2: {
        QonZSpinLockGuard lock(its.WorkerLock());
        other->priority = 0;
        break;
      }
      case 3:
        workers[k].SetFlush(true);
        workers[k].SetBreak(true);
        workers[k].WaitForIdle(true);
        requeueDropped(k);
        workers[k].WakeUp();
        break;
      default:
        break;
    }
    if (i % 25 == 0) owner.Pump();
  }
  for (int k = 0; k < 2; ++k) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      owner.Pump();
      workers[k].WaitForIdle(true);
      requeueDropped(k);
      if (workers[k].QueuedRequests().empty()) break;
      if (Clock::now() >= end) {
        std::string states;
        for (QonNFileData* q : workers[k].QueuedRequests())
          states += q->name + ":" + std::to_string(q->state) + "/" + std::to_string(q->priority) + " ";
        FAIL() << "worker " << k << " keeps " << states << " idle " << workers[k].WaitForIdle(false);
      }
      workers[k].WakeUp();
      owner.Wait(owner.got.size() + 1, 100);
    }
  }
  owner.Pump();
  std::map<const QonNFileData*, std::set<uint32_t>> codes;
  for (const auto& [code, l] : owner.got)
    if (code == kQonNNotifyDone || code == kQonNNotifyNoThumbnail)
      codes[reinterpret_cast<const QonNFileData*>(l)].insert(code);
  for (const auto& r : rs) {
    SCOPED_TRACE(r->name);
    QonZSpinLockGuard lock(workers[r->listIndex % 2].WorkerLock());
    const int32_t s = r->state;
    const bool zeroPriority = r->priority == 0;
    if (zeroPriority && s == kQonNStatePending) continue;  // dropped unnotified
    ASSERT_TRUE(s == kQonNStateDone || s == kQonNStateBrokenOff || s == kQonNStateNone || s == kQonNStateWithdrawn ||
                s == kQonNStateFailed)
        << s;
    if (s == kQonNStateDone) {
      EXPECT_TRUE(codes[r.get()].count(kQonNNotifyDone));
      if (r->path[0] == '/') {
        EXPECT_NE(r->thumbnail, nullptr);
      }
    } else if (s == kQonNStateBrokenOff || s == kQonNStateFailed) {
      EXPECT_TRUE(codes[r.get()].count(kQonNNotifyNoThumbnail));
    } else if (s == kQonNStateWithdrawn) {
      EXPECT_FALSE(codes[r.get()].empty());
    }
  }
  EXPECT_GT(owner.Count(kQonNNotifyLoopEnded), 0u);
  EXPECT_EQ(QonNThreadBase::GetForegroundThread(), 0u);
  if (!realFiles.empty()) {
    int32_t built = 0;
    for (const auto& r : rs) built += r->path[0] == '/' && r->thumbnail != nullptr;
    EXPECT_GT(built, 0) << "no record built from a real file";
  }
}

class QonNThumbThread4Stress : public thumb_test::ThumbBuildTest {};

TEST_F(QonNThumbThread4Stress, OwnerAgainstTwoWorkers) { OwnerAgainstTwoWorkers({}); }

TEST_F(QonNThumbThread4Stress, OwnerAgainstTwoWorkersWithRealSources) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  // Small JPEGs (one with an Exif-less big frame for the reduced decode),
  // a TIFF for the image server and a missing file.
  std::vector<std::string> files;
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"s1.jpg", "96x64"}, {"s2.jpg", "1600x1200"}, {"s3.tif", "80x60"}}) {
    const std::string p = dir + "/" + name;
    ASSERT_TRUE(qon_test::Sh("convert -seed 2 -size " + size + " plasma:fractal " + p));
    files.push_back(p);
  }
  files.push_back(dir + "/missing.jpg");
  OwnerAgainstTwoWorkers(files);
}

}  // namespace
