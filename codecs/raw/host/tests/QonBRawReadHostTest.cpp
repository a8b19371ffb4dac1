// The raw-kind dispatcher with a fake reader and a fake pipeline: kind
// selection, area and size arithmetic, the measure pass, failure states,
// line sources and what a read leaves in the colour-conversion block.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/host/tests/RawHostFakes.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

namespace {

using rawhost_test::CountedStorage;
using rawhost_test::CreateFakeReader;
using rawhost_test::FakeLog;
using rawhost_test::Log;

// The cast turns 0xFFFF into -1, so kFail and the plain -1 expected elsewhere in these tests are
// the same status.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// A host whose develop environment the test sets.
class TestHost : public QonBRawReadHost {
public:
  // Created on first use. Tests may keep the returned reference across several reads of the same
  // host, because the host owns the object. A plain QonBRawReadHost in these tests has no
  // environment, which is what the failure case with a develop switch relies on.
  DefectMapSwitches& Environment() {
    if (!developEnvironment_) developEnvironment_ = std::make_unique<DefectMapSwitches>();
    return *developEnvironment_;
  }
};

// Runs the real dispatcher between two fakes. The fake readers and the fake pipeline record what
// reaches them in the shared Log(), and a test steers them by setting Log() fields before it calls
// Read(). The creators and the pipeline factory are process-wide, so SetUp() swaps them in and
// TearDown() puts the earlier ones back.
class QonBRawReadHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The log outlives a test, so without this reset the counters and statuses of the previous
    // test would leak into this one.
    Log() = FakeLog{};
    previousFactory_ = QonBRawInstallDevelopPipelineFactory(rawhost_test::CreateFakePipeline);
    // Kinds not replaced here keep their real creator. The Kyocera test depends on that: it reads
    // kind 70 through the library's own reader and has only the pipeline faked.
    Register<22>();
    Register<40>();
    Register<41>();
    Register<60>();
    Register<220>();
    Register<1000>();
  }
  void TearDown() override {
    // Restores front to back, which is right as long as a kind is registered once per test. With a
    // second Register() of the same kind, the later entry would hold the fake and would be the one
    // left installed.
    for (auto& [kind, creator] : saved_) QonBRawReaderFactory::SetCreator(kind, creator);
    QonBRawInstallDevelopPipelineFactory(previousFactory_);
  }
  template <int32_t Kind>
  void Register() {
    QonBRawReaderFactory::Creator previous = nullptr;
    // ASSERT_TRUE leaves only Register(), not SetUp(). A kind that was refused is not added to
    // saved_, so TearDown() does not touch it.
    ASSERT_TRUE(QonBRawReaderFactory::SetCreator(Kind, CreateFakeReader<Kind>, &previous));
    saved_.emplace_back(Kind, previous);
  }
  int16_t Read(QonBRawReadHost& host, int32_t kind, const int32_t* area = nullptr, uint8_t m1 = 0, uint8_t m2 = 0) {
    // The storage is passed as not owned, so the same storage_ can serve many reads in one test.
    // The outputs go to members rather than locals, so a test can check them after the call,
    // including those the host left alone.
    return host.ReadRaw(&storage_, false, &param_, kind, &width_, &height_, &toneVariant_, m1, m2, &measured_[0],
                        &measured_[1], area, &originX_, &originY_);
  }
  bool Called(const char* name) const {
    return std::find(Log().calls.begin(), Log().calls.end(), name) != Log().calls.end();
  }
  static std::string TempPath(const char* name) {
    const char* dir = std::getenv("QON_TEST_TMP");
    // An unset and an empty QON_TEST_TMP both fall back to /tmp. The file is created with no
    // content, which is enough here because the fake readers take their sizes and lines from
    // Log().
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/rawhost_" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
    return path;
  }

  QonBRawReadParam param_;
  CountedStorage storage_;
  // -5 is a marker for "not written": the tests that skip the measure pass check that it is still
  // there afterwards.
  int32_t width_ = -5, height_ = -5, toneVariant_ = -5, originX_ = -5, originY_ = -5;
  double measured_[2] = {-5, -5};
  QonBRawDevelopPipelineFactory previousFactory_ = nullptr;
  std::vector<std::pair<int32_t, QonBRawReaderFactory::Creator>> saved_;
};

