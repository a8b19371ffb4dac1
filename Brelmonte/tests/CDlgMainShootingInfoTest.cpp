// The status bar's shooting-information line against an independent model:
// small JPEGs get their tags from exiftool, python3 builds the expected line
// from what `exiftool -n` reads back, and the line the dialog builds from
// our own Exif reader must equal it. Camera JPEGs of the shared corpus are
// checked the same way (skipped when absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMainShootingInfo.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

const std::string kModel = std::string(QON_GOLDEN_DIR) + "/../shooting_info_model.py";

// The model's lines for the files, in order.
std::vector<std::string> ModelLines(const std::vector<std::string>& files) {
  // The interpreter macro is joined to the blank as adjacent literals, so it has to expand to a
  // string literal. All files go into one command, which starts Python once.
  std::string command = QON_TEST_PYTHON " " + brelfiles::Quote(kModel);
  for (const std::string& f : files) command += " " + brelfiles::Quote(f);
  std::istringstream in(brelfiles::Run(command));
  std::vector<std::string> lines;
  // Blank lines are kept, so that line i still belongs to file i. Callers compare the counts
  // before they index.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The line under test, built from the file name and our own reader. When ReadFromFile returns
// anything but 0, BuildLine gets a null Exif pointer and gives the name alone.
std::string OurLine(const std::string& path) {
  QonZTiffExif exif;
  const bool read = exif.ReadFromFile(path.c_str()) == 0;
  return CDlgMainShootingInfo::BuildLine(fs::path(path).filename().string(), read ? &exif : nullptr);
}

// The three tools are needed together: cjpeg to make the pictures, exiftool to tag and read them,
// python3 for the model.
bool HaveTools() {
  return brelfiles::HaveTool("exiftool") && brelfiles::HaveTool("cjpeg") && brelfiles::HaveTool("python3");
}

}  // namespace

// The fixtures are made in three steps: plain JPEGs, one argument file holding all tags, one
// exiftool run. Only then are the model's lines and ours compared.
TEST(CDlgMainShootingInfo, LinesOfTaggedJpegsEqualTheModelOfExiftoolsValues) {
  if (!HaveTools())
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or python3", "libimage-exiftool-perl libjpeg-turbo-progs python3");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    const char* tags;  // exiftool arguments, numeric values (-n)
    const char* part;  // a part the line must hold ("" none)
  };
  // The focal lengths cover the change of decimals: 9.5 is shown as 9.50mm, 10 as 10.0mm, 99.9 as
  // 99.9mm and 100 as 100mm, three digits each time.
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
  // Plain JPEGs, then every file's tags in one exiftool run.
  std::vector<std::string> files;
  // Arguments after -common_args apply to every block that -execute separates, so -n and the quiet
  // flags need not be repeated per file.
  std::string args = "-common_args -q -q -overwrite_original -n";
  std::string commands;
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const std::string path = dir.Path() + "/" + cases[i].name;
    ASSERT_TRUE(brelfiles::MakeJpeg(path, i)) << cases[i].name;
    // Stored before the check for tags, so files stays parallel to cases and noexif.jpg keeps
    // index 4.
    files.push_back(path);
    // A file without tags gets no block, so exiftool leaves it untouched.
    if (!*cases[i].tags) continue;
    std::istringstream words(cases[i].tags);
    std::string w, pending;
    // One argument a line; a quoted value may hold blanks.
    while (words >> w) {
      // The stream splits at blanks, so a quoted value arrives in pieces. The first word of the
      // DateTimeOriginal argument holds one quote and waits; the time after it brings the second,
      // and the two are joined with a blank into one argument.
      pending += pending.empty() ? w : " " + w;
      if (std::count(pending.begin(), pending.end(), '\'') % 2 == 1) continue;
      // No shell reads the argument file, so a quote left in would become part of the tag value.
      pending.erase(std::remove(pending.begin(), pending.end(), '\''), pending.end());
      commands += pending + "\n";
      pending.clear();
    }
    // The file name must begin on a line of its own, after the tags that belong to it; -execute
    // then closes the block.
    commands += (commands.empty() || commands.back() == '\n' ? "" : "\n") + path + "\n-execute\n";
  }
  // No command after the last one.
  if (commands.size() >= 9) commands.resize(commands.size() - 9);
  const std::string argFile = dir.Path() + "/tags.args";
  brelfiles::WriteText(argFile, commands);
  ASSERT_EQ(std::system(("exiftool -@ " + brelfiles::Quote(argFile) + " " + args + " >/dev/null 2>&1").c_str()), 0);
  const std::vector<std::string> expected = ModelLines(files);
  // Fatal on purpose, because the loop indexes expected by the file's number.
  ASSERT_EQ(expected.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string ours = OurLine(files[i]);
    EXPECT_EQ(ours, expected[i]) << cases[i].name;
    // An empty part is found at position 0, so rows without one pass here.
    EXPECT_NE(ours.find(cases[i].part), std::string::npos) << ours;
    // Bit 0 of the Exif flash value means that the flash fired. It is set in 1 and 9 (rows 1 and
    // 2) and clear in 16 (rows 0 and 3), and row 4 has no tags, so just rows 1 and 2 must show
    // Flash=ON.
    EXPECT_EQ(ours.find("Flash=ON") != std::string::npos, std::string(cases[i].tags).find("Flash=16") ==
                                                              std::string::npos && *cases[i].tags && i < 3)
        << ours;
  }
  // Metering 0 gives a single blank, never "()"; without Exif the name alone.
  EXPECT_EQ(OurLine(files[1]).find("()"), std::string::npos);
  EXPECT_EQ(OurLine(files[4]), "noexif.jpg");
}

