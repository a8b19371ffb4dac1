// The status bar's shooting-information line against an independent model:
// small JPEGs get their tags from exiftool, python3 builds the expected line
// from what `exiftool -n` reads back, and the line the dialog builds from
// our own Exif reader must equal it. Camera JPEGs of the shared corpus are
// checked the same way (skipped when absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMainShootingInfo.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string kModel = std::string(QON_GOLDEN_DIR) + "/../shooting_info_model.py";

// The model's lines for the files, in order.
std::vector<std::string> ModelLines(const std::vector<std::string>& files) {
  std::string command = "python3 " + brelfiles::Quote(kModel);
  for (const std::string& f : files) command += " " + brelfiles::Quote(f);
  std::istringstream in(brelfiles::Run(command));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string OurLine(const std::string& path) {
  QonZTiffExif exif;
  const bool read = exif.ReadFromFile(path.c_str()) == 0;
  return CDlgMainShootingInfo::BuildLine(fs::path(path).filename().string(), read ? &exif : nullptr);
}

bool HaveTools() {
  return brelfiles::HaveTool("exiftool") && brelfiles::HaveTool("cjpeg") && brelfiles::HaveTool("python3");
}

}  // namespace

TEST(CDlgMainShootingInfo, LinesOfTaggedJpegsEqualTheModelOfExiftoolsValues) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, cjpeg or python3 missing";
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    const char* tags;  // exiftool arguments, numeric values (-n)
    const char* part;  // a part the line must hold ("" none)
  };
  const Case cases[] = {
      {"pattern.jpg",
       "-DateTimeOriginal='2004:12:24 17:15:59' -SubSecTimeOriginal=25 -FNumber=2.8 -ExposureTime=0.004 -ISO=100 "
       "-ExposureCompensation=-0.7 -ExposureProgram=3 -MeteringMode=5 -FocalLength=10 -SubjectDistance=3.5 "
       "-EXIF:Flash=16",
       " Av(Pattern) f=10.0mm "},
      {"nometer.jpg",
       "-FNumber=11 -ExposureTime=0.004 -ShutterSpeedValue=0.0166 -ISO=400 -ExposureCompensation=0 "
       "-ExposureProgram=1 -MeteringMode=0 -FocalLength=100 -EXIF:Flash=1",
       "ISO400  0.0EV M f=100mm Flash=ON"},
      {"long.jpg",
       "-FNumber=0.95 -ExposureTime=2.5 -ExposureProgram=9 -MeteringMode=255 -FocalLength=9.5 "
       "-ExposureCompensation=1.3 -SubjectDistance=12 -EXIF:Flash=9",
       "2,5 ＋1.3EV (Other) f=9.50mm Sbj=12.0m Flash=ON"},
      {"flash16.jpg", "-EXIF:Flash=16 -FocalLength=99.9", " f=99.9mm "},
      {"noexif.jpg", "", ""},
  };
  std::vector<std::string> files;
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const std::string path = dir.Path() + "/" + cases[i].name;
    const std::string tags = *cases[i].tags ? std::string("-n ") + cases[i].tags : std::string();
    ASSERT_TRUE(brelfiles::MakeJpeg(path, i, tags)) << cases[i].name;
    files.push_back(path);
  }
  const std::vector<std::string> expected = ModelLines(files);
  ASSERT_EQ(expected.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string ours = OurLine(files[i]);
    EXPECT_EQ(ours, expected[i]) << cases[i].name;
    EXPECT_NE(ours.find(cases[i].part), std::string::npos) << ours;
    EXPECT_EQ(ours.find("Flash=ON") != std::string::npos, std::string(cases[i].tags).find("Flash=16") ==
                                                              std::string::npos && *cases[i].tags && i < 3)
        << ours;
  }
  // Metering 0 gives a single blank, never "()"; without Exif the name alone.
  EXPECT_EQ(OurLine(files[1]).find("()"), std::string::npos);
  EXPECT_EQ(OurLine(files[4]), "noexif.jpg");
}

TEST(CDlgMainShootingInfo, CorpusCameraJpegsEqualTheModel) {
  const std::string corpus = std::string(QON_TEST_CORPUS_DIR) + "/JPEG";
  if (!HaveTools() || !fs::is_directory(corpus)) GTEST_SKIP() << "no corpus or tools";
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(corpus)) {
    const std::string p = e.path().string();
    // Camera files only: those that carry a camera model.
    if (e.is_regular_file() && !brelfiles::Run("exiftool -q -q -s3 -Model " + brelfiles::Quote(p)).empty())
      files.push_back(p);
  }
  if (files.empty()) GTEST_SKIP() << "no camera JPEG in the corpus";
  const std::vector<std::string> expected = ModelLines(files);
  ASSERT_EQ(expected.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(OurLine(files[i]), expected[i]) << files[i];
}
