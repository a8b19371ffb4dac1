// The Canon CRW, raw TIFF and CR2 inputs on files of known samples: CRW
// files of the decompressor tests' writer, raw TIFF and CR2 files of
// canon_write.py (lossless streams of the lossless decoder tests' encoder).
// Whole frames are checked against LibRaw's unprocessed_raw and the white
// balance against exiftool.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/QonEISInputBayerCanon.h"
#include "QonE/bayer/QonEISInputBayerCanonWB.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace canon_test {

// The full-size frames (4 to 17 megapixels) are pulled and compared whole in
// the optimised build; under the sanitizers, where that takes minutes, the
// small frames of a model outside the table carry the line checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using qontest::PullAll;

std::string CanonScript() { return qontest::SourceRoot() + "/QonE/bayer/tests/canon_write.py"; }

// A raw TIFF or CR2 file and the frame the encoder laid out.
bool WriteCanon(const std::string& path, const std::string& args) {
  std::vector<std::string> argv = {QON_TEST_PYTHON, CanonScript(), path, path + ".u16"};
  std::istringstream in(args);
  for (std::string word; in >> word;) argv.push_back(word);
  return qontest::RunTool(argv);
}

const QonERawInfo* Record(QonEImageServer* node) {
  QonEImageInfo* info = node->GetImageInfo();
  return info ? info->GetRawInfo() : nullptr;
}

// The whole raw rectangle of an open input.
std::vector<uint16_t> WholeFrame(QonEImageServer* node, int16_t* st) {
  QonZRect raw;
  node->GetBounds(&raw);
  return PullAll(node, raw, 1, st);
}

// Every "Name : values" line of exiftool -a -G1 -s as numbers.
std::map<std::string, std::vector<double>> ExifToolNumbers(const std::string& path, const std::string& folder) {
  std::map<std::string, std::vector<double>> out;
  std::istringstream text(qontest::ToolText({"exiftool", "-a", "-G1", "-s", "-n", "-u", path}, folder));
  for (std::string line; std::getline(text, line);) {
    const size_t close = line.find(']'), colon = line.find(" : ");
    if (close == std::string::npos || colon == std::string::npos) continue;
    std::istringstream name(line.substr(close + 1, colon - close - 1)), values(line.substr(colon + 3));
    std::string key;
    name >> key;
    std::vector<double> v;
    for (double d; values >> d;) v.push_back(d);
    if (!v.empty()) out[key] = v;
  }
  return out;
}

// ---- CRW ---------------------------------------------------------------------------

using qon_rawtest::CrwFile;
using qon_rawtest::Put16;
using qon_rawtest::Put32;

CrwFile MakeCrw(int width, int height, bool lowBits, uint32_t model, int whiteBalance) {
  CrwFile f;
  f.width = width;
  f.height = height;
  f.lowBits = lowBits;
  std::mt19937 rng(width * 7 + lowBits);
  for (int i = 0; i < width * height; ++i) {
    f.values.push_back(uint16_t(200 + (i * 13) % 600 + rng() % 50));
    f.low.push_back(uint8_t(rng() & 3));
  }
  std::vector<uint8_t> camera(8, 0);
  Put32(camera, 0, model, false);
  f.extraRecords.push_back({0x5834, camera});
  std::vector<uint8_t> shot(66, 0);
  Put16(shot, 2 + 2 * 6, uint32_t(whiteBalance), false);
  f.extraRecords.push_back({0x102a, shot});
  return f;
}

// A 10-entry CIFF white-balance table: entry e levels (1100 + 50e, 1000 +
// e, 1002 + e, 1500 - 40e); entry 3 has a zero green; the last entry holds
// the black levels 128, 129, 130, 131.
std::vector<uint8_t> CiffTable() {
  std::vector<uint8_t> t(2 + 10 * 8, 0);
  Put16(t, 0, 10 * 8 + 2, false);
  for (int e = 0; e < 10; ++e) {
    uint32_t v[4] = {uint32_t(1100 + 50 * e), uint32_t(1000 + e), uint32_t(1002 + e), uint32_t(1500 - 40 * e)};
    if (e == 3) v[1] = 0;
    if (e == 9) v[0] = 128, v[1] = 129, v[2] = 130, v[3] = 131;
    for (int k = 0; k < 4; ++k) Put16(t, 2 + 8 * e + 2 * k, v[k], false);
  }
  return t;
}

class QonEISInputBayerCRW : public qontest::BayerTest {
protected:
  std::string Write(const std::string& name, const CrwFile& f) {
    const std::string path = Path(name);
    qon_rawtest::WriteAllBytes(path, qon_readertest::WriteCrwWithRawData(f));
    return path;
  }
};

std::vector<uint16_t> Expected(const CrwFile& f) {
  std::vector<uint16_t> e;
  for (size_t i = 0; i < f.values.size(); ++i) e.push_back(uint16_t(f.values[i] * 4 + (f.lowBits ? f.low[i] : 0)));
  return e;
}

