// The information table: its two header lines for JPEG and raw records,
// the value row's first columns, and the histogram mean.
#include <cstdint>
#include <string>
#include <vector>

#include <cstdio>
#include <memory>
#include <sstream>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGImageInfo.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"

namespace {

// Records opened from small generated files are asked for rows of the information table by index:
// 0 and 1 are the header lines, and the higher indexes used here give the value row. The rows are
// compared as text, since tabs and padding are part of the result, or split into fields and
// checked against exiftool and the record's own parameters. The fixture installs a stage table, an
// image information prototype and a zoom as shared global state before each test and takes them
// back afterwards. The histogram mean needs none of this and runs as a plain test, while the last
// test checks the caption cells.
class QonGFileDataInfoTable : public qontest::FileDataTest {
protected:
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    previousTable_ = GetDefaultStageTable();
    SetDefaultStageTable(MakeDevelopStageTable());
    SetImageInfoPrototype(new QonGImageInfo());
    // The flag remembers whether this fixture did the registering, so that TearDown leaves a zoom
    // registered by someone else in place.
    ownZoom_ = RegisterPlainFZoomIfNone();
  }
  void TearDown() override {
    // The table is global, so the earlier one goes back in; otherwise later tests in the same
    // process would run with this one.
    SetDefaultStageTable(previousTable_);
    SetImageInfoPrototype(nullptr);
    if (ownZoom_) UnregisterPlainFZoom();
    qontest::FileDataTest::TearDown();
  }
  std::string Script(const char* name) const { return qontest::SourceRoot() + "/QonG/QonGFileData/tests/" + name; }

  std::shared_ptr<const QonEDevelopStageTable> previousTable_;
  bool ownZoom_ = false;
};

// A field ends at its tab, so "a\tb\t" gives two fields, and text after the last tab is dropped.
// Empty fields are kept, which keeps the indexes aligned with the columns.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t tab; (tab = row.find('\t', at)) != std::string::npos; at = tab + 1) out.push_back(row.substr(at, tab - at));
  return out;
}

// Five tab-ended columns: path, kind, camera and two for the size. The padding is part of the
// expected text.
const char kRow0Common[] = "PathName                       \tFileKind               \tCameraName             \tRAWSize\t \t";
const char kRow1Common[] = "                               \t                       \t                       \t       \t \t";

