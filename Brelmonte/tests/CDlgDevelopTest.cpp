// The batch-develop dialog and the develop-and-save file dialog: the
// folder rules OK checks (a typed folder that does not exist named), the subfolder name's refused characters and
// names (typed and pasted), the chosen folder and the picker's kept place,
// and a change of the output format in the save dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/CDlgDevelop.h"
#include "Brelmonte/CDlgFileSelect4Develop.h"
#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/CDlgFormatSetting.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "browser/tests/FileTreeTestScene.h"
#include "platform/MessageBox.h"
#include "ui/ClipboardText.h"

namespace {

namespace fs = std::filesystem;
using Develop = stepped_test::Stepped<CDlgDevelop>;

// The member is made before the constructor body runs, so messages recorded while the dialog scope
// was set up are cleared as well.
struct Scope {
  Scope() { plat::ClearRecordedMessages(); }
  plat_test::DialogScope dialogs;
};

}  // namespace

TEST(CDlgDevelop, OkAsksForTheNameOrFolderThatTheFolderModeNeeds) {
  Scope scope;
  qon_test::TempFolder tmp;
  // Mode 0 needs nothing, mode 1 a subfolder name and mode 2 a folder. Each refused row fills in
  // the value of the other mode, to show that it does not count.
  const struct {
    int32_t mode;
    const char* sub;
    bool folder;
    const char* message;  // null: the dialog ends with OK
  } cases[] = {
      {0, "", false, nullptr},
      {1, "", true, CDlgDevelop::kNoSubfolder},
      {1, "out", false, nullptr},
      {2, "out", false, CDlgDevelop::kNoFolder},
      {2, "", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " '" << c.sub << "' " << c.folder);
    // Each row starts with no messages, because the checks below read message 0 and expect a count
    // of 0 or 1.
    plat::ClearRecordedMessages();
    QonGEnvironment e;
    e.ResultFolderType = c.mode;
    e.ResultRelativeFolder.SetFolderText(c.sub);
    if (c.folder) e.ResultAbsoluteFolder.SetFolderText(tmp.Path().c_str());
    Develop d(e, {});
    bool open = false;
    // The second step is reached only if OK left the dialog open. It notes that and cancels, so a
    // refusal ends with Cancel and an accepted row with OK.
    d.steps = {[](Develop& s) { s.Ok(); },
               [&](Develop& s) {
                 open = true;
                 s.EndDialog(plat::kIdCancel);
               }};
    const int32_t result = d.DoModal();
    EXPECT_EQ(result, c.message ? plat::kIdCancel : plat::kIdOk);
    EXPECT_EQ(open, c.message != nullptr);
    ASSERT_EQ(plat::RecordedMessageCount(), c.message ? 1 : 0);
    if (c.message) {
      EXPECT_STREQ(plat::RecordedMessage(0), c.message);
    }
    // The chosen mode must be in the settings after a refusal too.
    EXPECT_EQ(d.Settings().ResultFolderType, c.mode);
  }
}

