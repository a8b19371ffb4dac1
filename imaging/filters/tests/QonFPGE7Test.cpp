// The hue-selective enhancement filter against an independent numpy model
// (pge7_model.py) of its built-in rules, curves and per-pixel mapping, and
// its rule files named by stored paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "imaging/filters/QonFPGE7.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "imaging/filters/tests/ToneTestSupport.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Groups the list leaves out keep what ResetParam gave them, so Strengths({}) is the reset
// parameter itself. The values go to groups 0, 1, 2 and so on without a bounds check, so the list
// must not be longer than the strength array.
PGE7Param Strengths(std::initializer_list<uint16_t> w) {
  PGE7Param p;
  QonFPGE7::ResetParam(&p);
  int i = 0;
  for (uint16_t v : w) p.strength[i++] = v;
  return p;
}

// The filter object is needed only to fill in the parameter; it is never initialised or run.
PGE7Param Defaults() {
  PGE7Param p;
  QonFPGE7 f;
  f.SetDefaultParam(&p);
  return p;
}

// Runs Init and then Execute, and returns a failing Init status without calling Execute. No reader
// and no output description are passed, so callers hand their pixels to ProcessLine, which takes
// its own pixel count. That is why the default width of 1 does for tests that process longer
// lines.
int16_t Start(QonFPGE7& f, int32_t bits, const PGE7Param* p, int32_t width = 1) {
  FilterRunDescription d;
  d.Init();
  d.bitsPerPixel = bits;
  d.width = width;
  d.height = 1;
  const int16_t st = f.Init(nullptr);
  return st != 0 ? st : f.Execute(&d, nullptr, nullptr, p);
}

// A folder of its own, removed afterwards.
struct Folder {
  std::string path;
  Folder() {
    char t[] = "/tmp/qon-pge7-XXXXXX";
    if (mkdtemp(t)) path = t;
  }
  // The path is still empty when mkdtemp failed, and then there is nothing to remove.
  ~Folder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string p = path + "/" + name;
    // Lets a name carry folders of its own, such as "rules/g0.txt".
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before a filter opens it.
    std::ofstream(p) << text;
    return p;
  }
};

// Group 0 only, with its rule file.
PGE7Param WithPath(const std::string& path) {
  PGE7Param p = Strengths({255});
  // Copies no terminator: the zero byte after a short path has to be there already from the reset
  // in Strengths. Longer paths are cut so that the last byte of the field stays as it was.
  std::memcpy(p.path[0], path.c_str(), std::min(path.size(), size_t(PGE7Param::kPathBytes - 1)));
  return p;
}

// Restores the program folder and the working folder.
struct FolderOverride {
  // Captured on construction, so the object must exist before a test changes the working folder.
  // Tests declare it after their Folder objects; it is therefore destroyed first, and the process
  // has left a temporary folder before that folder is deleted.
  std::string cwd = std::filesystem::current_path().string();
  ~FolderOverride() {
    plat::SetProgramFolderForTesting(nullptr);
    std::filesystem::current_path(cwd);
  }
};

// One rule for sector 5 alone, which group 0's built-in rules leave without a saturation curve. A
// curve at entry 16 * 5 + 15 therefore proves that the file was read, and one in sector 28 that
// the built-in rules were used.
constexpr const char* kSector5 = "[STBL]\n5 5 1.0 0.5 1.0 1.0 127 127\n[END]\n";

}  // namespace