// Real camera files bring tag combinations that the made-up pictures lack. Without tools, corpus
// or camera files the test is skipped, not failed.
TEST(CDlgMainShootingInfo, CorpusCameraJpegsEqualTheModel) {
  const std::string corpus = std::string(QON_TEST_CORPUS_DIR) + "/JPEG";
  if (!HaveTools())
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or python3", "libimage-exiftool-perl libjpeg-turbo-progs python3");
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  // Camera files only: those that carry a camera model (one exiftool run).
  std::vector<std::string> files;
  // The single quotes keep the shell from expanding $Model and $Directory, which exiftool fills in
  // itself. The -if condition passes files with a model, and -p prints one path per line.
  std::istringstream found(brelfiles::Run("exiftool -q -q -m -if '$Model' -p '$Directory/$FileName' " +
                                          brelfiles::Quote(corpus) + " 2>/dev/null"));
  for (std::string l; std::getline(found, l);)
    if (!l.empty()) files.push_back(l);
  if (files.empty()) GTEST_SKIP() << "no camera JPEG in the corpus";
  const std::vector<std::string> expected = ModelLines(files);
  ASSERT_EQ(expected.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(OurLine(files[i]), expected[i]) << files[i];
}

// ---- the main dialog's side: status panes and the idle handler's query ----

#include "Brelmonte/tests/CDlgMainTestSupport.h"

namespace {

// A dialog in a host window for one test. A constructor cannot use ASSERT, so the result goes into
// created, which each test checks first.
struct HostedDialog {
  HostedDialog() {
    top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 400, 300}, {});
    created = d.Create(top.Handle(), &host);
  }
  // The frames are deselected and closed while the dialog still has its window, and the dialog
  // goes before the window that hosts it.
  ~HostedDialog() {
    for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), false);
    d.CloseFiles();
    d.DestroyWindow();
    top.DestroyWindow();
  }
  // Declared before d, as is host, so both outlive the dialog that was given them.
  plat::Window top;
  cdlgtest::RecordingHost host;
  cdlgtest::TestDialog d;
  bool created = false;
};

}  // namespace

// Covers one tagged frame, one untagged frame, two frames and none. Two selected frames count as
// no single frame, so the line is empty and the camera "Unknown".
TEST(CDlgMainShootingInfo, PaneOneShowsTheSingleSelectedFramePaneTwoIsCleared) {
  if (!HaveTools())
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or python3", "libimage-exiftool-perl libjpeg-turbo-progs python3");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // The rows below take a.jpg as frame 0 and b.jpg as frame 1. Only a.jpg carries tags, so b.jpg
  // shows its bare name.
  ASSERT_TRUE(brelfiles::MakeJpeg(dir.Path() + "/a.jpg", 1, "-n -FNumber=4 -ExposureProgram=2 -EXIF:Model=Cam9"));
  ASSERT_TRUE(brelfiles::MakeJpeg(dir.Path() + "/b.jpg", 2));
  HostedDialog h;
  ASSERT_TRUE(h.created);
  QonYPathSpecDirA folder;
  folder.SetFolderText(dir.Path().c_str());
  ASSERT_EQ(h.d.SelectNewFolder(folder, 0), 0);
  h.d.SetDisplayType(25, true, false);
  struct Case {
    std::vector<int32_t> selected;
    std::string line;
    std::string camera;
  };
  const std::string a = OurLine(dir.Path() + "/a.jpg");
  for (const Case& c : {Case{{0}, a, "Cam9"}, Case{{1}, "b.jpg", "Unknown"}, Case{{0, 1}, "", "Unknown"},
                        Case{{}, "", "Unknown"}}) {
    for (int32_t i = 0; i < 2; ++i) SetItemSelected(h.d.GetFileData(i), false);
    for (int32_t i : c.selected) SetItemSelected(h.d.GetFileData(i), true);
    // With nothing selected the current index stays where the row before left it, at 0. The last
    // row still expects an empty line, so the pane must follow the selection and not the current
    // index.
    if (!c.selected.empty()) h.d.SetCurrentIndex(c.selected[0]);
    // Emptied so that the two entries checked below come from this one update, pane 1 first.
    h.host.status.clear();
    h.d.UpdateShootingInfo();
    ASSERT_EQ(h.host.status.size(), 2u);
    EXPECT_EQ(h.host.status[0], std::make_pair(1, c.line));
    EXPECT_EQ(h.host.status[1], std::make_pair(2, std::string()));
    EXPECT_EQ(h.d.GetSelectedCameraName(), c.camera);
  }
  // Makes sure the tags were really read; otherwise the rows could agree on a line holding just
  // the name.
  EXPECT_NE(a.find(" F4.0 "), std::string::npos) << a;
}

