// The main dialog's drags, confirmed function and partial paste: scripted
// button states drive the rectangle and line drags (the square of the
// zoom, cancellation by a queued double click or the other button, lines
// drawn backwards); function 86 asks with OK and Cancel only while it is
// enabled; the partial paste hands the controller the groups of the rows;
// a file that cannot be opened is reported once; the delete command of
// the dialog moves the marked frames' files into the trash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <deque>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMainDrag.h"
#include "Brelmonte/CDlgMark.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "QonG/QonGHistoryList.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// One step of the pointer: what the loop reads in one pass.
struct Step {
  // The scripts fill these fields by position, so their order matters: double click, other button,
  // primary button, x, y.
  bool doubleClick = false;
  bool other = false;
  bool primary = true;
  int32_t x = 0, y = 0;
};

// Plays a fixed list of steps to the drag loops in place of the mouse. Only DoubleClickPending
// moves on to the next step; the other readers look at the current one, so a loop has to ask for
// the double click first and once in each pass.
class ScriptedInput : public CDlgMainDragInput {
public:
  explicit ScriptedInput(std::vector<Step> steps) : steps_(std::move(steps)) {}
  bool DoubleClickPending() override {
    // The first call stays on step 0, and later calls advance by one until the last step, which
    // then repeats. A script therefore needs at least one step, and its last one must end the
    // drag, or the loop would go on reading it.
    if (at_ + 1 < steps_.size() && started_) ++at_;
    started_ = true;
    return steps_[at_].doubleClick;
  }
  bool PrimaryHeld() override { return steps_[at_].primary; }
  bool OtherHeld() override { return steps_[at_].other; }
  QonZPoint Cursor() override { return QonZPoint(steps_[at_].x, steps_[at_].y); }
  // Returns at once, so the drags run without real time passing; the count shows how often a loop
  // found nothing to do.
  void Wait() override { ++waits; }
  void Feedback(bool remove, int32_t a, int32_t b, int32_t c, int32_t d) override {
    // A removal is stored as four times -1 whatever coordinates came with it, so that drawing and
    // removing can be checked in one ordered list.
    feedback.push_back(remove ? QonZRect(-1, -1, -1, -1) : QonZRect(a, b, c, d));
  }
  std::vector<QonZRect> feedback;
  int32_t waits = 0;

private:
  std::vector<Step> steps_;
  size_t at_ = 0;
  bool started_ = false;
};

