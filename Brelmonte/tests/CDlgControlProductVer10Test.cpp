// The develop control panel's frame: pages, apply modes, registers, keys,
// tool windows, any subset of windows, and its picture.
#include <gtest/gtest.h>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGKeyAssign.h"
#include "ui/tests/GoldenImage.h"

namespace panel_test {

class CDlgControlProductVer10 : public PanelFixture {
protected:
  // Counts the log entries equal to the whole text, not those that contain it. An entry such as
  // "6: create 161 child" starts with the window's kind; kinds 0 to 5 are the pages and 6 to 10
  // the tool windows.
  int32_t Count(const std::string& entry) const {
    int32_t n = 0;
    for (const std::string& s : factory.log) n += s == entry;
    return n;
  }
  // Sends the slider what a trackbar reports while its thumb is moved: the tracking code in the
  // low word, the position in the high word and the trackbar's handle as the sender. Anything
  // posted in answer still needs a Pump.
  void DragLpfTo(double value) {
    auto& s = panel->m_lpfSlider;
    s.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, uint16_t(s.ValueToPos(value))),
                  s.m_slider.Handle().ToLParam());
  }
};

// No set has been shown here, so this is the state the panel starts with.
TEST_F(CDlgControlProductVer10, StartsOnTheExposurePageWithTheToneCurveWindowMadeHidden) {
  EXPECT_EQ(panel->m_initialised, 1);
  EXPECT_EQ(panel->m_page, 0);
  ASSERT_NE(PageFake(0), nullptr);
  EXPECT_TRUE(PageFake(0)->window.IsVisible());
  // Over the page area.
  const plat::Rect area = cbrel::RectInParent(panel->m_pageArea);
  EXPECT_EQ(cbrel::RectInParent(PageFake(0)->window), area);
  EXPECT_EQ(Count("6: create 161 child"), 1);
  EXPECT_FALSE(panel->IsToneCurveWindowVisible());
  EXPECT_EQ(panel->m_toneDlgShow, plat::kSwHide);
  // The colour combo offers manual from the start.
  EXPECT_EQ(Rows(panel->m_colorCombo), (std::vector<std::pair<std::string, int32_t>>{{"マニュアル指定", 3}}));
}

TEST_F(CDlgControlProductVer10, PageButtonsRecreateTheirPageAndComboFocusDoesNotRepeat) {
  Show(*Fixture());
  const int32_t made = Count("0: create 147 child");
  plat_test::ClickAt(*plat_test::Item(*panel, 1184), 5, 5);  // the current page's button
  EXPECT_EQ(Count("0: create 147 child"), made + 1);
  // There are as many deletions as there were creations before the click, so the old windows are
  // gone and just the new one is left.
  EXPECT_EQ(Count("delete 0"), made);

  plat::SetFocus(panel->m_wbCombo.Handle());  // the WB page
  plat_test::Pump();
  EXPECT_EQ(panel->m_page, 1);
  EXPECT_EQ(Count("1: create 205 child"), 1);
  EXPECT_EQ(PageFake(0), nullptr);
  ASSERT_NE(PageFake(1), nullptr);
  EXPECT_EQ(PageFake(1)->shown, (std::vector<std::string>{"wb 1 0"}));
  // Making the page must not take the focus from the combo that asked for it.
  EXPECT_EQ(plat::GetFocus(), panel->m_wbCombo.Handle());
  // Moves the focus away and back, so that the combo is entered a second time with its page
  // already current.
  plat::SetFocus(panel->Handle());
  plat::SetFocus(panel->m_wbCombo.Handle());  // again: the page stays
  plat_test::Pump();
  EXPECT_EQ(Count("1: create 205 child"), 1);
  plat_test::ClickAt(*plat_test::Item(*panel, 1185), 5, 5);  // its button does recreate it
  EXPECT_EQ(Count("1: create 205 child"), 2);
  // The develop button and a page index outside 0..5.
  plat_test::ClickAt(*plat_test::Item(*panel, 1189), 5, 5);
  EXPECT_EQ(panel->m_page, 5);
  ASSERT_NE(PageFake(5), nullptr);
  // An index outside the range still closes the current page and puts none in its place.
  panel->ShowPage(6, false);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(panel->Page(i), nullptr);
}

