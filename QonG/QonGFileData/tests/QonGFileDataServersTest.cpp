// The record's managers and the queries on them: Bayer statistics against
// dcraw's raw samples, managers kept only by the current record, the
// cached histogram, JPEG files read as images, and the cache modes.
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/engine/QonEISScan.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"

namespace {

// A manager that counts the living ones, made through the engine front's
// maker.
class CountedManager : public QonEDevelopISManager {
public:
  // Construction and destruction are counted on the class itself, so a manager that a record lets
  // go of without destroying still shows in alive.
  CountedManager() { ++alive; }
  ~CountedManager() override { --alive; }
  static QonEDevelopISManager* Make() {
    ++made;
    return new CountedManager();
  }
  // ManagerMakerScope resets made but not alive: a manager leaked in one pass would spoil the
  // count expected in the next.
  static inline int32_t alive = 0;
  static inline int32_t made = 0;
};

// Puts the counting maker in place for one test. The destructor restores the earlier maker even
// when an ASSERT leaves the test early, so later tests in the process get their usual managers.
class ManagerMakerScope {
public:
  ManagerMakerScope() : previous_(SetDevelopISManagerMaker(CountedManager::Make)) {
    CountedManager::made = 0;
  }
  ~ManagerMakerScope() { SetDevelopISManagerMaker(previous_); }

private:
  QonEDevelopISManagerMaker previous_;
};

class QonGFileDataServers : public qontest::FileDataTest {
protected:
  std::string Script(const char* name) const { return qontest::SourceRoot() + "/QonG/QonGFileData/tests/" + name; }
  // An unchecked cast: the handle must hold a manager, so the callers below use it after GetISMan
  // and GetAnalysisISMan have succeeded.
  QonEDevelopISManager* Manager(const QonZObjRef& h) const { return static_cast<QonEDevelopISManager*>(h.object); }
};

TEST_F(QonGFileDataServers, ScanBayerDataEqualsDcrawSamples) {
  struct Case {
    int32_t w, h, cfa, low;
    QonZRect rect;
  };
  const Case cases[] = {
      {34, 24, 0, 0, QonZRect(3, 1, 31, 23)},
      {35, 25, 2, 1000, QonZRect(-5, -5, 100, 100)},
      {2100, 2100, 1, 3800, QonZRect(0, 0, 2100, 2100)},  // sums beyond 32 bits
  };
  // One run of each script for every file: the interpreter starts slowly.
  std::vector<std::string> make = {QON_TEST_PYTHON, Script("cfa_dng.py")};
  std::vector<std::string> stat = {QON_TEST_PYTHON, Script("bayer_stats.py")};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::string name = Path("s" + std::to_string(k));
    for (int32_t v : {c.w, c.h, c.cfa, c.low}) make.push_back(std::to_string(v));
    // The four numbers are already at the end, so the name goes in before them: each file's
    // arguments read name, w, h, cfa, low.
    make.insert(make.end() - 4, name + ".dng");
    // The script gets the clipped rectangle, as it works on real samples: (-5, -5, 100, 100) on
    // the 35 x 25 image becomes (0, 0, 35, 25).
    const QonZRect used = c.rect & QonZRect(0, 0, c.w, c.h);
    stat.push_back(name + ".pgm");
    for (int32_t v : {used.left, used.top, used.right, used.bottom}) stat.push_back(std::to_string(v));
  }
  // The order matters: the DNG files must exist before dcraw reads them, and dcraw's PGM files
  // before the statistics script does.
  ASSERT_TRUE(qontest::RunTool(make));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const std::string name = Path("s" + std::to_string(k));
    ASSERT_TRUE(qontest::RunTool({"dcraw", "-D", "-4", "-c", name + ".dng"}, name + ".pgm"));
  }
  // One stream holds the results of all the files, four numbers per cell in file order. The loop
  // must therefore read them in the order in which stat was filled.
  std::istringstream stats(Tool(stat));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    QonGFileData record;
    Open(record, {"s" + std::to_string(k) + ".dng"});
    double mean[4], range[4];
    QonZRect got;
    ASSERT_EQ(record.ScanBayerData(&mean[0], &mean[1], &mean[2], &mean[3], &range[0], &range[1], &range[2],
                                   &range[3], c.rect, &got),
              0);
    EXPECT_EQ(got, c.rect & QonZRect(0, 0, c.w, c.h));
    for (int32_t cell = 0; cell < 4; ++cell) {
      uint64_t sum = 0, count = 0, lo = 0, hi = 0;
      ASSERT_TRUE(stats >> sum >> count >> lo >> hi);
      // The exclusive or maps the four cells onto the four colours one to one. With cfa 2, cell 0
      // is Gb (0 ^ 2 = 2) and cell 2 is R; with cfa 0 cell and colour agree.
      const int32_t colour = cell ^ c.cfa;  // 0 R, 1 Gr, 2 Gb, 3 B
      // Exact equality holds because both integers convert to double without loss and a single
      // division follows. A running mean or a float sum would not match.
      EXPECT_EQ(mean[colour], double(sum) / double(count)) << cell;
      EXPECT_EQ(range[colour], double(hi) - double(lo)) << cell;
      if (c.w > 1000) {
        // Each cell of the 2100 x 2100 image has 1050 x 1050 = 1102500 samples, so a mean above
        // about 3896 takes the sum past 32 bits. This guards the test data itself.
        EXPECT_GT(sum, uint64_t{0xFFFFFFFF});
      }
    }
  }
}

