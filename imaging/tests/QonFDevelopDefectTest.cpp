// The defect-map stage: its correction against the independent Python
// model, its rules (marks, segment gains, dark interpolation, the map's
// bounds), the calibration scan on synthetic frames, and the dark switch
// through the pipeline and the raw-read host (the dark frame chosen by the
// shot record of a camera header).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopDefect.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/tests/QonFDevelopSyntheticRawSupport.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Feeds rows of three samples per pixel. failAt names a row at which Read answers 0xFFFF without
// moving on; -1 matches no row, so by default the frame ends only after its last row.
struct Frame {
  int32_t w = 0, h = 0;
  std::vector<uint16_t> s;  // 3 per pixel
  int32_t next = 0, failAt = -1;
  static int16_t Read(void* context, void* line) {
    auto* f = static_cast<Frame*>(context);
    if (f->next >= f->h || f->next == f->failAt) return int16_t(0xFFFF);
    std::memcpy(line, f->s.data() + size_t(f->next) * f->w * 3, size_t(f->w) * 6);
    ++f->next;
    return 0;
  }
  // Writes the value to the three samples of the pixel, which is how a mosaic arrives at the
  // stage.
  void Set(int32_t x, int32_t y, uint16_t v) {
    for (int c = 0; c < 3; ++c) s[(size_t(y) * w + x) * 3 + c] = v;
  }
  uint16_t At(int32_t x, int32_t y) const { return s[(size_t(y) * w + x) * 3]; }
};

Frame Flat(int32_t w, int32_t h, uint16_t v) { return Frame{w, h, std::vector<uint16_t>(size_t(w) * h * 3, v)}; }

FilterRunDescription RunOf(int32_t w, int32_t h) {
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = h, d.bitsPerPixel = 48, d.imageWidth = w, d.imageHeight = h;
  return d;
}

// Byte 56 of the record holds the ISO index, and the eight bytes from 64 on hold the exposure time
// as a double. The time is copied bytewise because the record is a plain byte array.
DefectShotRecord Shot(uint8_t iso, double time) {
  DefectShotRecord r;
  r.bytes[56] = iso;
  std::memcpy(r.bytes + 64, &time, 8);
  return r;
}

// Runs one frame through a new stage. The map and the shot go in through ExecuteWithMap, as plain
// Execute refuses to work without a map. The frame is a copy, so the caller can use it again from
// its first row.
std::vector<uint16_t> Correct(DefectMap& map, Frame f, const DefectShotRecord& shot, int16_t* status) {
  QonFDevelopDefect stage;
  const FilterRunDescription run = RunOf(f.w, f.h);
  std::vector<uint16_t> out(size_t(f.w) * f.h * 3);
  *status = stage.Init(nullptr);
  if (*status == 0) *status = stage.ExecuteWithMap(&run, nullptr, Frame::Read, &map, &shot);
  for (int32_t y = 0; y < f.h && *status == 0; ++y) *status = stage.ProcessNextLine(&f, out.data() + size_t(y) * f.w * 3);
  stage.EndRun();
  return out;
}

// One map for the suite (its tables are large); every test sets it back.
DefectMap& TheMap() {
  // The map is allocated at the first call and kept until the program ends.
  static DefectMap* map = [] {
    auto* m = new DefectMap;
    EXPECT_EQ(m->Allocate(), 0);
    return m;
  }();
  // Each call resets the same object. A second call within a test would therefore also wipe the
  // settings made through the first reference.
  map->SetDefaults();
  return *map;
}