TEST_F(QonBRawReadHostTest, PseudoExtensionTableIgnoresCase) {
  using T = QonBRawReadTypeDefine;
  // Only the part after the last dot of the file name decides: "a.crw.bak" has no kind although it
  // contains ".crw", and the dot in "dir.x/" does no harm. A missing or empty extension gives -1.
  // These rows must answer the same in both name tables; the names that differ are checked below
  // the loop.
  const std::pair<const char*, int32_t> rows[] = {
      {"a.kodak_raw0", 0},     {"a.SHARP_RAW0", 10},     {"a.nikon_raw0", 20},       {"a.Nef", 22},
      {"a.fuji_raw0", 30},     {"a.pef", 42},            {"a.mamiya_raw0", 50},      {"a.mamiya_raw1", 51},
      {"a.mamiya_raw2", 52},   {"a.mamiya_raw3", 53},    {"a.olympus_raw0", 60},     {"a.ORF", 61},
      {"a.kyocera_raw0", 70},  {"a.kyocera_raw1", 72},   {"a.kyocera_def_raw1", 73}, {"a.sanyo_raw0", 80},
      {"a.cheez_raw0", 90},    {"a.chinon_raw0", 100},   {"a.chinon_raw1", 101},     {"a.panasonic_raw0", 200},
      {"a.mrw", 210},          {"dir.x/IMG_0001.CRW", 220}, {"a.crw.bak", -1},       {"noextension", -1},
      {"a.", -1},              {"", -1},
  };
  for (const auto& [name, kind] : rows) {
    EXPECT_EQ(T::KindFromName(name, T::NameTable::kOpenRaw), kind) << name;
    EXPECT_EQ(T::KindFromName(name, T::NameTable::kReadRaw), kind) << name;
  }
  EXPECT_EQ(T::KindFromName("a.Pentax_Raw1", T::NameTable::kReadRaw), 41);
  EXPECT_EQ(T::KindFromName("a.Pentax_Raw1", T::NameTable::kOpenRaw), -1);
  EXPECT_EQ(T::KindFromName("a.RGB", T::NameTable::kReadRaw), 1000);
  EXPECT_EQ(T::KindFromName("a.rgb", T::NameTable::kOpenRaw), -1);
  // The whole name counts, however long.
  const std::string longName = std::string(3000, 'x') + ".crw";
  EXPECT_EQ(T::KindFromName(longName, T::NameTable::kOpenRaw), 220);
}

TEST_F(QonBRawReadHostTest, FileOperationsMapNamesToReaders) {
  QonBRawReadHost host;
  struct Case {
    const char* file;
    bool readRawFile;
    int16_t status;
    int32_t created;
  };
  const Case cases[] = {
      {"shot.CRW", true, 0, 220},          {"shot.CRW", false, 0, 220},       {"shot.pentax_raw1", true, 0, 41},
      {"shot.pentax_raw1", false, -10007, -2}, {"shot.rgb", true, 0, 1000}, {"shot.rgb", false, -10007, -2},
  };
  // Kind 220 needs this, since both of its rows expect status 0.
  Log().prepareStatus = 0;  // the CRW reader converts the block itself
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.readRawFile ? " ReadRawFile" : " OpenRawFile"));
    // -2 is neither a kind nor the -1 of a failed lookup, so finding it afterwards proves that no
    // reader was created for a name missing from the table.
    Log().createdKind = -2;
    const std::string path = TempPath(c.file);
    int32_t w = 0, h = 0;
    const int16_t st = c.readRawFile
                           ? host.ReadRawFile(path.c_str(), &param_, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr)
                           : host.OpenRawFile(path.c_str(), &w, &h, 1.0, 1.0, 1.0, 0, 0, nullptr, nullptr, -1, 1, 0,
                                              0, nullptr, 0, 0, 0);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(Log().createdKind, c.created);
    host.Release();
    std::remove(path.c_str());
  }
  // A file that cannot be opened answers the storage's status.
  EXPECT_NE(host.ReadRawFile("/nonexistent/dir/x.crw", &param_, -1, nullptr, nullptr, nullptr, 0, 0, nullptr,
                             nullptr),
            0);
  EXPECT_EQ(Log().readersAlive, 0);
}

