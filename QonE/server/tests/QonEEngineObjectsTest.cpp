// Engine-wide objects: the ICC table, banner, prototypes, develop core,
// throttle and file storages.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "QonBasicLibs/QonY/QonYActiveSleep.h"
#include "QonBasicLibs/core/QonYStorageFile.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

// Checks the process-wide objects the engine shares: ICC profiles, the banner, prototypes, the
// develop core, throttle settings and file access mode. Most tests look at the empty state, set a
// value, read it back through the getter or a factory, and then put a neutral value back. That
// last step matters because the state outlives a test, and several tests begin by expecting it
// empty or at its default. The closing stress test replaces the banner on one thread while another
// builds nodes that read it.
TEST(QonEEngineObjects, IccProfileTable) {
  const uint8_t bytes[3] = {7, 8, 9};
  for (int32_t i : {-1, 0, 1, 2, 3}) EXPECT_EQ(GetIccProfileBuffer(i), nullptr) << i;
  EXPECT_EQ(SetIccProfileBuffer(3, bytes, 3), -1);
  ASSERT_EQ(SetIccProfileBuffer(1, bytes, 3), 0);
  const QonZBuffer<uint8_t>* b = GetIccProfileBuffer(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCount(), 3);
  EXPECT_EQ(b->GetData()[2], 9);
  EXPECT_EQ(GetIccProfileBuffer(0), nullptr);
  // A null pointer with length 0 empties the slot, and the getter then returns null rather than an
  // empty buffer.
  EXPECT_EQ(SetIccProfileBuffer(1, nullptr, 0), 0);
  EXPECT_EQ(GetIccProfileBuffer(1), nullptr);
}

TEST(QonEEngineObjects, BannerAndPrototypes) {
  EXPECT_EQ(SetEngineBanner("X"), 0);
  EXPECT_EQ(GetEngineBanner(), "X");
  EXPECT_EQ(SetEngineBanner(nullptr), 0);
  // A null banner reads back as an empty string.
  EXPECT_EQ(GetEngineBanner().GetLength(), 0);

  EXPECT_EQ(CloneImageInfoPrototype(), nullptr);
  EXPECT_EQ(CloneTiffExifPrototype(), nullptr);
  auto* info = new QonEImageInfo();
  info->SetModeWord(42);
  SetImageInfoPrototype(info);
  SetTiffExifPrototype(new QonZTiffExif());
  // The caller owns each clone, hence the unique_ptr. The prototype itself is handed to the engine
  // and not deleted here.
  std::unique_ptr<QonEImageInfo> a(CloneImageInfoPrototype());
  ASSERT_TRUE(a);
  EXPECT_NE(a.get(), info);
  // The mode word shows that the clone carries the prototype's contents and is not a freshly
  // constructed object.
  EXPECT_EQ(a->GetModeWord(), 42);
  std::unique_ptr<QonZTiffExif> e(CloneTiffExifPrototype());
  EXPECT_TRUE(e);
  SetImageInfoPrototype(nullptr);
  SetTiffExifPrototype(nullptr);
  EXPECT_EQ(CloneImageInfoPrototype(), nullptr);
}

TEST(QonEEngineObjects, DevelopCoreHolder) {
  QonZObjRef h;
  EXPECT_EQ(GetEngineDevelopCore(nullptr), -1);
  EXPECT_EQ(GetEngineDevelopCore(&h), -1);
  auto* core = new QonZObjContents();
  SetEngineDevelopCore(core);
  EXPECT_EQ(GetEngineDevelopCore(&h), 0);
  EXPECT_EQ(h.object, core);
  // One count belongs to the engine and one to h.
  EXPECT_EQ(core->Count(), 2);
  SetEngineDevelopCore(nullptr);
  // Clearing the engine's core drops only its own count. h still holds the object, which is why
  // core can be read here.
  EXPECT_EQ(core->Count(), 1);
}