TEST_F(CDlgControlProductVer10, AutoApplyOnMakesOneRealTimeCallPerEdit) {
  Show(*Fixture());
  // Switched on before the log is cleared, so that a call made by the switching is not counted as
  // the edit's.
  panel->SetAutoApply(1, false);
  controller.calls.clear();
  DragLpfTo(100);
  plat_test::Pump();
  EXPECT_EQ(controller.calls, std::vector<std::string>{"RealTime"});
  ASSERT_EQ(controller.realTimes.size(), 1u);
  EXPECT_EQ(controller.realTimes[0].lpf, 100);
  // Each movement of a drag is one call; the panel does not wait.
  for (double v : {110.0, 120.0, 130.0}) DragLpfTo(v);
  plat_test::Pump();
  EXPECT_EQ(controller.Calls("RealTime").size(), 4u);
  EXPECT_EQ(controller.realTimes.back().lpf, 130);
  // The exposure menu: one call as well.
  controller.calls.clear();
  panel->m_exposureSlider.OnMenuCommand(CBrelExposureEditSliderCtrl::kFirstMenuId);
  plat_test::Pump();
  EXPECT_EQ(controller.calls, std::vector<std::string>{"RealTime"});
  EXPECT_EQ(controller.realTimes.back().bias, 1.0);
}

TEST_F(CDlgControlProductVer10, AutoApplyOffChangesOnlyTheWorkingSetUntilApplied) {
  Show(*Fixture());
  panel->SetAutoApply(0, false);
  controller.calls.clear();
  DragLpfTo(90);
  plat_test::Pump();
  EXPECT_TRUE(controller.calls.empty());
  EXPECT_EQ(panel->GetDevelopParam()->da.GetAt(6)->lpfLevel, 90);  // the working set has it
  // The develop page's "プレビューに反映" and the panel's apply button.
  panel->ApplyChanges();
  plat_test::ClickAt(*plat_test::Item(*panel, 1184), 5, 5);
  panel->SendMessage(plat::kWmCommand, plat::MakeWParam(1020, plat::kBnClicked), 0);
  panel->SendMessage(plat::kWmCommand, plat::MakeWParam(1023, plat::kBnClicked), 0);
  // An explicit apply is logged as Function or Develop and not as RealTime, so the full list also
  // shows that the earlier drag caused no late call.
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"Function 0", "Function 0", "Develop 0"}));
}

TEST_F(CDlgControlProductVer10, SetAutoApplyWithSavePublishesTheSetting) {
  QonGGlobal global;
  bool owned = false;
  // The local object takes the place of the global one and is handed over as not owned, since it
  // lives on the stack. The flag of the previous one is kept in owned and goes back with it at the
  // end.
  QonGGlobal* previous = QonGSwapGlobal(&global, false, &owned);
  // Ends on 1, so that the unsaved switch to 0 below has something to differ from: AutoPreview
  // must still be true.
  for (int32_t on : {1, 0, 1}) {
    panel->SetAutoApply(on, true);
    EXPECT_EQ(panel->IsAutoApply(), on != 0);
    // The lock is held just to the end of the pass and is released before the next SetAutoApply
    // publishes its value.
    QonGLibraryLockGuard guard;
    ASSERT_NE(guard.Get(), nullptr);
    EXPECT_EQ(guard.Get()->environment.AutoPreview, on != 0);
  }
  panel->SetAutoApply(0, false);  // not saved
  {
    QonGLibraryLockGuard guard;
    EXPECT_TRUE(guard.Get()->environment.AutoPreview);
  }
  QonGSwapGlobal(previous, owned, &owned);
}

