// The exposure-bias, tone and user-tone groups: INI text, hand-over to the
// raw-read block, copying of chosen values and camera presets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/tests/QonGDPIniText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using qon_test::CrLf;
using qon_test::IniFromText;
using qon_test::IniToText;

namespace {

// With known false the code stays in value and only the set flag is cleared. That lets a test tell
// code that checks the flag from code that takes the value as it stands.
QonERawInfo ContrastRecord(int32_t code, bool known = true) {
  QonERawInfo r;
  r.pictureSetting3.set = known ? 1 : 0;
  r.pictureSetting3.value = code;
  return r;
}

// Copies the points in their stored order, so a caller can see whether a curve was sorted on the
// way.
std::vector<QonZVector2> PointsOf(const QonZSplineCurve& c) {
  return std::vector<QonZVector2>(c.GetPoints(), c.GetPoints() + c.GetCount());
}

// Accepts exactly the two points (0,0) and (1,1). A curve with further points on the same diagonal
// does not count as straight.
bool IsStraight(const QonZSplineCurve& c) {
  return c.GetCount() == 2 && c.GetPoints()[0].x == 0 && c.GetPoints()[0].y == 0 && c.GetPoints()[1].x == 1 &&
         c.GetPoints()[1].y == 1;
}

}  // namespace

// --- Brightness ------------------------------------------------------------

TEST(QonGDPSetBrightness, ExampleTextReadsBackAndWritesAgainByteForByte) {
  // The text has to match what the writers produce: keys in their order (RGB, B, G, R for the
  // curves) and no section for a preset that is not valid, here the automatic bias and the manual
  // user tone.
  const std::string text = CrLf({"[DG_METHOD]", "METHOD=RELATIVE_CAMERA", "[DG_RELATIVE_CAMERA]", "BiasEV=0.5",
                                 "BiasEVAdjust=-0.25", "[UTONE_METHOD]", "METHOD=NONE", "[UTONE_NONE]", "BkLevel=0",
                                 "CNVPOLYNUM_RGB=2", "CNVPOLY_RGB=0,0,1,1", "CNVPOLYTYPE_RGB=1", "CNVPOLYNUM_B=2",
                                 "CNVPOLY_B=0,0,1,1", "CNVPOLYTYPE_B=1", "CNVPOLYNUM_G=2", "CNVPOLY_G=0,0,1,1",
                                 "CNVPOLYTYPE_G=1", "CNVPOLYNUM_R=2", "CNVPOLY_R=0,0,1,1", "CNVPOLYTYPE_R=1"});
  QonZIniFileIO in;
  ASSERT_TRUE(IniFromText(&in, text));
  QonGDPSetBrightness b;
  QonGDPSetUserTone u;
  EXPECT_EQ(b.ReadIni(&in), 0);
  EXPECT_EQ(u.ReadIni(&in), 0);
  EXPECT_EQ(b.GetAt(0)->BiasEV, 0.5);
  EXPECT_EQ(b.GetAt(0)->BiasEVAdjust, -0.25);
  EXPECT_EQ(b.GetAt(1)->valid, 0);
  EXPECT_EQ(u.GetAt(1)->valid, 0);

  // Both groups write into one INI object, so the DG sections come first only because the
  // brightness group is written first.
  QonZIniFileIO out;
  ASSERT_EQ(b.WriteIni(&out), 0);
  ASSERT_EQ(u.WriteIni(&out), 0);
  EXPECT_EQ(IniToText(&out), text);
}

