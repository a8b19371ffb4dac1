// White-balance presets and set: item rules, INI text, hand-over to the raw
// read, camera presets and copying between frames of different cameras.
#include "QonG/QonGDPWB.h"

#include <gtest/gtest.h>

#include <string>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "QonG/tests/QonGIniText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using qon_test::IniFromText;
using qon_test::IniToText;

namespace {

// Follows white-balance presets from INI text and camera records to the multipliers of the raw
// read block. A preset holds either red and blue gains or a colour temperature with an offset,
// told apart by gainsFlag, and each form carries its own adjustments and shift. Temperatures
// become gains through a colour-matrix calibration, so the tests that resolve or copy them need
// such a set as well. The copying test uses two calibrations, so that equal light needs different
// gains on each side. Expected values are often computed with the same calibration calls that the
// set is expected to use.
QonGDPWB Gains(double r, double b, double ar = 1.0, double ab = 1.0, double shift = 0.0) {
  QonGDPWB item;
  EXPECT_EQ(item.SetValues(r, b, ar, ab, shift), 0);
  item.valid = 1;
  return item;
}

// Fills the fields directly, since the gain setters would make it a gains preset. WBR and WBB keep
// their initial 1.0 and say nothing about the light.
QonGDPWB Temperature(double kelvin, double delta) {
  QonGDPWB item;
  item.valid = 1;
  item.gainsFlag = 0;
  item.Kelvin = kelvin;
  item.DeltaBlackBody = delta;
  return item;
}

// An empty camera record is enough to obtain presets that convert between temperature and gains.
QonGDPSetCM BuiltInCM() {
  QonGDPSetCM set;
  QonERawInfo none;
  EXPECT_EQ(set.SetupCameraPresets(&none), 0);
  return set;
}

}  // namespace

TEST(QonGDPWB, NearEqualGainsKeepTheStoredStateAndRangesAreChecked) {
  QonGDPWB item = Gains(1.5, 1.2);
  item.Kelvin = 5000;  // as if derived once
  // The new gain differs by about 1.5e-12, which counts as equal: neither WBR nor the temperature
  // already derived from it is touched.
  ASSERT_EQ(item.SetWB(1.5 * (1 + 1e-12), 1.2), 0);
  EXPECT_EQ(item.Kelvin, 5000);
  EXPECT_EQ(item.WBR, 1.5);
  ASSERT_EQ(item.SetWB(1.6, 1.2), 0);
  // A real change makes the stored temperature stale, and -1.0 marks it as not known.
  EXPECT_EQ(item.Kelvin, -1.0);
  EXPECT_EQ(item.SetWB(10.0, 1.0), -1);
  EXPECT_EQ(item.SetWBAdjust(0.2, 1.0), -1);
  EXPECT_EQ(item.SetOBShift(0.11), -1);
  EXPECT_EQ(item.WBR, 1.6);
  // SetValues stops at the first refusal; what came before stays.
  EXPECT_EQ(item.SetValues(2.0, 2.5, 5.0, 1.0, 0.0), -1);
  EXPECT_EQ(item.WBR, 2.0);
  EXPECT_EQ(item.WBRAdjust, 1.0);
  // A temperature preset copies its adjustments only; a new copy holds 1.0.
  QonGDPWB t = Temperature(6500, 0.01);
  t.SetWBAdjust(2.0, 0.5);
  QonGDPWB copy(t);
  EXPECT_EQ(copy.gainsFlag, 0);
  EXPECT_EQ(copy.Kelvin, 6500);
  EXPECT_EQ(copy.WBR, 1.0);
  EXPECT_EQ(copy.WBRAdjust, 2.0);
}

