// The file list's background menu, view commands and opening of files on
// the headless back end: New makes a folder that shows up in label edit,
// refresh lists again, the view commands sort, and a double click opens a
// file with a stand-in desktop opener (a script that writes its arguments),
// asking first for an executable and never for a scrambled file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/QonNContextMenu.h"
#include "browser/QonNFileList3.h"
#include "browser/QonNGroupData.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileListWindowScene.h"
#include "ui/Edit.h"
#include "platform/MessageBox.h"
#include "ui/MessageQueue.h"
#include "ui/PopupMenu.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
namespace fs = std::filesystem;

// The window is 200 pixels high, so a list of a few rows leaves blank space near its lower edge,
// which the right-click tests below use as background.
struct Scene : qon_test::FileListScene {
  explicit Scene(const std::string& folder) : FileListScene(folder, 600, 200) {}
};

// Walks the menu and its submenus depth first. The set folds equal texts into one, so a count of 1
// means "offered somewhere", not "offered once". Texts keep their "(&X)" mnemonic and must match
// byte for byte, half-width kana included.
void Texts(const Menu& m, std::set<std::string>* out) {
  for (const MenuItem& item : m.Items()) {
    if (!item.IsSeparator()) out->insert(item.text);
    if (item.submenu) Texts(*item.submenu, out);
  }
}

// The background menu is the menu of the listed folder's own item without
// the verbs that would act on the folder itself: paste, Send To, New before
// properties, refresh right after it; "/" (no item of a parent) offers the
// view commands alone.
TEST(QonNFileListCommands, TheBackgroundMenuOffersNewAndTheViewCommandsOnly) {
  qon_test::TempFolder dir;
  const std::vector<std::string> view = {"ｱｲｺﾝの整列(&I)", "名前順(&N)", "画素数順(&P)", "ｻｲｽﾞ順(&Z)",
                                         "種類順(&T)", "日付順(&D)", "ｱｲｺﾝの自動整列(&A)", "等間隔に整列(&E)"};
  const struct {
    std::string folder;
    std::vector<std::string> present, absent;
  } cases[] = {
      {dir.Path(),
       {"新規作成(&W)", "フォルダ(&F)", "貼り付け(&P)", "プロパティ(&R)", "最新の情報に更新(&U)"},
       {"切り取り(&T)", "コピー(&C)", "削除(&D)", "開く(&O)", "ショートカットの作成(&S)", "名前の変更(&M)"}},
      {"/",
       {},
       {"新規作成(&W)", "貼り付け(&P)", "プロパティ(&R)", "最新の情報に更新(&U)", "切り取り(&T)", "削除(&D)"}},
  };
  for (const auto& c : cases) {
    Scene s(c.folder);
    std::unique_ptr<QonNContextMenu> menu = s.list.BuildBackgroundMenu();
    ASSERT_TRUE(menu);
    std::set<std::string> texts;
    Texts(*menu->menu, &texts);
    for (const std::string& wanted : view) EXPECT_EQ(texts.count(wanted), 1u) << c.folder << " " << wanted;
    for (const std::string& wanted : c.present) EXPECT_EQ(texts.count(wanted), 1u) << c.folder << " " << wanted;
    for (const std::string& absent : c.absent) EXPECT_EQ(texts.count(absent), 0u) << c.folder << " " << absent;
    // In details view the two arranging commands are grayed.
    EXPECT_NE(menu->menu->GetMenuState(QonNFileList3::kFirstOwnCommand + 1, 0) & kMfGrayed, 0u);
    const int32_t properties = menu->FindVerb("properties");
    // For "/" the verb is not found, so the position checks below run only for the ordinary
    // folder.
    if (properties < 0) continue;
    const auto& items = menu->menu->Items();
    EXPECT_EQ(items[size_t(properties) + 1].text, "最新の情報に更新(&U)");
    // FindVerb gives a position in the top-level menu. With properties at 5, refresh must be at 6
    // and New at 3, with one entry between New and properties.
    EXPECT_EQ(items[size_t(properties) - 2].text, "新規作成(&W)");
  }
}

