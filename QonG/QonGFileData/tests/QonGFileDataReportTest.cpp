// The raw analysis report: its lines for a raw and a JPEG record, the
// Bayer averages against dcraw's raw samples, and the clipboard line.
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "QonBasicLibs/core/QonZTextBuffer.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGImageInfo.h"

namespace {

std::string gClip;
// Copies the text, so the checks do not depend on how long the caller's buffer lives.
void Clip(const char* line) { gClip = line; }

// The stage table, image info prototype, zoom port and clipboard function are set outside the
// record, so TearDown has to undo each one or later tests would run with them.
class QonGFileDataReport : public qontest::FileDataTest {
protected:
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    previousTable_ = GetDefaultStageTable();
    SetDefaultStageTable(MakeDevelopStageTable());
    SetImageInfoPrototype(new QonGImageInfo());
    // True only when this call did the registering. TearDown then removes the port, and leaves
    // alone one that was there before.
    ownZoom_ = RegisterPlainFZoomIfNone();
    previousClip_ = QonGFileData::SetReportClipboard(Clip);
    // A known text rather than an empty one, so a test can tell that the clipboard function was
    // not called.
    gClip = "untouched";
  }
  void TearDown() override {
    QonGFileData::SetReportClipboard(previousClip_);
    SetDefaultStageTable(previousTable_);
    SetImageInfoPrototype(nullptr);
    if (ownZoom_) UnregisterPlainFZoom();
    qontest::FileDataTest::TearDown();
  }
  // A raw record over a DNG with a plain sRGB parameter set.
  void OpenDng(QonGFileData& record, const std::string& name) {
    Open(record, {name});
    auto* set = new QonGDevelopParam();
    set->isRaw = 1;
    set->cm.SetMethod(QonGDPSetCM::kPresetSRGB);
    // With a set already held, the report runs on these known colour settings.
    record.DevelopParam.SetLocked(set);
  }
  std::string Script(const char* name) const { return qontest::SourceRoot() + "/QonG/QonGFileData/tests/" + name; }

  std::shared_ptr<const QonEDevelopStageTable> previousTable_;
  bool ownZoom_ = false;
  QonGFileData::ReportClipboardFunction previousClip_ = nullptr;
};