TEST(QonGFileDataInfoTableMean, HistogramMeanOfBins) {
  struct Case {
    std::vector<uint32_t> bins;
    double mean;
  };
  // The expected means follow (mean bin index + 0.5) / (bins - 1): for {2, 0, 2} the mean index is
  // 1, giving 1.5 / 2 = 0.75. The result can exceed 1, as {0, 4} gives 1.5 / 1. An empty histogram
  // or a single bin, where the divisor would be 0, gives -1.
  const Case cases[] = {{{2, 0, 2}, 0.75}, {{0, 4}, 1.5}, {{0, 0}, -1.0}, {{7}, -1.0}, {{1, 1, 1, 1, 1}, 0.625}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(HistogramMean(c.bins.data(), int32_t(c.bins.size())), c.mean);
  EXPECT_EQ(HistogramMean(nullptr, 4), -1.0);
  // A total beyond 32 bits still counts.
  const uint32_t big[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  // The mean index is 0.5, so the result is (0.5 + 0.5) / 1 = 1.0. A total wrapped to 32 bits
  // would be about half the true one and give about 1.5.
  EXPECT_DOUBLE_EQ(HistogramMean(big, 2), 1.0);
}

TEST_F(QonGFileDataInfoTable, JpegRowsHoldTheFirstFourGroups) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x10", "gradient:red-blue", Path("a.jpg")}));
  QonGFileData record;
  Open(record, {"a.jpg"});
  // The old text shows that a row replaces the string's content and is not appended to it.
  QonZStringEx2 text("old");
  record.GetInfoTableRow(&text, 0);
  EXPECT_STREQ(text.GetString(), kRow0Common);
  record.GetInfoTableRow(&text, 1);
  EXPECT_STREQ(text.GetString(), kRow1Common);
  record.GetInfoTableRow(&text, 2);
  const std::string row = text.GetString();
  // No Exif data: the camera column is dashes; then width and height.
  EXPECT_NE(row.find("\t-----------------------\t  24\t  10\t"), std::string::npos) << row;
  // rfind with position 0 can match only at the start, so the row must begin with the full path.
  EXPECT_EQ(row.rfind(Path("a.jpg"), 0), 0u) << row;
  // A null string must be tolerated; the check is that the call returns.
  record.GetInfoTableRow(nullptr, 2);
}

TEST_F(QonGFileDataInfoTable, RawRowsAddTheRawGroups) {
  MakeNef("n.nef", 64, 48);
  QonGFileData record;
  Open(record, {"n.nef"});
  QonZStringEx2 text;
  record.GetInfoTableRow(&text, 0);
  EXPECT_EQ(std::string(text.GetString()),
            std::string(kRow0Common) +
                "Valid\t \t \t \tDefGain\t    \tAvg   \t      \t      \tMin \t     \t     \t    \tMax \t     \t     \t    \t"
                "WB_SET\t   \t      \t   \tWB_CAM\t   \t      \t   \tWB_AUTO\t   \t      \t   \t"
                "EVAvg\t   \t   \tEVJust\t   \t   \tResult\tRelativ\tDNGW\t    \t    \t");
  record.GetInfoTableRow(&text, 1);
  EXPECT_EQ(std::string(text.GetString()),
            std::string(kRow1Common) +
                " Rect\t \t \t \t       \t(EV)\t(R)   \t(G)   \t(B)   \t(R) \t(Gr) \t(Gb) \t(B) \t(R) \t(Gr) \t(Gb) \t(B) \t"
                "WBR   \tWBB\tKelvin\tDBB\tWBR   \tWBB\tKelvin\tDBB\tWBR    \tWBB\tKelvin\tDBB\t"
                "(B)  \t(G)\t(R)\t(B)   \t(G)\t(R)\t      \tCamera \t(R) \t(G) \t(B) \t");
  // Header tabs and value tabs agree up to the statistics.
  record.GetInfoTableRow(&text, 5);
  const std::string row = text.GetString();
  EXPECT_NE(row.find("\t  64\t  48\t"), std::string::npos) << row;
  EXPECT_NE(row.find("-----\t------\t"), std::string::npos) << row;
}

TEST_F(QonGFileDataInfoTable, DngRowFillsEveryRawColumn) {
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, Script("cfa_dng.py"), Path("d.dng"), "40", "32", "0", "500"}));
  QonGFileData record;
  Open(record, {"d.dng"});
  QonZStringEx2 text;
  record.GetInfoTableRow(&text, 0);
  // Counted now because the same string object receives the value row next.
  const size_t columns = Fields(text.GetString()).size();
  record.GetInfoTableRow(&text, 2);
  const std::string row = text.GetString();
  // Fields drops anything after the last tab, so an unclosed last column would go unnoticed
  // without this check.
  ASSERT_EQ(row.back(), '\t');
  const std::vector<std::string> f = Fields(row);
  // One white level here against the header's three DNG columns.
  ASSERT_EQ(f.size(), columns - 2) << row;
  // The white level as exiftool reads it.
  std::istringstream white(Tool({"exiftool", "-s3", "-WhiteLevel", Path("d.dng")}));
  int32_t level = 0;
  ASSERT_TRUE(white >> level);
  char want[16];
  std::snprintf(want, sizeof want, "%4d", level);
  EXPECT_EQ(f.back(), want);
  // The white-balance groups: WB_SET, WB_CAM, WB_AUTO at fields 23.. (after
  // path, kind, camera, size 2, valid 4, gain 2 and statistics 11).
  const QonGDevelopParam* set = record.GetDevelopParam();
  ASSERT_NE(set, nullptr);
  // The presets in column order: WB_SET shows preset 2, WB_CAM preset 1 and WB_AUTO preset 3.
  const int32_t presets[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    const QonGDPWB* wb = set->wb.GetAt(presets[i]);
    // Four columns per group: WB_SET starts at index 22, WB_CAM at 26 and WB_AUTO at 30, which
    // ends at 33, just before the exposure group.
    const size_t at = 22 + size_t(i) * 4;
    if (!wb->valid) {
      EXPECT_EQ(f[at], "-------") << i;
      continue;
    }
    char r[32], b[32];
    std::snprintf(r, sizeof r, "%7.5f", wb->WBR);
    std::snprintf(b, sizeof b, "%7.5f", wb->WBB);
    EXPECT_EQ(f[at], r) << i;
    EXPECT_EQ(f[at + 1], b) << i;
    double kelvin = 0, deviation = 0;
    // The kelvin cell is compared only when the conversion succeeds, as there is no expected
    // figure otherwise.
    if (set->cm.WBToKelvin(&kelvin, wb->WBR, wb->WBB, &deviation) == 0) {
      std::snprintf(r, sizeof r, "%7.0f", kelvin);
      EXPECT_EQ(f[at + 2], r) << i;
    }
  }
  // The exposure group: eight fields, figures or dashes alike.
  for (size_t i = 34; i < 42; ++i) EXPECT_FALSE(f[i].empty()) << i;
  EXPECT_NE(f[41].find_first_of("0123456789-"), std::string::npos);
}

