// The MEF Bayer input on Mamiya files written here: the calibration
// fields and curves against a separate spline in mef_curves.py, the read
// modes, linearisation and maker-note items, and dcraw where it takes the
// file.
#include "QonE/bayer/QonEISInputBayerMEF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerMEFCurves.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerMakerTestFiles.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;
using qontest::BayerTest;

// Raw field values of the calibration block, in block order.
struct Fields {
  // Block writes the stops and u as plain unsigned numbers, and f, i and c with a sign. The widths
  // are 3 bits for a stop, 9 for f, 6 for i, 7 for u and 11 for c.
  int stop0, stop1, f[4], i[4], u[4], c[6];
};

// The fields lie end to end and fill the 20 bytes exactly: 3 + 36 + 24 + 3 + 28 + 66 = 160 bits.
// The order is stop0, f, i, stop1, u, c, so the second stop sits in the middle of the block and
// not beside the first.
std::vector<uint8_t> Block(const Fields& v) {
  std::vector<uint8_t> b(20, 0);
  PutField(b, 0, 1, 3, v.stop0, false);
  PutField(b, 7, 8, 3, v.stop1, false);
  // Each pair is a start byte, counted from 0, and a start bit, counted from 1 to 8. The first f
  // starts at bit 4 of byte 0, and its nine bits end at bit 4 of byte 1, so the next starts at 1,
  // 5. Changing one width moves every later entry.
  const int fk[4][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}}, ik[4][2] = {{4, 8}, {5, 6}, {6, 4}, {7, 2}},
            uk[4][2] = {{8, 3}, {9, 2}, {10, 1}, {10, 8}};
  const int ck[6][2] = {{11, 7}, {13, 2}, {14, 5}, {15, 8}, {17, 3}, {18, 6}};
  for (int j = 0; j < 4; ++j) {
    PutField(b, fk[j][0], fk[j][1], 9, v.f[j], true);
    PutField(b, ik[j][0], ik[j][1], 6, v.i[j], true);
    PutField(b, uk[j][0], uk[j][1], 7, v.u[j], false);
  }
  for (int j = 0; j < 6; ++j) PutField(b, ck[j][0], ck[j][1], 11, v.c[j], true);
  return b;
}

// The sets cover mixed signs, stops in rising and falling order, and, in the last one, zero
// coefficients with repeated u values.
const Fields kFieldSets[] = {
    {2, 3, {-3, 10, 5, -7}, {4, -6, 8, 3}, {50, 60, 95, 70}, {-2, 10, 120, 0, 4, 100}},
    {0, 1, {4, 4, -9, 2}, {-1, 2, 0, 5}, {10, 20, 80, 90}, {1, -40, 190, -3, 5, 170}},
    {5, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 100, 100}, {0, 0, 0, 0, 0, 0}},
};

// The reference curves of every (calibration, aperture) pair, five per
// pair, from one run of the script.
std::vector<std::vector<double>> Reference(const std::vector<std::pair<QonEMEFCurves::Calibration, double>>& sets,
                                           const std::string& dir) {
  std::vector<std::string> args = {QON_TEST_PYTHON, qontest::SourceRoot() + "/QonE/bayer/tests/mef_curves.py"};
  auto add = [&](double v) {
    std::ostringstream o;
    // Seventeen significant digits carry a double through text without loss, so the script works
    // on the very numbers the C++ code uses.
    o.precision(17);
    o << v;
    args.push_back(o.str());
  };
  // Each set adds 21 numbers: two stops, four each of f, i and u, six of c, and the aperture last.
  // The arguments carry no names, so this order is all that tells them apart.
  for (const auto& [c, g] : sets) {
    add(c.stop0);
    add(c.stop1);
    for (double v : c.f) add(v);
    for (double v : c.i) add(v);
    for (double v : c.u) add(v);
    for (double v : c.c) add(v);
    add(g);
  }
  std::istringstream in(qontest::ToolText(args, dir));
  std::vector<std::vector<double>> out;
  // One output line becomes one curve. If the script fails or stops early there are fewer lines,
  // which the caller must catch by checking the count before it indexes.
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    out.emplace_back();
    for (double v; l >> v;) out.back().push_back(v);
  }
  return out;
}

