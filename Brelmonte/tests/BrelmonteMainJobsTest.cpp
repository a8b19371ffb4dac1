// The job threads with stand-in record operations: automatic parameters of
// one record, the screen preview of the current record, and what the
// user-interface thread takes from their reports.
#include <gtest/gtest.h>

#include <string>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"

namespace {

class BrelmonteMainJobs : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      QonYPathSpecA p;
      p.SetPath(("/nonexistent/brelmonte-jobs-" + std::to_string(i) + ".jpg").c_str());
      BrelmonteFileData* r = m.AddRecord(&p, 1);
      r->autoState = BrelmonteFileData::kAutoUnresolved;
    }
  }
  void TearDown() override {
    for (int i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);
  }
  // The current record, selected alone.
  void MakeCurrent(int32_t index) {
    for (int i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), i == index);
    m.SetCurrentIndex(index);
  }
  bool AutoIdle() { return m.PumpUntil([this] { return !m.GetAutoThread().IsThreadWorking(); }); }
  bool ScreenIdle() { return m.PumpUntil([this] { return !m.GetScreennailThread().IsThreadWorking(); }); }
  int32_t CountRouted(uint32_t n, int16_t code) {
    int32_t k = 0;
    for (const auto& r : m.GetRouted()) k += r.n == n && r.code == code ? 1 : 0;
    return k;
  }

  brelfake::Scope fakes;
  BrelmonteMainHeadless m;
};

}  // namespace

TEST_F(BrelmonteMainJobs, ResolvedRecordStartsNothing) {
  for (int32_t state : {3, 1, 4}) {
    m.GetFileData(0)->autoState = state;
    EXPECT_EQ(m.RequestAutoResolve(0), 0);
    EXPECT_FALSE(m.GetAutoThread().IsThreadWorking());
    EXPECT_EQ(m.GetFileData(0)->autoState, state);
  }
  EXPECT_EQ(brelfake::S().calls.load(), 0);
  EXPECT_EQ(m.RequestAutoResolve(-1), QON_FD_FAIL);
  EXPECT_EQ(m.RequestAutoResolve(3), QON_FD_FAIL);
}

// 1: the job found the record's automatic values resolved already (a
// render's result merged meanwhile carries them): resolved, not failed,
// so that they are shown and never asked for again.
TEST_F(BrelmonteMainJobs, ResolveReportsAndTheRecordIsResolvedOrFailed) {
  for (int16_t result : {int16_t(0), int16_t(1), int16_t(-7)}) {
    SCOPED_TRACE(result);
    m.GetFileData(1)->autoState = 0;
    brelfake::S().result = result;
    ASSERT_EQ(m.RequestAutoResolve(1), 0);
    EXPECT_EQ(m.GetFileData(1)->autoState, 1);
    ASSERT_TRUE(AutoIdle());
    EXPECT_EQ(m.GetFileData(1)->autoState, result == -7 ? 4 : 3);
    EXPECT_EQ(CountRouted(1, result), 1);
  }
}

// The second resolve cancels and waits for the first; with the dialog's
// pump switched off only the controller's own waits deliver the first
// job's cancelled report, so this also shows they never deadlock.
TEST_F(BrelmonteMainJobs, SecondResolveCancelsTheFirstThenRuns) {
  for (bool pump : {true, false}) {
    SCOPED_TRACE(pump);
    m.pumpEnabled = pump;
    m.routed.clear();
    m.GetFileData(0)->autoState = 0;
    m.GetFileData(1)->autoState = 0;
    brelfake::S().block = true;
    ASSERT_EQ(m.RequestAutoResolve(0), 0);
    ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
    ASSERT_EQ(m.RequestAutoResolve(1), 0);  // returns once the first has reported
    EXPECT_EQ(CountRouted(1, BrelmonteMain::kCancelled), 1);
    EXPECT_EQ(m.GetFileData(0)->autoState, 0);
    EXPECT_EQ(m.GetFileData(1)->autoState, 1);
    brelfake::S().block = false;
    ASSERT_TRUE(AutoIdle());
    EXPECT_EQ(m.GetFileData(1)->autoState, 3);
    EXPECT_EQ(m.GetFileData(0)->autoState, 0);
  }
}

// A job cancelled from outside (the render queue's cancel, as the bulk
// operations ask it) reports without a record: the record it worked on is
// unresolved again, and when that is the current record a new resolve is
// queued for the window's loop, which runs it only while the record is
// still current, alone selected and unresolved.
TEST_F(BrelmonteMainJobs, CancelledJobGivesItsRecordBackAndTheCurrentOneIsAskedForAgain) {
  for (int32_t current : {1, 2}) {
    SCOPED_TRACE(current);
    MakeCurrent(current);
    m.autoResolvePosts.clear();
    m.routed.clear();
    m.GetFileData(1)->autoState = 0;
    brelfake::S().block = true;
    ASSERT_EQ(m.RequestAutoResolve(1), 0);
    ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
    m.RequestCancelThread(true);
    EXPECT_FALSE(m.GetAutoThread().IsThreadWorking());
    EXPECT_TRUE(brelfake::S().sawCancel.load());
    brelfake::S().block = false;
    EXPECT_EQ(CountRouted(1, BrelmonteMain::kCancelled), 1);
    EXPECT_EQ(m.GetFileData(1)->autoState, 0);
    if (current != 1) {
      EXPECT_TRUE(m.autoResolvePosts.empty());
      continue;
    }
    ASSERT_EQ(m.autoResolvePosts.size(), 1u);
    const auto [index, id] = m.autoResolvePosts.front();
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m.ResumeAutoResolveRequest(index, id + 1), -1);  // another record's id
    MakeCurrent(2);
    EXPECT_EQ(m.ResumeAutoResolveRequest(index, id), -1);  // no longer current
    MakeCurrent(1);
    ASSERT_EQ(m.ResumeAutoResolveRequest(index, id), 0);
    EXPECT_EQ(m.GetFileData(1)->autoState, 1);
    ASSERT_TRUE(AutoIdle());
    EXPECT_EQ(m.GetFileData(1)->autoState, 3);
    EXPECT_EQ(m.ResumeAutoResolveRequest(index, id), -1);  // resolved: nothing more
  }
  // A cancelled report of no job this controller started changes nothing.
  m.GetFileData(0)->autoState = 1;
  m.ResumeAutoThreadJob(nullptr, BrelmonteMain::kCancelled);
  EXPECT_EQ(m.GetFileData(0)->autoState, 1);
}

