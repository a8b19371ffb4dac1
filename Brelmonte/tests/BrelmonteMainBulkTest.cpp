// Operations on the selected frames: reset, copy to all and a loaded
// parameter file (what is changed and written, failures counted once),
// the developed thumbnails of all frames (stopping at a cancel), and turns
// by 90 degrees into the image's own tag (read back by exiftool, compared
// by cmp) or into the parameter file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainBulkDouble.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGEnvironment.h"

namespace {

using brelbulk::Controller;

constexpr const char* kResetFailedPrefix = "パラメータの初期化に失敗したコマが ";
constexpr const char* kCopyFailedPrefix = "パラメータ設定に失敗したコマが ";
constexpr const char* kTagNotStored =
    "指定されたファイルの回転情報を書き換えることができません。\n回転情報は保存されません。";
constexpr const char* kTagToSideFile =
    "指定されたファイルの回転情報を書き換えることができません。\n付帯情報ファイルに回転情報を記録します。";

class BrelmonteMainBulk : public brelbulk::Fixture {
protected:
  static double Bias(QonGDevelopParam* s) {
    const QonGDPBrightness* b = s->brightness.GetAt(s->brightness.GetMethod());
    return b != nullptr ? b->BiasEV : -100.0;
  }
  static double Bias(BrelmonteFileData* r) { return Bias(r->GetDevelopParam()); }
  static void SetBias(BrelmonteFileData* r, double bias) {
    Change(r, [bias](QonGDevelopParam& s) { ASSERT_EQ(s.SetBiasEV(bias), 0); });
  }
  // Texts of the boxes that start with prefix.
  static std::vector<std::string> StartingWith(const Controller& m, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& t : m.Texts())
      if (t.compare(0, prefix.size(), prefix) == 0) out.push_back(t);
    return out;
  }
  // A raw frame the library cannot reset (as one of a camera it does not
  // know).
  struct UnresettableRecord : BrelmonteFileData {
    using BrelmonteFileData::BrelmonteFileData;
    int16_t ResetDevelopParam(QonGDevelopParam** out) override {
      ++resets;
      if (out != nullptr) *out = nullptr;
      return QON_FD_FAIL;
    }
    int32_t resets = 0;
  };
  UnresettableRecord* AddUnresettable(Controller& m, const std::string& name) {
    QonYPathSpecA p;
    p.SetPath(Path(name).c_str());
    auto* r = new UnresettableRecord(&p, 1, 0);
    m.AddFileData(r);
    m.SortItem();
    return r;
  }
  // A small JPEG; with tags, tagged by exiftool.
  void MakeJpeg(const std::string& name, const std::vector<std::string>& tags) {
    ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x16", "xc:red", "-strip", Path(name)}));
    if (tags.empty()) return;
    std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original", "-n"};
    args.insert(args.end(), tags.begin(), tags.end());
    args.push_back(Path(name));
    ASSERT_TRUE(qontest::RunTool(args));
  }
  std::string Orientation(const std::string& name) {
    std::string s = Tool({"exiftool", "-n", "-s3", "-Orientation", Path(name)});
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  // The lines of "cmp -l" (offset, old byte, new byte in octal).
  struct Diff {
    long at;
    int before, after;
  };
  std::vector<Diff> Differences(const std::string& a, const std::string& b) {
    qontest::RunTool({"cmp", "-l", Path(a), Path(b)}, Path("cmp.txt"));
    std::ifstream in(Path("cmp.txt"));
    std::vector<Diff> out;
    for (std::string line; std::getline(in, line);) {
      std::istringstream l(line);
      Diff d{};
      std::string x, y;
      if (l >> d.at >> x >> y) out.push_back({d.at, std::stoi(x, nullptr, 8), std::stoi(y, nullptr, 8)});
    }
    return out;
  }
  void SetRotationType(Controller& m, int32_t type) {
    QonGEnvironment e = m.GetEnvironment();
    e.RotationType = type;
    m.SetEnvironment(e);
  }
};

// Id 30 with one frame selected resets the current frame alone and writes
// nothing; with three selected it resets and writes all three.
TEST_F(BrelmonteMainBulk, ResetOfOneFrameWritesNothingAndOfThreeWritesThree) {
  Controller m;
  OpenDngs(m, {"a.dng", "b.dng", "c.dng"});
  const double defaultBias = Bias(m.GetFileData(0));
  for (int32_t i = 0; i < 3; ++i) SetBias(m.GetFileData(i), 0.7);
  ASSERT_EQ(m.ResetParameter(false), 0);
  EXPECT_DOUBLE_EQ(Bias(m.GetFileData(0)), defaultBias);
  EXPECT_DOUBLE_EQ(Bias(m.GetFileData(1)), 0.7);
  EXPECT_DOUBLE_EQ(Bias(m.GetFileData(2)), 0.7);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(HasParamFile(m.GetFileData(i))) << i;
  // The panel shows the reset set.
  ASSERT_NE(m.panelParam, nullptr);
  EXPECT_DOUBLE_EQ(Bias(m.panelParam.get()), defaultBias);

  SetBias(m.GetFileData(0), 0.7);
  m.Select({0, 1, 2});
  ASSERT_EQ(m.ResetParameter(false), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(Bias(m.GetFileData(i)), defaultBias) << i;
    QonGDevelopParam back;
    ASSERT_TRUE(ReadBack(m.GetFileData(i), &back)) << i;
    EXPECT_DOUBLE_EQ(Bias(&back), defaultBias) << i;
  }
  EXPECT_TRUE(m.boxes.empty());
}

// Two frames whose reset fails give one warning with their count; a frame
// that is not ready is skipped and not counted.
TEST_F(BrelmonteMainBulk, FailedResetsAreCountedOnceAndFramesNotReadySkipped) {
  Controller m;
  ASSERT_TRUE(MakeDngs({"x.dng", "y.dng", "z.dng"}));
  OpenDngs(m, {"a.dng"});
  SetBias(m.GetFileData(0), 0.7);
  UnresettableRecord* failing[] = {AddUnresettable(m, "x.dng"), AddUnresettable(m, "y.dng"),
                                   AddUnresettable(m, "z.dng")};
  failing[2]->error = 1;
  ASSERT_EQ(m.ResetParameter(true), 0);
  EXPECT_EQ(failing[0]->resets, 1);
  EXPECT_EQ(failing[1]->resets, 1);
  EXPECT_EQ(failing[2]->resets, 0);
  const std::vector<std::string> warned = StartingWith(m, kResetFailedPrefix);
  ASSERT_EQ(warned.size(), 1u) << (m.boxes.empty() ? "" : m.boxes.back().text);
  EXPECT_NE(warned[0].find("が 2 個"), std::string::npos) << warned[0];
  EXPECT_EQ(m.boxes.size(), 1u);
  // The frame that could be reset was, and written.
  EXPECT_TRUE(HasParamFile(m.GetFileData(0)));
}

// Copy to all with a single frame changes nothing and shows nothing; with
// three the other two take the set and write it, the current one is not
// written.
TEST_F(BrelmonteMainBulk, CopyToAllWithOneFrameChangesNothing) {
  {
    Controller m;
    OpenDngs(m, {"a.dng"});
    SetBias(m.GetFileData(0), 0.7);
    QonGDevelopParam before(*m.GetDevelopParam(0));
    EXPECT_EQ(m.CopyCurrentParam2All(), 0);
    EXPECT_TRUE(m.boxes.empty());
    EXPECT_TRUE(m.GetDevelopParam(0)->HasEqualGroups(before));
    EXPECT_FALSE(HasParamFile(m.GetFileData(0)));
  }
  Controller m;
  OpenDngs(m, {"p.dng", "q.dng", "r.dng"});
  SetBias(m.GetFileData(0), 0.7);
  EXPECT_EQ(m.CopyCurrentParam2All(), 0);
  EXPECT_TRUE(m.boxes.empty());
  EXPECT_FALSE(HasParamFile(m.GetFileData(0)));
  for (int32_t i = 1; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(Bias(m.GetFileData(i)), 0.7) << i;
    QonGDevelopParam back;
    ASSERT_TRUE(ReadBack(m.GetFileData(i), &back)) << i;
    EXPECT_DOUBLE_EQ(Bias(&back), 0.7) << i;
  }
}

// A chosen parameter file goes into every selected frame and is written;
// a frame that does not take it is counted, and reported once. With one
// frame selected it goes into the current frame only, unwritten.
TEST_F(BrelmonteMainBulk, LoadedFileIntoSelectedFramesCountsTheFramesThatRefuseIt) {
  Controller m;
  OpenDngs(m, {"a.dng", "b.dng", "c.dng", "x.dng"});
  // The last frame's file is gone bad before its set was read.
  std::ofstream(Path("x.dng"), std::ios::binary | std::ios::trunc) << "not an image";
  m.chosenFile = std::make_unique<QonGDevelopParam>(*m.GetDevelopParam(1));
  ASSERT_EQ(m.chosenFile->SetBiasEV(0.9), 0);
  // Cancelled: the chooser's status, nothing changed.
  {
    auto chosen = std::move(m.chosenFile);
    EXPECT_EQ(m.LoadParamFromFile(), 1);
    m.chosenFile = std::move(chosen);
  }
  ASSERT_EQ(m.LoadParamFromFile(), 0);
  EXPECT_DOUBLE_EQ(Bias(m.GetFileData(0)), 0.9);
  EXPECT_FALSE(HasParamFile(m.GetFileData(0)));
  EXPECT_NE(Bias(m.GetFileData(1)), 0.9);

  ASSERT_EQ(m.chosenFile->SetBiasEV(-0.4), 0);
  m.Select({1, 2, 3});
  ASSERT_EQ(m.LoadParamFromFile(), 0);
  for (int32_t i = 1; i < 3; ++i) {
    QonGDevelopParam back;
    ASSERT_TRUE(ReadBack(m.GetFileData(i), &back)) << i;
    EXPECT_DOUBLE_EQ(Bias(&back), -0.4) << i;
  }
  EXPECT_FALSE(HasParamFile(m.GetFileData(0)));
  const std::vector<std::string> warned = StartingWith(m, kCopyFailedPrefix);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find("が 1 個"), std::string::npos) << warned[0];
}