TEST(QonGDPSetBrightness, ReaderEdgeCases) {
  // Preset 0 is RELATIVE_CAMERA and preset 1 RELATIVE_CAMERA_AUTO. Preset 0 ends up valid in every
  // row, even without a section of its own, while preset 1 is valid only where its section gives
  // BiasEV. In the "checked together" row the bias 12 exceeds 10, so the adjustment 0.3 is dropped
  // with it and both stay 0.
  struct Case {
    const char* what;
    std::string text;
    int16_t result;
    int32_t method;
    uint8_t valid0, valid1;
    double bias0, adjust0, bias1, adjust1;
  } cases[] = {
      {"no method section: presets still read",
       CrLf({"[DG_RELATIVE_CAMERA]", "BiasEV=1.5", "[DG_RELATIVE_CAMERA_AUTO]", "BiasEV=-0.5", "BiasEVAdjust=0.25"}),
       -25002, 0, 1, 1, 1.5, 0.0, -0.5, 0.25},
      {"method name in lower case",
       CrLf({"[DG_METHOD]", "METHOD=relative_camera_auto", "[DG_RELATIVE_CAMERA]", "BiasEV=0"}), 0, 1, 1, 0, 0.0,
       0.0, 0.0, 0.0},
      {"unknown method name", CrLf({"[DG_METHOD]", "METHOD=ABSOLUTE", "[DG_RELATIVE_CAMERA]", "BiasEV=0.25"}),
       -25002, 0, 1, 0, 0.25, 0.0, 0.0, 0.0},
      {"automatic preset without BiasEV stays unresolved",
       CrLf({"[DG_METHOD]", "METHOD=RELATIVE_CAMERA_AUTO", "[DG_RELATIVE_CAMERA_AUTO]", "BiasEVAdjust=0.5"}), 0, 1,
       0, 0, 0.0, 0.0, 0.0, 0.5},
      {"values checked together",
       CrLf({"[DG_METHOD]", "METHOD=RELATIVE_CAMERA", "[DG_RELATIVE_CAMERA]", "BiasEV=12", "BiasEVAdjust=0.3"}), 0,
       0, 1, 0, 0.0, 0.0, 0.0, 0.0},
      {"bounds included",
       CrLf({"[DG_METHOD]", "METHOD=RELATIVE_CAMERA", "[DG_RELATIVE_CAMERA]", "BiasEV=-10", "BiasEVAdjust=1"}), 0, 0,
       1, 0, -10.0, 1.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    QonZIniFileIO ini;
    ASSERT_TRUE(IniFromText(&ini, c.text)) << c.what;
    QonGDPSetBrightness set;
    EXPECT_EQ(set.ReadIni(&ini), c.result) << c.what;
    EXPECT_EQ(set.GetMethod(), c.method) << c.what;
    const QonGDPBrightness* p0 = set.GetAt(0);
    const QonGDPBrightness* p1 = set.GetAt(1);
    EXPECT_EQ(p0->valid, c.valid0) << c.what;
    EXPECT_EQ(p1->valid, c.valid1) << c.what;
    EXPECT_EQ(p0->BiasEV, c.bias0) << c.what;
    EXPECT_EQ(p0->BiasEVAdjust, c.adjust0) << c.what;
    EXPECT_EQ(p1->BiasEV, c.bias1) << c.what;
    EXPECT_EQ(p1->BiasEVAdjust, c.adjust1) << c.what;
  }
}

TEST(QonGDPSetBrightness, HandsExposureModeThreeWithTheGainOfTheEffectiveBias) {
  QonGDPSetBrightness set;
  // The effective bias is the sum of both values and the gain is two to that power: 1.0 - 0.5 =
  // 0.5 gives the square root of 2. Further down, -2.0 + 0.0 gives 0.25.
  ASSERT_EQ(CheckParamRanges(set.presets.GetAtForWrite(0), 1.0, -0.5), 0);
  QonBRawReadParam block;
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double gain = 0;
  EXPECT_EQ(block.GetBrightnessParam(&gain), 3);
  EXPECT_DOUBLE_EQ(gain, std::sqrt(2.0));

  // Method 1 hands its own preset whether it is resolved or not.
  set.SetMethod(1);
  CheckParamRanges(set.presets.GetAtForWrite(1), -2.0, 0.0);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  block.GetBrightnessParam(&gain);
  EXPECT_DOUBLE_EQ(gain, 0.25);

  // A record without the camera's exposure takes the bias alone (mode 2),
  // so that the build does not fail; one with it keeps mode 3.
  QonERawInfo record;
  EXPECT_EQ(set.SetToRawReadParam(&block, &record), 0);
  EXPECT_EQ(block.GetBrightnessParam(&gain), 2);
  EXPECT_DOUBLE_EQ(gain, 0.25);
  // The same record now carries an exposure with its set flag, which is enough to bring mode 3
  // back.
  record.asShotBrightness.set = 1;
  record.asShotBrightness.value = 1.5;
  EXPECT_EQ(set.SetToRawReadParam(&block, &record), 0);
  EXPECT_EQ(block.GetBrightnessParam(&gain), 3);

  // A method outside the group hands nothing.
  set.method = static_cast<QonGDPSetBrightness::MethodType>(5);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
  block.GetBrightnessParam(&gain);
  EXPECT_DOUBLE_EQ(gain, 0.25);
}

TEST(QonGDPSetBrightness, CheckParamRangesStoresBothOrNothing) {
  struct Case {
    double bias, adjust;
    int16_t result;
  } cases[] = {{10.0, 1.0, 0}, {-10.0, -1.0, 0}, {10.5, 0.0, -1}, {0.0, -1.01, -1}, {NAN, 0.0, -1}};
  for (const Case& c : cases) {
    QonGDPBrightness item;
    // The start values occur in no row, so a refused pair shows as unchanged. They are also exact
    // in binary, which allows the plain comparison.
    item.BiasEV = 0.125;
    item.BiasEVAdjust = 0.5;
    EXPECT_EQ(CheckParamRanges(&item, c.bias, c.adjust), c.result) << c.bias << " " << c.adjust;
    EXPECT_EQ(item.BiasEV, c.result == 0 ? c.bias : 0.125);
    EXPECT_EQ(item.BiasEVAdjust, c.result == 0 ? c.adjust : 0.5);
  }
}

TEST(QonGDPSetBrightness, CopyChosenValuesTakesFlaggedValuesOfTheManualPreset) {
  QonGDPSetBrightness src, dst;
  // Every value differs between source and target, so each later check tells which side it came
  // from.
  CheckParamRanges(src.presets.GetAtForWrite(0), 1.5, 0.25);
  src.presets.GetAtForWrite(1)->valid = 1;
  CheckParamRanges(src.presets.GetAtForWrite(1), 2.0, 0.5);
  src.presets.GetAtForWrite(0)->title = "Src";
  CheckParamRanges(dst.presets.GetAtForWrite(0), -1.0, -0.5);

  EXPECT_EQ(dst.CopyChosenValues(&src, false, false), 0);  // no flag: nothing
  EXPECT_EQ(dst.GetAt(0)->BiasEV, -1.0);

  // Only the bias flag is set: the bias goes from -1.0 to 1.5, the adjustment stays at -0.5, and
  // the title comes along with the method.
  src.SetMethod(1);  // automatic: passes although dst's preset 1 is not valid
  EXPECT_EQ(dst.CopyChosenValues(&src, true, false), 0);
  EXPECT_EQ(dst.GetMethod(), 1);
  EXPECT_EQ(dst.GetAt(0)->BiasEV, 1.5);
  EXPECT_EQ(dst.GetAt(0)->BiasEVAdjust, -0.5);
  EXPECT_STREQ(dst.GetAt(0)->title.GetString(), "Src");
  EXPECT_EQ(dst.GetAt(1)->valid, 0);  // automatic presets take no part
  EXPECT_EQ(dst.GetAt(1)->BiasEV, 0.0);
  EXPECT_EQ(src.GetAt(0)->BiasEV, 1.5);

  // Method 2 lies outside the group, so the call fails even with both flags set.
  src.method = static_cast<QonGDPSetBrightness::MethodType>(2);
  EXPECT_EQ(dst.CopyChosenValues(&src, true, true), -1);
}

TEST(QonGDPSetBrightness, BiasLimitsFollowTheEngineVersion) {
  // The engine version is shared state, so it is put back at the end. The checks in the loop are
  // EXPECT, which do not leave the test, so a mismatch cannot skip the restore.
  int32_t saved = GetEngineVersion();
  struct Case {
    int32_t version;
    double limit;
  } cases[] = {{10, 2.0}, {15, 3.0}, {-1, 3.0}};
  for (const Case& c : cases) {
    // The version has to be set before the construction below, because that is when the limits are
    // taken from it.
    QonZSetEngineVersion(c.version);
    QonGDPSetBrightness set;  // a default construction sets the pair
    double lo = 0, hi = 0;
    GetBiasEVLimits(&lo, &hi);
    EXPECT_EQ(lo, -c.limit) << c.version;
    EXPECT_EQ(hi, c.limit) << c.version;
  }
  QonZSetEngineVersion(saved);
}

TEST(QonGDPSetBrightness, BiasLimitsWrittenFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Each round constructs an item and then reads the pair, so constructions in one thread
      // overlap reads in another. The lower limit must still be the negative of the upper one.
      for (int i = 0; i < 200; ++i) {
        QonGDPBrightness item;
        double lo, hi;
        GetBiasEVLimits(&lo, &hi);
        ASSERT_EQ(lo, -hi);
      }
    });
  // All threads must be joined before the vector goes, since destroying a joinable std::thread
  // ends the program.
  for (auto& t : threads) t.join();
}

