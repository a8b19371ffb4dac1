// The green-balance and hot-pixel groups and the decimal parse of the
// green-balance fields.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetTmc.h"
#include "QonG/tests/QonGDPIniText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using qon_test::CrLf;
using qon_test::IniFromText;
using qon_test::IniToText;

// Takes two preset groups from INI text to the raw read block and back to text. Reading fills the
// presets and selects a method, writing puts the valid presets out again, and the hand-over passes
// the selected preset to a block whose getter shows what arrived. The groups differ in how they
// treat gaps: a missing green-balance field zeroes the pair and a missing sub-section can leave a
// preset not valid, whereas hot-pixel keys fall back one by one and each preset ends up valid. The
// number parser is tested directly, and the hot-pixel part ends with selective copying between
// sets.
TEST(QonGDPSetTmc, ReaderEdgeCases) {
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, CrLf({"[TMC_METHOD]", "METHOD=camera", "[TMC_DEFAULT]", "FactGrB=1000",
                                      "FactGbR=10", "[TMC_CAMERA]", "FactGrB=20", "[TMC_SET]", "FactGrB=999",
                                      "FactGbR=0"})));
  QonGDPSetTmc set;
  EXPECT_EQ(set.ReadIni(&ini), 0);
  EXPECT_EQ(set.GetMethod(), 2);
  struct Expect {
    uint8_t valid;
    int32_t grb, gbr;
  } expect[4] = {{1, 0, 0},     // no "TMC_NONE": the group default
                 {1, 0, 0},     // 1000 is outside: both 0
                 {1, 0, 0},     // FactGbR missing: both 0
                 {1, 999, 0}};  // bounds included
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set.GetAt(i)->valid, expect[i].valid) << i;
    EXPECT_EQ(set.GetAt(i)->FactGrB, expect[i].grb) << i;
    EXPECT_EQ(set.GetAt(i)->FactGbR, expect[i].gbr) << i;
  }
  // A missing sub-section other than "TMC_NONE" leaves the preset not valid.
  QonZIniFileIO bare;
  ASSERT_TRUE(IniFromText(&bare, CrLf({"[TMC_METHOD]", "METHOD=SET"})));
  QonGDPSetTmc set2;
  EXPECT_EQ(set2.ReadIni(&bare), 0);
  EXPECT_EQ(set2.GetAt(3)->valid, 0);
  EXPECT_EQ(set2.GetAt(0)->valid, 1);

  // Written and read again.
  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  // The name read as "camera" comes back in upper case, and the fallback zeros are written like
  // any other values. TMC_NONE appears although the input had no such section, because preset 0 is
  // valid.
  EXPECT_EQ(IniToText(&out),
            CrLf({"[TMC_METHOD]", "METHOD=CAMERA", "[TMC_NONE]", "FactGrB=0", "FactGbR=0", "[TMC_DEFAULT]",
                  "FactGrB=0", "FactGbR=0", "[TMC_CAMERA]", "FactGrB=0", "FactGbR=0", "[TMC_SET]", "FactGrB=999",
                  "FactGbR=0"}));
}

TEST(QonGDPSetTmc, HandOverByMethod) {
  struct Case {
    // Methods 1, 2 and 3 all arrive as mode 2, kind 4, each with its own pair; method 0 arrives as
    // mode 0, kind 2 with zeros.
    int32_t method;
    int32_t mode, kind, a, b;
  } cases[] = {{2, 2, 4, 120, 80}, {1, 2, 4, 1, 2}, {3, 2, 4, 3, 4}, {0, 0, 2, 0, 0}};
  QonGDPSetTmc set;
  // A different pair in each preset makes a hand-over from the wrong index visible.
  set.presets.GetAtForWrite(1)->SetValues(1, 2);
  set.presets.GetAtForWrite(2)->SetValues(120, 80);
  set.presets.GetAtForWrite(3)->SetValues(3, 4);
  for (const Case& c : cases) {
    set.SetMethod(c.method);
    QonBRawReadParam block;
    EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
    // Starting from -1, which no row expects, proves that the getter fills all three outputs.
    int32_t kind = -1, a = -1, b = -1;
    EXPECT_EQ(block.GetTmcParam(&kind, &a, &b), c.mode) << c.method;
    EXPECT_EQ(kind, c.kind) << c.method;
    EXPECT_EQ(a, c.a) << c.method;
    EXPECT_EQ(b, c.b) << c.method;
  }
}

