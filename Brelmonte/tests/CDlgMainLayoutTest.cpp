// The main dialog's layout, its control refresh, the exposure controls and
// the key assignment it installs at initialisation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMainMenu.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/ScrollBar.h"
#include "ui/TrackBar.h"

namespace {

using cdlgtest::Hosted;
using Box = std::array<int32_t, 4>;

// The numbers of the layout rules for a client of w x h, side buttons of
// width b, bars of vertical width vw and horizontal height hh.
struct Expected {
  QonZRect preview;
  Box narrow, narrowMarked, widen;
};

}  // namespace

// Each row sets a client size, a controls state and a scroll stub, then runs a control refresh and
// a relayout. The layout the dialog records is compared with positions worked out by hand from the
// client size and the measured widths.
TEST(CDlgMainLayout, PreviewAndSideButtonsFollowTheClientSizeIncludingNegativeHalves) {
  brelfake::Scope fakes;
  Hosted h(800, 600);
  ASSERT_TRUE(h.created);
  CDlgMain& d = h.dialog;
  // The button width and the bar thicknesses are measured on the created dialog rather than
  // written as constants, so the expected positions hold whatever sizes the controls get. Index 2
  // of a box is its width.
  const int32_t b = d.lastLayout.narrow[2];
  ASSERT_GT(b, 0);
  plat::Window* vbar = d.Control(CDlgMain::kIdVScroll);
  plat::Window* hbar = d.Control(CDlgMain::kIdHScroll);
  const int32_t vw = vbar->GetWindowRect().Width(), hh = hbar->GetWindowRect().Height();
  struct Case {
    int32_t w, h;
    bool controls, vertical, horizontal;
    QonZRect preview;
    // A box holds left, top, width and height, while the preview rectangle holds left, top, right
    // and bottom. For a height of 600, H is 475 and half is 235, so the marked button starts at
    // 120 + 235 + 5 = 360. For a height of 100, H is -25 and half is -15, which puts it at 110,
    // above the narrow button's top.
    Box narrow, narrowMarked, widen;
  };
  // H = h - 125, half = (H - 5) / 2 truncated toward zero.
  const std::vector<Case> cases = {
      {800, 600, true, false, false, {5 + b + 3, 120, 800 - b - 3, 595}, {5, 120, b, 235}, {5, 360, b, 235},
       {800 - b, 120, b, 475}},
      {800, 600, true, true, true, {5 + b + 3, 120, 800 - b - 3 - vw - 2, 595 - hh - 2}, {5, 120, b, 235},
       {5, 360, b, 235}, {800 - b, 120, b, 475}},
      {300, 100, true, false, false, {5 + b + 3, 120, 300 - b - 3, 95}, {5, 120, b, -15}, {5, 110, b, -15},
       {300 - b, 120, b, -25}},
      {300, 100, true, false, true, {5 + b + 3, 120, 300 - b - 3, 95 - hh - 2}, {5, 120, b, -15}, {5, 110, b, -15},
       {300 - b, 120, b, -25}},
      {800, 600, false, false, false, {5, 5, 795, 595}, {}, {}, {}},
      {800, 600, false, true, false, {5, 5, 795 - vw - 2, 595}, {}, {}, {}},
      {300, 100, false, true, true, {5, 5, 295 - vw - 2, 95 - hh - 2}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.controls ? " controls" : " bare") +
                 (c.vertical ? " v" : "") + (c.horizontal ? " h" : ""));
    h.Resize(c.w, c.h);
    d.SetControlsShown(c.controls);
    // Clearing the record keeps the boxes of the previous row from satisfying this row's checks.
    d.lastLayout = {};
    // The stub fills range, position and page, first for the horizontal bar and then for the
    // vertical one. A range of 0 means that the bar is not wanted.
    h.dialog.scroll = [&](int16_t out[6], bool) {
      out[0] = c.horizontal ? 10 : 0, out[1] = 0, out[2] = 3;
      out[3] = c.vertical ? 10 : 0, out[4] = 0, out[5] = 3;
      return int16_t(0);
    };
    // The refresh comes first because it queries the stub and settles which bars are shown; the
    // relayout then places the preview and the bars by those flags.
    d.UpdateDialogControls();
    d.Relayout(false);
    EXPECT_EQ(d.GetBarShown(true), c.vertical);
    EXPECT_EQ(d.GetBarShown(false), c.horizontal);
    EXPECT_EQ(d.lastLayout.preview, c.preview);
    EXPECT_EQ(d.GetTargetRect(), c.preview);
    if (c.controls) {
      EXPECT_EQ(d.lastLayout.narrow, c.narrow);
      EXPECT_EQ(d.lastLayout.narrowMarked, c.narrowMarked);
      EXPECT_EQ(d.lastLayout.widen, c.widen);
    }
    if (c.vertical) {
      // The bar begins exactly at the preview's right edge. With controls, the preview gives up vw
      // + 2, so the bar ends at 800 - b - 5 and leaves 5 units before the widen button, where a
      // preview without a bar leaves 3.
      EXPECT_EQ(d.lastLayout.vbar, (Box{c.preview.right, c.preview.top, vw, c.preview.Height()}));
    }
    if (c.horizontal) {
      EXPECT_EQ(d.lastLayout.hbar, (Box{c.preview.left, c.preview.bottom, c.preview.Width(), hh}));
    }
    EXPECT_EQ(vbar->IsShown(), c.vertical);
    EXPECT_EQ(hbar->IsShown(), c.horizontal);
    // A negative height reaches the window as an empty one.
    if (c.controls && c.h == 100) {
      EXPECT_EQ(d.Control(CDlgMain::kIdNarrow)->GetWindowRect().Height(), 0);
    }
  }
}