// --- Tone ------------------------------------------------------------------

TEST(QonGDPSetTone, ReaderFallbacksAndGroupDefault) {
  QonZIniFileIO ini;
  // Tone values are checked one by one, unlike the bias pair: Contrast=0.1 falls back to 1.0 while
  // center 1.0 and gamma 5 of the same section are kept. Curve names ignore case, and an unknown
  // one gives curve 0.
  ASSERT_TRUE(IniFromText(&ini, CrLf({"[TONE_METHOD]", "METHOD=SET", "[TONE_SET]", "Contrast=0.1",
                                      "ContrastCenter=1.0", "ContrastGamma=5", "BaseCurve=itu_r_bt709",
                                      "[TONE_PRESET_MID]", "Contrast=2.5", "BaseCurve=SOMETHING"})));
  QonGDPSetTone set;
  EXPECT_EQ(set.ReadIni(&ini), 0);
  const QonGDPTone* p = set.GetAt(2);
  EXPECT_EQ(p->valid, 1);
  EXPECT_EQ(p->Contrast, 1.0);
  EXPECT_EQ(p->ContrastCenter, 1.0);
  EXPECT_EQ(p->ContrastGamma, 5.0);
  EXPECT_EQ(p->BaseCurve, 2);
  EXPECT_EQ(set.GetAt(15)->Contrast, 2.5);
  // This section has no ContrastCenter, so 0.461 is the fallback for a missing key.
  EXPECT_EQ(set.GetAt(15)->ContrastCenter, 0.461);
  EXPECT_EQ(set.GetAt(15)->BaseCurve, 0);
  // No "TONE_NONE": preset 0 gets the defaults and is valid.
  EXPECT_EQ(set.GetAt(0)->valid, 1);
  EXPECT_EQ(set.GetAt(0)->Contrast, 1.0);
  EXPECT_EQ(set.GetAt(1)->valid, 0);

  QonBRawReadParam block;
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  // Base curve 2 is handed over as tone curve mode 3; the two numberings differ.
  EXPECT_EQ(block.GetToneCurveParam(nullptr, nullptr), 3);

  // Written again, the set reads back the same.
  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  std::string once = IniToText(&out);
  EXPECT_NE(once.find("[TONE_SET]\r\nContrast=1\r\nContrastCenter=1\r\nContrastGamma=5\r\nBaseCurve=ITU_R_BT709\r\n"),
            std::string::npos);
  QonGDPSetTone again;
  again.ReadIni(&out);
  QonZIniFileIO out2;
  again.WriteIni(&out2);
  // Comparing the two written texts covers every key the writer puts out without listing the
  // fields.
  EXPECT_EQ(IniToText(&out2), once);
}

