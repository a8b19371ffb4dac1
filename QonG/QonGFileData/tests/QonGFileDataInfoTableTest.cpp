// The information table: its two header lines for JPEG and raw records,
// the value row's first columns, and the histogram mean.
#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"

namespace {

class QonGFileDataInfoTable : public qontest::FileDataTest {};

const char kRow0Common[] = "PathName                       \tFileKind               \tCameraName             \tRAWSize\t \t";
const char kRow1Common[] = "                               \t                       \t                       \t       \t \t";

TEST(QonGFileDataInfoTableMean, HistogramMeanOfBins) {
  struct Case {
    std::vector<uint32_t> bins;
    double mean;
  };
  const Case cases[] = {{{2, 0, 2}, 0.75}, {{0, 4}, 1.5}, {{0, 0}, -1.0}, {{7}, -1.0}, {{1, 1, 1, 1, 1}, 0.625}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(HistogramMean(c.bins.data(), int32_t(c.bins.size())), c.mean);
  EXPECT_EQ(HistogramMean(nullptr, 4), -1.0);
  // A total beyond 32 bits still counts.
  const uint32_t big[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_DOUBLE_EQ(HistogramMean(big, 2), 1.0);
}

TEST_F(QonGFileDataInfoTable, JpegRowsHoldTheFirstFourGroups) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x10", "gradient:red-blue", Path("a.jpg")}));
  QonGFileData record;
  Open(record, {"a.jpg"});
  QonZStringEx2 text("old");
  record.GetInfoTableRow(&text, 0);
  EXPECT_STREQ(text.GetString(), kRow0Common);
  record.GetInfoTableRow(&text, 1);
  EXPECT_STREQ(text.GetString(), kRow1Common);
  record.GetInfoTableRow(&text, 2);
  const std::string row = text.GetString();
  // No Exif data: the camera column is dashes; then width and height.
  EXPECT_NE(row.find("\t-----------------------\t  24\t  10\t"), std::string::npos) << row;
  EXPECT_EQ(row.rfind(Path("a.jpg"), 0), 0u) << row;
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

}  // namespace
