// The definition chosen for a frame's camera, the merge of presets and the
// presets fitted to the frame's lens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonG/QonGDPValueText.h"
#include "QonG/QonGDefaultSelection.h"

namespace {

struct Def {
  const char* camera;
  double iso, exposure, fNumber;
};

std::vector<QonGDevelopParam> MakeDefinitions(const std::vector<Def>& defs) {
  std::vector<QonGDevelopParam> sets(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    sets[i].appendix.SetCameraName(defs[i].camera);
    sets[i].appendix.SetISO(defs[i].iso);
    sets[i].appendix.SetExposureTime(defs[i].exposure);
    sets[i].appendix.SetFNumber(defs[i].fNumber);
    // The list position, to tell the sets apart after a copy.
    sets[i].userMark = static_cast<uint32_t>(i);
  }
  return sets;
}

std::vector<uint32_t> Marks(const QonGDefinitionList& list) {
  std::vector<uint32_t> marks;
  for (int32_t i = 0; i < list.GetCount(); ++i) marks.push_back(list.At(i)->userMark);
  return marks;
}

QonGDevelopParamAppendix Camera(const char* name) {
  QonGDevelopParamAppendix a;
  a.SetCameraName(name);
  return a;
}

TEST(QonGDefaultSelection, CameraStageTakesExactNamesElseTheLongestPrefix) {
  const std::vector<Def> defs = {
      {"XYZ-1", 0, 0, 0}, {"XYZ-10", 0, 0, 0}, {"abc", 0, 0, 0}, {"", 0, 0, 0},
      {"ABC ", 0, 0, 0},  {"  ", 0, 0, 0},     {"XYZ-10", 0, 0, 0},
  };
  const std::vector<QonGDevelopParam> sets = MakeDefinitions(defs);
  struct Case {
    const char* camera;  // null: no appendix
    int16_t status;
    std::vector<uint32_t> taken;
  } cases[] = {
      {"XYZ-10 Pro", 0, {1}},    // longest prefix; the first of two equal ones
      {"Abc", 0, {2, 4}},        // both, in order, blanks trimmed
      {"  abc  ", 0, {2, 4}},
      {"XYZ-1", 0, {0}},         // an exact name beats longer prefixes
      {"XY", 0, {3, 5}},         // nothing begins it: the generic ones
      {"", 0, {3, 5}},           // no name: the generic ones only
      {nullptr, 0, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera ? c.camera : "(none)");
    QonGDevelopParamAppendix a = Camera(c.camera);
    QonGDefinitionList out;
    EXPECT_EQ(FilterDefinitionsByCamera(&out, sets.data(), static_cast<int32_t>(sets.size()), c.camera ? &a : nullptr),
              c.status);
    EXPECT_EQ(Marks(out), c.taken);
  }
  QonGDefinitionList out;
  EXPECT_EQ(FilterDefinitionsByCamera(&out, sets.data(), 0, nullptr), -1);
  // Only named definitions and a camera none of them names: nothing.
  const std::vector<QonGDevelopParam> named = MakeDefinitions({{"XYZ-1", 0, 0, 0}, {"abc", 0, 0, 0}});
  const QonGDevelopParamAppendix other = Camera("Other");
  EXPECT_EQ(FilterDefinitionsByCamera(&out, named.data(), 2, &other), -1);
  EXPECT_EQ(out.GetCount(), 0);
}

TEST(QonGDefaultSelection, ValueStagesKeepOpenValuesAndMayAddTheNearest) {
  const std::vector<QonGDevelopParam> sets =
      MakeDefinitions({{"", 400, 0, 0}, {"", 0, 0, 0}, {"", 100, 0, 0}, {"", 0, 0, 0}, {"", 200, 0, 0}});
  QonGDefinitionList out;
  EXPECT_EQ(FilterDefinitionsByISO(&out, sets.data(), 5, nullptr), 0);
  EXPECT_EQ(Marks(out), (std::vector<uint32_t>{1, 3}));
  // Given a frame's ISO, the nearest one follows; the first of equally near.
  QonGDevelopParamAppendix shot;
  shot.SetISO(150);
  EXPECT_EQ(FilterDefinitionsByISO(&out, sets.data(), 5, &shot), 0);
  EXPECT_EQ(Marks(out), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(FilterDefinitionsByISO(&out, sets.data(), 1, nullptr), -1);
  EXPECT_EQ(out.GetCount(), 0);
}

TEST(QonGDefaultSelection, LaterStagesDecideAmongSeveralAndReportTheirFailure) {
  struct Case {
    std::vector<Def> defs;
    const char* camera;
    int16_t status;
    uint32_t chosen;  // ~0u: the target kept its own set
  } cases[] = {
      // The first generic set whose three values are all open.
      {{{"", 100, 0, 0}, {"", 0, 0.01, 0}, {"", 0, 0, 0}, {"", 0, 0, 0}}, "", 0, 2},
      // Every generic set gives an ISO: the first, and -1.
      {{{"", 100, 0, 0}, {"", 200, 0, 0}, {"", 400, 0, 0}}, nullptr, -1, 0},
      // One set by camera: taken without the later stages.
      {{{"Abc", 100, 0, 0}, {"", 0, 0, 0}}, "ABC", 0, 0},
      // Two by camera, the F-number stage fails on them: the first it was given.
      {{{"Abc", 0, 0, 8}, {"", 0, 0, 0}, {"abc", 0, 0, 4}}, "abc", -1, 0},
      // A camera without a definition of its own: the generic one; a named
      // definition still wins over it.
      {{{"Other", 0, 0, 0}, {"", 0, 0, 0}}, "Abc", 0, 1},
      {{{"", 0, 0, 0}, {"Abc", 0, 0, 0}}, "Abc", 0, 1},
      // No definition for the camera and no generic one: unchanged.
      {{{"Other", 0, 0, 0}}, "Abc", -1, ~0u},
      {{}, "Abc", -1, ~0u},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    const std::vector<QonGDevelopParam> sets = MakeDefinitions(c.defs);
    QonGDevelopParam target;
    target.userMark = ~0u;
    QonGDevelopParamAppendix a = Camera(c.camera);
    EXPECT_EQ(SelectDefaultDefinition(&target, sets.data(), static_cast<int32_t>(sets.size()), c.camera ? &a : nullptr),
              c.status);
    EXPECT_EQ(target.userMark, c.chosen);
  }
}

TEST(QonGDefaultSelection, LensAnglesAreClampedAndTheCameraRecordIsOptional) {
  struct Case {
    double width, height, focal;
    bool lens;
    double shading, shift;
  } cases[] = {
      // 36 x 24 at 5 mm: about 154 degrees, clamped to 125 everywhere.
      {36, 24, 5, true, QON_DP_DEG125, QON_DP_DEG125},
      // 36 x 24 at 50 mm: 2 atan(21.63 / 50), inside both ranges.
      {36, 24, 50, true, 2 * std::atan2(std::sqrt(36.0 * 36 + 24 * 24) / 2, 50.0),
       2 * std::atan2(std::sqrt(36.0 * 36 + 24 * 24) / 2, 50.0)},
      // 2 x 1.5 at 100 mm: 1.4 degrees, the shading's floor 5, the shift's 20.
      {2, 1.5, 100, true, QON_DP_DEG5, QON_DP_DEG20},
      // No lens flag, or no sensor size: the presets keep their angles.
      {36, 24, 5, false, QON_DP_DEG47, QON_DP_DEG47},
      {-1, -1, 5, true, QON_DP_DEG47, QON_DP_DEG47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focal);
    QonGDevelopParam p;
    p.sensorWidth = c.width;
    p.sensorHeight = c.height;
    QonGDevelopParamAppendix shot;
    shot.SetFocalLength(c.focal);
    EXPECT_EQ(p.SetupCameraPresets(nullptr, c.lens, &shot), 0);
    const QonGDPShad* cos4 = p.shad.GetAt(QonGDPSetShad::kCos4Ang);
    EXPECT_DOUBLE_EQ(cos4->ShadAng, c.shading);
    EXPECT_DOUBLE_EQ(cos4->ShadAngDef, c.shading);
    EXPECT_DOUBLE_EQ(cos4->ShadFactor, 1.0);
    const QonGDPRotAffine* manual = p.rotAffine.GetAt(QonGDPSetRotAffine::kManual);
    EXPECT_DOUBLE_EQ(manual->ShiftAng, c.shift);
    EXPECT_DOUBLE_EQ(manual->ShiftAngDef, c.shift);
  }
}

TEST(QonGDefaultSelection, MergeFillsWhatTheSetLeavesUndefined) {
  QonGDevelopParam definition;
  definition.sensorWidth = 7.18;
  definition.sensorHeight = 5.32;
  definition.analogR = 1.0;
  definition.analogG = 1.0;
  definition.analogB = 1.0;
  QonGDPWB* defAuto = definition.wb.presets.GetAtForWrite(QonGDPSetWB::kAuto);
  defAuto->title = "Auto";
  QonGDPWB* defFine = definition.wb.presets.GetAtForWrite(QonGDPSetWB::kFine);
  defFine->valid = 1;
  defFine->title = "Daylight";
  defFine->SetValues(2.0, 1.5, 1.0, 1.0, 0.0);
  definition.tmc.presets.GetAtForWrite(3)->valid = 1;
  definition.tmc.presets.GetAtForWrite(3)->SetValues(12, 34);
  definition.wb.method = static_cast<QonGDPSetWB::MethodType>(QonGDPSetWB::kFine);

  QonGDevelopParam frame;
  frame.analogG = -1.0;
  // An automatic preset resolved by a scan of the frame.
  QonGDPWB* autoWB = frame.wb.presets.GetAtForWrite(QonGDPSetWB::kAuto);
  autoWB->valid = 1;
  autoWB->SetValues(1.8, 1.4, 1.0, 1.0, 0.0);
  frame.wb.method = static_cast<QonGDPSetWB::MethodType>(QonGDPSetWB::kAuto);

  EXPECT_EQ(frame.MergePresets(nullptr), -1);
  EXPECT_EQ(frame.wb.GetAt(QonGDPSetWB::kFine)->valid, 0);
  ASSERT_EQ(frame.MergePresets(&definition), 0);
  EXPECT_DOUBLE_EQ(frame.sensorWidth, 7.18);
  EXPECT_DOUBLE_EQ(frame.analogR, 1.0);
  const QonGDPWB* merged = frame.wb.GetAt(QonGDPSetWB::kAuto);
  EXPECT_EQ(merged->valid, 1);
  EXPECT_DOUBLE_EQ(merged->WBR, 1.8);
  EXPECT_DOUBLE_EQ(merged->WBB, 1.4);
  EXPECT_STREQ(merged->title.GetString(), "Auto");
  EXPECT_EQ(static_cast<int32_t>(frame.wb.method), QonGDPSetWB::kAuto);
  // What the frame lacked comes whole from the definition.
  EXPECT_EQ(frame.wb.GetAt(QonGDPSetWB::kFine)->valid, 1);
  EXPECT_DOUBLE_EQ(frame.wb.GetAt(QonGDPSetWB::kFine)->WBR, 2.0);
  EXPECT_EQ(frame.tmc.GetAt(3)->FactGbR, 34);

  // An empty title of the definition leaves the automatic preset's own.
  defAuto->title.Empty();
  autoWB = frame.wb.presets.GetAtForWrite(QonGDPSetWB::kAuto);
  autoWB->title = "Scanned";
  ASSERT_EQ(frame.MergePresets(&definition), 0);
  EXPECT_STREQ(frame.wb.GetAt(QonGDPSetWB::kAuto)->title.GetString(), "Scanned");
}

}  // namespace
