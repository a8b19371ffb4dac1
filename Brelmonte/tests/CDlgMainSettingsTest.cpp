// The main dialog's settings launcher, the frame's panel commands and the
// aid buttons: what is published, when the image caches go, what reaches
// the standard panel (nothing without one), and the aid group that may be
// all off.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/CMainFrameDialog.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/tests/TempFolder.h"
#include "ui/Button.h"

namespace {

// Stands in for the settings dialogs. RunSettingDialog hands the settings copy to the test's run
// function, which edits it and answers OK or cancel, and the counters show what the launcher did
// around that call.
class SettingsDialog : public cdlgtest::TestDialog {
public:
  // An empty run answers false, which the launcher takes as a cancelled dialog.
  std::function<bool(int32_t, QonGEnvironment*)> run;
  std::vector<int32_t> kindsRun;
  int32_t releases = 0;
  // The kind is noted before run is asked, so a cancelled dialog is on record as well.
  bool RunSettingDialog(int32_t kind, QonGEnvironment* settings) override {
    kindsRun.push_back(kind);
    return run && run(kind, settings);
  }
  // Counts the call and passes it on, so the dialog still drops its caches as it would without the
  // test class.
  void ReleaseAllImageCaches() override {
    ++releases;
    cdlgtest::TestDialog::ReleaseAllImageCaches();
  }
};

// A standard panel without windows. Toggles are only counted, and the visibility queries all
// answer true, so an answer of "not shown" has to come from the dialog's own path without a panel.
class CountingPanel : public BrelmonteControl {
public:
  using BrelmonteControl::BrelmonteControl;
  // A key appears with its first toggle, so comparing the whole map also finds a toggle that
  // nobody asked for.
  std::map<std::string, int32_t> toggles;
  void ToggleToneCurveWindow() override { ++toggles["tone"]; }
  void ToggleToneCurveRGBWindow() override { ++toggles["rgb"]; }
  void ToggleHighlightWindow() override { ++toggles["highlight"]; }
  void ToggleExifInfoWindow() override { ++toggles["exif"]; }
  void ToggleHotPixelWindow() override { ++toggles["hot"]; }
  void ToggleSpareWindow1() override { ++toggles["wb"]; }
  void ToggleSpareWindow2() override { ++toggles["wb2"]; }
  void ToggleSpareWindow3() override { ++toggles["x1"]; }
  void ToggleSpareWindow4() override { ++toggles["x2"]; }
  bool IsToneCurveWindowVisible() override { return true; }
  bool IsToneCurveRGBWindowVisible() override { return true; }
  bool IsHighlightWindowVisible() override { return true; }
  bool IsExifInfoWindowVisible() override { return true; }
  bool IsHotPixelWindowVisible() override { return true; }
  bool IsSpareWindow1Visible() override { return true; }
  bool IsSpareWindow2Visible() override { return true; }
  bool IsSpareWindow3Visible() override { return true; }
  bool IsSpareWindow4Visible() override { return true; }
};

}  // namespace

// Clicks go through the real buttons. Each row checks both the button states and the preview mode,
// since the two could drift apart.
TEST(CDlgMainSettings, AidButtonsActAsAGroupThatMayBeAllOff) {
  cdlgtest::MessageBoxes boxes;
  plat::Window top;
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 800, 600}, {});
  cdlgtest::RecordingHost host;
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create(top.Handle(), &host));
  const struct {
    std::vector<int32_t> clicks;
    std::vector<bool> checks;  // Gray, Grad., Hist.
    // The mode follows the button left on: 1 for Gray, 2 for Grad., 3 for Hist., and -1 when none
    // is on.
    int32_t mode;
  } cases[] = {
      {{CDlgMain::kIdAidGrad}, {false, true, false}, 2},
      {{CDlgMain::kIdAidGrad, CDlgMain::kIdAidGrad}, {false, false, false}, -1},
      {{CDlgMain::kIdAidGray, CDlgMain::kIdAidHist}, {false, false, true}, 3},
      {{CDlgMain::kIdAidHist, CDlgMain::kIdAidGray}, {true, false, false}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clicks.size() << " clicks ending on " << c.clicks.back());
    // The loop relies on the three ids being consecutive, in the order Gray, Grad., Hist. Buttons
    // and mode are both reset because row one leaves Grad. checked: the two clicks of row two
    // would otherwise turn it off and on again and end at 2 instead of -1.
    for (int32_t id = CDlgMain::kIdAidGray; id <= CDlgMain::kIdAidHist; ++id)
      dynamic_cast<plat::Button*>(dlg.Control(id))->SetCheck(plat::kBstUnchecked);
    dlg.SetPreviewPanelMode(-1);
    // Sent, not posted, so the click has been handled when the states are read and no queue needs
    // pumping.
    for (int32_t id : c.clicks) dlg.Control(id)->SendMessage(plat::kBmClick);
    std::vector<bool> checks;
    for (int32_t id = CDlgMain::kIdAidGray; id <= CDlgMain::kIdAidHist; ++id)
      checks.push_back(dynamic_cast<plat::Button*>(dlg.Control(id))->GetCheck() == plat::kBstChecked);
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(dlg.GetPreviewPanelMode(), c.mode);
  }
  dlg.DestroyWindow();
  top.DestroyWindow();
}

