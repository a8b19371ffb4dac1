// The develop-parameter bridge over the headless main dialog: duplicates
// that never share state with what a caller hands in, the base answers of
// the window slots, and the controller operations with and without owner.
#include "Brelmonte/BrelmonteControl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/QonGDPShad.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"

namespace {

// A set as the parameter-file reader gives it: an edited set written to
// its text form and read back.
QonGDevelopParam* LoadedSet(double bias, double red, double blue) {
  // The checks are EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand
  // in a function that returns a pointer. After a failed step the set is still returned. The
  // caller has to put it into a QonZObjRef, which then holds it.
  QonGDevelopParam edited;
  edited.isRaw = 1;
  EXPECT_EQ(edited.SetBiasEV(bias), 0);
  EXPECT_EQ(edited.SetWBManual(red, blue), 0);
  QonZBuffer<uint8_t> text;
  EXPECT_EQ(edited.WriteMemory(&text, false), 0);
  auto* p = new QonGDevelopParam;
  QonZStorageMemBrowse in(text.GetData(), int32_t(text.GetCount()));
  EXPECT_EQ(p->ReadStorage(&in), 0);
  return p;
}

// The controller with the bridge's operations recorded.
class RecordingMain : public BrelmonteMainHeadless {
public:
  // One text for each recorded call, in call order, so a test can check the arguments and the
  // sequence together.
  std::vector<std::string> calls;
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override {
    calls.push_back("Function " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                    std::to_string(c));
    // The answer carries the function number, so a test sees from the bridge's return value alone
    // which number it passed: 130 means function 30.
    return int16_t(100 + id);
  }
  void ChangeDevelopParamRealTime(bool force) override {
    calls.push_back(std::string("RealTime ") + (force ? "true" : "false"));
  }
  void ExecuteDevelop(int32_t option) override { calls.push_back("Develop " + std::to_string(option)); }
  int32_t CancelRegisterPreview() override {
    calls.push_back("CancelRegisterPreview");
    return -1;
  }
  // Together with the two methods below this keeps a single pending index, -1 for none.
  // CancelRegisterPreview only records its call and leaves the index alone.
  bool BeginRegisterPreview(int32_t index) override {
    pending = index;
    return true;
  }
  void EndRegisterPreview() override { pending = -1; }
  int32_t GetPendingRegister() const override { return pending; }
  int32_t pending = -1;
};

// A window whose complete set is one it owns and changes.
class SetWindow : public BrelmonteControl {
public:
  using BrelmonteControl::BrelmonteControl;
  // Hands out a borrowed pointer: the reference stays with the window, and null means that it
  // shows no set.
  QonGDevelopParam* GetDevelopParam() override { return shown.object ? static_cast<QonGDevelopParam*>(shown.object) : nullptr; }
  QonZObjRef shown;
};

TEST(BrelmonteControl, HeldDuplicatesNeverShareStateWithTheCaller) {
  RecordingMain main;
  SetWindow w(&main);
  QonZObjRef callers(LoadedSet(0.5, 1.5, 2.0));
  auto* caller = static_cast<QonGDevelopParam*>(callers.object);
  // Taken before anything changes, as the yardstick for both the caller's set and the window's
  // duplicate.
  QonZObjRef pristine(caller->Dup());
  w.SetDevelopParam(caller);
  QonGDevelopParam* held = w.HeldDevelopParam();
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held, caller);
  // Changed, then destroyed by the caller: the duplicate stays as it was.
  ASSERT_EQ(caller->SetBiasEV(-1.0), 0);
  EXPECT_TRUE(*caller != *static_cast<QonGDevelopParam*>(pristine.object));
  EXPECT_FALSE(*held != *static_cast<QonGDevelopParam*>(pristine.object));
  // Drops the caller's reference. Had the window kept the caller's pointer instead of a duplicate,
  // the next reads would go to a released object.
  callers.SetLocked(nullptr);
  EXPECT_FALSE(*w.HeldDevelopParam() != *static_cast<QonGDevelopParam*>(pristine.object));
  EXPECT_EQ(w.HeldDevelopParam()->Count(), 1) << "only the window holds it";