TEST(QonGDPSetTone, HandOverPicksThePresetByMethodAndCameraCode) {
  QonGDPSetTone set;
  for (int32_t i = 0; i < QonGDPSetTone::kCount; ++i) {
    QonGDPTone* p = set.presets.GetAtForWrite(i);
    p->valid = 1;
    // Each preset gets its own contrast, center and gamma, so the values in the block tell which
    // preset was used. Preset 7, for example, has about 0.9, 0.07 and 1.7 with curve 7 % 3 = 1.
    ASSERT_EQ(p->SetValues(0.2 + 0.1 * i, 0.01 * i, 1.0 + 0.1 * i, i % 3), 0);
  }
  QonERawInfo code4 = ContrastRecord(4), code9 = ContrastRecord(9), unknown = ContrastRecord(1, false);
  // Method 1 picks the preset from the camera code: code 4 gives preset 7 and code 1 preset 4,
  // both three above the code. Code 9 and a null record give preset 15. Other methods ignore the
  // record and use the preset of their own number.
  struct Case {
    const char* what;
    int32_t method;
    const QonERawInfo* info;
    int32_t preset;
  } cases[] = {
      {"camera code 4", 1, &code4, 7},   {"camera code 9", 1, &code9, 15}, {"no record", 1, nullptr, 15},
      {"set", 2, &code4, 2},             {"preset", 18, nullptr, 18},
      // The hand-over takes the code as it stands; the flag is the camera presets' business.
      {"code without its flag", 1, &unknown, 4},
  };
  for (const Case& c : cases) {
    set.SetMethod(c.method);
    QonBRawReadParam block;
    ASSERT_EQ(set.SetToRawReadParam(&block, c.info), 0) << c.what;
    double v[3];
    EXPECT_EQ(block.GetContrastParam(&v[0], &v[1], &v[2], nullptr), 2) << c.what;
    const QonGDPTone* p = set.GetAt(c.preset);
    EXPECT_EQ(v[0], p->Contrast) << c.what;
    EXPECT_EQ(v[1], p->ContrastCenter) << c.what;
    EXPECT_EQ(v[2], p->ContrastGamma) << c.what;
    // Indexed by the preset's BaseCurve; the value is the mode the block reports.
    const int32_t curveModes[3] = {0, 1, 3};
    EXPECT_EQ(block.GetToneCurveParam(nullptr, nullptr), curveModes[p->BaseCurve]) << c.what;
    EXPECT_EQ(block.toneTableMode, QonBRawReadParam().toneTableMode) << c.what;  // only method 0 touches it
  }

  set.SetMethod(0);
  QonBRawReadParam block;
  // Both modes start out nonzero, so the zeros checked below must come from the hand-over of
  // method 0 and not from a fresh block.
  block.SetContrastParam(2, nullptr, nullptr, nullptr, nullptr);
  block.SetToneCurveParam(3, nullptr, nullptr);
  ASSERT_EQ(set.SetToRawReadParam(&block, &code4), 0);
  EXPECT_EQ(block.toneTableMode, 20000);
  EXPECT_EQ(block.GetToneCurveParam(nullptr, nullptr), 0);
  EXPECT_EQ(block.GetContrastParam(nullptr, nullptr, nullptr, nullptr), 0);

  set.method = static_cast<QonGDPSetTone::MethodType>(21);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
}

