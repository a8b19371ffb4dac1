// Shading and red/blue groups: readers' fallbacks and point lists, the
// written lists against Python's formatting, and the hand-over to the raw
// read with and without a camera record.
#include "QonG/QonGDPShad.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Reads one [SHAD_SET] section into preset 3 and returns a copy, since the set itself ends with
// the call. The preset holds start before the read, so a caller can see which of its values
// survive; without start the defaults are in place. The section makes the preset valid even when
// keys is empty.
QonGDPShad ReadShad(const std::string& keys, QonGDPShad start = QonGDPShad()) {
  QonGDPSetShad set;
  set.SetAt(3, &start);
  ReadText(set, "[SHAD_METHOD]\nMETHOD=SET\n[SHAD_SET]\n" + keys);
  EXPECT_TRUE(set.GetAt(3)->valid);
  return *set.GetAt(3);
}

}  // namespace

TEST(QonGDPSetShad, NumbersFallBackAndAnglesAreClamped) {
  // ShadFactor, ShadCos4 and ShadFactorAng return to 1, 1 and 0 when out of range, as 2.5, 1.5 and
  // 2.1 show, while 2.0, 0 and -0.5 are accepted. The two angles are clamped to 5 and 125 degrees
  // in radians, so 0.01 rises and 3.0 drops. Text that is no number, and NaN, give 47 degrees
  // instead of a limit.
  struct Case {
    const char* keys;
    double factor, cos4, angle, factorAng, angleDef;
  } cases[] = {
      {"", 1.0, 1.0, QON_DP_DEG47, 0.0, QON_DP_DEG47},
      {"ShadFactor=2.0\nShadCos4=0\nShadAng=0.01\nShadFactorAng=-0.5\nShadAngDef=3.0\n", 2.0, 0.0, QON_DP_DEG5,
       -0.5, QON_DP_DEG125},
      {"ShadFactor=2.5\nShadCos4=1.5\nShadAng=3.0\nShadFactorAng=2.1\nShadAngDef=abc\n", 1.0, 1.0, QON_DP_DEG125,
       0.0, QON_DP_DEG47},
      {"ShadAng=nan\nShadAngDef=1.0\nShadFactorAng=2\n", 1.0, 1.0, QON_DP_DEG47, 2.0, 1.0},
  };
  for (const Case& c : cases) {
    const QonGDPShad p = ReadShad(c.keys);
    EXPECT_EQ(p.ShadFactor, c.factor) << c.keys;
    EXPECT_EQ(p.ShadCos4, c.cos4) << c.keys;
    EXPECT_EQ(p.ShadAng, c.angle) << c.keys;
    EXPECT_EQ(p.ShadFactorAng, c.factorAng) << c.keys;
    EXPECT_EQ(p.ShadAngDef, c.angleDef) << c.keys;
  }
  // Without any text: method 0, -25002, preset 0 at its defaults and valid.
  QonGDPSetShad set;
  EXPECT_EQ(ReadText(set, ""), QON_DP_ERR_MANDATORY);
  EXPECT_EQ(set.method, 0);
  EXPECT_TRUE(set.GetAt(0)->valid);
  EXPECT_FALSE(set.GetAt(3)->valid);
}

TEST(QonGDPSetShad, PointListsMustMatchTheirBoundedCount) {
  QonGDPShad start;
  const QonZSplineCurve old = Curve({{0, 1}, {1, 0.5}});
  // All three curves are present before the read, so a refused list shows as the old two points
  // and not as an empty curve.
  ASSERT_EQ(start.SetValues(1.0, 1.0, &old, &old, &old, QON_DP_DEG47, 0.0, QON_DP_DEG47), 0);
  // A list needs exactly twice as many numbers as the count says: 3 points take 6 numbers, so 5 or
  // 7 are refused. Doubling 1073741824 gives 2147483648, one more than int32_t can hold, so the
  // count has to be bounded before it is doubled. Zero, negative and missing counts also keep the
  // old curve.
  struct Case {
    const char* keys;
    int32_t count;  // green points after the read; 2 = the old curve kept
  } cases[] = {
      {"CNVPOLYNUM_G=3\nCNVPOLY_G=0,1,0.5,0.8,1\n", 2},
      {"CNVPOLYNUM_G=3\nCNVPOLY_G=0,1,0.5,0.8,1,0.4,7\n", 2},
      {"CNVPOLYNUM_G=0\nCNVPOLY_G=\n", 2},
      {"CNVPOLYNUM_G=-1\nCNVPOLY_G=0,1\n", 2},
      {"CNVPOLYNUM_G=-2147483648\nCNVPOLY_G=0,1\n", 2},
      {"CNVPOLYNUM_G=1073741824\nCNVPOLY_G=0,1\n", 2},
      {"CNVPOLYNUM_G=2147483647\nCNVPOLY_G=0,1\n", 2},
      {"CNVPOLYNUM_G=65537\nCNVPOLY_G=0,1\n", 2},
      {"CNVPOLY_G=0,1,1,1\n", 2},
      {"CNVPOLYNUM_G=3\nCNVPOLY_G=1,0.4,0,1,0.5,0.8\n", 3},
  };
  for (const Case& c : cases) {
    const QonGDPShad p = ReadShad(c.keys, start);
    ASSERT_EQ(p.curves[1].GetCount(), c.count) << c.keys;
    // Index 0 is the curve of the _B keys and index 1 that of the _G keys. Just the _G keys are
    // given here, so the other curve must come through unchanged.
    EXPECT_TRUE(p.curves[0].IsEqual(old)) << c.keys;
    if (c.count == 3) {
      // Given out of order, kept sorted by x.
      EXPECT_EQ(p.curves[1].GetPoints()[0].x, 0.0);
      // The point (1, 0.4) came first in the text and ends up last.
      EXPECT_EQ(p.curves[1].GetPoints()[2].y, 0.4);
    }
  }
}