TEST(QonGDPSetWB, ReadingRules) {
  struct Case {
    const char* what;
    const char* text;
    int16_t result;
    int32_t method;
  } cases[] = {
      {"no method section", "[WB_L_FINE]\nWBR=1.5\nWBB=1.2\n", -25002, 0},
      {"lower case", "[WB_METHOD]\nMETHOD=auto\n", 0, 3},
      {"unknown", "[WB_METHOD]\nMETHOD=SUNNY\n", -25002, 0},
  };
  for (const Case& c : cases) {
    QonZIniFileIO ini;
    ASSERT_TRUE(IniFromText(&ini, c.text));
    QonGDPSetWB set;
    EXPECT_EQ(set.ReadIni(&ini), c.result) << c.what;
    EXPECT_EQ(set.GetMethod(), c.method) << c.what;
    // Preset 0 must be usable as neutral gains whatever the text held, because a failed read
    // leaves method 0 selected.
    const QonGDPWB* none = set.GetAt(0);
    EXPECT_EQ(none->valid, 1);
    EXPECT_EQ(none->WBR, 1.0);
    EXPECT_EQ(none->WBRAdjust, 1.0);
    EXPECT_EQ(none->gainsFlag, 1);
  }

  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini,
                          "[WB_METHOD]\nMETHOD=L_FINE\n"
                          "[WB_L_FINE]\nWBR=1.5\nWBB=1.2\nWBRAdjust=0.2\nWBBAdjust=2\nOBShift=0.05\n"
                          "[WB_L_CLOUDY]\nWBR=1.5\nWBB=1.2\nKelvin=6500\nDeltaBlackBody=0.01\nOBShift=0.2\n"
                          "[WB_L_SHADY]\nWBR=10\nWBB=1\n"
                          "[WB_AUTO]\nKelvin=5000\n"
                          "[WB_SET]\nWBR=2\nWBB=1.1\n"));
  QonGDPSetWB set;
  ASSERT_EQ(set.ReadIni(&ini), 0);
  // The refused 0.2 also discards the valid 2 beside it, whereas OBShift is judged separately and
  // keeps its 0.05.
  const QonGDPWB* fine = set.GetAt(15);
  EXPECT_EQ(fine->valid, 1);
  EXPECT_EQ(fine->WBR, 1.5);
  EXPECT_EQ(fine->WBRAdjust, 1.0);  // both fall back together
  EXPECT_EQ(fine->WBBAdjust, 1.0);
  EXPECT_EQ(fine->OBShift, 0.05);
  const QonGDPWB* cloudy = set.GetAt(16);
  EXPECT_EQ(cloudy->gainsFlag, 0);  // a temperature wins over gains
  EXPECT_EQ(cloudy->Kelvin, 6500);
  EXPECT_EQ(cloudy->DeltaBlackBody, 0.01);
  // 0.2 is out of range for the shift and falls back to 0.0 without affecting the temperature.
  EXPECT_EQ(cloudy->OBShift, 0.0);
  const QonGDPWB* shady = set.GetAt(17);
  EXPECT_EQ(shady->valid, 1);
  // The gain of 10 is refused and no temperature was given, so the preset is valid yet holds
  // neither. CopyFrom answers -1 when it meets this state.
  EXPECT_EQ(shady->gainsFlag, 0);
  EXPECT_EQ(shady->Kelvin, -1.0);
  EXPECT_EQ(set.GetAt(3)->valid, 0);  // automatic, not resolved by gains
  EXPECT_EQ(set.GetAt(2)->valid, 1);
  EXPECT_EQ(set.GetAt(20)->valid, 0);  // missing sub-section

  // Only valid gains presets are written, five keys each, 9 before 8 and
  // 20 before 19.
  QonGDPWB w = Gains(1.25, 1.75, 1.1, 0.9, -0.02);
  set.SetAt(9, &w);
  set.SetAt(8, &w);
  set.SetAt(20, &w);
  set.SetAt(19, &w);
  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  const std::string text = IniToText(&out);
  // Cloudy and shady are valid but are not gains presets, so the writer skips them, and the text
  // never contains a Kelvin key.
  EXPECT_EQ(text.find("WB_L_CLOUDY"), std::string::npos);
  EXPECT_EQ(text.find("WB_L_SHADY"), std::string::npos);
  EXPECT_EQ(text.find("Kelvin"), std::string::npos);
  EXPECT_NE(text.find("[WB_L_FINE]\r\nWBR=1.5\r\nWBB=1.2\r\nWBRAdjust=1\r\nWBBAdjust=1\r\nOBShift=0.05\r\n"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("[WB_C_FLUORESCENT_WHITE]"), text.find("[WB_C_FLUORESCENT_DAYTIMEWHITE]"));
  EXPECT_LT(text.find("[WB_L_FLUORESCENT_WHITE]"), text.find("[WB_L_FLUORESCENT_DAYTIMEWHITE]"));
  EXPECT_NE(text.find("WBRAdjust=1.1\r\nWBBAdjust=0.9\r\nOBShift=-0.02\r\n"), std::string::npos);
  QonZIniFileIO back;
  // Reading the text back shows that what was written is enough to restore the method and the
  // gains.
  ASSERT_TRUE(IniFromText(&back, text));
  QonGDPSetWB again;
  ASSERT_EQ(again.ReadIni(&back), 0);
  EXPECT_EQ(again.GetMethod(), 15);
  EXPECT_EQ(again.GetAt(16)->valid, 0);  // temperatures come from the definitions again
  EXPECT_EQ(again.GetAt(9)->WBB, 1.75);
}

