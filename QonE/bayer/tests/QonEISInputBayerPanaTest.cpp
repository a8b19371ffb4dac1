// The Panasonic raw Bayer input on files written here, against dcraw and
// unprocessed_raw.
#include "QonE/bayer/QonEISInputBayerPana.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerMakerTestFiles.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;
using qontest::BayerTest;

PanaFile MakePana(int w, int h, bool be) {
  PanaFile f;
  f.width = w;
  f.height = h;
  f.be = be;
  f.values = Ramp(w, h, 7);
  // dcraw takes a 0 for a dead pixel of these cameras and fills it in.
  for (uint16_t& v : f.values) v = std::max<uint16_t>(v, 1);
  f.left = 4;
  f.top = 2;
  f.right = w - 5;
  f.bottom = h - 3;
  f.cfa = 3;
  return f;
}

class QonEISInputBayerPanaRAWTest : public BayerTest {};

// Both byte orders give the stored 12-bit values. The tools serve the
// 16-bit words as they are stored: ours are theirs shifted right by 4.
// unprocessed_raw gives the whole frame, dcraw all but the last column.
TEST_F(QonEISInputBayerPanaRAWTest, LinesEqualTheToolsInBothByteOrders) {
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "MM" : "II");
    const PanaFile f = MakePana(128, 24, be);
    const std::vector<uint8_t> file = WritePana(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPanaRAW input;
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ours, AsLines(f.values, f.width, f.height));
    EXPECT_EQ(input.GetBayerPattern(), 2);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, QonZRect(4, 2, 124, 22));
    if (!tools) continue;
    const std::string path = Path(be ? "be.raw" : "le.raw");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    EXPECT_NE(info.find("Camera: Panasonic DMC-FZ30"), std::string::npos) << info;
    for (const Pnm& p : {RunUnprocessedRaw(path), RunDcraw(path)}) {
      ASSERT_GE(p.width, f.width - 1);
      Lines theirs = ToLines(p);
      for (auto& line : theirs)
        for (uint16_t& v : line) v = uint16_t(v >> 4);
      EXPECT_TRUE(Crop(ours, QonZRect(0, 0, p.width, f.height)) == theirs);
    }
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// The white-balance table is taken only at 6 n + 2 bytes (kinds 3, 4, 9,
// 10; a later entry of a kind wins); a defect list of no entries clears
// the item; tag 9 outside 1..4 leaves the layout 0.
TEST_F(QonEISInputBayerPanaRAWTest, TablesDefectsAndLayout) {
  struct Case {
    const char* name;
    std::vector<uint16_t> table, defects;
    int cfa;
    bool presets;
    int defectCount;  // -1: the item unset
    int layout;
  } cases[] = {
      {"table and defects", {4, 3, 512, 400, 9, 600, 380, 7, 1, 1, 9, 610, 390}, {2, 10, 5, 30, 7}, 4, true, 2, 3},
      {"table of 24 bytes for 4 entries", {4, 3, 512, 400, 9, 600, 380, 7, 1, 1, 9, 610}, {0}, 5, false, -1, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanaFile f = MakePana(64, 24, false);
    f.wbTable = c.table;
    f.defects = c.defects;
    f.cfa = c.cfa;
    std::vector<uint8_t> file = WritePana(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPanaRAW input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    EXPECT_EQ(input.GetBayerPattern(), c.layout);
    const QonERawInfo* r = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->presetWB[6].set, c.presets ? 1 : 0);  // tungsten
    EXPECT_EQ(r->presetWB[0].set, c.presets ? 1 : 0);  // fine
    EXPECT_EQ(r->presetWB[1].set, 0);
    if (c.presets) {
      EXPECT_DOUBLE_EQ(r->presetWB[6].redGain, 2.0);
      EXPECT_DOUBLE_EQ(r->presetWB[6].blueGain, 400 / 256.0);
      EXPECT_DOUBLE_EQ(r->presetWB[0].redGain, 610 / 256.0);
      EXPECT_DOUBLE_EQ(r->presetWB[0].blueGain, 390 / 256.0);
    }
    EXPECT_EQ(r->defectList.set, c.defectCount > 0 ? 1 : 0);
    if (c.defectCount > 0) {
      EXPECT_EQ(r->defectList.points.GetCount(), c.defectCount);
    }
    EXPECT_EQ(r->cameraMatrix[0].set, 1);
    EXPECT_EQ(r->asShotWB.set, 1);
  }
}

// Data that cannot fill W x H words (a compressed or cut strip) and
// formats other than 16 and 17 are refused.
TEST_F(QonEISInputBayerPanaRAWTest, RefusesShortDataAndColourFormats) {
  PanaFile f = MakePana(64, 24, false);
  f.countShort = 2;
  std::vector<uint8_t> file = WritePana(f);
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPanaRAW input;
    EXPECT_EQ(input.Attach(&storage, -2), -1);
  }
  f.countShort = 0;
  file = WritePana(f);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerPanaRAW input;
  EXPECT_EQ(input.Attach(&storage, 48), -1);
  file.resize(file.size() - 2);
  QonZStorageMemBrowse cut(file.data(), int32_t(file.size()));
  EXPECT_EQ(input.Attach(&cut, 17), -1);
  const QonZRect area(0, 0, 64, 24);
  EXPECT_EQ(input.BeginRect(&area, nullptr), -1);
}

}  // namespace
