// The ERF Bayer input on ERF files written here, against dcraw,
// unprocessed_raw and exiftool.
#include "QonE/bayer/QonEISInputBayerERF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;
using qontest::BayerTest;

// Gives a frame whose visible part leaves 20 columns and 4 rows over: 640 by 32 becomes 620 by 28.
// The four black levels all differ, so a reader that swaps two of them is caught. Tests change
// single fields of the result before they pass it to WriteErf.
ErfFile MakeErf(int w, int h) {
  ErfFile f;
  f.width = w;
  f.height = h;
  f.values = Ramp(w, h, 11);
  f.visibleWidth = w - 20;
  f.visibleHeight = h - 4;
  f.black = {63, 64, 65, 66};
  return f;
}

class QonEISInputBayerERFTest : public BayerTest {};

// Each case is held first against the values that went into the file, which needs no tool, and
// then against what the tools decode from the same bytes on disk.
TEST_F(QonEISInputBayerERFTest, WholeFramesEqualTheTools) {
  struct Case {
    const char* name;
    bool subIfd;
    int compression, phase;
  } cases[] = {{"IFD1", false, 32769, 0}, {"SubIFD", true, 32769, 2}, {"no compression tag", false, 0, 1}};
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErfFile f = MakeErf(640, 32);
    f.rawInSubIfd = c.subIfd;
    f.compression = c.compression;
    f.cfaPhase = c.phase;
    const std::vector<uint8_t> file = WriteErf(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerERF input;
    // Starts at a value other than 0, so the assert below passes only if PullFrame has stored a
    // status.
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ours, AsLines(f.values, f.width, f.height));
    EXPECT_EQ(input.GetBayerPattern(), c.phase);
    QonZRect visible;
    input.GetRect(&visible);
    // The spare 20 columns and 4 rows are split evenly: left 10, top 2, then 10 + 620 = 630 and 2
    // + 28 = 30, with right and bottom exclusive.
    EXPECT_EQ(visible, QonZRect(10, 2, 630, 30));
    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->blackLevelSet, 1);
    EXPECT_EQ(std::vector<uint16_t>(record->blackLevels, record->blackLevels + 4),
              (std::vector<uint16_t>{63, 64, 65, 66}));
    if (!tools || c.compression == 0) continue;
    // The subtraction gives the case index only because c is a reference into the array; a copy
    // would break it. The names are f0.erf and f1.erf.
    const std::string path = Path(std::string("f") + std::to_string(&c - cases) + ".erf");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    EXPECT_NE(info.find("Camera: Epson R-D1"), std::string::npos) << info;
    EXPECT_EQ(input.GetBayerPattern(), DcrawPattern(info)) << info;
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      EXPECT_EQ(ExiftoolTag(path, "0x0401"), "63 64 65 66");
    }
    // The tools must give the full 640 columns, not the 620 visible ones, as ours holds the whole
    // frame.
    for (const Pnm& p : {RunDcraw(path), RunUnprocessedRaw(path)}) {
      ASSERT_EQ(p.width, 640);
      EXPECT_EQ(ours, ToLines(p));
    }
  }
  // The skip comes after the loop so that the checks without tools run in any case.
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// The spans (9, 3) and (19, 1) and whole rows, on widths below and above
// 27 (the line buffer holds a row of groups).
TEST_F(QonEISInputBayerERFTest, SpansTakeTheGroupsThatCoverThem) {
  struct Span {
    int width, x0, n;
  } spans[] = {{20, 9, 3}, {20, 19, 1}, {20, 0, 20}, {13, 0, 13}, {13, 11, 2}, {640, 7, 613}};
  for (const Span& s : spans) {
    ErfFile f = MakeErf(s.width, 24);
    // The 24 rows fall into strips of 5, 5, 5, 5 and 4, so rows 10 and 11 read below open the
    // third strip.
    f.rowsPerStrip = 5;
    const std::vector<uint8_t> file = WriteErf(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerERF input;
    ASSERT_EQ(input.Attach(&storage, 17), 0);
    const QonZRect r(s.x0, 10, s.x0 + s.n, 12);
    ASSERT_EQ(input.BeginRect(&r, nullptr), 0);
    std::vector<uint16_t> line(size_t(s.n));
    // ReadLine takes no row number and moves down one row per call; y only picks the expected row.
    for (int y = 10; y < 12; ++y) {
      ASSERT_EQ(input.ReadLine(line.data()), 0);
      EXPECT_EQ(line, Crop(AsLines(f.values, f.width, f.height), QonZRect(r.left, y, r.right, y + 1))[0])
          << s.width << " " << s.x0 << " " << s.n;
    }
    input.EndRect();
  }
}

// Without the note's size the whole frame is visible; black levels only
// when the note gives four; compression 1 and short strips are refused.
TEST_F(QonEISInputBayerERFTest, NoteAndRefusals) {
  ErfFile f = MakeErf(40, 24);
  f.visibleWidth = f.visibleHeight = 0;
  f.black = {1, 2, 3};
  std::vector<uint8_t> file = WriteErf(f);
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerERF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, QonZRect(0, 0, 40, 24));
    EXPECT_EQ(input.GetImageInfo()->GetRawInfo()->blackLevelSet, 0);
  }
  // Starting afresh brings back the visible size and four black levels, which leaves the
  // compression as the only reason for a refusal.
  f = MakeErf(40, 24);
  f.compression = 1;
  file = WriteErf(f);
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerERF input;
    EXPECT_EQ(input.Attach(&storage, -2), -1);
  }
  f.compression = 32769;
  file = WriteErf(f);
  // One missing byte is enough, and Attach itself must notice it, before a row is read.
  file.resize(file.size() - 1);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerERF input;
  EXPECT_EQ(input.Attach(&storage, -2), -1);
  // The same input is attached again after its failure, with another second argument, and must
  // still refuse.
  EXPECT_EQ(input.Attach(&storage, 48), -1);
}

}  // namespace
