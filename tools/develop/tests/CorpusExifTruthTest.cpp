// The Exif data of the develop program's JPEG against the raw it came from,
// for every real camera file of the shared corpus (and the bundled sample),
// as exiftool and exiv2 read both: the JPEG carries no tag that describes
// how the raw stores its data, exiv2 reads it without complaint (apart from
// the program's own maker note, which exiv2 takes for the camera maker's),
// Make and Model are the raw's (the same stored bytes, or absent when the
// raw names no maker), the shot's time is there exactly when the raw has
// one, and the exposure time, F-number and ISO speed equal the raw's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;

using developtest::HaveTool;
using developtest::kSanitized;
using developtest::Quote;
using developtest::Result;
using developtest::Shell;

struct Tag {
  std::string group, name, value;
};

// The tags of each file, in order, from one `exiftool -j -a -G1` run.
std::vector<std::vector<Tag>> ExiftoolTags(const std::vector<std::string>& files) {
  std::string command = "exiftool -j -a -G1";
  for (const std::string& f : files) command += " " + Quote(f);
  std::istringstream in(Shell(command + " 2>/dev/null").out);
  std::vector<std::vector<Tag>> all;
  // One tag a line: "Group:Name": value, (the value quoted when a text).
  for (std::string text; std::getline(in, text);) {
    if (text.find("\"SourceFile\":") != std::string::npos) {
      all.emplace_back();
      continue;
    }
    const size_t open = text.find('"'), colon = text.find(':', open + 1), close = text.find("\": ", open + 1);
    if (all.empty() || open == std::string::npos || colon == std::string::npos || close == std::string::npos ||
        colon > close)
      continue;
    std::string value = text.substr(close + 3);
    if (!value.empty() && value.back() == ',') value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    all.back().push_back({text.substr(open + 1, colon - open - 1), text.substr(colon + 1, close - colon - 1), value});
  }
  return all;
}

// The reading of a tag as exiftool names it: its first occurrence outside
// the derived (Composite) group, else the derived one; empty when absent.
std::string Reading(const std::vector<Tag>& tags, const std::string& name) {
  std::string derived;
  for (const Tag& t : tags) {
    if (t.name != name) continue;
    if (t.group != "Composite") return t.value;
    if (derived.empty()) derived = t.value;
  }
  return derived;
}

// A printed exposure value as a number ("1/52", "3.9", "200"); -1 when it
// is none.
double AsNumber(const std::string& text) {
  const size_t slash = text.find('/');
  char* end = nullptr;
  if (slash != std::string::npos) {
    const double n = std::strtod(text.c_str(), &end), d = std::strtod(text.c_str() + slash + 1, &end);
    return d > 0 ? n / d : -1;
  }
  const double v = std::strtod(text.c_str(), &end);
  return end != text.c_str() ? v : -1;
}

// exiv2's line for a key ("Ascii 6 Canon": type, count, value), and the
// lines it writes to its error stream.
struct Exiv2Reading {
  std::map<std::string, std::string> keys;
  std::vector<std::string> complaints;
};

Exiv2Reading Exiv2(const std::string& file, const std::string& errors) {
  Exiv2Reading r;
  std::istringstream in(Shell("exiv2 -pa " + Quote(file) + " 2>" + Quote(errors)).out);
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    std::string key, type, count, value;
    if (!(fields >> key >> type >> count)) continue;
    std::getline(fields >> std::ws, value);
    r.keys[key] = type + " " + count + " " + value;
  }
  std::istringstream err(Shell("cat " + Quote(errors)).out);
  for (std::string text; std::getline(err, text);)
    if (!text.empty()) r.complaints.push_back(text);
  return r;
}

// Tags that tell how a raw file stores or encodes its data; none of them is
// true of a developed JPEG.
const char* const kRawStorageTags[] = {
    "DNGVersion",         "DNGBackwardVersion", "TileWidth",          "TileLength",
    "TileOffsets",        "TileByteCounts",     "StripOffsets",       "StripByteCounts",
    "RowsPerStrip",       "CFARepeatPatternDim", "CFAPattern2",       "CFAPlaneColor",
    "CFALayout",          "LinearizationTable", "BlackLevelRepeatDim", "BlackLevel",
    "BlackLevelDeltaH",   "BlackLevelDeltaV",   "WhiteLevel",         "DefaultScale",
    "DefaultCropOrigin",  "DefaultCropSize",    "ActiveArea",         "MaskedAreas",
    "ColorMatrix1",       "ColorMatrix2",       "CameraCalibration1", "CameraCalibration2",
    "ReductionMatrix1",   "ReductionMatrix2",   "ForwardMatrix1",     "ForwardMatrix2",
    "AnalogBalance",      "AsShotNeutral",      "AsShotWhiteXY",      "BaselineExposure",
    "BaselineNoise",      "BaselineSharpness",  "LinearResponseLimit", "CalibrationIlluminant1",
    "CalibrationIlluminant2", "CameraSerialNumber", "TimeCodes",      "OpcodeList1",
    "OpcodeList2",        "OpcodeList3",        "NoiseProfile",       "TIFF-EPStandardID",
    "SubIFDs",
};