class QonEISInputBayerMEFTest : public BayerTest {};

// Sign and magnitude: a 9-bit field with its first bit set and 3 in the
// others is -3, f1 -0.06.
TEST_F(QonEISInputBayerMEFTest, CalibrationFields) {
  const std::vector<uint8_t> b = Block(kFieldSets[0]);
  // Field returns the raw number, before any scale is applied. Its arguments are data, size, start
  // byte, start bit, width and whether it is signed.
  EXPECT_EQ(QonEMEFCurves::Field(b.data(), 20, 0, 4, 9, true), -3);
  const QonEMEFCurves::Calibration c = QonEMEFCurves::ReadCalibration(b.data(), 20);
  // The scales follow from the raw values: f times 0.02, i times 2 (-6 gives -12), u times 0.01
  // (95 gives 0.95) and c times 0.005 (-2 gives -0.01). The stops are kept as they are.
  EXPECT_DOUBLE_EQ(c.f[0], -0.06);
  EXPECT_DOUBLE_EQ(c.f[1], 0.2);
  EXPECT_EQ(c.stop0, 2);
  EXPECT_EQ(c.stop1, 3);
  EXPECT_DOUBLE_EQ(c.i[1], -12.0);
  EXPECT_DOUBLE_EQ(c.u[2], 0.95);
  EXPECT_DOUBLE_EQ(c.c[0], -0.01);
  EXPECT_DOUBLE_EQ(c.c[5], 0.5);
}

// Every curve of every field set and two apertures equals the reference.
TEST_F(QonEISInputBayerMEFTest, CurvesEqualASeparateSpline) {
  std::vector<std::pair<QonEMEFCurves::Calibration, double>> sets;
  for (const Fields& v : kFieldSets) {
    const std::vector<uint8_t> b = Block(v);
    for (double g : {3.0, 5.5}) sets.emplace_back(QonEMEFCurves::ReadCalibration(b.data(), 20), g);
  }
  const auto ref = Reference(sets, dir_);
  // Three field sets at two apertures make 6 pairs and 30 reference curves. This must hold before
  // ref is indexed with 5 * s + k below.
  ASSERT_EQ(ref.size(), 5 * sets.size());
  for (size_t s = 0; s < sets.size(); ++s) {
    const QonEMEFCurves::Curves ours = QonEMEFCurves::BuildCurves(sets[s].first, sets[s].second);
    // The order here must match the order in which the script prints its five curves for a pair.
    const std::vector<QonZVector2>* curves[5] = {&ours.curve0, &ours.curve3, &ours.curve5, &ours.curve6, &ours.curve7};
    for (size_t k = 0; k < 5; ++k) {
      const std::vector<double>& want = ref[5 * s + k];
      ASSERT_EQ(curves[k]->size(), 256u);
      ASSERT_EQ(want.size(), 256u);
      for (size_t j = 0; j < 256; ++j) {
        ASSERT_NEAR((*curves[k])[j].y, want[j], 1e-9) << "set " << s << " curve " << k << " point " << j;
        // An x of 0 after the first point is let through. Any other x must lie on the even grid,
        // where point 51 is at 0.2 and point 255 at 1.
        if (j > 0 && (*curves[k])[j].x != 0) {
          ASSERT_NEAR((*curves[k])[j].x, j / 255.0, 1e-12);
        }
      }
    }
  }
}

TEST_F(QonEISInputBayerMEFTest, LinearisationTable) {
  std::vector<uint16_t> t;
  // With the full 12-bit white level the table is the identity, which is why files without a white
  // level come through unchanged.
  QonEISInputBayerMEF::MakeLinearisation(4095, &t);
  for (int k = 0; k < 4096; ++k) ASSERT_EQ(t[size_t(k)], k);
  QonEISInputBayerMEF::MakeLinearisation(1023, &t);
  // Entries from the white level upwards all stay at 4095, so the table keeps 4096 entries
  // whatever the level.
  EXPECT_EQ(t[1023], 4095);
  EXPECT_EQ(t[1024], 4095);
  EXPECT_EQ(t[4095], 4095);
  // The scaled value is truncated, not rounded: 2049.5 becomes 2049.
  EXPECT_EQ(t[512], uint16_t(512 * 4095.0 / 1023));
}