TEST_F(QonGFileDataReport, RawRecordReportsThreeStagesAndTheClipboardLine) {
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, Script("cfa_dng.py"), Path("r.dng"), "40", "32", "0", "500"}));
  // dcraw's -D gives the raw samples unscaled, -4 keeps them linear in 16 bits, and -c sends them
  // to standard output, which lands in r.pgm.
  ASSERT_TRUE(qontest::RunTool({"dcraw", "-D", "-4", "-c", Path("r.dng")}, Path("r.pgm")));
  // The same rectangle as the AnalizeImage call below. Right and bottom are exclusive: 20 - 4 = 16
  // wide and 18 - 6 = 12 high, as the report lines say.
  std::istringstream stats(Tool({QON_TEST_PYTHON, Script("bayer_stats.py"), Path("r.pgm"), "4", "6", "20", "18"}));
  double want[4];
  for (double& w : want) {
    uint64_t sum = 0, count = 0, lo = 0, hi = 0;
    // One group of four numbers per Bayer position, in the order R, GinR, GinB, B. lo and hi are
    // read only to move the stream on to the next group.
    ASSERT_TRUE(stats >> sum >> count >> lo >> hi);
    w = double(sum) / double(count);
  }
  QonGFileData record;
  OpenDng(record, "r.dng");
  QonZTextBuffer text;
  // Text put in beforehand shows that the report replaces the buffer's content and does not append
  // to it.
  text.Assign("old text");
  ASSERT_EQ(record.AnalizeImage(&text, 4, 6, 20, 18), 0) << text.GetText();
  const std::string report = text.GetText();
  char bayer[200];
  std::snprintf(bayer, sizeof bayer,
                "RAW (BAYER) スキャン領域(   4,   6)-(  20,  18) [Width=16, Height=12]\n"
                "\t            平均値:\tR=%6.1f GinR=%6.1f GinB=%6.1f B=%6.1f\n",
                want[0], want[1], want[2], want[3]);
  EXPECT_NE(report.find(bayer), std::string::npos) << report;
  EXPECT_EQ(report.find("old text"), std::string::npos);
  EXPECT_EQ(report.find("スキャン失敗"), std::string::npos);
  EXPECT_NE(report.find("LINEAR DEVELOPED IMAGE スキャン領域(   4,   6)-(  20,  18) [Width=16, Height=12]\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("DEVELOPED IMAGE (8Bit BGR) スキャン領域(   4,   6)-(  20,  18) [Width=16, Height=12]\n"),
            std::string::npos);
  // Only the layout is checked here: each value fills six characters, padded with spaces.
  EXPECT_TRUE(std::regex_search(report, std::regex("\t            平均値:\tx=[ 0-9.]{6} y=[ 0-9.]{6} Y=[ 0-9.]{6}\n")));
  // Six tab-separated numbers with 6, 6, 3, 1, 1, 1 decimals, no line end;
  // the last three are the Bayer averages of red, the greens and blue.
  std::smatch m;
  // The match object points into the searched string, so this needs a named string that outlives
  // it.
  ASSERT_TRUE(std::regex_match(gClip, m,
                               std::regex("[0-9]\\.[0-9]{6}\t[0-9]\\.[0-9]{6}\t *[0-9]+\\.[0-9]{3}\t *([0-9]+\\.[0-9])\t"
                                          " *([0-9]+\\.[0-9])\t *([0-9]+\\.[0-9])")))
      << gClip;
  char tail[64];
  // The two green averages become one: 100.0 and 102.0 would give 101.0.
  std::snprintf(tail, sizeof tail, "%6.1f\t%6.1f\t%6.1f", want[0], (want[1] + want[2]) * 0.5, want[3]);
  // The match above guarantees a line longer than the tail, so the start position cannot wrap
  // below zero.
  EXPECT_EQ(gClip.substr(gClip.size() - std::string(tail).size()), tail);
}

TEST_F(QonGFileDataReport, RectangleOutsideTheImageWritesTheFailedLine) {
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, Script("cfa_dng.py"), Path("r.dng"), "40", "32", "0", "500"}));
  QonGFileData record;
  OpenDng(record, "r.dng");
  QonZTextBuffer text;
  // The status is kept for later because the text is filled in even when the analysis fails.
  const int16_t status = record.AnalizeImage(&text, 100, 100, 120, 120);
  const std::string report = text.GetText();
  EXPECT_NE(report.find("RAW (BAYER) スキャン失敗\n"), std::string::npos) << report;
  // This also rules out the linear section, whose heading contains the same words.
  EXPECT_EQ(report.find("DEVELOPED IMAGE"), std::string::npos);
  // Status 0 only when the optical-black line was written.
  // The linear stage's failed measurement sets the status.
  EXPECT_EQ(status, -1);
  EXPECT_EQ(gClip, "untouched");
}

TEST_F(QonGFileDataReport, JpegRecordGivesOnlyTheDevelopedPart) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "16x16", "xc:rgb(200,100,50)", Path("a.jpg")}));
  QonGFileData record;
  Open(record, {"a.jpg"});
  QonZTextBuffer text;
  // The rectangle lies inside the 16x16 picture, so the missing raw and linear sections come from
  // the kind of record and not from a failed scan area.
  record.AnalizeImage(&text, 2, 2, 6, 6);
  const std::string report = text.GetText();
  EXPECT_EQ(report.find("RAW"), std::string::npos) << report;
  EXPECT_EQ(report.find("LINEAR"), std::string::npos);
  // The clipboard line carries Bayer averages, which a JPEG does not have, so the function is not
  // called.
  EXPECT_EQ(gClip, "untouched");
}

}  // namespace