// A folder typed into the box is taken only when it exists: one that does
// not is named as not found, as the save dialog names it, and the dialog
// stays; an emptied box says no folder is set.
TEST(CDlgDevelop, ATypedFolderThatDoesNotExistIsNamedAsNotFound) {
  Scope scope;
  qon_test::TempFolder tmp;
  // Neither level of this path is created, so its parent is missing as well.
  const std::string missing = tmp.File("missing/deeper");
  const std::string notFound = std::string(" ") + "が見つかりません。";
  // The second row shows that blanks around the name are dropped before the lookup and from the
  // message. The relative and the "~" paths are named as typed, not in an expanded form.
  const struct {
    std::string typed;
    std::string message;  // empty: taken
  } cases[] = {
      {missing, missing + notFound},
      {"  " + missing + " ", missing + notFound},
      {"photos/2026", "photos/2026" + notFound},
      {"~/qon-no-such-folder-232", "~/qon-no-such-folder-232" + notFound},
      {"", CDlgDevelop::kNoFolder},
      {tmp.Path(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'");
    plat::ClearRecordedMessages();
    QonGEnvironment e;
    e.ResultFolderType = 2;
    // The dialog starts with a folder that exists. A check of the stored folder instead of the
    // typed text would therefore accept each bad row.
    e.ResultAbsoluteFolder.SetFolderText(tmp.Path().c_str());
    Develop d(e, {});
    bool open = false;
    std::string focusIn;
    d.steps = {[&](Develop& s) {
                 plat::Window* edit = s.Control(CDlgDevelop::kIdFolder);
                 s.GotoControl(edit->Handle());
                 // The range 0 to -1 selects the whole text, so Delete empties the box before the
                 // keys are typed. For the row with no text the box simply stays empty.
                 edit->SendMessage(plat::kEmSetSel, 0, plat::LParam(-1));
                 plat_test::Press(plat::kVkDelete);
                 plat_test::Type(c.typed.c_str());
                 s.Ok();
               },
               [&](Develop& s) {
                 open = true;
                 // The focus is read before EndDialog, while the box and its handle still exist.
                 const plat::Window* f = plat::Window::FromHandle(plat::GetFocus());
                 focusIn = f && f->Handle() == s.Control(CDlgDevelop::kIdFolder)->Handle() ? "folder" : "elsewhere";
                 s.EndDialog(plat::kIdCancel);
               }};
    EXPECT_EQ(d.DoModal(), c.message.empty() ? plat::kIdOk : plat::kIdCancel);
    EXPECT_EQ(open, !c.message.empty());
    ASSERT_EQ(plat::RecordedMessageCount(), c.message.empty() ? 0 : 1);
    if (!c.message.empty()) {
      EXPECT_EQ(plat::RecordedMessage(0), c.message);
      EXPECT_EQ(focusIn, "folder") << "back in the box for mending";
    }
  }
}

TEST(CDlgDevelop, RefusedCharactersAndTheDotNamesLeaveTheSubfolderNameUnchanged) {
  Scope scope;
  QonGEnvironment e;
  e.ResultFolderType = 1;
  std::vector<std::string> refused;
  // The characters come from the constant itself, one string each, so a character added there is
  // tested without a change here.
  for (const char c : std::string(kQonNFileNameRefusedChars)) refused.emplace_back(1, c);
  Develop d(e, {});
  std::vector<std::string> afterTyped, afterPasted, dotNames;
  std::string accepted;
  d.steps = {[&](Develop& s) {
    plat::Window* edit = s.Control(CDlgDevelop::kIdSubfolder);
    auto reset = [&](const char* text) {
      edit->SetText(text);
      s.GotoControl(edit->Handle());
      edit->SendMessage(plat::kEmSetSel, 0, plat::LParam(-1));
      // Both ends of the selection are set to the text length, 2 for "ab", which leaves a caret at
      // the end. With the text still selected, a key would replace "ab" instead of adding to it.
      edit->SendMessage(plat::kEmSetSel, plat::WParam(edit->Text().size()), plat::LParam(edit->Text().size()));
    };
    for (const std::string& c : refused) {
      reset("ab");
      plat_test::Type(c.c_str());
      afterTyped.push_back(edit->Text());
      reset("ab");
      // The "x" alone would be allowed. The box must still read "ab" and not "abx", so a paste
      // with one refused character is dropped whole and not filtered.
      plat::SetClipboardText("x" + c);
      plat_test::PressWith(plat::kVkControl, 'V');
      afterPasted.push_back(edit->Text());
    }
    // Typed keys arrive one at a time, so the first dot is already refused in an empty box. The
    // name "out.1" below shows that a dot after other characters is taken.
    for (const char* name : {".", ".."}) {
      reset("");
      plat_test::Type(name);  // typed
      dotNames.push_back(edit->Text());
      reset("");
      plat::SetClipboardText(name);
      plat_test::PressWith(plat::kVkControl, 'V');  // pasted
      dotNames.push_back(edit->Text());
    }
    reset("");
    plat_test::Type("out.1");
    accepted = edit->Text();
    s.Ok();
  }};
  ASSERT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(afterTyped, std::vector<std::string>(refused.size(), "ab"));
  EXPECT_EQ(afterPasted, std::vector<std::string>(refused.size(), "ab"));
  // Two names, each typed and pasted, give four empty results.
  EXPECT_EQ(dotNames, std::vector<std::string>(4, ""));
  EXPECT_EQ(accepted, "out.1");
  QonZStringEx2 sub;
  d.Settings().ResultRelativeFolder.GetText(sub);
  EXPECT_STREQ(sub.GetString(), "out.1");
}

namespace {

// The picker, moved by the user and then confirmed on a folder or
// cancelled.
class BrowsingDevelop : public Develop {
public:
  using Develop::Develop;
  std::string choose;  // empty: cancelled
  QonZRect moved{30, 40, 530, 640};

protected:
  // Stands in for the modal run: it makes the real picker window, moves it, confirms or cancels,
  // and destroys it, all within the call. The step that clicks Browse can therefore read the
  // results on its next line.
  int32_t RunPicker(CDlgFolderSelect& picker) override {
    picker.SetTreeSource(source);
    if (!picker.CreateFromTemplate(CDlgFolderSelect::Template132(), {})) return -1;
    // The qualified name calls the base class function directly, past any override in the picker.
    // The first rectangle, 30, 40, 530, 640, becomes a size of 500 by 600.
    picker.plat::Window::SetWindowPos({}, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                                      plat::kSwpNoZOrder);
    int32_t result = plat::kIdCancel;
    // OK is sent only if the path was really selected. A folder the tree cannot find ends as a
    // cancel, and the radio check of the test then fails.
    if (!choose.empty() && picker.SelectPathText(choose) == 1) {
      picker.SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdOk, plat::kBnClicked), 0);
      result = plat::kIdOk;
    }
    picker.DestroyWindow();
    return result;
  }

public:
  QonFolderTreeCtrl::Source source;
};

}  // namespace