TEST_F(QonEISInputBayerCRW, WholeFrameEqualsTheTools) {
  const bool tools = qon_rawtest::HaveTool("unprocessed_raw");
  for (bool lowBits : {false, true}) {
    SCOPED_TRACE(lowBits ? "low bits" : "no low bits");
    // The decompressor knows these two models with and without low bits.
    CrwFile f = MakeCrw(128, 24, lowBits, lowBits ? 0x80000168 : 0x1100000, 1);
    const std::string path = Write(lowBits ? "low.crw" : "plain.crw", f);
    ::QonEISInputBayerCRW in;
    ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
    QonZRect raw, visible;
    in.GetBounds(&raw);
    in.GetRect(&visible);
    EXPECT_EQ(raw, QonZRect(0, 0, 128, 24));
    EXPECT_EQ(visible, raw);  // a model outside the table
    EXPECT_EQ(in.GetBayerPattern(), 0);
    EXPECT_EQ(in.GetPixelFormat(), 17);
    int16_t st = -2;
    const std::vector<uint16_t> ours = WholeFrame(&in, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ours, Expected(f));
    if (!tools) continue;
    qon_rawtest::Pnm p = qon_rawtest::RunUnprocessedRaw(path);
    ASSERT_EQ(p.width, 128);
    ASSERT_EQ(p.height, 24);
    // Without low bits the tools give the 10-bit values.
    std::vector<uint16_t> theirs = p.values;
    if (!lowBits)
      for (uint16_t& v : theirs) v = uint16_t(v * 4);
    EXPECT_EQ(ours, theirs);
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
}

TEST_F(QonEISInputBayerCRW, LinesOnlyMoveForward) {
  CrwFile f = MakeCrw(64, 32, true, 0x80000168, 1);
  const std::string path = Write("fwd.crw", f);
  const std::vector<uint16_t> all = Expected(f);
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  QonZRect raw;
  in.GetBounds(&raw);
  const uint16_t lo[4] = {0, 0, 0, 0}, hi[4] = {4095, 4095, 4095, 4095};
  std::vector<uint16_t> line(64);
  ASSERT_EQ(in.BeginRect(&raw, nullptr), 0);
  // No out line: nothing decoded.
  EXPECT_EQ(in.ReadFormatLine(in.GetStorage(), nullptr, 17, &raw, &raw, lo, hi, 5), 0);
  EXPECT_EQ(in.ReadFormatLine(in.GetStorage(), line.data(), 17, &raw, &raw, lo, hi, 10), 0);
  EXPECT_TRUE(std::equal(line.begin(), line.end(), all.begin() + 10 * 64));
  EXPECT_EQ(in.ReadFormatLine(in.GetStorage(), line.data(), 17, &raw, &raw, lo, hi, 20), 0);
  EXPECT_TRUE(std::equal(line.begin(), line.end(), all.begin() + 20 * 64));
  EXPECT_EQ(in.ReadFormatLine(in.GetStorage(), line.data(), 17, &raw, &raw, lo, hi, 10), -1);
  EXPECT_EQ(in.EndRect(), 0);
  // A part of the frame: its columns of its lines.
  QonZRect part(8, 3, 40, 9);
  int16_t st = -2;
  std::vector<uint16_t> got = PullAll(&in, part, 1, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(got.size(), size_t(32 * 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 32; ++x) EXPECT_EQ(got[size_t(y * 32 + x)], all[size_t((y + 3) * 64 + x + 8)]);
}

TEST_F(QonEISInputBayerCRW, DamagedDataFailTheLine) {
  CrwFile f = MakeCrw(64, 32, false, 0x1100000, 1);
  std::vector<uint8_t> file = qon_readertest::WriteCrwWithRawData(f);
  const size_t dataAt = qon_rawtest::kCrwHeapStart + size_t(qon_rawtest::kCrwDataOffset);
  for (size_t i = dataAt + 40; i < 16384; ++i) file[i] = 0xFF;
  const std::string path = Path("broken.crw");
  qon_rawtest::WriteAllBytes(path, file);
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  int16_t st = 0;
  std::vector<uint16_t> got = WholeFrame(&in, &st);
  EXPECT_EQ(st, kBayerDamagedData);
  EXPECT_LT(got.size(), size_t(64 * 32));
}

TEST_F(QonEISInputBayerCRW, LoadRefuses) {
  CrwFile noModel = MakeCrw(16, 8, false, 0x80000168, 1);
  noModel.extraRecords.erase(noModel.extraRecords.begin());  // no camera record
  CrwFile noShot = MakeCrw(16, 8, false, 0x80000168, 1);
  noShot.extraRecords.pop_back();  // no shot information
  struct Case {
    const char* name;
    std::string path;
    int32_t format;
  } cases[] = {{"format 48", Write("a.crw", MakeCrw(16, 8, false, 0x80000168, 1)), 48},
               {"no camera model", Write("b.crw", noModel), -2},
               {"no shot information", Write("c.crw", noShot), -2}};
  for (const Case& c : cases) {
    ::QonEISInputBayerCRW in;
    EXPECT_EQ(in.Open(c.path.c_str(), c.format, 0), -1) << c.name;
  }
}

TEST_F(QonEISInputBayerCRW, CiffTableAgreesWithExifTool) {
  CrwFile f = MakeCrw(128, 24, false, 0x80000168, 1);
  f.extraRecords.push_back({0x10a9, CiffTable()});
  const std::string path = Write("wb.crw", f);
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  // Entry e of the table in the record, or no preset for a zero green.
  struct Preset {
    const char* tag;
    int32_t entry;
    int32_t preset;
  } presets[] = {{"WB_RGGBLevelsAuto", 0, kCanonAuto},       {"WB_RGGBLevelsDaylight", 1, kCanonFine},
                 {"WB_RGGBLevelsShade", 2, kCanonShady},     {"WB_RGGBLevelsCloudy", 3, kCanonCloudy},
                 {"WB_RGGBLevelsTungsten", 4, kCanonTungsten}, {"WB_RGGBLevelsFluorescent", 5, kCanonFluorescentWhite},
                 {"WB_RGGBLevelsFlash", 6, kCanonFlash},     {"WB_RGGBLevelsCustom", 7, kCanonGray},
                 {"WB_RGGBLevelsKelvin", 8, kCanonAbsolute}};
  const bool exiftool = qon_rawtest::HaveTool("exiftool");
  auto tags = exiftool ? ExifToolNumbers(path, dir_) : std::map<std::string, std::vector<double>>();
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.tag);
    double v[4] = {1100.0 + 50 * p.entry, 1000.0 + p.entry, 1002.0 + p.entry, 1500.0 - 40 * p.entry};
    if (p.entry == 3) v[1] = 0;
    if (exiftool) {
      ASSERT_EQ(tags[p.tag].size(), 4u);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(tags[p.tag][k], v[k]);
    }
    if (v[1] == 0) {
      EXPECT_EQ(r->presetWB[p.preset].set, 0);
      EXPECT_EQ(r->presetBrightness[p.preset].set, 0);
      continue;
    }
    const double g = (v[1] + v[2]) / 2;
    EXPECT_EQ(r->presetWB[p.preset].set, 1);
    EXPECT_DOUBLE_EQ(r->presetWB[p.preset].redGain, v[0] / g);
    EXPECT_DOUBLE_EQ(r->presetWB[p.preset].blueGain, v[3] / g);
    EXPECT_DOUBLE_EQ(r->presetBrightness[p.preset].value, 4096.0 / g);
  }
  // Setting 1 (daylight) is entry 1; the last entry the black levels.
  EXPECT_EQ(r->asShotWB.set, 1);
  EXPECT_DOUBLE_EQ(r->asShotWB.redGain, 1150.0 / 1002.0);
  EXPECT_EQ(r->blackLevelSet, 1);
  EXPECT_EQ(r->blackLevels[0], 128);
  EXPECT_EQ(r->blackLevels[3], 131);
  if (exiftool) {
    ASSERT_EQ(tags["WB_RGGBBlackLevels"].size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tags["WB_RGGBBlackLevels"][k], r->blackLevels[k]);
    ASSERT_EQ(tags["CanonModelID"].size(), 1u);
    EXPECT_EQ(tags["CanonModelID"][0], double(0x80000168));
  } else {
    QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  }
}

TEST_F(QonEISInputBayerCRW, CiffTableWithoutIndexFallsThrough) {
  // Setting 7 has no entry in the 10-entry map: presets stay, no black
  // levels, and the later steps give the as-shot 1.0.
  CrwFile f = MakeCrw(16, 8, false, 0x80000168, 7);
  f.extraRecords.push_back({0x10a9, CiffTable()});
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(Write("noindex.crw", f).c_str(), -2, 0), 0);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->presetWB[kCanonFine].set, 1);
  EXPECT_EQ(r->blackLevelSet, 0);
  EXPECT_EQ(r->asShotWB.set, 1);
  EXPECT_EQ(r->asShotWB.redGain, 1.0);
  EXPECT_EQ(r->asShotBrightness.value, 1.0);
}