// Writes n numbers as a JSON array, such as [8,17].
std::string Ints(const int32_t* v, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

TEST(QonFDevelopDefect, CorrectionEqualsTheModel) {
  DefectMap& map = TheMap();
  ASSERT_TRUE(map.IsAllocated());
  // The map, the defects and the frames draw from this one generator, so adding or moving a draw
  // changes all the later cases.
  std::mt19937 rng(12);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const int32_t w = 26, h = 14;
  std::string frames;
  std::vector<std::vector<uint16_t>> got;
  struct Case {
    bool flat, seam, dark;
    int32_t g0, g1;
    uint8_t iso;
    double time;
  };
  // The order is flat, seam, dark, the two segment gains, ISO index and time. The first case has
  // everything off and both gains at unity; later ones add the parts singly and together.
  const Case cases[] = {{false, false, false, 4096, 4096, 10, 8},  {true, false, false, 4096, 4096, 10, 8},
                        {true, true, false, 4096, 4096, 11, 8},    {true, true, true, 4096, 4096, 12, 8},
                        {true, false, true, 4096, 4096, 14, 20},   {true, true, true, 4096, 4096, 17, 2},
                        {false, false, false, 5000, 8192, 10, 8},  {true, true, true, 4096, 9000, 10, 8}};
  for (const Case& c : cases) {
    map.SetDefaults();
    // Columns 8 and 17 cut the 26 columns into three segments, each wide enough to have pixels
    // away from a seam.
    map.seamColumn[0] = 8, map.seamColumn[1] = 17;
    // Gains are fractions of 4096, so 5000 is about 1.22 and 8192 doubles a segment.
    map.segmentGain[0] = c.g0, map.segmentGain[1] = c.g1;
    map.flatValid = c.flat;
    map.seamValid = map.seamOn = c.seam;
    map.darkValid = map.darkOn = c.dark;
    map.seamIso[0] = uint8_t(pick(8, 16));
    map.markLow = pick(5, 15), map.markHigh = pick(30, 60);
    map.flatLimit = pick(100, 1500), map.flatLimitNear = pick(50, 800);
    // About one frame in four gets exactly 8.0 and the rest 0.5 to 32, so pairs of equal times,
    // which leave no interval to interpolate over, can come up as well.
    for (auto& f : map.darkFrame) f.time = pick(0, 3) == 0 ? 8.0 : pick(1, 64) * 0.5;
    map.darkFrame[0].time = 8.0;
    for (auto& seg : map.seamLevel)
      for (auto& s : seg)
        for (auto& v : s) v = pick(0, 4000);
    std::vector<int32_t> table, seams;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint16_t* p = map.Pixel(y, x);
        // Entry 0 is the flat-field gain in units of 4096, with about one in ten set to 0; entries
        // 1 to 6 are the values of the six dark frames.
        p[0] = uint16_t(pick(0, 9) == 0 ? 0 : pick(2000, 9000));
        for (int k = 1; k < 7; ++k) p[k] = uint16_t(pick(0, 300));
        for (int k = 0; k < 7; ++k) table.push_back(p[k]);
      }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t o = 0; o < 7; ++o)
        for (int32_t s = 0; s < 2; ++s) {
          uint16_t* q = map.Seam(y, o, s);
          // The three values rise or stay level, as readings at growing brightness would.
          q[0] = uint16_t(pick(0, 1500)), q[1] = uint16_t(q[0] + pick(0, 1500)), q[2] = uint16_t(q[1] + pick(0, 1500));
          // About one time in eight the first two are made equal, which puts a step of width 0
          // before both the stage and the model.
          if (pick(0, 7) == 0) q[1] = q[0];
          for (int k = 0; k < 3; ++k) seams.push_back(q[k]);
        }
    map.defectCount = 0;
    std::string defects = "[";
    // Positions run from column -1 to w + 2 and down to row h + 1, so some defects lie outside the
    // frame and must do no harm.
    for (int32_t y = 0; y < h + 2; ++y)
      for (int32_t x = -1; x < w + 3; ++x)
        if (pick(0, 5) == 0) {
          // Half of the levels lie near 100, where the small limit markLow decides; the others
          // spread over 0 .. 250 and also reach the worst mark.
          const int32_t level = pick(0, 1) ? pick(85, 115) : pick(0, 250);
          map.defects[map.defectCount++] = {x, y, level};
          defects += std::string(defects.size() > 1 ? "," : "") + "[" + std::to_string(x) + "," + std::to_string(y) +
                     "," + std::to_string(level) + "]";
        }
    defects += "]";
    Frame f{w, h, {}};
    for (int32_t i = 0; i < w * h; ++i) {
      // About one pixel in ten is an outlier over the whole 12-bit range, and the rest lie within
      // 200 of 1500, so the limits on differences are met and exceeded.
      const uint16_t v = uint16_t(pick(0, 9) == 0 ? pick(0, 4095) : 1500 + pick(-200, 200));
      // The three samples of a pixel may differ by up to 4, so a stage that mixes up its channels
      // does not go unnoticed.
      for (int k = 0; k < 3; ++k) f.s.push_back(uint16_t(std::min(65535, v + pick(0, 2) * k)));
    }
    int16_t st = 0;
    // The map is shared and changes with each case, so the result is taken now, and the map's
    // contents are written to the text before the next round.
    got.push_back(Correct(map, f, Shot(c.iso, c.time), &st));
    ASSERT_EQ(st, 0);
    std::ostringstream o;
    o.precision(17);
    o << "{\"stage\":\"defect\",\"w\":" << w << ",\"h\":" << h << ",\"pixels\":[";
    for (size_t i = 0; i < f.s.size(); i += 3) o << (i ? "," : "") << "[" << f.s[i] << "," << f.s[i + 1] << "," << f.s[i + 2] << "]";
    o << "],\"table\":" << Ints(table.data(), int(table.size())) << ",\"seams\":" << Ints(seams.data(), int(seams.size()))
      << ",\"seamColumn\":" << Ints(map.seamColumn, 2) << ",\"segmentGain\":" << Ints(map.segmentGain, 2)
      << ",\"iso\":" << int(c.iso) << ",\"time\":" << c.time << ",\"flatValid\":" << int(map.flatValid)
      << ",\"seamOn\":" << int(map.seamOn) << ",\"seamValid\":" << int(map.seamValid) << ",\"darkOn\":"
      << int(map.darkOn) << ",\"darkValid\":" << int(map.darkValid) << ",\"seamIso\":[" << int(map.seamIso[0])
      << "],\"seamLevel\":[";
    for (int a = 0; a < 3; ++a) {
      o << (a ? "," : "") << "[";
      for (int s = 0; s < 4; ++s) o << (s ? "," : "") << Ints(map.seamLevel[a][s], 3);
      o << "]";
    }
    o << "],\"darkFrames\":[";
    for (int k = 0; k < 6; ++k) o << (k ? "," : "") << map.darkFrame[k].time;
    // The limits are drawn afresh per case and therefore have to travel with the frame.
    o << "],\"defects\":" << defects << ",\"markLow\":" << map.markLow << ",\"markHigh\":" << map.markHigh
      << ",\"flatLimit\":" << map.flatLimit << ",\"flatLimitNear\":" << map.flatLimitNear << "}";
    frames += (frames.empty() ? "" : ",") + o.str();
  }
  const std::string dir = developtest::TempDir();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/in.json") << "{\"frames\":[" << frames << "]}";
  const std::string cmd = developtest::Python() + " '" + std::string(QON_IMAGING_SOURCE_DIR) +
                          "/tests/corrections_model.py' '" + dir + "/in.json' '" + dir + "/out.json' 2>'" + dir + "/err.txt'";
  const bool ok = std::system(cmd.c_str()) == 0;
  std::ifstream e(dir + "/err.txt"), r(dir + "/out.json");
  const std::string err((std::istreambuf_iterator<char>(e)), {});
  std::string text((std::istreambuf_iterator<char>(r)), {});
  std::filesystem::remove_all(dir);
  // A missing module skips the test; other errors of the script fail at the assertion below with
  // the script's own message.
  if (!ok && err.find("No module named") != std::string::npos)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_TRUE(ok) << err;
  for (char& ch : text)
    if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
  std::istringstream in(text);
  // The model's answers are whole samples here, so they are read as integers and compared without
  // a tolerance.
  std::vector<int64_t> model;
  for (int64_t v; in >> v;) model.push_back(v);
  size_t at = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int bad = 0;
    for (size_t k = 0; k < got[i].size() && at < model.size(); ++k, ++at)
      if (got[i][k] != model[at] && bad++ < 4)
        ADD_FAILURE() << "case " << i << " pixel (" << k / 3 % w << "," << k / 3 / w << ")[" << k % 3 << "] "
                      << got[i][k] << " vs model " << model[at];
  }
  EXPECT_EQ(at, model.size());
}

