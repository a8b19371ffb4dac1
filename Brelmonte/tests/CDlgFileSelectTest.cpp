// The program's file dialog run modally over a test home, with the user's
// input given step by step: the save and open rules, the overwrite
// question, the type box, the layout, the folder history and new folders.
#include "Brelmonte/CDlgFileSelect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/tests/SteppedDialog.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/tests/FileTreeTestScene.h"
#include "platform/MessageBox.h"
#include "ui/ControlMessages.h"
#include "ui/tests/DialogTestUtil.h"

namespace file_select_test {
namespace {
namespace fs = std::filesystem;
using Dlg = stepped_test::Stepped<::CDlgFileSelect>;

// Builds one entry of the type box from its title and the extensions it covers, each with its dot
// and in the given order. The kind starts from an empty list, so it holds just what is added here.
BrelmonteFileKind Kind(const char* title, std::initializer_list<const char*> extensions) {
  QonZListTemplate<QonYPathSpecFileKind> list;
  BrelmonteFileKind k(list, title);
  for (const char* e : extensions) k.AddFileKind(QonYPathSpecFileKind(e));
  return k;
}

// The selected line of a drop-down list.
std::string LineOf(Dlg& d, int32_t id) {
  plat::Window* c = d.Control(id);
  // A negative index means that no line is selected. It has to be caught here, since the two
  // messages below would take it for a line number.
  const plat::LResult i = c->SendMessage(plat::kCbGetCurSel);
  if (i < 0) return "";
  std::string text(size_t(c->SendMessage(plat::kCbGetLbTextLen, plat::WParam(i))), '\0');
  // The reported length leaves out the closing null, so the buffer has one byte more; the return
  // copies the text up to that null.
  std::vector<char> buf(text.size() + 1);
  c->SendMessage(plat::kCbGetLbText, plat::WParam(i), plat::LParam(buf.data()));
  return buf.data();
}

// Takes the names from the records behind the rows and passes over a row without one. The result
// is sorted, so an expected list does not depend on the order in which the view shows its rows.
std::vector<std::string> ListedNames(Dlg& d) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < d.FileList().List().GetItemCount(); ++i)
    if (const QonNFileList3Item* r = d.FileList().RecordAt(i)) out.push_back(r->name);
  std::sort(out.begin(), out.end());
  return out;
}

// The names python3 sees in a folder, sorted, one a line.
std::string PythonListing(const std::string& folder) {
  // The folder goes to the shell in single quotes, so its path must not contain one. The names
  // come back on a single line with "|" between them, as in "a|b". Error output is dropped, so a
  // listing that fails gives an empty text.
  const std::string cmd = QON_TEST_PYTHON " -c 'import os,sys; print(\"|\".join(sorted(os.listdir(sys.argv[1]))))' '" +
                          folder + "' 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The button that Answer presses for every message box. It is shared by the whole file and keeps
// its value from one test to the next, so set it before Answer is installed as the handler.
int32_t g_answer = plat::kAnswerCancel;
int32_t Answer(const plat::MessageBoxRequest&) { return g_answer; }

}  // namespace

// Within this namespace the bare name CDlgFileSelect means this fixture, which is why the tests
// write ::CDlgFileSelect for the constants of the dialog itself.
class CDlgFileSelect : public ::testing::Test {
protected:
  void SetUp() override {
    // The record of message boxes outlives a single test, so it is emptied first; the tests
    // compare exact counts and look at index 0.
    plat::ClearRecordedMessages();
    work = fixture.data + "/work";
    fs::create_directories(work + "/sub");
    // One file for the parameter kind, one for the picture kinds and one that none of the kinds
    // used here covers, so a filter that lets too much through is noticed.
    for (const char* f : {"a.mvd", "b.jpg", "c.txt"}) std::ofstream(work + "/" + f) << "x";
  }
  // Puts the default answer, Cancel, back. Otherwise a test that installed Answer would leave
  // later tests confirming their questions.
  void TearDown() override { plat::SetMessageBoxRequestHandler(nullptr); }
  // To be called before DoModal, as the dialog opens with these values. A test that needs another
  // start folder sets m_startFolder after this call, as the history test does.
  void Prepare(Dlg& d, BrelmonteFileKindList kinds) {
    d.SetTreeSource(fixture.Source());
    d.m_startFolder = work;
    d.SetFileKinds(kinds);
  }
  static void SetName(Dlg& s, const char* text) { s.Control(::CDlgFileSelect::kIdName)->SetText(text); }
  // The focus moves to the name box first, because the key press goes to whatever control has the
  // focus.
  static void Enter(Dlg& s) {
    s.GotoControl(s.Control(::CDlgFileSelect::kIdName)->Handle());
    plat_test::Press(plat::kVkReturn);
  }
  // Members are built in this order and destroyed in reverse, so the dialog scope is there before
  // the tree fixture and outlasts it.
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  std::string work;
};