// Two layers are checked: the bare query, which answers -1 from its second pass on, and the idle
// warning built around it.
TEST(CDlgMainShootingInfo, AnUnsupportedCameraIsDecidedOnOnePassAndReportedOnTheNext) {
  HostedDialog h;
  ASSERT_TRUE(h.created);
  cdlgtest::AddFrames(h.d, 2);
  // Marks frame 0 alone as a mismatch, so frame 1 serves as the supported camera.
  h.d.GetFileData(0)->CameraMismatch = 1;
  h.d.SetDisplayType(25, true, false);
  struct Case {
    int32_t frame;  // -1: none selected
    // Expected answers of successive calls with an unchanged selection.
    std::vector<int16_t> passes;
  };
  // The row for frame 1 follows the one that ended on -1 and must start at 0, so the verdict may
  // not carry over to another selection.
  for (const Case& c : {Case{-1, {0, 0}}, Case{0, {0, -1, -1}}, Case{1, {0, 0, 0}}}) {
    for (int32_t i = 0; i < 2; ++i) SetItemSelected(h.d.GetFileData(i), false);
    if (c.frame >= 0) {
      SetItemSelected(h.d.GetFileData(c.frame), true);
      h.d.SetCurrentIndex(c.frame);
    }
    std::vector<int16_t> got;
    for (size_t k = 0; k < c.passes.size(); ++k) got.push_back(h.d.IsUnsupportedCamera());
    EXPECT_EQ(got, c.passes) << c.frame;
  }
  // The idle warning: once per run, naming the camera ("Unknown" here: the
  // frames have no Exif data), whatever is selected afterwards.
  plat::ClearRecordedMessages();
  // The caller keeps this flag, and the same variable goes through all five calls; it is what
  // limits the warning to one.
  bool shown = false;
  // Frame 0 comes up twice in a row and once more after frame 1, so both staying on it and coming
  // back to it must stay silent.
  for (int32_t frame : {1, 0, 0, 1, 0}) {
    for (int32_t i = 0; i < 2; ++i) SetItemSelected(h.d.GetFileData(i), i == frame);
    h.d.SetCurrentIndex(frame);
    EXPECT_EQ(h.d.WarnUnsupportedCamera(&shown), frame == 0 && plat::RecordedMessageCount() == 0) << frame;
  }
  EXPECT_TRUE(shown);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_EQ(std::string(plat::RecordedMessage(0)), CDlgMainShootingInfo::UnsupportedCameraMessage("Unknown"));
  EXPECT_EQ(plat::RecordedMessageIcon(0), plat::MessageIcon::Warning);
  // Frame 0 is still selected here, yet without a flag the answer is false.
  EXPECT_FALSE(h.d.WarnUnsupportedCamera(nullptr));
}

// The message is checked in three pieces: fixed head, model with closing quote, fixed tail.
TEST(CDlgMainShootingInfo, TheWarningNamesThePrintablePartOfTheModel) {
  const std::string head = "サポートされていないカメラが検出されました。\nご使用の“";
  const std::string tail = std::string("\nEmail: ") + CDlgMainShootingInfo::kSupportAddress;
  // A blank is kept, while control characters and non-ASCII bytes are dropped. The last model
  // consists of three such bytes; nothing is left of it, so it is named like an empty one.
  for (const auto& [model, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Cam 9", "Cam 9"}, {"Cam\x01\n9", "Cam9"}, {"", "Unknown"}, {"\xE3\x81\x82", "Unknown"}}) {
    const std::string m = CDlgMainShootingInfo::UnsupportedCameraMessage(model);
    EXPECT_EQ(m.compare(0, head.size(), head), 0) << m;
    // The closing quotation mark takes 3 bytes in UTF-8, so for "Cam 9" the comparison spans 5 + 3
    // = 8 bytes.
    EXPECT_EQ(m.compare(head.size(), shown.size() + 3, shown + "”"), 0) << m;
    // Must hold before the substr below, whose unsigned start position would wrap for a shorter
    // message.
    ASSERT_GE(m.size(), tail.size());
    EXPECT_EQ(m.substr(m.size() - tail.size()), tail) << m;
  }
}