TEST(QonGDPSetWB, HandOverModesAndMultipliers) {
  QonGDPSetWB set;
  for (int i = 1; i < 46; ++i) {
    // Red tells the three outcomes apart: 1.5 x 1.25 = 1.875 for the product, 1.25 for the
    // adjustment alone, and 1.0 when the block takes nothing.
    QonGDPWB p = Gains(1.5, 2.0, 1.25, 0.5, 0.03);
    set.SetAt(i, &p);
  }
  QonGDPWB unresolved = Gains(1.0, 1.0, 1.25, 0.5, 0.0);
  // Method 3 is left out of the table and tested after it, because its preset is not valid and
  // still has to produce multipliers.
  unresolved.valid = 0;
  set.SetAt(3, &unresolved);
  struct Case {
    int32_t method;
    int32_t mode;
    bool products;  // gains x adjustments, else the adjustments alone
  } cases[] = {{0, 0, false},   {1, 3, false},   {2, 2, true},    {4, 11, false},  {5, 13, false}, {6, 15, false},
               {7, 17, false},  {8, 21, false},  {9, 19, false},  {10, 23, false}, {11, 25, false}, {12, 5, false},
               {13, 27, false}, {14, 29, false}, {15, 2, true},   {22, 2, true},   {23, 2, true},   {45, 2, true}};
  for (const Case& c : cases) {
    set.SetMethod(c.method);
    // A new block for each row starts with factors of 1.0, so a multiplier that was not taken
    // cannot be mistaken for one left from the row before.
    QonBRawReadParam block;
    ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0) << c.method;
    EXPECT_EQ(block.wbMode, c.mode) << c.method;
    // The block takes multipliers for modes 2, 3, 5 and 11..25 only.
    const bool taken = c.mode != 0 && c.mode != 27 && c.mode != 29;
    const double r = !taken ? 1.0 : (c.products ? 1.5 * 1.25 : 1.25);
    const double b = !taken ? 1.0 : (c.products ? 2.0 * 0.5 : 0.5);
    EXPECT_DOUBLE_EQ(block.wbFactors[0], r) << c.method;
    EXPECT_DOUBLE_EQ(block.wbFactors[1], b) << c.method;
    // The shift arrives even in modes 27 and 29, which take no multipliers. Method 0 gives 0.0
    // because the loop above starts at preset 1.
    EXPECT_EQ(block.wbFifth, c.method == 0 ? 0.0 : 0.03) << c.method;
  }
  // An unresolved automatic preset develops with its stored gains (1.0)
  // times its adjustments, the gains the automatic scan measures against.
  set.SetMethod(3);
  QonBRawReadParam block;
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.wbMode, 2);
  EXPECT_EQ(block.wbFactors[0], 1.25);
  EXPECT_EQ(block.wbFactors[1], 0.5);
  // A method outside the group leaves the block.
  set.method = static_cast<QonGDPSetWB::MethodType>(46);
  QonBRawReadParam untouched;
  const QonBRawReadParam before = untouched;
  EXPECT_EQ(set.SetToRawReadParam(&untouched, nullptr), -1);
  EXPECT_TRUE(untouched == before);
  // 0.0 is the answer when there is no gain to report; it is not a usable multiplier.
  EXPECT_EQ(set.GetWBR(), 0.0);
}