  // Groups: the getter answers the same object until the next set.
  QonGDPSetWB wb = static_cast<QonGDevelopParam*>(pristine.object)->wb;
  w.SetDevelopParamWB(&wb);
  QonGDPSetWB* first = w.GetDevelopParamWB();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, &wb);
  // Kept as a number, so the later comparison does not depend on the object it came from.
  const double red = first->GetAt(first->GetMethod())->WBR;
  // GetAtForWrite gives the caller's group its own preset before the change, so the gain of 3.0
  // does not reach the preset that the window's duplicate still refers to.
  ASSERT_EQ(wb.presets.GetAtForWrite(wb.GetMethod())->SetWB(3.0, 3.0), 0);
  EXPECT_EQ(w.GetDevelopParamWB(), first);
  EXPECT_EQ(w.GetHeldDevelopParamWB(), first);
  EXPECT_EQ(first->GetAt(first->GetMethod())->WBR, red) << "copy on write kept the duplicate's preset";
  // Setting again replaces the duplicate, so the pointer in first must not be used from here on.
  // The getter now shows the 3.0 written above.
  w.SetDevelopParamWB(&wb);
  EXPECT_NE(w.GetDevelopParamWB(), nullptr);
  EXPECT_EQ(w.GetDevelopParamWB()->GetAt(wb.GetMethod())->WBR, 3.0);
  // For a single group null simply clears it. Only the complete set has a fallback, as the next
  // test shows.
  w.SetDevelopParamWB(nullptr);
  EXPECT_EQ(w.GetDevelopParamWB(), nullptr);
}

TEST(BrelmonteControl, NullSetFallsBackToTheWindowsOwnSet) {
  RecordingMain main;
  SetWindow w(&main);
  QonZObjRef set(LoadedSet(0.25, 1.2, 1.8));
  // Something is held first, so the following call with null has a visible effect.
  w.SetDevelopParam(static_cast<QonGDevelopParam*>(set.object));
  ASSERT_NE(w.HeldDevelopParam(), nullptr);
  w.SetDevelopParam(nullptr);  // the window shows nothing either
  EXPECT_EQ(w.HeldDevelopParam(), nullptr);
  w.shown.SetLocked(LoadedSet(1.0, 2.0, 1.0));
  // Now the window has a set of its own, so null makes the bridge hold a duplicate of that one:
  // another address, equal contents.
  w.SetDevelopParam(nullptr);
  ASSERT_NE(w.HeldDevelopParam(), nullptr);
  EXPECT_NE(w.HeldDevelopParam(), w.GetDevelopParam());
  EXPECT_FALSE(*w.HeldDevelopParam() != *w.GetDevelopParam());
}

TEST(BrelmonteControl, RealTimeChangeAndDevelopPassFalseAndRefreshTheHeldSet) {
  RecordingMain main;
  SetWindow w(&main);
  w.shown.SetLocked(LoadedSet(0.75, 1.1, 2.2));
  // Both operations do two things: they call the controller, then renew the held duplicate from
  // GetDevelopParam. Comparing the whole record also proves that the controller was called exactly
  // once.
  w.ChangeDevelopParamRealTime();
  ASSERT_EQ(main.calls, std::vector<std::string>{"RealTime false"});
  ASSERT_NE(w.HeldDevelopParam(), nullptr);
  EXPECT_NE(w.HeldDevelopParam(), w.GetDevelopParam());
  EXPECT_FALSE(*w.HeldDevelopParam() != *w.GetDevelopParam());
  QonGDevelopParam* before = w.HeldDevelopParam();
  // The window's set is changed behind the held duplicate, so the two can be equal afterwards only
  // if ExecuteDevelop took a new duplicate.
  ASSERT_EQ(w.GetDevelopParam()->SetBiasEV(-0.5), 0);
  w.ExecuteDevelop(3);
  EXPECT_EQ(main.calls.back(), "Develop 3");
  // The old pointer is compared by address only, since its object may be gone after the refresh.
  EXPECT_NE(w.HeldDevelopParam(), before);
  EXPECT_FALSE(*w.HeldDevelopParam() != *w.GetDevelopParam());
  w.shown.SetLocked(nullptr);
  w.ChangeDevelopParamRealTime();
  EXPECT_EQ(w.HeldDevelopParam(), nullptr) << "GetDevelopParam gave null";
  // The fixed-number functions and the register operations.
  EXPECT_EQ(w.ApplyDevelopParam(), 100);
  // The result 130 is 100 + 30, so the reset is function 30.
  EXPECT_EQ(w.ResetParameter(), 130);
  w.LoadParamFromFile();
  EXPECT_EQ(main.calls.back(), "Function 49 -1 -1 0");
  // The last three records are functions 0, 30 and 49, so the third from the end belongs to
  // ApplyDevelopParam.
  EXPECT_EQ(main.calls[main.calls.size() - 3], "Function 0 -1 -1 0");
  w.UpdateFunctionState();
  EXPECT_EQ(main.calls.back(), "CancelRegisterPreview");
  EXPECT_EQ(w.GetReservePreviewIndex(), -1);
  // The index goes through the controller's pending value: -1 at first, 2 after the start, -1
  // again after the end.
  EXPECT_TRUE(w.StartReservePreview(2));
  EXPECT_EQ(w.GetReservePreviewIndex(), 2);
  w.EndReservePreview();
  EXPECT_EQ(w.GetReservePreviewIndex(), -1);
}