TEST_F(QonBRawReadHostTest, KindWithoutReaderLeavesHostIdle) {
  QonBRawReadHost host;
  // 20, 0 and 10 have a factory row without a reader class, while 11 and 7 have no row at all.
  // Both sorts must end in the same way.
  for (int32_t kind : {20, 0, 10, 11, 7}) {
    EXPECT_EQ(Read(host, kind), -1) << kind;
    EXPECT_EQ(host.GetSize(nullptr, nullptr), -1);
    EXPECT_EQ(host.ReadLine32(), nullptr);
  }
  // An owned storage is deleted with the refused read, also for kind -1.
  for (int32_t kind : {20, -1}) {
    auto* owned = new CountedStorage;
    // Two storages are alive: the fixture's storage_ and this one. Ownership passes with the call
    // even though the read is refused, so the test must not delete it, and the count has to fall
    // back to 1.
    EXPECT_EQ(CountedStorage::alive, 2);
    host.ReadRaw(owned, true, &param_, kind, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
                 nullptr);
    EXPECT_EQ(CountedStorage::alive, 1) << kind;
  }
}

TEST_F(QonBRawReadHostTest, AreaAndSizeFollowTheShrinkFactor) {
  QonBRawReadHost host;
  Log().width = 3000;
  Log().height = 2000;
  param_.shrinkFactor = 2;
  // Left, top, right and bottom in developed pixels. The host multiplies by the shrink factor and
  // adds a 12-pixel margin on every side: 100 * 2 - 12 = 188 and 200 * 2 + 12 = 412. The origin is
  // reported in developed pixels again, 188 / 2 = 94.
  const int32_t area[4] = {100, 100, 200, 200};
  ASSERT_EQ(Read(host, 40, area), 0);
  EXPECT_EQ(Log().area[0], 188);
  EXPECT_EQ(Log().area[1], 188);
  EXPECT_EQ(Log().area[2], 412);
  EXPECT_EQ(Log().area[3], 412);
  EXPECT_EQ(width_, 1500);
  EXPECT_EQ(height_, 1000);
  EXPECT_EQ(originX_, 94);
  EXPECT_EQ(originY_, 94);
  int32_t w = 0, h = 0;
  EXPECT_EQ(host.GetSize(&w, &h), 0);
  EXPECT_EQ(w, 1500);
  EXPECT_EQ(h, 1000);
  // No full size from the reader: the developed size stands in for it.
  EXPECT_EQ(Log().buildDesc.fullWidth, 1500);
  EXPECT_EQ(Log().buildDesc.bitsPerPixel, 48);
  EXPECT_EQ(Log().buildDesc.originX, 94);
  EXPECT_EQ(Log().builtRecord.shrinkFactor, 2);

  struct Case {
    int32_t area[4];
    int32_t shrink;
    int16_t status;
    int32_t opened[4];
  };
  // In the first row the top is 1 - 12 = -11, raised to -10, and the right is 5 + 12 = 17, which
  // stays odd because only left and top are evened. The second row gives 3 - 12 = -9, raised to
  // -8. The refused rows leave the opened area empty since it is not compared.
  const Case cases[] = {
      {{0, 1, 5, 5}, 1, 0, {-12, -10, 17, 17}},           // a left edge of 0 goes past the image
      {{3, 3, 4, 4}, 1, 0, {-8, -8, 16, 16}},             // odd left and top are raised to even
      {{INT32_MAX / 2, 0, 10, 10}, 4, -1, {}},            // leaves 32 bits
      {{0, 0, INT32_MAX - 5, 10}, 1, -1, {}},             // right plus 12 leaves 32 bits
      {{INT32_MIN + 5, 0, 10, 10}, 1, -1, {}},
      {{0, 0, 10, 10}, 0, -1, {}},                        // no shrink factor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area[0]);
    param_.shrinkFactor = c.shrink;
    EXPECT_EQ(Read(host, 40, c.area), c.status);
    if (c.status == 0) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Log().area[i], c.opened[i]) << i;
    } else {
      // The host is shared by all rows, so this also shows that a refused area ends the read that
      // an earlier row left active.
      EXPECT_EQ(host.GetSize(nullptr, nullptr), -1);
    }
  }
  Log().fullWidth = 4000;
  Log().fullHeight = 3000;
  param_.shrinkFactor = 1;
  ASSERT_EQ(Read(host, 40), 0);
  EXPECT_EQ(Log().buildDesc.fullWidth, 4000);
  EXPECT_EQ(Log().buildDesc.fullHeight, 3000);
}