TEST(QonGDPSetWB, ResolveCameraPresetsFromTheCameraRecord) {
  QonERawInfo info;
  for (int k = 0; k < QonERawInfo::kPresetCount; ++k) {
    // Each entry gets its own red gain, so the value found in a preset reveals which entry it was
    // read from: 1.5 means entry 5.
    info.presetWB[k].redGain = 1.0 + 0.1 * k;
    info.presetWB[k].blueGain = 2.0;
  }
  info.asShotWB2 = {0, 1, 1.9, 1.4, 0, -10};
  QonGDPSetWB set;
  QonGDPWB p = Gains(1, 1, 1.5, 1.5, 0.01);
  p.title = "kept";
  // Only presets that are already valid are refreshed. Preset 5 is left out here and must still be
  // not valid after the call.
  for (int i : {4, 8, 9, 12}) set.SetAt(i, &p);
  set.SetMethod(1);
  // No calibration is passed; none of these presets is a temperature, so the record alone is
  // enough.
  ASSERT_EQ(set.ResolveCameraPresets(&info, nullptr), 0);
  const QonGDPWB* shot = set.GetAt(1);
  EXPECT_EQ(shot->valid, 1);
  EXPECT_EQ(std::string(shot->title.GetString()), "\xe6\x92\xae\xe5\xbd\xb1\xe6\x99\x82\xe8\xa8\xad\xe5\xae\x9a");
  EXPECT_EQ(shot->WBR, 1.9);
  EXPECT_EQ(shot->WBB, 1.4);
  EXPECT_EQ(set.GetMethod(), 1);
  // Preset 8 (fluorescent daytime white) reads entry 5, preset 9 entry 4.
  EXPECT_DOUBLE_EQ(set.GetAt(4)->WBR, 1.0);
  EXPECT_DOUBLE_EQ(set.GetAt(8)->WBR, 1.5);
  EXPECT_DOUBLE_EQ(set.GetAt(9)->WBR, 1.4);
  EXPECT_DOUBLE_EQ(set.GetAt(12)->WBR, 1.8);
  EXPECT_STREQ(set.GetAt(8)->title.GetString(), "kept");
  // The record replaces the gains but not the user's adjustment or title.
  EXPECT_EQ(set.GetAt(8)->WBRAdjust, 1.5);
  EXPECT_EQ(set.GetAt(5)->valid, 0);

  // The next frame has no shooting-time balance: the preset goes, and the
  // camera method falls back to K_FINE when valid, else to NONE.
  QonERawInfo bare;
  // Both copies start with method 1 selected and a valid preset 1 from the previous frame, which
  // is the state the fallback has to clear up.
  QonGDPSetWB withFine(set), withoutFine(set);
  QonGDPWB fine = Temperature(5200, 0);
  withFine.SetAt(24, &fine);
  ASSERT_EQ(withFine.ResolveCameraPresets(&bare, nullptr), 0);
  EXPECT_EQ(withFine.GetAt(1)->valid, 0);
  EXPECT_EQ(withFine.GetMethod(), 24);
  ASSERT_EQ(withoutFine.ResolveCameraPresets(&bare, nullptr), 0);
  EXPECT_EQ(withoutFine.GetMethod(), 0);
  // A camera record with its leading entry refreshes the kept preset's gains.
  QonERawInfo leading;
  // This record fills asShotWB where the first one filled asShotWB2; either is accepted as the
  // shooting-time balance.
  leading.asShotWB = {0, 1, 2.2, 1.3, 0, -10};
  ASSERT_EQ(set.ResolveCameraPresets(&leading, nullptr), 0);
  EXPECT_EQ(set.GetAt(1)->WBR, 2.2);

  // Temperature presets get gains through the colour-matrix calibration.
  const QonGDPSetCM cm = BuiltInCM();
  QonGDPSetWB temps;
  QonGDPWB k = Temperature(5500, 0.002);
  temps.SetAt(24, &k);
  QonGDPWB far = Temperature(1e7, 0);  // does not convert: stays a temperature
  temps.SetAt(25, &far);
  ASSERT_EQ(temps.ResolveCameraPresets(nullptr, &cm), 0);
  double r = 0, b = 0;
  // The same call with the same inputs gives the expected gains, so exact equality can be demanded
  // below.
  ASSERT_EQ(cm.KelvinToWB(&r, &b, 5500, 0.002), 0);
  EXPECT_EQ(temps.GetAt(24)->gainsFlag, 1);
  EXPECT_EQ(temps.GetAt(24)->Kelvin, -1.0);
  EXPECT_EQ(temps.GetAt(24)->WBR, r);
  EXPECT_EQ(temps.GetAt(24)->WBB, b);
  EXPECT_EQ(temps.GetAt(25)->gainsFlag, 1);  // 1.0, 1.0 taken
  // With neither a camera record nor a calibration the call is refused. A record alone was
  // accepted above, even with a temperature preset in the set.
  EXPECT_EQ(temps.ResolveCameraPresets(nullptr, nullptr), -1);
}