TEST(QonFDevelopDefect, MarksGainsAndDarkValues) {
  struct MarkCase {
    int32_t level, mark;
  };
  // The mark depends on the distance from 100, and both limits still belong to the milder mark:
  // 112 is 12 away and gives 1, 113 gives 2, 150 gives 2 and 151 gives 3.
  for (const MarkCase c : {MarkCase{100, 1}, {112, 1}, {88, 1}, {113, 2}, {87, 2}, {150, 2}, {50, 2}, {151, 3}, {49, 3}})
    EXPECT_EQ(QonFDevelopDefect::Mark(c.level, 12, 50), c.mark) << c.level;
  // t = T1 gives D1; 2 T1 with T2 = 4 T1 gives D1 + (D2 - D1) / 3; equal
  // times give D1; a first time of 0 gives no dark.
  EXPECT_EQ(QonFDevelopDefect::DarkValue(8, 8, 120, 32, 300), 120);
  // 120 + (300 - 120) * (16 - 8) / (32 - 8) = 120 + 60 = 180.
  EXPECT_EQ(QonFDevelopDefect::DarkValue(16, 8, 120, 32, 300), 180);
  EXPECT_EQ(QonFDevelopDefect::DarkValue(16, 8, 100, 32, 201), 134);  // 133.67 to the nearest
  EXPECT_EQ(QonFDevelopDefect::DarkValue(16, 8, 100, 8, 300), 100);
  EXPECT_EQ(QonFDevelopDefect::DarkValue(0, 0, 100, 0, 300), 0);
  // Two equal times of 0 with an exposure other than 0 return the first value, unlike the call
  // before, whose exposure was 0 as well.
  EXPECT_EQ(QonFDevelopDefect::DarkValue(4, 0, 100, 0, 300), 100);
  // Below the first time the dark value shrinks in proportion to the exposure: 100 * 4 / 8 = 50.
  // The line through both points would give about 67.
  EXPECT_EQ(QonFDevelopDefect::DarkValue(4, 8, 100, 32, 300), 50);

  // segmentGain (4096, 8192): the right segment doubled, the rest copied.
  DefectMap& map = TheMap();
  map.seamColumn[0] = 5, map.seamColumn[1] = 10;
  map.segmentGain[1] = 8192;
  Frame f = Flat(14, 4, 1001);
  int16_t st = 0;
  const auto out = Correct(map, f, Shot(10, 8), &st);
  ASSERT_EQ(st, 0);
  // The right segment includes the seam column itself, so column 10 is already doubled, 1001 to
  // 2002. Only row 0 is looked at.
  for (int32_t x = 0; x < 14; ++x) EXPECT_EQ(out[3 * size_t(x)], x >= 10 ? 2002 : 1001) << x;

  // A frame beyond the map passes beyond it; an unallocated map is refused.
  map.SetDefaults();
  map.flatValid = 1;
  // A gain of 8192 up to the map's last column makes it visible where the map ends.
  for (int32_t x = 3060; x < DefectMap::kColumns; ++x) map.Pixel(0, x)[0] = 8192;
  Frame wide = Flat(DefectMap::kColumns + 8, 2, 700);
  const auto beyond = Correct(map, wide, Shot(10, 8), &st);
  ASSERT_EQ(st, 0);
  // Column 3070 is still covered and doubles to 1400; the one three past the map's width keeps its
  // 700.
  EXPECT_EQ(beyond[3 * 3070], 1400);
  EXPECT_EQ(beyond[3 * size_t(DefectMap::kColumns + 3)], 700);
  DefectMap empty;
  QonFDevelopDefect stage;
  const FilterRunDescription run = RunOf(4, 4);
  EXPECT_EQ(uint16_t(stage.ExecuteWithMap(&run, nullptr, Frame::Read, &empty, nullptr)), 0xFFFF);
  EXPECT_EQ(uint16_t(stage.ExecuteWithMap(&run, nullptr, Frame::Read, nullptr, nullptr)), 0xFFFF);
  // The ordinary entry has no way to receive a map, so it is refused like a null map or one
  // without tables.
  EXPECT_EQ(uint16_t(stage.Execute(&run, nullptr, Frame::Read, nullptr)), 0xFFFF);
  FilterInfo info;
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 88577088u);
}

