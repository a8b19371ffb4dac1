// The DCR Bayer input on Kodak files written here (the coded data by the
// decompressor tests' encoder), against dcraw and unprocessed_raw.
#include "QonE/bayer/QonEISInputBayerDCR.h"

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

DcrFile Cfa(int w, int h, uint32_t seed) {
  DcrFile f;
  f.photometric = 32803;
  f.width = w;
  f.height = h;
  f.values = Ramp(w, h, seed);
  return f;
}

// A small plain RGB image 0 (its words 1, 2, 3, ...), the mosaic as
// image 1, and the Kodak area tags.
DcrPlan MosaicPlan(DcrFile& f, const std::string& model) {
  DcrPlan d;
  d.model = model;
  std::vector<uint16_t> words(8 * 4 * 3);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i + 1);
  d.images = {PlainRgbImage(8, 4, words, false), KodakCodedImage(f, false)};
  d.kodakTags = {Shorts(1003, {10}, false), Shorts(1004, {2}, false), Long(1005, uint32_t(f.width - 100), false),
                 Long(1006, uint32_t(f.height - 4), false)};
  return d;
}

class QonEISInputBayerDCRTest : public BayerTest {};

// "DCS Pro 14N" at width 4500: every line equals both tools over the whole
// frame. With a tag-2317 curve the tools map the decoded values through it
// as they load them, as the decompressor does for us: still equal.
TEST_F(QonEISInputBayerDCRTest, MosaicEqualsTheTools) {
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (bool curve : {false, true}) {
    SCOPED_TRACE(curve ? "curve" : "no curve");
    DcrFile f = Cfa(4500, 24, 5);
    DcrPlan d = MosaicPlan(f, "DCS Pro 14N");
    std::vector<uint32_t> table(4096);
    for (uint32_t k = 0; k < 4096; ++k) table[k] = k * 3 / 4 + 100;
    if (curve) d.kodakTags.push_back(Shorts(2317, table, false));
    const std::vector<uint8_t> file = WriteKodakDcr(d);
    ASSERT_TRUE(f.ok);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerDCR input;
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    Lines expected = AsLines(f.values, f.width, f.height);
    if (curve)
      for (auto& line : expected)
        for (uint16_t& v : line) v = uint16_t(table[v]);
    EXPECT_TRUE(ours == expected);
    EXPECT_EQ(input.HasCurve(), curve);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, QonZRect(10, 2, 4410, 22));
    EXPECT_TRUE(input.IsCostlySource());
    const QonERawInfo* r = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->asShotBrightness.set, 1);
    EXPECT_EQ(r->tmc.set, 1);
    if (!tools) continue;
    const std::string path = Path(curve ? "curve.dcr" : "plain.dcr");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    EXPECT_NE(info.find("Camera: Kodak DCS Pro 14N"), std::string::npos) << info;
    for (const Pnm& p : {RunUnprocessedRaw(path), RunDcraw(path)}) {
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_TRUE(ToLines(p) == ours);
    }
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// The YCbCr rules: doubles without a curve, the 14-bit matrix over the
// curve (here 2 k) with one.
TEST_F(QonEISInputBayerDCRTest, YCbCrPixels) {
  uint16_t out[3];
  QonEISInputBayerDCR::YCbCrToBgr(1000, -100, 200, out);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{822, 891, 1280}));
  QonEISInputBayerDCR::YCbCrToBgr(-500, 0, 0, out);
  EXPECT_EQ(out[0], 0);
  QonEISInputBayerDCR::YCbCrToBgr(65000, 1000, 1000, out);
  EXPECT_EQ(out[2], 65535);
  std::vector<uint16_t> doubled(4096);
  for (int k = 0; k < 4096; ++k) doubled[size_t(k)] = uint16_t(2 * k);
  QonEISInputBayerDCR::YCbCrToBgrWithCurve(1000, -100, 200, doubled.data(), out);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{1775, 1960, 2315}));
  QonEISInputBayerDCR::YCbCrToBgrWithCurve(5000, -6000, 0, doubled.data(), out);  // indices clamped
  EXPECT_EQ(out[1], std::min(65535, (-3917 * 0 + 23878 * 8190 - 3577 * 8190) >> 14));
}