TEST_F(QonGFileDataServers, ScanBayerDataOutsideTheImageWritesNothing) {
  MakeNef("n.nef", 20, 10);
  QonGFileData record;
  Open(record, {"n.nef"});
  // Sevens and a small rectangle are markers: after the failure they must still be there. The
  // request starts at x = 30 in an image 20 wide, so nothing is left after clipping.
  double v[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  QonZRect used(1, 1, 2, 2);
  EXPECT_EQ(record.ScanBayerData(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], QonZRect(30, 0, 40, 5), &used),
            QON_FD_FAIL);
  for (double x : v) EXPECT_EQ(x, 7.0);
  EXPECT_EQ(used, QonZRect(1, 1, 2, 2));
  // Only raw files qualify.
  Touch("a.jpg");
  QonGFileData jpeg;
  Open(jpeg, {"a.jpg"});
  EXPECT_EQ(jpeg.ScanBayerData(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], QonZRect(0, 0, 4, 4), nullptr),
            QON_FD_FAIL);
}

TEST_F(QonGFileDataServers, OnlyTheCurrentRecordKeepsItsManagers) {
  MakeNef("n.nef", 64, 48);
  ManagerMakerScope counting;
  for (bool current : {false, true}) {
    SCOPED_TRACE(current);
    CountedManager::made = 0;
    QonGFileData record;
    Open(record, {"n.nef"});
    record.RecordId = 21;
    // The managers stay when the two ids agree (21 and 21) and go when they differ (21 and 22).
    CurrentRecordId = current ? 21 : 22;
    ASSERT_NE(record.GetDevelopParam(), nullptr);
    ASSERT_NE(record.GetMainImageInfo(false), nullptr);
    EXPECT_EQ(record.ISMan.object != nullptr, current);
    EXPECT_EQ(CountedManager::alive, current ? 1 : 0);  // released, not only let go
    EXPECT_EQ(CountedManager::made, 1);  // the image information came with the parameters
    // What was read through the manager outlives it: the raw-read parameters and the rectangle are
    // still answered in the pass where ISMan is empty.
    EXPECT_NE(record.GetMainRawReadParam(false), nullptr);
    QonZRect rect;
    record.GetMainImageRect(&rect, false);
    EXPECT_EQ(rect, QonZRect(0, 0, 64, 48));
  }
}

TEST_F(QonGFileDataServers, HistogramIsKeptForEqualRequests) {
  MakeNef("n.nef", 96, 80);
  QonGFileData record;
  Open(record, {"n.nef"});
  // In whole numbers 10 / 4 = 2 and 21 / 4 = 5, which gives the 3 x 3 pixels expected of mode 1
  // below.
  ASSERT_EQ(record.ResetOutputRect(QonZRect(10, 10, 21, 21)), 0);
  QonZObjRef first, second, raw;
  ASSERT_EQ(record.GetISScanHistResult(&first, nullptr, 1), 0);
  ASSERT_NE(first.object, nullptr);
  auto* result = static_cast<QonEISScanHistResult*>(first.object);
  // Mode 1 scans (2, 2, 5, 5) of the image shrunk by 4: nine pixels.
  int32_t pixels = 0;
  // The sum is 9 if one channel did the counting and 27 if three channels counted each pixel, and
  // both are accepted.
  for (const auto& channel : result->channels) pixels += channel.pixelCount;
  EXPECT_TRUE(pixels == 9 || pixels == 27) << pixels;
  EXPECT_EQ(record.GetISScanHistResult(&second, nullptr, 1), 0);
  EXPECT_EQ(second.object, first.object);  // scanned once
  EXPECT_EQ(record.GetISScanHistResult(&raw, nullptr, 0), 0);
  // Another mode replaces the kept result. The earlier object is still held by first, so its
  // address cannot be reused and the comparison means something.
  EXPECT_NE(raw.object, first.object);
  EXPECT_EQ(record.ScanHistMode, 0);
  EXPECT_EQ(record.GetISScanHistResult(&raw, nullptr, 3), QON_FD_FAIL);
}