// The rows share one global environment. What an accepted row publishes is the starting point of
// the next, so the order of the table matters.
TEST(CDlgMainSettings, OnlyAChangedWarningLevelReleasesTheImageCachesAndCancelPublishesNothing) {
  cdlgtest::MessageBoxes boxes;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  plat::Window top;
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 800, 600}, {});
  cdlgtest::RecordingHost host;
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create(top.Handle(), &host));
  cdlgtest::AddFrames(dlg, 2);
  const struct {
    const char* name;
    int32_t kind;
    bool ok;
    // -1 leaves the field as it is; other values are written into the settings the dialog
    // receives.
    int32_t highlight, shadow, oneClick;
    // Expected calls of ReleaseAllImageCaches. The "save format" row publishes highlight level 91
    // and still expects 0, so the kind counts as well as the changed level.
    int32_t released;
  } cases[] = {
      {"highlight level", 2, true, 90, -1, -1, 1},
      {"shadow level", 2, true, -1, 10, -1, 1},
      {"other function", 2, true, -1, -1, 50, 0},
      {"cancelled", 2, false, 85, -1, -1, 0},
      {"save format", 1, true, 91, -1, -1, 0},
      {"trouble shooting cancelled", 3, false, -1, -1, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QonGEnvironment before;
    // Taken before the launcher runs, as the reference for fields that must not change. In the
    // "cancelled" row it holds highlight level 90 from the first row, and the 85 written by the
    // dialog must not replace it.
    before.Assign(GetQonGGlobal()->environment);
    dlg.releases = 0;
    dlg.run = [&](int32_t, QonGEnvironment* s) {
      if (c.highlight >= 0) s->HilightWarningLevel = c.highlight;
      if (c.shadow >= 0) s->ShadowWarningLevel = c.shadow;
      if (c.oneClick >= 0) s->OneClickEV = c.oneClick;
      return c.ok;
    };
    dlg.ShowSettingDialog(c.kind);
    EXPECT_EQ(dlg.releases, c.released);
    const QonGEnvironment& now = GetQonGGlobal()->environment;
    EXPECT_EQ(now.HilightWarningLevel, c.ok && c.highlight >= 0 ? c.highlight : before.HilightWarningLevel);
    EXPECT_EQ(now.ShadowWarningLevel, c.ok && c.shadow >= 0 ? c.shadow : before.ShadowWarningLevel);
    EXPECT_EQ(now.OneClickEV, c.ok && c.oneClick >= 0 ? c.oneClick : before.OneClickEV);
  }
  // The key settings (kind 4) and unknown kinds open nothing.
  dlg.kindsRun.clear();
  // RunSettingDialog records each call, so an empty list means that no dialog was asked for.
  for (int32_t kind : {0, 4, 5}) dlg.ShowSettingDialog(kind);
  EXPECT_TRUE(dlg.kindsRun.empty());
  dlg.DestroyWindow();
  top.DestroyWindow();
}

// The same nine commands run with a panel linked and then without one, through the frame's link
// and through the dialog's own query.
TEST(CDlgMainSettings, WithTheDetailedPanelShownEveryPanelCommandDoesNothingAndEveryQueryAnswersZero) {
  cdlgtest::MessageBoxes boxes;
  plat::Window top;
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 800, 600}, {});
  cdlgtest::RecordingHost host;
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create(top.Handle(), &host));
  BrelmonteMainFrameLink link(&dlg);
  CountingPanel panel(&dlg);
  const struct {
    uint32_t command;
    const char* name;
  } commands[] = {{32859, "tone"}, {32948, "rgb"}, {32945, "highlight"}, {32949, "exif"}, {32952, "hot"},
                  {32953, "wb"},   {32962, "wb2"}, {32974, "x1"},        {32975, "x2"}};
  for (const bool standard : {true, false}) {
    SCOPED_TRACE(standard ? "standard panel linked" : "detailed panel shown");
    panel.toggles.clear();
    // A null standard panel is how the dialog knows the detailed panel is shown.
    dlg.SetStandardPanel(standard ? &panel : nullptr);
    for (const auto& c : commands) {
      link.ToggleToolWindow(c.command);
      EXPECT_EQ(link.IsToolWindowShown(c.command), standard) << c.name;
      EXPECT_EQ(dlg.IsPanelWindowShown(c.command), standard ? 1 : 0) << c.name;
    }
    // One toggle per command with the panel, an empty map without. Command 32859 must give "tone"
    // 1; a command routed to a neighbour's window would show as one missing key and one count of
    // 2.
    std::map<std::string, int32_t> expected;
    if (standard)
      for (const auto& c : commands) expected[c.name] = 1;
    EXPECT_EQ(panel.toggles, expected);
  }
  // An id outside the table is ignored and reported as not shown.
  link.ToggleToolWindow(12345);
  EXPECT_FALSE(link.IsToolWindowShown(12345));
  // The panel is declared after the dialog and is destroyed before it, so the dialog must hold no
  // pointer to it by then.
  dlg.SetStandardPanel(nullptr);
  dlg.DestroyWindow();
  top.DestroyWindow();
}
