// Demosaic, dark-level and linearisation groups: readers' fallbacks, the
// hand-over to the raw read and the copy of demosaic values between sets.
#include "QonG/QonGDPDA.h"

#include <gtest/gtest.h>

#include <string>

#include "QonG/tests/QonGIniText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using qon_test::IniFromText;
using qon_test::IniToText;
using qon_test::Curve;
using qon_test::ReadText;
using qon_test::WriteText;

namespace {

}  // namespace

// Each reader reports the missing method section with QON_DP_ERR_MANDATORY but still leaves a
// usable group behind, so the error code alone doesn't mean that the set was left unfilled.
TEST(QonGDPSetDA, EmptyTextGivesEachGroupsDefaultMethodAndPresets) {
  QonGDPSetDA da;
  // Starting from 0 shows that the 6 below is written by the reader and isn't left over from
  // construction.
  da.method = static_cast<QonGDPSetDA::MethodType>(0);
  EXPECT_EQ(ReadText(da, ""), QON_DP_ERR_MANDATORY);
  EXPECT_EQ(da.method, 6);
  const QonGDPDA* p = da.GetAt(6);
  EXPECT_TRUE(p->valid);
  EXPECT_EQ(p->demosaicPrecision, 800);
  EXPECT_EQ(p->rawNRLevel, 0);
  EXPECT_EQ(p->lowpassLevel, 1);
  EXPECT_EQ(p->lpfLevel, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(da.GetAt(i)->valid, i == 6 ? 1 : 0) << i;

  QonGDPSetDC dc;
  EXPECT_EQ(ReadText(dc, ""), QON_DP_ERR_MANDATORY);
  EXPECT_EQ(dc.method, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.GetAt(i)->valid, i == 2 ? 1 : 0) << i;

  // Unlike the two groups above, this one validates both presets, including the one that isn't its
  // method; neither holds a curve.
  QonGDPSetNonLinear nl;
  EXPECT_EQ(ReadText(nl, ""), QON_DP_ERR_MANDATORY);
  EXPECT_EQ(nl.method, 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(nl.GetAt(i)->valid);
    EXPECT_FALSE(nl.GetAt(i)->HasCurves());
  }
}

// The method name is matched without regard to case, and just the first item of a comma list
// counts. An empty first item isn't skipped in favour of the next: ",BAYER" falls back to 6 with
// the mandatory error, exactly as an unknown name does.
TEST(QonGDPSetDA, MethodNamesAndPresetValueFallbacks) {
  struct Case {
    const char* method;
    int expected;
    int16_t result;
  } cases[] = {
      {"morvelin17", 7, 0},
      {"MORVELIN17,MORVELIN20", 7, 0},
      {",BAYER", 6, QON_DP_ERR_MANDATORY},
      {"MORVELIN18", 6, QON_DP_ERR_MANDATORY},
      {"LOWPASS", 3, 0},
  };
  for (const Case& c : cases) {
    QonGDPSetDA set;
    EXPECT_EQ(ReadText(set, std::string("[DA_METHOD]\nMETHOD=") + c.method + "\n"), c.result) << c.method;
    EXPECT_EQ(set.method, c.expected) << c.method;
  }

  // A value outside its range takes its default and isn't clamped: 1000 gives 800, while 999 stays
  // 999. The accepted ranges end at 999, 200, 3 and 256, and lowpass starts at 1, so a 0 there
  // becomes 1. Text that isn't a number and an empty value count as out of range too. The keys
  // fall back one by one, so a bad key doesn't spoil its neighbours.
  struct Keys {
    const char* text;
    int precision, noise, lowpass, lpf;
  } keys[] = {
      {"DemosaicPrecision=1000\nRawNRLevel=201\nLowpassLevel=0\nLPFLevel=257\n", 800, 0, 1, 0},
      {"DemosaicPrecision=999\nRawNRLevel=200\nLowpassLevel=3\nLPFLevel=256\n", 999, 200, 3, 256},
      {"DemosaicPrecision=0\nRawNRLevel=-1\nLowpassLevel=4\nLPFLevel=-1\n", 0, 0, 1, 0},
      {"DemosaicPrecision=abc\nRawNRLevel=\n", 800, 0, 1, 0},
  };
  for (const Keys& k : keys) {
    QonGDPSetDA set;
    ReadText(set, std::string("[DA_METHOD]\nMETHOD=MORVELIN17\n[DA_MORVELIN17]\n") + k.text);
    const QonGDPDA* p = set.GetAt(7);
    ASSERT_TRUE(p->valid) << k.text;
    EXPECT_EQ(p->demosaicPrecision, k.precision) << k.text;
    EXPECT_EQ(p->rawNRLevel, k.noise) << k.text;
    EXPECT_EQ(p->lowpassLevel, k.lowpass) << k.text;
    EXPECT_EQ(p->lpfLevel, k.lpf) << k.text;
    // Preset 5 is neither the method nor named by a section, so it stays invalid.
    EXPECT_FALSE(set.GetAt(5)->valid);
  }
}

TEST(QonGDPSetDA, HandsCodeAndValuesByMethod) {
  // How the expected numbers arise: a is 999 minus the precision and b is three quarters of that,
  // rounded down, so 800 gives 199 and 149, and 0 gives 999 and 749. Method 4 hands over a alone,
  // method 5 adds b and the noise level, and methods 6 and 7 add the LPF level as well; the LPF
  // level 7 in the method 5 row is therefore dropped. Method 3 turns lowpass levels 1, 2 and 3
  // into codes 1, 3 and 5.
  struct Case {
    int method, precision, noise, lowpass, lpf;
    int32_t code, a, b, c, d;
  } cases[] = {
      // Values the block keeps from its defaults are 100, 150, 0, 0.
      {0, 800, 0, 1, 0, 9, 100, 150, 0, 0},
      {1, 800, 0, 1, 0, 10, 100, 150, 0, 0},
      {2, 800, 0, 1, 0, 0, 100, 150, 0, 0},
      {3, 800, 0, 1, 0, 1, 100, 150, 0, 0},
      {3, 800, 0, 2, 0, 3, 100, 150, 0, 0},
      {3, 800, 0, 3, 0, 5, 100, 150, 0, 0},
      {4, 800, 0, 1, 0, 101, 199, 150, 0, 0},
      {5, 800, 30, 1, 7, 201, 199, 149, 30, 0},
      {6, 800, 20, 1, 3, 203, 199, 149, 20, 3},
      {7, 800, 20, 1, 3, 205, 199, 149, 20, 3},
      {7, 999, 0, 1, 0, 205, 0, 0, 0, 0},
      {7, 0, 0, 1, 0, 205, 999, 749, 0, 0},
      {8, 800, 20, 1, 3, 300, 100, 150, 0, 0},
  };
  for (const Case& c : cases) {
    QonGDPSetDA set;
    ASSERT_EQ(set.SetMethod(c.method), 0);
    QonGDPDA item;
    ASSERT_EQ(item.SetValues(c.precision, c.noise, c.lowpass, c.lpf), 0);
    item.valid = 1;
    set.SetAt(c.method, &item);
    QonBRawReadParam block;
    ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
    int32_t a = -1, b = -1, cc = -1, d = -1;
    uint8_t flag = 9;
    EXPECT_EQ(block.GetDAParam(&a, &flag, &b, &cc, &d), c.code) << c.method;
    EXPECT_EQ(a, c.a) << c.method;
    EXPECT_EQ(b, c.b) << c.method;
    EXPECT_EQ(cc, c.c) << c.method;
    EXPECT_EQ(d, c.d) << c.method;
    // The block keeps the flag byte for code 101 only.
    if (c.code == 101) {
      EXPECT_EQ(flag, 1);
    }
  }
  // A method outside the group hands nothing.
  QonGDPSetDA set;
  // The field is assigned directly, bypassing SetMethod, to get a value one past the last method
  // into the set.
  set.method = static_cast<QonGDPSetDA::MethodType>(9);
  QonBRawReadParam block, before;
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
  // Equality with an untouched block shows that the failure comes before anything is written.
  EXPECT_TRUE(block == before);
}

TEST(QonGDPSetDA, WriteReadsBackAndSkipsInvalidPresets) {
  QonGDPSetDA set;
  ReadText(set,
           "[DA_METHOD]\nMETHOD=MORVELIN15\n[DA_MORVELIN15]\nDemosaicPrecision=700\nRawNRLevel=12\n"
           "LowpassLevel=2\nLPFLevel=9\n");
  const std::string text = WriteText(set);
  // The MORVELIN16 section appears with default values although the input never named it, because
  // the reader validates that preset in any case. Lines end in CR LF even though the input used LF
  // alone.
  EXPECT_EQ(text,
            "[DA_METHOD]\r\nMETHOD=MORVELIN15\r\n[DA_MORVELIN15]\r\nDemosaicPrecision=700\r\nRawNRLevel=12\r\n"
            "LowpassLevel=2\r\nLPFLevel=9\r\n[DA_MORVELIN16]\r\nDemosaicPrecision=800\r\nRawNRLevel=0\r\n"
            "LowpassLevel=1\r\nLPFLevel=0\r\n");
  QonGDPSetDA back;
  EXPECT_EQ(ReadText(back, text), 0);
  EXPECT_EQ(WriteText(back), text);
}

TEST(QonGDPSetDA, CopyValuesTakesFlaggedValuesIntoPresetsValidInBoth) {
  // The valid presets overlap in 6 and 7 only, and every value differs between the sets, so the
  // checks can tell a copied value from a kept one.
  QonGDPSetDA source, target;
  QonGDPDA item;
  item.valid = 1;
  ASSERT_EQ(item.SetValues(500, 150, 2, 40), 0);
  item.title = "source";
  for (int i : {5, 6, 7}) source.SetAt(i, &item);
  source.SetMethod(7);
  ASSERT_EQ(item.SetValues(600, 10, 3, 20), 0);
  item.title = "target";
  for (int i : {6, 7, 8}) target.SetAt(i, &item);
  target.SetMethod(8);

  // The second flag selects the noise level. The source's method and the titles of the shared
  // presets come along without a flag of their own.
  ASSERT_EQ(target.CopyValues(&source, false, true, false, false), 0);
  EXPECT_EQ(target.method, 7);
  for (int i : {6, 7}) {
    const QonGDPDA* p = target.GetAt(i);
    EXPECT_EQ(p->rawNRLevel, 150) << i;
    EXPECT_EQ(p->demosaicPrecision, 600) << i;
    EXPECT_EQ(p->lowpassLevel, 3) << i;
    EXPECT_EQ(p->lpfLevel, 20) << i;
    EXPECT_STREQ(p->title.GetString(), "source") << i;
  }
  EXPECT_EQ(target.GetAt(8)->rawNRLevel, 10);  // not valid in the source
  EXPECT_FALSE(target.GetAt(5)->valid);        // not valid here

  // No flag: nothing; a method this set lacks: -1 and no change.
  QonGDPSetDA other;
  other.SetMethod(2);
  // With no flag set the call returns 0 before the method matters, even though method 2 would be
  // refused.
  EXPECT_EQ(target.CopyValues(&other, false, false, false, false), 0);
  EXPECT_EQ(target.CopyValues(&other, true, true, true, true), -1);
  EXPECT_EQ(target.method, 7);
}

// A sub-section validates its preset by being present, without any keys. Preset 2 is valid without
// one, while the selected preset 3 stays invalid, and the hand-over still succeeds because it
// depends on the method alone.
TEST(QonGDPSetDC, ModesAndPresetsFollowTheSubSections) {
  QonGDPSetDC set;
  EXPECT_EQ(ReadText(set, "[ZC_METHOD]\nMETHOD=FIX\n[ZC_AVG]\n"), 0);
  EXPECT_EQ(set.method, 3);
  EXPECT_FALSE(set.GetAt(3)->valid);
  EXPECT_TRUE(set.GetAt(1)->valid);
  EXPECT_TRUE(set.GetAt(2)->valid);
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.dcMode, 1);
  // Indexed by method: the block numbers its modes differently, so method 1 becomes mode 2, method
  // 2 becomes mode 3 and method 3 becomes mode 1.
  const int32_t modes[4] = {0, 2, 3, 1};
  for (int m = 0; m < 4; ++m) {
    set.SetMethod(m);
    ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
    EXPECT_EQ(block.dcMode, modes[m]) << m;
  }
  // The loop ended on method 3, which is why FIX is written again.
  EXPECT_EQ(WriteText(set), "[ZC_METHOD]\r\nMETHOD=FIX\r\n[ZC_AVG]\r\n[ZC_FIXAVG]\r\n");
}