MefFile MakeMef(int w, int h) {
  MefFile f;
  f.width = w;
  f.height = h;
  f.values = Ramp(w, h, 8);
  for (int i = 0; i < f.rgbWidth * f.rgbHeight * 3; ++i) {
    // The casts wrap on purpose-free arithmetic: 66 * 997 is 65802 and is stored as 266, so the
    // values spread over the whole 16-bit range.
    f.rgb16.push_back(uint16_t(i * 997));
    f.rgb8.push_back(uint8_t(i * 5));
  }
  return f;
}

// Mode 0: the mosaic through the table of the white level (tag 156), the
// visible area from tag 175 or an 8-pixel margin; modes 1 and 2: images 2
// and 1 in reversed channel order.
TEST_F(QonEISInputBayerMEFTest, ModesVisibleAreaAndWhiteLevel) {
  struct Case {
    const char* name;
    int white;     // tag 156; -1 none
    bool margins;  // tag 175 = 1, 2, 3, 4
    // Tag 175 holds the margins as top, bottom, left, right. With 1, 2, 3, 4 on a 64 by 24 frame
    // the area is left 3, top 1, right 64 - 4 = 60 and bottom 24 - 2 = 22.
    QonZRect visible;
  } cases[] = {{"default", -1, false, QonZRect(8, 8, 56, 16)},
               {"white 1023, margins", 1023, true, QonZRect(3, 1, 60, 22)},
               {"white 0 ignored", 0, false, QonZRect(8, 8, 56, 16)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MefFile f = MakeMef(64, 24);
    // A level of 0 is written to the file, unlike -1, so that the input itself has to pass over it
    // and fall back to 4095.
    if (c.white >= 0) f.note.push_back(Shorts(156, {uint32_t(c.white)}, true));
    if (c.margins) f.note.push_back(Undefined(175, {1, 2, 3, 4}));
    const std::vector<uint8_t> file = WriteMef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerMEF input;
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    std::vector<uint16_t> table;
    QonEISInputBayerMEF::MakeLinearisation(uint16_t(c.white > 0 ? c.white : 4095), &table);
    Lines expected = AsLines(f.values, f.width, f.height);
    for (auto& line : expected)
      for (uint16_t& v : line) v = table[v];
    // The lines cover the whole 64 by 24 frame, margins included. The visible area is only
    // reported, through GetRect.
    EXPECT_TRUE(ours == expected);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, c.visible);
    EXPECT_EQ(input.GetBayerPattern(), 2);
  }
  MefFile f = MakeMef(64, 24);
  const std::vector<uint8_t> file = WriteMef(f);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    QonEISInputBayerMEF input;
    // The mode is set before the storage is attached, since it decides which image is read.
    ASSERT_EQ(input.SetReadMode(mode), 0);
    EXPECT_EQ(input.Attach(&storage, 17), -1);
    int16_t st = -2;
    const std::vector<uint16_t> px = PullWhole(&input, &storage, -2, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(px.size(), size_t(f.rgbWidth * f.rgbHeight * 3));
    for (size_t p = 0; p < px.size() / 3; ++p) {
      for (size_t k = 0; k < 3; ++k) {
        // The output sample k comes from file sample 2 - k of the same pixel, so the first and
        // third channels change places.
        const size_t i = 3 * p + (2 - k);
        // Both depths scale to 4095 at full value, in integer arithmetic that drops the fraction:
        // the 8-bit sample 5 gives 5 * 4095 / 255 = 80. The largest product, 65535 * 4095, still
        // fits a 32-bit int.
        const uint16_t want = mode == 2 ? uint16_t(f.rgb16[i] * 4095 / 65535) : uint16_t(f.rgb8[i] * 4095 / 255);
        ASSERT_EQ(px[3 * p + k], want) << p << " " << k;
      }
    }
  }
}

