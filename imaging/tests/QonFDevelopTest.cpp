// The develop pipeline object: refusals, which stages a block asks for and
// the order they are released in, the input tables against a numpy model,
// and the 2 x 2 binning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using developtest::Geometry;
using developtest::MosaicFeed;
using developtest::PlainParam;
using developtest::StageLog;
using developtest::StageTableScope;
using C = QonFDevelopStageClass;

// Turns literals into strings so that comparisons with the stage log go by content and not by
// pointer.
std::vector<std::string> Names(std::initializer_list<const char*> n) { return {n.begin(), n.end()}; }

TEST(QonFDevelop, InitReportsTheBlockSize) {
  QonFDevelop d;
  // Both entries start at -1, so a value that Init does not write would show.
  int32_t record[2] = {-1, -1};
  EXPECT_EQ(d.Init(record), 0);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], int32_t(sizeof(QonFDevelopParam)));
  // The record is optional: a null pointer is accepted and Init still succeeds.
  EXPECT_EQ(d.Init(static_cast<int32_t*>(nullptr)), 0);
  EXPECT_EQ(d.CheckBitsPerPixel(48), 0);
  EXPECT_EQ(d.CheckBitsPerPixel(64), -30001);
}

// Each case departs in one point from a build that would otherwise pass. After the refusal no
// stage and no input table may remain, and reading a line must fail instead of working on a
// half-built chain.
TEST(QonFDevelop, RefusalsLeaveNothingBuilt) {
  struct Case {
    const char* what;
    uint8_t refusal;
    int32_t bits;
    bool removeNN;
    uint16_t status;
  };
  // Statuses are compared as unsigned 16-bit values, so the absent class, -10003, is written
  // through int16_t and becomes 55533.
  const Case cases[] = {
      {"refusal byte", 1, 48, false, 35530},
      {"64 bits per pixel", 0, 64, false, 35535},
      {"no NN class", 0, 48, true, uint16_t(int16_t(-10003))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The creator table is global. The entry is saved before it is removed and put back straight
    // after Build, ahead of the checks, so that later cases and tests find it again.
    const QonFDevelopStageCreator saved = QonFDevelopGetStageCreator(C::kNN);
    if (c.removeNN) QonFDevelopSetStageCreator(C::kNN, nullptr);
    QonFDevelop d;
    d.Init(static_cast<int32_t*>(nullptr));
    QonFDevelopParam p = PlainParam();
    QonBRawRunGeometry g = Geometry(8, 4);
    g.refusal = c.refusal;
    g.bitsPerPixel = c.bits;
    MosaicFeed feed{std::vector<uint16_t>(32, 100), 8, 4};
    EXPECT_EQ(uint16_t(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr)), c.status);
    QonFDevelopSetStageCreator(C::kNN, saved);
    EXPECT_FALSE(d.IsBuilt());
    for (int i = 0; i < int(C::kCount); ++i) EXPECT_EQ(d.GetStage(C(i)), nullptr) << i;
    EXPECT_EQ(d.GetInputTable(0), nullptr);
    // One output line of 8 pixels with four 16-bit values each, 8 bytes per pixel.
    uint8_t line[8 * 8];
    EXPECT_NE(d.ReadLine16(&feed, line), 0);
  }
}

// The prescan needs the rescaling class. Without it the call must answer the absent-class status
// before it reads a line, and leave the scale already in the block as it was.
TEST(QonFDevelop, PrescanWithoutTheRescalingStage) {
  StageTableScope scope;
  scope.Remove(C::kRS);
  QonFDevelop d;
  QonFDevelopParam p;
  p.rsScale[0] = 1.5;
  const QonBRawRunGeometry g = Geometry(8, 4);
  MosaicFeed feed{std::vector<uint16_t>(32, 100), 8, 4};
  EXPECT_EQ(d.Prescan(&g, MosaicFeed::Read, &feed, &p, 0), -10003);
  EXPECT_EQ(p.rsScale[0], 1.5);
  EXPECT_EQ(feed.reads, 0);
}

