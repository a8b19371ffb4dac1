// The develop program on the bundled sample, checked with outside readers:
// djpeg decodes the JPEG, exiftool reads its Exif, a struct walk finds the
// own maker note, and LibRaw's dcraw_emu gives the size and colour balance
// to compare with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using developtest::HaveTool;
using developtest::kSanitized;
using developtest::Quote;
using developtest::Result;
using developtest::Shell;

// "key value..." lines into a map.
std::map<std::string, std::string> Lines(const std::string& text) {
  std::map<std::string, std::string> m;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos) m[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return m;
}

// Width, height and channel means of an 8-bit P6 image.
const char kStats[] = R"PY(
import sys
data = open(sys.argv[1], 'rb').read()
fields, at = [], 2
while len(fields) < 3:
    while data[at:at + 1].isspace(): at += 1
    if data[at:at + 1] == b'#':
        while data[at:at + 1] != b'\n': at += 1
        continue
    start = at
    while not data[at:at + 1].isspace(): at += 1
    fields.append(int(data[start:at]))
w, h, maxval = fields
assert maxval == 255
pixels = data[at + 1:at + 1 + w * h * 3]
print('size %d %d' % (w, h))
print('means %.3f %.3f %.3f' % tuple(sum(pixels[c::3]) / (w * h) for c in range(3)))
)PY";

// Walks IFD0 and the Exif IFD of the JPEG's APP1 segment: prints the Make
// text as stored (tag 271; exiftool trims its blanks) and the first 16 bytes
// of the maker note (tag 37500).
const char kMakerNote[] = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 2
while at + 4 <= len(data) and data[at] == 0xFF:
    marker, length = data[at + 1], struct.unpack('>H', data[at + 2:at + 4])[0]
    if marker == 0xE1 and data[at + 4:at + 10] == b'Exif\0\0':
        tiff = data[at + 10:at + 2 + length]
        e = '<' if tiff[:2] == b'II' else '>'
        def entries(off):
            n = struct.unpack(e + 'H', tiff[off:off + 2])[0]
            for i in range(n):
                yield struct.unpack(e + 'HHII', tiff[off + 2 + 12 * i:off + 14 + 12 * i])
        ifd0 = struct.unpack(e + 'I', tiff[4:8])[0]
        for tag, typ, count, value in entries(ifd0):
            if tag == 271:
                text = tiff[value:value + count] if count > 4 else struct.pack(e + 'I', value)[:count]
                print('make [' + text.rstrip(b'\0').decode('latin-1') + ']')
            if tag == 34665:
                for t2, typ2, count2, value2 in entries(value):
                    if t2 == 37500:
                        print('note ' + tiff[value2:value2 + 16].hex())
        break
    at += 2 + length
)PY";

