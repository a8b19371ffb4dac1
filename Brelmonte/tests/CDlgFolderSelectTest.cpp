// The folder picker and its tree over a test home: what the tree shows
// and where a path is found, renames in place (checked on disk with
// python3's os.path), new folders, the history, the search depth and OK
// while a name is being edited.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/MessageBox.h"
#include "platform/ShellItemList.h"
#include "platform/tests/RequiredTool.h"
#include "ui/ToolTipControl.h"

namespace {

namespace fs = std::filesystem;
using Picker = stepped_test::Stepped<CDlgFolderSelect>;

// A made-up home with a separate folder that the mount table declares a network mount. Desktop,
// home, pictures and documents are told to the tree by Source, so the tests do not depend on the
// account they run under. Keep the object alive while a picker uses the paths.
struct Home {
  qon_test::TempFolder tmp;
  std::string home, desktop, pictures, documents, nas;
  Home() {
    home = tmp.File("home");
    desktop = home + "/Desktop";
    pictures = home + "/Pictures";
    documents = home + "/Documents";
    nas = tmp.File("nas");
    // The parents are created along the way, so home and Desktop need no entry of their own.
    // ".hidden" is there to be left out of the tree, and "shots/deep" is a path in home outside
    // the special folders.
    for (const std::string& d : {desktop + "/Alpha/sub", desktop + "/beta", desktop + "/.hidden", pictures + "/2024",
                                 documents, home + "/shots/deep", nas + "/share"})
      fs::create_directories(d);
  }
  QonFolderTreeCtrl::Source Source() const {
    QonFolderTreeCtrl::Source s;
    s.desktop = desktop;
    s.home = home;
    s.pictures = pictures;
    s.documents = documents;
    s.mountInfoGiven = true;
    // Two lines in the format of /proc/self/mountinfo: the fifth field is the mount point, and the
    // type follows the dash. The second line makes the nas folder an nfs4 mount, although on disk
    // it is an ordinary folder that could be read.
    s.mountInfo = "21 1 0:21 / / rw - overlay overlay rw\n"
                  "40 21 0:50 / " + nas + " rw - nfs4 server:/export rw\n";
    return s;
  }
};

// The direct children in the order the tree shows them, which the first test compares as it
// stands.
std::vector<std::string> Children(QonFolderTreeCtrl& t, plat::TreeItem item) {
  std::vector<std::string> out;
  for (plat::TreeItem c = t.GetNextItem(item, plat::kTvgnChild); c; c = t.GetNextItem(c, plat::kTvgnNext))
    out.push_back(t.GetItemPath(c));
  return out;
}

// The paths from the item up to the root, the item itself first; a null item gives an empty list.
std::vector<std::string> Chain(QonFolderTreeCtrl& t, plat::TreeItem item) {
  std::vector<std::string> out;
  for (; item; item = t.GetNextItem(item, plat::kTvgnParent)) out.push_back(t.GetItemPath(item));
  return out;
}

// "1"/"0" for os.path.isdir of each path, as python3 sees the disk.
std::string IsDirs(const qon_test::TempFolder& tmp, const std::vector<std::string>& paths, bool* ok) {
  // Each path is put in single quotes, so it must not contain one. Python allows the comma after
  // the last element, and print adds the newline that the expected texts end with.
  std::string script = "import os.path\nprint(''.join('1' if os.path.isdir(p) else '0' for p in [";
  for (const std::string& p : paths) script += "'" + p + "',";
  script += "]))\n";
  return qon_test::RunPython(tmp, script, ok);
}

// A control that cannot be found counts as disabled, so a wrong id fails a check for an enabled
// one instead of crashing.
bool Enabled(plat::Window* w) { return w && w->IsWindowEnabled(); }

}  // namespace