// Creating all developed thumbnails stops at the first cancel of the
// progress dialog; the thumbnail files made before it stay. Deleting them
// removes every one.
TEST_F(BrelmonteMainBulk, CreatingAllThumbnailsStopsAtTheFirstCancel) {
  Controller m;
  OpenDngs(m, {"a.dng", "b.dng", "c.dng"});
  std::vector<std::string> mvi;
  for (int32_t i = 0; i < 3; ++i) {
    QonYPathSpecA p;
    m.GetFileData(i)->GetDevelopedThumbnailPath(&p);
    ASSERT_TRUE(p.IsValid());
    mvi.push_back(p.GetFullPathText());
    ASSERT_FALSE(std::filesystem::exists(mvi.back()));
  }
  // The user cancels once two are made.
  m.offerProgress = true;
  m.cancelWhen = [&mvi] { return std::filesystem::exists(mvi[0]) && std::filesystem::exists(mvi[1]); };
  EXPECT_EQ(m.CreateAllMvi(), 0);
  EXPECT_TRUE(std::filesystem::exists(mvi[0]));
  EXPECT_TRUE(std::filesystem::exists(mvi[1]));
  EXPECT_FALSE(std::filesystem::exists(mvi[2]));
  EXPECT_EQ(m.progressCounts.deleted, 1);
  EXPECT_GE(m.progressCounts.ended, 1);

  EXPECT_EQ(m.DeleteThumbnail(), 0);
  for (const std::string& p : mvi) EXPECT_FALSE(std::filesystem::exists(p)) << p;
  // Without a progress dialog every frame gets its thumbnail.
  m.offerProgress = false;
  EXPECT_EQ(m.CreateAllMvi(), 0);
  for (const std::string& p : mvi) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

// The progress of creating all thumbnails counts the frames: it climbs by
// frame, whatever each frame's own develop reports, and reaches 100 % once,
// at the end.
TEST_F(BrelmonteMainBulk, CreatingAllThumbnailsShowsTheShareOfFramesDone) {
  Controller m;
  OpenDngs(m, {"a.dng", "b.dng", "c.dng", "d.dng"});
  m.offerProgress = true;
  EXPECT_EQ(m.CreateAllMvi(), 0);
  EXPECT_EQ(m.progressCounts.percents, (std::vector<int32_t>{0, 25, 50, 75, 99, 100}));
}

// Orientation code 1 changes nothing wherever the turn would go.
TEST_F(BrelmonteMainBulk, OrientationCodeOneDoesNothing) {
  MakeJpeg("a.jpg", {"-Orientation=6"});
  const std::string sha = Sha256(Path("a.jpg"));
  for (int32_t type : {int32_t(QonGEnvironment::SAVE2TAG), int32_t(QonGEnvironment::SAVE2MVD)}) {
    SCOPED_TRACE(type);
    Controller m;
    ASSERT_NE(m.Add({Path("a.jpg")}), nullptr);
    m.Show(0);
    SetRotationType(m, type);
    EXPECT_EQ(m.AddUserOrientation(1, 0), 0);
    EXPECT_EQ(m.AddUserOrientation(1, -1), 0);
    EXPECT_EQ(Sha256(Path("a.jpg")), sha);
    EXPECT_FALSE(HasParamFile(m.GetFileData(0)));
    EXPECT_EQ(m.GetFileData(0)->GetUserOrientation(), 1);
    EXPECT_TRUE(m.boxes.empty());
  }
}

// Turns into the image's own tag: exiftool reads 6 after +90 and 1 after
// +90 then -90 for every selected frame; cmp shows only the orientation
// value's byte changed, and nothing after the turn back.
TEST_F(BrelmonteMainBulk, TurnsGoIntoTheImageTagOfEverySelectedFrame) {
  MakeJpeg("before.jpg", {"-Orientation=1", "-Make=Test"});
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) std::filesystem::copy_file(Path("before.jpg"), Path(n));
  Controller m;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_NE(m.Add({Path(n)}), nullptr);
  m.Show(0);
  m.Select({0, 1});
  SetRotationType(m, QonGEnvironment::SAVE2TAG);
  ASSERT_EQ(m.Rotate(90), 0);
  EXPECT_EQ(Orientation("a.jpg"), "6");
  EXPECT_EQ(Orientation("b.jpg"), "6");
  EXPECT_EQ(Orientation("c.jpg"), "1");
  for (const char* n : {"a.jpg", "b.jpg"}) {
    const std::vector<Diff> d = Differences("before.jpg", n);
    ASSERT_EQ(d.size(), 1u) << n;
    EXPECT_EQ(d[0].before, 1) << n;
    EXPECT_EQ(d[0].after, 6) << n;
  }
  ASSERT_EQ(m.Rotate(270), 0);
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
    EXPECT_EQ(Orientation(n), "1") << n;
    EXPECT_TRUE(Differences("before.jpg", n).empty()) << n;
    EXPECT_FALSE(std::filesystem::exists(Path(std::string(n).substr(0, 1) + ".mvd"))) << n;
  }
  EXPECT_TRUE(m.boxes.empty());
}