TEST_F(QonEISInputBayerCRW, ZeroLevelAsShotOfLateCompactsIsOne) {
  // The compact table of 0x1370000: records at byte 96, stored XOR the
  // masks; entry 0 stored as the masks decodes to all-zero levels.
  CrwFile f = MakeCrw(16, 8, false, 0x1370000, 0);
  std::vector<uint8_t> table(168, 0);
  const uint16_t masks[4] = {0x0410, 0x45F3, 0x0410, 0x45F3};
  for (int r = 0; r < 9; ++r)
    for (int k = 0; k < 4; ++k) Put16(table, size_t(96 + 8 * r + 2 * k), r == 0 ? masks[k] : masks[k] ^ 1000u, false);
  f.extraRecords.push_back({0x0032, table});
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(Write("compact.crw", f).c_str(), -2, 0), 0);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->asShotWB.set, 1);
  EXPECT_EQ(r->asShotWB.redGain, 1.0);
  EXPECT_EQ(r->asShotWB.blueGain, 1.0);
  EXPECT_EQ(r->asShotBrightness.set, 1);
  EXPECT_EQ(r->asShotBrightness.value, 1.0);
  EXPECT_EQ(r->blackLevels[0], 127);
}

// ---- conversions ---------------------------------------------------------------------

TEST(QonEISInputBayerCanonWB, MatrixWords) {
  const int16_t w[9] = {0x1000, 0x0FFF, 512, -512, 0, 0x1FFF, 1024, 0, 0};
  const QonZMatrix3 m = DecodeCanonMatrix(w);
  // Stored column by column: element (r, c) is word 3c + r.
  EXPECT_EQ(m.m[0], -8.0);
  EXPECT_EQ(m.m[3], 4095.0 / 512);
  EXPECT_EQ(m.m[6], 1.0);
  EXPECT_EQ(m.m[1], -1.0);
  EXPECT_EQ(m.m[7], -1.0 / 512);
  EXPECT_EQ(m.m[2], 2.0);
}