struct Case {
  const char* folder;  // in the corpus; "" for the bundled sample
};

class CorpusExifTruth : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    char templ[] = "/tmp/develop-exif-truth-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    folder_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::vector<fs::path> Files() const {
    if (*GetParam().folder == '\0') return {fs::path(QON_SAMPLE_RAW)};
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / GetParam().folder, ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string folder_;
};

TEST_P(CorpusExifTruth, TheJpegTellsWhatTheRawTells) {
  if (kSanitized) GTEST_SKIP() << "whole-frame develops are left to the optimised build";
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  if (!HaveTool("exiv2")) QON_SKIP_WITHOUT_TOOL("exiv2", "exiv2");
  const std::vector<fs::path> files = Files();
  if (files.empty() || !fs::exists(files.front()))
    GTEST_SKIP() << "no " << GetParam().folder << " files in " << QON_TEST_CORPUS_DIR;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string raw = file.string();
    const std::string out = folder_ + "/" + file.filename().string() + ".jpg";
    const Result r = Shell(Quote(QON_DEVELOP_PROGRAM) + " " + Quote(raw) + " " + Quote(out) + " 2>&1");
    ASSERT_EQ(r.exit, 0) << r.out;

    const auto read = ExiftoolTags({raw, out});
    ASSERT_EQ(read.size(), 2u);
    const std::vector<Tag>& source = read[0];
    const std::vector<Tag>& written = read[1];
    ASSERT_FALSE(written.empty());

    for (const Tag& t : written) {
      for (const char* name : kRawStorageTags) EXPECT_NE(t.name, name) << t.group << ":" << t.name;
      if (t.group == "IFD0") {
        EXPECT_NE(t.name, "DateTimeOriginal") << "the shot's time belongs in the Exif IFD";
      }
    }

    // Make and Model: exiftool's reading, and the stored bytes (type, count
    // and text) as exiv2 lists them.
    const Exiv2Reading fromRaw = Exiv2(raw, folder_ + "/raw.err"), fromJpeg = Exiv2(out, folder_ + "/jpeg.err");
    for (const char* name : {"Make", "Model"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Reading(written, name), Reading(source, name));
      const std::string key = std::string("Exif.Image.") + name;
      const auto before = fromRaw.keys.find(key), after = fromJpeg.keys.find(key);
      if (before == fromRaw.keys.end()) {
        EXPECT_TRUE(after == fromJpeg.keys.end()) << "the raw names none; the JPEG holds " << after->second;
      } else {
        ASSERT_TRUE(after != fromJpeg.keys.end()) << "the raw holds " << before->second;
        EXPECT_EQ(after->second, before->second);
      }
    }
    // exiv2 reads the program's maker note ("QONMAKERNOTE000") as the maker's
    // IFD, whose entry count would be the bytes "QO" (20815): that complaint
    // only.
    static const std::regex makerNote(R"(^(Warning|Error): Directory \w+ with 20815 entries considered invalid; not read\.$)");
    for (const std::string& c : fromJpeg.complaints) EXPECT_TRUE(std::regex_match(c, makerNote)) << c;

    // The shot's time only when the raw has one, and then the raw's.
    EXPECT_EQ(Reading(written, "DateTimeOriginal"), Reading(source, "DateTimeOriginal"));

    // The exposure values: present in the JPEG exactly when exiftool reads
    // them from the raw, and the same numbers.
    for (const char* name : {"ExposureTime", "FNumber", "ISO"}) {
      SCOPED_TRACE(name);
      const std::string theirs = Reading(source, name), ours = Reading(written, name);
      ASSERT_EQ(ours.empty(), theirs.empty()) << "raw: '" << theirs << "', JPEG: '" << ours << "'";
      if (!theirs.empty()) {
        EXPECT_DOUBLE_EQ(AsNumber(ours), AsNumber(theirs)) << ours << " / " << theirs;
      }
    }
  }
}

// One row per raw kind the program develops, and the bundled sample.
INSTANTIATE_TEST_SUITE_P(Kinds, CorpusExifTruth,
                         ::testing::Values(Case{"CRW"}, Case{"CR2"}, Case{"NEF"}, Case{"DNG"}, Case{"ORF"},
                                           Case{"PEF"}, Case{"MRW"}, Case{"DCR"}, Case{"ERF"}, Case{""}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return *info.param.folder ? std::string(info.param.folder) : std::string("Sample");
                         });

}  // namespace