TEST_F(QonGFileDataInfoTable, CaptionNamesRawAndNotRaw) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "8x8", "xc:gray", Path("t.tif")}));
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "8x8", "xc:gray", Path("e.jpg")}));
  ASSERT_TRUE(qontest::RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Qon", "-Model=Qon Tester",
                                "-FNumber=5.6", "-ExposureTime=1/125", "-ISO=200", "-FocalLength=50",
                                Path("e.jpg")}));
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, Script("cfa_dng.py"), Path("d.dng"), "16", "16", "0", "500"}));
  struct Case {
    const char* name;
    const char* group3;
  };
  const Case cases[] = {{"t.tif", "[NOT RAW]"}, {"e.jpg", "[NOT RAW]"}, {"d.dng", "[RAW]"}};
  for (const Case& c : cases) {
    QonGFileData record;
    Open(record, {c.name});
    QonGFileDataCaption caption;
    // Text already in a cell must give way to the record's own: for e.jpg this cell has to name
    // the camera model.
    caption.lines[0][1] = "kept";
    EXPECT_EQ(record.GetCaptionText(&caption), 0);
    EXPECT_STREQ(caption.lines[0][0].GetString(), c.name);
    EXPECT_STREQ(caption.lines[2][0].GetString(), c.group3) << c.name;
    EXPECT_EQ(caption.lines[1][0].GetString()[0], '(') << c.name;
    // Only this file was given known camera tags, so only its cells can be compared with fixed
    // values.
    if (std::string(c.name) == "e.jpg") {
      EXPECT_NE(std::string(caption.lines[0][1].GetString()).find("Tester"), std::string::npos);
      EXPECT_NE(std::string(caption.lines[0][3].GetString()).find("5.6"), std::string::npos)
          << caption.lines[0][3].GetString();
      EXPECT_NE(std::string(caption.lines[0][4].GetString()).find("200"), std::string::npos);
      EXPECT_NE(std::string(caption.lines[2][3].GetString()).find("50"), std::string::npos);
      EXPECT_EQ(caption.lines[2][3].GetString()[0], '[');
    }
  }
  // A record without a main file fills nothing.
  QonGFileData empty;
  QonGFileDataCaption caption;
  caption.lines[2][0] = "kept";
  // A return of 0 does not mean that cells were written: without a main file the caption keeps
  // what it held.
  EXPECT_EQ(empty.GetCaptionText(&caption), 0);
  EXPECT_STREQ(caption.lines[2][0].GetString(), "kept");
}

}  // namespace