TEST(QonGDPSetTone, ResolveCameraPresetsMovesCameraMethodsToTheFallback) {
  // Without a known contrast, a camera method moves to preset 15 if that is valid and to method 0
  // if not. Method 2 does not depend on the camera and stays.
  struct Case {
    const char* what;
    bool known;
    bool midValid;
    int32_t method;
    int32_t methodAfter;
  } cases[] = {
      {"unknown, mid valid", false, true, 5, 15}, {"unknown, mid not valid", false, false, 1, 0},
      {"unknown, own method", false, true, 2, 2}, {"known", true, true, 5, 5},
  };
  for (const Case& c : cases) {
    QonGDPSetTone set;
    // All flags start at 1 except perhaps that of preset 15, so any other 0 found later was
    // cleared by ResolveCameraPresets.
    for (int32_t i = 0; i < QonGDPSetTone::kCount; ++i) set.presets.GetAtForWrite(i)->valid = 1;
    set.presets.GetAtForWrite(15)->valid = c.midValid ? 1 : 0;
    set.SetMethod(c.method);
    QonERawInfo info = ContrastRecord(3, c.known);
    EXPECT_EQ(set.ResolveCameraPresets(info), 0);
    EXPECT_EQ(set.GetMethod(), c.methodAfter) << c.what;
    for (int32_t i = 0; i < QonGDPSetTone::kCount; ++i) {
      // Preset 15 keeps the flag it started with. Of the others, the camera presets lose theirs
      // when the contrast is unknown.
      bool expect = i == 15 ? c.midValid : (c.known || !QonGDPSetTone::IsCameraMethod(i));
      EXPECT_EQ(set.GetAt(i)->valid, expect ? 1 : 0) << c.what << " preset " << i;
    }
  }
}