TEST_F(CDlgControlProductVer10, CancelledDropDownActsAsTheSelectionAndAStalePostIsIgnored) {
  auto set = Fixture();
  set->wb.SetMethod(30);
  Show(*set);
  panel->SetAutoApply(1, false);
  controller.calls.clear();
  // Brings up the white-balance page first. The log was cleared before this, so the single
  // RealTime call counted below leaves no room for one from the focus or from opening the list.
  plat::SetFocus(panel->m_wbCombo.Handle());
  plat_test::Pump();
  panel->m_wbCombo.ShowDropDown(true);
  plat_test::Pump();
  plat_test::Press(plat::kVkEscape);
  EXPECT_EQ(controller.Calls("RealTime").size(), 1u);
  EXPECT_EQ(SelectedData(panel->m_wbCombo), 30);
  // A post whose combo is gone by the time it arrives.
  plat_test::Probe gone;
  ASSERT_TRUE(gone.Create(0, "", plat::kWsChild, plat::Rect{0, 0, 5, 5}, panel->Handle(), 1172));
  // The handle is noted while the window exists; after DestroyWindow the message names a sender
  // that is gone. The second post has no sender at all.
  const plat::LParam stale = gone.Handle().ToLParam();
  gone.DestroyWindow();
  panel->PostMessage(plat::kWmCommand, plat::MakeWParam(1172, plat::kCbnSelChange), stale);
  panel->PostMessage(plat::kWmCommand, plat::MakeWParam(1173, plat::kCbnSelChange), 0);
  plat_test::Pump();
  EXPECT_EQ(controller.Calls("RealTime").size(), 1u);
}

TEST_F(CDlgControlProductVer10, RegistersStoreOnlyWithACurrentRecordTitledByTheClock) {
  // A fixed time with one-digit parts, so that the title has to be padded: 9, 5 and 7 give
  // 09:05:07.
  panel->SetClock([] {
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
  });
  panel->StoreReserveParam(0);  // no working set
  EXPECT_TRUE(controller.calls.empty());
  Show(*Fixture());
  SetItemSelected(controller.GetFileData(0), false);
  controller.SetCurrentIndex(-1);
  panel->StoreReserveParam(1);
  EXPECT_EQ(controller.calls, std::vector<std::string>{"Function 0"});  // applied, nothing stored
  controller.calls.clear();
  controller.SetCurrentIndex(0);
  SetItemSelected(controller.GetFileData(0), true);
  // The order in the log counts: the changes are applied before the register is written.
  panel->StoreReserveParam(2);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"Function 0", "Reserve 2 09:05:07"}));
}

TEST_F(CDlgControlProductVer10, FunctionKeysRunFromTheExposureEditButNotWhenRepeated) {
  Show(*Fixture());
  CBrelEdit& edit = panel->m_exposureSlider.Edit();
  plat::SetFocus(edit.Handle());
  plat_test::Pump();
  const std::string before = edit.Text();
  controller.calls.clear();
  // This is F5; the index counts from F1 as 0, which gives 4.
  plat::InjectKey(plat::kVkF1 + 4, true);
  plat_test::Pump();
  EXPECT_EQ(controller.calls, std::vector<std::string>{"Key 4"});
  // A second press with no release between them is how a held key arrives, and it must not run the
  // function again.
  plat::InjectKey(plat::kVkF1 + 4, true);  // held: auto-repeated
  plat_test::Pump();
  plat::InjectKey(plat::kVkF1 + 4, false);
  plat_test::Pump();
  EXPECT_EQ(controller.calls, std::vector<std::string>{"Key 4"});
  EXPECT_EQ(edit.Text(), before);
  // The edit keeps its editing keys: Home and Delete edit the text.
  plat_test::Press(plat::kVkHome);
  plat_test::Press(plat::kVkDelete);
  EXPECT_EQ(controller.calls, std::vector<std::string>{"Key 4"});
  // Home puts the caret at the start and Delete removes the first character, so the text is one
  // shorter. On the combo below, Home runs its assigned function instead, "Key 51".
  EXPECT_EQ(edit.Text(), before.substr(1));
  // On the panel's own window and on a combo.
  plat::SetFocus(panel->Handle());
  plat_test::PressWith(plat::kVkControl, 'S');
  plat::SetFocus(panel->m_toneCombo.Handle());
  plat_test::Press(plat::kVkHome);
  EXPECT_EQ(controller.Calls("Key"), (std::vector<std::string>{"Key 4", "Key 30", "Key 51"}));
}