TEST(QonGDPSetNonLinear, PointListsAndHandOver) {
  QonGDPSetNonLinear set;
  // The points are a flat list of x,y pairs and RNum counts pairs, so 2 needs four numbers. R is
  // curve 2 and G is curve 1.
  ASSERT_EQ(ReadText(set, "[NL_METHOD]\nMETHOD=SET\n[NL_SET]\nRNum=2\nRPoints=65535,60000,0,0\n"), 0);
  const QonGDPNonLinear* p = set.GetAt(1);
  ASSERT_EQ(p->curves.curves[2].GetCount(), 2);
  EXPECT_EQ(p->curves.curves[2].GetPoints()[0].x, 0.0);  // sorted by x
  EXPECT_EQ(p->curves.curves[2].GetPoints()[1].y, 60000.0);
  EXPECT_EQ(p->curves.curves[0].GetCount(), 0);
  EXPECT_EQ(p->curves.curves[1].GetCount(), 0);
  EXPECT_EQ(WriteText(set),
            "[NL_METHOD]\r\nMETHOD=SET\r\n[NL_NONE]\r\n[NL_SET]\r\nRNum=2\r\nRPoints=0,0,65535,60000\r\n");

  // A list that does not match its count empties that channel; with every
  // channel empty the preset keeps its curves.
  QonZIniFileIO ini;
  // Three points need six numbers and the list has four, so R is rejected. The same set is read
  // again on purpose, to see whether its earlier curves survive.
  ASSERT_TRUE(IniFromText(&ini, "[NL_METHOD]\nMETHOD=SET\n[NL_SET]\nRNum=3\nRPoints=0,0,1,1\n"));
  set.ReadIni(&ini);
  EXPECT_EQ(set.GetAt(1)->curves.curves[2].GetCount(), 2);
  // Here G is good, so the new curves replace the old ones as a whole and the rejected R ends up
  // empty instead of keeping its two points.
  ASSERT_TRUE(IniFromText(&ini, "[NL_METHOD]\nMETHOD=SET\n[NL_SET]\nRNum=3\nRPoints=0,0,1,1\nGNum=2\n"
                                "GPoints=0,0,9,9\n"));
  set.ReadIni(&ini);
  EXPECT_EQ(set.GetAt(1)->curves.curves[2].GetCount(), 0);
  EXPECT_EQ(set.GetAt(1)->curves.curves[1].GetCount(), 2);

  // The block takes the curves with their ranges and gains.
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_TRUE(block.GetNLParam().curves[1].IsEqual(set.GetAt(1)->curves.curves[1]));
  EXPECT_EQ(block.GetNLParam().scale, 100.0);
  EXPECT_EQ(block.GetNLParam().range, 65535.0);

  // Method 1 with three empty curves empties the block's curves, as method 0.
  QonGDPNonLinear empty;
  // The method is still 1 from the last read, so this empty preset is the one handed over.
  empty.valid = 1;
  set.SetAt(1, &empty);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_FALSE(block.GetNLParam().HasCurves());
  set.method = static_cast<QonGDPSetNonLinear::MethodType>(2);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
}

