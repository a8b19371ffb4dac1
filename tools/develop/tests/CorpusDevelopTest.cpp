// The develop program over every real camera file of the shared corpus, one
// row per kind folder: a file of a kind the program reads develops into a
// JPEG that djpeg decodes cleanly, as large as LibRaw's dcraw_emu develop of
// it (within 3 %, the quarter turns swapped: the picture is the camera's
// own visible area, a little smaller than LibRaw's), with channel means
// within 20 levels of LibRaw's and the Exif Make, Model and
// DateTimeOriginal that exiftool reads; a file of any other kind is refused
// with a message and nothing is written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;

// Under the sanitizers the rows that develop run in the optimised build
// only, the refusals in both.
using developtest::HaveTool;
using developtest::kSanitized;
using developtest::Quote;
using developtest::Result;
using developtest::Shell;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

struct Stats {
  int width = 0, height = 0;
  double mean[3] = {0, 0, 0};
};

// Width, height and channel means of an 8-bit P6 image.
bool ReadStats(const std::string& ppm, Stats* s) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> s->width >> s->height >> maxval) || magic != "P6" || maxval != 255) return false;
  in.get();
  const size_t n = size_t(s->width) * size_t(s->height);
  std::vector<unsigned char> pixels(n * 3);
  if (!in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()))) return false;
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < pixels.size(); i += 3)
    for (int c = 0; c < 3; ++c) sum[c] += pixels[i + c];
  for (int c = 0; c < 3; ++c) s->mean[c] = sum[c] / double(n);
  return n > 0;
}

// Make, Model and DateTimeOriginal as exiftool reads them ("Tag: value").
std::map<std::string, std::string> ExifDates(const std::string& file) {
  std::map<std::string, std::string> tags;
  std::istringstream in(Shell("exiftool -s -s -Make -Model -DateTimeOriginal " + Quote(file) + " 2>/dev/null").out);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) tags[line.substr(0, colon)] = Trimmed(line.substr(colon + 2));
  }
  return tags;
}

// The raw kinds the program develops; files of other kinds are refused.
bool DevelopedKind(const std::string& folder) {
  static const char* const kKinds[] = {"CRW", "CR2", "NEF", "DNG", "ORF", "PEF", "MRW", "DCR", "ERF"};
  return std::find(std::begin(kKinds), std::end(kKinds), folder) != std::end(kKinds);
}

class CorpusDevelop : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    char templ[] = "/tmp/develop-corpus-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    folder_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::vector<fs::path> Files() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / GetParam(), ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // The file as a link in the test's folder, so that whatever a tool writes
  // beside its input lands there.
  std::string Link(const fs::path& file) {
    const std::string link = folder_ + "/" + file.filename().string();
    fs::create_symlink(file, link);
    return link;
  }
  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
};

TEST_P(CorpusDevelop, DevelopsItsKindOrRefusesIt) {
  const std::vector<fs::path> files = Files();
  if (files.empty()) GTEST_SKIP() << "no " << GetParam() << " files in " << QON_TEST_CORPUS_DIR;
  const bool develops = DevelopedKind(GetParam());
  if (develops && kSanitized) GTEST_SKIP() << "whole-frame develops are left to the optimised build";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string raw = Link(file);
    const std::string out = folder_ + "/" + file.stem().string() + ".out.jpg";
    const std::vector<std::string> before = Folder();
    const Result r = Shell(Quote(QON_DEVELOP_PROGRAM) + " " + Quote(raw) + " " + Quote(out) + " 2>&1");
    if (!develops) {
      EXPECT_NE(r.exit, 0) << r.out;
      EXPECT_NE(r.out.find("develop: "), std::string::npos) << r.out;
      EXPECT_EQ(Folder(), before) << "a refused file wrote something";
      continue;
    }
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(fs::exists(out));

    if (!qon_test_tools::ToolPresent(HaveTool("djpeg"), "djpeg", "libjpeg-turbo-progs")) continue;
    const std::string ppm = out + ".ppm";
    const Result dj = Shell("djpeg -pnm -outfile " + Quote(ppm) + " " + Quote(out) + " 2>&1");
    ASSERT_EQ(dj.exit, 0) << dj.out;
    EXPECT_EQ(dj.out, "") << "djpeg warned";
    Stats ours;
    ASSERT_TRUE(ReadStats(ppm, &ours));

    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      const auto written = ExifDates(out), source = ExifDates(raw);
      for (const char* tag : {"Make", "Model", "DateTimeOriginal"}) {
        SCOPED_TRACE(tag);
        // A file that carries the tag keeps it (the corpus DNG names no
        // camera and no date).
        if (source.count(tag) && source.at(tag) != "") {
          ASSERT_TRUE(written.count(tag)) << "exiftool reads no " << tag;
          EXPECT_EQ(written.at(tag), source.at(tag));
        }
      }
    }

    if (!qon_test_tools::ToolPresent(HaveTool("dcraw_emu"), "dcraw_emu", "libraw-bin")) continue;
    ASSERT_EQ(Shell("dcraw_emu -w -o 1 " + Quote(raw) + " >/dev/null 2>&1").exit, 0);
    Stats theirs;
    ASSERT_TRUE(ReadStats(raw + ".ppm", &theirs));
    if ((ours.width > ours.height) != (theirs.width > theirs.height)) std::swap(theirs.width, theirs.height);
    EXPECT_NEAR(ours.width, theirs.width, theirs.width * 0.03);
    EXPECT_NEAR(ours.height, theirs.height, theirs.height * 0.03);
    // The default develop sets each frame's exposure from its own scan,
    // where the peer applies none: the means are compared at the peer's
    // exposure (ours scaled so that the green means agree); the scale is
    // printed.
    const double scale = ours.mean[1] > 0.5 ? theirs.mean[1] / ours.mean[1] : 1.0;
    std::printf("%s: exposure scale to the peer's %.3f\n", file.filename().c_str(), scale);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours.mean[c] * scale, theirs.mean[c], 20.0) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CorpusDevelop, ::testing::Values("CRW", "NEF", "DNG", "RW2", "KDC"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