// The fault mended: without an owner nothing reaches a controller.
TEST(BrelmonteControl, WithoutOwnerEveryControllerOperationAnswersNeutral) {
  SetWindow w(nullptr);
  // The window does have a set, so the empty held duplicate checked further down comes from the
  // missing owner and not from a missing set.
  w.shown.SetLocked(LoadedSet(0.5, 1.5, 2.0));
  QonZStringEx2 title;
  EXPECT_EQ(w.GetReserveParam(0, &title), nullptr);
  EXPECT_EQ(w.GetReservePreviewIndex(), -1);
  EXPECT_EQ(w.LoadReserveParam(1), 0);
  EXPECT_FALSE(w.StartReservePreview(0));
  EXPECT_EQ(w.GetCurrentFileData(), nullptr);
  // Zero cannot be mistaken for a controller's answer here, as the recording one gives 107 for
  // function 7.
  EXPECT_EQ(w.CallFunction(7), 0);
  w.SetReserveParam(0, nullptr, QonZStringEx2());
  w.EndReservePreview();
  w.UpdateFunctionState();
  w.ChangeDevelopParamRealTime();
  w.ExecuteDevelop(0);
  EXPECT_EQ(w.HeldDevelopParam(), nullptr) << "nothing was sent, nothing refreshed";
  QonGDevelopParam out;
  // The output starts with a bias of its own, so it can equal a default set only if the call
  // overwrote it. The flag starts as true for the same reason.
  ASSERT_EQ(out.SetBiasEV(1.0), 0);
  bool ok = true;
  EXPECT_EQ(w.GetImportedDevelopParam(&out, w.GetDevelopParam(), &ok), &out);
  EXPECT_FALSE(out != QonGDevelopParam()) << "a default-constructed set";
  EXPECT_FALSE(ok) << "nothing was imported";
  EXPECT_EQ(w.GetImportedDevelopParam(&out, nullptr, nullptr), &out) << "no flag asked for";
}

TEST(BrelmonteControl, CurrentRecordOnlyWithOneSelectedAndWhiteBalanceMethodChecked) {
  RecordingMain main;
  BrelmonteControl w(&main);
  QonYPathSpecA p[2];
  p[0].SetPath("/tmp/brelmonte-control-a.jpg");
  p[1].SetPath("/tmp/brelmonte-control-b.jpg");
  BrelmonteFileData* a = main.AddRecord(&p[0], 1);
  BrelmonteFileData* b = main.AddRecord(&p[1], 1);
  // The current index stays at 0 from here on. Only the selection changes, so the answers below
  // depend on how many frames are selected.
  main.SetCurrentIndex(0);
  SetItemSelected(a, true);
  EXPECT_EQ(w.GetCurrentFileData(), a);
  SetItemSelected(b, true);
  EXPECT_EQ(w.GetCurrentFileData(), nullptr) << "two frames selected";
  SetItemSelected(b, false);
  SetItemSelected(a, false);

  // The gains are read from the held white balance group, and there is none yet.
  EXPECT_EQ(w.UpdateWBGains(), -1) << "no set";
  QonGDPSetWB wb;
  ASSERT_EQ(wb.SetMethod(QonGDPSetWB::kSet), 0);
  // The gains come from the preset that the group's method names. Values such as 1.75 and 0.5 are
  // exact in binary, which lets EXPECT_EQ compare doubles.
  ASSERT_EQ(wb.presets.GetAtForWrite(QonGDPSetWB::kSet)->SetWB(1.75, 0.5), 0);
  w.SetDevelopParamWB(&wb);
  EXPECT_EQ(w.UpdateWBGains(), 0);
  EXPECT_EQ(w.GetWBRed(), 1.75);
  EXPECT_EQ(w.GetWBBlue(), 0.5);
  // Written straight into the field, past SetMethod. Valid indexes are 0 to 45, so 46 is the first
  // one outside, and the update has to refuse it before indexing the presets.
  wb.method = static_cast<QonGDPSetWB::MethodType>(46);  // beyond the 46 presets
  w.SetDevelopParamWB(&wb);
  EXPECT_EQ(w.UpdateWBGains(), -1);
  EXPECT_EQ(w.GetWBRed(), 1.75) << "the gains stay";
  // Sets the two gains directly, although the held group still has the invalid method.
  w.SetWBGains(1.25, 0.75);
  EXPECT_EQ(w.GetWBRed(), 1.25);
  EXPECT_EQ(w.GetWBBlue(), 0.75);
}