TEST(QonGDPSetNonLinear, SetValueTakesARecordWithCurvesOnly) {
  QonGDPNonLinear item;
  QonZSplineCurveSet3 record;
  record.curves[0] = Curve({{1, 1}, {0, 0}});
  record.gains[1] = 2.0;
  ASSERT_EQ(item.SetValue(&record), 0);
  EXPECT_EQ(item.curves.curves[0].GetPoints()[0].x, 1.0);  // not re-sorted
  EXPECT_EQ(item.curves.gains[1], 2.0);
  // A record without curves clears the item's curves, but its gains are ignored: the item keeps
  // 2.0, not 3.0.
  QonZSplineCurveSet3 single;
  single.gains[1] = 3.0;
  ASSERT_EQ(item.SetValue(&single), 0);
  EXPECT_FALSE(item.HasCurves());
  EXPECT_EQ(item.curves.gains[1], 2.0);
  // A curve is put back first, so that the clearing by a null record can be seen.
  item.curves.curves[2] = Curve({{0, 0}, {1, 1}});
  ASSERT_EQ(item.SetValue(nullptr), 0);
  EXPECT_FALSE(item.HasCurves());
}

// Each name of the three tables, written as a group's method, reads back as
// the value the table gives it, and the tables end where their groups'
// method ranges end (a reader given the next value's name falls back).
TEST(QonGDPSetDA, MethodNameTablesReadBackInValueOrder) {
  struct Table {
    const QonZIniEnumName* names;
    int count;
  } tables[] = {{InitDAMethodNames(), 9}, {InitDCMethodNames(), 4}, {InitNLMethodNames(), 2}};
  for (const Table& t : tables) {
    int i = 0;
    // The tables have no stored length: a null name ends them, and an entry's value must equal its
    // position.
    for (; t.names[i].name; ++i) EXPECT_EQ(t.names[i].value, i) << t.names[i].name;
    EXPECT_EQ(i, t.count);
  }
  for (int v = 0; v < 9; ++v) {
    QonGDPSetDA da;
    const std::string text = std::string("[DA_METHOD]\nMETHOD=") + InitDAMethodNames()[v].name + "\n";
    ReadText(da, text);
    EXPECT_EQ(int(da.method), v) << text;
  }
}