TEST(QonFolderTreeCtrl, TheDesktopHoldsTheSpecialFoldersTheComputerAndItsOwnAndMountsAreNotRead) {
  plat_test::DialogScope scope;
  Home h;
  Picker d(false, -1, false, {});
  d.SetTreeSource(h.Source());
  std::vector<std::string> top, desktopChain, homeChain, computerPath;
  // Both start with the value that fails, so a step that did not get this far cannot pass for a
  // good result.
  bool nasFound = true, nasRead = true;
  std::string nasPath;
  d.steps = {[&](Picker& s) {
    QonFolderTreeCtrl& t = *s.Tree();
    top = Children(t, t.DesktopItem());
    computerPath = {t.GetItemPath(t.ComputerItem())};
    ASSERT_TRUE(t.SelectPath(h.desktop + "/Alpha/sub", true));
    desktopChain = Chain(t, t.Selected());
    ASSERT_TRUE(t.SelectPath(h.home + "/shots/deep", true));
    homeChain = Chain(t, t.Selected());
    // Looking for a path below the mount would mean listing it, so the search has to fail even
    // though the folder exists on disk.
    nasFound = t.SelectPath(h.nas + "/share", true);
    // The mount's item is there, and its folder is never listed.
    ASSERT_TRUE(t.SelectPath(h.tmp.Path(), true));
    // Selecting the parent just before has filled in its children, and the mount's item can be
    // looked up among them without opening it.
    const plat::TreeItem at = t.FindChild(t.Selected(), h.nas);
    nasPath = at ? t.GetItemPath(at) : "";
    nasRead = at && t.IsItemExpanded(at);
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  // The special folders come first, then the computer as "/", then the desktop's own folders;
  // ".hidden" is missing.
  EXPECT_EQ(top, (std::vector<std::string>{h.home, h.pictures, h.documents, "/", h.desktop + "/Alpha", h.desktop + "/beta"}));
  EXPECT_EQ(computerPath, std::vector<std::string>{"/"});
  EXPECT_EQ(desktopChain, (std::vector<std::string>{h.desktop + "/Alpha/sub", h.desktop + "/Alpha", h.desktop}));
  // Guards the index size() - 2 below, which would wrap around on a shorter chain.
  ASSERT_GE(homeChain.size(), 3u);
  EXPECT_EQ(homeChain[0], h.home + "/shots/deep");
  // The chain runs from the folder up to "/" and then the desktop. The same folder could be
  // reached through the home item, but then the entry before the last would be the home path.
  EXPECT_EQ(homeChain[homeChain.size() - 2], "/");  // below the computer, not the home item
  EXPECT_EQ(homeChain.back(), h.desktop);
  EXPECT_FALSE(nasFound);
  EXPECT_EQ(nasPath, h.nas);
  EXPECT_FALSE(nasRead);
}

TEST(QonFolderTreeCtrl, NamesThatWouldLeaveTheFolderOrHoldRefusedCharactersAreNotAccepted) {
  for (const char* bad : {"", ".", "..", "a/b", "x:y", "a\\b", "c*", "q?", "<", ">", "|", "\"", ",", ";"})
    EXPECT_FALSE(QonFolderNameAccepted(bad)) << bad;
  // The length is given explicitly, because a plain C string would end at the null and be tested
  // as "a".
  EXPECT_FALSE(QonFolderNameAccepted(std::string_view("a\0b", 3)));
  // "." and ".." are refused as whole names, not for their dots: "..." and ".x" are ordinary
  // names.
  for (const char* good : {"b", "...", ".x", "新しいﾌｫﾙﾀﾞ (2)", "a b"}) EXPECT_TRUE(QonFolderNameAccepted(good)) << good;
}

TEST(CDlgFolderSelect, ARenameLeavingTheFolderIsRefusedAndAPlainNameRenames) {
  plat_test::DialogScope scope;
  Home h;
  fs::create_directories(h.desktop + "/taken");
  const std::string folder = h.desktop + "/beta";
  struct Case {
    const char* typed;
    std::string expectedPath;
  };
  // The first three names are refused for what they contain or mean, "taken" because such a folder
  // exists. Each refusal must leave the folder, the label and the path as they were.
  const std::vector<Case> cases = {{"a/b", folder},     {"..", folder},         {"x:y", folder},
                                   {"taken", folder},   {"b", h.desktop + "/b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The last case renames beta to b, so both are put back to the start for every pass, whatever
    // order the cases are in.
    fs::remove_all(h.desktop + "/b");
    fs::create_directories(folder);
    Picker d(false, -1, false, {});
    d.SetTreeSource(h.Source());
    d.SetPathText(folder);
    std::string label, selectedPath;
    d.steps = {[&](Picker& s) {
      QonFolderTreeCtrl& t = *s.Tree();
      ASSERT_EQ(t.GetSelectedPath(), folder);
      plat::Edit* edit = t.EditLabel(t.Selected());
      ASSERT_NE(edit, nullptr);
      EXPECT_TRUE(s.IsEditing());
      edit->SetText(c.typed);
      // False accepts the text as Return would; true would drop it.
      t.EndEditLabelNow(false);
      label = t.ItemText(t.Selected());
      selectedPath = s.PathText();
      s.EndDialog(plat::kIdCancel);
    }};
    d.DoModal();
    EXPECT_EQ(selectedPath, c.expectedPath);
    EXPECT_EQ(label, c.expectedPath.substr(c.expectedPath.rfind('/') + 1));
    bool ok = false;
    // The paths in order: the folder, the new name, the taken one, then three places where a
    // refused name could have ended up, the last being one level above the desktop. A refusal
    // reads 101000, the rename 011000.
    const std::string dirs = IsDirs(h.tmp, {folder, h.desktop + "/b", h.desktop + "/taken", h.desktop + "/x:y",
                                            h.desktop + "/a/b", h.home + "/beta"},
                                    &ok);
    // Skips when python3 gave no output and failed; if it ran and printed something, the
    // comparison below decides.
    if (!ok && dirs.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    EXPECT_EQ(dirs, c.expectedPath == folder ? "101000\n" : "011000\n");
  }
}

namespace {

// Another process takes the first free name between the test and the create.
class RacedPicker : public Picker {
public:
  using Picker::Picker;
  // True once the race has been run. A test that sets it beforehand gets a picker without a race
  // that still records the paths.
  bool raced = false;
  std::vector<std::string> tried;

protected:
  // The first call plays the other process: it makes the folder and reports failure without asking
  // the base. errno is set after mkdir, which may change it, since the caller needs it to tell a
  // taken name from a real error.
  bool MakeFolder(const std::string& path) override {
    tried.push_back(path);
    if (!raced) {
      raced = true;
      ::mkdir(path.c_str(), 0755);
      errno = EEXIST;
      return false;
    }
    return Picker::MakeFolder(path);
  }
};

}  // namespace

// Alone, the two new folders are the base name and (2). With the race the base name is lost, so
// they become (2) and (3). The recorded tries show that the second round goes straight to the
// first free name and does not try the existing ones again.
TEST(CDlgFolderSelect, NewFoldersTakeTheNextNumberAndOkWhileNamingEndsTheNameOnly) {
  plat_test::DialogScope scope;
  for (const bool race : {false, true}) {
    SCOPED_TRACE(race ? "another process takes the first name" : "alone");
    Home h;
    const std::string parent = h.desktop + "/Alpha";
    const std::string base = parent + "/新しいﾌｫﾙﾀﾞ";
    RacedPicker d(false, -1, false, {});
    d.raced = !race;
    d.SetTreeSource(h.Source());
    d.SetPathText(parent);
    std::string first, second;
    bool editingAfterNew = false, editingAfterOk = true, aliveAfterOk = false;
    d.steps = {[&](Picker& s) {
                 first = s.OnNewFolder();
                 editingAfterNew = s.IsEditing();
                 // While a name is being edited, OK belongs to the edit. Closing here would end
                 // the dialog before the user has confirmed the folder.
                 s.Ok();  // ends the edit, keeps the dialog
               },
               [&](Picker& s) {
                 editingAfterOk = s.IsEditing();
                 aliveAfterOk = s.IsAlive() && s.IsVisible();
                 // The new folder is now the selected one, so the parent has to be selected again
                 // for the second to be made beside it and not inside it.
                 ASSERT_TRUE(s.Tree()->SelectPath(parent, true));
                 second = s.OnNewFolder();
                 // True drops the edit, so the folder keeps the name it was made with and the next
                 // OK closes the dialog.
                 s.Tree()->EndEditLabelNow(true);
                 s.Ok();
               }};
    ASSERT_EQ(d.DoModal(), plat::kIdOk);
    const std::string last = race ? base + " (3)" : base + " (2)";
    const std::vector<std::string> tried = race ? std::vector<std::string>{base, base + " (2)", base + " (3)"}
                                                : std::vector<std::string>{base, base + " (2)"};
    EXPECT_EQ(d.tried, tried);
    EXPECT_EQ(first, race ? base + " (2)" : base);
    EXPECT_EQ(second, last);
    EXPECT_TRUE(editingAfterNew);
    EXPECT_FALSE(editingAfterOk);
    EXPECT_TRUE(aliveAfterOk);
    EXPECT_EQ(d.GetResultPath(), last);
    std::string chosen = d.GetSelectedFolder().GetFolderText();
    // The folder text may end with a slash, while the result path has none, so it is taken off
    // before comparing.
    if (!chosen.empty() && chosen.back() == '/') chosen.pop_back();
    EXPECT_EQ(chosen, last);
  }
}

// Without a path set, the picker opens on the first history entry. Selecting Pictures, which is
// not in the history, puts a temporary entry in front: Pictures 0, Alpha 1, gone 2. Choosing 0
// changes nothing. Choosing 2 after its folder was deleted removes that entry, leaving two, and
// the path stays at Pictures.
TEST(CDlgFolderSelect, TheHistorysTemporaryEntryDoesNothingAndAVanishedFolderLeavesIt) {
  plat_test::DialogScope scope;
  Home h;
  const std::string gone = h.home + "/gone";
  fs::create_directories(gone);
  QonZListTemplate<QonYPathSpecDirA> history;
  for (const std::string& p : {h.desktop + "/Alpha", gone}) {
    QonYPathSpecDirA f;
    f.SetFolderText(p.c_str());
    history.AddTail(f);
  }
  Picker d(false, -1, false, {});
  d.SetTreeSource(h.Source());
  d.SetHistory(&history);
  std::string initial, afterTemporary, afterGone;
  int32_t countBefore = 0, countAfter = 0;
  bool temporary = false;
  d.steps = {[&](Picker& s) {
    plat::Window* combo = s.Control(CDlgFolderSelect::kIdHistory);
    initial = s.PathText();
    ASSERT_TRUE(s.Tree()->SelectPath(h.pictures, true));
    temporary = s.HasTemporaryEntry();
    combo->SendMessage(plat::kCbSetCurSel, 0);
    // Setting the selection by message does not notify the dialog, so the handler is called by
    // hand.
    s.OnHistorySelChange();
    afterTemporary = s.PathText();
    fs::remove_all(gone);
    countBefore = int32_t(combo->SendMessage(plat::kCbGetCount));
    combo->SendMessage(plat::kCbSetCurSel, 2);
    s.OnHistorySelChange();
    countAfter = int32_t(combo->SendMessage(plat::kCbGetCount));
    afterGone = s.PathText();
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  EXPECT_EQ(initial, h.desktop + "/Alpha");
  EXPECT_TRUE(temporary);
  EXPECT_EQ(afterTemporary, h.pictures);
  EXPECT_EQ(countBefore, 3);
  EXPECT_EQ(countAfter, 2);
  EXPECT_EQ(afterGone, h.pictures);
}

TEST(CDlgFolderSelect, TheSearchDepthSurvivesReopeningAndAnIndexBeyondTheListStartsAtZero) {
  plat_test::DialogScope scope;
  Home h;
  // Opens the picker with a start index and returns the depth it shows. A choice of 0 or more is
  // then made in the box, a negative one leaves it alone. The start value -2 differs from the -1
  // of an empty selection.
  auto open = [&](int32_t index, int32_t choose) {
    Picker d(true, index, false, {});
    d.SetTreeSource(h.Source());
    int32_t shown = -2;
    d.steps = {[&](Picker& s) {
      plat::Window* combo = s.Control(CDlgFolderSelect::kIdDepth);
      shown = int32_t(combo->SendMessage(plat::kCbGetCurSel));
      if (choose >= 0) {
        combo->SendMessage(plat::kCbSetCurSel, plat::WParam(choose));
        // kCbSetCurSel sends no notification, so the one a user's choice would cause is sent here;
        // without it the dialog would not learn the new depth.
        s.SendMessage(plat::kWmCommand, plat::MakeWParam(CDlgFolderSelect::kIdDepth, plat::kCbnSelChange),
                      combo->Handle().ToLParam());
      }
      s.EndDialog(plat::kIdCancel);
    }};
    d.DoModal();
    return shown;
  };
  // The depth is kept outside the dialog object and changes at the choice, even though the dialog
  // is cancelled. Index -1 asks for the remembered depth, so 2 comes back; 4 lies beyond the list,
  // shows 0 and also resets the remembered value.
  EXPECT_EQ(open(0, 2), 0);
  EXPECT_EQ(CDlgFolderSelect::GetSearchDepth(), 2);
  EXPECT_EQ(open(-1, -1), 2);
  EXPECT_EQ(open(4, -1), 0);
  EXPECT_EQ(CDlgFolderSelect::GetSearchDepth(), 0);
}

TEST(CDlgFolderSelect, TheGroupBoxIsLaidOutAt345By212AndTheNewButtonAndTheHistoryHaveTips) {
  plat_test::DialogScope scope;
  Home h;
  Picker d(false, -1, false, {});
  d.SetTreeSource(h.Source());
  std::vector<std::string> tips;
  plat::Rect group, client, ok;
  d.steps = {[&](Picker& s) {
    group = s.Control(CDlgFolderSelect::kIdGroup)->GetWindowRect();
    ok = s.Control(plat::kIdOk)->GetWindowRect();
    client = s.GetClientRect();
    const plat::Point o = s.ClientToScreen({0, 0});
    // Moves the button from screen to client coordinates, so it can be compared with the client
    // rectangle. The group needs no such step, as its width and height are all that is checked.
    ok = plat::Rect{ok.left - o.x, ok.top - o.y, ok.right - o.x, ok.bottom - o.y};
    for (int32_t id : {int32_t(CDlgFolderSelect::kIdNew), int32_t(CDlgFolderSelect::kIdHistory), int32_t(plat::kIdOk),
                       int32_t(CDlgFolderSelect::kIdTree)}) {
      plat::ToolTipDispInfo di;
      // Asks for the text as a tooltip does. The sender is identified by its window handle and not
      // by its control id, which the flag below announces. A control without a tip must leave the
      // text empty, as OK and the tree do.
      di.hdr = plat::NotifyHeader{{}, uintptr_t(s.Control(id)->Handle().value), plat::kTtnNeedText};
      di.flags = plat::kTtfIdIsHwnd;
      s.SendMessage(plat::kWmNotify, di.hdr.idFrom, plat::LParam(&di.hdr));
      tips.push_back(di.text);
    }
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  EXPECT_EQ(tips, (std::vector<std::string>{"新しいフォルダの作成", "今までに選択したフォルダからの選択", "", ""}));
  EXPECT_NEAR(group.Width(), 345, 1);
  EXPECT_NEAR(group.Height(), 212, 1);
  EXPECT_LE(ok.right, client.right);
  EXPECT_LE(ok.bottom, client.bottom);
  EXPECT_GT(ok.top, 212);
}

TEST(CDlgFolderSelect, AFolderThatIsNoLongerThereDisablesOkAndNew) {
  plat_test::DialogScope scope;
  Home h;
  Picker d(false, -1, false, {});
  d.SetTreeSource(h.Source());
  d.SetPathText(h.desktop + "/Alpha");
  std::vector<bool> states;
  d.steps = {[&](Picker& s) {
    QonFolderTreeCtrl& t = *s.Tree();
    const plat::TreeItem alpha = t.Selected();
    states.push_back(Enabled(s.Control(plat::kIdOk)) && Enabled(s.Control(CDlgFolderSelect::kIdNew)));
    // The item is looked up while the folder still exists; the tree keeps it after the deletion,
    // which is the state the test needs.
    const plat::TreeItem beta = t.FindChild(t.DesktopItem(), h.desktop + "/beta");
    fs::remove_all(h.desktop + "/beta");
    t.SelectItem(beta);
    states.push_back(Enabled(s.Control(plat::kIdOk)));
    states.push_back(Enabled(s.Control(CDlgFolderSelect::kIdNew)));
    states.push_back(s.IsSelectionInvalid());
    t.SelectItem(alpha);
    states.push_back(Enabled(s.Control(plat::kIdOk)) && Enabled(s.Control(CDlgFolderSelect::kIdNew)));
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  // With Alpha both buttons are on; with the deleted beta OK and New are off and the selection is
  // marked invalid; back on Alpha both are on again, so the state follows the selection and does
  // not stick.
  EXPECT_EQ(states, (std::vector<bool>{true, false, false, true, true}));
}