// Compares the edges as they stand, without sorting them, so a rectangle running backwards differs
// from the same area running forwards.
bool Same(const QonZRect& a, const QonZRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(CDlgMainSelection, TheRectangleSquareFollowsTheZoom) {
  struct Case {
    double scale;
    int32_t half;
  };
  // The half side is 128 times the scale: 0.5 gives 64, and 0.3 gives 38.4 and so 38. A scale of
  // zero or below gives 0.
  for (const Case& c : {Case{0.5, 64}, Case{1.0, 128}, Case{0.25, 32}, Case{2.0, 256}, Case{0.3, 38}, Case{0.0, 0},
                        Case{-1.0, 0}})
    EXPECT_EQ(CDlgMainDrag::HalfSide(c.scale), c.half) << c.scale;
}

TEST(CDlgMainSelection, ARectangleAtHalfZoomIsClampedIntoItsSquareNotIgnored) {
  // From (100, 100): a move inside, one far outside (clamped), the release.
  ScriptedInput in({{false, false, true, 130, 120}, {false, false, true, 300, -50}, {false, false, true, 300, -50},
                    {false, false, false, 300, -50}});
  QonZRect out(7, 7, 7, 7);
  // The half side is 64, so the square around (100, 100) reaches from 36 to 164 on both axes. The
  // pointer at (300, -50) is therefore taken as (164, 36).
  EXPECT_TRUE(CDlgMainDrag::TrackRect(in, 100, 100, CDlgMainDrag::HalfSide(0.5), &out));
  // The result has its edges sorted, while the feedback runs from the start point to the pointer:
  // (100, 100, 164, 36) is returned as (100, 36, 164, 100).
  EXPECT_TRUE(Same(out, QonZRect(100, 36, 164, 100))) << out.left << "," << out.top << "," << out.right << ","
                                                      << out.bottom;
  ASSERT_EQ(in.feedback.size(), 4u);
  EXPECT_TRUE(Same(in.feedback[0], QonZRect(100, 100, 100, 100)));
  EXPECT_TRUE(Same(in.feedback[1], QonZRect(100, 100, 130, 120)));
  EXPECT_TRUE(Same(in.feedback[2], QonZRect(100, 100, 164, 36)));
  EXPECT_TRUE(Same(in.feedback[3], QonZRect(-1, -1, -1, -1)));  // removed
  EXPECT_EQ(in.waits, 1);                                         // the step without a move
}

TEST(CDlgMainSelection, AQueuedDoubleClickOrTheOtherButtonCancels) {
  struct Case {
    const char* name;
    Step ending;
  };
  // In the last case the button is already up when the double click is seen, and the drag still
  // counts as cancelled: the double click must be tested before the release.
  const Case cases[] = {{"double click", {true, false, true, 150, 150}},
                        {"other button", {false, true, true, 150, 150}},
                        {"double click after release", {true, false, false, 150, 150}}};
  for (const Case& c : cases) {
    for (bool line : {false, true}) {
      ScriptedInput in({{false, false, true, 120, 110}, c.ending});
      // The sevens are a marker: a cancelled drag must leave the caller's rectangle as it was.
      QonZRect out(7, 7, 7, 7);
      const bool done = line ? CDlgMainDrag::TrackLine(in, 100, 100, &out)
                             : CDlgMainDrag::TrackRect(in, 100, 100, 64, &out);
      EXPECT_FALSE(done) << c.name << line;
      EXPECT_TRUE(Same(out, QonZRect(7, 7, 7, 7))) << c.name;
      // Cancelling must also take the drawn feedback away, so the removal comes last here as well.
      EXPECT_TRUE(Same(in.feedback.back(), QonZRect(-1, -1, -1, -1))) << c.name;
    }
  }
}

TEST(CDlgMainSelection, ALineDrawnBackwardsReturnsItsStartAndEndUnchanged) {
  // No square for lines: the end may lie anywhere.
  ScriptedInput in({{false, false, true, 20, 10}, {false, false, true, -400, 5}, {false, false, false, -400, 5}});
  QonZRect out;
  EXPECT_TRUE(CDlgMainDrag::TrackLine(in, 200, 150, &out));
  // Unlike the rectangle, a line keeps its direction: left stays 200 and right -400, because
  // sorting them would swap start and end.
  EXPECT_TRUE(Same(out, QonZRect(200, 150, -400, 5)));
}

namespace {

// Answers the dialog's questions from its fields, so that the paste and delete commands run
// without a window waiting for the user.
class ScriptedDialog : public cdlgtest::TestDialog {
public:
  int32_t copyAnswer = plat::kIdCancel;
  std::array<uint8_t, CDlgParamCopy::kRows> choice{};
  int32_t RunParamCopy(CDlgParamCopy&) override {
    // The rows are handed over through the selection shared by the whole process, and on OK only.
    // A test that answers OK has to put the old selection back.
    if (copyAnswer == plat::kIdOk) CDlgParamCopy::Selection() = choice;
    return copyAnswer;
  }
  bool ConfirmFileOperation(const char*, bool) override { return true; }
};

// Answer is a free function, so the answer to give and the requests seen are kept in globals; the
// fixture empties the lists before each test.
int32_t gAnswer = plat::kAnswerOk;
std::vector<plat::MessageBoxRequest> gAsked;
// The texts kept (a request's text lives only as long as the call).
std::deque<std::string> gAskedTexts;
int32_t Answer(const plat::MessageBoxRequest& r) {
  // A deque keeps its elements in place when more are added at the end, so the pointers taken from
  // earlier texts stay valid; a vector could move them. A null text is kept as an empty one.
  gAskedTexts.emplace_back(r.text ? r.text : "");
  gAsked.push_back(r);
  gAsked.back().text = gAskedTexts.back().c_str();
  return gAnswer;
}

}  // namespace

class CDlgMainSelectionDialog : public ::testing::Test {
protected:
  void SetUp() override {
    gAsked.clear();
    gAskedTexts.clear();
    plat::SetMessageBoxRequestHandler(&Answer);
  }
  void TearDown() override {
    // The handler belongs to the process, not to the fixture, and would otherwise go on answering
    // for later tests.
    plat::SetMessageBoxRequestHandler(nullptr);
    for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), false);
  }
  plat::Window top;
  cdlgtest::RecordingHost host;
  ScriptedDialog d;
};