TEST(QonGDPSetShad, WrittenListsMatchPythonFormatting) {
  // The values need more digits than are written, or an exponent: 1e-20 tests the exponent form,
  // 0.30000000000000004 shortens to 0.3, and 0.9999999999999999 rounds up to 1 with 15 digits.
  const QonZSplineCurve blue = Curve({{1e-20, 123456789.123456789}, {0.1, 1.0 / 3},
                                      {0.30000000000000004, 2.0 / 3}, {1.0, 0.9999999999999999}});
  QonGDPShad item;
  // The second and third curves are null and stay empty, which the check for CNVPOLYNUM_G further
  // down relies on.
  ASSERT_EQ(item.SetValues(1.5, 0.25, &blue, nullptr, nullptr, 0.5, -0.25, 0.7), 0);
  item.valid = 1;
  QonGDPSetShad set;
  set.SetAt(3, &item);
  set.SetMethod(3);
  const std::string text = WriteText(set);
  // The leading line break ties the key to the start of a line.
  const std::string key = "\r\nCNVPOLY_B=";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  // The search for the end starts at + 2 to step over the line break that the key itself begins
  // with. Without that it would find at again, and the length would wrap round to a huge unsigned
  // number.
  const std::string written = text.substr(at + key.size(), text.find("\r\n", at + 2) - at - key.size());

  std::ostringstream script;
  script << "v = [";
  for (int i = 0; i < blue.GetCount(); ++i) {
    char buf[2][64];
    // %a writes the double exactly, so Python formats the same bits as the writer did and any
    // difference comes from the formatting alone.
    snprintf(buf[0], sizeof buf[0], "%a", blue.GetPoints()[i].x);
    snprintf(buf[1], sizeof buf[1], "%a", blue.GetPoints()[i].y);
    script << (i ? "," : "") << "float.fromhex('" << buf[0] << "'),float.fromhex('" << buf[1] << "')";
  }
  script << "]\nprint(','.join('%.15g' % x for x in v))\n";
  qon_test::TempFolder tmp;
  bool ok = false;
  std::string expected = qon_test::RunPython(tmp, script.str(), &ok);
  if (!ok) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  EXPECT_EQ(written, expected);
  EXPECT_NE(text.find("[SHAD_SET]\r\nShadFactor=1.5\r\nShadCos4=0.25\r\nCNVPOLYNUM_B=4\r\nCNVPOLY_B="),
            std::string::npos);
  EXPECT_NE(text.find("\r\nShadAng=0.5\r\nShadFactorAng=-0.25\r\nShadAngDef=0.7\r\n"), std::string::npos);
  EXPECT_EQ(text.find("CNVPOLYNUM_G"), std::string::npos);
  // Method first, then NONE, MANUAL, CAMERA, SET in that order.
  EXPECT_EQ(text.find("[SHAD_METHOD]\r\nMETHOD=SET\r\n[SHAD_NONE]\r\n"), 0u);

  QonGDPSetShad back;
  // The text is compared and not the curve, because 15 digits do not keep each bit. After the
  // first writing 0.30000000000000004 has become 0.3, which then reads and writes without further
  // change.
  EXPECT_EQ(ReadText(back, text), 0);
  EXPECT_EQ(back.GetAt(3)->curves[0].GetCount(), 4);
  EXPECT_EQ(WriteText(back), text);
}