// Turns into the parameter file leave the image's bytes as they were.
TEST_F(BrelmonteMainBulk, TurnsIntoTheParameterFileKeepTheImageBytes) {
  MakeJpeg("a.jpg", {"-Orientation=1", "-Make=Test"});
  const std::string sha = Sha256(Path("a.jpg"));
  Controller m;
  ASSERT_NE(m.Add({Path("a.jpg")}), nullptr);
  m.Show(0);
  SetRotationType(m, QonGEnvironment::SAVE2MVD);
  ASSERT_EQ(m.Rotate(90), 0);
  EXPECT_EQ(Sha256(Path("a.jpg")), sha);
  EXPECT_EQ(Orientation("a.jpg"), "1");
  QonGDevelopParam back;
  ASSERT_TRUE(ReadBack(m.GetFileData(0), &back));
  EXPECT_EQ(back.userOrientation, 6);
  ASSERT_EQ(m.Rotate(90), 0);
  ASSERT_TRUE(ReadBack(m.GetFileData(0), &back));
  EXPECT_EQ(back.userOrientation, 3);
  EXPECT_EQ(Sha256(Path("a.jpg")), sha);
  EXPECT_TRUE(m.boxes.empty());
}

// An image whose tag cannot be rewritten (it has none): a record that may
// write gets the turn in its parameter file after a warning; one that may
// not gets an information message and keeps the turn in memory only.
TEST_F(BrelmonteMainBulk, UnwritableTagFallsBackByTheNoWriteFlag) {
  struct Case {
    uint8_t noWrite;
    const char* message;
    plat::MessageIcon icon;
    bool paramFile;
  };
  const Case cases[] = {{0, kTagToSideFile, plat::MessageIcon::Warning, true},
                        {1, kTagNotStored, plat::MessageIcon::Information, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.noWrite));
    MakeJpeg("a.jpg", {});
    const std::string sha = Sha256(Path("a.jpg"));
    Controller m;
    ASSERT_NE(m.Add({Path("a.jpg")}), nullptr);
    m.Show(0);
    m.GetFileData(0)->NoWrite = c.noWrite;
    SetRotationType(m, QonGEnvironment::SAVE2TAG);
    EXPECT_GE(m.Rotate(90), 0);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, c.message);
    EXPECT_EQ(m.boxes[0].icon, c.icon);
    EXPECT_EQ(m.GetFileData(0)->GetUserOrientation(), 6);
    EXPECT_EQ(Sha256(Path("a.jpg")), sha);
    EXPECT_EQ(HasParamFile(m.GetFileData(0)), c.paramFile);
    if (c.paramFile) {
      QonGDevelopParam back;
      ASSERT_TRUE(ReadBack(m.GetFileData(0), &back));
      EXPECT_EQ(back.userOrientation, 6);
    }
    std::filesystem::remove(Path("a.jpg"));
    std::filesystem::remove(ParamFile(m.GetFileData(0)));
  }
}

}  // namespace