TEST_F(CDlgMainSelectionDialog, Function86AsksOnlyWhileEnabledAndCancelAnswersMinusOne) {
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 400, 300}, {});
  ASSERT_TRUE(d.Create(top.Handle(), &host));
  QonZIniFileIO ini;
  d.SetSettingsFile(&ini);
  // Disabled (no history): runs without a question.
  EXPECT_FALSE(d.GetFunctionState(86, nullptr));
  EXPECT_EQ(d.Function(86, -1, -1, 0), 0);
  EXPECT_TRUE(gAsked.empty());
  QonYPathSpecA file;
  file.SetPath("/tmp/some/file.jpg");
  AddFileHistory(&ini, file);
  ASSERT_TRUE(d.GetFunctionState(86, nullptr));
  struct Case {
    int32_t answer;
    int16_t code;
    bool kept;
  };
  // Cancel has to come first: the OK case deletes the history entry that both cases need at their
  // start.
  for (const Case& c : {Case{plat::kAnswerCancel, -1, true}, Case{plat::kAnswerOk, 0, false}}) {
    gAsked.clear();
    gAnswer = c.answer;
    EXPECT_EQ(d.Function(86, -1, -1, 0), c.code);
    ASSERT_EQ(gAsked.size(), 1u);
    EXPECT_EQ(gAsked[0].buttons, plat::MessageButtons::OkCancel);
    EXPECT_STREQ(gAsked[0].text, "ファイル/フォルダのアクセス履歴を削除します。よろしいですか？");
    EXPECT_EQ(ReadFileHistoryEntry(&ini, 0).IsValid(), c.kept);
  }
  // The settings object is local to this test while the dialog is a member of the fixture and
  // lives longer, so the pointer is taken back here.
  d.SetSettingsFile(nullptr);
  d.DestroyWindow();
  top.DestroyWindow();
}

TEST_F(CDlgMainSelectionDialog, PartialPasteHandsTheRowsGroupsAndCancelNone) {
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 400, 300}, {});
  ASSERT_TRUE(d.Create(top.Handle(), &host));
  const auto saved = CDlgParamCopy::Selection();
  d.choice.fill(0);
  d.choice[0] = d.choice[6] = 1;  // exposure and tone curve
  // An arbitrary start value, so that the cancelled run can show that it wrote nothing, not even a
  // zero.
  uint32_t groups = 0xDEAD;
  d.copyAnswer = plat::kIdCancel;
  EXPECT_NE(d.ShowParamCopyDialog(nullptr, &groups), 0);
  EXPECT_EQ(groups, 0xDEADu);
  d.copyAnswer = plat::kIdOk;
  EXPECT_EQ(d.ShowParamCopyDialog(nullptr, &groups), 0);
  // Two chosen rows give three bits, so a row's number is not its bit number, and the mask cannot
  // be built by shifting with the row index.
  EXPECT_EQ(groups, (1u << 6) | (1u << 7) | (1u << 25));
  CDlgParamCopy::Selection() = saved;
  d.DestroyWindow();
  top.DestroyWindow();
}