TEST(QonGDPSetShad, HandOverByMethodAndCameraRecord) {
  const QonZSplineCurve curve = Curve({{0, 1}, {1, 0.6}});
  QonGDPShad item;
  // The arguments are ShadFactor, ShadCos4, the three curves, ShadAng, ShadFactorAng and
  // ShadAngDef. All five numbers differ, so the table below shows which field each mode takes.
  ASSERT_EQ(item.SetValues(1.25, 0.5, &curve, &curve, &curve, 1.0, 0.75, 1.1), 0);
  item.valid = 1;
  QonGDPSetShad set;
  for (int i = 0; i < 13; ++i) set.SetAt(i, &item);
  QonERawInfo info;

  // Without a record the cos^4 methods hand nothing and leave the block.
  for (int m : {2, 4}) {
    set.SetMethod(m);
    QonBRawReadParam block;
    const double strength = 0.3;
    const QonBRawReadPointList list{curve.GetCount(), curve.GetPoints()};
    // Fills the block with a strength that no preset has. Comparing the whole block afterwards
    // then also catches a hand-over that reset it before giving up.
    block.SetShadParam(2, &strength, &list, &list, &list, nullptr);
    const QonBRawReadParam before = block;
    EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1) << m;
    EXPECT_TRUE(block == before) << m;
  }
  // Methods 1, 3 and 12 give mode 2 with ShadFactor 1.25 and the curves, with or without a record.
  // The two methods that need a record hand no points: 2 gives mode 3 with ShadCos4 0.5, and 4
  // gives mode 4 with ShadFactorAng 0.75 and ShadAng 1.0 as the extra value. Method 0 ignores the
  // preset's 1.25 and reads back as 1.0.
  struct Case {
    int method;
    const QonERawInfo* info;
    int32_t mode;
    double strength, extra;
    int32_t points;
  } cases[] = {
      {0, nullptr, 0, 1.0, 0.0, 0},   {1, nullptr, 2, 1.25, 0.0, 2},  {3, &info, 2, 1.25, 0.0, 2},
      {12, nullptr, 2, 1.25, 0.0, 2}, {2, &info, 3, 0.5, 0.0, 0},     {4, &info, 4, 0.75, 1.0, 0},
  };
  for (const Case& c : cases) {
    set.SetMethod(c.method);
    QonBRawReadParam block;
    ASSERT_EQ(set.SetToRawReadParam(&block, c.info), 0) << c.method;
    // Starts from -1, which no case expects, so an output that was not written shows up.
    double strength = -1, extra = -1;
    QonZSplineCurve b, g, r;
    EXPECT_EQ(block.GetShadParam(&strength, &b, &g, &r, &extra), c.mode) << c.method;
    EXPECT_EQ(strength, c.strength) << c.method;
    EXPECT_EQ(extra, c.extra) << c.method;
    EXPECT_EQ(r.GetCount(), c.points) << c.method;
  }
  set.method = static_cast<QonGDPSetShad::MethodType>(13);
  QonBRawReadParam block;
  // The record is passed, so the refusal comes from method 13, the first number after the presets
  // 0 to 12, and not from a missing record.
  EXPECT_EQ(set.SetToRawReadParam(&block, &info), -1);
}

TEST(QonGDPSetShad, FindFirstValidPresetWalksOutwardFromMid) {
  QonGDPSetShad shad;
  int32_t out = -5;
  EXPECT_EQ(shad.FindFirstValidPreset(&out), -1);
  // A failed search leaves the output as it was, so a caller can keep a starting value there.
  EXPECT_EQ(out, -5);
  QonGDPShad valid;
  valid.valid = 1;
  shad.SetAt(6, &valid);
  shad.SetAt(11, &valid);
  EXPECT_EQ(shad.FindFirstValidPreset(&out), 0);
  // Both 6 and 11 are valid and the higher number wins, so the search does not simply go upwards
  // from the lowest preset.
  EXPECT_EQ(out, 11);

  QonGDPSetRB rb;
  QonGDPRB v;
  v.valid = 1;
  rb.SetAt(5, &v);
  rb.SetAt(10, &v);
  EXPECT_EQ(rb.FindFirstValidPreset(&out), 0);
  // With preset 8 in the middle, 10 is two steps away and 5 is three, so 10 is found first. The
  // variable still held 11 from the search before, so 10 is a newly written result.
  EXPECT_EQ(out, 10);
}

