// The develop-parameter set as an object: copies, the comparison word,
// copying groups between frames, automatic results, neutral settings and
// the conversion into the raw-read block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/tests/QonGDevelopParamSets.h"
#include "QonG/tests/QonGIniText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

using qon_test::DefaultRawSet;
using qon_test::EditedSet;

// Ties a group to a change that must show up in exactly that group. The comparison test expects
// one bit from it, and the copy tests use all the edits together to build a source that differs
// from EditedSet in each group.
struct GroupEdit {
  QonGDPGroup group;
  std::function<void(QonGDevelopParam&)> edit;
};

// One change in the current preset of each group of the edited set.
const std::vector<GroupEdit>& GroupEdits() {
  // Built on the first call and then shared by the tests. Each new value must differ from
  // EditedSet's, as WBR 2.1 does from 2.0, or Compare would give 0. Brightness changes preset 0,
  // not the selected preset 1: preset 1 holds the automatic result, and a change there is reported
  // as QON_DP_DIFF_AUTO_ONLY instead of the group's bit.
  static const std::vector<GroupEdit> edits = {
      {QON_DP_TMC, [](QonGDevelopParam& p) { p.tmc.presets.GetAtForWrite(3)->FactGrB = 13; }},
      {QON_DP_DA, [](QonGDevelopParam& p) { p.da.presets.GetAtForWrite(7)->rawNRLevel = 21; }},
      {QON_DP_DC, [](QonGDevelopParam& p) { p.dc.presets.GetAtForWrite(0)->valid = 1; }},
      {QON_DP_NONLINEAR,
       [](QonGDevelopParam& p) {
         // EditedSet has a straight line from 0,0 to 1,1 here; only the end point moves, from 1 to
         // 0.9.
         p.nonLinear.presets.GetAtForWrite(1)->curves.curves[1] = qon_test::Curve({{0, 0}, {1, 0.9}});
       }},
      {QON_DP_BRIGHTNESS, [](QonGDevelopParam& p) { p.brightness.presets.GetAtForWrite(0)->BiasEV = 0.75; }},
      {QON_DP_WB, [](QonGDevelopParam& p) { p.wb.presets.GetAtForWrite(2)->WBR = 2.1; }},
      {QON_DP_SHARP, [](QonGDevelopParam& p) { p.sharp.presets.GetAtForWrite(2)->NRFactor = 101; }},
      {QON_DP_TONE, [](QonGDevelopParam& p) { p.tone.presets.GetAtForWrite(2)->Contrast = 1.3; }},
      {QON_DP_CM, [](QonGDevelopParam& p) { p.cm.presets.GetAtForWrite(2)->gamma = 2.4; }},
      {QON_DP_SAT, [](QonGDevelopParam& p) { p.sat.presets.GetAtForWrite(3)->ManualSet = 1.5; }},
      {QON_DP_SHAD, [](QonGDevelopParam& p) { p.shad.presets.GetAtForWrite(2)->ShadCos4 = 0.6; }},
      {QON_DP_DIST, [](QonGDevelopParam& p) { p.dist.presets.GetAtForWrite(2)->DistPow5 = 0.2; }},
      {QON_DP_USERTONE, [](QonGDevelopParam& p) { p.userTone.presets.GetAtForWrite(1)->BkLevel = 6; }},
      {QON_DP_CL, [](QonGDevelopParam& p) { p.cl.presets.GetAtForWrite(1)->HueFact = 101; }},
      {QON_DP_RB, [](QonGDevelopParam& p) { p.rb.presets.GetAtForWrite(2)->RBFactorMan_R = 0.25; }},
      {QON_DP_HOTPIXEL, [](QonGDevelopParam& p) { p.hotPixel.presets.GetAtForWrite(3)->BlackTh = 0.2; }},
      {QON_DP_ROTAFFINE, [](QonGDevelopParam& p) { p.rotAffine.presets.GetAtForWrite(1)->RotateAng = 0.2; }},
  };
  return edits;
}

}  // namespace