TEST(QonGDPSetWB, CopyFromCarriesTheTemperatureToAnotherCamera) {
  const QonGDPSetCM sourceCM = BuiltInCM();
  QonGDPSetCM targetCM = BuiltInCM();
  QonGDPCM other = *targetCM.GetAt(3);
  const QonZVector2 base(1.9, 1.3);
  // Moving the base balance of one colour-matrix preset is what makes the target a different
  // camera: the same temperature now maps to other gains.
  ASSERT_EQ(other.SetBaseWB(&base, 5000, 0.0, 0, nullptr, nullptr, nullptr), 0);
  targetCM.SetAt(3, &other);

  double r = 0, b = 0;
  // The gains are derived from a known temperature, 5500, so the result on the target can be
  // traced back to it.
  ASSERT_EQ(sourceCM.KelvinToWB(&r, &b, 5500, 0.001), 0);
  QonGDPSetWB source, target;
  QonGDPWB light = Gains(r, b, 1.2, 0.8, 0.02);
  light.title = "theirs";
  source.SetAt(15, &light);
  QonGDPWB temperature = Temperature(3200, 0);
  source.SetAt(42, &temperature);
  QonGDPWB camera = Gains(2.5, 1.1), shot = Gains(2.1, 1.3);
  source.SetAt(4, &camera);
  source.SetAt(1, &shot);
  source.SetMethod(15);
  QonGDPWB mine = Gains(1, 1), myCamera = Gains(1.7, 1.9), myShot = Gains(1.6, 1.8);
  mine.title = "mine";
  // The receiving presets are made valid first, with a title and adjustments that differ from the
  // source's, so that whatever is overwritten shows.
  for (int i : {15, 42}) target.SetAt(i, &mine);
  target.SetAt(4, &myCamera);
  target.SetAt(1, &myShot);

  // The first flag alone carries the balance and the selected method; adjustments and title stay
  // as they were.
  ASSERT_EQ(target.CopyFrom(&source, &targetCM, &sourceCM, true, false, false, false), 0);
  EXPECT_EQ(target.GetMethod(), 15);
  const QonGDPWB* got = target.GetAt(15);
  EXPECT_GT(std::fabs(got->WBR - r), 1e-3);  // other gains ...
  double ks = 0, kt = 0, ds = 0, dt = 0;
  // Gains of two cameras cannot be compared directly, so each pair is turned back into a
  // temperature with its own calibration and the temperatures are compared.
  ASSERT_EQ(sourceCM.WBToKelvin(&ks, r, b, &ds), 0);
  ASSERT_EQ(targetCM.WBToKelvin(&kt, got->WBR, got->WBB, &dt), 0);
  EXPECT_NEAR(kt, ks, 1e-6 * ks);  // ... at the same temperature
  // The tolerance is 5.5 kelvin here, wider than in the line above, because this compares with the
  // starting value and not with the source's own conversion.
  EXPECT_NEAR(kt, 5500, 1e-3 * 5500);
  EXPECT_STREQ(got->title.GetString(), "mine");
  EXPECT_EQ(got->WBRAdjust, 1.0);
  // A temperature needs no source calibration: it is turned into gains with the target's alone.
  double r42 = 0, b42 = 0;
  ASSERT_EQ(targetCM.KelvinToWB(&r42, &b42, 3200, 0), 0);
  EXPECT_EQ(target.GetAt(42)->WBR, r42);
  EXPECT_EQ(target.GetAt(4)->WBR, 1.7);  // camera and shooting-time presets stay
  EXPECT_EQ(target.GetAt(1)->WBR, 1.6);

  // With the first flag off the balance is left alone; the second and fourth flags together bring
  // the adjustments, the shift and the title.
  ASSERT_EQ(target.CopyFrom(&source, &targetCM, &sourceCM, false, true, false, true), 0);
  EXPECT_EQ(target.GetAt(15)->WBRAdjust, 1.2);
  EXPECT_EQ(target.GetAt(15)->OBShift, 0.02);
  EXPECT_STREQ(target.GetAt(15)->title.GetString(), "theirs");

  // A temperature preset without a temperature gives -1; the presets
  // before it keep what they received.
  QonGDPWB empty = Temperature(-1.0, 0);
  source.SetAt(20, &empty);
  target.SetAt(20, &mine);
  EXPECT_EQ(target.CopyFrom(&source, &targetCM, &sourceCM, true, false, false, false), -1);
  // Without calibrations the same camera keeps the raw gains.
  QonGDPSetCM uncalibrated;
  source.SetAt(20, &light);
  EXPECT_EQ(target.CopyFrom(&source, &uncalibrated, &uncalibrated, true, false, false, false), -1);
  source.SetAt(42, &light);
  // With the third flag set and preset 42 now holding gains, no conversion is needed, and preset
  // 15 receives exactly the source's number.
  EXPECT_EQ(target.CopyFrom(&source, &uncalibrated, &uncalibrated, true, false, true, false), 0);
  EXPECT_EQ(target.GetAt(15)->WBR, r);
}

