// The debug exports, dumps, sub-image extraction, self-tests and the
// information list on frames made by the tests, checked with libtiff's
// tiffinfo, libjpeg's djpeg, exiftool, ImageMagick and python3.
#include <gtest/gtest.h>
#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainFunctionDouble.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "platform/FaultSeam.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ReadAll;
using qontest::RunTool;

bool HaveTool(const char* tool) { return RunTool({"sh", "-c", std::string("command -v ") + tool}); }

using brelfunction::Engine;

class BrelmonteMainExport : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& [tool, package] :
         {std::pair{"tiffinfo", "libtiff-tools"}, std::pair{"djpeg", "libjpeg-turbo-progs"},
          std::pair{"cjpeg", "libjpeg-turbo-progs"}, std::pair{"exiftool", "libimage-exiftool-perl"},
          std::pair{"identify", "imagemagick"}, std::pair{"convert", "imagemagick"},
          std::pair{QON_TEST_PYTHON, "python3"}})
      if (!HaveTool(tool)) QON_SKIP_WITHOUT_TOOL(tool, package);
    dir = qontest::MakeTempFolder();
    ASSERT_FALSE(dir.empty());
    frames = dir + "/frames";
    std::filesystem::create_directories(frames);
    engine = std::make_unique<Engine>(dir);
    ASSERT_TRUE(engine->Ok());
    m = std::make_unique<BrelmonteMainHeadless>();
  }
  void TearDown() override {
    m.reset();
    engine.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string Frame(const std::string& name) const { return frames + "/" + name; }
  // A 48 x 32 JPEG of a gradient, chroma not subsampled (decoders differ in
  // how they upsample subsampled chroma; the sample grid is the same).
  void MakeJpeg(const std::string& name) {
    const std::string ppm = dir + "/src.ppm";
    {
      std::ofstream f(ppm, std::ios::binary);
      f << "P6\n48 32\n255\n";
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) f << char(x * 5) << char(y * 7) << char(200 - x - y);
    }
    ASSERT_TRUE(RunTool({"cjpeg", "-quality", "90", "-sample", "1x1", "-outfile", Frame(name), ppm}));
  }
  // A synthetic DNG (Make "Qon"); without raw in IFD0 it carries an 8 x 8
  // RGB preview in IFD0 and the raw image as its SubIFD.
  void MakeDng(const std::string& name, bool rawInIfd0 = true) {
    ASSERT_TRUE(qontest::WriteDngs(
        frames, {{name, std::string("--width 96 --height 64 --white 4095") + (rawInIfd0 ? " --in-ifd0" : "")}}));
  }
  // Adds the frames (one file each) and selects those of selected.
  void Open(const std::vector<std::string>& names, const std::vector<int32_t>& selected, int32_t current) {
    for (const std::string& n : names) {
      QonYPathSpecA p;
      p.SetPath(Frame(n).c_str());
      BrelmonteFileData* r = m->AddRecord(&p, 1);
      ASSERT_NE(r, nullptr);
      r->NoWrite = 1;
    }
    for (int32_t i : selected) SetItemSelected(m->GetFileData(i), true);
    m->SetCurrentIndex(current);
  }
  std::string Text(const std::vector<std::string>& args) { return qontest::ToolText(args, dir); }
  std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Sha256(const std::string& path) { return Text({"sha256sum", path}).substr(0, 64); }
  // The pixels of a PNM written by a tool (P6, 8 bits).
  std::vector<uint8_t> Pnm(const std::vector<std::string>& args, int* w, int* h) {
    const std::string out = dir + "/pixels.ppm";
    if (!RunTool(args, out)) return {};
    std::vector<uint8_t> b = ReadAll(out);
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string magic;
    int max = 0;
    in >> magic >> *w >> *h >> max;
    in.get();
    const size_t at = size_t(in.tellg());
    return std::vector<uint8_t>(b.begin() + long(at), b.end());
  }

  std::string dir, frames;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<BrelmonteMainHeadless> m;
};