TEST(QonGDevelopParam, CopiesShareThePresetsUntilOneIsWritten) {
  const QonGDevelopParam edited = EditedSet();
  // Dup returns a new object that the caller owns, hence the delete below.
  QonGDevelopParam* dup = edited.Dup();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->Compare(edited), 0u);
  EXPECT_TRUE(dup->wb.presets.SharesWith(edited.wb.presets));
  EXPECT_TRUE(dup->cm.presets.SharesWith(edited.cm.presets));
  EXPECT_TRUE(dup->rotAffine.presets.SharesWith(edited.rotAffine.presets));
  // Asking for write access is what ends the sharing: dup gets 3.0 while edited keeps 2.0, and the
  // other groups are not touched.
  dup->wb.presets.GetAtForWrite(2)->WBR = 3.0;
  EXPECT_FALSE(dup->wb.presets.SharesWith(edited.wb.presets));
  EXPECT_EQ(edited.wb.GetAt(2)->WBR, 2.0);
  // An exact match, not a mask test, so a write that also disturbed another group would fail here.
  EXPECT_EQ(dup->Compare(edited), QonGDevelopParamGroupBits[QON_DP_WB]);
  delete dup;

  QonGDevelopParam assigned;
  assigned = edited;
  EXPECT_EQ(assigned.Compare(edited), 0u);
  // Compare ignores paramVersion and sensorWidth, so its 0 above says nothing about them and they
  // are checked one by one.
  EXPECT_EQ(assigned.paramVersion, 1);
  EXPECT_EQ(assigned.sensorWidth, 23.6);
  assigned.Reset();
  EXPECT_EQ(assigned.Compare(QonGDevelopParam()), 0u);
  EXPECT_EQ(assigned.paramVersion, -1);
}

TEST(QonGDevelopParam, CompareGivesOneBitPerGroup) {
  const QonGDevelopParam edited = EditedSet();
  for (const GroupEdit& e : GroupEdits()) {
    SCOPED_TRACE(QonGDPGroupTable[e.group].setClass);
    // The copy shares its presets with edited, so the edit must go through GetAtForWrite.
    // Otherwise it would change edited as well, both comparisons would give 0, and later rounds
    // would start from a changed set.
    QonGDevelopParam changed = edited;
    e.edit(changed);
    EXPECT_EQ(changed.Compare(edited), QonGDevelopParamGroupBits[e.group]);
    EXPECT_EQ(edited.Compare(changed), QonGDevelopParamGroupBits[e.group]);
    EXPECT_FALSE(changed.HasEqualGroups(edited));
    EXPECT_TRUE(changed != edited);
  }
  // Bits 3..19, each once.
  uint32_t all = 0;
  for (uint32_t b : QonGDevelopParamGroupBits) {
    // Tested before the bit is added: two groups with the same bit would give a union that hides
    // the duplicate. Bits 3 to 19 add up to 0xFFFF8, one for each of the 17 groups.
    EXPECT_EQ(all & b, 0u);
    all |= b;
  }
  EXPECT_EQ(all, QON_DP_DIFF_GROUPS);
}

