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

#include "browser/QonNFileList3.h"
#include "browser/QonNGroupData.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileListWindowScene.h"
#include "platform/Edit.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/PopupMenu.h"
#include "platform/WindowMessages.h"
#include "platform/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
namespace fs = std::filesystem;

struct Scene : qon_test::FileListScene {
  explicit Scene(const std::string& folder) : FileListScene(folder, 600, 200) {}
};

void Texts(const Menu& m, std::set<std::string>* out) {
  for (const MenuItem& item : m.Items()) {
    if (!item.IsSeparator()) out->insert(item.text);
    if (item.submenu) Texts(*item.submenu, out);
  }
}

TEST(QonNFileListCommands, TheBackgroundMenuOffersNewAndTheViewCommandsOnly) {
  qon_test::TempFolder dir;
  Scene s(dir.Path());
  MenuPtr menu = s.list.BuildBackgroundMenu();
  std::set<std::string> texts;
  Texts(*menu, &texts);
  for (const char* wanted : {"新規作成(&W)", "フォルダ(&F)", "貼り付け(&P)", "ｱｲｺﾝの整列(&I)", "等間隔に整列(&E)",
                             "名前順(&N)", "ｻｲｽﾞ順(&Z)", "最新の情報に更新(&U)"})
    EXPECT_EQ(texts.count(wanted), 1u) << wanted;
  for (const char* absent : {"切り取り(&T)", "コピー(&C)", "削除(&D)", "開く(&O)", "ショートカットの作成(&S)"})
    EXPECT_EQ(texts.count(absent), 0u) << absent;
  // In details view the two arranging commands are grayed.
  EXPECT_NE(menu->GetMenuState(QonNFileList3::kFirstOwnCommand + 1, 0) & kMfGrayed, 0u);
}

TEST(QonNFileListCommands, RefreshListsAgainAndANewFolderShowsUpInLabelEdit) {
  qon_test::TempFolder dir;
  Scene s(dir.Path());
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("late.jpg"), 5));
  const size_t listings = s.parent.counts.size();
  EXPECT_TRUE(s.list.ExecuteBackgroundCommand(QonNFileList3::kFirstOwnCommand + 1 + 7));
  Pump();
  EXPECT_GT(s.parent.counts.size(), listings);
  EXPECT_GE(s.Item("late.jpg"), 0);
  for (const char* expected : {"新しいフォルダ", "新しいフォルダ (2)"}) {
    ASSERT_TRUE(s.list.ExecuteBackgroundCommand(QonNFileList3::kFirstOwnCommand));
    Pump();
    EXPECT_TRUE(fs::is_directory(dir.File(expected))) << expected;
    Edit* edit = s.list.List().GetEditControl();
    ASSERT_NE(edit, nullptr) << expected;
    char text[256] = {};
    edit->SendMessage(kWmGetText, sizeof text, LParam(text));
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(s.list.List().GetNextItem(-1, kLvniSelected), s.Item(expected));
    s.list.List().CancelEditLabel();
    Pump();
  }
}

TEST(QonNFileListCommands, RefreshBringsTheGroupFileInLineWithTheFolder) {
  qon_test::TempFolder dir;
  for (const char* n : {"x.jpg", "y.jpg", "z.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 5));
  {
    QonNGroupData g;
    ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
    ASSERT_EQ(g.CreateGroup({"x.jpg", "y.jpg", "z.jpg"}, -1), 0);
    ASSERT_EQ(g.Commit(true), 0);
  }
  Scene s(dir.Path());
  ASSERT_EQ(s.list.GroupRecords().size(), 3u);
  fs::remove(dir.File("z.jpg"));  // by another program
  EXPECT_TRUE(s.list.ExecuteBackgroundCommand(QonNFileList3::kFirstOwnCommand + 1 + 7));
  Pump();
  QonNGroupData g;
  ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
  std::vector<std::string> members;
  g.GetGroupMembers(0, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"x.jpg", "y.jpg"}));
  EXPECT_EQ(g.GetEntry("z.jpg", false)->group, -1);
  EXPECT_EQ(s.list.GroupRecords().size(), 2u);
  // The independent reader finds the file sound.
  if (qon_test::HaveTool("python3")) {
    const std::string file = dir.File("$qonfldr.fld/$qongrp.dat");
    EXPECT_EQ(qon_test::RunRead("python3 " + qon_test::Quote(QON_BROWSER_SOURCE_DIR "/tests/check_group_file.py") +
                                " " + qon_test::Quote(file) + "; echo rc=$?"),
              "rc=0");
  }
}

int32_t g_answer = kAnswerNo;
int32_t g_asked = 0;
int32_t Answer(const MessageBoxRequest&) {
  ++g_asked;
  return g_answer;
}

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
    f << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> " << qon_test::Quote(log) << "\n";
  }
  fs::permissions(bin.File("xdg-open"), fs::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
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
    fs::remove(log);
    // An executable: asked first; No opens nothing, Yes opens it.
    s.list.SelectOnly(s.Item("run.jpg"));
    g_answer = kAnswerNo;
    s.list.OnDoubleClick(s.Item("run.jpg"));
    EXPECT_EQ(g_asked, 1);
    g_answer = kAnswerYes;
    s.list.OnDoubleClick(s.Item("run.jpg"));
    EXPECT_EQ(g_asked, 2);
    EXPECT_EQ(WaitForFile(log), "1|" + dir.File("run.jpg") + "|");
    fs::remove(log);
    s.list.SelectOnly(s.Item("IMG_0001.JPG.$qons1"));
    s.list.OnDoubleClick(s.Item("IMG_0001.JPG.$qons1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(log));
  }
  SetMessageBoxRequestHandler(nullptr);
  setenv("PATH", oldPath.c_str(), 1);
}

void RightClick(QonNFileList3& list, Point client) {
  const Point p = list.List().ClientToScreen(client);
  InjectMouseButton(p, kVkRButton, true);
  InjectMouseButton(p, kVkRButton, false);
}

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
  EXPECT_EQ(s.list.CutCount(), 3);
  EXPECT_TRUE(OpenMenuWindows().empty());
  // On the background: New, then Folder.
  const Rect client = s.list.List().GetClientRect();
  RightClick(s.list, {client.right - 40, client.bottom - 30});
  Keys({'W', 'F'});
  Pump();
  EXPECT_TRUE(fs::is_directory(dir.File("新しいフォルダ")));
  ASSERT_NE(s.list.List().GetEditControl(), nullptr);
  // While a label is edited a right click shows nothing.
  RightClick(s.list, {client.right - 40, client.bottom - 30});
  Keys({'W', 'F'});
  Pump();
  EXPECT_FALSE(fs::exists(dir.File("新しいフォルダ (2)")));
  s.list.List().CancelEditLabel();
  Pump();
}

}  // namespace