class DevelopTool : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/develop-tool-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    folder_ = templ;
    raw_ = folder_ + "/sample.crw";
    std::filesystem::copy_file(QON_SAMPLE_RAW, raw_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Result Develop(const std::string& in, const std::string& out) {
    return Shell(Quote(QON_DEVELOP_PROGRAM) + " " + Quote(in) + " " + Quote(out) + " 2>&1");
  }
  std::string Script(const char* name, const char* text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
  std::string raw_;
};

TEST_F(DevelopTool, DevelopsTheSampleIntoAnExifJpeg) {
  const std::string out = folder_ + "/out.jpg";
  const Result r = Develop(raw_, out);
  ASSERT_EQ(r.exit, 0) << r.out;
  EXPECT_EQ(r.out.rfind("wrote " + out + " (", 0), 0u) << r.out;
  // Nothing but the output appears beside the raw file.
  EXPECT_EQ(Folder(), (std::vector<std::string>{"out.jpg", "sample.crw"}));

  if (!HaveTool("djpeg") || !HaveTool("python3"))
    QON_SKIP_WITHOUT_TOOL("djpeg or python3", "libjpeg-turbo-progs python3");
  const std::string ppm = folder_ + "/out.ppm";
  const Result dj = Shell("djpeg -pnm -outfile " + Quote(ppm) + " " + Quote(out) + " 2>&1");
  ASSERT_EQ(dj.exit, 0);
  EXPECT_EQ(dj.out, "");
  const std::string stats = Script("stats.py", kStats);
  const auto ours = Lines(Shell(QON_TEST_PYTHON " " + Quote(stats) + " " + Quote(ppm)).out);
  ASSERT_TRUE(ours.count("size")) << "the decoded output has no size";

  const auto walk = Lines(Shell(QON_TEST_PYTHON " " + Quote(Script("walk.py", kMakerNote)) + " " + Quote(out)).out);
  ASSERT_TRUE(walk.count("note"));
  EXPECT_EQ(walk.at("note").substr(0, 30), "514f4e4d414b45524e4f5445303030");  // "QONMAKERNOTE000"
  // The maker's name as the camera wrote it.
  EXPECT_EQ(walk.count("make") ? walk.at("make") : "", "[Canon]");

  if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
    auto tag = [&](const std::string& args, const std::string& file) {
      return Shell("exiftool " + args + " " + Quote(file) + " 2>/dev/null").out;
    };
    EXPECT_EQ(tag("-s -s -s -ExifVersion", out), "0221\n");
    EXPECT_EQ(tag("-s -s -s -CustomRendered", out), "Custom\n");
    EXPECT_EQ(tag("-s -s -s -n -YCbCrSubSampling", out), "2 1\n");
    // The picture is the file's own image area.
    EXPECT_EQ(tag("-s -s -s -ImageSize", raw_), ours.at("size").substr(0, ours.at("size").find(' ')) + "x" +
                                                    ours.at("size").substr(ours.at("size").find(' ') + 1) + "\n");
    const std::string rawDate = tag("-s -s -s -DateTimeOriginal", raw_);
    if (!rawDate.empty()) {
      EXPECT_EQ(tag("-s -s -s -DateTimeOriginal", out), rawDate);
    }
  }

  if (!HaveTool("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  // LibRaw's develop of the same file with the camera's white balance, as
  // ours: the size within 2 % (it crops the sensor by its own table, 40
  // columns and 16 rows more than the file's image area) and each channel's
  // mean within a band around its mean, in the same order.
  ASSERT_EQ(Shell("dcraw_emu -w -o 1 -q 1 " + Quote(raw_) + " >/dev/null 2>&1").exit, 0);
  const auto theirs = Lines(Shell(QON_TEST_PYTHON " " + Quote(stats) + " " + Quote(raw_ + ".ppm")).out);
  ASSERT_TRUE(theirs.count("size"));
  int ow = 0, oh = 0, tw = 0, th = 0;
  std::sscanf(ours.at("size").c_str(), "%d %d", &ow, &oh);
  std::sscanf(theirs.at("size").c_str(), "%d %d", &tw, &th);
  if ((ow > oh) != (tw > th)) std::swap(tw, th);
  EXPECT_NEAR(ow, tw, tw * 0.02);
  EXPECT_NEAR(oh, th, th * 0.02);
  double om[3], tm[3];
  std::sscanf(ours.at("means").c_str(), "%lf %lf %lf", &om[0], &om[1], &om[2]);
  std::sscanf(theirs.at("means").c_str(), "%lf %lf %lf", &tm[0], &tm[1], &tm[2]);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    // Neither black nor clipped, and no further than a third of the other
    // program's level: tone curves differ, the balance does not.
    EXPECT_GT(om[c], 10.0);
    EXPECT_LT(om[c], 245.0);
    EXPECT_NEAR(om[c], tm[c], tm[c] / 3.0);
  }
  // Red and blue keep their order against green (not swapped).
  EXPECT_EQ(om[0] > om[1], tm[0] > tm[1]);
  EXPECT_EQ(om[2] > om[1], tm[2] > tm[1]);
}

// The program beside an installation of its own: the shipped resources
// without the camera definitions that the test drops. The installation
// folder is the program's, so the program is copied (or linked) in.
class OwnInstallation {
public:
  explicit OwnInstallation(const std::string& folder) : folder_(folder + "/install") {}
  bool Make(const std::vector<std::string>& definitions) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    const fs::path source = fs::path(QON_DEVELOP_PROGRAM).parent_path() / "resources";
    const fs::path target = fs::path(folder_) / "resources";
    if (!fs::create_directories(target / "Default" / "Include", ec)) return false;
    for (const char* name : {"MVD15.ini", "MV2PatternTable.bin", "fonts.conf"})
      if (!fs::copy_file(source / name, target / name, ec)) return false;
    for (const char* name : {"Lights.txt", "Looks.txt"})
      if (!fs::copy_file(source / "Default" / "Include" / name, target / "Default" / "Include" / name, ec)) return false;
    for (const std::string& name : definitions)
      if (!fs::copy_file(source / "Default" / name, target / "Default" / name, ec)) return false;
    fs::create_hard_link(QON_DEVELOP_PROGRAM, Program(), ec);
    if (ec) fs::copy_file(QON_DEVELOP_PROGRAM, Program(), ec);
    return !ec;
  }
  std::string Program() const { return folder_ + "/develop"; }

private:
  std::string folder_;
};