TEST_F(CDlgFileSelect, EnterCompletesTheExtensionAndASecondEnterAccepts) {
  Dlg d(1, {}, 0);
  Prepare(d, {Kind("パラメータ(*.mvd)", {".mvd"})});
  std::string afterFirst;
  bool openAfterFirst = false;
  d.steps = {[](Dlg& s) {
               SetName(s, "abc");
               Enter(s);
             },
             [&](Dlg& s) {
               // Read in a second step, after the first Return has been handled and before the
               // next one: the name is completed, but the dialog has not closed.
               afterFirst = s.TextOf(::CDlgFileSelect::kIdName);
               openAfterFirst = s.IsAlive();
               Enter(s);
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(afterFirst, "abc.mvd");
  EXPECT_TRUE(openAfterFirst);
  EXPECT_EQ(d.GetResultPath(), work + "/abc.mvd");
  // No abc.mvd exists in the work folder, so saving it must not raise the overwrite question.
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
}

// Unlike Return in the name box, a single OK both completes the name and accepts it. An extension
// foreign to the type is kept as part of the name, so "abc.txt" becomes "abc.txt.mvd", while
// "abc.MVD" already matches because case is ignored, and keeps its spelling.
TEST_F(CDlgFileSelect, OkAppendsTheTypesExtensionToAnotherOne) {
  struct Case {
    const char* typed;
    const char* result;
  };
  const Case cases[] = {{"abc.txt", "abc.txt.mvd"}, {"abc", "abc.mvd"}, {"abc.MVD", "abc.MVD"}};
  for (const Case& c : cases) {
    Dlg d(1, {}, 0);
    Prepare(d, {Kind("パラメータ(*.mvd)", {".mvd"})});
    d.steps = {[&](Dlg& s) { SetName(s, c.typed); }, [](Dlg& s) { s.Ok(); }};
    EXPECT_EQ(d.DoModal(), plat::kIdOk) << c.typed;
    EXPECT_EQ(d.GetResultPath(), work + "/" + c.result) << c.typed;
  }
}

// A path typed into the name box (as typing sets it: through the edit's
// text message): absolute or relative to the shown folder; a folder is
// entered, a file's folder must exist.
TEST_F(CDlgFileSelect, APathTypedIntoTheNameBoxSavesOpensOrEntersWhereItSays) {
  struct Case {
    int32_t save;
    std::string typed;
    std::string result;  // "" the dialog stays open
    std::string folder;  // the folder shown after OK
    int32_t messages;
  };
  // A relative path is joined to the shown folder and its dots are resolved: "sub/../z" gives work
  // + "/z", and the save type adds ".mvd". The missing folder is the one case with a message, and
  // there the shown folder stays as it was. "sub/" and ".." name folders, so they change the shown
  // folder without a message.
  const std::vector<Case> cases = {
      {1, work + "/sub/x", work + "/sub/x.mvd", "", 0},
      {1, "sub/y.mvd", work + "/sub/y.mvd", "", 0},
      {1, "sub/../z", work + "/z.mvd", "", 0},
      {1, "/no-such-folder-of-the-test/x", "", work, 1},
      {1, "sub/", "", work + "/sub", 0},
      {0, work + "/b.jpg", work + "/b.jpg", "", 0},
      {0, "..", "", fs::path(work).parent_path().string(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    plat::ClearRecordedMessages();
    Dlg d(c.save, {}, 0);
    // The open cases run with an empty kind list, so "b.jpg" is accepted without a type that would
    // have to cover it.
    Prepare(d, c.save ? BrelmonteFileKindList{Kind("パラメータ(*.mvd)", {".mvd"})} : BrelmonteFileKindList{});
    std::string shown;
    d.steps = {[&](Dlg& s) {
                 s.Control(::CDlgFileSelect::kIdName)->SendMessage(plat::kWmSetText, 0, plat::LParam(c.typed.c_str()));
                 s.Ok();
               },
               [&](Dlg& s) {
                 // This step matters for the cases where OK left the dialog open. It notes the
                 // folder and then ends the dialog with Cancel, so DoModal returns kIdCancel and
                 // the result path must be empty.
                 shown = s.CurrentFolder();
                 s.EndDialog(plat::kIdCancel);
               }};
    const int32_t r = d.DoModal();
    EXPECT_EQ(r, c.result.empty() ? plat::kIdCancel : plat::kIdOk);
    EXPECT_EQ(d.GetResultPath(), c.result);
    // After an accepted path the folder was not noted, so there is nothing to compare.
    if (c.result.empty()) {
      EXPECT_EQ(shown, c.folder);
    }
    EXPECT_EQ(plat::RecordedMessageCount(), c.messages);
  }
}

TEST_F(CDlgFileSelect, AnExistingFileIsAskedForAndCancelKeepsTheDialogOpen) {
  // The file is named once by typing and once by selecting it in the list. The typed "a" has to be
  // completed to "a.mvd" before the dialog looks for an existing file, or the question would not
  // come up.
  for (const bool selected : {false, true}) {
    plat::ClearRecordedMessages();
    plat::SetMessageBoxRequestHandler(nullptr);  // the default answer: Cancel
    Dlg d(1, {}, 0);
    Prepare(d, {Kind("パラメータ(*.mvd)", {".mvd"})});
    bool openAfterCancel = false;
    d.steps = {[&](Dlg& s) {
                 if (selected) s.FileList().SelectByNames({work + "/a.mvd"});
                 else SetName(s, "a");
                 s.Ok();
               },
               [&](Dlg& s) {
                 openAfterCancel = s.IsAlive();
                 // The first OK met the default answer and left the dialog open; from here on the
                 // same question is answered with OK, so the second try is accepted.
                 g_answer = plat::kAnswerOk;
                 plat::SetMessageBoxRequestHandler(Answer);
                 s.Ok();
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdOk) << selected;
    EXPECT_TRUE(openAfterCancel) << selected;
    // An assertion that stops the test, because the checks below read message 0. That is the
    // question from the first OK, since the record was cleared at the start of this pass.
    ASSERT_GE(plat::RecordedMessageCount(), 1) << selected;
    EXPECT_STREQ(plat::RecordedMessage(0), ::CDlgFileSelect::kOverwriteText);
    EXPECT_STREQ(plat::RecordedMessageCaption(0), "上書き保存の確認");
    EXPECT_EQ(plat::RecordedMessageButtons(0), plat::MessageButtons::OkCancel);
    EXPECT_EQ(plat::RecordedMessageDefaultButton(0), 2);  // Cancel
    EXPECT_EQ(plat::RecordedMessageIcon(0), plat::MessageIcon::Warning);
    EXPECT_EQ(d.GetResultPath(), work + "/a.mvd") << selected;
  }
}

// The selected folder takes precedence over accepting a name, in both modes. The dialog stays open
// in the new folder, and the Cancel result comes from the test's own second step.
TEST_F(CDlgFileSelect, OkWithOneFolderSelectedEntersIt) {
  for (const int32_t save : {0, 1}) {
    Dlg d(save, {}, 0);
    Prepare(d, {});
    std::string folderAfter, okText;
    bool open = false;
    d.steps = {[&](Dlg& s) {
                 s.FileList().SelectByNames({work + "/sub"});
                 // The caption is read while the folder is still selected, before OK enters it and
                 // the selection is gone.
                 okText = s.TextOf(plat::kIdOk);
                 s.Ok();
               },
               [&](Dlg& s) {
                 open = s.IsAlive();
                 folderAfter = s.CurrentFolder();
                 s.EndDialog(plat::kIdCancel);
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    EXPECT_TRUE(open) << save;
    EXPECT_EQ(folderAfter, work + "/sub") << save;
    EXPECT_EQ(okText, "開く(&O)") << save;  // a selected folder opens in save mode too
  }
}

// The old type covers jpg and tif, the new one tif. "x.JPG" counts as an old extension in spite of
// its case and becomes "x.tif"; "x.tif" fits both types and stays. "x.txt" belongs to neither, and
// "x" has no extension, so the change leaves both alone.
TEST_F(CDlgFileSelect, ATypeChangeRenamesOnlyATypedExtensionOfTheOldType) {
  struct Case {
    const char* typed;
    const char* after;
  };
  // From "JPEG (jpg, tif)" to "TIFF (tif)".
  const Case cases[] = {{"x.jpg", "x.tif"}, {"x.JPG", "x.tif"}, {"x.tif", "x.tif"}, {"x.txt", "x.txt"}, {"x", "x"}};
  for (const Case& c : cases) {
    Dlg d(1, {}, 0);
    Prepare(d, {Kind("JPEG", {".jpg", ".tif"}), Kind("TIFF", {".tif"})});
    std::string after;
    std::vector<std::string> extensions;
    d.steps = {[&](Dlg& s) {
                 SetName(s, c.typed);
                 s.GotoControl(s.Control(::CDlgFileSelect::kIdType)->Handle());
                 // The box opens on the first kind, so one press of Down moves it to the second as
                 // a user would, including what the dialog does on a selection change.
                 plat_test::Press(plat::kVkDown);
               },
               [&](Dlg& s) {
                 after = s.TextOf(::CDlgFileSelect::kIdName);
                 extensions = s.CurrentExtensions();
                 s.EndDialog(plat::kIdCancel);
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    EXPECT_EQ(after, c.after) << c.typed;
    // The dialog holds its extensions without the dot, although the kinds are built with it.
    EXPECT_EQ(extensions, std::vector<std::string>{"tif"}) << c.typed;
  }
}

TEST_F(CDlgFileSelect, TheTypeBoxFiltersTheListAndAnEmptyKindListShowsEveryFile) {
  struct Case {
    BrelmonteFileKindList kinds;
    std::string line;
    std::vector<std::string> files;
  };
  // The folder "sub" is listed under every type, because the filter applies to files. The kind
  // ".JPG" still finds "b.jpg", as case is ignored, and an empty kind list gets a line of its own
  // that lets every file through.
  const Case cases[] = {
      {{}, "すべてのファイル(*.*)", {"a.mvd", "b.jpg", "c.txt", "sub"}},
      {{Kind("パラメータ(*.mvd)", {".mvd"})}, "パラメータ(*.mvd)", {"a.mvd", "sub"}},
      {{Kind("画像", {".JPG", ".tif"})}, "画像", {"b.jpg", "sub"}},
  };
  for (const Case& c : cases) {
    Dlg d(0, {}, 1);
    Prepare(d, c.kinds);
    std::string line;
    std::vector<std::string> listed;
    d.steps = {[&](Dlg& s) {
      line = LineOf(s, ::CDlgFileSelect::kIdType);
      listed = ListedNames(s);
      s.EndDialog(plat::kIdCancel);
    }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(listed, c.files) << c.line;
  }
}

TEST_F(CDlgFileSelect, WithoutPreviewAndExtraButtonsTheDialogIsCutAndKeepsItsRightEdgeDistances) {
  struct Shape {
    int32_t width, height;
    std::vector<int32_t> rightDistance;  // OK, Cancel, name edit, type box
    int32_t button1Top;                  // in the window
    int32_t listLeft, placeholderLeft, previewLeft;
    plat::Point minTrack;
  };
  // Opens one dialog in the given shape and measures it from within. Positions are taken relative
  // to the window's own edges, so the three shapes can be compared wherever each window was
  // placed.
  auto measure = [&](int32_t preview, int32_t extra) {
    Dlg d(0, {}, preview);
    Prepare(d, {});
    // Set before DoModal, because the layout is cut while the dialog is being opened.
    d.m_extraButtonsShown = extra;
    Shape sh;
    d.steps = {[&](Dlg& s) {
      const plat::Rect w = s.GetWindowRect();
      sh.width = w.Width();
      sh.height = w.Height();
      for (int32_t id : {int32_t(plat::kIdOk), int32_t(plat::kIdCancel), int32_t(::CDlgFileSelect::kIdName),
                         int32_t(::CDlgFileSelect::kIdType)})
        sh.rightDistance.push_back(w.right - s.Control(id)->GetWindowRect().right);
      sh.button1Top = s.Control(::CDlgFileSelect::kIdButton1)->GetWindowRect().top - w.top;
      sh.listLeft = s.FileList().GetWindowRect().left - w.left;
      sh.placeholderLeft = s.Control(::CDlgFileSelect::kIdListPlaceholder)->GetWindowRect().left - w.left;
      sh.previewLeft = s.Control(::CDlgFileSelect::kIdPreview)->GetWindowRect().left - w.left;
      plat::MinMaxInfo info;
      // Asks the way the window system does before a resize, so the limit is checked through the
      // message and not through a getter.
      s.SendMessage(plat::kWmGetMinMaxInfo, 0, plat::LParam(&info));
      sh.minTrack = info.minTrackSize;
      s.EndDialog(plat::kIdCancel);
    }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    return sh;
  };
  const Shape full = measure(1, 1);
  const Shape noPreview = measure(0, 1);
  const Shape noButtons = measure(1, 0);
  // The preview lies to the left of the list, and this distance is the strip that goes when there
  // is no preview. With the preview at 10 and the list at 210, say, the window becomes 200
  // narrower, and the controls on the right move along with its right edge.
  const int32_t d = full.placeholderLeft - full.previewLeft;
  EXPECT_GT(d, 0);
  EXPECT_EQ(noPreview.width, full.width - d);
  EXPECT_EQ(noPreview.height, full.height);
  EXPECT_EQ(noPreview.rightDistance, full.rightDistance);
  EXPECT_EQ(noPreview.listLeft, noPreview.placeholderLeft);
  EXPECT_EQ(noButtons.width, full.width);
  // Without the extra buttons the window ends where the first of them began, so its height is that
  // button's top in the full shape. The smallest size must shrink with it, or the window could not
  // keep its cut height.
  EXPECT_EQ(noButtons.height, full.button1Top);
  EXPECT_EQ(noButtons.minTrack, (plat::Point{noButtons.width, noButtons.height}));
}

// The saved size is an addition to the minimum, not a full size. The dialog opens 60 by 20 above
// it, the test adds 40 by 30, and OK hands back 100 by 50.
TEST_F(CDlgFileSelect, TheSavedGeometryIsAppliedTheListFollowsTheSizeAndTheStartSizeIsTheMinimum) {
  Dlg d(0, {}, 1);
  Prepare(d, {});
  // Gives OK a file to accept at the end; the geometry is handed back on OK, not on Cancel.
  d.m_initialFile = work + "/b.jpg";
  d.m_left = 30, d.m_top = 40, d.m_extraWidth = 60, d.m_extraHeight = 20;
  plat::Rect placed, listAfterGrow, placeholderAfterGrow;
  plat::MinMaxInfo limits;
  d.steps = {[&](Dlg& s) {
               placed = s.GetWindowRect();
               // kSwpNoMove makes the two zeros for the position irrelevant, so the place stays at
               // 30, 40 and only the size grows.
               s.plat::Window::SetWindowPos({}, 0, 0, placed.Width() + 40, placed.Height() + 30,
                                            plat::kSwpNoMove | plat::kSwpNoZOrder);
               s.ApplyViewChoice(3);  // details
             },
             [&](Dlg& s) {
               // Measured a step later, after the resize and the change of view. The list must
               // cover its placeholder exactly, since the layout moves the placeholder and the
               // list has to follow it.
               listAfterGrow = s.FileList().GetWindowRect();
               placeholderAfterGrow = s.Control(::CDlgFileSelect::kIdListPlaceholder)->GetWindowRect();
               limits = s.GetMinMaxInfo();
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(placed.left, 30);
  EXPECT_EQ(placed.top, 40);
  EXPECT_EQ(placed.Width(), d.MinWidth() + 60);
  EXPECT_EQ(placed.Height(), d.MinHeight() + 20);
  EXPECT_EQ(listAfterGrow, placeholderAfterGrow);
  // The limit is the size without the saved addition; were it the opening size, each save and
  // reopen would raise the minimum.
  EXPECT_EQ(limits.minTrackSize, (plat::Point{d.MinWidth(), d.MinHeight()}));
  // OK hands back the place and the size beyond the minimum.
  int32_t left = 0, top = 0, w = 0, h = 0;
  d.GetWindowPosition(&left, &top);
  d.GetExtraSize(&w, &h);
  EXPECT_EQ((std::vector<int32_t>{left, top, w, h}), (std::vector<int32_t>{30, 40, 100, 50}));
  // Choice 3 of the view menu corresponds to mode 5 of the list, so the two numbers are not
  // interchangeable.
  EXPECT_EQ(d.m_viewMode, 5);  // and the list's view
}

TEST_F(CDlgFileSelect, ANegativePlaceAndNoExtraSizeKeepTheTemplatePlaceAndTheMinimumSize) {
  Dlg d(0, {}, 1);
  Prepare(d, {});
  // A negative left stands for "no saved place" and switches off the top as well, so the 40 must
  // not show up in the placed window.
  d.m_left = -1, d.m_top = 40, d.m_extraWidth = 0, d.m_extraHeight = 0;
  plat::Rect placed;
  d.steps = {[&](Dlg& s) {
    placed = s.GetWindowRect();
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  EXPECT_NE(placed.top, 40);
  EXPECT_EQ(placed.Width(), d.MinWidth());
  EXPECT_EQ(placed.Height(), d.MinHeight());
  EXPECT_EQ(d.m_left, -1);  // Cancel hands nothing back
}

// Folder 0 is the start and 101 more are visited, 102 in all. The history holds 100, newest first,
// so the two oldest fall out. Back drops folder 101 and shows folder 100, leaving 99 entries; if
// going back were recorded as a visit, there would be 100 again.
TEST_F(CDlgFileSelect, TheHistoryKeepsAHundredFoldersAndBackNeverAddsAgain) {
  std::vector<std::string> folders;
  for (int32_t i = 0; i < 102; ++i) {
    folders.push_back(fixture.data + "/h/" + std::to_string(i));
    fs::create_directories(folders.back());
  }
  Dlg d(0, {}, 0);
  Prepare(d, {});
  d.m_startFolder = folders[0];
  size_t single = 0, full = 0, afterBack = 0;
  std::string front, afterBackFolder;
  bool backEnabledAtOne = true;
  d.steps = {[&](Dlg& s) {
    single = s.History().size();
    backEnabledAtOne = (s.ToolBar().GetState(::CDlgFileSelect::kCmdBack) & plat::kTbStateEnabled) != 0;
    // Called directly although the button is disabled: with one entry the command itself must
    // leave the history as it is.
    s.OnToolbarCommand(::CDlgFileSelect::kCmdBack);  // one entry: nothing
    EXPECT_EQ(s.History().size(), 1u);
    for (size_t i = 1; i < folders.size(); ++i) {
      QonNMFolderUpdate u;
      // A failure here leaves this step, not the test; the next step still ends the dialog.
      ASSERT_TRUE(u.SetFromPath(folders[i]));
      // Reports a folder change by the message the dialog listens to. The update lives on the
      // stack, which is enough because SendMessage returns after the message has been handled.
      s.SendMessage(QonNNotifyMessage(), 0, plat::LParam(&u));
    }
    full = s.History().size();
    front = s.History().front();
    s.OnToolbarCommand(::CDlgFileSelect::kCmdBack);
  },
  [&](Dlg& s) {
    afterBack = s.History().size();
    afterBackFolder = s.CurrentFolder();
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  EXPECT_EQ(single, 1u);
  EXPECT_FALSE(backEnabledAtOne);
  EXPECT_EQ(full, 100u);
  EXPECT_EQ(front, folders[101]);
  EXPECT_EQ(afterBack, 99u);
  EXPECT_EQ(afterBackFolder, folders[100]);
}

namespace {
// Another process takes the free name once, between the test and the create.
class RacingDlg : public Dlg {
public:
  using Dlg::Dlg;
  // How many of the coming creations lose the race; at 0 the class behaves like its base.
  int32_t races = 0;

protected:
  // Makes the folder first and then lets the base try the same path, so the base meets a real
  // "already exists" from the disk and the caller has to go on to another number.
  bool MakeFolder(const std::string& path) override {
    if (races > 0) {
      --races;
      ::mkdir(path.c_str(), 0777);
    }
    return Dlg::MakeFolder(path);
  }
};
}  // namespace

TEST_F(CDlgFileSelect, NewFoldersTakeTheNextNumberAlsoWhenTheNameIsTakenMeanwhile) {
  const std::string empty = fixture.data + "/new";
  fs::create_directories(empty);
  RacingDlg d(0, {}, 0);
  d.SetTreeSource(fixture.Source());
  d.m_startFolder = empty;
  std::vector<std::string> made;
  d.steps = {[&](Dlg& s) {
    // The steps receive the dialog as the base type; the object is the RacingDlg declared above,
    // so the cast is valid.
    auto& r = static_cast<RacingDlg&>(s);
    made.push_back(r.CreateNewFolder());
    made.push_back(r.CreateNewFolder());
    r.races = 1;
    made.push_back(r.CreateNewFolder());
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  // The third call finds (3) free, loses it to the race and takes (4). The listing below also
  // shows (3), the folder made by the other side.
  EXPECT_EQ(made, (std::vector<std::string>{empty + "/新しいﾌｫﾙﾀﾞ", empty + "/新しいﾌｫﾙﾀﾞ (2)",
                                            empty + "/新しいﾌｫﾙﾀﾞ (4)"}));
  EXPECT_EQ(PythonListing(empty), "新しいﾌｫﾙﾀﾞ|新しいﾌｫﾙﾀﾞ (2)|新しいﾌｫﾙﾀﾞ (3)|新しいﾌｫﾙﾀﾞ (4)");
}

// In both modes the name box has the focus as the dialog opens, its text
// selected (typing replaces it); Shift+Tab goes back to the file list,
// and Tab from there to the name box again, where Escape cancels.
TEST_F(CDlgFileSelect, TheNameBoxHasTheFocusWithItsTextSelectedAndTheListIsInTheTabCycle) {
  for (const int32_t saveMode : {1, 0}) {
    SCOPED_TRACE(saveMode ? "save" : "open");
    Dlg d(saveMode, {}, 0);
    Prepare(d, {Kind("JPEG", {".jpg"})});
    d.m_initialFile = work + "/b.jpg";
    bool nameFocused = false, listFocused = false, nameAgain = false;
    uint32_t selection = 0;
    d.steps = {[&](Dlg& s) {
                 plat::Window* name = s.Control(::CDlgFileSelect::kIdName);
                 nameFocused = plat::GetFocus() == name->Handle();
                 // The message packs the start of the selection into the low word and its end into
                 // the high word: 0 and 5 for "b.jpg" give 0x50000.
                 selection = uint32_t(name->SendMessage(plat::kEmGetSel));
                 plat_test::PressWith(plat::kVkShift, plat::kVkTab);
                 listFocused = plat::GetFocus() == s.FileList().List().Handle();
                 plat_test::Press(plat::kVkTab);
                 nameAgain = plat::GetFocus() == name->Handle();
               },
               [](Dlg&) { plat_test::Press(plat::kVkEscape); }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    EXPECT_TRUE(nameFocused);
    EXPECT_EQ(selection, uint32_t(plat::MakeLParam(0, 5))) << std::hex << selection;  // "b.jpg" whole
    EXPECT_TRUE(listFocused);
    EXPECT_TRUE(nameAgain);
  }
}

// The .mvd kind comes first and would be the default. The file's extension has to pick the second
// kind, or the filter would hide the very file that should be selected.
TEST_F(CDlgFileSelect, TheInitialFileIsSelectedAndChoosesItsType) {
  Dlg d(0, {}, 1);
  Prepare(d, {Kind("パラメータ(*.mvd)", {".mvd"}), Kind("JPEG", {".jpg"})});
  d.m_initialFile = work + "/b.jpg";
  std::string line, name;
  std::vector<std::string> selected;
  d.steps = {[&](Dlg& s) {
               line = LineOf(s, ::CDlgFileSelect::kIdType);
               name = s.TextOf(::CDlgFileSelect::kIdName);
               selected = s.SelectedPaths();
             },
             [](Dlg& s) { s.Ok(); }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(line, "JPEG");
  EXPECT_EQ(name, "b.jpg");
  EXPECT_EQ(selected, std::vector<std::string>{work + "/b.jpg"});
  EXPECT_EQ(d.GetResultPath(), work + "/b.jpg");
}

}  // namespace file_select_test