TEST_F(CDlgControlProductVer10, KeyAssignmentIndexes) {
  using K = QonGEnvironmentBase;
  struct Case {
    // KeyToAssignIndex takes no modifier argument and goes by the key state, so the test holds
    // this key down around the calls.
    int32_t modifier;  // 0: none
    int32_t vk;
    int32_t index;
  } cases[] = {
      {0, plat::kVkF1, K::KEY_F1},
      {0, plat::kVkF1 + 11, K::KEY_F12},
      {plat::kVkControl, 'A', K::KEY_CTRL_A},
      {plat::kVkControl, 'Z', K::KEY_CTRL_Z},
      {plat::kVkControl, '0', K::KEY_CTRL_0},
      {plat::kVkControl, '9', K::KEY_CTRL_9},
      {0, plat::kVkPrior, K::KEY_PAGE_UP},
      {0, plat::kVkNext, K::KEY_PAGE_DOWN},
      {0, plat::kVkEnd, K::KEY_END},
      {0, plat::kVkHome, K::KEY_HOME},
      {plat::kVkShift, plat::kVkLeft, K::KEY_SHIFT_LEFT},
      {plat::kVkShift, plat::kVkDown, K::KEY_SHIFT_DOWN},
      {plat::kVkControl, plat::kVkOemPlus, K::KEY_CTRL_PLUS},
      {plat::kVkControl, plat::kVkSubtract, K::KEY_CTRL_MINUS},
      {plat::kVkControl, plat::kVkLeft, K::KEY_CTRL_LEFT},
      {plat::kVkControl, plat::kVkDown, K::KEY_CTRL_DOWN},
      {0, plat::kVkDelete, K::KEY_DELETE},
      {plat::kVkShift, plat::kVkDelete, K::KEY_SHIFT_DELETE},
      {0, 'A', -1},
      {0, plat::kVkLeft, -1},
      {0, plat::kVkReturn, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.modifier) + " " + std::to_string(c.vk));
    plat::ResetKeyStates();
    if (c.modifier) plat::InjectKey(c.modifier, true);
    plat_test::Pump();
    EXPECT_EQ(KeyToAssignIndex(uint32_t(c.vk), 1), c.index);
    // Bit 30 of a key message's parameter says that the key was already down. Such a repeat gives
    // -1 even for an assigned key, while the plain 1 above is a first press.
    EXPECT_EQ(KeyToAssignIndex(uint32_t(c.vk), 1 | (1 << 30)), -1);
    if (c.modifier) plat::InjectKey(c.modifier, false);
    plat_test::Pump();
  }
  // Ctrl together with Alt is looked up apart from Ctrl alone: 0 has an index of its own there and
  // 1 has none.
  plat::InjectKey(plat::kVkControl, true);
  plat::InjectKey(plat::kVkMenu, true);
  plat_test::Pump();
  EXPECT_EQ(KeyToAssignIndex('0', 1), K::KEY_ALT_CTRL_0);
  EXPECT_EQ(KeyToAssignIndex('1', 1), -1);
  // Ctrl and Alt were pressed without a release, so the states are reset to keep them from
  // reaching a later test.
  plat::ResetKeyStates();
}