TEST_F(QonGFileDataServers, JpegFilesAreReadAsImagesInEitherOrder) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "40x30", "gradient:red-blue", Path("a.jpg")}));
  for (bool infoFirst : {true, false}) {
    SCOPED_TRACE(infoFirst);
    QonGFileData record;
    Open(record, {"a.jpg"});
    QonZRect rect, developed;
    if (infoFirst) {
      EXPECT_NE(record.GetMainImageInfo(false), nullptr);
    }
    record.GetMainImageRect(&rect, false);
    record.GetDefaultDevelopedImageRect(&developed, false);
    if (!infoFirst) {
      EXPECT_NE(record.GetMainImageInfo(false), nullptr);
    }
    EXPECT_EQ(record.ImageInfoFailed, 0);
    EXPECT_EQ(rect, QonZRect(0, 0, 40, 30));
    EXPECT_EQ(developed, QonZRect(0, 0, 40, 30));
    EXPECT_EQ(record.ISMan.object, nullptr);
    QonZObjRef server;
    // A JPEG record has no raw input to open: the request fails and leaves the handle empty.
    EXPECT_EQ(record.CreateOpenISForInput2(&server, 1, nullptr, -2), QON_FD_FAIL);
    EXPECT_EQ(server.object, nullptr);
  }
  // Its histogram covers the whole image.
  QonGFileData record;
  Open(record, {"a.jpg"});
  QonZObjRef hist;
  ASSERT_EQ(record.GetISScanHistResult(&hist, nullptr, 1), 0);
  ASSERT_NE(hist.object, nullptr);
  // All 1200 pixels are counted although mode 1 is asked for, unlike the raw record above, whose
  // mode 1 scans a shrunk image.
  EXPECT_EQ(static_cast<QonEISScanHistResult*>(hist.object)->channels[0].pixelCount, 40 * 30);
  SetFileDataUseNewEngine(0);
  QonGFileData old;
  Open(old, {"a.jpg"});
  // Starts as a non-empty rectangle, so the empty result with the new engine off must have been
  // written by the call.
  QonZRect developed(1, 1, 2, 2);
  old.GetDefaultDevelopedImageRect(&developed, false);
  EXPECT_EQ(developed, QonZRect());
}

TEST_F(QonGFileDataServers, MissingFileFailsOnce) {
  QonGFileData record;
  Open(record, {"gone.nef"});
  EXPECT_EQ(record.GetMainImageInfo(false), nullptr);
  EXPECT_EQ(record.ImageInfoFailed, 1);
  EXPECT_EQ(record.ISMan.object, nullptr);
  // The failure is remembered in ImageInfoFailed, and passing true instead of false does not bring
  // a new attempt.
  EXPECT_EQ(record.GetMainImageInfo(true), nullptr);
  QonZRect rect(1, 1, 2, 2);
  record.GetMainImageRect(&rect, true);
  EXPECT_EQ(rect, QonZRect());
  EXPECT_EQ(record.ISMan.object, nullptr);  // no second try
}

TEST_F(QonGFileDataServers, CacheModesGoToEveryManagerButTheAnalysisOne) {
  MakeNef("n.nef", 64, 48);
  QonGFileData record;
  Open(record, {"n.nef"});
  EXPECT_EQ(record.SetCacheModes(1, 1, 1), 0);
  // With no manager made yet, setting succeeds without effect, while reading fails and leaves its
  // outputs alone.
  EXPECT_EQ(record.SetChainModes(1, 1), 0);
  int32_t a = 7, b = 7;
  EXPECT_EQ(record.GetChainModes(&a, &b), -1);
  EXPECT_EQ(a, 7);
  QonZObjRef man;
  ASSERT_EQ(record.GetISMan(&man, false, false), 0);
  {
    // The braces end the guard's life, and with it the lock it may hold, before the record is
    // called again.
    QonZContentsLock guard;
    ASSERT_EQ(record.GetAnalysisISMan(&guard, false, false), 0);
  }
  EXPECT_EQ(record.SetChainModes(3, 0), 0);  // refused by the managers
  EXPECT_EQ(record.GetChainModes(&a, &b), 0);
  // Still 2 and 2: the refused 3 changed nothing although the record answered 0, and the 1, 1 set
  // before the managers existed was not carried over to them.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(record.SetChainModes(1, 0), 0);
  EXPECT_EQ(record.GetChainModes(&a, nullptr), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(record.SetCacheModes(0, 1, 2), 0);
  int32_t modes[3];
  Manager(record.ISMan)->GetCacheModes(modes);
  EXPECT_EQ(modes[0], 0);
  EXPECT_EQ(modes[2], 2);
  EXPECT_EQ(record.ClearCacheModes(), 0);
  Manager(record.ISMan)->GetCacheModes(modes);
  EXPECT_EQ(modes[2], 0);
  Manager(record.AnalysisISMan)->GetCacheModes(modes);
  // The main manager got 0 for this mode above; the 2 here shows that the analysis manager was
  // passed over.
  EXPECT_EQ(modes[0], 2);
  EXPECT_EQ(record.ReleaseSideISMans(), 0);
  EXPECT_EQ(record.AnalysisISMan.object, nullptr);
  EXPECT_NE(record.ISMan.object, nullptr);
}

}  // namespace