TEST_F(CDlgMainSelectionDialog, AFileThatCannotBeOpenedIsReportedOnceAndAFolderNot) {
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 400, 300}, {});
  ASSERT_TRUE(d.Create(top.Handle(), &host));
  plat::ClearRecordedMessages();
  QonYPathSpecA missing;
  missing.SetPath("/nonexistent/brelmonte/none.jpg");
  EXPECT_NE(d.SelectNewFile(missing, nullptr), 0);
  ASSERT_EQ(gAsked.size(), 1u);
  // It names the file.
  EXPECT_STREQ(gAsked[0].text, "Fileの読込に失敗しました\n/nonexistent/brelmonte/none.jpg");
  gAsked.clear();
  QonYPathSpecDirA folder;
  folder.SetFolderText("/nonexistent/brelmonte-folder");
  // The result is left open, and other messages are allowed; the loop only rules out the text for
  // an unreadable file.
  d.SelectNewFolder(folder, 0);
  for (const plat::MessageBoxRequest& r : gAsked)
    EXPECT_EQ(std::string(r.text).find("Fileの読込に失敗しました"), std::string::npos) << r.text;
  d.DestroyWindow();
  top.DestroyWindow();
}

TEST_F(CDlgMainSelectionDialog, TheDialogsDeleteCommandTrashesTheMarkedFramesFiles) {
  if (!brelfiles::HaveTool("cjpeg")) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::string data = dir.Path() + "/data";
  const std::string frames = dir.Path() + "/frames";
  fs::create_directories(frames);
  const char* old = getenv("XDG_DATA_HOME");
  // A later setenv may invalidate the pointer from getenv, so the value is copied now. Afterwards
  // the pointer only tells whether the variable was set at all, which decides between restoring
  // and removing it.
  const std::string saved = old ? old : "";
  // The trash lies below XDG_DATA_HOME, so this must be set before the delete; otherwise the files
  // would go into the trash of the user running the test.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_TRUE(brelfiles::MakeJpeg(frames + "/a.jpg", 1));
  ASSERT_TRUE(brelfiles::MakeJpeg(frames + "/b.jpg", 2));
  brelfiles::WriteText(frames + "/a.txt", "side file");
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 400, 300}, {});
  ASSERT_TRUE(d.Create(top.Handle(), &host));
  QonYPathSpecDirA folder;
  folder.SetFolderText(frames.c_str());
  ASSERT_EQ(d.SelectNewFolder(folder, 0), 0);
  ASSERT_EQ(d.GetFileCount(), 2);
  for (int32_t i = 0; i < d.GetFileCount(); ++i) {
    QonYPathSpecA p;
    d.GetFileData(i)->GetFirstPath(&p);
    // The frame is found by its name, so the test does not depend on the order in which the folder
    // was read.
    if (p.GetFileName() == QonZStringEx2("a.jpg")) d.SetMark(i, 2);
  }
  // The 2 is the mark given to a.jpg above; b.jpg has not been given it and must stay.
  EXPECT_EQ(d.DeleteMarkItem(true, 2), 0);
  EXPECT_FALSE(fs::exists(frames + "/a.jpg"));
  // The text file has no record and no mark; it goes because it shares the base name of a.jpg.
  EXPECT_FALSE(fs::exists(frames + "/a.txt"));
  EXPECT_TRUE(fs::exists(frames + "/b.jpg"));
  // The desktop trash keeps a file under files and its description under info, with .trashinfo
  // added to the name. Checking both tells a move into the trash from a plain deletion.
  EXPECT_TRUE(fs::exists(data + "/Trash/files/a.jpg"));
  EXPECT_TRUE(fs::exists(data + "/Trash/info/a.jpg.trashinfo"));
  EXPECT_EQ(d.GetFileCount(), 1);
  d.CloseFiles();
  d.DestroyWindow();
  top.DestroyWindow();
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}