TEST(QonGDPSetTone, CopyChosenValuesLeavesCameraPresetsAndOutsideValues) {
  QonGDPSetTone src, dst;
  for (int32_t i : {0, 2, 4}) {
    src.presets.GetAtForWrite(i)->valid = 1;
    src.presets.GetAtForWrite(i)->SetValues(2.0, 0.25, 3.0, 1);
    dst.presets.GetAtForWrite(i)->valid = 1;
  }
  src.SetMethod(2);
  // The flags stand for contrast, center, gamma and base curve in that order. Contrast and gamma
  // are copied; center stays at 0.461 and the curve at 0, although the source has 0.25 and 1.
  EXPECT_EQ(dst.CopyChosenValues(&src, true, false, true, false), 0);
  EXPECT_EQ(dst.GetMethod(), 2);
  for (int32_t i : {0, 2}) {
    EXPECT_EQ(dst.GetAt(i)->Contrast, 2.0);
    EXPECT_EQ(dst.GetAt(i)->ContrastCenter, 0.461);
    EXPECT_EQ(dst.GetAt(i)->ContrastGamma, 3.0);
    EXPECT_EQ(dst.GetAt(i)->BaseCurve, 0);
  }
  EXPECT_EQ(dst.GetAt(4)->Contrast, 1.0);  // camera-dependent

  // A source value outside the ranges keeps this preset's values.
  src.presets.GetAtForWrite(2)->Contrast = 9.0;
  EXPECT_EQ(dst.CopyChosenValues(&src, true, true, true, true), 0);
  EXPECT_EQ(dst.GetAt(2)->Contrast, 2.0);
  EXPECT_EQ(dst.GetAt(2)->ContrastCenter, 0.461);

  src.SetMethod(12);  // not valid here
  EXPECT_EQ(dst.CopyChosenValues(&src, true, false, false, false), -1);
  // The failed call must leave the method of the last successful copy in place.
  EXPECT_EQ(dst.GetMethod(), 2);
}

// --- User tone -------------------------------------------------------------

TEST(QonGDPSetUserTone, CurveReaderEdgeCases) {
  // Bad counts and lists give the straight line; no buffer follows the count.
  std::string many;
  // Writes two numbers for each of 65537 points, so the list fits its count and only the upper
  // limit can be the reason for the refusal.
  for (int i = 0; i < 2 * 65537; ++i) many += i ? ",0.5" : "0.5";
  // A count of n needs exactly 2n numbers: the short list has five where six are needed, the long
  // one six where four are. The accepted row is given out of order and comes back sorted by x.
  struct Case {
    const char* what;
    std::string num, poly;
    std::vector<QonZVector2> expect;  // empty: the straight line
  } cases[] = {
      {"sorted by x", "3", "1,1,0,0,0.5,0.25", {{0, 0}, {0.5, 0.25}, {1, 1}}},
      {"short list", "3", "0,0,0.5,0.25,1", {}},
      {"long list", "2", "0,0,0.5,0.25,1,1", {}},
      {"count one", "1", "0.5,0.5", {}},
      {"count zero", "0", "", {}},
      {"negative count", "-2", "0,0,1,1", {}},
      {"count beyond 65536", "65537", many, {}},
      {"count of ten digits", "2147483647", "0,0,1,1", {}},
      {"count overflowing", "99999999999", "0,0,1,1", {}},
      {"not a number", "2", "0,nan,1,1", {}},
      {"infinite x", "2", "0,0,inf,1", {}},
  };
  for (const Case& c : cases) {
    QonZIniFileIO ini;
    // Only the green keys are written, so the RGB curve checked at the end of each round shows
    // what missing keys give.
    std::string text = "[UTONE_MANUAL]\r\nCNVPOLYNUM_G=" + c.num + "\r\nCNVPOLY_G=" + c.poly + "\r\n";
    ASSERT_TRUE(IniFromText(&ini, text)) << c.what;
    QonGDPUserTone item;
    EXPECT_EQ(item.ReadIni(&ini, "UTONE_MANUAL"), 0) << c.what;
    EXPECT_EQ(item.valid, 1) << c.what;
    const QonZSplineCurve& g = item.curves[QonGDPUserTone::kG];
    if (c.expect.empty()) {
      EXPECT_TRUE(IsStraight(g)) << c.what;
    } else {
      ASSERT_EQ(g.GetCount(), static_cast<int32_t>(c.expect.size())) << c.what;
      for (size_t i = 0; i < c.expect.size(); ++i) {
        EXPECT_EQ(g.GetPoints()[i].x, c.expect[i].x) << c.what;
        EXPECT_EQ(g.GetPoints()[i].y, c.expect[i].y) << c.what;
      }
    }
    EXPECT_TRUE(IsStraight(item.curves[QonGDPUserTone::kRGB])) << c.what;
  }
}