TEST_F(BrelmonteMainExport, TwoSelectedRefuseEveryExportSilentlyButTheSelfTestsRun) {
  MakeDng("IMG_0002.dng");
  MakeJpeg("IMG_0001.JPG");
  Open({"IMG_0002.dng", "IMG_0001.JPG"}, {0, 1}, 0);
  m->SetSelfTestRounds(1, 2, 10);
  const std::vector<std::string> before = FolderNames(frames);
  EXPECT_EQ(m->ExportCopyTiff(), -1);
  EXPECT_EQ(m->ExportCopyJpeg(), -1);
  EXPECT_EQ(m->ExportLinearTiff(), -1);
  EXPECT_EQ(m->DumpTiffExif(false), -1);
  EXPECT_EQ(m->DumpTiffExif(true), -1);
  EXPECT_EQ(m->ExtractSubImage(), -1);
  EXPECT_TRUE(m->messageBoxes.empty());
  EXPECT_EQ(FolderNames(frames), before);
  // The self-tests ask only for a current raw frame.
  EXPECT_EQ(m->TestRawDevelopReliability(nullptr), 0);
  EXPECT_EQ(m->TestImageServerThreadSafety(nullptr), 0);
  // Not on a frame that is not raw.
  m->SetCurrentIndex(1);
  EXPECT_EQ(m->TestRawDevelopReliability(nullptr), -1);
  EXPECT_EQ(m->TestImageServerThreadSafety(nullptr), -1);
  EXPECT_TRUE(m->messageBoxes.empty());
}

TEST_F(BrelmonteMainExport, JpegFrameCopiesAsTiffAndJpeg) {
  MakeJpeg("IMG_0001.JPG");
  Open({"IMG_0001.JPG"}, {0}, 0);
  ASSERT_EQ(m->ExportCopyTiff(), 0);
  const std::string tif = Frame("IMG_0001.JPG.copy.tif");
  ASSERT_TRUE(std::filesystem::exists(tif));
  const std::string info = Text({"tiffinfo", tif});
  EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
  EXPECT_NE(info.find("Photometric Interpretation: RGB"), std::string::npos) << info;
  ASSERT_EQ(m->messageBoxes.size(), 1u);
  EXPECT_EQ(m->messageBoxes[0], tif + "\nを作成しました。");
  // The pixels are the JPEG's decode, as djpeg decodes it.
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const std::vector<uint8_t> decoded = Pnm({"djpeg", "-pnm", Frame("IMG_0001.JPG")}, &w1, &h1);
  const std::vector<uint8_t> copied = Pnm({"convert", tif + "[0]", "-alpha", "off", "-depth", "8", "ppm:-"}, &w2, &h2);
  ASSERT_EQ(w1, 48);
  ASSERT_EQ(h1, 32);
  ASSERT_EQ(w2, w1);
  ASSERT_EQ(h2, h1);
  ASSERT_EQ(copied.size(), decoded.size());
  // The program's decoder truncates its transform and colour conversion
  // where djpeg rounds: samples within 4, within 1 on average.
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const int d = std::abs(int(decoded[i]) - int(copied[i]));
    worst = std::max(worst, d);
    sum += d;
  }
  EXPECT_LE(worst, 4);
  EXPECT_LE(sum / double(decoded.size()), 1.0);

  ASSERT_EQ(m->ExportCopyJpeg(), 0);
  const std::string jpg = Frame("IMG_0001.JPG.copy.jpg");
  EXPECT_TRUE(RunTool({"djpeg", "-outfile", dir + "/copy.ppm", jpg}));
  EXPECT_EQ(Text({"identify", "-format", "%Q", jpg}), "93");
  // A raw-only export of a JPEG frame is refused with its warning.
  EXPECT_EQ(m->ExportLinearTiff(), -1);
  EXPECT_EQ(m->ExtractSubImage(), -1);
  ASSERT_EQ(m->messageBoxes.size(), 4u);
  EXPECT_EQ(m->messageBoxes[2], "RAW ファイル以外に対して、この操作は行えません");
  EXPECT_EQ(m->messageBoxes[3], "RAW ファイル以外には、この操作は行えません");
}