TEST_F(QonBRawReadHostTest, MeasurePassRunsOnlyAtFullResolution) {
  QonBRawReadHost host;
  const int32_t area[4] = {10, 10, 20, 20};
  ASSERT_EQ(Read(host, 40, area, 1, 0), 0);
  EXPECT_EQ(Log().prescanLines, Log().height);
  // The analysis uses up the reader's lines, so the reader is opened a second time to deliver them
  // again for the real read.
  ASSERT_EQ(Log().opens, 2);
  EXPECT_TRUE(Log().openHadArea[0]);
  EXPECT_FALSE(Log().openHadArea[1]);
  EXPECT_EQ(Log().openTell[1], 0);  // the storage went back to its start
  EXPECT_EQ(width_, 8);             // the sizes of the second open are not kept
  // Request 1 takes the first measured value only; both are reported.
  EXPECT_EQ(Log().builtRecord.rsScale[0], 0.5);
  EXPECT_EQ(Log().builtRecord.rsScale[1], 1.0);
  // Both slots are written, but the one that was not requested reports a neutral 1.0. When both
  // are requested the fake's second value is 2.0, as the OpenRaw test shows.
  EXPECT_EQ(measured_[0], 0.5);
  EXPECT_EQ(measured_[1], 1.0);
  std::vector<std::string> order(Log().calls.begin(), Log().calls.end());
  // The analysis has to come before Build, because the measured scale is part of the record that
  // Build receives.
  EXPECT_EQ(order, (std::vector<std::string>{"Init", "Prescan", "Build"}));

  Log() = FakeLog{};
  // Both measurements are requested, yet shrink factor 2 suppresses the pass: one open, and the
  // outputs keep their marker.
  param_.shrinkFactor = 2;
  measured_[0] = measured_[1] = -5;
  ASSERT_EQ(Read(host, 40, nullptr, 1, 1), 0);
  EXPECT_FALSE(Called("Prescan"));
  EXPECT_EQ(Log().opens, 1);
  EXPECT_EQ(measured_[0], -5);

  Log() = FakeLog{};
  param_.shrinkFactor = 1;
  ASSERT_EQ(Read(host, 40, nullptr, 0, 0), 0);
  EXPECT_FALSE(Called("Prescan"));
}