TEST_F(DevelopTool, ACameraWithoutADefinitionTakesTheGenericOne) {
  OwnInstallation install(folder_);
  Result r;
  // Without the G2's definition the sample develops through the generic one
  // (a whole develop: in the optimised build only, as it takes 10 s and
  // more under the sanitizers).
  if (!kSanitized) {
    ASSERT_TRUE(install.Make({"Generic.mvd"}));
    const std::string out = folder_ + "/generic.jpg";
    r = Shell(Quote(install.Program()) + " " + Quote(raw_) + " " + Quote(out) + " 2>&1");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(out));
  }

  // Without any definition that fits: a message naming the camera, and
  // nothing written.
  ASSERT_TRUE(install.Make({"NIKOND1.mvd"}));
  const std::string none = folder_ + "/none.jpg";
  r = Shell(Quote(install.Program()) + " " + Quote(raw_) + " " + Quote(none) + " 2>&1");
  EXPECT_NE(r.exit, 0);
  EXPECT_NE(r.out.find("no develop parameters for the camera \"Canon PowerShot G2\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("status -1)"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(DevelopTool, RefusesWhatItCannotDevelop) {
  // A JPEG input (a kind that is no raw file) and an output that is the
  // input, also through a link: non-zero exits and nothing written.
  const std::string jpeg = folder_ + "/picture.jpg";
  if (qon_test_tools::ToolPresent(HaveTool("convert"), "convert", "imagemagick")) {
    ASSERT_EQ(Shell("convert -size 16x16 xc:gray " + Quote(jpeg)).exit, 0);
    const Result r = Develop(jpeg, folder_ + "/from-jpeg.jpg");
    EXPECT_NE(r.exit, 0);
    EXPECT_NE(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/from-jpeg.jpg"));
  }
  struct stat before {};
  ASSERT_EQ(::stat(raw_.c_str(), &before), 0);
  const std::string link = folder_ + "/link.jpg";
  ASSERT_EQ(::symlink(raw_.c_str(), link.c_str()), 0);
  for (const std::string& out : {raw_, link}) {
    SCOPED_TRACE(out);
    const Result r = Develop(raw_, out);
    EXPECT_NE(r.exit, 0);
    EXPECT_NE(r.out.find("names the input"), std::string::npos) << r.out;
  }
  struct stat after {};
  ASSERT_EQ(::stat(raw_.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  const Result missing = Develop(folder_ + "/absent.crw", folder_ + "/absent.jpg");
  EXPECT_NE(missing.exit, 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/absent.jpg"));
}

TEST_F(DevelopTool, RefusesAFileOfNoRawKindBeforeTheLibraryStarts) {
  // A PNG under its own name and under a raw file's name: refused as no raw
  // file, and the temporary folder (where the start puts its tile store and
  // settings) is left untouched.
  const std::string png = folder_ + "/picture.png";
  {
    // 1x1 grey PNG.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00,
        0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81,
        0x77, 0xcd, 0x72, 0xb6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  }
  const std::string asDng = folder_ + "/picture.dng";
  std::filesystem::copy_file(png, asDng);
  const std::string temp = folder_ + "/temp";
  ASSERT_TRUE(std::filesystem::create_directory(temp));
  for (const std::string& in : {png, asDng}) {
    SCOPED_TRACE(in);
    const Result r = Shell("TMPDIR=" + Quote(temp) + " " + Quote(QON_DEVELOP_PROGRAM) + " " + Quote(in) + " " +
                           Quote(folder_ + "/out.jpg") + " 2>&1");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("not a raw file"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/out.jpg"));
  }
}

TEST_F(DevelopTool, WritesAndSyncsNothingInItsSettingsFolder) {
  // The run's settings folder is thrown away: the develop neither creates
  // a file in it nor syncs anything there, as the system calls show.
  if (!HaveTool("strace")) QON_SKIP_WITHOUT_TOOL("strace", "strace");
  const std::string temp = folder_ + "/temp";
  ASSERT_TRUE(std::filesystem::create_directory(temp));
  const std::string trace = folder_ + "/trace";
  // LeakSanitizer cannot run under ptrace: an instrumented develop is
  // traced with its leak check off.
  const Result r = Shell("ASAN_OPTIONS=detect_leaks=0 TMPDIR=" + Quote(temp) + " strace -f -qq -y -e trace=openat,fsync,rename -o " +
                         Quote(trace) + " " + Quote(QON_DEVELOP_PROGRAM) + " " + Quote(raw_) + " " +
                         Quote(folder_ + "/out.jpg") + " 2>&1");
  ASSERT_EQ(r.exit, 0) << r.out;
  std::ifstream lines(trace);
  int creations = 0, syncs = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("develop-settings-") == std::string::npos) continue;
    if (line.find("O_CREAT") != std::string::npos || line.find("rename(") != std::string::npos) ++creations;
    if (line.find("fsync(") != std::string::npos) ++syncs;
  }
  EXPECT_EQ(creations, 0);
  EXPECT_EQ(syncs, 0);
  // The output itself is made and synced as before.
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/out.jpg"));
}

// The bundled sample developed once with its defaults, shared by the colour
// checks below.
class DevelopedSample : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    char templ[] = "/tmp/develop-colour-test-XXXXXX";
    if (::mkdtemp(templ) == nullptr) return;
    folder_ = templ;
    raw_ = folder_ + "/sample.crw";
    std::error_code ec;
    std::filesystem::copy_file(QON_SAMPLE_RAW, raw_, ec);
    output_ = folder_ + "/out.jpg";
    developed_ = !ec && Shell(Quote(QON_DEVELOP_PROGRAM) + " " + Quote(raw_) + " " + Quote(output_) + " 2>&1").exit == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // The tests' python3 when it has numpy, else "".
  static std::string NumpyPython() {
    if (Shell(QON_TEST_PYTHON " -c 'import numpy' >/dev/null 2>&1").exit == 0) return QON_TEST_PYTHON;
    return "";
  }
  // Why the chart cannot be measured here, or "" when it can (missing
  // outside tools are the callers' to name).
  static std::string WhyNoChartMeasure() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "colour figures are measured in the optimised build";
#endif
    if (!std::filesystem::exists(std::string(QON_COLOUR_TOOLS) + "/chart_de.py"))
      return std::string("no chart tool at ") + QON_COLOUR_TOOLS;
    return "";
  }
  static std::string folder_, raw_, output_;
  static bool developed_;
};
std::string DevelopedSample::folder_, DevelopedSample::raw_, DevelopedSample::output_;
bool DevelopedSample::developed_ = false;

// The figures chart_de.py measures, from its JSON.
struct ChartFigures {
  double mean = -1, wb = -1, grey = -1, chroma = 99, gain = 0;
};

ChartFigures Measure(const std::string& python, const std::string& image, const std::string& key,
                     const std::string& extra, const std::string& json) {
  const std::string tools = QON_COLOUR_TOOLS;
  const Result r = Shell(python + " " + Quote(tools + "/chart_de.py") + " " + Quote(image) + " --corners-file " +
                         Quote(tools + "/corners.json") + " --key canon_powershot_g2_CRW_0304/" + key + " " + extra +
                         " --quiet --json " + Quote(json) + " 2>&1");
  EXPECT_EQ(r.exit, 0) << r.out;
  const char kRead[] = R"PY(
import json, sys
r = json.load(open(sys.argv[1])); s = r['summary']
print('%f %f %f %f %f' % (s['mean_de00'], s['mean_de00_wb'], s['grey_mean_de00'], s['chromatic_mean_dC'], r['exposure_gain_ev']))
)PY";
  const std::string script = json + ".py";
  std::ofstream(script) << kRead;
  ChartFigures f;
  std::sscanf(Shell(python + " " + Quote(script) + " " + Quote(json)).out.c_str(), "%lf %lf %lf %lf %lf", &f.mean,
              &f.wb, &f.grey, &f.chroma, &f.gain);
  return f;
}