TEST_F(BrelmonteMainExport, TiffFrameKeepsItsBytesAndNoLinkedTargetIsWrittenThrough) {
  ASSERT_TRUE(RunTool({"convert", "-size", "40x24", "gradient:red-blue", "-depth", "8", "-compress", "none", Frame("A.TIF")}));
  const std::string sum = Sha256(Frame("A.TIF"));
  Open({"A.TIF"}, {0}, 0);
  ASSERT_EQ(m->ExportCopyTiff(), 0);
  EXPECT_TRUE(std::filesystem::exists(Frame("A.TIF.copy.tif")));
  EXPECT_EQ(Sha256(Frame("A.TIF")), sum);
  // A target that is the frame's own file (a link to it) is never written.
  std::filesystem::remove(Frame("A.TIF.copy.tif"));
  std::filesystem::create_symlink(Frame("A.TIF"), Frame("A.TIF.copy.tif"));
  EXPECT_EQ(m->ExportCopyTiff(), -1);
  EXPECT_EQ(Sha256(Frame("A.TIF")), sum);
  EXPECT_TRUE(std::filesystem::is_symlink(Frame("A.TIF.copy.tif")));
}

TEST_F(BrelmonteMainExport, LinearExportOfARawFrameHasSixteenBitsAndAFailedWriteLeavesNoFile) {
  MakeDng("IMG_0002.dng");
  Open({"IMG_0002.dng"}, {0}, 0);
  const std::string out = Frame("IMG_0002.dng.copy.tif");
  {
    // Every write of the file layer fails: no export, no partial file.
    plat::FaultSeamScope fail(plat::FaultOp::Write, 1, ENOSPC);
    EXPECT_NE(m->ExportLinearTiff(), 0);
  }
  // The disk was full: the message says so.
  ASSERT_FALSE(m->messageBoxes.empty());
  EXPECT_EQ(m->messageBoxes.back(), out + "\nを作成できませんでした。\n保存先の空き容量が足りません。");
  EXPECT_EQ(FolderNames(frames), std::vector<std::string>{"IMG_0002.dng"});
  ASSERT_EQ(m->ExportLinearTiff(), 0);
  const std::string info = Text({"tiffinfo", out});
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_EQ(m->messageBoxes.back(), out + "(16bitTIFF)\nを作成しました。");
  // A failed write over an older export leaves the older one as it was.
  const std::string sum = Sha256(out);
  {
    plat::FaultSeamScope fail(plat::FaultOp::Write, 1, EIO);
    EXPECT_NE(m->ExportLinearTiff(), 0);
  }
  EXPECT_EQ(Sha256(out), sum);
  EXPECT_EQ(FolderNames(frames), (std::vector<std::string>{"IMG_0002.dng", "IMG_0002.dng.copy.tif"}));
  // Copies are for frames that are not raw.
  EXPECT_EQ(m->ExportCopyTiff(), -1);
  EXPECT_EQ(m->messageBoxes.back(), "RAW ファイルに対して、この操作は行えません");
}

TEST_F(BrelmonteMainExport, PlainAndMappingDumpsAreTwoFilesWithTheTagsExiftoolReads) {
  MakeDng("IMG_0002.dng");
  Open({"IMG_0002.dng"}, {0}, 0);
  ASSERT_EQ(m->DumpTiffExif(false), 0);
  ASSERT_EQ(m->DumpTiffExif(true), 0);
  const std::string plain = Frame("IMG_0002.dng.dmp.txt"), map = Frame("IMG_0002.dng.map.txt");
  ASSERT_TRUE(std::filesystem::exists(plain));
  ASSERT_TRUE(std::filesystem::exists(map));
  const std::vector<uint8_t> a = ReadAll(plain), b = ReadAll(map);
  EXPECT_NE(a, b);
  EXPECT_EQ(m->messageBoxes.back(), map + "\nにダンプを作成しました。");
  // Make and Model as exiftool reads them, on the lines of tags 271, 272.
  std::istringstream tags(Text({"exiftool", "-s3", "-Make", "-Model", Frame("IMG_0002.dng")}));
  std::string make, model;
  std::getline(tags, make);
  std::getline(tags, model);
  ASSERT_FALSE(make.empty());
  const std::string text(a.begin(), a.end());
  auto lineOf = [&](const char* tag) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find(tag) != std::string::npos) return line;
    return std::string();
  };
  const std::string makeLine = lineOf("Make:"), modelLine = lineOf("Model:");
  EXPECT_NE(makeLine.find("\"" + make + "\""), std::string::npos) << text;
  EXPECT_NE(modelLine.find("\"" + model + "\""), std::string::npos) << text;
  EXPECT_TRUE(makeLine.find("271") != std::string::npos || makeLine.find("010f") != std::string::npos ||
              makeLine.find("010F") != std::string::npos)
      << makeLine;
  EXPECT_TRUE(modelLine.find("272") != std::string::npos || modelLine.find("0110") != std::string::npos)
      << modelLine;
}