TEST(CDlgDevelop, BrowsingSelectsTheThirdRadioAndTheMovedPickerIsKeptEvenWhenCancelled) {
  Scope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  const std::string target = tmp.File("results");
  fs::create_directories(target);
  // Cancel and OK use different rectangles, so a place left over from the first pass cannot
  // satisfy the second.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    QonGEnvironment start;
    start.Assign(GetQonGGlobal()->environment);
    *start.DialogRect.At(0) = QonZRect(0, 0, 0, 0);
    // The stored place is set to zeros before each pass, so the values read at the end must have
    // been written by that pass.
    ASSERT_EQ(SetGlobalEnvironment(start), 0);
    QonGEnvironment e;
    e.ResultFolderType = 0;
    BrowsingDevelop d(e, {});
    // The special places point below the temporary folder, so they do not depend on the home of
    // the account that runs the tests.
    d.source.desktop = d.source.home = d.source.pictures = d.source.documents = tmp.File("user");
    d.source.mountInfoGiven = true;
    d.choose = confirm ? target : "";
    d.moved = confirm ? QonZRect(50, 60, 550, 660) : QonZRect(30, 40, 530, 640);
    bool third = false;
    std::string shown;
    d.steps = {[&](Develop& s) {
      s.Click(CDlgDevelop::kIdBrowse);
      // The dialog starts in mode 0, so the third radio, first id plus 2, is checked only if
      // browsing selected it. A cancelled picker must leave it alone.
      third = s.Control(CDlgDevelop::kIdFolderModeFirst + 2)->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
      shown = s.TextOf(CDlgDevelop::kIdFolder);
      s.EndDialog(plat::kIdCancel);
    }};
    d.DoModal();
    EXPECT_EQ(third, confirm);
    // The folder box cuts a long path at its start to what its width holds.
    if (confirm && shown != target) {
      // The subtractions of 3 below are unsigned and would wrap on a shorter text.
      ASSERT_GT(shown.size(), 3u);
      EXPECT_EQ(shown.substr(0, 3), "...");
      // What follows the dots must be the end of the target: for "/tmp/x/results" shown as
      // "...x/results", the last 9 characters are compared. The size test comes first so that the
      // start position cannot wrap below zero.
      EXPECT_TRUE(target.size() > shown.size() - 3 && target.compare(target.size() - (shown.size() - 3),
                                                                     std::string::npos, shown.substr(3)) == 0)
          << shown;
    } else {
      EXPECT_EQ(shown, confirm ? target : "");
    }
    // The place is read from the global environment and not from the dialog's settings, which is
    // why it survives a cancelled dialog.
    const QonZRect kept = *GetQonGGlobal()->environment.DialogRect.At(0);
    EXPECT_EQ(kept.left, d.moved.left);
    EXPECT_EQ(kept.top, d.moved.top);
    EXPECT_EQ(kept.right - kept.left, d.moved.right - d.moved.left);
    EXPECT_EQ(*GetQonGGlobal()->environment.DialogTag.At(0), 0);
  }
}