// Every virtual slot of the base with its neutral answer.
TEST(BrelmonteControl, BaseSlotsAnswerTheirDefaults) {
  BrelmonteControl w(nullptr);
  // Pointers to members let one loop run every pair of toggle and query on the same object.
  struct Slot {
    const char* name;
    bool answer;
    bool (BrelmonteControl::*query)();
    void (BrelmonteControl::*toggle)();
  };
  // The last row is no window: InitLayout takes the place of the toggle only because it has the
  // same signature.
  const Slot slots[] = {
      {"ToneCurve", false, &BrelmonteControl::IsToneCurveWindowVisible, &BrelmonteControl::ToggleToneCurveWindow},
      {"ToneCurveRGB", false, &BrelmonteControl::IsToneCurveRGBWindowVisible,
       &BrelmonteControl::ToggleToneCurveRGBWindow},
      {"ExifInfo", false, &BrelmonteControl::IsExifInfoWindowVisible, &BrelmonteControl::ToggleExifInfoWindow},
      {"Highlight", false, &BrelmonteControl::IsHighlightWindowVisible, &BrelmonteControl::ToggleHighlightWindow},
      {"HotPixel", false, &BrelmonteControl::IsHotPixelWindowVisible, &BrelmonteControl::ToggleHotPixelWindow},
      {"Spare1", false, &BrelmonteControl::IsSpareWindow1Visible, &BrelmonteControl::ToggleSpareWindow1},
      {"Spare2", false, &BrelmonteControl::IsSpareWindow2Visible, &BrelmonteControl::ToggleSpareWindow2},
      {"Spare3", false, &BrelmonteControl::IsSpareWindow3Visible, &BrelmonteControl::ToggleSpareWindow3},
      {"Spare4", false, &BrelmonteControl::IsSpareWindow4Visible, &BrelmonteControl::ToggleSpareWindow4},
      {"Spare5", false, &BrelmonteControl::IsSpareWindow5Visible, &BrelmonteControl::ToggleSpareWindow5},
      {"DevelopParamChanged", false, &BrelmonteControl::IsDevelopParamChanged, &BrelmonteControl::InitLayout},
  };
  // The toggle runs before the query, so a false answer also shows that toggling on the base class
  // switches nothing on.
  for (const Slot& s : slots) {
    (w.*s.toggle)();
    EXPECT_EQ((w.*s.query)(), s.answer) << s.name;
  }
  EXPECT_EQ(w.GetDevelopParam(), nullptr);
  EXPECT_EQ(w.OnToolPicked(7), -1);
  EXPECT_EQ(w.OnRequest(0x12345678u), -1);
  const uint8_t colour[3] = {1, 2, 3};
  // This call and the void ones after it have no result to check. The test is that they return
  // without an owner and with a null sample.
  w.SetToneCurveMarker(colour, true);
  w.AddToneCurveMarkerPoints();
  w.OnMonitorProfileChanged();
  w.OnControlChanged();
  w.OnDebugSample(nullptr);
  w.LoadParamFromFile();
  EXPECT_EQ(w.GetHeldDevelopParamWB(), nullptr);
  EXPECT_EQ(w.GetDevelopParamWB(), nullptr);
  EXPECT_EQ(w.GetDevelopParamSharp(), nullptr);
  EXPECT_EQ(w.GetDevelopParamTone(), nullptr);
  EXPECT_EQ(w.GetDevelopParamSat(), nullptr);
  EXPECT_EQ(w.GetDevelopParamUserTone(), nullptr);
  EXPECT_EQ(w.GetDevelopParamDA(), nullptr);
  EXPECT_EQ(w.GetDevelopParamBrightness(), nullptr);
  EXPECT_EQ(w.GetDevelopParamCL(), nullptr);
  EXPECT_EQ(w.GetDevelopParamHotPixel(), nullptr);
  EXPECT_EQ(w.GetDevelopParamShad(), nullptr);
  EXPECT_EQ(w.GetDevelopParamDist(), nullptr);
  EXPECT_EQ(w.GetDevelopParamRB(), nullptr);
  EXPECT_EQ(w.GetDevelopParamRotAffine(), nullptr);
  // Both gains start at 1.0, which leaves the channels as they are, until a set or SetWBGains
  // changes them.
  EXPECT_EQ(w.GetWBRed(), 1.0);
  EXPECT_EQ(w.GetWBBlue(), 1.0);
}