TEST(QonGDPSetUserTone, TypesAndBlackLevel) {
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, CrLf({"[UTONE_MANUAL]", "BkLevel=101", "CNVPOLYTYPE_B=5", "CNVPOLYTYPE_G=0",
                                      "[UTONE_NONE]", "BkLevel=100", "CNVPOLYTYPE_R=0"})));
  QonGDPUserTone item;
  // Set to 0 beforehand so that a reader storing 1 for the missing CNVPOLYTYPE_RGB key would be
  // noticed.
  item.types[QonGDPUserTone::kRGB] = 0;
  ASSERT_EQ(item.ReadIni(&ini, "UTONE_MANUAL"), 0);
  // The level 101 lies above the limit of 100 and falls back to 0; the 100 in the other section is
  // still accepted.
  EXPECT_EQ(item.BkLevel, 0);
  EXPECT_EQ(item.types[QonGDPUserTone::kB], 1);    // any other number stores 1
  EXPECT_EQ(item.types[QonGDPUserTone::kG], 0);
  EXPECT_EQ(item.types[QonGDPUserTone::kRGB], 0);  // missing key: unchanged
  // The same item is read again on purpose: types without a key in this section keep what the
  // first read left.
  ASSERT_EQ(item.ReadIni(&ini, "UTONE_NONE"), 0);
  EXPECT_EQ(item.BkLevel, 100);
  EXPECT_EQ(item.types[QonGDPUserTone::kG], 0);  // still unchanged
  EXPECT_EQ(item.types[QonGDPUserTone::kR], 0);

  EXPECT_EQ(item.SetBlackLevel(101), -1);
  EXPECT_EQ(item.SetBlackLevel(-1), -1);
  EXPECT_EQ(item.BkLevel, 100);
}

TEST(QonGDPSetUserTone, EmptyCurvesWriteLevelAndTypesOnly) {
  QonGDPSetUserTone set;
  QonZSplineCurve empty;
  QonGDPUserTone* p = set.presets.GetAtForWrite(0);
  // SetValue takes curve and type pairs in the order RGB, B, G, R, hence the types 0, 1, 0, 1 in
  // the text. A curve without points gets neither a count nor a point list.
  ASSERT_EQ(p->SetValue(7, &empty, 0, &empty, 1, &empty, 0, &empty, 1), 0);
  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  EXPECT_EQ(IniToText(&out), CrLf({"[UTONE_METHOD]", "METHOD=NONE", "[UTONE_NONE]", "BkLevel=7",
                                      "CNVPOLYTYPE_RGB=0", "CNVPOLYTYPE_B=1", "CNVPOLYTYPE_G=0", "CNVPOLYTYPE_R=1"}));
}