// The colour chart of the sample against its published values, ours beside
// LibRaw's develop of the same file (camera white balance, sRGB, AHD) and,
// where it is installed, dcraw's (camera white balance, sRGB).
TEST_F(DevelopedSample, ChartColourIsAtLeastAsCloseAsLibRaws) {
  ASSERT_TRUE(developed_);
  const std::string python = NumpyPython();
  if (const std::string why = WhyNoChartMeasure(); !why.empty()) GTEST_SKIP() << why;
  if (python.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  if (!HaveTool("convert") && !HaveTool("djpeg"))
    QON_SKIP_WITHOUT_TOOL("convert or djpeg", "imagemagick libjpeg-turbo-progs");
  if (!HaveTool("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  // Decoded by the curve the file's embedded profile states (gamma 2.2; its
  // linear toe lies below every patch).
  const ChartFigures ours = Measure(python, output_, "develop", "--trc gamma22", folder_ + "/ours.json");
  const std::string tiff = folder_ + "/libraw.tiff";
  ASSERT_EQ(Shell("dcraw_emu -w -o 1 -q 3 -T -Z " + Quote(tiff) + " " + Quote(raw_) + " >/dev/null 2>&1").exit, 0);
  const ChartFigures theirs = Measure(python, tiff, "dcraw_emu", "", folder_ + "/theirs.json");
  ChartFigures dcraw;
  const bool haveDcraw = qon_test_tools::ToolPresent(HaveTool("dcraw"), "dcraw", "dcraw");
  if (haveDcraw) {
    const std::string dcrawTiff = folder_ + "/dcraw.tiff";
    ASSERT_EQ(Shell("dcraw -w -o 1 -T -c " + Quote(raw_) + " > " + Quote(dcrawTiff) + " 2>/dev/null").exit, 0);
    dcraw = Measure(python, dcrawTiff, "dcraw", "", folder_ + "/dcraw.json");
  }
  auto row = [&](const char* what, const char* format, double a, double b, double c) {
    std::printf("  %-34s ours ", what);
    std::printf(format, a);
    std::printf("  dcraw_emu ");
    std::printf(format, b);
    if (haveDcraw) {
      std::printf("  dcraw ");
      std::printf(format, c);
    }
    std::printf("\n");
  };
  std::printf("chart dE00 (CIEDE2000) against the published values\n");
  row("mean of 24", "%.2f", ours.mean, theirs.mean, dcraw.mean);
  row("white balance and exposure removed", "%.2f", ours.wb, theirs.wb, dcraw.wb);
  row("grey patches", "%.2f", ours.grey, theirs.grey, dcraw.grey);
  row("chroma error, 18 colour patches", "%+.2f", ours.chroma, theirs.chroma, dcraw.chroma);
  row("exposure left to neutral 6.5 (EV)", "%+.2f", ours.gain, theirs.gain, dcraw.gain);
  ASSERT_GT(ours.mean, 0.0);
  ASSERT_GT(theirs.mean, 0.0);
  EXPECT_LE(ours.mean, theirs.mean);
  EXPECT_LE(ours.wb, theirs.wb);
  if (haveDcraw) {
    ASSERT_GT(dcraw.mean, 0.0);
    EXPECT_LE(ours.mean, dcraw.mean);
  }
}

// The developed chart against an independent numpy model of the same frame
// (tests/chain_model.py): LibRaw's raw mosaic and as-shot white balance, the
// G2's black of 124 (31 on its 10-bit scale), a bilinear demosaic and the
// definition's matrix. After one exposure scale, every patch channel above
// 2 % of white lies within 3.5 % of the model (the demosaic and the JPEG
// encoder's rounding toward grey account for up to 2.5 %), and each
// channel's mean over the colour patches within 1 % (a white balance from
// another record of the maker note is 2 % off).
TEST_F(DevelopedSample, ChartMatchesAnIndependentModelOfTheChain) {
  ASSERT_TRUE(developed_);
  const std::string python = NumpyPython();
  if (const std::string why = WhyNoChartMeasure(); !why.empty()) GTEST_SKIP() << why;
  if (python.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  if (!HaveTool("convert") && !HaveTool("djpeg"))
    QON_SKIP_WITHOUT_TOOL("convert or djpeg", "imagemagick libjpeg-turbo-progs");
  if (!HaveTool("unprocessed_raw") || !HaveTool("raw-identify"))
    QON_SKIP_WITHOUT_TOOL("unprocessed_raw or raw-identify", "libraw-bin");
  const Result r = Shell(python + " " + Quote(QON_SOURCE_DIR "/tools/develop/tests/chain_model.py") + " " +
                         Quote(raw_) + " " + Quote(output_) + " " +
                         Quote(QON_SOURCE_DIR "/resources/Default/CanonPowerShotG2.mvd") + " 31 " +
                         Quote(QON_COLOUR_TOOLS) + " 2>&1");
  ASSERT_EQ(r.exit, 0) << r.out;
  const size_t at = r.out.find("SUMMARY");
  ASSERT_NE(at, std::string::npos) << r.out;
  double worst = 1, mean[3] = {0, 0, 0};
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "SUMMARY worst %lf means %lf %lf %lf", &worst, &mean[0], &mean[1],
                        &mean[2]),
            4)
      << r.out;
  std::printf("developed / model: worst patch channel %.2f %%, colour patch means %.4f %.4f %.4f\n",
              100 * worst, mean[0], mean[1], mean[2]);
  EXPECT_LE(worst, 0.035) << r.out;
  for (double m : mean) EXPECT_NEAR(m, 1.0, 0.01) << r.out;
}

// The file carries the shipped output profile, which states the tone curve
// the colour conversion block encodes at gamma 2.2 (x^(1/2.2), linear with
// slope 16 near black): lcms2's tificc, decoding a grey ramp through the
// profile, meets that curve; exiftool and ImageMagick read the colour space.
TEST_F(DevelopedSample, EmbedsTheProfileOfItsToneCurve) {
  ASSERT_TRUE(developed_);
  if (!HaveTool("exiftool") || !HaveTool("identify") || !HaveTool("convert") || !HaveTool("tificc"))
    QON_SKIP_WITHOUT_TOOL("exiftool, tificc, identify or convert", "libimage-exiftool-perl liblcms2-utils imagemagick");
  const std::string icc = folder_ + "/embedded.icc";
  ASSERT_EQ(Shell("exiftool -b -icc_profile " + Quote(output_) + " > " + Quote(icc) + " 2>/dev/null").exit, 0);
  std::ifstream a(icc, std::ios::binary), b(QON_SOURCE_DIR "/resources/Profiles/sRGB.icc", std::ios::binary);
  const std::string embedded((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string shipped((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(embedded, shipped);
  EXPECT_EQ(Shell("exiftool -s -s -s -ColorSpaceData -ProfileDescription " + Quote(icc)).out,
            "RGB\nsRGB primaries, D65, gamma 2.2 with a linear toe of slope 16\n");
  const std::string verbose = Shell("identify -verbose " + Quote(output_) + " 2>/dev/null").out;
  EXPECT_NE(verbose.find("Colorspace: sRGB"), std::string::npos);
  EXPECT_NE(verbose.find("exif:ColorSpace: 1"), std::string::npos);
  EXPECT_NE(verbose.find("Profile-icc: " + std::to_string(shipped.size()) + " bytes"), std::string::npos);

  // A ramp of every 8-bit level under the embedded profile, converted by
  // tificc into lcms2's built-in sRGB.
  std::string ramp = "P6\n256 1\n255\n";
  for (int v = 0; v < 256; ++v) ramp.append(3, static_cast<char>(v));
  std::ofstream(folder_ + "/ramp.ppm", std::ios::binary) << ramp;
  const std::string in = folder_ + "/ramp.tif", out = folder_ + "/srgb.tif", ppm = folder_ + "/srgb.ppm";
  ASSERT_EQ(Shell("convert " + Quote(folder_ + "/ramp.ppm") + " -type TrueColor -profile " + Quote(icc) + " " +
                  Quote(in) + " 2>&1").exit, 0);
  ASSERT_EQ(Shell("tificc -o'*sRGB' " + Quote(in) + " " + Quote(out) + " >/dev/null 2>&1").exit, 0);
  ASSERT_EQ(Shell("convert " + Quote(out) + " -depth 8 ppm:" + Quote(ppm) + " 2>&1").exit, 0);
  std::ifstream converted(ppm, std::ios::binary);
  const std::string pixels((std::istreambuf_iterator<char>(converted)), std::istreambuf_iterator<char>());
  ASSERT_GE(pixels.size(), 768u);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels.data() + pixels.size() - 768);
  int worst = 0;
  for (int v = 0; v < 256; ++v) {
    const double y = v / 255.0;
    const double x = y < std::pow(16.0, -1.0 / 1.2) ? y / 16.0 : std::pow(y, 2.2);
    const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    worst = std::max(worst, std::abs(int(p[3 * v]) - int(std::lround(e * 255.0))));
    EXPECT_EQ(p[3 * v], p[3 * v + 1]);
    EXPECT_EQ(p[3 * v], p[3 * v + 2]);
  }
  EXPECT_LE(worst, 1);
}

}  // namespace