// The sub-image of a camera file of the shared corpus (read there through a
// link, so the outputs land in the test's folder).
TEST_F(BrelmonteMainExport, ExtractionMakesItsFolderAndCarriesTheFramesMake) {
  const std::string nef = qontest::CorpusFile("NEF/immich-edit_Nikon_D2H_lossy.nef");
  if (nef.empty()) GTEST_SKIP() << "corpus file missing";
  std::filesystem::create_symlink(nef, Frame("D2H.nef"));
  Open({"D2H.nef"}, {0}, 0);
  ASSERT_FALSE(std::filesystem::exists(Frame("ExtractedSubImage")));
  ASSERT_EQ(m->ExtractSubImage(), 0);
  const std::string out = Frame("ExtractedSubImage/D2H.jpg");
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(m->messageBoxes.back(), "サブイメージの取得に成功しました(ExtractedSubImage フォルダに格納しました)");
  EXPECT_TRUE(RunTool({"djpeg", "-outfile", dir + "/sub.ppm", out}));
  const std::string make = Text({"exiftool", "-s3", "-Make", nef});
  ASSERT_FALSE(make.empty());
  EXPECT_EQ(Text({"exiftool", "-s3", "-Make", out}), make);
  // Only that folder was made; a second extraction replaces the file.
  EXPECT_EQ(FolderNames(frames), (std::vector<std::string>{"D2H.nef", "ExtractedSubImage"}));
  ASSERT_EQ(m->ExtractSubImage(), 0);
  EXPECT_EQ(FolderNames(Frame("ExtractedSubImage")), std::vector<std::string>{"D2H.jpg"});
}

// A frame whose raw file yields no sub-image: the folder is made all the
// same, the failure is warned of and no file is left in it.
TEST_F(BrelmonteMainExport, FailedExtractionWarnsAndLeavesNoFile) {
  MakeDng("IMG_0002.dng", false);
  Open({"IMG_0002.dng"}, {0}, 0);
  EXPECT_NE(m->ExtractSubImage(), 0);
  EXPECT_EQ(m->messageBoxes.back(), "サブイメージの取得に失敗しました");
  ASSERT_TRUE(std::filesystem::is_directory(Frame("ExtractedSubImage")));
  EXPECT_TRUE(FolderNames(Frame("ExtractedSubImage")).empty());
}

TEST_F(BrelmonteMainExport, InformationListOfThreeRecordsHasFiveLines) {
  MakeDng("IMG_0002.dng");
  MakeJpeg("IMG_0001.JPG");
  ASSERT_TRUE(RunTool({"convert", "-size", "40x24", "gradient:red-blue", "-depth", "8", "-compress", "none", Frame("A.TIF")}));
  QonZStringEx2 text;
  EXPECT_EQ(m->MakeFileInfoList(&text), -1);
  EXPECT_STREQ(text.GetString(), "");
  Open({"IMG_0002.dng", "IMG_0001.JPG", "A.TIF"}, {}, -1);
  ASSERT_EQ(m->MakeFileInfoList(&text), 0);
  const std::string file = dir + "/list.txt";
  {
    std::ofstream f(file, std::ios::binary);
    f << text.GetString();
  }
  // python3 splits on CR LF and TAB: five lines, the record lines name
  // their files in file order.
  const std::string script =
      "import sys\n"
      "t = open(sys.argv[1], 'rb').read().decode('utf-8', 'replace')\n"
      "assert t.endswith('\\r\\n')\n"
      "lines = t[:-2].split('\\r\\n')\n"
      "print(len(lines))\n"
      "for l in lines[2:]:\n"
      "    print(l.split('\\t')[0].strip().rsplit('/', 1)[-1])\n";
  EXPECT_EQ(Text({QON_TEST_PYTHON, "-c", script, file}), "5\nIMG_0002.dng\nIMG_0001.JPG\nA.TIF\n");
}

TEST_F(BrelmonteMainExport, ImageStoreSelfTestPasses) {
  m->SetSelfTestRounds(1, 2, 20);
  EXPECT_EQ(m->TestTccbThreadSafety(), 0);
  EXPECT_EQ(m->ExportShadingTest(), -1);
}

}  // namespace