namespace {

// The save settings confirmed with TIFF 8 bits chosen.
class SaveDialog : public stepped_test::Stepped<CDlgFileSelect4Develop> {
public:
  using Stepped::Stepped;

protected:
  int32_t RunFormat(CDlgFormatSetting& format) override {
    if (!format.CreateFromTemplate(CDlgFormatSetting::Template430(), {})) return -1;
    // The second type button is the TIFF choice. Clicking it and then sending OK runs the settings
    // dialog's own handlers without a modal loop.
    format.Control(CDlgFormatSetting::kIdTypeFirst + 1)->SendMessage(plat::kBmClick);
    format.SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdOk, plat::kBnClicked), 0);
    // Only the window goes here. The object belongs to the caller, which can still read the chosen
    // settings from it.
    format.DestroyWindow();
    return plat::kIdOk;
  }
};

}  // namespace

TEST(CDlgDevelop, TheSaveDialogChangingJpegToTiffChangesTheProposedExtensionTheKindNameAndTheList) {
  Scope scope;
  qon_test::TreeFixture fixture;
  const std::string work = fixture.data + "/work";
  fs::create_directories(work + "/sub");
  // Empty files are enough, since the list is filtered by extension. The text file belongs to
  // neither kind and must not appear before or after the change.
  for (const char* f : {"a.jpg", "b.tif", "c.txt"}) std::fclose(std::fopen((work + "/" + f).c_str(), "w"));
  // The names the file list shows, sorted.
  const auto listed = [](CDlgFileSelect& s) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.FileList().List().GetItemCount(); ++i)
      if (const QonNFileList3Item* r = s.FileList().RecordAt(i)) out.push_back(r->name);
    // The order of the list is not under test, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> listedBefore, listedAfter;
  QonGEnvironment e;
  e.FileType = QonGEnvironment::EXIF_JPEG422;
  SaveDialog d(e, 1, plat::WindowHandle{}, 0);
  d.SetTreeSource(fixture.Source());
  d.m_startFolder = work;
  d.m_initialFile = work + "/IMG_0001.jpg";
  // The kinds are made from the same environment as the dialog, so the list starts with the JPEG
  // filter.
  d.SetFileKinds(CDlgFileSelect4Develop::MakeKinds(e));
  std::vector<std::string> kindsBefore, kindsAfter;
  std::string nameBefore, nameAfter, button, descriptionBefore, descriptionAfter;
  d.steps = {[&](stepped_test::Stepped<CDlgFileSelect4Develop>& s) {
    kindsBefore = s.TypeTexts();
    listedBefore = listed(s);
    nameBefore = s.NameEditText();
    button = s.TextOf(CDlgFileSelect::kIdButton5);
    descriptionBefore = s.DescriptionText();
    // The click runs RunFormat to its end before it returns, so the values after the change can be
    // read in the same step.
    s.Click(CDlgFileSelect::kIdButton5);
    kindsAfter = s.TypeTexts();
    listedAfter = listed(s);
    nameAfter = s.NameEditText();
    descriptionAfter = s.DescriptionText();
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  EXPECT_EQ(button, "保存設定");
  EXPECT_EQ(kindsBefore, std::vector<std::string>{"現像結果保存Image(*.jpg)"});
  EXPECT_EQ(kindsAfter, std::vector<std::string>{"現像結果保存Image(*.tif)"});
  EXPECT_EQ(listedBefore, (std::vector<std::string>{"a.jpg", "sub"}));
  // The folder stays in both lists: the kind filters files only.
  EXPECT_EQ(listedAfter, (std::vector<std::string>{"b.tif", "sub"}));
  EXPECT_EQ(nameBefore, "IMG_0001.jpg");
  // Only the extension of the proposed name follows the format; the stem is kept.
  EXPECT_EQ(nameAfter, "IMG_0001.tif");
  EXPECT_EQ(d.Settings().FileType, QonGEnvironment::TIFFRGB8);
  EXPECT_FALSE(descriptionBefore.empty());
  // The wording of the description is left open. It must exist before the change and differ after
  // it.
  EXPECT_NE(descriptionAfter, descriptionBefore);
}