TEST(QonGDPSetWB, AccessorsAndPresetPositions) {
  QonGDPSetWB set;
  QonGDPWB g = Gains(1.5, 1.2, 2.0, 0.5);
  set.SetAt(4, &g);
  set.SetAt(6, &g);
  set.SetAt(16, &g);
  QonGDPWB t = Temperature(5000, 0);
  t.SetWBAdjust(1.5, 1.5);
  set.SetAt(24, &t);
  set.SetMethod(24);
  // A temperature preset has no gains to report and yields 0.0, while its adjustments are readable
  // in either form.
  EXPECT_EQ(set.GetWBR(), 0.0);
  EXPECT_EQ(set.GetWBRAdjust(), 1.5);
  set.SetMethod(4);
  EXPECT_EQ(set.GetWBR(), 1.5);
  EXPECT_EQ(set.GetWBBAdjust(), 0.5);
  struct At {
    // Positions count the valid camera presets in order: 4 is at 0 and 6 at 1, with the invalid 5
    // skipped. Outside that list the result is -1 and the output keeps its -9.
    int32_t position;
    int16_t result;
    int32_t method;
  } ats[] = {{0, 0, 4}, {1, 0, 6}, {2, -1, -9}, {-1, -1, -9}};
  for (const At& a : ats) {
    int32_t m = -9;
    EXPECT_EQ(set.GetCameraPresetAt(a.position, &m), a.result) << a.position;
    EXPECT_EQ(m, a.method) << a.position;
  }
  int32_t pos = -9;
  EXPECT_EQ(set.GetCameraPresetPosition(6, &pos), 0);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(set.GetCameraPresetPosition(5, &pos), -1);
  // Preset 16 is valid but belongs to the light presets, which have a separate numbering that also
  // starts at 0.
  EXPECT_EQ(set.GetCameraPresetPosition(16, &pos), -1);
  EXPECT_EQ(set.GetLightPresetPosition(16, &pos), 0);
  EXPECT_EQ(pos, 0);
  int32_t m = -9;
  EXPECT_EQ(set.GetLightPresetAt(0, &m), 0);
  EXPECT_EQ(m, 16);
  EXPECT_TRUE(set.IsAutoMethod(3));
  EXPECT_FALSE(set.IsAutoMethod(2));
}
