// The MRW Bayer input on files of the MRW line reader's writer, against
// dcraw and unprocessed_raw.
#include "QonE/bayer/QonEISInputBayerMRW.h"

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

MrwFile MakeMrw(int w, int h, const char* model, bool packed, std::vector<uint16_t>* picture = nullptr) {
  MrwFile f;
  f.width = w;
  f.height = h;
  f.model = model;
  f.values = Ramp(w, h, 7);
  // The samples must be copied out here, because a packed file replaces f.values with words of
  // packed bytes further down.
  if (picture) *picture = f.values;
  if (packed) {
    // The packed rows, carried by the writer as big-endian words.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y) {
      // Each row is packed on its own, two samples to three bytes: 64 samples take 96 bytes, and
      // 24 rows take 2304.
      std::vector<uint8_t> row = Pack12(std::vector<uint16_t>(f.values.begin() + y * w, f.values.begin() + (y + 1) * w));
      bytes.insert(bytes.end(), row.begin(), row.end());
    }
    // An odd byte count needs a padding byte to form whole words, and the cut takes that byte off
    // the file again. At 64 by 24 the count is even and nothing is cut.
    f.rowBytesCut = int(bytes.size() & 1);
    // Rounding up to an even size also keeps bytes[i + 1] in the loop below within the vector.
    bytes.resize((bytes.size() + 1) & ~size_t(1), 0);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < bytes.size(); i += 2) words.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
    f.storage = 0x59;
    f.values = words;
  }
  return f;
}

class QonEISInputBayerMRWTest : public BayerTest {};

// The tools read these models' rows as packed pairs, other models' as
// words.
TEST_F(QonEISInputBayerMRWTest, WholeFramesEqualTheTools) {
  struct Case {
    const char* model;
    bool packed;
    int32_t sampleWidth, layout, code;
  } cases[] = {{"DiMAGE 7", false, 16, 0, -2},
               {"DiMAGE A1", true, 12, 0, -2},
               {"ALPHA-7 DIGITAL", true, 12, 0, 101},
               {"DiMAGE A200", true, 12, 2, 100}};
  // Without the tools the input's own checks still run for every case, and the skip is reported
  // only after the loop.
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << (c.packed ? " packed" : ""));
    std::vector<uint16_t> values;
    const MrwFile f = MakeMrw(64, 24, c.model, c.packed, &values);
    const std::vector<uint8_t> file = WriteMrw(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerMRW input;
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(input.GetSampleWidth(), c.sampleWidth);
    EXPECT_EQ(input.GetBayerPattern(), c.layout);
    EXPECT_EQ(input.GetCameraCode(), c.code);
    const Lines picture = AsLines(values, 64, 24);
    EXPECT_EQ(ours, picture);
    // The visible area keeps the same pixels as a count from the MRM
    // length would: 4 columns (16-bit) or 5 (packed) to the left.
    QonZRect visible;
    input.GetRect(&visible);
    const int32_t shift = c.packed ? 5 : 4;
    // The words give 0, 0, 60, 24 and the packed pairs 0, 0, 59, 24. Camera code 100 has its
    // margin on the left instead: 14 - 5 = 9, with the first line left out.
    EXPECT_EQ(visible, c.code == 100 ? QonZRect(14 - shift, 1, 64, 24) : QonZRect(0, 0, 64 - shift, 24));
    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->asShotWB.set, 1);
    if (!tools) continue;
    // c refers into the array, so the pointer difference is the case's index and each case gets a
    // file name of its own.
    const std::string path = Path(std::string("f") + std::to_string(&c - cases) + ".mrw");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    EXPECT_NE(info.find(std::string("Camera: Minolta ") + c.model), std::string::npos) << info;
    EXPECT_EQ(c.layout, DcrawPattern(info)) << info;
    const std::vector<double> mul = NumbersAfter(info, "Camera multipliers:", 4);
    // Four numbers must be there before they are indexed.
    ASSERT_EQ(mul.size(), 4u) << info;
    // Red is the first multiplier over the second, and blue the third over the fourth.
    EXPECT_DOUBLE_EQ(record->asShotWB.redGain, mul[0] / mul[1]);
    EXPECT_DOUBLE_EQ(record->asShotWB.blueGain, mul[2] / mul[3]);
    for (const Pnm& p : {RunDcraw(path), RunUnprocessedRaw(path)}) {
      ASSERT_EQ(p.width, 64);
      EXPECT_EQ(ours, ToLines(p));
    }
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// A file of exactly the 16-bit size reads words; a byte shorter, pairs.
TEST_F(QonEISInputBayerMRWTest, TheFileSizePicksTheLayout) {
  MrwFile f = MakeMrw(64, 24, "DiMAGE 7", false);
  // The words take 64 * 24 * 2 = 3072 bytes and the packed pairs 2304, a difference of 768. A cut
  // of 1 therefore still leaves enough for pairs, while 769 leaves 2303, one byte too few for
  // either layout, and Attach fails.
  for (int cut : {0, 1, 64 * 24 / 2 + 1}) {
    f.rowBytesCut = cut;
    const std::vector<uint8_t> file = WriteMrw(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerMRW input;
    const int16_t st = input.Attach(&storage, -2);
    EXPECT_EQ(st, cut > 64 * 24 / 2 ? -1 : 0) << cut;
    if (st == 0) {
      EXPECT_EQ(input.GetSampleWidth(), cut == 0 ? 16 : 12) << cut;
    }
  }
}

TEST_F(QonEISInputBayerMRWTest, WhiteBalanceFormulas) {
  double bright = 0, red = 0, blue = 0;
  // The second setting divides the other two: 512 / 256 = 2 for red and 384 / 256 = 1.5 for blue.
  ASSERT_TRUE(QonEISInputBayerMRW::SettingsBalance(512, 256, 384, &bright, &red, &blue));
  EXPECT_DOUBLE_EQ(bright, 1.0);
  EXPECT_DOUBLE_EQ(red, 2.0);
  EXPECT_DOUBLE_EQ(blue, 1.5);
  // A zero divisor is reported by the return value, so callers must check it before they use the
  // outputs.
  EXPECT_FALSE(QonEISInputBayerMRW::SettingsBalance(512, 0, 384, &bright, &red, &blue));
  struct Case {
    int32_t code;
    uint8_t scales[4];
    int16_t m[4];
    // From the same block, code -2 gives gains of 512 / 256 = 2 and code 100 the inverse, 0.5,
    // with twice the brightness gain. A first scale of 1 halves red alone. A zero among the
    // block's values makes all three results 1.
    double red, blue, gain;
  } cases[] = {{-2, {0, 0, 0, 0}, {512, 256, 256, 512}, 2.0, 2.0, 4.0},
               {100, {0, 0, 0, 0}, {512, 256, 256, 512}, 0.5, 0.5, 8.0},
               {-2, {1, 0, 0, 0}, {512, 256, 256, 512}, 1.0, 2.0, 4.0},
               {-2, {0, 0, 0, 0}, {512, 0, 256, 512}, 1.0, 1.0, 1.0}};
  for (const Case& c : cases) {
    // The outputs come as red, blue, brightness here, whereas SettingsBalance puts the brightness
    // first. All are doubles, so the compiler would not notice a swap.
    QonEISInputBayerMRW::BlockBalance(c.code, c.scales, c.m, &red, &blue, &bright);
    EXPECT_DOUBLE_EQ(red, c.red) << c.code;
    EXPECT_DOUBLE_EQ(blue, c.blue) << c.code;
    EXPECT_DOUBLE_EQ(bright, c.gain) << c.code;
  }
}

}  // namespace
