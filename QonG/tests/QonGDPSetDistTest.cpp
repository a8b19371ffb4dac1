// Distortion, highlight and rotation groups: the manual distortion curve
// against Python, readers' fallbacks, the highlight text byte for byte, the
// hand-over to the raw read and the editor's highlight levels.
#include "QonG/QonGDPDist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/tests/QonGIniText.h"
#include "QonG/tests/QonGToolSupport.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "platform/tests/RequiredTool.h"

using qon_test::IniFromText;
using qon_test::IniToText;
using qon_test::Curve;
using qon_test::ReadText;
using qon_test::WriteText;

namespace {

// Puts the same item into slots 0 to 11, one for each method number the hand-over test selects. A
// test can then replace a single slot, as that test does with slot 8, and tell from the values
// which slot was used.
QonGDPSetDist AllDist(const QonGDPDist& item) {
  QonGDPSetDist set;
  for (int i = 0; i < 12; ++i) set.SetAt(i, &item);
  return set;
}

}  // namespace

TEST(QonGDPSetDist, ManualCurveEqualsPythonBitForBit) {
  // The curve's factor is k = 0.4 * (m - 0.5), so 1.0 gives 0.2, 0.0 gives -0.2 and 0.5 gives a
  // flat curve at 0. The value 0.73 has no exact binary form and brings rounding into the
  // comparison.
  for (double m : {1.0, 0.0, 0.73, 0.5}) {
    QonZSplineCurve curve;
    ASSERT_EQ(MakeManualDistortionCurve(&curve, m), 0);
    ASSERT_EQ(curve.GetCount(), 20);
    std::ostringstream script;
    script.precision(17);
    // The hex float passes m to Python without losing a bit. The order of operations is part of
    // the check: x is 0.1 * i and not a running sum, and k * x * x * x / x must not be shortened
    // to k * x * x, because the last bits could then differ.
    script << "m = float.fromhex('" << std::hexfloat << m << "')\nk = 0.4 * (m - 0.5)\n"
           << "for i in range(1, 21):\n    x = 0.1 * i\n    print((x).hex(), (k * x * x * x / x).hex())\n";
    qon_test::TempFolder tmp;
    bool ok = false;
    const std::string out = qon_test::RunPython(tmp, script.str(), &ok);
    if (!ok) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    std::istringstream lines(out);
    for (int i = 0; i < 20; ++i) {
      // The numbers are read as words and converted by strtod, which accepts the hex form;
      // extracting a double straight from the stream does not do so reliably.
      std::string x, y;
      lines >> x >> y;
      EXPECT_EQ(curve.GetPoints()[i].x, std::strtod(x.c_str(), nullptr)) << m << " " << i;
      EXPECT_EQ(curve.GetPoints()[i].y, std::strtod(y.c_str(), nullptr)) << m << " " << i;
    }
  }
  // A refused factor must leave the target alone: after -0.1 the curve still has its own two
  // points instead of being emptied or half filled. A null target gives -1 as well.
  QonZSplineCurve curve = Curve({{0, 0}, {1, 1}});
  EXPECT_EQ(MakeManualDistortionCurve(&curve, -0.1), -1);
  EXPECT_EQ(curve.GetCount(), 2);
  EXPECT_EQ(MakeManualDistortionCurve(nullptr, 0.5), -1);
}