TEST_F(BrelmonteMainJobs, ResultForAMovedRecordIsDroppedById) {
  brelfake::S().block = true;
  ASSERT_EQ(m.RequestAutoResolve(0), 0);
  ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
  // The list changes meanwhile: records 0 and 1 swap places.
  auto& recs = m.GetFileArray().records;
  std::swap(recs[0], recs[1]);
  recs[0]->fileIndex = 0;
  recs[1]->fileIndex = 1;
  brelfake::S().block = false;
  ASSERT_TRUE(AutoIdle());
  EXPECT_EQ(CountRouted(1, 0), 1);
  EXPECT_EQ(m.GetFileData(0)->autoState, 0);  // the record now at index 0 took nothing
  EXPECT_EQ(m.GetFileData(1)->autoState, 1);  // the moved one took nothing either
}

TEST_F(BrelmonteMainJobs, JobWhoseWindowIsGoneEndsWithoutAResult) {
  brelfake::S().block = true;
  ASSERT_EQ(m.RequestAutoResolve(2), 0);
  ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
  m.window.DestroyWindow();
  brelfake::S().block = false;
  ASSERT_TRUE(AutoIdle());
  EXPECT_TRUE(m.GetRouted().empty());
  EXPECT_EQ(m.GetFileData(2)->autoState, 1);
}

TEST_F(BrelmonteMainJobs, ScreennailNeedsExactlyOneSelectedCurrentRecord) {
  EXPECT_EQ(m.RequestScreennailThreadJob(false), -1);  // none selected, none current
  m.SetCurrentIndex(0);
  EXPECT_EQ(m.RequestScreennailThreadJob(false), -1);  // none selected
  SetItemSelected(m.GetFileData(0), true);
  SetItemSelected(m.GetFileData(1), true);
  EXPECT_EQ(m.RequestScreennailThreadJob(false), -1);  // two selected
  EXPECT_EQ(brelfake::S().calls.load(), 0);
  EXPECT_EQ(m.GetScreennailState(), 0);
}

TEST_F(BrelmonteMainJobs, ScreennailStatesFollowTheResults) {
  MakeCurrent(1);
  brelfake::Object::Alive();
  // A final preview twice: 1000, then 1001.
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  EXPECT_EQ(m.GetScreennailState(), 2);
  ASSERT_TRUE(ScreenIdle());
  EXPECT_EQ(m.GetScreennailState(), 1000);
  EXPECT_NE(m.GetScreennailObject(), nullptr);
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(ScreenIdle());
  EXPECT_EQ(m.GetScreennailState(), 1001);

  // A cancelled job puts the state back.
  brelfake::S().block = true;
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
  m.RequestCancelThread(true);
  EXPECT_FALSE(m.GetScreennailThread().IsThreadWorking());
  EXPECT_EQ(m.GetScreennailState(), 1001);
  brelfake::S().block = false;

  // A failure after a final preview releases it and keeps the code.
  brelfake::S().result = -9;
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(ScreenIdle());
  EXPECT_EQ(m.GetScreennailState(), -9);
  EXPECT_EQ(m.GetScreennailObject(), nullptr);

  // A first result (an embedded preview): state 0, and a further job is asked for.
  brelfake::S().result = 0;
  brelfake::S().selector = 0x200;
  const int32_t posts = m.screennailPosts;
  ASSERT_EQ(m.RequestScreennailThreadJob(false), 2);
  ASSERT_TRUE(ScreenIdle());
  EXPECT_EQ(m.GetScreennailState(), 0);
  EXPECT_NE(m.GetScreennailObject(), nullptr);
  EXPECT_EQ(m.screennailPosts, posts + 1);
  // A failure now keeps that first preview.
  brelfake::S().result = -9;
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(ScreenIdle());
  EXPECT_EQ(m.GetScreennailState(), 0);
  EXPECT_NE(m.GetScreennailObject(), nullptr);
}

TEST_F(BrelmonteMainJobs, ScreennailForARecordNoLongerCurrentIsDropped) {
  MakeCurrent(0);
  brelfake::S().block = true;
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
  MakeCurrent(2);
  brelfake::S().block = false;
  ASSERT_TRUE(ScreenIdle());
  EXPECT_EQ(m.GetScreennailObject(), nullptr);
  EXPECT_EQ(CountRouted(5, 0), 1);
}