TEST(QonEISInputBayerCanonWB, EntryConversions) {
  struct Case {
    const char* name;
    uint16_t v[5];
    uint32_t model;
    int32_t iso;
    bool ok;
    double brightness;
  } colour[] = {{"ISO 50", {2000, 1024, 1024, 1500, 5200}, 0x80000188, 50, true, 1.047},
                {"ISO 100", {2000, 1024, 1024, 1500, 5200}, 0x80000188, 100, true, 1.587},
                {"other model", {2000, 1024, 1024, 1500, 5200}, 0x80000175, 50, true, 1.587},
                {"zero green", {2000, 0, 1024, 1500, 5200}, 0x80000188, 100, false, 0}};
  for (const Case& c : colour) {
    QonECanonLevels l;
    EXPECT_EQ(ConvertCanonColorData(c.v, c.model, c.iso, &l), c.ok) << c.name;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(l.brightness, c.brightness) << c.name;
    }
  }
  // A mean green above the sample maximum: brightness 1.0, not less.
  const uint16_t bright[4] = {5000, 5000, 5000, 5000};
  QonECanonLevels l;
  ASSERT_TRUE(ConvertCanonFourLevels(bright, 4096.0, false, &l));
  EXPECT_EQ(l.brightness, 1.0);
  const uint16_t zero[4] = {5000, 0, 5000, 5000};
  EXPECT_FALSE(ConvertCanonFourLevels(zero, 4096.0, false, &l));
  const int16_t three[3] = {700, 0, 500};
  EXPECT_FALSE(ConvertCanonThreeLevels(three, &l));
}

// ---- raw TIFF and CR2 ---------------------------------------------------------------

class CanonTiffTest : public qontest::EngineTest {
protected:
  void SetUp() override {
    dir_ = qontest::MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Make(const std::string& name, const std::string& args) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteCanon(path, args)) << args;
    return path;
  }
  // A large file made once for the suite's tests (in the suite's folder).
  static std::string Shared(const std::string& name, const std::string& args) {
    auto found = shared_.find(name);
    if (found != shared_.end()) return found->second;
    const std::string path = Folder() + "/" + name;
    EXPECT_TRUE(WriteCanon(path, args)) << args;
    shared_[name] = path;
    return path;
  }
  static void TearDownTestSuite() {
    shared_.clear();
    qontest::EngineTest::TearDownTestSuite();
  }
  static inline std::map<std::string, std::string> shared_;
  // The whole frame equals the encoder's and, when it takes the file,
  // unprocessed_raw's.
  void ExpectFrame(QonEImageServer* node, const std::string& path, bool small = false) {
    if (kSanitized && !small) return;
    int16_t st = -2;
    const std::vector<uint16_t> ours = WholeFrame(node, &st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(ours == qontest::ReadU16File(path + ".u16"));
    if (small || !qon_rawtest::HaveTool("unprocessed_raw") || !qon_rawtest::HaveTool("dcraw")) return;
    if (qontest::ToolText({"dcraw", "-i", "-v", path}, dir_).empty()) {
      ADD_FAILURE() << "dcraw refuses " << path;
      return;
    }
    qon_rawtest::Pnm p = qon_rawtest::RunUnprocessedRaw(path);
    QonZRect raw;
    node->GetBounds(&raw);
    ASSERT_EQ(p.width, raw.Width());
    ASSERT_EQ(p.height, raw.Height());
    EXPECT_TRUE(ours == p.values);
  }
  std::string dir_;
};

class QonEISInputBayerCanonRawTiff : public CanonTiffTest {};
class QonEISInputBayerCR2 : public CanonTiffTest {};