TEST(QonGDevelopParam, CompareOfTheOtherMembers) {
  const QonGDevelopParam edited = EditedSet();
  // The bits are the whole expected word, so each case also shows that no other bit comes up. The
  // title case expects 0 although a preset was changed: titles do not count as a difference.
  // Preset 3 of the white balance and preset 1 of the brightness are the automatic ones and share
  // one bit of their own.
  const struct {
    const char* what;
    std::function<void(QonGDevelopParam&)> edit;
    uint32_t bits;
  } cases[] = {
      {"method", [](QonGDevelopParam& p) { p.tone.method = static_cast<QonGDPTypeDefine::_TONE_METHOD>(0); },
       QonGDevelopParamGroupBits[QON_DP_TONE]},
      {"automatic white balance", [](QonGDevelopParam& p) { p.wb.presets.GetAtForWrite(3)->WBR = 1.9; },
       QON_DP_DIFF_AUTO_ONLY},
      {"automatic exposure", [](QonGDevelopParam& p) { p.brightness.presets.GetAtForWrite(1)->valid = 0; },
       QON_DP_DIFF_AUTO_ONLY},
      {"title", [](QonGDevelopParam& p) { p.sharp.presets.GetAtForWrite(2)->title = "crisp"; }, 0},
      {"orientation", [](QonGDevelopParam& p) { p.userOrientation = 8; }, QON_DP_DIFF_ORIENTATION},
      {"mark", [](QonGDevelopParam& p) { p.userMark = 7; }, QON_DP_DIFF_MARK},
      {"appendix", [](QonGDevelopParam& p) { p.appendix.SetISO(400); }, QON_DP_DIFF_APPENDIX},
      {"camera name case", [](QonGDevelopParam& p) { p.appendix.SetCameraName("abc-100"); }, QON_DP_DIFF_APPENDIX},
      {"source", [](QonGDevelopParam& p) { p.srcPath.Clear(); }, QON_DP_DIFF_SRC_PATH},
      {"destination", [](QonGDevelopParam& p) { p.dstPath.SetPath("/photos/out/other.jpg"); }, QON_DP_DIFF_DST_PATH},
      {"rectangle", [](QonGDevelopParam& p) { p.SetOutputRect(nullptr); }, QON_DP_DIFF_OUTPUT_RECT},
      {"full size", [](QonGDevelopParam& p) { p.SetFullSizeMode(false); }, QON_DP_DIFF_FULL_SIZE},
      {"reduction", [](QonGDevelopParam& p) { p.reductionFactor = 2; }, QON_DP_DIFF_REDUCTION},
      {"raw layout on one side",
       [](QonGDevelopParam& p) { p.SetRawLayout(0, 640, 480, 4096, 1, nullptr, 4095, nullptr, -1, 0, 0, 0); },
       QON_DP_DIFF_RAW_LAYOUT},
      {"not compared",
       [](QonGDevelopParam& p) {
         // EditedSet has 1, 23.6 and 0.0 in these members, so all three really differ and are
         // still expected to give 0.
         p.paramVersion = 0;
         p.sensorWidth = 36;
         p.analogB = 2;
       },
       0},
      {"raw flag",
       [](QonGDevelopParam& p) {
         // Once the raw flags differ, the groups are no longer compared: the changed tone method
         // below gives no bit, while the changed mark still does.
         p.isRaw = 0;
         p.userMark = 9;
         p.tone.method = static_cast<QonGDPTypeDefine::_TONE_METHOD>(0);
       },
       QON_DP_DIFF_RAW | QON_DP_DIFF_MARK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QonGDevelopParam changed = edited;
    c.edit(changed);
    EXPECT_EQ(changed.Compare(edited), c.bits);
    // The expected answer is derived from the word above: HasEqualGroups must be true exactly when
    // no group bit is expected, as for a changed title.
    EXPECT_EQ(changed.HasEqualGroups(edited), (c.bits & QON_DP_DIFF_GROUPS) == 0);
  }

  // Both with a raw layout: the doubles near-equal, the rest exactly.
  QonGDevelopParam a = edited, b = edited;
  const uint16_t words[4] = {1, 2, 3, 4};
  a.SetRawLayout(0, 640, 480, 4096, 1, words, 4095, nullptr, -1, 0.5, 0, 0);
  // 1e-13 is far above the spacing of doubles near 0.5, so the two values do differ in memory and
  // the 0 below comes from the tolerance. The line length has none: -1 against 1280 is a
  // difference.
  b.SetRawLayout(0, 640, 480, 4096, 1, words, 4095, nullptr, -1, 0.5 + 1e-13, 0, 0);
  EXPECT_EQ(a.Compare(b), 0u);
  b.SetRawLayout(0, 640, 480, 4096, 1, words, 4095, nullptr, 1280, 0.5, 0, 0);
  EXPECT_EQ(a.Compare(b), QON_DP_DIFF_RAW_LAYOUT);
  // Width 0 only clears the flag; the old values stay.
  b.SetRawLayout(0, 0, 480, 2048, 1, nullptr, 1, nullptr, 7, 0, 0, 0);
  EXPECT_FALSE(b.hasRawLayout);
  // The call above passed 7, yet the 1280 of the call before it remains. Code must therefore look
  // at hasRawLayout before it uses rawLayout.
  EXPECT_EQ(b.rawLayout.lineLength, 1280);
}

TEST(QonGDevelopParam, CopyGroupsBetweenFramesOfOneCamera) {
  QonERawInfo info;
  // Built inside a lambda so that the finished source can be const through all the copies below.
  const QonGDevelopParam source = [] {
    QonGDevelopParam s = EditedSet();
    for (const GroupEdit& e : GroupEdits()) e.edit(s);
    s.reductionFactor = 2;
    // Still the same camera as ABC-100: CopyGroups matches names without regard to case and outer
    // blanks. Compare is stricter and reports a difference in case as QON_DP_DIFF_APPENDIX.
    s.appendix.SetCameraName("  abc-100\t");
    return s;
  }();
  QonGDevelopParam target = EditedSet();
  uint32_t copied = 0;
  ASSERT_EQ(target.CopyGroups(&source, &info, nullptr, &copied), 0);
  // This word has a layout of its own, not that of Compare: sixteen low bits for sixteen groups
  // and a named bit for the linearisation, 17 in all. Null options switch everything on.
  EXPECT_EQ(copied, 0xFFFFu | QON_DP_COPIED_NONLINEAR);
  EXPECT_EQ(target.tmc.GetAt(3)->FactGrB, 13) << "the same camera keeps its green balance";
  EXPECT_TRUE(target.nonLinear.IsEqual(source.nonLinear));
  EXPECT_EQ(target.reductionFactor, 2);
  EXPECT_EQ(target.cm.GetAt(2)->gamma, 2.4);
  // Presets valid only in the source stay out (the dark level's preset 0),
  // and the camera record refits the colour-matrix presets.
  EXPECT_EQ(target.Compare(source) & QON_DP_DIFF_GROUPS,
            QonGDevelopParamGroupBits[QON_DP_DC] | QonGDevelopParamGroupBits[QON_DP_CM]);

  // A group whose options are off is left alone and gets no bit.
  uint8_t options[QON_DP_COPY_OPTION_COUNT];
  std::fill(std::begin(options), std::end(options), 1);
  // Option 0 belongs to the green balance and option 22 to the saturation. Their bits in the
  // copied word are 0x1 and 0x100, which the expected value below leaves out.
  options[0] = 0;
  options[22] = 0;
  QonGDevelopParam partial = EditedSet();
  ASSERT_EQ(partial.CopyGroups(&source, &info, options, &copied), 0);
  EXPECT_EQ(copied, (0xFFFFu | QON_DP_COPIED_NONLINEAR) & ~(0x1u | 0x100u));
  EXPECT_EQ(partial.tmc.GetAt(3)->FactGrB, 12);
  EXPECT_EQ(partial.sat.GetAt(3)->ManualSet, 1.25);

  // Without a camera record the colour-matrix step fails: the copy ends
  // there, and the bits tell the groups copied before it.
  QonGDevelopParam stopped = EditedSet();
  EXPECT_EQ(stopped.CopyGroups(&source, nullptr, nullptr, &copied), -1);
  // The seven low bits and the linearisation bit are the eight groups that GroupEdits lists before
  // the colour matrix. Nothing is undone after the failure: the tone contrast is already the
  // source's 1.3, while the saturation and the reduction factor, which come later, keep the
  // target's values.
  EXPECT_EQ(copied, 0x7Fu | QON_DP_COPIED_NONLINEAR);
  EXPECT_EQ(stopped.tone.GetAt(2)->Contrast, 1.3);
  EXPECT_EQ(stopped.sat.GetAt(3)->ManualSet, 1.25);
  EXPECT_EQ(stopped.reductionFactor, 1);

  // A non-raw set takes nothing.
  QonGDevelopParam plain;
  // Starts at a value other than 0, so that the 0 below proves the word is written even when the
  // copy is refused at once.
  copied = 5;
  EXPECT_EQ(plain.CopyGroups(&source, &info, nullptr, &copied), -1);
  EXPECT_EQ(copied, 0u);
}

TEST(QonGDevelopParam, CopyGroupsBetweenCameras) {
  QonERawInfo info;
  QonGDevelopParam source = EditedSet();
  for (const GroupEdit& e : GroupEdits()) e.edit(source);
  // An empty name does not match ABC-100, so the source counts as another camera.
  source.appendix.SetCameraName("");
  QonGDevelopParam target = EditedSet();
  uint32_t copied = 0;
  ASSERT_EQ(target.CopyGroups(&source, &info, nullptr, &copied), 0);
  // Only the two groups tied to the sensor are masked out here. Geometry and hot-pixel settings
  // still cross from one camera to the other, as the checks below show.
  EXPECT_EQ(copied & (0x1u | QON_DP_COPIED_NONLINEAR), 0u);
  EXPECT_EQ(target.tmc.GetAt(3)->FactGrB, 12) << "the sensor's own groups stay";
  EXPECT_FALSE(target.nonLinear.IsEqual(source.nonLinear));
  EXPECT_EQ(target.rotAffine.GetAt(1)->RotateAng, 0.2);
  EXPECT_EQ(target.hotPixel.GetAt(3)->BlackTh, 0.2);

  // All options off: still a success, with the groups copied by preset.
  const uint8_t off[QON_DP_COPY_OPTION_COUNT] = {};
  QonGDevelopParam untouched = EditedSet();
  ASSERT_EQ(untouched.CopyGroups(&source, &info, off, &copied), 0);
  EXPECT_EQ(copied, 0x4u | 0x100u | 0x200u | 0x400u | 0x1000u | 0x2000u | 0x4000u | 0x8000u);
  // The right side is built afresh, so 0 means that no compared value of the target was changed by
  // the call, whatever the copied word says.
  EXPECT_EQ(untouched.Compare(EditedSet()), 0u);
}

TEST(QonGDevelopParam, AutomaticResultsAndTheScanQuestions) {
  QonGDevelopParam p = DefaultRawSet();
  // The two questions differ: the first asks whether the automatic presets still lack results, the
  // second whether the chosen methods need them. With the default methods a missing result does
  // not matter, until the white balance is switched to automatic.
  EXPECT_TRUE(p.IsAutoPresetUnresolved());
  EXPECT_FALSE(p.NeedsAutoScan());
  p.wb.method = static_cast<QonGDPTypeDefine::_WB_METHOD>(QonGDPSetWB::kAuto);
  EXPECT_TRUE(p.NeedsAutoScan());

  QonGDevelopParam scanned = EditedSet();
  scanned.brightness.presets.GetAtForWrite(1)->BiasEV = 12.0;  // outside: not taken
  EXPECT_EQ(p.CopyAutoResults(&scanned), 0);
  EXPECT_FALSE(p.IsAutoPresetUnresolved());
  EXPECT_FALSE(p.NeedsAutoScan());
  EXPECT_EQ(p.wb.GetAt(QonGDPSetWB::kAuto)->WBR, 1.8);
  EXPECT_TRUE(p.brightness.GetAt(1)->valid);
  // The refused 12.0 leaves the preset at 0.0 but valid, so the set counts as resolved and asks
  // for no further scan.
  EXPECT_EQ(p.brightness.GetAt(1)->BiasEV, 0.0);
  EXPECT_EQ(p.wb.method, QonGDPSetWB::kAuto) << "methods stay";
  EXPECT_EQ(p.CopyAutoResults(&p), 0);
  const QonGDevelopParam unscanned = DefaultRawSet();
  // A source without results gives 1, which is neither the 0 of success nor the -1 that refused
  // calls return elsewhere in these tests.
  EXPECT_EQ(p.CopyAutoResults(&unscanned), 1);
}

TEST(QonGDevelopParam, NeutralSettingsForMeasurements) {
  QonGDevelopParam p = EditedSet();
  const QonGDevelopParam before = p;
  // The limits are closed below and open above: 0.0 and 9.9 are accepted further down, while 10.0
  // and -0.1 are refused. For the exposure -10.0 is accepted and 10.5 is refused.
  EXPECT_EQ(p.SetWBManual(10.0, 1.0), -1);
  EXPECT_EQ(p.SetWBManual(1.0, -0.1), -1);
  EXPECT_EQ(p.SetBiasEV(10.5), -1);
  // A refused call must not leave half of its work behind, such as a switched method or one of two
  // gains.
  EXPECT_EQ(p.Compare(before), 0u);

  EXPECT_EQ(p.SetWBManual(0.0, 9.9), 0);
  EXPECT_EQ(p.wb.method, QonGDPSetWB::kSet);
  EXPECT_EQ(p.wb.GetAt(2)->WBR, 0.0);
  EXPECT_EQ(p.wb.GetAt(2)->WBB, 9.9);
  EXPECT_EQ(p.wb.GetAt(2)->WBRAdjust, 1.0);
  EXPECT_EQ(p.SetBiasEV(-10.0), 0);
  EXPECT_EQ(p.brightness.GetAt(0)->BiasEV, -10.0);
  EXPECT_EQ(p.brightness.GetAt(0)->BiasEVAdjust, 0.0);
  ASSERT_EQ(p.SetToneLinear(), 0);
  EXPECT_EQ(p.tone.GetAt(0)->ContrastCenter, 0.5);
  ASSERT_EQ(p.SetUserToneOff(), 0);
  ASSERT_EQ(p.SetSharpOff(), 0);
  EXPECT_EQ(p.sharp.GetAt(0)->SharpFactor, 0);
  ASSERT_EQ(p.SetCMForCalc(), 0);
  EXPECT_EQ(p.cm.GetAt(0)->gamma, 1.0);
  EXPECT_EQ(p.cm.GetAt(0)->refCount, 0);
  ASSERT_EQ(p.SetSatOff(), 0);
  EXPECT_EQ(p.sat.GetAt(0)->ManualSet, 1.0);
  ASSERT_EQ(p.SetNonLinearOff(), 0);
  // Off is not a method of its own here. The method stays kSet, and the preset it selects just has
  // no curves.
  EXPECT_FALSE(p.nonLinear.GetAt(1)->HasCurves());
  // By now several groups differ at once, so each bit is masked out on its own. The group number
  // is printed on failure, since the loop has no other trace.
  for (QonGDPGroup g : {QON_DP_BRIGHTNESS, QON_DP_TONE, QON_DP_USERTONE, QON_DP_SHARP, QON_DP_CM, QON_DP_SAT})
    EXPECT_NE(p.Compare(before) & QonGDevelopParamGroupBits[g], 0u) << g;
  EXPECT_EQ(p.tone.method, 0);
  EXPECT_EQ(p.nonLinear.method, QonGDPSetNonLinear::kSet);
  // The measured copy converts like any set.
  QonBRawReadParam block;
  EXPECT_EQ(p.SetToRawReadParam(&block, nullptr), 0);
}

TEST(QonGDevelopParam, ConversionIntoTheRawReadBlock) {
  // Put back on the last line of the test. The checks in between are EXPECTs, which do not leave
  // the function; an ASSERT could return early and leave the later tests running with another
  // engine version.
  const int32_t saved = GetEngineVersion();
  QonERawInfo info;
  {
    QonGDevelopParam plain = EditedSet();
    plain.isRaw = 0;
    plain.reductionFactor = 4;
    QonBRawReadParam block;
    EXPECT_EQ(plain.SetToRawReadParam(&block, &info), -1);
    // A refused conversion must leave the block as constructed; even the reduction factor of 4 is
    // not handed over.
    EXPECT_TRUE(block == QonBRawReadParam());
    EXPECT_EQ(plain.SetToRawReadParam(nullptr, &info), -1);
  }
  for (int32_t engine : {10, 15}) {
    SCOPED_TRACE(engine);
    QonZSetEngineVersion(engine);
    QonGDevelopParam p = EditedSet();
    p.reductionFactor = 2;
    QonBRawReadParam block;
    // Starts at 1 so that the 0 below shows that the call has written it.
    uint32_t failed = 1;
    EXPECT_EQ(p.SetToRawReadParam(&block, &info, &failed), 0);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(block.shrinkFactor, 2);
    EXPECT_EQ(block.engineVersionFlag, engine == 15 ? 1 : 0);
    EXPECT_EQ(block.appendixValues[1], QonBRawReadParam().appendixValues[1]) << "no layout, none handed";
    // A second conversion, of a set with a layout, into the same block.
    const uint16_t words[4] = {1, 2, 3, 4};
    const int32_t rect[4] = {5, 6, 7, 8};
    // The numbers are all different where it matters, so a mix-up shows: 9 and 640 arrive in
    // appendixValues[0] and [1], the third rectangle value 7 in appendixRect[2], and 0.75 in
    // appendixLens[2].
    p.SetRawLayout(9, 640, 480, 4097, 1, words, 4095, rect, 1280, 0.25, 0.5, 0.75);
    EXPECT_EQ(p.SetToRawReadParam(&block, nullptr), 0);
    EXPECT_EQ(block.appendixValues[0], 9);
    EXPECT_EQ(block.appendixValues[1], 640);
    EXPECT_EQ(block.appendixWords[3], 4);
    EXPECT_EQ(block.appendixRect[2], 7);
    EXPECT_EQ(block.appendixLineSize, 1280);
    EXPECT_EQ(block.appendixLens[2], 0.75);
  }
  // A group that cannot convert is reported, and the rest still converts.
  QonGDevelopParam broken = EditedSet();
  // 99 selects no existing preset, so this one group has nothing to convert.
  broken.da.method = static_cast<QonGDPTypeDefine::_DA_METHOD>(99);
  broken.reductionFactor = 4;
  QonBRawReadParam block;
  uint32_t failed = 0;
  EXPECT_EQ(broken.SetToRawReadParam(&block, &info, &failed), 0);
  // The status is still 0, so a caller that needs all groups must look at this word. Its bits are
  // plain shifts by group number, unlike the table that Compare uses.
  EXPECT_EQ(failed, 1u << QON_DP_DA);
  EXPECT_EQ(block.shrinkFactor, 4);
  QonZSetEngineVersion(saved);
}

TEST(QonGDevelopParam, AppendixValuesAreMissingUnlessAboveZero) {
  QonGDevelopParamAppendix a;
  double v = 7;
  EXPECT_EQ(a.GetISO(&v), -1);
  // A missing value leaves the caller's variable alone, so a default put there beforehand
  // survives.
  EXPECT_EQ(v, 7);
  QonZStringEx2 name;
  EXPECT_EQ(a.GetCameraName(&name), -1);
  // A value below zero is stored as 0.0, the same as one never set, and therefore reads as
  // missing.
  a.SetISO(-100);
  a.SetFNumber(2.8);
  a.SetCameraName("ABC-100");
  EXPECT_EQ(a.iso, 0.0);
  EXPECT_EQ(a.GetFNumber(&v), 0);
  EXPECT_EQ(v, 2.8);
  // The f-number is present at this point, so the -1 comes from the null pointer alone.
  EXPECT_EQ(a.GetFNumber(nullptr), -1);
  EXPECT_EQ(a.GetCameraName(&name), 0);
  EXPECT_STREQ(name.GetString(), "ABC-100");
  a.SetFocalLength(35);
  a.SetExposureTime(0.01);
  a.Clear();
  // Compared with a fresh object, so that a member forgotten by Clear would show up. The exposure
  // time and the focal length were set just before for that purpose.
  EXPECT_TRUE(a.IsEqual(QonGDevelopParamAppendix()));
  EXPECT_EQ(a.focalLength, 0.0);
  EXPECT_EQ(a.cameraName.GetLength(), 0);
}