TEST(QonFPGE7, BuiltInCurvesEqualTheModel) {
  for (const PGE7Param& p : {Defaults(), Strengths({128, 128, 128, 128, 128, 128, 128})}) {
    std::string args;
    for (uint16_t w : p.strength) args += " " + std::to_string(w);
    std::vector<std::vector<int64_t>> model;
    char folder[] = "/tmp/qon-pge7m-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string out = std::string(folder) + "/out.txt";
    const std::string cmd =
        filtertest::Python() + " '" + filtertest::ModelPath("pge7_model.py") + "' curves" + args + " > " + out;
    // A model that exits with an error or prints nothing skips the test below instead of failing
    // it. The folder is removed before that check, so neither outcome leaves it behind.
    const bool ran = std::system(cmd.c_str()) == 0;
    std::ifstream f(out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(f, line)) lines.push_back(line);
    std::filesystem::remove_all(folder);
    if (!ran || lines.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");

    QonFPGE7 filter;
    ASSERT_EQ(Start(filter, 32, &p), 0);
    const HsvAdjustTable& t = filter.GetTable();
    // The table is written out as text in the model's own layout: the flags first, then the
    // saturation curves and then the value curves, each by rising index. The lines are compared by
    // position, so this order has to match the script's.
    std::vector<std::string> got;
    got.push_back("flags " + std::to_string(t.IsHueIdentity()) + " " + std::to_string(t.IsSaturationIdentity()) +
                  " " + std::to_string(t.IsValueIdentity()));
    for (int axis = 0; axis < 2; ++axis)
      for (int32_t i = 0; i < 512; ++i) {
        const HsvAdjustEntry& e = axis == 0 ? t.SaturationEntry(i) : t.ValueEntry(i);
        // Entries without a curve are left out, so a curve present on one side only shows up as a
        // different number of lines or a different index.
        if (!e.map) continue;
        std::string s = std::string(axis == 0 ? "s " : "v ") + std::to_string(i);
        for (int k = 0; k < 256; ++k) s += " " + std::to_string(e.map[k]);
        got.push_back(s);
      }
    // Has to stop the test on a mismatch, because the loop after it indexes both lists with the
    // same i.
    ASSERT_EQ(got.size(), lines.size()) << args;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], lines[i]) << args;
  }
}