TEST_F(QonEISInputBayerCanonRawTiff, WholeFrameAndTable) {
  const std::string path = Make("raw.tif", "--model 0x80000001 --kind tiff --wb 1");
  ::QonEISInputBayerCanonRawTiff in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  QonZRect visible;
  in.GetRect(&visible);
  EXPECT_EQ(visible, QonZRect(16, 6, 16 + 2464, 6 + 1648));
  EXPECT_EQ(in.GetBayerPattern(), 1);
  ExpectFrame(&in, path);
  // The 48-byte table: entry e is (600 + 11e, 512, 700 - 9e), entry 7 has
  // a zero green; setting 1 is entry 1.
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r->asShotWB.redGain, 611.0 / 512);
  EXPECT_DOUBLE_EQ(r->asShotWB.blueGain, 691.0 / 512);
  // Brightness 1.5, of which the open moved part into the white levels.
  EXPECT_DOUBLE_EQ(r->asShotBrightness.value, 1.5 * ((1 / 1.5 + 2) / 3));
  EXPECT_DOUBLE_EQ(r->presetWB[kCanonShady].redGain, 688.0 / 512);  // entry 8
  EXPECT_EQ(r->presetWB[kCanonGray].set, 0);                         // entry 7
  EXPECT_EQ(r->presetWB[kCanonAbsolute].set, 1);
  // Words 15-23 of the as-shot entry, column by column.
  const QonZMatrix3& m = r->cameraMatrix[0].matrix;
  EXPECT_EQ(r->cameraMatrix[0].set, 1);
  EXPECT_EQ(m.m[0], 701.0 / 512);
  EXPECT_EQ(m.m[1], -150.0 / 512);
  EXPECT_EQ(m.m[2], -8.0);
  EXPECT_EQ(m.m[8], 4095.0 / 512);
  // Matrices 7 and 8 from records 2 and 4 of tag 0xA6.
  EXPECT_EQ(r->cameraMatrix[7].set, 1);
  EXPECT_EQ(r->cameraMatrix[7].matrix.m[0], 514.0 / 512);
  EXPECT_EQ(r->cameraMatrix[8].matrix.m[8], 596.0 / 512);
  // The same records as exiftool lists the tag's words.
  if (!qon_rawtest::HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  auto tags = ExifToolNumbers(path, dir_);
  const std::vector<double>& words = tags["Canon_0x00a6"];
  ASSERT_EQ(words.size(), 90u);
  for (int rec : {2, 4}) {
    int16_t w[9];
    for (int k = 0; k < 9; ++k) w[k] = static_cast<int16_t>(static_cast<uint16_t>(words[size_t(18 * rec + 9 + k)]));
    const QonZMatrix3 expected = DecodeCanonMatrix(w);
    const QonZMatrix3& got = r->cameraMatrix[rec == 2 ? 7 : 8].matrix;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(got.m[k], expected.m[k]) << rec << " " << k;
  }
}

TEST_F(QonEISInputBayerCanonRawTiff, LinesOnlyMoveForward) {
  // A model outside the table: the frame is the stream's, 64 x 16.
  const std::string path = Make("fwd.tif", "--model 0x80000999 --kind tiff --frame 64,16");
  const std::vector<uint16_t> all = qontest::ReadU16File(path + ".u16");
  ::QonEISInputBayerCanonRawTiff in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  QonZRect raw;
  in.GetBounds(&raw);
  const int32_t w = raw.Width();
  const uint16_t lo[4] = {}, hi[4] = {4095, 4095, 4095, 4095};
  std::vector<uint16_t> line(static_cast<size_t>(w));
  ASSERT_EQ(in.BeginRect(&raw, nullptr), 0);
  auto read = [&](int32_t y) { return in.ReadFormatLine(in.GetStorage(), line.data(), 17, &raw, &raw, lo, hi, y); };
  ASSERT_EQ(read(0), 0);
  EXPECT_EQ(read(0), -1);  // line 0 again
  ASSERT_EQ(read(2), 0);   // y + 2: line 1 decoded and dropped
  EXPECT_TRUE(std::equal(line.begin(), line.end(), all.begin() + 2 * w));
  ASSERT_EQ(read(3), 0);  // the second line of a decoded row
  EXPECT_TRUE(std::equal(line.begin(), line.end(), all.begin() + 3 * w));
  EXPECT_EQ(in.EndRect(), 0);
}