TEST(QonGDPSetRB, ReaderFallbacksAndSetValuesParts) {
  QonGDPSetRB set;
  ReadText(set,
           "[RB_METHOD]\nMETHOD=LINEAR\n[RB_LINEAR]\nRBFactor_R=1.0\nRBFactor_B=1.5\nRBFactorMan_R=-1.0\n"
           "RBFactorMan_B=-1.5\nRBCNVPOLYNUM_R=2\nRBCNVPOLY_R=1,0.01,0,0\nRBCNVPOLYNUM_B=2\nRBCNVPOLY_B=0,0\n");
  EXPECT_EQ(set.method, 3);
  const QonGDPRB* p = set.GetAt(3);
  // Factor 1.0 and offset -1.0 are accepted. Factor 1.5 and offset -1.5 are out of range and give
  // 1.0 and 0.0, each without affecting its neighbour.
  EXPECT_EQ(p->RBFactor_R, 1.0);
  EXPECT_EQ(p->RBFactor_B, 1.0);
  EXPECT_EQ(p->RBFactorMan_R, -1.0);
  EXPECT_EQ(p->RBFactorMan_B, 0.0);
  // The red list holds two points in reverse order and is sorted. The blue list announces two
  // points but has numbers for one, so it is refused and the curve stays empty.
  ASSERT_EQ(p->redCurve.GetCount(), 2);
  EXPECT_EQ(p->redCurve.GetPoints()[1].y, 0.01);
  EXPECT_EQ(p->blueCurve.GetCount(), 0);
  EXPECT_TRUE(set.GetAt(0)->valid);

  QonGDPRB item;
  const QonZSplineCurve c = Curve({{0, 0}, {1, 0.02}});
  // Red factor 1.5 is refused and no curve makes up for it, so the call gives -1, yet the offsets
  // of 0.5 are stored. A caller must not take -1 to mean that the item is unchanged.
  EXPECT_EQ(item.SetValues(1.5, 0.5, nullptr, nullptr, 0.5, 0.5), -1);
  EXPECT_EQ(item.RBFactor_R, 1.0);
  EXPECT_EQ(item.RBFactorMan_R, 0.5);  // the parts act on their own
  // A refused offset is reported even though the curve in the same call was stored.
  EXPECT_EQ(item.SetValues(1.5, 0.5, &c, nullptr, 2.0, 0.0), -1);
  EXPECT_TRUE(item.redCurve.IsEqual(c));
  // 2.0 was refused, so this is still the 0.5 stored by the first call.
  EXPECT_EQ(item.RBFactorMan_R, 0.5);
  EXPECT_EQ(item.SetValues(0.0, 0.5, nullptr, nullptr, 0.0, 0.0), 0);
  EXPECT_EQ(item.RBFactor_B, 0.5);
}

TEST(QonGDPSetRB, CameraHandsThePresetOrTheRecordsCurves) {
  const QonZSplineCurve mid = Curve({{0, 0}, {1, 0.03}});
  const QonZSplineCurve own = Curve({{0, 0}, {1, -0.01}});
  QonGDPRB midItem, cameraItem, linear;
  // The presets 8, 1 and 3 get different factors, so the numbers read from the block name the
  // preset that was used.
  ASSERT_EQ(midItem.SetValues(0.5, 0.25, &mid, &mid, 0.0, 0.0), 0);
  ASSERT_EQ(cameraItem.SetValues(0.75, 0.625, &own, &own, 0.0, 0.0), 0);
  ASSERT_EQ(linear.SetValues(0.5, 1.0, nullptr, nullptr, 0.25, -0.5), 0);
  midItem.valid = cameraItem.valid = linear.valid = 1;
  QonGDPSetRB set;
  set.SetAt(8, &midItem);
  set.SetAt(1, &cameraItem);
  set.SetAt(3, &linear);
  set.SetMethod(1);
  QonERawInfo info;

  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double a = 0, b = 0, pr = 9, pb = 9;
  QonZSplineCurve red, blue;
  EXPECT_EQ(block.GetRBParam(&a, &b, &red, &blue, &pr, &pb), 2);
  // Without a record, method 1 takes the factors and curves of preset 8 and not those of its own
  // slot.
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 0.25);
  EXPECT_TRUE(red.IsEqual(mid));
  EXPECT_TRUE(blue.IsEqual(mid));

  // A second, new block keeps the values of preset 8 out of this check. With a record, the factors
  // come from slot 1 and the mode is 10 instead of 2.
  QonBRawReadParam withRecord;
  ASSERT_EQ(set.SetToRawReadParam(&withRecord, &info), 0);
  EXPECT_EQ(withRecord.GetRBParam(&a, &b, &red, &blue, nullptr, nullptr), 10);
  EXPECT_EQ(a, 0.75);
  EXPECT_EQ(b, 0.625);

  set.SetMethod(3);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  // LINEAR adds the two offsets to its factors and hands no curve; they are told apart by sign,
  // 0.25 for red and -0.5 for blue.
  EXPECT_EQ(block.GetRBParam(&a, &b, nullptr, nullptr, &pr, &pb), 3);
  EXPECT_EQ(pr, 0.25);
  EXPECT_EQ(pb, -0.5);
  set.SetMethod(0);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.GetRBParam(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  set.method = static_cast<QonGDPSetRB::MethodType>(12);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
}