TEST(QonFDevelop, AbsentClassReleasesWhatWasMade) {
  // The scope must outlive the pipeline. Declared first, it is destroyed last, so stages released
  // by the destructor of d still find the test table in place.
  StageTableScope scope;
  scope.Remove(C::kNR);
  QonFDevelop d;
  QonFDevelopParam p;  // sharpening, RD with its direction stage, then NR
  const QonBRawRunGeometry g = Geometry(16, 8);
  EXPECT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), -10003);
  EXPECT_EQ(StageLog::Get().made, Names({"QonFSharp", "QonFDevelopRD", "QonFDevelopRD_DIR"}));
  // The release is neither the order of making nor its reverse: the direction stage goes before
  // the demosaic that was made ahead of it.
  EXPECT_EQ(StageLog::Get().released, Names({"QonFSharp", "QonFDevelopRD_DIR", "QonFDevelopRD"}));
  EXPECT_FALSE(d.IsBuilt());
}

TEST(QonFDevelop, BlocksAskForTheirStages) {
  // The lambdas in the table capture nothing, so they convert to the plain function pointer that
  // edit holds.
  struct Case {
    const char* what;
    void (*edit)(QonFDevelopParam&);
    std::vector<std::string> made;
  };
  const std::string sharp = "QonFSharp", rd = "QonFDevelopRD", rdDir = "QonFDevelopRD_DIR", nr = "QonFDevelopNR",
                    bl = "QonFDevelopBL", refine = "QonFDevelopRefine";
  // Each edit starts from the default block. Methods 0, 3 and 4 have demosaics of their own, and
  // the other values tried (1, 2, 5 and -1) give the bilinear one. Method 3 is the one here
  // without a direction stage. A refine count of 7 yields five stages, while 0 and -3 yield none.
  // The scales are compared with 1 without a tolerance, so 1.0000001 already brings in the
  // rescaling stage.
  const std::vector<Case> cases = {
      {"defaults", [](QonFDevelopParam&) {}, {sharp, rd, rdDir, nr}},
      {"method 3", [](QonFDevelopParam& p) { p.demosaicMethod = 3; }, {sharp, "QonFDevelopNN", nr}},
      {"method 1", [](QonFDevelopParam& p) { p.demosaicMethod = 1; }, {sharp, bl, rdDir, nr}},
      {"method 2", [](QonFDevelopParam& p) { p.demosaicMethod = 2; }, {sharp, bl, rdDir, nr}},
      {"method 5", [](QonFDevelopParam& p) { p.demosaicMethod = 5; }, {sharp, bl, rdDir, nr}},
      {"method -1", [](QonFDevelopParam& p) { p.demosaicMethod = -1; }, {sharp, bl, rdDir, nr}},
      {"method 4", [](QonFDevelopParam& p) { p.demosaicMethod = 4; },
       {sharp, "QonFDevelopMV0", "QonFDevelopMV0_DIR", nr}},
      {"refine 7", [](QonFDevelopParam& p) { p.refineCount = 7; },
       {sharp, rd, rdDir, refine, refine, refine, refine, refine, nr}},
      {"refine 0", [](QonFDevelopParam& p) { p.refineCount = 0; }, {sharp, rd, rdDir, nr}},
      {"refine -3", [](QonFDevelopParam& p) { p.refineCount = -3; }, {sharp, rd, rdDir, nr}},
      {"rs 1 1", [](QonFDevelopParam& p) { p.rsScale[0] = p.rsScale[1] = 1.0; }, {sharp, rd, rdDir, nr}},
      {"rs 1 1.0000001", [](QonFDevelopParam& p) { p.rsScale[1] = 1.0000001; },
       {"QonFDevelopRS", sharp, rd, rdDir, nr}},
      {"hot pixels", [](QonFDevelopParam& p) {
         // One hot pixel is enough for the defect stage. The two strengths at 0 drop the
         // sharpening and NR stages, which the default block asks for.
         p.hotPixels.count = 1;
         p.sharpRawStrength = 0;
         p.nrStrength = 0;
       },
       {"QonFDevelopDefectQON", rd, rdDir}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scope for each case, since the log compared below must hold the stages of this case
    // alone.
    StageTableScope scope;
    QonFDevelop d;
    QonFDevelopParam p;
    c.edit(p);
    const QonBRawRunGeometry g = Geometry(16, 8);
    ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
    EXPECT_EQ(StageLog::Get().made, c.made);
    EXPECT_EQ(d.End(), 0);
    // Only the count is compared here: each stage made must be released once. The order is the
    // subject of the neighbouring tests.
    EXPECT_EQ(StageLog::Get().released.size(), c.made.size());
  }
}

TEST(QonFDevelop, DefectMapWinsOverHotPixelsAndReleaseKeepsItsOrder) {
  StageTableScope scope;
  QonFDevelop d;
  QonFDevelopParam p;
  // The settings from here on switch on nearly every optional stage, so that one build shows the
  // longest chain and its order.
  p.tmcParam.coefficient = 4;
  p.hotPixels.count = 3;
  // Points in a single channel are enough to ask for the ST stage.
  p.stParam.count[1] = 2;
  p.rsScale[0] = 1.2;
  p.refineCount = 2;
  p.olNoiseCutOn = 1;
  p.noiseCutStrength = 5;
  p.ccOn = 1;
  p.sharpOutStrength = 10;
  // With mode 0 the output sharpening is made as QonFSmartSharp, and GetLumaSharpen answers true
  // after the build.
  p.sharpOutMode = 0;
  p.dgcOn = 1;
  // Default-made records will do: it is their presence in the Build call that selects
  // QonFDevelopDefect, and the three hot pixels set above then bring in no QonFDevelopDefectQON.
  DefectMapSwitches map;
  DefectShotRecord shot;
  const QonBRawRunGeometry g = Geometry(16, 8);
  ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, &map, &shot), 0);
  // Stages are logged as they are made, not as the data passes. The demosaic is listed before its
  // direction stage, although the pixels reach the direction stage first. That is why the bits
  // below read 112 and then 48: the demosaic takes direction pixels, the direction stage takes the
  // plain 48-bit mosaic.
  EXPECT_EQ(StageLog::Get().made,
            Names({"QonFDevelopTMC", "QonFDevelopDefect", "QonFDevelopST", "QonFDevelopRS", "QonFSharp",
                   "QonFDevelopRD", "QonFDevelopRD_DIR", "QonFDevelopRefine", "QonFDevelopRefine", "QonFDevelopNR",
                   "QonFDevelopOLNoiseCut", "QonFNoiseCut", "QonFDevelopCC", "QonFSmartSharp", "QonFDevelopDGC",
                   "QonFDevelopAVGC"}));
  // Bits per pixel of each connection, in the same order.
  EXPECT_EQ(StageLog::Get().bits,
            (std::vector<int32_t>{48, 48, 48, 48, 48, 112, 48, 112, 112, 112, 64, 64, 64, 64, 64, 80}));
  EXPECT_TRUE(d.GetLumaSharpen());
  // A second build releases the first one before it makes anything.
  StageLog::Get().released.clear();
  ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, &map, &shot), 0);
  // Sharpening goes first although it was made fifth, the direction stage goes before its
  // demosaic, and CC and the smart sharpening go before the two noise cuts. The rest follows the
  // order of making.
  EXPECT_EQ(StageLog::Get().released,
            Names({"QonFSharp", "QonFDevelopTMC", "QonFDevelopDefect", "QonFDevelopST", "QonFDevelopRS",
                   "QonFDevelopRD_DIR", "QonFDevelopRD", "QonFDevelopRefine", "QonFDevelopRefine", "QonFDevelopNR",
                   "QonFDevelopCC", "QonFSmartSharp", "QonFDevelopOLNoiseCut", "QonFNoiseCut", "QonFDevelopDGC",
                   "QonFDevelopAVGC"}));
  // The log is emptied so that the count after Reset covers the second build alone: 16 stages,
  // each released once.
  StageLog::Get().released.clear();
  EXPECT_EQ(d.Reset(), 0);
  EXPECT_EQ(StageLog::Get().released.size(), 16u);
}