TEST(CDlgMainLayout, BeforeInitialisationNothingIsLaidOutAndEnterOrEscapeCloseNothing) {
  brelfake::Scope fakes;
  cdlgtest::TestDialog d;
  // This dialog was never given a window, so even a relayout request has to answer false.
  EXPECT_FALSE(d.Relayout(true));
  Hosted h(640, 480);
  ASSERT_TRUE(h.created);
  EXPECT_TRUE(h.dialog.IsInitialised());
  EXPECT_EQ(h.host.openPosts, 1);
  // Enter and Escape reach a dialog as the commands OK and Cancel. Pumping afterwards lets a close
  // that was only posted take effect before the checks.
  h.dialog.SendMessage(plat::kWmCommand, plat::MakeCommandWParam(plat::kIdOk, 0), 0);
  h.dialog.SendMessage(plat::kWmCommand, plat::MakeCommandWParam(plat::kIdCancel, 0), 0);
  h.Pump();
  EXPECT_TRUE(h.dialog.IsAlive());
  EXPECT_TRUE(h.dialog.IsShown());
}

TEST(CDlgMainRefresh, ScrollBarLoopSettlesAsksForBothBarsAfterPassTwoAndRefitsOnOddPasses) {
  brelfake::Scope fakes;
  Hosted h(800, 600);
  ASSERT_TRUE(h.created);
  CDlgMain& d = h.dialog;
  struct Case {
    const char* name;
    // Bars (horizontal, vertical) the controller reports for each query;
    // the last entry repeats.
    std::vector<std::pair<bool, bool>> answers;
    // One entry for each query of a single refresh, holding the flag it passed. The first two are
    // false and later ones true.
    std::vector<bool> bothFlags;
    // Expected when an odd number of queries changed the bars. In the last row the answers go from
    // none to horizontal, to vertical, to both, which is three changes, and a fourth query
    // confirms them. In the row before it there are two changes and no refit.
    bool refit;
  };
  const std::vector<Case> cases = {
      {"no bar", {{false, false}}, {false}, false},
      {"one bar", {{false, true}}, {false, false}, true},
      {"the second bar follows", {{true, false}, {true, true}}, {false, false, true}, false},
      {"a third pass asks for both", {{true, false}, {false, true}, {true, true}}, {false, false, true, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from no bars.
    h.dialog.scroll = [](int16_t out[6], bool) {
      for (int k = 0; k < 6; ++k) out[k] = 0;
      return int16_t(0);
    };
    // This refresh brings the dialog back to no bars, so the number of changes counted for a row
    // does not depend on the row before it.
    d.UpdateDialogControls();
    size_t call = 0;
    h.dialog.scroll = [&](int16_t out[6], bool) {
      const auto& a = c.answers[std::min(call++, c.answers.size() - 1)];
      out[0] = a.first ? 20 : 0, out[1] = 2, out[2] = 5;
      out[3] = a.second ? 30 : 0, out[4] = 4, out[5] = 6;
      return int16_t(0);
    };
    // Reset after the preparing refresh, so that only the refresh under test can count as a refit.
    h.dialog.invalidatedAll = 0;
    d.UpdateDialogControls();
    EXPECT_EQ(d.scrollPasses, c.bothFlags);
    // The counter has already moved past the last query, hence the minus one; the clamp picks the
    // repeated final entry.
    const auto& last = c.answers[std::min(call - 1, c.answers.size() - 1)];
    // The pairs put the horizontal bar first, whereas true asks for the vertical one.
    EXPECT_EQ(d.GetBarShown(false), last.first);
    EXPECT_EQ(d.GetBarShown(true), last.second);
    EXPECT_EQ(h.dialog.invalidatedAll > 0, c.refit);
  }
  // The bars carry the controller's range, page and position.
  auto* v = dynamic_cast<plat::ScrollBar*>(d.Control(CDlgMain::kIdVScroll));
  ASSERT_NE(v, nullptr);
  plat::ScrollInfo si;
  v->GetScrollInfo(&si);
  EXPECT_EQ(si.min, 0);
  // The last row ended with both bars, so the vertical range was 30. The bar's maximum is
  // inclusive, which makes it 30 - 1 = 29.
  EXPECT_EQ(si.max, 29);
  EXPECT_EQ(si.page, 6u);
  EXPECT_EQ(si.pos, 4);
}

TEST(CDlgMainRefresh, RepeatedRefreshesLeaveTheNinePresetsOnce) {
  brelfake::Scope fakes;
  Hosted h(800, 600);
  ASSERT_TRUE(h.created);
  // A refresh that added the presets without first emptying the list would make the count grow
  // with each round.
  for (int i = 0; i < 4; ++i) h.dialog.UpdateDialogControls();
  auto* combo = dynamic_cast<plat::ComboBox*>(h.dialog.Control(CDlgMain::kIdExposureCombo));
  ASSERT_NE(combo, nullptr);
  const std::vector<std::string> want = {"+1.0", "+2/3", "+1/2", "+1/3", "0", "-1/3", "-1/2", "-2/3", "-1.0"};
  ASSERT_EQ(combo->Count(), int32_t(want.size()));
  for (int32_t i = 0; i < combo->Count(); ++i) {
    char text[32] = {};
    combo->SendMessage(plat::kCbGetLbText, plat::WParam(i), plat::LParam(text));
    EXPECT_EQ(text, want[size_t(i)]);
  }
}

TEST(CDlgMainRefresh, ExposureShowsOnSliderAndComboAndTheirChangesReachTheController) {
  brelfake::Scope fakes;
  cdlgtest::MessageBoxes boxes;
  Hosted h(800, 600);
  ASSERT_TRUE(h.created);
  CDlgMain& d = h.dialog;
  auto* slider = dynamic_cast<plat::TrackBar*>(d.Control(CDlgMain::kIdExposureSlider));
  ASSERT_NE(slider, nullptr);
  struct Case {
    double ev;
    int32_t pos;
    const char* text;
  };
  // One slider step is 0.2 EV and the position is floor(ev / 0.2 + 0.5). A half rounds upward: 0.1
  // gives floor(1.0) = 1, but -0.1 gives floor(0.0) = 0. The text keeps the value itself, so it
  // still reads -0.1 with the slider at 0.
  for (const Case& c : {Case{0.1, 1, "+0.1"}, Case{-0.1, 0, "-0.1"}, Case{2.0 / 3.0, 3, "+2/3"}, Case{-1.0, -5, "-1.0"}}) {
    QonGDevelopParam set;
    QonGDPBrightness item;
    item.BiasEV = c.ev;
    item.valid = 1;
    set.brightness.SetAt(set.brightness.GetMethod(), &item);
    EXPECT_EQ(d.SetDevelopParamToDialog(&set), 0);
    EXPECT_TRUE(d.GetExposureEnabled());
    EXPECT_EQ(d.GetSliderPosition(), c.pos) << c.ev;
    EXPECT_EQ(slider->GetPos(), c.pos) << c.ev;
    EXPECT_EQ(d.GetExposureText(), c.text) << c.ev;
    EXPECT_EQ(slider->GetRangeMin(), -5);
    EXPECT_EQ(slider->GetRangeMax(), 10);
    EXPECT_TRUE(slider->IsWindowEnabled());
  }
  d.SetDevelopParamToDialog(nullptr);
  EXPECT_FALSE(d.GetExposureEnabled());
  EXPECT_FALSE(slider->IsWindowEnabled());

  // A current frame for the setter; without files and parameters it shows
  // its failure, which proves the call (final: written).
  cdlgtest::AddFrames(d, 1);
  d.SetCurrentIndex(0);
  slider->SetPos(4, false);
  // The message names the slider as its sender. Position 4 stands for 4 * 0.2 = 0.8, which is no
  // preset and therefore appears as a decimal.
  d.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbEndTrack, 0), slider->Handle().ToLParam());
  EXPECT_EQ(d.GetExposureText(), "+0.8");
  auto* combo = dynamic_cast<plat::ComboBox*>(d.Control(CDlgMain::kIdExposureCombo));
  ASSERT_NE(combo, nullptr);
  combo->SendMessage(plat::kCbSetCurSel, 1);  // "+2/3"
  // Setting the selection by message does not notify the parent, so the test sends the change
  // notification itself.
  d.SendMessage(plat::kWmCommand, plat::MakeCommandWParam(CDlgMain::kIdExposureCombo, plat::kCbnSelChange),
                combo->Handle().ToLParam());
  EXPECT_EQ(d.GetExposureText(), "+2/3");
  EXPECT_EQ(d.GetSliderPosition(), 3);  // floor(0.667 / 0.2 + 0.5)
  // The slider can only show 3 * 0.2 = 0.6 here. That rounded value must not flow back and replace
  // the chosen preset.
  EXPECT_EQ(combo->CurSel(), 1);
}