TEST(QonGDPSetUserTone, HandsCurvesInRedGreenBlueOrder) {
  QonGDPSetUserTone set;
  set.SetMethod(1);
  QonZSplineCurve c[4];
  for (int i = 0; i < 4; ++i) {
    // Unsorted on purpose: the hand-over copies points as they are.
    const QonZVector2 pts[3] = {{1, 1}, {0, 0.1 * i}, {0.5, 0.5}};
    c[i].SetPoints(pts, 3, false);
  }
  QonGDPUserTone* p = set.presets.GetAtForWrite(1);
  p->valid = 1;
  ASSERT_EQ(p->SetValue(42, &c[0], 0, &c[1], 1, &c[2], 0, &c[3], 1), 0);  // RGB, B, G, R
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  int32_t black = 0, t[4] = {};
  QonZSplineCurve out[4];
  // The block gives the curves back as RGB, R, G, B, while SetValue took them as RGB, B, G, R. So
  // out[1] must hold the curve c[3], with y = 0.3 at its second point and type 1.
  EXPECT_EQ(block.GetUserToneParam(&black, &out[0], &t[0], &out[1], &t[1], &out[2], &t[2], &out[3], &t[3]), 1);
  EXPECT_EQ(black, 42);
  const int order[4] = {QonGDPUserTone::kRGB, QonGDPUserTone::kR, QonGDPUserTone::kG, QonGDPUserTone::kB};
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(out[k].GetCount(), 3);
    EXPECT_EQ(out[k].GetPoints()[1].y, 0.1 * order[k]) << k;
    EXPECT_EQ(out[k].GetPoints()[0].x, 1.0) << k;
    EXPECT_EQ(t[k], p->types[order[k]]) << k;
  }

  // Method 0 hands nothing.
  set.SetMethod(0);
  QonBRawReadParam untouched;
  EXPECT_EQ(set.SetToRawReadParam(&untouched, nullptr), 0);
  // Comparing with a freshly built block notices a change in whatever its comparison covers, not
  // just in the user tone.
  EXPECT_TRUE(untouched == QonBRawReadParam());
  set.method = static_cast<QonGDPSetUserTone::MethodType>(2);
  EXPECT_EQ(set.SetToRawReadParam(&untouched, nullptr), -1);
}

TEST(QonGDPSetUserTone, CopyChosenValues) {
  QonGDPSetUserTone src, dst;
  QonZSplineCurve c;
  const QonZVector2 pts[3] = {{1, 1}, {0, 0}, {0.5, 0.75}};
  c.SetPoints(pts, 3, false);
  src.presets.GetAtForWrite(0)->SetValue(30, &c, 0, &c, 0, &c, 0, &c, 0);
  // The null curves leave the target with straight lines. Level 5 and the types 1 differ from the
  // source's 30 and 0, so a copied value can be told from a kept one.
  dst.presets.GetAtForWrite(0)->SetValue(5, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, 1);

  // Levels alone: the black level only.
  EXPECT_EQ(dst.CopyChosenValues(&src, false, true), 0);
  EXPECT_EQ(dst.GetAt(0)->BkLevel, 30);
  EXPECT_TRUE(IsStraight(dst.GetAt(0)->curves[0]));

  // Curves alone: the curves unsorted, the types, and this preset's level.
  dst.presets.GetAtForWrite(0)->BkLevel = 9;
  EXPECT_EQ(dst.CopyChosenValues(&src, true, false), 0);
  EXPECT_EQ(dst.GetAt(0)->BkLevel, 9);
  for (int i = 0; i < 4; ++i) {
    // The first point still has x = 1, as in the source, so the copy did not sort; reading from
    // INI text does.
    EXPECT_EQ(PointsOf(dst.GetAt(0)->curves[i])[0].x, 1.0);
    EXPECT_EQ(dst.GetAt(0)->types[i], 0);
  }
  // A level above 100 stores nothing.
  src.presets.GetAtForWrite(0)->BkLevel = 150;
  src.presets.GetAtForWrite(0)->types[0] = 1;
  EXPECT_EQ(dst.CopyChosenValues(&src, true, true), 0);
  EXPECT_EQ(dst.GetAt(0)->BkLevel, 9);
  EXPECT_EQ(dst.GetAt(0)->types[0], 0);
}