TEST_F(CDlgControlProductVer10, ToolWindowTogglesShowAndHideHandingOverTheirSets) {
  Show(*Fixture());
  struct Case {
    int32_t kind;
    std::function<void()> toggle;
    std::function<bool()> visible;
    const char* handed;
    const char* created;
  } cases[] = {
      {6, [&] { panel->ToggleToneCurve(); }, [&] { return panel->IsToneCurveWindowVisible(); }, "usertone 0 0",
       "6: create 161 child"},
      {7, [&] { panel->ToggleToneCurveRGB(); }, [&] { return panel->IsToneCurveRGBWindowVisible(); }, "usertone 0 0",
       "7: create 438 child"},
      {8, [&] { panel->ToggleExifInfo(); }, [&] { return panel->IsExifInfoWindowVisible(); }, nullptr,
       "8: create 439 child"},
      {9, [&] { panel->ToggleHighlightWindow(); }, [&] { return panel->IsHighlightWindowVisible(); }, "cl 3 0",
       "9: create 168 top"},
      {10, [&] { panel->ToggleHotPixel(); }, [&] { return panel->IsHotPixelWindowVisible(); }, "hotpixel 0 0",
       "10: create 171 top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The tone-curve window exists hidden from the start, so this shows it without making another.
    // The count of one creation therefore holds for it as well as for the windows made on first
    // use.
    c.toggle();
    plat_test::Pump();
    EXPECT_TRUE(c.visible());
    FakeWindow* w = factory.Latest(c.kind);
    ASSERT_NE(w, nullptr);
    if (c.handed) {
      EXPECT_EQ(w->shown.back(), c.handed);
    }
    c.toggle();
    plat_test::Pump();
    EXPECT_FALSE(c.visible());
    c.toggle();  // shown again, the same window
    EXPECT_TRUE(c.visible());
    EXPECT_EQ(Count(c.created), 1);
  }
  // The Exif window received the current record.
  EXPECT_GE(Count("8: record"), 1);
  // The highlight window's own set is read back when it is hidden.
  QonGDPSetCL own(Fixture()->cl);
  own.SetMethod(1);
  factory.Latest(9)->SetOwn(own);
  // The loop left the window shown, so this call hides it, and its method 1 replaces the 3 it was
  // handed.
  panel->ToggleHighlightWindow();
  EXPECT_EQ(panel->BrelmonteControl::GetDevelopParamCL()->GetMethod(), 1);
}

TEST_F(CDlgControlProductVer10, AnySubsetOfWindowsIsSkippedNeverReached) {
  // A panel whose factory makes nothing, and one with the develop page only.
  for (std::vector<int32_t> kinds : {std::vector<int32_t>{-1}, std::vector<int32_t>{5}}) {
    FakeFactory none;
    none.kinds = kinds;
    Panel bare(&controller);
    // Set before Create, because the panel already asks for its first page and the tone-curve
    // window there.
    bare.SetWindowFactory(none.Get());
    ASSERT_TRUE(bare.Create(parent.Handle()));
    controller.panel = &bare;
    auto set = Fixture();
    bare.SetDevelopParam(set.get());
    bare.SetAutoApply(1, false);
    // Ends on page 5, the one the second factory can make, which is why Page(5) is looked at
    // below.
    for (int32_t page = 0; page < 6; ++page) bare.ShowPage(page, true);
    bare.ToggleToneCurve();
    bare.ToggleToneCurveRGB();
    bare.ToggleExifInfo();
    bare.ToggleHighlightWindow();
    bare.ToggleHotPixel();
    bare.SetToneCurveMarker(reinterpret_cast<const uint8_t*>("abc"), true);
    bare.AddToneCurveMarkerPoints();
    bare.OnControlChanged();
    bare.UpdateFunctionState();
    EXPECT_NE(bare.GetDevelopParam(), nullptr);
    EXPECT_FALSE(bare.IsToneCurveWindowVisible());
    EXPECT_FALSE(bare.IsHotPixelWindowVisible());
    EXPECT_EQ(bare.Page(5) != nullptr, kinds[0] == 5);
    // Pointed back before the bare panel is destroyed at the end of the pass; the controller would
    // otherwise keep a pointer to a panel that is gone.
    controller.panel = panel.get();
  }
}

TEST_F(CDlgControlProductVer10, PictureOfThePanelWithTheExposurePage) {
  Show(*Fixture());
  // An empty result stands for a match; any other text appears in the failure message.
  EXPECT_EQ(plat_test::CompareWithGolden("CDlgControlProductVer10_page0", *plat_test::Picture(parent)), "");
}

}  // namespace panel_test
