// A preview worker and a browser worker building full images at once: both
// take and give back the process-wide foreground registration while their
// owners queue, withdraw, interrupt and stop them. Run under ThreadSanitizer
// as well (make test-tsan).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "browser/QonNThumbThread.h"
#include "browser/QonNThumbThread4.h"
#include "browser/tests/ThumbChainTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;

class QonNThumbThreadStress : public thumb_test::ChainTest {
protected:
  void SetUp() override {
    thumb_test::ChainTest::SetUp();
    if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
  }
  void TearDown() override {
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    thumb_test::ChainTest::TearDown();
  }
};

std::unique_ptr<QonNFileData> Request(const std::string& path, int32_t kind, int32_t index) {
  auto r = std::make_unique<QonNFileData>();
  r->path = path;
  r->name = fs::path(path).filename().string();
  r->requestedKind = kind;
  r->priority = 2;
  r->listIndex = index;
  r->state = kQonNStatePending;
  return r;
}

// The states a request ends in (none: withdrawn while queued).
bool Final(int32_t state) {
  return state == kQonNStateNone || state == kQonNStateDone || state == kQonNStateFailed || state == kQonNStateBrokenOff ||
         state == kQonNStateWithdrawn || state == kQonNStatePending;
}

TEST_F(QonNThumbThreadStress, PreviewAndBrowserWorkersShareTheForegroundRegistration) {
  const std::string a = Make("a.jpg", "-seed 5 -size 400x300 plasma:fractal -quality 90");
  const std::string b = Make("b.jpg", "-seed 6 -size 300x400 plasma:fractal -quality 90");
  QonNThreadBase::SetForegroundThread(0);
  auto preview = std::make_unique<QonNThumbThread>();
  auto browser = std::make_unique<QonNThumbThread4>();
  QonNThumbThread4* workers[2] = {preview.get(), browser.get()};
  for (QonNThumbThread4* w : workers) {
    w->foregroundMode = 1;
    w->yieldTime = 1;
    w->openPauseMs = 1;
  }
  std::vector<std::unique_ptr<QonNFileData>> records;
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 2; ++k) {
        records.push_back(Request(i % 2 ? a : b, i % 3 == 0 ? 1 : 3, int32_t(records.size())));
        workers[k]->InsertRequest(records.back().get());
      }
    }
    for (QonNThumbThread4* w : workers) w->WakeUp();
    plat::SleepMs(1 + rng() % 15);
    switch (rng() % 3) {
      case 0:  // the owner interrupts: the running pass drops its queue
        for (QonNThumbThread4* w : workers) {
          w->SetFlush(true);
          w->SetBreak(true);
        }
        break;
      case 1:  // the owner withdraws what it queued last
        for (int k = 0; k < 2; ++k) workers[k]->WithdrawRequest(records[records.size() - 2 + size_t(k)].get());
        break;
      default:
        break;
    }
    // Wait until both passes are idle before the records go.
    for (int wait = 0; wait < 2000; ++wait) {
      bool busy = false;
      for (QonNThumbThread4* w : workers) busy = busy || !w->QueuedRequests().empty();
      if (!busy) break;
      for (QonNThumbThread4* w : workers) w->WakeUp();
      plat::SleepMs(5);
    }
  }
  for (QonNThumbThread4* w : workers) {
    w->Stop();
    w->WaitForEnd();
  }
  EXPECT_EQ(QonNThreadBase::GetForegroundThread(), 0u) << "a worker kept the foreground registration";
  EXPECT_EQ(QonNThumbThread::RunningPreviewLoops(), 0);
  int done = 0;
  for (const auto& r : records) {
    EXPECT_TRUE(Final(r->state)) << r->path << " state " << r->state;
    done += r->state == kQonNStateDone;
  }
  EXPECT_GT(done, 0);
  preview.reset();
  browser.reset();
}

}  // namespace
