// The main dialog's colour-matching commands: the view's two test-menu
// command ids sent to the dialog reach the procedure with the dialog's
// controller, standard panel and the host's installation folder; cancelled
// dialogs compute nothing, the automatic command asks nothing and refuses
// without a standard panel, and the wait cursor ends as it began.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "ui/Cursor.h"

namespace {

using cdlgtest::MessageBoxes;

// The fixed folder lets the automatic command's chart path be compared as a whole text. The
// measurement below is replaced and opens no chart, so nothing is read from this folder through
// it.
struct FolderHost : cdlgtest::RecordingHost {
  std::string GetInstallFolder() override { return "/opt/qon-colour-test"; }
};

// Stands in for the three places where a colour command would wait for the user or compute. Each
// override counts or records its call, so a case can tell how far the command came before it
// stopped.
class ColourDialog : public cdlgtest::TestDialog {
public:
  bool AskColorMatchSettings(CDlgMainColorMatching::Settings* s) override {
    ++settingsAsked;
    // The answers are filled in even when the dialog is scripted as cancelled, so only the
    // returned false tells the caller to stop.
    s->method = 4;
    s->space = 1;
    return settingsOk;
  }
  bool AskChartFile(std::string* path) override {
    ++filesAsked;
    *path = "/tmp/qon-colour-chart.txt";
    return fileOk;
  }
  int16_t MeasureColorMatching(BrelmonteFileData*, double*, double*, double*, double*, double*, const QonZPoint*,
                               const QonYPathSpecA& chart, int32_t method, const double*, bool, int32_t space,
                               QonZStringEx2*) override {
    QonZStringEx2 t;
    chart.GetPathText(t);
    charts.push_back(t.GetString() ? t.GetString() : "");
    methods.push_back(method);
    spaces.push_back(space);
    // The count is taken inside the measurement because the wait cursor has ended again by the
    // time the command returns.
    waitDuringMeasure = plat::WaitCursorCount();
    return -1;  // the outcome's message is the procedure's own
  }
  bool settingsOk = true, fileOk = true;
  int32_t settingsAsked = 0, filesAsked = 0, waitDuringMeasure = -1;
  std::vector<std::string> charts;
  std::vector<int32_t> methods, spaces;
};

}  // namespace

TEST(CDlgMainColorCommands, TheViewsCommandIdsRunTheColourMatchingWithTheDialogsControllerPanelAndFolder) {
  MessageBoxes boxes;
  plat::Window top;
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 640, 480}, {});
  FolderHost host;
  ColourDialog dlg;
  ASSERT_TRUE(dlg.Create(top.Handle(), &host));
  cdlgtest::AddFrames(dlg, 2);
  // The commands work on a single selected frame, so one of the two frames is selected here and
  // checked on the next line.
  dlg.SelectFileIndex(0, false, false, true, 0);
  ASSERT_NE(dlg.GetSingleSelectedFileData(), nullptr);
  // The count is compared with this starting value, not with zero, so the test does not depend on
  // what else in the process holds a wait cursor.
  const int32_t waitBefore = plat::WaitCursorCount();
  auto send = [&](int32_t id) {
    // Clearing first makes the last text and the number of texts belong to this command alone.
    MessageBoxes::Texts().clear();
    dlg.SendMessage(plat::kWmCommand, plat::MakeWParam(uint16_t(id), 0), 0);
  };
  const std::string failed = "カラーマッチングに失敗しました。";

  struct Case {
    int32_t id;
    bool settingsOk, fileOk, panel;
    int32_t settingsAsked, filesAsked, measured;
  };
  const Case cases[] = {
      {CDlgMain::kCmdColorMatching, false, true, true, 1, 0, 0},    // settings cancelled
      {CDlgMain::kCmdColorMatching, true, false, true, 1, 1, 0},    // file dialog cancelled
      {CDlgMain::kCmdColorMatching, true, true, true, 1, 1, 1},     // computed (and failed)
      {CDlgMain::kCmdAutoColorMatching, true, true, false, 0, 0, 0},  // no standard panel
      {CDlgMain::kCmdAutoColorMatching, true, true, true, 0, 0, 1},   // computed (and failed)
  };
  BrelmonteControl panel(&dlg);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " settings " << c.settingsOk << " file " << c.fileOk << " panel "
                                    << c.panel);
    dlg.settingsOk = c.settingsOk;
    dlg.fileOk = c.fileOk;
    // waitDuringMeasure is not reset here; it is read only in cases that measured, where the
    // measurement has just written it.
    dlg.settingsAsked = dlg.filesAsked = 0;
    dlg.charts.clear();
    dlg.methods.clear();
    dlg.spaces.clear();
    dlg.SetStandardPanel(c.panel ? &panel : nullptr);
    send(c.id);
    EXPECT_EQ(dlg.settingsAsked, c.settingsAsked);
    EXPECT_EQ(dlg.filesAsked, c.filesAsked);
    // This one must stop the test on failure, because the checks below index the first recorded
    // call.
    ASSERT_EQ(int32_t(dlg.methods.size()), c.measured);
    EXPECT_EQ(plat::WaitCursorCount(), waitBefore);
    ASSERT_FALSE(MessageBoxes::Texts().empty());
    if (c.measured == 0) {
      if (c.id == CDlgMain::kCmdAutoColorMatching) {
        // The refusal without a standard panel must have its own text, not the one for a failed
        // computation.
        EXPECT_NE(MessageBoxes::Texts().back(), failed);
      }
      continue;
    }
    // Exactly one wait cursor is added around the measurement, and the check above proves it was
    // taken back.
    EXPECT_EQ(dlg.waitDuringMeasure, waitBefore + 1);
    EXPECT_EQ(MessageBoxes::Texts().back(), failed);
    if (c.id == CDlgMain::kCmdColorMatching) {
      // The points listed, the step of a CIE method, then the outcome.
      EXPECT_EQ(MessageBoxes::Texts().size(), 3u);
      // 4 and 1 are the values AskColorMatchSettings filled in, so the dialog's choice reached the
      // measurement unchanged.
      EXPECT_EQ(dlg.methods[0], 4);
      EXPECT_EQ(dlg.spaces[0], 1);
      EXPECT_EQ(dlg.charts[0], "/tmp/qon-colour-chart.txt");
    } else {
      EXPECT_EQ(dlg.methods[0], CDlgMainColorMatching::kAutoMethod);
      EXPECT_EQ(dlg.spaces[0], 0);
      EXPECT_EQ(dlg.charts[0], "/opt/qon-colour-test/StandardChartData/New/macbeth_xyY_D65.txt");
      // A failed measurement must leave no written file recorded for either space.
      EXPECT_TRUE(dlg.GetColorMatchingFile(0).empty());
      EXPECT_TRUE(dlg.GetColorMatchingFile(1).empty());
    }
  }
  // The dialog holds a plain pointer to the local panel, so it is detached first; then the dialog
  // goes before the window it was created on.
  dlg.SetStandardPanel(nullptr);
  dlg.DestroyWindow();
  top.DestroyWindow();
}