TEST(QonGDPSetDist, HandOverByMethod) {
  // These points lie on y = 0.05 * x, so the stored curve ends at y = 0.1 for x = 2. The computed
  // curves end at 0.8 or -0.8 there, which tells the two sources apart.
  const QonZSplineCurve stored = Curve({{0, 0}, {1, 0.05}, {2, 0.1}});
  QonGDPDist item;
  // The arguments are DistFactor, DistMNFactor, the curve and DistPow5. The three numbers differ,
  // so a mix-up between them shows in the checks below.
  ASSERT_EQ(item.SetValues(0.75, 1.0, &stored, 0.25), 0);
  item.valid = 1;
  QonGDPSetDist set = AllDist(item);
  QonGDPDist mid;
  ASSERT_EQ(mid.SetValues(0.625, 0.0, &stored, 0.0), 0);
  set.SetAt(8, &mid);
  const double earlier = 0.375;
  QonERawInfo info;

  // MANUAL: a 20-point curve from DistMNFactor 1.0, y(2.0) = 0.8.
  set.SetMethod(2);
  // This block is used again by the CAMERA, POW3 and NONE steps, so each of them starts from what
  // the step before left and has to replace it.
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double factor = 0;
  QonZSplineCurve curve;
  EXPECT_EQ(block.GetDistParam(&factor, &curve, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(factor, 0.75);
  ASSERT_EQ(curve.GetCount(), 20);
  EXPECT_EQ(curve.GetPoints()[19].x, 2.0);
  // k = 0.4 * (1.0 - 0.5) = 0.2, and at x = 2.0 that gives 0.2 * 4 = 0.8. The comparison allows a
  // few units in the last place because the product is rounded on the way.
  EXPECT_DOUBLE_EQ(curve.GetPoints()[19].y, 0.8);

  // CAMERA without a record: preset 8's factor and a curve from its
  // DistMNFactor (0.0: k = -0.2), not its stored curve.
  set.SetMethod(1);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.GetDistParam(&factor, &curve, nullptr, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(factor, 0.625);
  ASSERT_EQ(curve.GetCount(), 20);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[19].y, -0.8);
  // With a record: -1 and the block as it was.
  const QonBRawReadParam before = block;
  // After -1 the block still carries the settings of the previous hand-over, here factor 0.625, so
  // a caller has to look at the result before using the block.
  EXPECT_EQ(set.SetToRawReadParam(&block, &info), -1);
  EXPECT_TRUE(block == before);

  // Stored-curve methods hand the curve and no factor.
  for (int m = 4; m <= 11; ++m) {
    set.SetMethod(m);
    QonBRawReadParam b;
    // Seeds a new block with mode 7 and factor 0.375. Afterwards the mode must be 2 while the
    // factor is still 0.375; a 0.75 would mean that the preset's DistFactor had been handed over
    // too.
    b.SetDistParam(7, &earlier, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(set.SetToRawReadParam(&b, &info), 0) << m;
    EXPECT_EQ(b.GetDistParam(&factor, &curve, nullptr, nullptr, nullptr, nullptr), 2) << m;
    EXPECT_EQ(factor, earlier) << m;
    EXPECT_TRUE(curve.IsEqual(stored)) << m;
  }

  // POW3: factor, then DistMNFactor and DistPow5 as the two doubles.
  set.SetMethod(3);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double d1 = 0, d2 = 0;
  EXPECT_EQ(block.GetDistParam(&factor, nullptr, nullptr, nullptr, &d1, &d2), 3);
  EXPECT_EQ(factor, 0.75);
  EXPECT_EQ(d1, 1.0);
  EXPECT_EQ(d2, 0.25);

  set.SetMethod(0);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.GetDistParam(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The field is written directly so that the number reaches the hand-over without passing
  // SetMethod. 12 is the first number after the presets 0 to 11.
  set.method = static_cast<QonGDPSetDist::MethodType>(12);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
}

TEST(QonGDPSetDist, ReaderWriterAndSetValues) {
  const QonZSplineCurve old = Curve({{0, 0}, {1, 0.5}});
  QonGDPDist start;
  ASSERT_EQ(start.SetValues(0.5, 0.5, &old, 0.0), 0);
  // All presets start with a known curve, so a curve that survives the read can be told from one
  // that was cleared.
  QonGDPSetDist set = AllDist(start);
  EXPECT_EQ(ReadText(set,
                     "[DIST_METHOD]\nMETHOD=LOW\n[DIST_PRESET_LOW]\nDistFactor=1.0\nDistMNFactor=1.1\n"
                     "DistPow5=0.6\n[DIST_MANUAL]\nDistPow5=-0.5\nDistCNVPOLYNUM=2\n"
                     "DistCNVPOLY=1,0.2,0,0.1\n"),
            0);
  EXPECT_EQ(set.method, 6);
  const QonGDPDist* low = set.GetAt(6);
  // Each number is judged by itself. DistFactor 1.0 is accepted, while DistMNFactor 1.1 and
  // DistPow5 0.6 are out of range and come out as 0.5 and 0.0, without making the rest of the
  // section fail.
  EXPECT_EQ(low->DistFactor, 1.0);
  EXPECT_EQ(low->DistMNFactor, 0.5);
  EXPECT_EQ(low->DistPow5, 0.0);
  EXPECT_TRUE(low->curve.IsEqual(old));  // no list: the curve stays
  const QonGDPDist* manual = set.GetAt(2);
  EXPECT_EQ(manual->DistPow5, -0.5);
  // DistCNVPOLYNUM counts points, not numbers: 2 goes with the four numbers 1,0.2,0,0.1, read as
  // (1, 0.2) and (0, 0.1). The reader sorts by x, so the first point has y = 0.1.
  ASSERT_EQ(manual->curve.GetCount(), 2);
  EXPECT_EQ(manual->curve.GetPoints()[0].y, 0.1);
  EXPECT_FALSE(set.GetAt(1)->valid);
  EXPECT_TRUE(set.GetAt(0)->valid);  // the group default

  // An empty curve writes no curve keys; sections follow NONE, MANUAL, CAMERA.
  QonGDPSetDist plain;
  // Just one key is given, so the other two numbers of MANUAL show their defaults in the written
  // text. CAMERA has no section in the input and gets none in the output.
  ReadText(plain, "[DIST_METHOD]\nMETHOD=MANUAL\n[DIST_MANUAL]\nDistFactor=0.5\n");
  EXPECT_EQ(WriteText(plain),
            "[DIST_METHOD]\r\nMETHOD=MANUAL\r\n[DIST_NONE]\r\nDistFactor=1\r\nDistMNFactor=0.5\r\nDistPow5=0\r\n"
            "[DIST_MANUAL]\r\nDistFactor=0.5\r\nDistMNFactor=0.5\r\nDistPow5=0\r\n");

  QonGDPDist item;
  const QonZSplineCurve c = Curve({{1, 1}, {0, 0}});
  // Factor 1.5 is not stored, yet the call succeeds because a curve comes with it. The same
  // numbers without a curve give -1.
  EXPECT_EQ(item.SetValues(1.5, 0.5, &c, 0.0), 0);
  EXPECT_EQ(item.DistFactor, 1.0);
  EXPECT_EQ(item.curve.GetPoints()[0].x, 1.0);  // as given, not sorted
  EXPECT_EQ(item.SetValues(1.5, 0.5, nullptr, 0.0), -1);
  EXPECT_EQ(item.SetValues(0.5, 0.25, nullptr, 0.5), 0);
  EXPECT_EQ(item.DistMNFactor, 0.25);

  int32_t out = -1;
  // Presets 0 and 2 are valid too, but the search passes over them and reports 6.
  EXPECT_EQ(set.FindFirstValidPreset(&out), 0);
  EXPECT_EQ(out, 6);  // only 0, 2 and 6 were read
}

TEST(QonGDPSetCL, DefaultTextRoundTripsByteForByte) {
  const std::string example =
      "[CL_METHOD]\r\nMethod=PRESET_HUESAVE_MID\r\n[CL_PRESET_HUESAVE_MID]\r\nLuminanceFact=64\r\nHueFact=128\r\n"
      "HighestFact=0\r\n";
  QonGDPSetCL set;
  EXPECT_EQ(ReadText(set, example), 0);
  // PRESET_HUESAVE_MID, number 3, is the one section written, and a newly built set gives the same
  // text. The defaults and the written form are therefore pinned together: changing a default
  // changes this text.
  EXPECT_EQ(WriteText(set), example);
  EXPECT_EQ(WriteText(QonGDPSetCL()), example);

  // The key has to be spelled Method: METHOD=NONE counts as missing and falls back to method 3
  // with the mandatory error. The value is matched without regard to case, so none selects method
  // 0. An unknown value such as HUESAVE is treated like a missing one.
  struct Case {
    const char* text;
    int method;
    int16_t result;
  } cases[] = {
      {"[CL_METHOD]\nMETHOD=NONE\n", 3, QON_DP_ERR_MANDATORY},
      {"[CL_METHOD]\nMethod=none\n", 0, 0},
      {"[CL_METHOD]\nMethod=HUESAVE\n", 3, QON_DP_ERR_MANDATORY},
      {"", 3, QON_DP_ERR_MANDATORY},
  };
  for (const Case& c : cases) {
    QonGDPSetCL s;
    // Starts from method 1, so that a 3 afterwards must have been set by the reader and is not
    // left from construction.
    s.SetMethod(1);
    EXPECT_EQ(ReadText(s, c.text), c.result) << c.text;
    EXPECT_EQ(s.method, c.method) << c.text;
    EXPECT_TRUE(s.GetAt(3)->valid);
  }

  QonGDPSetCL levels;
  ReadText(levels, "[CL_METHOD]\nMethod=NONE\n[CL_NONE]\nLuminanceFact=256\nHueFact=300\nHighestFact=-1\n");
  const QonGDPCL* p = levels.GetAt(0);
  // 256 is accepted. Values out of range fall back instead of being clamped: 300 becomes 128 and
  // not 256, and -1 becomes 0.
  EXPECT_EQ(p->LuminanceFact, 256);
  EXPECT_EQ(p->HueFact, 128);
  EXPECT_EQ(p->HighestFact, 0);
  // Method 0 still hands the levels, with mode 0.
  QonBRawReadParam block;
  ASSERT_EQ(levels.SetToRawReadParam(&block, nullptr), 0);
  int32_t x1 = 0, x2 = 0, x3 = -1;
  EXPECT_EQ(block.GetCLParam(&x1, &x2, &x3), 0);
  EXPECT_EQ(x1, 256);
  EXPECT_EQ(x2, 128);
  EXPECT_EQ(x3, 0);
  levels.SetMethod(3);
  ASSERT_EQ(levels.SetToRawReadParam(&block, nullptr), 0);
  // Method 3 hands mode 2 with its own preset, so the luminance level goes from the 256 left in
  // the block to the default 64.
  EXPECT_EQ(block.GetCLParam(&x1, &x2, &x3), 2);
  EXPECT_EQ(x1, 64);
  levels.method = static_cast<QonGDPSetCL::MethodType>(5);
  EXPECT_EQ(levels.SetToRawReadParam(&block, nullptr), -1);
}

TEST(QonGDPSetCL, ApplyEditedLevelsMovesToSet) {
  QonGDPSetCL one;
  // A set that has nothing but its defaults refuses the edit and stays on method 3.
  EXPECT_EQ(one.ApplyEditedLevels(10, 20), -1);
  EXPECT_EQ(one.method, 3);

  QonGDPSetCL set;
  QonGDPCL item;
  item.valid = 1;
  item.LuminanceFact = 30;
  item.HueFact = 40;
  item.HighestFact = 5;
  for (int i = 0; i < 5; ++i) set.SetAt(i, &item);
  // The copy is made before the edit and shares the presets with the set. Its hue level must still
  // be 40 afterwards, which shows that the edit separated the two first.
  const QonGDPSetCL shared(set);
  // 300 is out of range, so the luminance level keeps 30, while 100 is stored as the hue level.
  // The call reports 0 all the same, and HighestFact, which it does not take, stays at 5.
  ASSERT_EQ(set.ApplyEditedLevels(300, 100), 0);
  EXPECT_EQ(set.method, 1);
  EXPECT_EQ(set.GetAt(1)->LuminanceFact, 30);
  EXPECT_EQ(set.GetAt(1)->HueFact, 100);
  EXPECT_EQ(set.GetAt(1)->HighestFact, 5);
  EXPECT_EQ(shared.GetAt(1)->HueFact, 40);  // the shared array was not written
}

TEST(QonGDPSetRotAffine, AnglesClampAndHandOverSkipsTheDefaultAngle) {
  // Two kinds of fallback meet here. RotateAng and the affine factor go to 0 when out of range
  // (1.0 lies beyond a quarter of pi, about 0.785), with the limit itself accepted. The shift
  // angles are clamped instead: 0.1 rises to 20 degrees and 3.0 drops to 125, while missing or
  // unreadable text gives 47.
  struct Case {
    const char* keys;
    double rotate, vertical, shift, shiftDef;
  } cases[] = {
      {"ShiftAng=0.1\nShiftAngDef=3.0\n", 0.0, 0.0, QON_DP_DEG20, QON_DP_DEG125},
      {"RotateAng=1.0\nVirticalAffineFactor=-1\nShiftAngDef=x\n", 0.0, -1.0, QON_DP_DEG47, QON_DP_DEG47},
      {"RotateAng=-0.7853981633974483\nVirticalAffineFactor=1.5\nShiftAng=1.5\n", -0.7853981633974483, 0.0, 1.5,
       QON_DP_DEG47},
  };
  for (const Case& c : cases) {
    QonGDPSetRotAffine set;
    EXPECT_EQ(ReadText(set, std::string("[ROTAFFINE_METHOD]\nMETHOD=MANUAL\n[ROTAFFINE_MANUAL]\n") + c.keys), 0);
    const QonGDPRotAffine* p = set.GetAt(1);
    ASSERT_TRUE(p->valid);
    EXPECT_EQ(p->RotateAng, c.rotate) << c.keys;
    EXPECT_EQ(p->VirticalAffineFactor, c.vertical) << c.keys;
    EXPECT_EQ(p->ShiftAng, c.shift) << c.keys;
    EXPECT_EQ(p->ShiftAngDef, c.shiftDef) << c.keys;
  }

  QonGDPRotAffine item;
  // 0.8 is just above a quarter of pi, so the whole call is refused.
  EXPECT_EQ(item.SetValues(0.8, 0.0, 0.0, 1.0, 1.0), -1);
  EXPECT_EQ(item.SetValues(0.5, 0.25, -0.5, 1.0, 1.2), 0);
  // NaN cannot be clamped, so it is refused and the angle stays 1.0. A plain number that is too
  // small, like the 0.0 below, is raised to 20 degrees and counts as success.
  EXPECT_EQ(item.SetShiftAng(NAN), -1);
  EXPECT_EQ(item.ShiftAng, 1.0);
  EXPECT_EQ(item.SetShiftAngDef(0.0), 0);
  EXPECT_EQ(item.ShiftAngDef, QON_DP_DEG20);
  item.valid = 1;
  QonGDPSetRotAffine set;
  set.SetAt(1, &item);
  set.SetMethod(1);
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(block.GetRotAffineParam(&a, &b, &c, &d), 1);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 0.25);
  EXPECT_EQ(c, -0.5);
  EXPECT_EQ(d, 1.0);  // ShiftAng; ShiftAngDef is never handed
  set.SetMethod(0);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.GetRotAffineParam(&a, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(a, 0.5);
  // Taken while the method is still 0: the MANUAL section is written because its preset is valid,
  // not because it is selected. The text must be made before the method gets an unknown number.
  const std::string text = WriteText(set);
  set.method = static_cast<QonGDPSetRotAffine::MethodType>(2);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);

  // ShiftAngDef appears as 0.349065850398866, which is 20 degrees in radians with 15 digits, the
  // clamped value from SetShiftAngDef(0.0).
  EXPECT_NE(text.find("[ROTAFFINE_MANUAL]\r\nRotateAng=0.5\r\nVirticalAffineFactor=0.25\r\n"
                      "HorizontalAffineFactor=-0.5\r\nShiftAng=1\r\nShiftAngDef=0.349065850398866\r\n"),
            std::string::npos);
}