TEST(QonFPGE7, EveryColourEqualsTheModelForTheDefaultsAndHalfStrength) {
  TONETEST_SKIP_EVERY_COLOUR_UNDER_SANITIZERS();
  const auto model = tonetest::Model("pixels", "pge7_model.py");
  if (model.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const struct {
    const char* name;
    PGE7Param p;
  } cases[] = {{"default", Defaults()}, {"half", Strengths({128, 128, 128, 128, 128, 128, 128})}};
  const auto input32 = tonetest::Input(32);
  for (const auto& c : cases) {
    QonFPGE7 f;
    ASSERT_EQ(Start(f, 32, &c.p), 0);
    // AdjustPixel, one colour at a time.
    auto pixels = input32;
    // Only the three colour bytes are passed, in the order B, G, R; the step of 4 passes over the
    // fourth byte.
    for (size_t i = 0; i < pixels.size(); i += 4) f.GetTable().AdjustPixel(&pixels[i], &pixels[i + 1], &pixels[i + 2]);
    // Starts false, so the expectations further down hold only if Checksums sets it.
    bool kept = false;
    EXPECT_EQ(tonetest::Checksums(pixels, input32, 32, &kept), model.at(std::string("pge7_8_") + c.name)) << c.name;
    // The 32-bit line path (the table's row forms) gives the same colours.
    pixels = input32;
    // All colours go through in one call, on pixels restored from the input, so the result does
    // not depend on the AdjustPixel pass above.
    ASSERT_EQ(f.ProcessLine(pixels.data(), tonetest::kColours), 0);
    EXPECT_EQ(tonetest::Checksums(pixels, input32, 32, &kept), model.at(std::string("pge7_8_") + c.name)) << c.name;
    EXPECT_TRUE(kept);
    // 48 and 64 bits: the words through bytes and back.
    for (int32_t bits : {48, 64}) {
      const auto input = tonetest::Input(bits);
      auto wide = input;
      // A new filter for each depth: running Execute again on the same object would merge the
      // rules into the curves already there.
      QonFPGE7 g;
      ASSERT_EQ(Start(g, bits, &c.p), 0);
      ASSERT_EQ(g.ProcessLine(wide.data(), tonetest::kWidePixels), 0);
      // Both depths are held against the same model entry, so 48 and 64 bits must give the same
      // colours.
      EXPECT_EQ(tonetest::Checksums(wide, input, bits, &kept), model.at(std::string("pge7_16_") + c.name))
          << c.name << " " << bits;
      EXPECT_TRUE(kept) << bits;
    }
  }
}

TEST(QonFPGE7, StrengthsOfZeroLeaveEveryFormatAlone) {
  const PGE7Param off = Strengths({});
  for (int32_t bits : {32, 48, 64}) {
    // A pixel takes bits / 16 words, that is 2, 3 or 4, so each format gets 400 pixels.
    const auto input = filtertest::RandomSamples(size_t(bits / 16) * 400, 9, 0, 65535);
    auto words = input;
    QonFPGE7 f;
    ASSERT_EQ(Start(f, bits, &off), 0);
    EXPECT_FALSE(f.IsActive());
    // Turns words back into pixels: for 48 bits, 1200 words * 2 / 6 bytes = 400.
    ASSERT_EQ(f.ProcessLine(words.data(), int32_t(words.size() * 2 / size_t(bits / 8))), 0);
    // Wide words must come back bit for bit. An active filter would not do that, since it
    // quantises even grey, as the next test shows.
    EXPECT_EQ(words, input) << bits;
  }
  QonFPGE7 f;
  // Init is not told the depth, so this refusal comes from Execute and is passed on by Start.
  EXPECT_EQ(Start(f, 24, nullptr), kFilterBadFormat);
}

TEST(QonFPGE7, GreyStaysIn32BitsAndIsQuantisedInWideFormats) {
  QonFPGE7 f;
  ASSERT_EQ(Start(f, 32, nullptr), 0);
  // The fourth bytes 1, 2 and 3 differ from each other and from the colours, so a change to them
  // would show as well.
  std::vector<uint8_t> grey = {0, 0, 0, 1, 77, 77, 77, 2, 255, 255, 255, 3};
  const auto before = grey;
  ASSERT_EQ(f.ProcessLine(grey.data(), 3), 0);
  EXPECT_EQ(grey, before);
  QonFPGE7 g;
  ASSERT_EQ(Start(g, 48, nullptr), 0);
  std::vector<uint16_t> wide = {4095, 4095, 4095, 100, 100, 100};
  ASSERT_EQ(g.ProcessLine(wide.data(), 2), 0);
  // Grey has no saturation to adjust, so what changes here is the trip through bytes. Both results
  // fit (w / 16) * 16 + 7: 4095 gives 255 * 16 + 7 = 4087, and 100 gives 6 * 16 + 7 = 103.
  EXPECT_EQ(wide, (std::vector<uint16_t>{4087, 4087, 4087, 103, 103, 103}));
}

TEST(QonFPGE7, Hue255BlendsSector31WithSector0) {
  Folder dir;
  FolderOverride restore;
  plat::SetProgramFolderForTesting(dir.path.c_str());
  // Sector 0 only; sector 31 stays identity.
  const std::string rules = dir.Write("s0.txt", "[STBL]\n0 0 1.0 0.5 1.0 1.0 127 127\n[END]\n");
  QonFPGE7 f;
  const PGE7Param p = WithPath(rules);
  ASSERT_EQ(Start(f, 32, &p), 0);
  const HsvAdjustTable& t = f.GetTable();
  // B 101, G 100, R 200: hue 255 - 42 / 100 = 255, saturation 127, value 200.
  uint8_t h, s, v;
  RGBToHSV8(101, 100, 200, &h, &s, &v);
  ASSERT_EQ(h, 255);
  // A sector spans 8 hues and a value cell 16 values. Hue 255 is 31 * 8 + 7, so the weight of the
  // next sector, which wraps to 0, is 7 * 32 = 224. Value 200 is 12 * 16 + 8, giving cells 12 and
  // 13 and wv = 128. The minimum keeps the upper cell inside the sector's 16.
  const int32_t wh = 7 * 32, wv = (v % 16) * 16, vc = v / 16, vc2 = std::min(vc + 1, 15);
  auto curve = [&](int32_t sector, int32_t cell) { return int32_t(t.SaturationEntry(16 * sector + cell).Map(s)); };
  // These two checks give the test its force: sector 31 must leave the saturation alone and sector
  // 0 must change it, or a missing blend could pass unnoticed.
  ASSERT_EQ(curve(31, vc), s);
  ASSERT_NE(curve(0, vc), s);
  // The weights of each pair add up to 255, here 31 + 224 for the sectors and 127 + 128 for the
  // cells, so the division is by 255 * 255 = 65025. It happens once, at the end, and truncates.
  const int32_t want = ((curve(31, vc) * (255 - wh) + curve(0, vc) * wh) * (255 - wv) +
                        (curve(31, vc2) * (255 - wh) + curve(0, vc2) * wh) * wv) /
                       65025;
  uint8_t b = 101, g = 100, r = 200;
  t.AdjustPixel(&b, &g, &r);
  uint8_t eb, eg, er;
  // Only the saturation is replaced; hue 255 and value 200 go back in as they came out of the
  // pixel.
  HSVToRGB8(255, uint8_t(want), v, &eb, &eg, &er);
  EXPECT_EQ(std::vector<int>({b, g, r}), std::vector<int>({eb, eg, er}));
}

TEST(QonFPGE7, RuleFilesReplaceTheBuiltInRulesOnlyWhenTheyLoad) {
  Folder dir;
  FolderOverride restore;
  plat::SetProgramFolderForTesting(dir.path.c_str());
  const struct {
    const char* name;
    const char* text;  // null: no such file
    bool builtIn;      // sector 28 (group 0's built-in rules) changed
    bool sector5;      // the file's rule was added
  } cases[] = {
      {"empty.txt", "", false, false},
      {"comments.txt", "; nothing\n[STBL]\n[END]\n", false, false},
      {"rule.txt", kSector5, false, true},
      {"malformed.txt", "[STBL]\n5 5 1.0 0.5 1.0 1.0 127 127\nnot a rule\n[END]\n", true, true},
      {"missing.txt", nullptr, true, false},
  };
  for (const auto& c : cases) {
    // The missing file still gets a path inside the resource folder, so it fails on being absent
    // and not on where it points.
    const std::string path = c.text ? dir.Write(c.name, c.text) : dir.path + "/" + c.name;
    QonFPGE7 f;
    const PGE7Param p = WithPath(path);
    ASSERT_EQ(Start(f, 32, &p), 0);
    // Entry 16 * 28 + 15 is the top value cell of sector 28. A file that loads without any rule,
    // such as empty.txt, still displaces the built-in rules. A malformed one keeps the rule read
    // before the bad line, and the built-in rules are added as well.
    EXPECT_EQ(f.GetTable().SaturationEntry(16 * 28 + 15).map != nullptr, c.builtIn) << c.name;
    EXPECT_EQ(f.GetTable().SaturationEntry(16 * 5 + 15).map != nullptr, c.sector5) << c.name;
    // Holds for empty.txt too, where neither of the two curves checked above exists.
    EXPECT_TRUE(f.IsActive());
  }
}

TEST(QonFPGE7, RelativePathsComeFromTheResourceFolderNeverTheWorkingFolder) {
  Folder resources, work;
  FolderOverride restore;
  resources.Write("rules/g0.txt", kSector5);
  // The same file lies in both folders, so a lookup in the working folder would succeed and betray
  // itself by a curve in sector 5.
  work.Write("rules/g0.txt", kSector5);
  const PGE7Param p = WithPath("rules/g0.txt");
  std::filesystem::current_path(work.path);
  {
    plat::SetProgramFolderForTesting(resources.path.c_str());
    QonFPGE7 f;
    ASSERT_EQ(Start(f, 32, &p), 0);
    EXPECT_NE(f.GetTable().SaturationEntry(16 * 5 + 15).map, nullptr);
    EXPECT_EQ(f.GetTable().SaturationEntry(16 * 28 + 15).map, nullptr);
    EXPECT_EQ(QonFPGE7::ResolveRulePath(p.path[0]), resources.path + "/rules/g0.txt");
  }
  {
    // A resource folder without the file: the working folder's copy is not
    // read, the built-in rules stand in.
    Folder empty;
    plat::SetProgramFolderForTesting(empty.path.c_str());
    QonFPGE7 f;
    ASSERT_EQ(Start(f, 32, &p), 0);
    EXPECT_EQ(f.GetTable().SaturationEntry(16 * 5 + 15).map, nullptr);
    EXPECT_NE(f.GetTable().SaturationEntry(16 * 28 + 15).map, nullptr);
  }
  // A stored path of 256 bytes without a zero byte ends at the field.
  PGE7Param full = Strengths({0, 0, 0, 0, 0, 0, 255});
  std::memset(full.path[6], 'a', PGE7Param::kPathBytes);
  // If the path were read beyond its 256 bytes into this field, the resolved name would go on with
  // the letter b.
  std::memset(full.reserved, 'b', sizeof full.reserved);
  plat::SetProgramFolderForTesting(resources.path.c_str());
  EXPECT_EQ(QonFPGE7::ResolveRulePath(full.path[6]), resources.path + "/" + std::string(256, 'a'));
  QonFPGE7 f;
  ASSERT_EQ(Start(f, 32, &full), 0);
  EXPECT_NE(f.GetTable().SaturationEntry(16 * 24 + 15).map, nullptr);  // group 6's built-in rules
}

// A stored path never leaves the resource folder: ".." components and
// absolute paths elsewhere resolve to nothing, and a rule file they would
// name (here the working folder's, beside the resource folder) is not read.
TEST(QonFPGE7, StoredPathsThatLeaveTheResourceFolderAreRefused) {
  Folder resources, work;
  FolderOverride restore;
  resources.Write("rules/g0.txt", kSector5);
  work.Write("rules/g0.txt", kSector5);
  std::filesystem::current_path(work.path);
  plat::SetProgramFolderForTesting(resources.path.c_str());
  const std::string res = resources.path, outside = work.path + "/rules/g0.txt";
  // Both temporary folders lie in /tmp, so from the resource folder this leads to the working
  // folder's existing rule file. If it were followed, a curve in sector 5 would show it.
  const std::string up = "../" + std::filesystem::path(work.path).filename().string() + "/rules/g0.txt";
  const struct {
    std::string stored, resolved;
  } cases[] = {
      {"rules/g0.txt", res + "/rules/g0.txt"},
      {"./rules/g0.txt", res + "/./rules/g0.txt"},
      {res + "/rules/g0.txt", res + "/rules/g0.txt"},
      {res + "//rules/./g0.txt", res + "//rules/./g0.txt"},
      {"rules..txt", res + "/rules..txt"},
      {".../g0.txt", res + "/.../g0.txt"},
      {up, ""},
      {"..", ""},
      {"rules/..", ""},
      {"rules/../../x", ""},
      {res + "/../" + up.substr(3), ""},
      {res + "/rules/../rules/g0.txt", ""},  // stays inside, but no ".." at all
      {outside, ""},
      {"/etc/hostname", ""},
      {res, ""},
      {res + "/", ""},
      {res + "x/rules/g0.txt", ""},  // a folder whose name only starts alike
  };
  for (const auto& c : cases) {
    // Accepted paths come back as written, with "./" and "//" kept, so the comparison is of exact
    // text. Resolving does not ask whether the file exists: "rules..txt" resolves although there
    // is none.
    EXPECT_EQ(QonFPGE7::ResolveRulePath(WithPath(c.stored).path[0]), c.resolved) << c.stored;
    QonFPGE7 f;
    const PGE7Param p = WithPath(c.stored);
    ASSERT_EQ(Start(f, 32, &p), 0);
    // Sector 5 comes from the file only when it was read; group 0's built-in
    // rules (sector 28) stand in when it was not.
    const bool read = !c.resolved.empty() && std::filesystem::is_regular_file(c.resolved);
    // The first four cases name the real file and are read. The next two resolve to files that do
    // not exist and the rest to nothing; both kinds end with the built-in rules.
    EXPECT_EQ(f.GetTable().SaturationEntry(16 * 5 + 15).map != nullptr, read) << c.stored;
    EXPECT_EQ(f.GetTable().SaturationEntry(16 * 28 + 15).map != nullptr, !read) << c.stored;
  }
}

// Both inside the resource folder: the FIFO itself, and a link to a device.
TEST(QonFPGE7, AFifoOrADeviceIsNeverOpened) {
  Folder dir;
  FolderOverride restore;
  plat::SetProgramFolderForTesting(dir.path.c_str());
  const std::string fifo = dir.path + "/fifo", zero = dir.path + "/zero";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The link
  // to /dev/zero is the other trap, as reading it never reaches an end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const std::string& path : {fifo, zero}) {
    // The path itself must be accepted, or the test would pass through the folder rule and never
    // reach the check on the kind of file.
    ASSERT_EQ(QonFPGE7::ResolveRulePath(WithPath(path).path[0]), path);
    // Runs on a thread of its own so that a stall can be timed. The future's destructor waits for
    // the task, so a reader stuck on the FIFO has to be released before the test returns.
    auto run = std::async(std::launch::async, [&] {
      QonFPGE7 f;
      const PGE7Param p = WithPath(path);
      Start(f, 32, &p);
      return f.GetTable().SaturationEntry(16 * 28 + 15).map != nullptr;
    });
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Release a reader stuck on the FIFO before failing.
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // With O_NONBLOCK the open fails when nobody has the FIFO open for reading. When it
      // succeeds, closing it again gives the waiting reader its end of file.
      if (fd >= 0) close(fd);
      FAIL() << path << " stalled the filter";
    }
    EXPECT_TRUE(run.get()) << path << ": the built-in rules stand in";
  }
}