TEST_F(QonEISInputBayerCanonRawTiff, TruncatedStreamFailsTheLine) {
  // The stream ends the file: cut in its middle, the decoder runs out of
  // data and the line it reaches fails as damage instead of serving made-up
  // samples; codes that end away from the end marker (bytes the codes do
  // not take before it) fail the last line.
  const std::string path = Make("cut.tif", "--model 0x80000999 --kind tiff --frame 64,64");
  const std::vector<uint8_t> intact = qontest::ReadAll(path);
  ASSERT_GT(intact.size(), 2u);
  ASSERT_EQ(intact[intact.size() - 2], 0xFF);
  ASSERT_EQ(intact[intact.size() - 1], 0xD9);
  struct Case {
    const char* name;
    bool cut;
    size_t lines;  // samples served at least before the failure
  };
  for (const Case& c : {Case{"cut by a quarter", true, 0}, Case{"bytes before the end marker", false, 64 * 62}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = intact;
    if (c.cut) {
      bytes.resize(bytes.size() - bytes.size() / 4);
    } else {
      bytes.insert(bytes.end() - 2, {0x12, 0x34, 0x56, 0x78});
    }
    qon_rawtest::WriteAllBytes(path, bytes);
    ::QonEISInputBayerCanonRawTiff in;
    ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
    int16_t st = 0;
    const std::vector<uint16_t> got = WholeFrame(&in, &st);
    EXPECT_EQ(st, kBayerDamagedData);
    EXPECT_LT(got.size(), size_t(64 * 64));
    if (c.cut) {
      EXPECT_GT(got.size(), size_t(0));
    } else {
      EXPECT_GE(got.size(), c.lines);
    }
  }
}

TEST_F(QonEISInputBayerCR2, UnslicedFrameAndColourData) {
  const std::string path = Make("20d.cr2", "--model 0x80000175 --wb 1");
  ::QonEISInputBayerCR2 in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  EXPECT_TRUE(in.IsCostlySource());
  EXPECT_FALSE(in.IsDataAtHand());
  EXPECT_EQ(in.GetBayerPattern(), 0);
  ExpectFrame(&in, path);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->blackLevels[0], 128);
  struct Preset {
    const char* levels;
    const char* kelvin;
    int32_t preset;
  } presets[] = {{"WB_RGGBLevelsAuto", nullptr, kCanonAuto},
                 {"WB_RGGBLevelsDaylight", "ColorTempDaylight", kCanonFine},
                 {"WB_RGGBLevelsShade", "ColorTempShade", kCanonShady},
                 {"WB_RGGBLevelsCloudy", "ColorTempCloudy", kCanonCloudy},
                 {"WB_RGGBLevelsTungsten", "ColorTempTungsten", kCanonTungsten},
                 {"WB_RGGBLevelsFluorescent", nullptr, kCanonFluorescentWhite},
                 {"WB_RGGBLevelsFlash", nullptr, kCanonFlash}};
  if (!qon_rawtest::HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  auto tags = ExifToolNumbers(path, dir_);
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.levels);
    ASSERT_EQ(tags[p.levels].size(), 4u);
    const std::vector<double>& v = tags[p.levels];
    if (v[1] == 0) {  // the zero-green entry writes no preset
      EXPECT_EQ(r->presetWB[p.preset].set, 0);
      continue;
    }
    EXPECT_EQ(r->presetWB[p.preset].set, 1);
    EXPECT_DOUBLE_EQ(r->presetWB[p.preset].redGain, v[0] / v[1]);
    EXPECT_DOUBLE_EQ(r->presetWB[p.preset].blueGain, v[3] / v[2]);
    EXPECT_DOUBLE_EQ(r->presetBrightness[p.preset].value, (v[1] + v[2]) / 2048 * 1.587);
    if (p.kelvin) {
      EXPECT_EQ(r->presetWB[p.preset].kelvin, tags[p.kelvin][0]);
    }
  }
  // Setting 1 is the daylight entry.
  EXPECT_DOUBLE_EQ(r->asShotWB.redGain, tags["WB_RGGBLevelsDaylight"][0] / tags["WB_RGGBLevelsDaylight"][1]);
}

TEST_F(QonEISInputBayerCR2, SmallUnslicedFrame) {
  // A model outside the table takes the stream's frame and its data from
  // maker-note tag 0x81.
  const std::string path = Make("small.cr2", "--model 0x80000999 --frame 64,16");
  ::QonEISInputBayerCR2 in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  QonZRect raw, visible;
  in.GetBounds(&raw);
  in.GetRect(&visible);
  EXPECT_EQ(raw, QonZRect(0, 0, 64, 16));
  EXPECT_EQ(visible, raw);
  ExpectFrame(&in, path, true);
}

// Counts whole-frame decodes.
class CountingCR2 : public ::QonEISInputBayerCR2 {
public:
  int decodes = 0;

protected:
  bool DecodeFrame(QonZTccb* frame) override {
    ++decodes;
    return ::QonEISInputBayerCR2::DecodeFrame(frame);
  }
};

const char* const k1DsArgs = "--model 0x80000188 --wb 1";

TEST_F(QonEISInputBayerCR2, SlicedFrameEqualsTheTools) {
  const std::string path = Shared("1ds.cr2", k1DsArgs);
  ::QonEISInputBayerCR2 in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  EXPECT_EQ(in.GetBayerPattern(), 2);
  QonZRect visible;
  in.GetRect(&visible);
  EXPECT_EQ(visible, QonZRect(108, 18, 108 + 4992, 18 + 3328));
  ExpectFrame(&in, path);
  if (qon_rawtest::HaveTool("exiftool")) {
    auto tags = ExifToolNumbers(path, dir_);
    ASSERT_EQ(tags["CanonModelID"].size(), 1u);
    EXPECT_EQ(tags["CanonModelID"][0], double(0x80000188));
  }
}

const char* const k350DArgs = "--model 0x80000189";