// Paste from the background menu copies the clipboard's files into the
// listed folder.
TEST(QonNFileListCommands, PasteFromTheBackgroundMenuCopiesIntoTheListedFolder) {
  qon_test::TempFolder dir, source;
  ASSERT_TRUE(qon_test::WriteBytes(source.File("x.jpg"), 9, 'x'));
  Scene s(dir.Path());
  ASSERT_TRUE(QonNPutFilesOnClipboard({source.File("x.jpg")}, false, s.list.Handle()));
  std::unique_ptr<QonNContextMenu> menu = s.list.BuildBackgroundMenu();
  const int32_t paste = menu->FindVerb("paste");
  ASSERT_GE(paste, 0);
  // The verb's position is turned into its command number first, and the menu goes along with it.
  // The list's own commands in the later tests are run without a menu.
  EXPECT_TRUE(s.list.ExecuteBackgroundCommand(uint32_t(menu->menu->GetMenuItemID(paste)), menu.get()));
  Pump();
  // Reading from standard input keeps the file name out of sha256sum's output, so the two strings
  // differ only when the bytes do.
  EXPECT_EQ(qon_test::RunRead("sha256sum < " + qon_test::Quote(dir.File("x.jpg"))),
            qon_test::RunRead("sha256sum < " + qon_test::Quote(source.File("x.jpg"))));
  // A paste that moved the file would also pass the checksum step if the source were read too
  // early, so the source is checked on its own.
  EXPECT_TRUE(fs::exists(source.File("x.jpg")));
}

TEST(QonNFileListCommands, RefreshListsAgainAndANewFolderShowsUpInLabelEdit) {
  qon_test::TempFolder dir;
  Scene s(dir.Path());
  // Written after the scene has listed the folder, so that the refresh has something new to find.
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("late.jpg"), 5));
  const size_t listings = s.parent.counts.size();
  // kFirstOwnCommand itself makes a new folder, as the loop below does; 1 + 7 above it is refresh.
  EXPECT_TRUE(s.list.ExecuteBackgroundCommand(QonNFileList3::kFirstOwnCommand + 1 + 7));
  Pump();
  EXPECT_GT(s.parent.counts.size(), listings);
  EXPECT_GE(s.Item("late.jpg"), 0);
  // The order matters: the folder made in the first round occupies the plain name, which is why
  // the second round gets " (2)".
  for (const char* expected : {"新しいﾌｫﾙﾀﾞ", "新しいﾌｫﾙﾀﾞ (2)"}) {
    ASSERT_TRUE(s.list.ExecuteBackgroundCommand(QonNFileList3::kFirstOwnCommand));
    Pump();
    EXPECT_TRUE(fs::is_directory(dir.File(expected))) << expected;
    Edit* edit = s.list.List().GetEditControl();
    ASSERT_NE(edit, nullptr) << expected;
    char text[256] = {};
    edit->SendMessage(kWmGetText, sizeof text, LParam(text));
    EXPECT_EQ(std::string(text), expected);
    // The search from -1 returns the first selected item, so an older item still selected above
    // the new folder would fail this.
    EXPECT_EQ(s.list.List().GetNextItem(-1, kLvniSelected), s.Item(expected));
    // Ends the edit without a rename, so the folder keeps its given name and the next round does
    // not start inside an open edit.
    s.list.List().CancelEditLabel();
    Pump();
  }
}

TEST(QonNFileListCommands, RefreshBringsTheGroupFileInLineWithTheFolder) {
  qon_test::TempFolder dir;
  for (const char* n : {"x.jpg", "y.jpg", "z.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 5));
  {
    // The inner block ends this object's life after the commit, before the scene opens the same
    // folder.
    QonNGroupData g;
    ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
    ASSERT_EQ(g.CreateGroup({"x.jpg", "y.jpg", "z.jpg"}, -1), 0);
    ASSERT_EQ(g.Commit(true), 0);
  }
  Scene s(dir.Path());
  ASSERT_EQ(s.list.GroupRecords().size(), 3u);
  // The group on disk still names three members at this point; only the refresh drops the missing
  // one.
  fs::remove(dir.File("z.jpg"));  // by another program
  EXPECT_TRUE(s.list.ExecuteBackgroundCommand(QonNFileList3::kFirstOwnCommand + 1 + 7));
  Pump();
  // A fresh object reads the folder's group data from disk, so the checks cover what refresh saved
  // and not just what the list holds in memory.
  QonNGroupData g;
  ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
  std::vector<std::string> members;
  g.GetGroupMembers(0, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"x.jpg", "y.jpg"}));
  EXPECT_EQ(g.GetEntry("z.jpg", false)->group, -1);
  EXPECT_EQ(s.list.GroupRecords().size(), 2u);
  // The independent reader finds the file sound.
  if (qon_test_tools::ToolPresent(qon_test::HaveTool("python3"), "python3", "python3")) {
    const std::string file = dir.File("$qonfldr.fld/$qongrp.dat");
    // The whole output must be "rc=0", so the checker has to exit with 0 and also print nothing to
    // standard output. Quote keeps the shell from expanding the dollar signs in the path.
    EXPECT_EQ(
        qon_test::RunRead(QON_TEST_PYTHON " " + qon_test::Quote(QON_BROWSER_SOURCE_DIR "/tests/check_group_file.py") +
                          " " + qon_test::Quote(file) + "; echo rc=$?"),
        "rc=0");
  }
}