TEST(QonFPGE7, ApplyMaskedLeavesUnselectedPixels) {
  QonFPGE7 f;
  ASSERT_EQ(Start(f, 32, nullptr, 2), 0);
  // A saturated red changes under the defaults.
  constexpr uint32_t kPurple = 0x7FC02090u;  // B 144, G 32, R 192: hue 226
  uint32_t px[2] = {kPurple, kPurple};
  // The same pixel run through the whole filter gives the value expected of a selected pixel; the
  // assertion below makes sure it differs from the input.
  uint32_t one = px[0];
  ASSERT_EQ(f.ProcessLine(&one, 1), 0);
  ASSERT_NE(one, px[0]);
  // There is one mask word to a pixel. The other three bytes say the opposite of the first, so
  // testing the whole word would wrongly select pixel 0.
  const uint32_t mask[2] = {0xFFFFFF00u, 0x000000FFu};  // first byte 0, then non-zero
  ASSERT_EQ(f.ApplyMasked(px, 2, mask), 0);
  EXPECT_EQ(px[0], kPurple);
  EXPECT_EQ(px[1], one);
  QonFPGE7 wide;
  ASSERT_EQ(Start(wide, 64, nullptr), 0);
  EXPECT_EQ(wide.ApplyMasked(px, 1, nullptr), kFilterBadFormat);
}