TEST(QonEEngineObjects, ThrottleAndSleepers) {
  QonZObjRef h;
  // These shares yield no sleeper: 9 and 101 lie just outside the range 10 to 100, and 0 far below
  // it. The holder must stay empty as well.
  for (int32_t share : {9, 101, 0}) {
    SetThrottleSettings(share, 50000);
    EXPECT_EQ(CreateActiveSleep(&h), -1) << share;
    EXPECT_EQ(h.object, nullptr);
  }
  SetThrottleSettings(40, 20000);
  ASSERT_EQ(CreateActiveSleep(&h), 0);
  auto* s = static_cast<QonYActiveSleep*>(h.object);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->share, 40);
  EXPECT_EQ(s->interval, 20000);
  // Puts back a full share, so that later tests in this process do not run with the 40 set above.
  SetThrottleSettings(100, 50000);
  int32_t share = 0, period = 0;
  GetThrottleSettings(&share, &period);
  EXPECT_EQ(share, 100);
  EXPECT_EQ(period, 50000);
}

TEST(QonEEngineObjects, FileStoragesFollowTheAccessMode) {
  struct Case {
    int32_t mode;
    bool use;
    bool systemFile, mapping, overlapped;
  } cases[] = {{MEMORYMAPPED, true, true, true, false}, {ASYNC, true, true, false, true},
               {NORMAL, true, true, false, false},     {STREAM, true, false, false, false},
               {MEMORYMAPPED, false, false, false, false}};
  // Holds only while earlier tests leave the mode at its default, so a test that changes it must
  // restore it.
  EXPECT_EQ(ImageServerFileAccessMethod.load(), MEMORYMAPPED);
  for (const Case& c : cases) {
    ImageServerFileAccessMethod = c.mode;
    std::unique_ptr<QonZStorage> s(OpenFileStorage("/tmp/none.jpg", c.use));
    ASSERT_TRUE(s);
    // The cast tells the system-file storage from the other kind, which is returned for STREAM and
    // whenever use is false. The two flags exist only on the former.
    auto* f = dynamic_cast<QonYStorageFile*>(s.get());
    EXPECT_EQ(f != nullptr, c.systemFile) << c.mode << c.use;
    if (f) {
      EXPECT_EQ(f->useMapping, c.mapping) << c.mode;
      EXPECT_EQ(f->overlapped, c.overlapped) << c.mode;
    }
  }
  ImageServerFileAccessMethod = MEMORYMAPPED;
  EXPECT_EQ(OpenFileStorage(nullptr, true), nullptr);
  EXPECT_EQ(GetOutputIccProfileMode(), 1);
  EXPECT_EQ(GetDevelopThreadPriority(), 0);
  SetDevelopThreadPriority(11);
  EXPECT_EQ(GetDevelopThreadPriority(), 11);
  SetDevelopThreadPriority(0);
}

// This is a plain TEST without the engine fixture, so there is no store and the result is null.
TEST(QonEEngineObjects, CreateEngineTccbNeedsTheStore) { EXPECT_EQ(CreateEngineTccb(4), nullptr); }

// Nodes made on other threads read the banner while it is replaced.
TEST(QonEEngineObjectsStress, BannerReadWhileReplaced) {
  std::atomic<bool> stop{false}, reading{false};
  std::thread writer([&] {
    // Replace while the reader is known to be reading, however the threads are scheduled.
    while (!reading) std::this_thread::yield();
    // The two texts differ in length, so a read that mixed old and new contents would match
    // neither.
    for (int i = 0; i < 3000; ++i) SetEngineBanner((i & 1) ? "A banner of some length" : "B");
    stop = true;
  });
  int reads = 0;
  while (!stop) {
    // Set inside the loop, this releases the writer only once a pass has begun. stop cannot be set
    // before then, so at least one read is completed.
    reading = true;
    QonEImageInfo r;
    const char* s = r.GetSoftware();
    // Null is accepted because the first passes may run before any banner is set. s is used only
    // while r, the node it came from, is alive.
    ASSERT_TRUE(s == nullptr || std::string(s) == "B" || std::string(s) == "A banner of some length");
    ++reads;
  }
  writer.join();
  EXPECT_GT(reads, 0);
  SetEngineBanner(nullptr);
}

}  // namespace