TEST_F(QonEISInputBayerCR2, SlicedFrameDecodesOnceAndIsTakenOver) {
  const std::string path = Shared("350d.cr2", k350DArgs);
  const int32_t w = 3516;
  CountingCR2 in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  EXPECT_FALSE(in.IsCostlySource());
  EXPECT_FALSE(in.IsDataAtHand());
  const std::vector<uint16_t> all = qontest::ReadU16File(path + ".u16");
  QonZRect part(1670, 10, 1700, 12);
  int16_t st = -2;
  std::vector<uint16_t> got = PullAll(&in, part, 1, &st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(in.IsDataAtHand());
  // A second rectangle reads the held frame.
  got = PullAll(&in, part, 1, &st);
  ASSERT_EQ(st, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_EQ(got[size_t(y * 30 + x)], all[size_t((y + 10) * w + 1670 + x)]);
  EXPECT_EQ(in.decodes, 1);

  // A rebuilt chain's input takes a clone over: no second decode.
  CountingCR2 next;
  ASSERT_EQ(next.Open(path.c_str(), -2, 0), 0);
  EXPECT_EQ(next.TakeOverFrom(&in, 1), 0);
  EXPECT_TRUE(next.IsDataAtHand());
  got = PullAll(&next, part, 1, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(got[0], all[size_t(10 * w + 1670)]);
  EXPECT_EQ(next.decodes, 0);
  EXPECT_EQ(in.decodes, 1);

  // While the old node serves a rectangle a try-only take-over gives up at
  // once; one from another class or a node without frame is refused.
  ASSERT_EQ(in.BeginRect(&part, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(next.TakeOverFrom(&in, 1), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(in.EndRect(), 0);
  ::QonEISInputBayerCanonRawTiff other;
  EXPECT_EQ(next.TakeOverFrom(&other, 0), -1);
  EXPECT_TRUE(next.IsDataAtHand());  // untouched
  ::QonEISInputBayerCR2 empty;
  EXPECT_EQ(next.TakeOverFrom(&empty, 0), -1);
  EXPECT_FALSE(next.IsDataAtHand());

  // Freeing the raw data drops the frame.
  EXPECT_EQ(in.Close(), 0);
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  EXPECT_FALSE(in.IsDataAtHand());
}

TEST_F(QonEISInputBayerCR2, TwoSlices) {
  const std::string path = Shared("350d.cr2", k350DArgs);
  ::QonEISInputBayerCR2 in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  ExpectFrame(&in, path);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->blackLevels[0], 256);
}

TEST_F(QonEISInputBayerCR2, RefusedShapes) {
  // A stream of another size than the sliced layout knows; data past the end
  // of the file.
  const std::string small = Make("small.cr2", "--model 0x80000188 --frame 5108,40");
  ::QonEISInputBayerCR2 in;
  ASSERT_EQ(in.Open(small.c_str(), -2, 0), 0);
  QonZRect raw;
  in.GetBounds(&raw);
  EXPECT_EQ(in.BeginRect(&raw, nullptr), -3);
  EXPECT_FALSE(in.IsDataAtHand());
  const std::string bad = Make("bad.cr2", "--model 0x80000175 --frame 400,20 --badoffset");
  ::QonEISInputBayerCR2 in2;
  EXPECT_EQ(in2.Open(bad.c_str(), -2, 0), -1);
}

}  // namespace canon_test

namespace canon_test {

// Real cameras' CRWs (the bundled sample and the corpus's): the whole frame
// equals the tools' unpacked raw, 10-bit words scaled by 4 (these models
// store no low bits), and the visible area is the file's sensor borders.
TEST_F(QonEISInputBayerCRW, CameraFilesEqualTheTools) {
  struct Case {
    std::string path;
    QonZRect visible;  // exiftool's sensor borders, right and bottom + 1
  };
  const Case cases[] = {
      {qontest::SourceRoot() + "/resources/sample/canon_powershot_g2_CRW_0304.CRW", QonZRect(32, 14, 2304, 1718)},
      {qontest::CorpusFile("CRW/digicam_corpus_G2_CRW_0313.CRW"), QonZRect(32, 14, 2304, 1718)},
  };
  bool tools = true;
  for (const Case& c : cases) {
    if (c.path.empty()) continue;  // not in this corpus
    SCOPED_TRACE(c.path);
    ::QonEISInputBayerCRW in;
    ASSERT_EQ(in.Open(c.path.c_str(), -2, 0), 0);
    QonZRect raw, visible;
    in.GetBounds(&raw);
    in.GetRect(&visible);
    EXPECT_EQ(raw, QonZRect(0, 0, 2376, 1728));
    EXPECT_EQ(visible, c.visible);
    int16_t st = -2;
    const std::vector<uint16_t> ours = WholeFrame(&in, &st);
    ASSERT_EQ(st, 0);
    int w = 0, h = 0;
    std::vector<uint16_t> theirs = qontest::UnprocessedRaw(c.path, dir_, &w, &h);
    if (theirs.empty()) {
      tools = false;
      continue;
    }
    ASSERT_EQ(w, raw.Width());
    ASSERT_EQ(h, raw.Height());
    for (uint16_t& v : theirs) v = uint16_t(v * 4);
    EXPECT_EQ(ours, theirs);
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
}

// Cameras whose sensors carry cyan, magenta, yellow and green filters are
// refused with the four-colour status, also without a camera record, and
// nothing opens; LibRaw takes the same files for four-colour ones. The same
// frame under another name opens.
TEST_F(QonEISInputBayerCRW, FourColourSensorsAreRefused) {
  for (const char* model : {"Canon PowerShot G1", "Canon PowerShot Pro90 IS"}) {
    SCOPED_TRACE(model);
    for (bool record : {true, false}) {
      CrwFile f = MakeCrw(64, 24, false, 0x1100000, 1);
      f.model = model;
      if (!record) f.extraRecords.erase(f.extraRecords.begin());
      const std::string path = Write("cmyg.crw", f);
      ::QonEISInputBayerCRW in;
      EXPECT_EQ(in.Open(path.c_str(), -2, 0), kBayerRefusedFourColour);
      EXPECT_FALSE(in.IsOpen());
      const std::string identify = qontest::ToolText({"raw-identify", "-v", path}, dir_);
      if (!identify.empty()) {
        EXPECT_NE(identify.find("Raw colors: 4"), std::string::npos) << identify;
      }
    }
  }
  CrwFile f = MakeCrw(64, 24, false, 0x1100000, 1);
  f.model = "Canon PowerShot G2";
  ::QonEISInputBayerCRW in;
  EXPECT_EQ(in.Open(Write("g2.crw", f).c_str(), -2, 0), 0);
}

// A camera name record whose model is not text (control bytes, bytes that
// are no UTF-8) or is missing is refused as damaged, and nothing opens; a
// model with UTF-8 and trailing spaces opens.
TEST_F(QonEISInputBayerCRW, CameraNamesThatAreNotTextAreDamaged) {
  struct Case {
    std::string model;
    int16_t open;
  };
  const Case cases[] = {
      {std::string("\x0b\xe3[wo7|6", 8), kBayerDamagedCameraName},
      {"Canon PowerShot\x1b G2", kBayerDamagedCameraName},
      {"Canon \xff\xfe", kBayerDamagedCameraName},
      {"", kBayerDamagedCameraName},
      {"Canon P\xc3\xb6werShot G2  ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    CrwFile f = MakeCrw(64, 24, false, 0x1100000, 1);
    f.model = c.model;
    ::QonEISInputBayerCRW in;
    EXPECT_EQ(in.Open(Write("name.crw", f).c_str(), -2, 0), c.open);
    EXPECT_EQ(in.IsOpen(), c.open == 0);
  }
}

// The bundled sample's darkest values are the black level the develop
// subtracts, the maker note's (124 for this model), within a few levels of
// the mean of the masked columns 2340-2343 (about 128.6; dcraw's black).
TEST_F(QonEISInputBayerCRW, BundledSampleBlackIsWhatTheDevelopSubtracts) {
  const std::string sample = qontest::SourceRoot() + "/resources/sample/canon_powershot_g2_CRW_0304.CRW";
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(sample.c_str(), -2, 0), 0);
  QonZRect raw;
  in.GetBounds(&raw);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->blackLevelSet, 1);
  uint16_t black[4];
  ASSERT_EQ(in.GetMinPixel(black), 0);
  const uint16_t* k = r->blackLevels;
  EXPECT_EQ(black[0], k[3]);
  EXPECT_EQ(black[1], (k[1] + k[2] + 1) / 2);
  EXPECT_EQ(black[2], k[0]);
  EXPECT_EQ(black[3], black[1]);
  int w = 0, h = 0;
  std::vector<uint16_t> theirs = qontest::UnprocessedRaw(sample, dir_, &w, &h);
  if (theirs.empty()) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
  ASSERT_EQ(w, raw.Width());
  for (uint16_t& v : theirs) v = uint16_t(v * 4);
  double masked = 0;
  int32_t n = 0;
  for (int32_t y = 14; y < 1718; ++y)
    for (int32_t x = 2340; x < 2344; ++x, ++n) masked += theirs[size_t(y) * raw.Width() + x];
  masked /= n;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(black[c], masked, 8.0) << c;
}

// The sample was shot with the automatic balance (exiftool: WhiteBalance
// Auto): its as-shot gains are the camera's balance of the frame, the record
// LibRaw lists as "As shot", not the first custom balance of the table.
TEST_F(QonEISInputBayerCRW, BundledSampleTakesTheCamerasBalanceOfTheFrame) {
  const std::string path = qontest::SourceRoot() + "/resources/sample/canon_powershot_g2_CRW_0304.CRW";
  ::QonEISInputBayerCRW in;
  ASSERT_EQ(in.Open(path.c_str(), -2, 0), 0);
  const QonERawInfo* r = Record(&in);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->asShotWB.set, 1);
  if (!qon_rawtest::HaveTool("raw-identify")) QON_SKIP_WITHOUT_TOOL("raw-identify", "libraw-bin");
  std::istringstream text(qontest::ToolText({"raw-identify", "-v", path}, dir_));
  double c[4] = {0, 0, 0, 0};
  for (std::string line; std::getline(text, line);)
    if (line.find("As shot") != std::string::npos)
      std::sscanf(line.c_str() + line.find("As shot") + 7, "%lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3]);
  ASSERT_GT(c[1], 0.0) << "no as-shot line";
  EXPECT_NEAR(r->asShotWB.redGain, c[0] / c[1], 1e-12);
  EXPECT_NEAR(r->asShotWB.blueGain, c[2] / c[3], 1e-12);
}

}  // namespace canon_test