TEST(QonFPGE7, ParamClassMakesTheFilterAndSetsStrengths) {
  QonFPGE7ParamClass c;
  // The caller owns the new filter, so it goes straight into a unique_ptr.
  std::unique_ptr<QonFBase> f(c.CreateFilter());
  ASSERT_NE(dynamic_cast<QonFPGE7*>(f.get()), nullptr);
  FilterInfo info;
  ASSERT_EQ(f->Init(&info), 0);
  EXPECT_EQ(info.prescan, 0u);
  EXPECT_EQ(info.paramSize, 2062u);
  const uint16_t w[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(c.SetStrengths(w), 0);
  PGE7Param p;
  ASSERT_EQ(c.GetParam(&p), 0);
  EXPECT_EQ(std::memcmp(p.strength, w, sizeof w), 0);
  PGE7Param zero;
  // After a reset no group has any strength, which is what makes a parameter inactive.
  QonFPGE7::ResetParam(&zero);
  EXPECT_FALSE(QonFPGE7::IsParamActive(zero));
  EXPECT_TRUE(QonFPGE7::IsParamActive(p));
}

TEST(QonFPGE7, ASecondRunMergesItsRulesIntoTheFirstRunsCurves) {
  const PGE7Param first = Defaults(), second = Strengths({40, 255, 255, 0, 90, 0, 200});
  QonFPGE7 f;
  ASSERT_EQ(Start(f, 32, &first), 0);
  // Start calls Init again on the same object, and neither it nor Execute empties the table.
  ASSERT_EQ(Start(f, 32, &second), 0);
  HsvAdjustTable want;
  // The expected table gets the built-in rules in the same order as the filter: the whole first
  // run, then the second, each by rising group.
  for (const PGE7Param* p : {&first, &second})
    for (int32_t g = 0; g < PGE7Param::kGroups; ++g) QonFPGE7::AddBuiltInRules(&want, g, p->strength[g]);
  const HsvAdjustTable& got = f.GetTable();
  EXPECT_EQ(got.IsSaturationIdentity(), want.IsSaturationIdentity());
  EXPECT_EQ(got.IsValueIdentity(), want.IsValueIdentity());
  for (int32_t i = 0; i < 512; ++i)
    for (bool saturation : {true, false}) {
      const HsvAdjustEntry& a = saturation ? got.SaturationEntry(i) : got.ValueEntry(i);
      const HsvAdjustEntry& b = saturation ? want.SaturationEntry(i) : want.ValueEntry(i);
      // Both sides must agree on whether there is a curve before its 256 bytes can be compared.
      ASSERT_EQ(a.map != nullptr, b.map != nullptr) << i;
      if (a.map) {
        ASSERT_EQ(std::memcmp(a.map, b.map, 256), 0) << i;
      }
      EXPECT_EQ(a.gamma, b.gamma);
      EXPECT_EQ(a.pivot, b.pivot);
    }
}

TEST(QonFPGE7, TheLineRunHandsTheReadersFailureOn) {
  QonFPGE7 f;
  FilterRunDescription d;
  d.Init();
  d.width = 8, d.height = 2, d.bitsPerPixel = 32;
  filtertest::MemoryLines lines = filtertest::NumberedLines(8 * 4, 2);
  // Lines count from 0, so the first line is delivered and the second one fails.
  lines.failAt = 1;
  ASSERT_EQ(f.Init(nullptr), 0);
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), 0);
  std::vector<uint8_t> out(8 * 4, 0xAB);
  EXPECT_EQ(f.ProcessNextLine(&lines, out.data()), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(8 * 4, 0));  // line 0, grey
  std::fill(out.begin(), out.end(), 0xAB);
  // The reader's own code comes back unchanged, and the refilled buffer shows that a failed line
  // writes no output.
  EXPECT_EQ(f.ProcessNextLine(&lines, out.data()), -1);
  EXPECT_EQ(out, std::vector<uint8_t>(8 * 4, 0xAB));
}