// The handler receives only the request, so the answer to give and the number of questions live in
// globals. The count is not reset between steps: the test expects 1 after the first question and 2
// after the second.
int32_t g_answer = kAnswerNo;
int32_t g_asked = 0;
int32_t Answer(const MessageBoxRequest&) {
  ++g_asked;
  return g_answer;
}

// Polls for up to 200 x 10 ms, about two seconds. The file exists as soon as the script's shell
// opens it, before printf has written, hence the extra 20 ms. If it never appears the result is
// "", which fails the caller's comparison.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(QonNFileListCommands, ADoubleClickOpensAFileWithItsPathAsTheOneArgument) {
  qon_test::TempFolder bin, dir;
  const std::string log = bin.File("opened.txt");
  {
    std::ofstream f(bin.File("xdg-open"));
    // printf repeats its format for each argument, so one path gives "1|path|" and a path split in
    // two would start with "2|". The log is appended to, so a second launch shows up as a second
    // record.
    f << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> " << qon_test::Quote(log) << "\n";
  }
  fs::permissions(bin.File("xdg-open"), fs::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
  // The quote, spaces, "$(" and ";" would be split or expanded if the path went through a shell
  // unquoted.
  const std::string odd = "it's a $(photo) ;x.jpg";
  ASSERT_TRUE(qon_test::WriteBytes(dir.File(odd), 5));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("run.jpg"), 5));
  fs::permissions(dir.File("run.jpg"), fs::perms::owner_all);
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("IMG_0001.JPG.$qons1"), 5));
  SetMessageBoxRequestHandler(&Answer);
  {
    Scene s(dir.Path());
    s.list.SelectOnly(s.Item(odd));
    s.list.OnDoubleClick(s.Item(odd));
    EXPECT_EQ(WaitForFile(log), "1|" + dir.File(odd) + "|");
    // Without this the next WaitForFile would return at once with the old record.
    fs::remove(log);
    // An executable: asked first; No opens nothing, Yes opens it.
    s.list.SelectOnly(s.Item("run.jpg"));
    g_answer = kAnswerNo;
    s.list.OnDoubleClick(s.Item("run.jpg"));
    EXPECT_EQ(g_asked, 1);
    g_answer = kAnswerYes;
    s.list.OnDoubleClick(s.Item("run.jpg"));
    EXPECT_EQ(g_asked, 2);
    // Because the log is appended to, a launch after the earlier No would normally appear here as
    // an additional record.
    EXPECT_EQ(WaitForFile(log), "1|" + dir.File("run.jpg") + "|");
    fs::remove(log);
    s.list.SelectOnly(s.Item("IMG_0001.JPG.$qons1"));
    s.list.OnDoubleClick(s.Item("IMG_0001.JPG.$qons1"));
    // A launch that must not happen cannot be waited for, so the test allows a fixed time. The
    // answer is still Yes, so a No cannot be why nothing opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(log));
  }
  SetMessageBoxRequestHandler(nullptr);
  setenv("PATH", oldPath.c_str(), 1);
}

// Takes list client coordinates, while injected input needs screen coordinates. Callers inject the
// menu keys before they call Pump, so the keys are already waiting when the menu opens.
void RightClick(QonNFileList3& list, Point client) {
  const Point p = list.List().ClientToScreen(client);
  InjectMouseButton(p, kVkRButton, true);
  InjectMouseButton(p, kVkRButton, false);
}