TEST(CDlgMainRefresh, KeyAssignmentDefaultsAndHintsFollowTheKeysInForce) {
  brelfake::Scope fakes;
  // The 38 default pairs (function, key index).
  const std::vector<std::pair<int32_t, int32_t>> defaults = {
      {12, 0},  {0, 4},   {39, 5},  {40, 6},  {41, 7},  {13, 10}, {14, 11}, {44, 12}, {15, 26}, {16, 17},
      {1, 30},  {10, 37}, {11, 36}, {37, 24}, {38, 19}, {17, 53}, {17, 56}, {18, 55}, {18, 57}, {24, 52},
      {24, 38}, {21, 54}, {21, 58}, {33, 48}, {34, 49}, {35, 51}, {36, 50}, {7, 1},   {8, 2},   {9, 3},
      {48, 14}, {47, 33}, {30, 35}, {45, 29}, {46, 16}, {60, 34}, {62, 63}, {61, 64}};
  struct Case {
    const char* name;
    uint32_t debug;
    // Text in the form "function,key index": "48,13" puts function 48 on key 13.
    std::string assignment;  // "" none
    int32_t key;             // a key index to look at
    int32_t function;        // what it runs
    std::string hint81;      // item 81 (function 48)
  };
  // The last two rows differ only in the switch. With it off, the own text is ignored in use and
  // key 14 still runs function 48; with it on, key 13 runs it and the menu hint changes too.
  const std::vector<Case> cases = {
      {"empty assignment", 0, "", 14, 48, "現像パラメータのコピー(&C)\tCtrl+C"},
      {"own assignment without the switch", 0, "48,13", 14, 48, "現像パラメータのコピー(&C)\tCtrl+C"},
      {"own assignment with the switch", 1, "48,13", 13, 48, "現像パラメータのコピー(&C)\tCtrl+B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment is handed over while the host is being built, because the dialog installs
    // its keys during initialisation.
    Hosted h(640, 480, [&](cdlgtest::TestDialog& d) {
      QonGEnvironment env;
      env.uDebugFlag = c.debug;
      if (!c.assignment.empty()) env.KeyAssign.ReadText(c.assignment.c_str());
      d.SetEnvironment(env);
    });
    ASSERT_TRUE(h.created);
    CDlgMain& d = h.dialog;
    const QonGKeyAssign& settings = d.GetEnvironment().KeyAssign;
    if (c.assignment.empty()) {
      EXPECT_EQ(settings.GetPairCount(), 38);
      for (const auto& [f, key] : defaults) {
        bool found = false;
        // A function may own several keys, as 17 does with 53 and 56, so the search covers them
        // all and does not rely on their order.
        for (int32_t i = 0; i < settings.GetKeyCount(f); ++i) found |= settings.GetKey(f, i) == key;
        EXPECT_TRUE(found) << f << " " << key;
        if (c.debug == 0) {
          EXPECT_EQ(d.GetKeyFunction(key), f) << key;
        }
      }
    }
    ASSERT_NE(settings.GetDefaultCopy(), nullptr);
    // The default copy keeps all 38 pairs even where the settings came from an own assignment.
    EXPECT_EQ(settings.GetDefaultCopy()->GetPairCount(), 38);
    EXPECT_EQ(d.GetKeyFunction(c.key), c.function);
    EXPECT_EQ(d.GetMenuText(81), c.hint81);
    // Every hint names a key that runs the item's function.
    for (int32_t id : {1, 2, 3, 21, 22, 25, 28, 41, 51, 52, 81, 82, 83, 101, 102}) {
      const std::string text = d.GetMenuText(id);
      // The key name follows the tab. It is turned back into a key index and then into a function:
      // for item 81, Ctrl+C leads to key 14 and that to function 48, which must match the item's
      // own function.
      const size_t tab = text.find('\t');
      if (tab == std::string::npos) continue;
      const std::string name = text.substr(tab + 1);
      int32_t key = -1;
      for (int32_t k = 0; k < QonGEnvironmentBase::kKeyCount; ++k)
        if (name == QonGEnvironmentBase::GetKeyName(k)) key = k;
      ASSERT_GE(key, 0) << text;
      EXPECT_EQ(d.GetKeyFunction(key), cdlgmain::MenuFunction(id)) << text;
    }
    EXPECT_GE(h.host.menuRebuilds, 1);
  }
  // Without keys, no hint; an item without a tab stays as it is.
  QonGKeyAssign none;
  EXPECT_EQ(cdlgmain::MenuText(21, none), "拡大(&+)");
  EXPECT_EQ(cdlgmain::MenuText(23, none), "25%(&1)");
  EXPECT_EQ(cdlgmain::MenuText(9999, none), "");
  // Function 0 is a real one in the default pairs, so an unknown item has to answer -1.
  EXPECT_EQ(cdlgmain::MenuFunction(9999), -1);
}