// Mode 1 serves image 0, mode 2 image 2, both as 48-bit pixels: a plain
// big-endian RGB image reversed (0x00 0x10 0x00 0x20 0x00 0x30 gives
// 0x0030, 0x0020, 0x0010), a coded YCbCr image through the YCbCr rule.
TEST_F(QonEISInputBayerDCRTest, ColourModesChooseTheirImages) {
  DcrFile mosaic = Cfa(64, 24, 2);
  DcrFile ycc;
  ycc.photometric = 6;
  ycc.width = 32;
  ycc.height = 8;
  for (int i = 0; i < 32 * 8; ++i) ycc.values.push_back(uint16_t(300 + (i * 7) % 500));
  for (int i = 0; i < 16 * 4; ++i) {
    ycc.cb.push_back(uint16_t(i % 90));
    ycc.cr.push_back(uint16_t((i * 3) % 70));
  }
  DcrPlan d;
  d.be = true;
  d.model = "DCS 760";
  std::vector<uint16_t> words = {0x10, 0x20, 0x30};
  words.resize(4 * 2 * 3, 7);
  d.images = {PlainRgbImage(4, 2, words, true), KodakCodedImage(mosaic, true), KodakCodedImage(ycc, true)};
  const std::vector<uint8_t> file = WriteKodakDcr(d);
  ASSERT_TRUE(ycc.ok);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  {
    QonEISInputBayerDCR input;
    ASSERT_EQ(input.SetReadMode(1), 0);
    EXPECT_EQ(input.Attach(&storage, 17), -1);
    int16_t st = -2;
    QonZRect frame;
    const std::vector<uint16_t> px = PullWhole(&input, &storage, -2, &st, &frame);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(frame, QonZRect(0, 0, 4, 2));
    EXPECT_EQ(input.GetPixelFormat(), 48);
    ASSERT_EQ(px.size(), 24u);
    EXPECT_EQ(std::vector<uint16_t>(px.begin(), px.begin() + 3), (std::vector<uint16_t>{0x30, 0x20, 0x10}));
    input.GetRect(&frame);
    EXPECT_EQ(frame, QonZRect(0, 0, 4, 2));
  }
  QonEISInputBayerDCR input;
  ASSERT_EQ(input.SetReadMode(2), 0);
  int16_t st = -2;
  const std::vector<uint16_t> px = PullWhole(&input, &storage, 48, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(px.size(), size_t(32 * 8 * 3));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const size_t c = size_t(y / 2) * 16 + size_t(x / 2);
      uint16_t want[3];
      QonEISInputBayerDCR::YCbCrToBgr(ycc.values[size_t(y * 32 + x)], int16_t(ycc.cb[c]), int16_t(ycc.cr[c]), want);
      ASSERT_EQ(std::vector<uint16_t>(px.begin() + 3 * (y * 32 + x), px.begin() + 3 * (y * 32 + x) + 3),
                std::vector<uint16_t>(want, want + 3))
          << x << "," << y;
    }
  }
  EXPECT_EQ(input.SetReadMode(3), -1);
  EXPECT_EQ(input.GetReadMode(), 2);
  EXPECT_EQ(input.GetReadModeForOptions(0x10000 | 0x100000), 1);
  EXPECT_EQ(input.GetReadModeForOptions(0x100000), 2);
  EXPECT_EQ(input.GetReadModeForOptions(1), -1);
}

// The curve tag is padded with its last value to 4096 entries and cut at
// 4096; the three cameras need a width above 4000.
TEST_F(QonEISInputBayerDCRTest, CurveTableAndCameraWidth) {
  struct Case {
    int count, width;
    const char* model;
    int16_t status;
  } cases[] = {{1000, 4500, "DCS Pro 14N", 0}, {5000, 4500, "DCS Pro 14N", 0}, {0, 4000, "DCS Pro 14N", -1},
               {0, 4000, "DCS Pro 14NX", -1}, {0, 4000, "DCS Pro 14", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.count));
    DcrFile f = Cfa(c.width, 24, 9);
    DcrPlan d = MosaicPlan(f, c.model);
    std::vector<uint32_t> values;
    for (int k = 0; k < c.count; ++k) values.push_back(uint32_t(k + 5));
    if (c.count > 0) d.kodakTags.push_back(Shorts(2317, values, false));
    const std::vector<uint8_t> file = WriteKodakDcr(d);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerDCR input;
    ASSERT_EQ(input.Attach(&storage, -2), c.status);
    if (c.status != 0) continue;
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, c.width > 4000 ? QonZRect(10, 2, c.width - 90, 22) : QonZRect(8, 8, c.width - 8, 16));
    ASSERT_EQ(input.HasCurve(), c.count > 0);
    if (c.count == 0) continue;
    const std::vector<uint16_t>& curve = input.GetCurve();
    ASSERT_EQ(curve.size(), 4096u);
    EXPECT_EQ(curve[999], 1004);
    EXPECT_EQ(curve[4095], c.count == 1000 ? 1004 : 4100);
    EXPECT_EQ(curve[1000], c.count == 1000 ? 1004 : 1005);
  }
}

// Lines come in order: a rectangle from line 10 decodes and drops 0-9; an
// earlier line then fails. Data that end early fail their lines.
TEST_F(QonEISInputBayerDCRTest, LinesInOrderAndDamage) {
  DcrFile f = Cfa(64, 24, 4);
  DcrPlan d = MosaicPlan(f, "DCS 760");
  std::vector<uint8_t> file = WriteKodakDcr(d);
  const Lines all = AsLines(f.values, f.width, f.height);
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerDCR input;
    ASSERT_EQ(input.Attach(&storage, 17), 0);
    const QonZRect r(3, 10, 40, 12);
    ASSERT_EQ(input.BeginRect(&r, nullptr), 0);
    std::vector<uint16_t> line(37);
    ASSERT_EQ(input.ReadLine(line.data()), 0);
    EXPECT_EQ(line, std::vector<uint16_t>(all[10].begin() + 3, all[10].begin() + 40));
    QonZRect raw(0, 0, 64, 24);
    EXPECT_EQ(input.ReadFormatLine(&storage, line.data(), 17, &raw, &r, nullptr, nullptr, 5), -1);
    input.EndRect();
  }
  // Cut in the middle of the coded data (the last strip of the file).
  file.resize(file.size() - 3000);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerDCR input;
  int16_t st = 0;
  const Lines got = PullFrame(&input, &storage, &st);
  EXPECT_EQ(st, -1);
  EXPECT_LT(got.size(), 24u);
}

}  // namespace