TEST(QonGDPSetTmc, ParseIntTextIsCheckedAgainstOverflow) {
  struct Case {
    // Leading blanks and a sign are accepted and parsing stops at the first non-digit, so "+7x"
    // gives 7. Values beyond 32 bits are clamped and still return 0. The row of 23 nines would
    // overflow a 64-bit accumulator too, so the clamp has to act while digits are being added.
    const char* text;
    int16_t result;
    int32_t value;
  } cases[] = {
      {"12", 0, 12},           {"  -3", 0, -3},         {"+7x", 0, 7},
      {"abc", -1, 55},         {"", -1, 55},            {"-", -1, 55},
      {"9999999999", 0, INT32_MAX}, {"-9999999999", 0, INT32_MIN}, {"2147483647", 0, INT32_MAX},
      {"99999999999999999999999", 0, INT32_MAX},
  };
  for (const Case& c : cases) {
    // 55 is a marker: rows that return -1 expect it back, which means a failed parse leaves the
    // output alone.
    int32_t v = 55;
    EXPECT_EQ(ParseIntText(c.text, &v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  int32_t v = 0;
  EXPECT_EQ(ParseIntText(nullptr, &v), -1);
}

TEST(QonGDPSetHotPixel, ReaderMakesEveryPresetValid) {
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, CrLf({"[HOTPIXEL_METHOD]", "METHOD=L22", "[HOTPIXEL_L11]", "WhiteTh=1.5",
                                      "BlackTh=0.2", "[HOTPIXEL_L12]", "WhiteTh=0.75", "AllowanceFact=1",
                                      "[HOTPIXEL_L33]", "BlackTh=0.25"})));
  QonGDPSetHotPixel set;
  EXPECT_EQ(set.ReadIni(&ini), 0);
  EXPECT_EQ(set.GetMethod(), 3);
  struct Expect {
    // L11 is preset 1: its WhiteTh of 1.5 is refused, and the BlackTh of 0.2 read with it is
    // dropped too. L12 is preset 2 and lacks BlackTh, which becomes 0 while the other two values
    // are kept.
    double w, b, a;
  } expect[6] = {{1, 0, 0}, {1, 0, 0}, {0.75, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0.25, 0}};
  for (int i = 0; i < 6; ++i) {
    const QonGDPHotPixel* p = set.GetAt(i);
    EXPECT_EQ(p->valid, 1) << i;
    EXPECT_EQ(p->WhiteTh, expect[i].w) << i;
    EXPECT_EQ(p->BlackTh, expect[i].b) << i;
    EXPECT_EQ(p->AllowanceFact, expect[i].a) << i;
  }
  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  std::string text = IniToText(&out);
  EXPECT_NE(text.find("[HOTPIXEL_L12]\r\nWhiteTh=0.75\r\nBlackTh=0\r\nAllowanceFact=1\r\n"), std::string::npos);

  // A method section that names no method: method 0, -25002.
  QonZIniFileIO bad;
  ASSERT_TRUE(IniFromText(&bad, CrLf({"[HOTPIXEL_METHOD]", "METHOD=L99"})));
  QonGDPSetHotPixel set2;
  EXPECT_EQ(set2.ReadIni(&bad), -25002);
  EXPECT_EQ(set2.GetMethod(), 0);
}

TEST(QonGDPSetHotPixel, HandOverAndChosenValues) {
  QonGDPSetHotPixel set;
  set.presets.GetAtForWrite(3)->valid = 1;
  set.presets.GetAtForWrite(3)->SetValues(0.5, 0.125, 0.25);
  set.SetMethod(3);
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double w, b, a;
  EXPECT_EQ(block.GetHotPixelParam(&w, &b, &a), 3);  // L22: the defect stage's level 22
  EXPECT_EQ(w, 0.5);
  EXPECT_EQ(b, 0.125);
  EXPECT_EQ(a, 0.25);
  set.SetMethod(0);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.GetHotPixelParam(&w, &b, &a), 0);
  // Method 0 changes the mode alone; the fractions from the previous hand-over are still there.
  EXPECT_EQ(w, 0.5);  // the block keeps its fractions
  // The group has presets 0..5, so 6 is the first value past its end; it is written straight into
  // the field, bypassing SetMethod.
  set.method = static_cast<QonGDPSetHotPixel::MethodType>(6);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
  // The refused call left the mode at 0, and the getter accepts null for outputs the caller does
  // not want.
  EXPECT_EQ(block.GetHotPixelParam(nullptr, nullptr, nullptr), 0);

  QonGDPSetHotPixel src, dst;
  for (int i : {0, 2, 4}) {
    src.presets.GetAtForWrite(i)->valid = 1;
    src.presets.GetAtForWrite(i)->SetValues(0.5, 0.5, 0.5);
  }
  for (int i : {0, 2}) {
    dst.presets.GetAtForWrite(i)->valid = 1;
    dst.presets.GetAtForWrite(i)->SetValues(0.9, 0.1, 0.0);
  }
  src.SetMethod(2);
  // With just the last flag set, AllowanceFact goes from 0.0 to 0.5 while both thresholds stay.
  // The source's method is taken as well, and preset 4, valid only in the source, is not created
  // here.
  EXPECT_EQ(dst.CopyChosenValues(&src, false, false, true), 0);
  EXPECT_EQ(dst.GetMethod(), 2);
  for (int i : {0, 2}) {
    EXPECT_EQ(dst.GetAt(i)->WhiteTh, 0.9);
    EXPECT_EQ(dst.GetAt(i)->BlackTh, 0.1);
    EXPECT_EQ(dst.GetAt(i)->AllowanceFact, 0.5);
  }
  EXPECT_EQ(dst.GetAt(4)->valid, 0);
  src.SetMethod(4);
  // Preset 4, the source's method, is not valid in the destination, so nothing is copied even with
  // every flag set.
  EXPECT_EQ(dst.CopyChosenValues(&src, true, true, true), -1);
  EXPECT_EQ(dst.GetMethod(), 2);

  QonGDPHotPixel item;
  EXPECT_EQ(item.SetValues(1.0, -0.1, 0.0), -1);
  // Every comparison with NaN is false, so the range check must ask whether a value is inside;
  // asking whether it is outside would let NaN through.
  EXPECT_EQ(item.SetValues(NAN, 0.0, 0.0), -1);
  EXPECT_EQ(item.BlackTh, 0.0);
}