TEST(QonFDevelopDefect, ScanFillsTheMapAndCorrectionUsesIt) {
  DefectMap& map = TheMap();
  // A small sensor: seams at 20 and 40, blocks in each segment, scanRect
  // beyond the frame (cut to it).
  const int32_t w = 60, h = 24;
  // Each segment is 20 columns wide, and each block below stays 4 columns clear of the seams and
  // frame edges.
  map.seamColumn[0] = 20, map.seamColumn[1] = 40;
  // Left, top, right and bottom of one block per segment.
  const int32_t blocks[3][4] = {{4, 4, 16, 20}, {24, 4, 36, 20}, {44, 4, 56, 20}};
  std::memcpy(map.blockRect, blocks, sizeof blocks);
  const int32_t scan[4] = {-5, 2, 5000, 5000};
  std::memcpy(map.scanRect, scan, sizeof scan);
  // Segments of gains 1, 1.25 and 0.75 with three defects.
  auto level = [](int32_t x) { return x < 20 ? 1000.0 : x <= 40 ? 1250.0 : 750.0; };
  Frame cal{w, h, {}};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) cal.s.push_back(uint16_t(level(x)));
  // Against their segments the three pixels stand at 300 %, about 113 % and about 13 %, so both
  // bright and dark defects must be found.
  cal.Set(10, 10, 3000), cal.Set(30, 7, 1250 + 160), cal.Set(50, 12, 100);
  QonFDevelop d;
  QonBRawRunGeometry g;
  g.width = g.fullWidth = w, g.height = g.fullHeight = h;
  // Fits the frame's reader to the pipeline's int32_t source. The failure code arrives as -1,
  // which still differs from 0.
  auto source = [](void* c, void* line) -> int32_t { return Frame::Read(c, line); };
  // Before the block means exist no pixel is judged a defect; a middle
  // block of level 0 keeps the segment gains at 4096.
  Frame early = cal;
  // The number after the map is the mode: 0 measures the block means, and 1 judges pixels against
  // them and sets the segment gains. Here 1 is called first on purpose.
  ASSERT_EQ(d.ScanDefects(&g, source, &early, &map, 1, nullptr), 0);
  EXPECT_EQ(map.defectCount, 0);
  Frame dark = cal;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 21; x < 40; ++x) dark.Set(x, y, 0);
  // The scan just before may have changed the gains, so they go back to unity to show that the
  // next one leaves them alone.
  map.segmentGain[0] = map.segmentGain[1] = 4096;
  ASSERT_EQ(d.ScanDefects(&g, source, &dark, &map, 1, nullptr), 0);
  EXPECT_EQ(map.segmentGain[0], 4096);
  EXPECT_EQ(map.segmentGain[1], 4096);
  Frame f0 = cal;
  ASSERT_EQ(d.ScanDefects(&g, source, &f0, &map, 0, nullptr), 0);
  // Segment 0, rows 2 .. 23 (scanRect cut to the frame): 110 red sites, one
  // of them the defect.
  EXPECT_EQ(map.blockMean[0][3], (1000 * 109 + 3000) / 110);
  // The defect at (10, 10) sits on a red site, which raises the red mean to 112000 / 110 = 1018.
  // This site of the same segment has no defect and keeps 1000.
  EXPECT_EQ(map.blockMean[0][0], 1000);
  EXPECT_NEAR(map.blockMean[1][3], 1250, 2);
  EXPECT_NEAR(map.blockMean[2][0], 750, 2);
  Frame f1 = cal;
  ASSERT_EQ(d.ScanDefects(&g, source, &f1, &map, 1, nullptr), 0);
  // The defects come in the order of reading, by rows: row 7, row 10, row 12.
  ASSERT_EQ(map.defectCount, 3);
  EXPECT_EQ(map.defects[0].x, 30);
  EXPECT_EQ(map.defects[0].y, 7);
  EXPECT_EQ(map.defects[1].x, 10);
  EXPECT_EQ(map.defects[2].x, 50);
  // 1000 * 4096 / 1250 is 3276.8 and is rounded up to 3277; the next one is 2457.6 and becomes
  // 2458.
  EXPECT_EQ(map.segmentGain[0], 3277);  // 1000 / 1250 x 4096
  EXPECT_EQ(map.segmentGain[1], 2458);  // 750 / 1250
  // The same frame corrected: every segment at the left's level... with the
  // right segment scaled and the defects replaced by their neighbours.
  int16_t st = 0;
  const auto fixed = Correct(map, cal, Shot(10, 8), &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(fixed[(size_t(10) * w + 10) * 3], 1000);
  EXPECT_EQ(fixed[(size_t(12) * w + 50) * 3], 750 * 2458 / 4096);
  // With integer division the middle segment comes to 1250 * 3277 / 4096 = 1000, and the right one
  // above to 750 * 2458 / 4096 = 450.
  EXPECT_EQ(fixed[(size_t(7) * w + 30) * 3], 1250 * 3277 / 4096);

  // Flat field (mode 2), then dark frames 1 and 2 (modes 3, 4).
  map.segmentGain[0] = map.segmentGain[1] = 4096;
  map.defectCount = 0;
  // The level to which the flat field is brought, set here by hand for each entry.
  for (auto& l : map.flatLevel) l = 2000;
  Frame ff{w, h, {}};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) ff.s.push_back(uint16_t(1000 + 10 * x + 5 * y));
  Frame f2 = ff;
  ASSERT_EQ(d.ScanDefects(&g, source, &f2, &map, 2, nullptr), 0);
  EXPECT_EQ(map.flatValid, 1);
  // Pixel takes the row first, unlike Frame::Set: row 3, column 7 has 1000 + 70 + 15 = 1085, and
  // 2000 * 4096 / 1085 gives 7550.
  EXPECT_EQ(map.Pixel(3, 7)[0], 2000 * 4096 / (1000 + 70 + 15));
  Frame dark1 = Flat(w, h, 40), dark2 = Flat(w, h, 100);
  // One hot pixel in the dark frame shows that darks are taken off pixel by pixel and not as a
  // mean.
  dark1.Set(5, 5, 400);
  ASSERT_EQ(d.ScanDefects(&g, source, &dark1, &map, 3, nullptr), 0);
  ASSERT_EQ(d.ScanDefects(&g, source, &dark2, &map, 4, nullptr), 0);
  EXPECT_EQ(map.darkValid, 1);
  // No shot record was passed, yet the first two dark frames have the times 8 and 32.
  EXPECT_EQ(map.darkFrame[0].time, 8.0);
  EXPECT_EQ(map.darkFrame[1].time, 32.0);
  // A valid dark frame is not enough; the subtraction also has to be switched on.
  map.darkOn = 1;
  // The flat field comes out flat; a shot of 8 (T1) loses dark frame 1.
  const auto flat = Correct(map, ff, Shot(10, 8), &st);
  ASSERT_EQ(st, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Follows the stage's integer steps: for v = 1030 the gain is 7953, the product over 4096 is
      // 1999, and less 40 it is 1959. Rounding down twice is why the check below allows 2 around
      // 1960.
      const int32_t v = 1000 + 10 * x + 5 * y, gain = 2000 * 4096 / v;
      const int32_t expect = v * gain / 4096 - (x == 5 && y == 5 ? 400 : 40);
      ASSERT_EQ(flat[(size_t(y) * w + x) * 3], expect) << x << "," << y;
      if (x != 5 || y != 5) {
        ASSERT_NEAR(flat[(size_t(y) * w + x) * 3], 1960, 2) << x << "," << y;
      }
    }
  // Twice T1 with T2 = 4 T1: D1 + (D2 - D1) / 3 = 60.
  const auto later = Correct(map, ff, Shot(10, 16), &st);
  // Pixel (2, 2) again has v = 1030, so it is 1999 - 60 = 1939.
  EXPECT_EQ(later[(size_t(2) * w + 2) * 3], (1000 + 20 + 10) * (2000 * 4096 / 1030) / 4096 - 60);

  // Dark frames 3 to 6 (modes 5 .. 8) land in their own values, with the
  // shot's ISO and time.
  for (int32_t mode = 5; mode <= 8; ++mode) {
    Frame df = Flat(w, h, uint16_t(10 * mode));
    const DefectShotRecord shot = Shot(uint8_t(10 + mode), 4.0 * mode);
    ASSERT_EQ(d.ScanDefects(&g, source, &df, &map, mode, &shot), 0);
    // Mode 5 is the third dark frame: its samples go to entry 3 of the pixel and its ISO and time
    // to darkFrame[2].
    EXPECT_EQ(map.Pixel(1, 1)[mode - 2], 10 * mode);
    EXPECT_EQ(map.darkFrame[mode - 3].iso, 10 + mode);
    EXPECT_EQ(map.darkFrame[mode - 3].time, 4.0 * mode);
  }
  // The loop must not touch the values that mode 3 stored.
  EXPECT_EQ(map.Pixel(1, 1)[1], 40);  // frame 1 untouched

  // Seam frames (modes 9 .. 11) fill the seam tables.
  for (int32_t j = 0; j < 3; ++j) {
    Frame sf = Flat(w, h, uint16_t(500 * (j + 1)));
    // Modes 9, 10 and 11 fill positions 0, 1 and 2 of each seam entry, so the order of the three
    // frames matters.
    ASSERT_EQ(d.ScanDefects(&g, source, &sf, &map, 9 + j, nullptr), 0);
  }
  EXPECT_EQ(map.seamValid, 1);
  EXPECT_EQ(map.seamIso[0], 10);
  // The last index is the number of the seam frame: the third one had 500 * 3 = 1500, and the
  // second one, checked in seamLevel, had 1000.
  EXPECT_EQ(map.Seam(3, 0, 1)[2], 1500);
  EXPECT_EQ(map.seamLevel[1][3][1], 1000);

  // A failed read of a dark frame leaves darkValid clear.
  map.SetDefaults();
  Frame broken = Flat(w, h, 50);
  // Rows 0 to 6 arrive and row 7 fails, so the scan breaks off after part of the table has been
  // filled.
  broken.failAt = 7;
  EXPECT_EQ(uint16_t(d.ScanDefects(&g, source, &broken, &map, 5, nullptr)), 0xFFFF);
  EXPECT_EQ(map.darkValid, 0);
}