// ---- input tables ----

std::string Json(const QonFDevelopParam& p) {
  std::ostringstream o;
  // Seventeen significant digits carry a double through text unchanged, so the model computes with
  // exactly the gains and curve points that the C++ code uses.
  o.precision(17);
  auto arr3 = [&](const int32_t* v) { o << "[" << v[0] << "," << v[1] << "," << v[2] << "]"; };
  o << "{\"black\":";
  arr3(p.black);
  o << ",\"inputScale\":";
  arr3(p.inputScale);
  o << ",\"saturation\":";
  arr3(p.saturation);
  o << ",\"linPointCount\":" << p.linPointCount << ",\"linPoints\":[";
  for (int c = 0; c < 3; ++c) {
    o << (c ? "," : "") << "[";
    // Only the points in use are written. With a count of 0 each channel becomes an empty list,
    // and the model still gets three entries.
    for (int i = 0; i < p.linPointCount; ++i)
      o << (i ? "," : "") << "[" << p.linPoints[c][i].input << "," << p.linPoints[c][i].output << "]";
    o << "]";
  }
  o << "],\"curves\":[";
  for (int c = 0; c < 3; ++c) {
    o << (c ? "," : "") << "[";
    // A curve without points gives an empty list, which keeps the channel's position in the array.
    for (int i = 0; i < p.toneCurve[c].GetCount(); ++i)
      o << (i ? "," : "") << "[" << p.toneCurve[c].GetPoints()[i].x << "," << p.toneCurve[c].GetPoints()[i].y << "]";
    o << "]";
  }
  o << "],\"gainRed\":" << p.gainRed << ",\"gainBlue\":" << p.gainBlue << ",\"gainAll\":" << p.gainAll << "}";
  return o.str();
}