// Global because the observer below is a lambda without captures and can only write to something
// it reaches without an object. Each entry is the holder's number and the released object.
std::vector<std::pair<int32_t, const QonZObjContents*>> g_released;

TEST(BrelmonteControl, DestructorReleasesTheGroupsLastToFirstThenTheSet) {
  // Held by pointer, so the destructor runs at a chosen point, between installing and removing the
  // observer.
  auto control = std::make_unique<BrelmonteControl>(nullptr);
  QonZObjRef set(LoadedSet(0.5, 1.5, 2.0));
  auto* p = static_cast<QonGDevelopParam*>(set.object);
  control->SetDevelopParam(p);
  control->SetDevelopParamWB(&p->wb);
  control->SetDevelopParamSharp(&p->sharp);
  control->SetDevelopParamTone(&p->tone);
  control->SetDevelopParamSat(&p->sat);
  control->SetDevelopParamUserTone(&p->userTone);
  control->SetDevelopParamDA(&p->da);
  control->SetDevelopParamBrightness(&p->brightness);
  control->SetDevelopParamCL(&p->cl);
  control->SetDevelopParamHotPixel(&p->hotPixel);
  control->SetDevelopParamShad(&p->shad);
  control->SetDevelopParamDist(&p->dist);
  control->SetDevelopParamRB(&p->rb);
  control->SetDevelopParamRotAffine(&p->rotAffine);
  // The position is the holder number the observer reports: 0 to 12 for the groups in the order
  // set above, 13 for the complete set.
  const QonZObjContents* held[14] = {
      control->GetDevelopParamWB(),         control->GetDevelopParamSharp(),     control->GetDevelopParamTone(),
      control->GetDevelopParamSat(),        control->GetDevelopParamUserTone(),  control->GetDevelopParamDA(),
      control->GetDevelopParamBrightness(), control->GetDevelopParamCL(),        control->GetDevelopParamHotPixel(),
      control->GetDevelopParamShad(),       control->GetDevelopParamDist(),      control->GetDevelopParamRB(),
      control->GetDevelopParamRotAffine(),  control->HeldDevelopParam()};
  // Each duplicate is its own object, held once, and none is the caller's.
  for (const QonZObjContents* h : held) {
    ASSERT_NE(h, nullptr);
    // A count of 1 means that the control has the only reference, so its release is the one that
    // ends the object.
    EXPECT_EQ(h->Count(), 1);
  }
  EXPECT_NE(held[0], &p->wb);
  g_released.clear();
  BrelmonteControl::SetReleaseObserver(
      [](int32_t holder, const QonZObjContents* object) { g_released.emplace_back(holder, object); });
  // After this the pointers in held refer to released objects. They may still be compared as
  // addresses but not followed.
  control.reset();
  // Removed before the checks, so controls destroyed later add nothing to the record.
  BrelmonteControl::SetReleaseObserver(nullptr);
  ASSERT_EQ(g_released.size(), 14u);
  for (int32_t i = 0; i < 14; ++i) {
    // The groups go in reverse: i = 0 expects holder 12 (RotAffine), i = 12 expects holder 0 (WB),
    // and the last, i = 13, expects the complete set.
    const int32_t expected = i < 13 ? 12 - i : 13;
    EXPECT_EQ(g_released[size_t(i)].first, expected);
    EXPECT_EQ(g_released[size_t(i)].second, held[expected]);
  }
}

}  // namespace