// The host with a develop environment of its own.
class HostWithMap : public QonBRawReadHost {
public:
  // The map passes into the host's ownership. A reference taken before the move stays good as long
  // as the host keeps the map.
  explicit HostWithMap(std::unique_ptr<DefectMap> m) { developEnvironment_ = std::move(m); }
};

using rawtest::KyoceraFile;

TEST(QonFDevelopDefect, DarkSwitchThroughTheHostAndTheDarkFrameThroughTheBuild) {
  namespace fs = std::filesystem;
  fs::path raw;
  for (const char* f : {"NEF/immich-edit_Nikon_D2H_lossy.nef", "CRW/digicam_corpus_G2_CRW_0313.CRW"})
    if (fs::exists(fs::path(QON_TEST_CORPUS_DIR) / f)) raw = fs::path(QON_TEST_CORPUS_DIR) / f;
  if (!raw.empty()) {
    const QonBRawDevelopPipelineFactory previous = QonFDevelopInstallPipelineFactory();
    // First a map without tables, which must make the read fail when the dark switch is on, then
    // an allocated map with valid darks.
    for (const bool data : {false, true}) {
      auto map = std::make_unique<DefectMap>();
      if (data) {
        ASSERT_EQ(map->Allocate(), 0);
        map->darkValid = 1;
      }
      HostWithMap host(std::move(map));
      QonBRawReadParam param;
      param.developSwitches[0] = 1;  // dark subtraction
      param.shrinkFactor = 2;
      int32_t w = 0, h = 0;
      const int16_t st = host.ReadRawFile(raw.c_str(), &param, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr);
      EXPECT_EQ(uint16_t(st), data ? 0 : 0xFFFF) << raw;
      int32_t lines = 0;
      while (st == 0 && lines < h && host.ReadLine64()) ++lines;
      if (st == 0) {
        EXPECT_EQ(lines, h);
      }
      host.Release();
    }
    QonBRawInstallDevelopPipelineFactory(previous);
  }
  {
    // Through the host, the shot record comes from the file's camera header:
    // ISO index 14 picks dark frames 3 and 4 (times 8 and 32), and a time of
    // 16 takes D1 + (D2 - D1) / 3 = 300 + 100. A frame developed with the
    // dark switch on equals the frame with that dark already taken off.
    const QonBRawDevelopPipelineFactory previous = QonFDevelopInstallPipelineFactory();
    // A large mosaic is built, but just its first 28 lines are pulled, to keep the test short.
    constexpr int32_t kW = 3072, kH = 2046, kLines = 28;
    auto owned = std::make_unique<DefectMap>();
    ASSERT_EQ(owned->Allocate(), 0);
    DefectMap& map = *owned;
    map.flatValid = map.darkValid = 1;
    // Each pair of dark frames gets the times 8 and 32, so the times alone would not reveal a
    // wrong pair; the values do that.
    for (int k = 0; k < 6; ++k) map.darkFrame[k].time = k % 2 ? 32 : 8;
    std::vector<uint16_t> plain(size_t(kW) * kH, 2000), darkened;
    std::mt19937 rng(5);
    // Detail goes into the lines that are pulled and eight more, so rows below the last pulled
    // line that may affect it are not flat either.
    for (int32_t y = 0; y < kLines + 8; ++y)
      for (int32_t x = 0; x < kW; ++x) plain[size_t(y) * kW + x] = uint16_t(1000 + rng() % 2000);
    darkened = plain;
    for (int32_t y = 10; y < 18; ++y)
      for (int32_t x = 600; x < 616; ++x) {
        uint16_t* px = map.Pixel(y, x);
        px[1] = px[2] = px[5] = px[6] = 1000;  // other ISO classes: a wrong class shows
        px[3] = 300, px[4] = 600;
        // The samples are at least 1000, so taking off 300 + (600 - 300) * 8 / 24 = 400 cannot
        // wrap around.
        darkened[size_t(y) * kW + x] = uint16_t(plain[size_t(y) * kW + x] - 400);
      }
    HostWithMap host(std::move(owned));
    // Develops a mosaic through the one host, so the three calls below share the map and differ in
    // the mosaic and the dark switch alone.
    auto develop = [&](const std::vector<uint16_t>& mosaic, uint8_t dark) {
      std::vector<uint8_t> file = KyoceraFile(mosaic, 14, 144);
      QonZStorageMemBrowse mem(file.data(), static_cast<int32_t>(file.size()));
      QonBRawReadParam param;
      param.developSwitches[0] = dark;
      int32_t w = 0, h = 0;
      std::vector<uint8_t> out;
      EXPECT_EQ(host.ReadRaw(&mem, false, &param, 70, &w, &h, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
                0);
      EXPECT_EQ(w, kW);
      for (int32_t y = 0; y < kLines; ++y) {
        const uint8_t* line = host.ReadLine64();
        if (!line) break;
        // A pixel of the 64-bit line is eight bytes, four samples of 16 bits.
        out.insert(out.end(), line, line + size_t(w) * 8);
      }
      host.Release();
      EXPECT_EQ(out.size(), size_t(kW) * 8 * kLines);
      return out;
    };
    const auto on = develop(plain, 1), taken = develop(darkened, 0), off = develop(plain, 0);
    EXPECT_TRUE(on == taken);
    // Shows that the switch had an effect; without this the equality above would also hold if no
    // dark were taken off and none had been in the mosaic.
    EXPECT_FALSE(on == off);
    QonBRawInstallDevelopPipelineFactory(previous);
  }
  // With a shot record the dark frame shows in the developed output.
  DefectMap& map = TheMap();
  map.flatValid = 1;
  map.darkValid = map.darkOn = 1;
  map.darkFrame[0].time = 8, map.darkFrame[1].time = 32;
  const int32_t w = 16, h = 8;
  // A dark value at one pixel alone, so the effect can be tied to one place in the output.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) map.Pixel(y, x)[1] = uint16_t(x == 6 && y == 4 ? 2000 : 0);
  std::vector<uint16_t> mosaic(size_t(w) * h, 3000);
  QonFDevelopParam p = developtest::PlainParam(1);
  auto develop = [&](uint8_t on) {
    // The switch is set before Build, which receives the map, and each call uses a pipeline of its
    // own.
    map.darkOn = on;
    QonFDevelop d;
    developtest::MosaicFeed feed{mosaic, w, h};
    const QonBRawRunGeometry g = developtest::Geometry(w, h);
    // The time of 8 equals that of the first dark frame, so its value is taken off in full: 3000 -
    // 2000 = 1000.
    const DefectShotRecord shot = Shot(10, 8);
    EXPECT_EQ(d.Build(&g, nullptr, developtest::MosaicFeed::Read, &p, &map, &shot), 0);
    int16_t st = 0;
    auto out = developtest::Develop16(d, &feed, w, h, &st);
    EXPECT_EQ(st, 0);
    return out;
  };
  const auto off = develop(0), on = develop(1);
  // (6, 4) is a red site; nearest neighbour shows its own sample there.
  const size_t i = (size_t(4) * w + 6) * 4 + 2;
  // Index (4 * 16 + 6) * 4 + 2 = 282 is the red sample of the pixel; it has to become darker.
  EXPECT_GT(off[i], on[i]);
  // Both outputs went through the same steps, so their ratio is compared and no absolute level is
  // needed: 1000 to 3000 is a third.
  EXPECT_NEAR(double(on[i]) / off[i], 1000.0 / 3000.0, 0.01);
}

}  // namespace