// Tag 180: 2 or 3 turn the defect correction on (3, 0.8, 0.3, 0), other
// values off (0, 1, 0, 0), no tag leaves it unset. The calibration block
// gives the record's curves; tag 181 the chroma noise level.
TEST_F(QonEISInputBayerMEFTest, RecordItems) {
  struct Case {
    int tag180;
    // A mode of -1 means that the record's item must stay unset, and its values are then not
    // looked at.
    int mode;
    double first;
  } cases[] = {{3, 3, 0.8}, {2, 3, 0.8}, {1, 0, 1.0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag180);
    MefFile f = MakeMef(64, 24);
    if (c.tag180 >= 0) f.note.push_back(Shorts(180, {uint32_t(c.tag180)}, true));
    f.note.push_back(Shorts(181, {4660}, true));
    f.note.push_back(Undefined(151, Block(kFieldSets[0])));
    const std::vector<uint8_t> file = WriteMef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerMEF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    const QonERawInfo* r = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->defectCorrection.set, c.mode >= 0 ? 1 : 0);
    if (c.mode >= 0) {
      EXPECT_EQ(r->defectCorrection.mode, c.mode);
      EXPECT_DOUBLE_EQ(r->defectCorrection.values[0], c.first);
      EXPECT_DOUBLE_EQ(r->defectCorrection.values[1], c.mode == 3 ? 0.3 : 0.0);
    }
    EXPECT_EQ(r->chromaNoiseLevel.set, 1);
    EXPECT_EQ(r->chromaNoiseLevel.value, 4660);
    EXPECT_EQ(r->colourSpace.value, 0);
    EXPECT_EQ(r->blackLevelSet, 1);
    ASSERT_EQ(r->shadingCurves.set, 1);
    const std::vector<uint8_t> b = Block(kFieldSets[0]);
    // The curves depend on an aperture, and for this file the record must hold those built for
    // 3.0.
    const QonEMEFCurves::Curves want = QonEMEFCurves::BuildCurves(QonEMEFCurves::ReadCalibration(b.data(), 20), 3.0);
    ASSERT_EQ(r->shadingCurves.curves[1].GetCount(), 256);
    // The numbering differs between the two sides: curve 1 of the record is curve7 of the builder.
    EXPECT_DOUBLE_EQ(r->shadingCurves.curves[1].GetPoints()[100].y, want.curve7[100].y);
    EXPECT_EQ(r->distortionTables.tables[1].size(), 256u);
    EXPECT_EQ(r->lateralColourCurves.set, 1);
  }
}

// dcraw and unprocessed_raw read the packed mosaic of these files when they
// take the camera; then both equal mode 0 with the identity table.
TEST_F(QonEISInputBayerMEFTest, MosaicAgainstTheTools) {
  if (!HaveTool("dcraw") || !HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
  MefFile f = MakeMef(64, 24);
  const std::vector<uint8_t> file = WriteMef(f);
  const std::string path = Path("a.mef");
  WriteAllBytes(path, file);
  // The input reads the same bytes from memory that the tools read from disk.
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerMEF input;
  int16_t st = -2;
  const Lines ours = PullFrame(&input, &storage, &st);
  ASSERT_EQ(st, 0);
  const std::string info = DcrawInfo(path);
  // A dcraw that does not know the camera leaves nothing to compare with, so the test is skipped
  // and not failed.
  if (info.find("Camera: Mamiya ZD") == std::string::npos) GTEST_SKIP() << "dcraw does not take the file: " << info;
  for (const Pnm& p : {RunUnprocessedRaw(path), RunDcraw(path)}) {
    ASSERT_EQ(p.width, f.width);
    EXPECT_TRUE(ToLines(p) == ours);
  }
}

// Coded data (compression 65000) must come with byte counts that hold the
// packed rows; short strips are refused.
TEST_F(QonEISInputBayerMEFTest, RefusesStripsThatCannotHoldTheRows) {
  MefFile f = MakeMef(64, 24);
  f.compression = 65000;
  f.countShort = 10;
  std::vector<uint8_t> file = WriteMef(f);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerMEF input;
  // The refusal comes at Attach, before any line is read, and it is the same for either format.
  EXPECT_EQ(input.Attach(&storage, -2), -1);
  EXPECT_EQ(input.Attach(&storage, 48), -1);
}

}  // namespace
