// The engine front: the tile store's retries, the library's second try,
// the settings folder it makes, and a real start and end.
#include "Brelmonte/QonInterface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGGlobal.h"
#include "codecs/formats/access/QonBGlobalAccess.h"

namespace {

// A 64-bit constant, so that products such as 512 * kMB are computed in the type of the
// reservations.
constexpr int64_t kMB = int64_t{1} << 20;

// The engine's starts replaced: the tile store starts from a given
// reservation on, the library answers a script.
class ScriptedInterface : public QonInterface {
public:
  int64_t storeStartsAt = 512 * kMB;  // 0: never
  // The first start gets the first answer and so on; starts beyond the end of the list get 0,
  // which is success.
  std::vector<int16_t> libraryAnswers;
  std::vector<int64_t> triedReservations;
  std::vector<std::string> libraryFolders;
  int32_t storeEnds = 0;
  int32_t libraryEnds = 0;

protected:
  // Notes the attempt, then succeeds once the reservation is small enough: with 128 MB set, 512
  // and 256 are refused and 128 starts.
  int16_t StartTileStore(int64_t reservation, const char*, int32_t) override {
    triedReservations.push_back(reservation);
    return storeStartsAt != 0 && reservation <= storeStartsAt ? 0 : QonXTccbHost::kNoInstance;
  }
  void EndTileStore() override { ++storeEnds; }
  // Keeps the user folder of each attempt, so the length of the list is also the number of tries.
  int16_t StartLibrary(const QonYPathSpecDirA&, const QonYPathSpecDirA& user, const char*) override {
    libraryFolders.push_back(user.GetFolderText());
    const size_t i = libraryFolders.size() - 1;
    return i < libraryAnswers.size() ? libraryAnswers[i] : 0;
  }
  void EndLibrary() override { ++libraryEnds; }
  bool StartReadersAndWriters() override { return true; }
};

// The install and temp folders come from the scratch area, while the settings folder is only
// named, which leaves making it to Init.
struct Folders {
  apptest::Scratch scratch;
  QonYPathSpecDirA install, settings, temp;
  Folders() {
    install.SetFolderText(scratch.Folder("install").c_str());
    settings.SetFolderText((scratch.Path() + "/data/QON/settings/").c_str());
    temp.SetFolderText(scratch.Folder("temp").c_str());
  }
};

// Each row lists the reservations Init has to try in order. A start at 128 MB means 512, 256 and
// 128; a store that does not start ends the list at 32.
TEST(QonInterface, TileStoreRetriesHalvingTheReservationAndSpeaksOnlyWhen32MBFails) {
  struct Case {
    int64_t startsAt;
    std::vector<int64_t> tried;
    bool started;
  };
  const Case cases[] = {
      {512 * kMB, {512 * kMB}, true},
      {256 * kMB, {512 * kMB, 256 * kMB}, true},
      {128 * kMB, {512 * kMB, 256 * kMB, 128 * kMB}, true},
      {64 * kMB, {512 * kMB, 256 * kMB, 128 * kMB, 64 * kMB}, true},
      {32 * kMB, {512 * kMB, 256 * kMB, 128 * kMB, 64 * kMB, 32 * kMB}, true},
      {0, {512 * kMB, 256 * kMB, 128 * kMB, 64 * kMB, 32 * kMB}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startsAt / kMB);
    Folders f;
    apptest::Messages messages;
    ScriptedInterface engine;
    engine.storeStartsAt = c.startsAt;
    const uint16_t st = engine.Init(f.install, f.settings, f.temp, "1.0.0.0", 0x10000);
    EXPECT_EQ(engine.triedReservations, c.tried);
    if (c.started) {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(messages.Count(), 0);
      EXPECT_EQ(engine.StartedReservation(), c.startsAt);
      // The library is started once, and only after the tile store runs; the failing row expects
      // no library start at all.
      EXPECT_EQ(engine.libraryFolders.size(), 1u);
    } else {
      // Init returns an unsigned value, so the store's code is compared after the same conversion.
      EXPECT_EQ(st, uint16_t(QonXTccbHost::kNoInstance));
      ASSERT_EQ(messages.Count(), 1);
      EXPECT_EQ(messages.Texts()[0], QonInterface::kStoreFailedText);
      EXPECT_EQ(messages.Icon(0), plat::MessageIcon::Stop);
      EXPECT_TRUE(engine.libraryFolders.empty());
    }
    engine.Terminate();
    // Terminate after a failed start must not end a store that was not running.
    EXPECT_EQ(engine.storeEnds, c.started ? 1 : 0);
  }
}

// A first failure is reported and the library tried again. A second one gives a second message and
// returns the code of the last try: -7 as an unsigned 16-bit value, 65529.
TEST(QonInterface, LibraryIsTriedTwiceAndADoubleFailureEndsTheTileStore) {
  struct Case {
    std::vector<int16_t> answers;
    uint16_t result;
    std::vector<std::string> messages;
    // Counted right after Init with no call of Terminate, so the 1 in the last row is the clean-up
    // Init does itself.
    int32_t endsNow;
  };
  const Case cases[] = {
      {{0}, 0, {}, 0},
      {{-5, 0}, 0, {QonInterface::kSettingsBrokenText}, 0},
      {{-5, -7}, uint16_t(-7), {QonInterface::kSettingsBrokenText, QonInterface::kRecoveryFailedText}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size());
    Folders f;
    apptest::Messages messages;
    ScriptedInterface engine;
    engine.libraryAnswers = c.answers;
    EXPECT_EQ(engine.Init(f.install, f.settings, f.temp, "1.0.0.0", 0x10000), c.result);
    EXPECT_EQ(messages.Texts(), c.messages);
    EXPECT_EQ(engine.libraryFolders.size(), std::min<size_t>(c.answers.size(), 2));
    EXPECT_EQ(engine.storeEnds, c.endsNow);
    // The library is ended too after its double failure, not just the store.
    EXPECT_EQ(engine.libraryEnds, c.endsNow);
    EXPECT_EQ(engine.IsStoreRunning(), c.endsNow == 0);
  }
}

// First a path that can be made, checked on disk, then one that cannot. The message count at the
// end covers both engines.
TEST(QonInterface, MakesAMissingSettingsFolderPrivateAndRefusesOneItCannotMake) {
  Folders f;
  apptest::Messages messages;
  {
    ScriptedInterface engine;
    ASSERT_EQ(engine.Init(f.install, f.settings, f.temp, "1.0.0.0", 0x10000), 0);
    struct stat st {};
    ASSERT_EQ(::stat(f.settings.GetFolderText(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masked to the permission bits: the owner has full access, group and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    engine.Terminate();
  }
  // Below a regular file no folder can be made: 0xFFFF, nothing started,
  // no message.
  ASSERT_TRUE(apptest::WriteFile(f.scratch.Path() + "/plain", "x"));
  QonYPathSpecDirA below;
  below.SetFolderText((f.scratch.Path() + "/plain/settings/").c_str());
  ScriptedInterface engine;
  EXPECT_EQ(engine.Init(f.install, below, f.temp, "1.0.0.0", 0x10000), QonInterface::kFailure);
  // The folder comes before the tile store: without it no reservation is tried.
  EXPECT_TRUE(engine.triedReservations.empty());
  EXPECT_EQ(messages.Count(), 0);
}

// With the user's file gone, the second try uses the settings folder again although a retry folder
// is set. With the file still there, it uses the retry folder.
TEST(QonInterface, RetryStartsFromTheRetryFolderOnlyWhileTheUserFileStaysInPlace) {
  for (const bool userFileStays : {false, true}) {
    SCOPED_TRACE(userFileStays);
    Folders f;
    ASSERT_TRUE(MakeFolderPath(f.settings.GetFolderText()));
    if (userFileStays) {
      // The scripted library does not read this text; its failure comes from the answer -5, and
      // the file matters by being there.
      ASSERT_TRUE(apptest::WriteFile(FolderWithSlash(f.settings) + "MVDUser0.ini", "[broken"));
    }
    QonYPathSpecDirA retry;
    retry.SetFolderText(f.scratch.Folder("retry").c_str());
    apptest::Messages messages;
    ScriptedInterface engine;
    engine.SetRetryFolder(retry);
    engine.libraryAnswers = {-5, 0};
    ASSERT_EQ(engine.Init(f.install, f.settings, f.temp, "1.0.0.0", 0x10000), 0);
    ASSERT_EQ(engine.libraryFolders.size(), 2u);
    EXPECT_EQ(engine.libraryFolders[1], userFileStays ? retry.GetFolderText() : f.settings.GetFolderText());
    engine.Terminate();
  }
}

// Uses the engine without the script. The inner block destroys it before the last checks, which
// look at what remains afterwards.
TEST(QonInterface, RealStartPublishesTheChoosersAndEndsCleanly) {
  Folders f;
  QonYPathSpecDirA install;
  install.SetFolderText(QON_RESOURCES_DIR "/");
  apptest::Messages messages;
  {
    QonInterface engine;
    ASSERT_EQ(engine.Init(install, f.settings, f.temp, "1.0.0.0", 0x10000), 0);
    EXPECT_TRUE(QonXTccbHost::IsInitialised());
    // The first and largest reservation was enough, so no retry took place.
    EXPECT_EQ(engine.StartedReservation(), 512 * kMB);
    EXPECT_NE(GetGlobalReaderAccess(), nullptr);
    EXPECT_NE(QonXTccbHost::GetReaderPrototype(), nullptr);
    EXPECT_NE(QonXTccbHost::GetWriterPrototype(), nullptr);
    ASSERT_NE(GetQonGGlobal(), nullptr);
    EXPECT_TRUE(GetQonGGlobal()->ready);
    EXPECT_EQ(engine.Terminate(), 0);
    EXPECT_FALSE(QonXTccbHost::IsInitialised());
  }
  // The settings were written at the end, into the folder the start made.
  EXPECT_FALSE(apptest::ReadFile(FolderWithSlash(f.settings) + "MVDUser0.ini").empty());
  // The prototype published by the start is withdrawn again at the end.
  EXPECT_EQ(QonXTccbHost::GetReaderPrototype(), nullptr);
  EXPECT_EQ(messages.Count(), 0);
}

}  // namespace