TEST_F(QonBRawReadHostTest, FailuresLeaveTheStatesTheyName) {
  struct Case {
    const char* what;
    // Applied after a first good read of kind 40 and just before the read under test, so it
    // affects only the second one.
    void (*arrange)(FakeLog&, QonBRawReadParam&);
    int32_t kind;
    uint8_t measure;
    int16_t status;
    // Separates the checks made before the host gives up its current read from the failures after
    // that point. Only the first two rows are of the early sort.
    bool released;          // else the earlier read is still active
    // With no new reader the count is 1, which is the earlier reader's close. A failed open gives
    // 2, so a reader whose Open failed is closed as well.
    int32_t closes;         // reader closes, the earlier reader's included
    bool pipelineReset;     // the pipeline's stages released before the release
  };
  const Case cases[] = {
      {"kind -1", [](FakeLog&, QonBRawReadParam&) {}, -1, 0, -10007, false, 0, false},
      {"switch without environment", [](FakeLog&, QonBRawReadParam& p) { p.developSwitches[0] = 1; }, 40, 0, kFail,
       false, 0, false},
      {"no reader", [](FakeLog&, QonBRawReadParam&) {}, 20, 0, -1, true, 1, false},
      {"open fails", [](FakeLog& g, QonBRawReadParam&) { g.openStatus = -10605; }, 40, 0, -10605, true, 2, false},
      {"init fails", [](FakeLog& g, QonBRawReadParam&) { g.initStatus = 1234; }, 40, 0, 1234, true, 3, false},
      {"no defaults", [](FakeLog&, QonBRawReadParam&) {}, 22, 0, kFail, true, 3, false},
      {"build fails", [](FakeLog& g, QonBRawReadParam&) { g.buildStatus = -30001; }, 40, 0, -30001, true, 3, true},
      {"analysis fails", [](FakeLog& g, QonBRawReadParam&) { g.prescanStatus = -10003; }, 40, 1, -10003, true, 3,
       true},
      {"reopen fails", [](FakeLog& g, QonBRawReadParam&) { g.reopenStatus = -77; }, 40, 1, -77, true, 4, true},
      {"no pipeline factory", [](FakeLog&, QonBRawReadParam&) { QonBRawInstallDevelopPipelineFactory(nullptr); }, 40,
       0, kFail, true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonBRawReadHost host;
    Log() = FakeLog{};
    param_ = QonBRawReadParam{};
    // The last row removes the factory. Installing it again for every row keeps the rows
    // independent of their order.
    QonBRawInstallDevelopPipelineFactory(rawhost_test::CreateFakePipeline);
    ASSERT_EQ(Read(host, 40), 0);
    Log().calls.clear();
    // Cleared so that only the second read is counted. The alive counters stay as they are,
    // because the earlier reader and pipeline still exist.
    Log().opens = Log().closes = 0;
    c.arrange(Log(), param_);
    EXPECT_EQ(Read(host, c.kind, nullptr, c.measure, 0), c.status);
    EXPECT_EQ(host.GetSize(nullptr, nullptr), c.released ? -1 : 0);
    // When the earlier read survives, it must still deliver lines, not just report its size.
    EXPECT_EQ(host.ReadLine32() == nullptr, c.released);
    EXPECT_EQ(Log().readersAlive, c.released ? 0 : 1);
    EXPECT_EQ(Log().pipelinesAlive, c.released ? 0 : 1);
    EXPECT_EQ(Log().closes, c.closes);
    std::string calls;
    for (const std::string& s : Log().calls) calls += s + " ";
    // The calls are joined with blanks, so this matches only a Reset directly followed by End.
    EXPECT_EQ(calls.find("Reset End") != std::string::npos, c.pipelineReset) << calls;
  }
}

TEST_F(QonBRawReadHostTest, DevelopSwitchesNeedTheEnvironmentsStages) {
  TestHost host;
  DefectMapSwitches& env = host.Environment();
  // The switch asks for a stage and the valid flag says that its data is there. A read needs both,
  // and then turns the stage's on flag on.
  env.darkValid = 1;
  param_.developSwitches[0] = 1;
  ASSERT_EQ(Read(host, 40), 0);
  EXPECT_EQ(env.darkOn, 1);
  EXPECT_EQ(env.seamOn, 0);
  EXPECT_TRUE(Log().buildHadEnvironment);

  param_.developSwitches[1] = 1;  // no seam data
  // Refused before the running read is touched, although the dark stage on its own would have been
  // accepted.
  EXPECT_EQ(Read(host, 40), kFail);
  EXPECT_EQ(host.GetSize(nullptr, nullptr), 0);  // the earlier read stays

  param_.developSwitches[0] = param_.developSwitches[1] = 0;
  ASSERT_EQ(Read(host, 40), 0);
  // The on flags follow the block at every read, so a stage from an earlier read does not stay
  // switched on.
  EXPECT_EQ(env.darkOn, 0);
}

TEST_F(QonBRawReadHostTest, LineSourcesWriteEachSampleThreeTimes) {
  QonBRawReadHost host;
  Log().width = 6;
  Log().height = 3;
  ASSERT_EQ(Read(host, 40), 0);
  for (int row = 0; row < 3; ++row) {
    // Alternating the two calls shows that they share one line position: each takes the reader's
    // next row, whichever output format is asked for.
    uint8_t* line = row % 2 ? host.ReadLine64() : host.ReadLine32();
    ASSERT_NE(line, nullptr);
    const std::vector<uint16_t>& src = Log().lastSource;
    // 6 samples, each written three times, make 18 values. In row 2 the last sample is 2 * 1000 +
    // 5 + 1 = 2006 and fills entries 15 to 17.
    ASSERT_EQ(src.size(), 18u);
    for (int x = 0; x < 6; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(src[3 * x + k], row * 1000 + x + 1);
  }
  EXPECT_EQ(host.GetLineCounter(), 3);
  EXPECT_EQ(host.ReadLine32(), nullptr);  // the reader's null line ends the run
  EXPECT_EQ(host.GetLineCounter(), 3);

  // Shrink 2: two reader samples per developed pixel.
  Log().width = 12;
  param_.shrinkFactor = 2;
  ASSERT_EQ(Read(host, 40), 0);
  EXPECT_EQ(width_, 6);
  ASSERT_NE(host.ReadLine32(), nullptr);
  // The source line keeps the reader's full width, 12 * 3 = 36 values, while the developed width
  // is 12 / 2 = 6.
  ASSERT_EQ(Log().lastSource.size(), 36u);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(Log().lastSource[3 * x + 2], x + 1);
  host.Release();
  EXPECT_EQ(host.ReadLine64(), nullptr);
}

TEST_F(QonBRawReadHostTest, ColourBlockGetsToneCurveOnlyFromValidTables) {
  QonBRawReadHost host;
  Log().prepareStatus = 0;
  Log().prepareTone = true;
  Log().prepareMatrixCount = 1;
  ASSERT_EQ(Read(host, 40), 0);
  // Here the reader prepares the block itself, and the variant comes back as -1 instead of one
  // derived from toneTableMode.
  EXPECT_EQ(toneVariant_, -1);
  EXPECT_EQ(host.GetReaderStatusWord(), 3);
  const QonZColorConversionBlock& block = host.GetColorConversionBlock();
  ASSERT_EQ(block.baseCurve.GetCount(), 4088);
  // Positions and values are both divided by the last index, 4087, so entry 4087 lands exactly on
  // 1.0 and a table value of 1000 becomes 1000 / 4087.
  EXPECT_DOUBLE_EQ(block.baseCurve.GetPoints()[4087].x, 1.0);
  EXPECT_DOUBLE_EQ(block.baseCurve.GetPoints()[2000].y, 1000 / 4087.0);
  EXPECT_EQ(block.gamma, 2.5);
  EXPECT_EQ(block.valueLimit, 4087.0);
  EXPECT_EQ(block.outputMatrix.m[4], 4.0);
  EXPECT_DOUBLE_EQ(block.inputMatrix.m[8], 1.0 / 8);

  // The second read on the same host must not inherit anything: the curve is emptied and the
  // matrix entry returns to 1.0.
  Log().prepareTone = false;
  Log().prepareMatrixCount = 0;
  ASSERT_EQ(Read(host, 40), 0);
  EXPECT_EQ(host.GetColorConversionBlock().baseCurve.GetCount(), 0);
  EXPECT_EQ(host.GetColorConversionBlock().outputMatrix.m[4], 1.0);
}

TEST_F(QonBRawReadHostTest, KindDefaultsAndToneVariantWhenTheReaderLeavesThem) {
  QonBRawReadHost host;
  struct Case {
    int32_t mode;
    int32_t variant;
  };
  // The last two modes, 999 and 20000, get variant 1, the same as 10001.
  for (const Case& c : {Case{0, 0}, Case{10001, 1}, Case{11002, 2}, Case{3, 3}, Case{999, 1}, Case{20000, 1}}) {
    param_.toneTableMode = c.mode;
    ASSERT_EQ(Read(host, 40), 0);
    EXPECT_EQ(toneVariant_, c.variant) << c.mode;
  }
  // The kind's defaults, then the block's white balance on top.
  param_ = QonBRawReadParam{};
  const double f1 = 2.0, f2 = 0.5;
  param_.SetWBParam(2, &f1, &f2, nullptr, nullptr);
  ASSERT_EQ(Read(host, 40), 0);
  EXPECT_EQ(Log().builtRecord.saturation[0], 65535);
  EXPECT_EQ(Log().builtRecord.gainRed, host.GetGain1());
  EXPECT_EQ(Log().builtRecord.gainBlue, host.GetGain2());
  EXPECT_EQ(Log().builtRecord.gainAll, host.GetExposureGain());
  QonFDevelopParam expected;
  // Repeats the host's order: kind defaults first, then the block on top. Reversed, the defaults
  // would overwrite the block's white balance.
  host.SetKindDefaults(&expected, 1.0, 1.0, 1.0, 40);
  param_.SetToDevelopRecord(&expected);
  EXPECT_EQ(Log().builtRecord.inputScale[0], expected.inputScale[0]);
  EXPECT_EQ(Log().builtRecord.inputScale[2], expected.inputScale[2]);
}

TEST_F(QonBRawReadHostTest, OpenRawBuildsItsBlockFromPlainValues) {
  QonBRawReadHost host;
  Log().width = 40;
  int32_t w = 0, h = 0, variant = 0;
  double m1 = 0, m2 = 0;
  ASSERT_EQ(host.OpenRaw(&storage_, false, 40, &w, &h, 1.0, 1.0, 1.0, 1, 1, &m1, &m2, 2, 1, 1, &variant, 0, 1, 1),
            kFail);  // develop switch 1 without an environment
  // Same call with the develop switch off. Both measurements are requested, but shrink factor 2
  // gives a width of 40 / 2 = 20 and no analysis pass.
  ASSERT_EQ(host.OpenRaw(&storage_, false, 40, &w, &h, 1.0, 1.0, 1.0, 1, 1, &m1, &m2, 2, 0, 1, &variant, 0, 1, 1),
            0);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(Log().builtRecord.shrinkFactor, 2);
  EXPECT_FALSE(Called("Prescan"));
  Log().calls.clear();
  ASSERT_EQ(host.OpenRaw(&storage_, false, 40, &w, &h, 1.0, 1.0, 1.0, 1, 1, &m1, &m2, 1, 0, 0, &variant, 0, 0, 0),
            0);
  EXPECT_TRUE(Called("Prescan"));
  EXPECT_EQ(m1, 0.5);
  EXPECT_EQ(m2, 2.0);
  auto* owned = new CountedStorage;
  ASSERT_EQ(host.OpenRaw(owned, true, 40, &w, &h, 1.0, 1.0, 1.0, 0, 0, nullptr, nullptr, 1, 0, 0, nullptr, 0, 0, 0),
            0);
  // The owned storage has to live as long as the read, since lines are still to come from it.
  // Release() deletes it, while storage_, used by the reads before, is left alone.
  EXPECT_EQ(CountedStorage::alive, 2);
  host.Release();
  EXPECT_EQ(CountedStorage::alive, 1);
}

// The kinds whose reader classes are built into the library.
static bool IsBuiltReaderKind(int32_t kind) {
  // The kinds of the factory table without 0, 10 and 20. A kind that gains or loses its reader
  // class has to be changed here too.
  for (int32_t k : {21, 22, 30, 40, 41, 42, 50, 51, 52, 53, 60, 61, 70, 72, 73, 74, 80, 90, 100, 101, 200, 210, 220,
                    1000})
    if (k == kind) return true;
  return false;
}

TEST(QonBRawReaderFactory, RowsWithoutReaderCreateNothing) {
  const int32_t kinds[] = {0,  10, 20, 21, 22, 30, 40, 41, 42, 50, 51, 52,  53,  60,  61,
                           70, 72, 73, 74, 80, 90, 100, 101, 200, 210, 220, 1000};
  // Fails when a row is added to the table but not to this list, so a new kind cannot go
  // unchecked.
  ASSERT_EQ(QonBRawReaderFactory::GetRowCount(), static_cast<int32_t>(std::size(kinds)));
  for (int32_t kind : kinds) {
    const QonBRawReaderFactory::Row* row = QonBRawReaderFactory::FindRow(kind);
    ASSERT_NE(row, nullptr) << kind;
    EXPECT_EQ(row->readerClass == nullptr, kind < 21) << kind;
    QonBRawReadBase* reader = QonBRawReaderFactory::Create(kind);
    EXPECT_EQ(reader != nullptr, IsBuiltReaderKind(kind)) << kind;
    if (reader) {
      // The plain sensor dumps answer no variant code, the Kyocera readers 70.
      const bool dump = kind == 21 || kind == 30 || kind == 40 || kind == 41 || kind == 50 || kind == 60 ||
                        (kind >= 72 && kind <= 101) || kind == 200;
      // 74 is tested first because it also lies in the 72 to 101 range of the dumps, which would
      // make it expect -1.
      EXPECT_EQ(reader->GetRawKind(), kind == 74 ? 70 : dump ? -1 : kind) << kind;
    }
    // Create() hands the reader to the caller. Deleting null is harmless for the kinds without
    // one.
    delete reader;
  }
  EXPECT_STREQ(QonBRawReaderFactory::FindRow(220)->readerClass, "QonBRawReadCanonCRW");
  EXPECT_STREQ(QonBRawReaderFactory::FindRow(73)->readerClass, "QonBRawReadKyocera16");
  EXPECT_EQ(QonBRawReaderFactory::FindRow(11), nullptr);
  // A creator can be set only for a row that names a reader class: 20 has a row without one, and
  // 11 has no row.
  EXPECT_FALSE(QonBRawReaderFactory::SetCreator(20, CreateFakeReader<20>));
  EXPECT_FALSE(QonBRawReaderFactory::SetCreator(11, CreateFakeReader<11>));
}

TEST(QonBRawReadBase, BaseAnswersFailAndSkipLinesStopsAtNull) {
  QonBRawReadBase base;
  int32_t w = 0, h = 0;
  EXPECT_EQ(base.Open(nullptr, &w, &h, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(base.Close(), -1);
  EXPECT_EQ(base.ReadNextLine(), nullptr);
  EXPECT_EQ(base.GetSize(&w, &h), -1);
  EXPECT_EQ(base.GetFullSize(&w, &h), -1);
  EXPECT_EQ(base.GetRawKind(), -1);
  EXPECT_EQ(base.PrepareDevelop(nullptr, nullptr, nullptr), -1);
  // Skipping no lines succeeds without reading. Skipping two fails at once, because the base's
  // first line is already null.
  EXPECT_EQ(base.SkipLines(0), 0);
  EXPECT_EQ(base.SkipLines(2), -1);
}

// A Kyocera file (kind 70) hands the dispatcher its camera header: the tone
// variant from the first mode byte, the white balance when the block's mode
// leaves it to the camera, and the green gain as the exposure default.
TEST_F(QonBRawReadHostTest, KyoceraHeaderGivesVariantWhiteBalanceAndGain) {
  std::vector<uint8_t> file(9434624, 0);
  // Stores a value high byte first. The white balance values count in 64ths, so 192 is 3.0. Red
  // and blue are then taken relative to green: 3.0 / 2.0 = 1.5 and 1.0 / 2.0 = 0.5, and green
  // itself, 2.0, is the exposure gain.
  const auto be16 = [&](size_t at, uint16_t v) {
    file[at] = uint8_t(v >> 8);
    file[at + 1] = uint8_t(v);
  };
  be16(62, 192);  // red 3.0 before the green gain
  be16(66, 128);  // green 2.0
  be16(74, 64);   // blue 1.0
  file[79] = 2;   // develop mode
  file[55] = 13;  // ISO index of the shot
  file[59] = 144; // exposure time 2^(144 / 8) / 16384 = 16
  struct Case {
    int32_t wbMode, brightnessMode;
    double gain1, gain2, exposure;
  } cases[] = {{1, 1, 1.5, 0.5, 2.0}, {3, 0, 1.5, 0.5, 1.0}, {0, 3, 1.0, 1.0, 2.0}};
  // The rows take the two modes apart: with wbMode 0 the gains stay 1.0, and with brightnessMode 0
  // the exposure stays 1.0, whatever the header holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wbMode * 10 + c.brightnessMode);
    QonZStorageMemBrowse mem(file.data(), static_cast<int32_t>(file.size()));
    param_ = QonBRawReadParam{};
    param_.wbMode = c.wbMode;
    param_.brightnessMode = c.brightnessMode;
    QonBRawReadHost host;
    ASSERT_EQ(host.ReadRaw(&mem, false, &param_, 70, &width_, &height_, &toneVariant_, 0, 0, &measured_[0],
                           &measured_[1], nullptr, &originX_, &originY_),
              0);
    EXPECT_EQ(toneVariant_, 2);
    QonFDevelopParam expected;
    host.SetKindDefaults(&expected, c.exposure, c.gain1, c.gain2, 70);
    param_.SetToDevelopRecord(&expected);
    EXPECT_EQ(Log().builtRecord.gainRed, expected.gainRed);
    EXPECT_EQ(Log().builtRecord.gainBlue, expected.gainBlue);
    EXPECT_EQ(Log().builtRecord.gainAll, expected.gainAll);
    // The header's values reach the record: without them it would differ.
    QonFDevelopParam plain;
    // Comparing with expected alone would also pass if the header had no influence on the record,
    // so the gains must differ from those of neutral inputs too.
    host.SetKindDefaults(&plain, 1.0, 1.0, 1.0, 70);
    param_.SetToDevelopRecord(&plain);
    if (c.wbMode != 0) {
      EXPECT_NE(Log().builtRecord.gainRed, plain.gainRed);
    }
    if (c.brightnessMode != 0) {
      EXPECT_NE(Log().builtRecord.gainAll, plain.gainAll);
    }
    // The header is also the shot record of the build: ISO index at byte
    // 56, exposure time at byte 64.
    ASSERT_TRUE(Log().buildHadShot);
    EXPECT_EQ(Log().builtShot.bytes[56], 13);
    double time = 0;
    // Copied out because the record is a plain byte array, which cannot be read as a double
    // directly.
    std::memcpy(&time, Log().builtShot.bytes + 64, sizeof time);
    EXPECT_EQ(time, 16.0);
    host.Release();
  }
  // A later read of a reader without a camera header hands an empty record.
  QonBRawReadHost host;
  QonZStorageMemBrowse mem(file.data(), static_cast<int32_t>(file.size()));
  ASSERT_EQ(host.ReadRaw(&mem, false, &param_, 70, &width_, &height_, nullptr, 0, 0, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            0);
  // Same host as the Kyocera read just before, so the shot record must have been cleared and not
  // carried over.
  ASSERT_EQ(Read(host, 40), 0);
  for (uint8_t b : Log().builtShot.bytes) ASSERT_EQ(b, 0);
}

}  // namespace