// Each case edits a default block, builds the three tables and compares all 65536 entries per
// channel with the model. BuildInputTables is static, so no stage or pipeline is needed.
TEST(QonFDevelop, InputTablesEqualTheModel) {
  struct Case {
    const char* what;
    void (*edit)(QonFDevelopParam&);
  };
  const Case cases[] = {
      {"linear ramp", [](QonFDevelopParam&) {}},
      {"ramp to the channel levels, no saturation",
       [](QonFDevelopParam& p) {
         // The levels differ by channel, so tables handed out in the wrong order would not match.
         p.inputScale[0] = 16000, p.inputScale[1] = 4095, p.inputScale[2] = 9000;
       }},
      {"black, levels and saturation",
       [](QonFDevelopParam& p) {
         p.black[0] = 128, p.black[1] = 64, p.black[2] = 256;
         p.inputScale[0] = 16000, p.inputScale[1] = 15000, p.inputScale[2] = 12000;
         p.saturation[0] = 15800, p.saturation[1] = 14000, p.saturation[2] = 11000;
       }},
      {"linearisation points",
       [](QonFDevelopParam& p) {
         static const int32_t pts[4][2] = {{500, 300}, {1500, 1400}, {3000, 3500}, {4087, 4087}};
         p.black[0] = 10, p.black[1] = 20, p.black[2] = 30;
         p.inputScale[0] = 60000, p.inputScale[1] = 30000, p.inputScale[2] = 4095;
         p.linPointCount = 4;
         // The points shift with the channel to keep the three tables apart: the first point is
         // (500, 300) in channel 0 and (420, 240) in channel 2.
         for (int c = 0; c < 3; ++c)
           for (int i = 0; i < 4; ++i) p.linPoints[c][i] = {pts[i][0] - 40 * c, pts[i][1] - 30 * c};
       }},
      {"points with saturation",
       [](QonFDevelopParam& p) {
         p.inputScale[0] = p.inputScale[1] = p.inputScale[2] = 16383;
         p.linPointCount = 2;
         // Only the last output changes with the channel: 3900, 3800 and 3700.
         for (int c = 0; c < 3; ++c) p.linPoints[c][0] = {2000, 1000}, p.linPoints[c][1] = {3000, 3900 - 100 * c};
         p.saturation[0] = 12000, p.saturation[1] = 16383, p.saturation[2] = 9000;
       }},
      {"two last points at one input extend flat",
       [](QonFDevelopParam& p) {
         // The last two points share input 2000, so a slope taken from them would divide by 2000 -
         // 2000 = 0. The table has to go on flat from there.
         p.inputScale[0] = p.inputScale[1] = p.inputScale[2] = 8000;
         p.linPointCount = 3;
         for (int c = 0; c < 3; ++c)
           p.linPoints[c][0] = {1000, 900}, p.linPoints[c][1] = {2000, 2100}, p.linPoints[c][2] = {2000, 2500};
       }},
      {"curves with gains",
       [](QonFDevelopParam& p) {
         const QonZVector2 a[3] = {{0, 0}, {0.4, 0.55}, {1, 1}};
         const QonZVector2 b[2] = {{0.1, 0}, {0.9, 1}};
         // Channels 0 and 2 get curves of different lengths and channel 1 keeps its default, so
         // channels with and without an edited curve are built in one call.
         p.toneCurve[0].SetPoints(a, 3, false);
         p.toneCurve[2].SetPoints(b, 2, false);
         p.gainAll = 1.3, p.gainRed = 1.7, p.gainBlue = 0.6;
         p.black[0] = 500;  // ignored in this branch
       }},
      {"curves with a white level and the cut-off",
       [](QonFDevelopParam& p) {
         // The curve ends at 0.95, below full output, so its end can be told from the cut-off.
         const QonZVector2 a[4] = {{0, 0}, {0.25, 0.4}, {0.7, 0.8}, {1, 0.95}};
         for (int c = 0; c < 3; ++c) p.toneCurve[c].SetPoints(a, 4, false);
         p.saturation[0] = 15000;
         p.gainAll = 2.0, p.gainRed = 1.25, p.gainBlue = 0.8;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonFDevelopParam p;
    c.edit(p);
    // One entry for each value a 16-bit sample can take, so a lookup needs no range check.
    std::vector<uint16_t> t[3];
    for (auto& v : t) v.assign(65536, 0);
    QonFDevelop::BuildInputTables(p, t[0].data(), t[1].data(), t[2].data());
    std::vector<std::vector<int64_t>> model;
    // The skip leaves the test at the first case if the model cannot run, as nothing here could be
    // compared without it.
    if (!developtest::RunModel("tables", Json(p), &model)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
    ASSERT_EQ(model.size(), 3u);
    for (int ch = 0; ch < 3; ++ch) {
      // This must stop the test on a short answer, because the loop below indexes the model's list
      // directly.
      ASSERT_EQ(model[ch].size(), 65536u);
      int32_t bad = 0;
      // The counter goes up at every mismatch but only the first three are printed; a wholly wrong
      // table would otherwise give 65536 messages. The total is checked after the loop.
      for (int i = 0; i < 65536; ++i)
        if (t[ch][i] != model[ch][i] && bad++ < 3) ADD_FAILURE() << "channel " << ch << " entry " << i << ": " << t[ch][i] << " vs " << model[ch][i];
      EXPECT_EQ(bad, 0) << "channel " << ch;
    }
  }
}

// Known points of the ramp, tested without the Python model.
TEST(QonFDevelop, LinearRampRisesToTheChannelLevel) {
  QonFDevelopParam p;
  // Whole multiples of 4087 make the slope exact. In channel 0 the divisor k is 4, so entry 8 must
  // hold 2 and entry 16348 must hold 4087. In channel 2 the level is 65392, which leaves 143
  // entries above it for the cap.
  p.inputScale[0] = 4087 * 4, p.inputScale[1] = 4087, p.inputScale[2] = 4087 * 16;
  std::vector<uint16_t> t[3];
  for (auto& v : t) v.assign(65536, 0);
  QonFDevelop::BuildInputTables(p, t[0].data(), t[1].data(), t[2].data());
  for (int c = 0; c < 3; ++c) {
    const int32_t k = p.inputScale[c] / 4087;
    EXPECT_EQ(t[c][0], 0);
    EXPECT_EQ(t[c][2 * k], 2);
    EXPECT_EQ(t[c][p.inputScale[c]], 4087);
    EXPECT_EQ(t[c][65535], 4087);  // capped at S = 4087
  }
}

// ---- binning ----

TEST(QonFDevelop, BinningTakesTheTopLeftCell) {
  // F = 2 on the line pair (R, G, R, G / G, B, G, B).
  QonFDevelop d;
  QonFDevelopParam p = PlainParam(2);
  // The feed is 4 x 2 samples while the geometry below is the 2 x 1 output, as each output pixel
  // takes a 2 x 2 cell.
  MosaicFeed feed{{1000, 2001, 1200, 2400, 3000, 500, 2800, 700}, 4, 2};
  const QonBRawRunGeometry g = Geometry(2, 1);
  ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
  int16_t st = 0;
  const std::vector<uint16_t> out = developtest::Develop16(d, &feed, 2, 1, &st);
  ASSERT_EQ(st, 0);
  // Stretches 0 .. 4087 to 0 .. 65535 and rounds to the nearest: 500 gives 8017.49, so 8017.
  auto enc = [](int v) { return uint16_t(std::floor(v * 65535.0 / 4087.0 + 0.5)); };
  // The output order is blue, green, red and a fourth value that is always 65535 here. Green is
  // the integer mean of the cell's two greens: (2001 + 3000) / 2 is 2500, with the half dropped
  // before the stretch.
  const uint16_t want[8] = {enc(500), enc((2001 + 3000) / 2), enc(1000), 65535,
                            enc(700), enc((2400 + 2800) / 2), enc(1200), 65535};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;

  // F = 4: the top-left cell of each 4 x 4 block, the rest read and dropped.
  const int32_t w = 6, h = 3, f = 4;
  MosaicFeed big{developtest::RandomValues(size_t(w * f) * h * f, 7, 0, 4087), w * f, h * f};
  QonFDevelop d4;
  // The block from the first part is used again with only the factor changed, in a pipeline of its
  // own.
  p.shrinkFactor = f;
  const QonBRawRunGeometry g4 = Geometry(w, h);
  ASSERT_EQ(d4.Build(&g4, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
  const std::vector<uint16_t> out4 = developtest::Develop16(d4, &big, w, h, &st);
  ASSERT_EQ(st, 0);
  // All 12 sensor rows must have been read for the 3 output lines. If the unused rows of a block
  // were left in the source, the next line would start in the wrong block.
  EXPECT_EQ(big.next, h * f);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Reads the sample at an offset inside the block of output pixel (x, y). For pixel (1, 1)
      // and offset (1, 1) that is row 5, column 5, so index 5 * 24 + 5 = 125.
      auto m = [&](int32_t dx, int32_t dy) { return int(big.m[size_t(y * f + dy) * (w * f) + x * f + dx]); };
      const uint16_t* o = out4.data() + (size_t(y) * w + x) * 4;
      // Red lies at the cell's origin, blue diagonally opposite, and the greens at the other two
      // corners.
      EXPECT_EQ(o[0], enc(m(1, 1)));
      EXPECT_EQ(o[1], enc((m(1, 0) + m(0, 1)) / 2));
      EXPECT_EQ(o[2], enc(m(0, 0)));
    }
}

TEST(QonFDevelop, SourceEndingEarlyTravelsBack) {
  QonFDevelop d;
  QonFDevelopParam p = PlainParam(2);
  MosaicFeed feed{developtest::RandomValues(16 * 4, 3, 0, 4000), 16, 4};
  feed.failAt = 1;  // the second line of the first pair
  const QonBRawRunGeometry g = Geometry(8, 2);
  ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
  uint8_t line[8 * 8];
  // The read's status, -1 as a signed number, comes back unchanged, and the counter stays at 0
  // because no line was completed.
  EXPECT_EQ(uint16_t(d.ReadLine16(&feed, line)), 0xFFFF);
  EXPECT_EQ(d.GetLineCounter(), 0);
  // The failure does not end the run: the next call succeeds on the same pipeline and is the first
  // to be counted.
  EXPECT_EQ(uint16_t(d.ReadLine(&feed, line)), 0);
  EXPECT_EQ(d.GetLineCounter(), 1);
}

TEST(QonFDevelop, InstallerMakesTheHostsPipelines) {
  // The installer hands back the factory that was in place; it is put back at the end because the
  // setting is shared by the whole process.
  const QonBRawDevelopPipelineFactory previous = QonFDevelopInstallPipelineFactory();
  QonBRawDevelopPipeline* made = QonBRawCreateDevelopPipeline();
  ASSERT_NE(made, nullptr);
  // The host knows only the base class, so the cast is what shows that the new factory made this
  // pipeline.
  EXPECT_NE(dynamic_cast<QonFDevelop*>(made), nullptr);
  // The object belongs to whoever asked for it and is deleted through the base pointer.
  delete made;
  QonBRawInstallDevelopPipelineFactory(previous);
}

}  // namespace