// Takes virtual key codes; for letters these equal the capital's character code, so 'T' picks the
// entry marked "(&T)".
void Keys(std::initializer_list<int32_t> keys) {
  for (int32_t k : keys) {
    InjectKey(k, true);
    InjectKey(k, false);
  }
}

TEST(QonNFileListCommands, RightClicksOpenTheItemMenuOrTheBackgroundMenu) {
  qon_test::TempFolder dir;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 5));
  Scene s(dir.Path());
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) s.list.List().SetItemState(s.Item(n), kLvisSelected, kLvisSelected);
  Rect row;
  s.list.List().GetItemRect(s.Item("b.jpg"), &row, kLvirLabel);
  // On a selected item: "T" cuts the selection.
  RightClick(s.list, {row.left + 4, row.top + 4});
  Keys({'T'});
  Pump();
  // The click was on b.jpg alone; a count of 3 shows that clicking a selected item keeps the whole
  // selection.
  EXPECT_EQ(s.list.CutCount(), 3);
  EXPECT_TRUE(OpenMenuWindows().empty());
  // On the background: New, then Folder.
  const Rect client = s.list.List().GetClientRect();
  RightClick(s.list, {client.right - 40, client.bottom - 30});
  Keys({'W', 'F'});
  Pump();
  EXPECT_TRUE(fs::is_directory(dir.File("新しいﾌｫﾙﾀﾞ")));
  // The edit is deliberately left open, since the next right click needs it.
  ASSERT_NE(s.list.List().GetEditControl(), nullptr);
  // While a label is edited a right click shows nothing.
  RightClick(s.list, {client.right - 40, client.bottom - 30});
  Keys({'W', 'F'});
  Pump();
  EXPECT_FALSE(fs::exists(dir.File("新しいフォルダ (2)")));
  s.list.List().CancelEditLabel();
  Pump();
}

// The owner's commands join both context menus: a chosen one reaches the
// owner's window as code 13 with its number, and code 14 ends every menu.
TEST(QonNFileListCommands, TheOwnersCommandsReachItsWindowFromBothMenus) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 5));
  Scene s(dir.Path());
  s.list.ownerMenuWindow = s.parent.Handle();
  // The hook numbers its entries from the value it is given. The cases below expect that value to
  // be kFirstOwnerCommand, so 'X', the second entry, arrives as kFirstOwnerCommand + 1.
  s.list.ownerMenuHook = [](Menu& menu, uint32_t first) {
    menu.AppendMenu(kMfString, first, "表示(&Y)");
    menu.AppendMenu(kMfString, first + 1, "追加(&X)");
  };
  const Rect client = s.list.List().GetClientRect();
  Rect row;
  s.list.List().GetItemRect(s.Item("a.jpg"), &row, kLvirLabel);
  const struct {
    Point at;
    bool select;
    int32_t key;
    std::vector<uint32_t> commands;
  } cases[] = {
      {{client.right - 40, client.bottom - 30}, false, 'X', {QonNFileList3::kFirstOwnerCommand + 1}},
      {{row.left + 4, row.top + 4}, true, 'Y', {QonNFileList3::kFirstOwnerCommand}},
      {{client.right - 40, client.bottom - 30}, false, kVkEscape, {}},
  };
  for (const auto& c : cases) {
    // Drops what the parent recorded while the scene was built or during the previous case.
    s.parent.codes.clear();
    s.parent.ownerCommands.clear();
    s.list.List().SetItemState(-1, 0, kLvisSelected);
    if (c.select) s.list.List().SetItemState(s.Item("a.jpg"), kLvisSelected, kLvisSelected);
    RightClick(s.list, c.at);
    Keys({c.key});
    Pump();
    EXPECT_EQ(s.parent.ownerCommands, c.commands) << c.key;
    std::vector<int32_t> menuCodes;
    // Other notifications also reach the parent; only the two menu codes are compared, in order,
    // so 13 has to come before 14.
    for (const int32_t code : s.parent.codes)
      if (code == 13 || code == 14) menuCodes.push_back(code);
    const std::vector<int32_t> expected =
        c.commands.empty() ? std::vector<int32_t>{14} : std::vector<int32_t>{13, 14};
    EXPECT_EQ(menuCodes, expected) << c.key;
    EXPECT_TRUE(OpenMenuWindows().empty());
  }
}

}  // namespace
