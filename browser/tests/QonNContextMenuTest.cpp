// The browser's own context menus on the headless back end: the trimming
// operations on tables, Send To from the program's SendTo folder, delete
// into the trash (read back with trash-cli's trash-list) with the side
// data of the deleted files, delete for good only after an OK, and the New
// submenu from a registry store the test fills (its names, the free names
// it picks, the entries it never offers, the embossed disabled item).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNContextMenu.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/SystemIconsTestScope.h"
#include "imaging/elements/FolderImageInfo.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/DialogTestUtil.h"

#ifndef QON_GOLDEN_DIR
// Defined ahead of GoldenImage.h so that the header can see it. A build that already defines the
// folder keeps its own. The literals are joined by the compiler, so QON_BROWSER_SOURCE_DIR must
// itself be a string literal.
#define QON_GOLDEN_DIR QON_BROWSER_SOURCE_DIR "/tests/golden"
#endif
#include "platform/tests/RequiredTool.h"
#include "ui/tests/GoldenImage.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// The menu as a text: each item's verb, "-" for a separator, ">" for a
// submenu, "?" for an item without a verb.
std::string Layout(QonNContextMenu& m) {
  std::string out;
  for (int32_t i = 0; i < m.menu->GetMenuItemCount(); ++i) {
    if (!out.empty()) out += " ";
    if (m.menu->GetMenuState(uint32_t(i), kMfByPosition) & kMfSeparator)
      out += "-";
    else if (m.menu->GetSubMenu(i))
      out += ">";
    else {
      // The number passed is a position, not a command number, hence the second argument.
      const std::string v = m.GetVerb(uint32_t(i), true);
      out += v.empty() ? "?" : v;
    }
  }
  return out;
}

// Sets the Send To folder for the whole process while it lives. It does not remember an earlier
// folder, so two of these should not be nested.
struct SendToScope {
  explicit SendToScope(const std::string& folder) { QonNSetSendToFolder(folder); }
  ~SendToScope() { QonNSetSendToFolder(""); }
};

// Changes an environment variable for one test and puts it back afterwards. The flag tells a
// variable that was unset from one that was set to an empty text: the first is removed again, the
// second is restored as empty.
struct EnvScope {
  std::string name, old;
  bool had = false;
  EnvScope(const char* n, const std::string& value) : name(n) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer
    // hold after the variable changes.
    if (const char* v = getenv(n)) {
      had = true;
      old = v;
    }
    setenv(n, value.c_str(), 1);
  }
  ~EnvScope() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

int32_t g_answer = kAnswerCancel;
int32_t g_asked = 0;
int32_t g_default = 0;
// Answers message boxes without showing one. It is installed as a plain function pointer and can
// capture nothing, so the answer to give and what was seen pass through the globals above.
int32_t Scripted(const MessageBoxRequest& r) {
  ++g_asked;
  g_default = DefaultAnswer(r);
  return g_answer;
}

TEST(QonNContextMenu, TrimmingOperationsHoldOnTables) {
  qon_test::TempFolder dir, sendTo;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 1));
  SendToScope s(sendTo.Path());
  struct Row {
    const char* what;
    std::function<void(QonNContextMenu*)> apply;
    const char* expected;
  };
  // The rows' lambdas hold these lists by reference, so they must outlive the table.
  const std::vector<std::string> cutAndDelete{"cut", "delete"};
  const std::vector<std::string> openOnly{"open"};
  const Row rows[] = {
      {"as built", [](QonNContextMenu*) {}, "open - > - cut copy - link delete rename - properties"},
      {"known verbs", [](QonNContextMenu* m) { KeepKnownVerbs(m); }, "open - cut copy - link delete - properties"},
      {"cut, delete and Send To removed",
       [&](QonNContextMenu* m) { RemoveVerbs(m, &cutAndDelete, true); }, "open - copy - link rename - properties"},
      {"no verbs: nothing but doubled separators", [](QonNContextMenu* m) { RemoveVerbs(m, nullptr, false); },
       "open - > - cut copy - link delete rename - properties"},
      {"open gone, then tidied",
       [&](QonNContextMenu* m) {
         RemoveVerbs(m, &openOnly, true);
         TidySeparators(m);
       },
       "cut copy - link delete rename - properties"},
  };
  // The operations change the menu in place, so each row starts from a newly built one. For
  // example, taking cut, delete and the submenu out of "open - > - cut copy" leaves two separators
  // side by side, and the expected "open - copy" shows that they became one.
  for (const Row& r : rows) {
    auto menu = CreateShellContextMenu({}, dir.Path(), {dir.File("a.jpg")});
    ASSERT_TRUE(menu);
    r.apply(menu.get());
    EXPECT_EQ(Layout(*menu), r.expected) << r.what;
  }
  // Tidying a menu of separators only leaves nothing; the verb of each
  // item is found by its position.
  auto menu = CreateShellContextMenu({}, dir.Path(), {dir.File("a.jpg")});
  // Positions count from 0 and include separators and the submenu: open 0, separator 1, Send To 2,
  // separator 3, cut 4, copy 5, separator 6, link 7, delete 8. A verb that is not in the menu
  // gives -1.
  EXPECT_EQ(menu->FindVerb("delete"), 8);
  EXPECT_EQ(menu->FindVerb("paste"), -1);
  // These are all the verbs of a file's menu, so with the submenu removed as well only separators
  // can be left for the tidying.
  const std::vector<std::string> all{"open", "cut", "copy", "link", "delete", "rename", "properties"};
  RemoveVerbs(menu.get(), &all, true);
  TidySeparators(menu.get());
  EXPECT_EQ(Layout(*menu), "");
  // A folder's menu offers paste.
  auto folderMenu = CreateShellContextMenu({}, dir.Path(), {dir.Path()});
  EXPECT_GE(folderMenu->FindVerb("paste"), 0);
  // Relative paths get no menu.
  EXPECT_FALSE(CreateShellContextMenu({}, dir.Path(), {"a.jpg"}));
}

TEST(QonNContextMenu, SendToListsTheSendToFolderAndCopiesOntoAFolderEntry) {
  qon_test::TempFolder dir, sendTo;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 7));
  plat_test::DialogScope scope;
  qon_test::ListParent owner;
  ASSERT_TRUE(owner.Create(0, "owner", kWsPopup | kWsVisible, Rect{0, 0, 200, 100}, {}));
  {
    // An empty SendTo folder: an empty submenu, no command from 0x1000.
    SendToScope s(sendTo.Path());
    // The submenu exists even with nothing to list, and a number in its range that has no entry is
    // answered with 0.
    auto menu = CreateShellContextMenu(owner.Handle(), dir.Path(), {dir.File("a.jpg")});
    ASSERT_TRUE(menu && menu->SendToMenu());
    EXPECT_EQ(menu->SendToMenu()->menu->GetMenuItemCount(), 0);
    EXPECT_EQ(menu->InvokeCommand(0x1000, owner.Handle()), 0);
  }
  fs::create_directories(sendTo.File("Backup"));
  const std::string log = dir.File("args.log");
  {
    // The script writes to a temporary name and then renames it, so the log appears only when
    // complete and the wait below cannot read half of it. The enclosing block closes the stream,
    // which puts the script's text on disk before it is run.
    std::ofstream script(sendTo.File("Uploader"));
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > " << qon_test::Quote(log) << ".tmp && mv " << qon_test::Quote(log)
           << ".tmp " << qon_test::Quote(log) << "\n";
  }
  // The execute permission is what lets this entry be started as a program.
  fs::permissions(sendTo.File("Uploader"), fs::perms::owner_all);
  SendToScope s(sendTo.Path());
  auto menu = CreateShellContextMenu(owner.Handle(), dir.Path(), {dir.File("a.jpg")});
  ASSERT_TRUE(menu && menu->SendToMenu());
  QonNMenu& sendToMenu = *menu->SendToMenu();
  ASSERT_EQ(sendToMenu.menu->GetMenuItemCount(), 2);
  // The numbers follow the listed order, so "Backup" has 0x1000 and "Uploader" 0x1001.
  EXPECT_EQ(sendToMenu.RecordOf(0x1000)->name, "Backup");
  EXPECT_TRUE(sendToMenu.RecordOf(0x1000)->attributes & QonNShellMenuItem::kItemFolder);
  EXPECT_EQ(sendToMenu.menu->GetMenuItemCount(), 2);
  EXPECT_EQ(menu->InvokeCommand(0x1000, owner.Handle()), 1);
  EXPECT_EQ(fs::file_size(sendTo.File("Backup/a.jpg")), 7u);
  // The source is still there, so sending to a folder copies and does not move.
  EXPECT_TRUE(fs::exists(dir.File("a.jpg")));
  // An executable entry gets the paths as its arguments.
  EXPECT_EQ(menu->InvokeCommand(0x1001, owner.Handle()), 1);
  // The program may still be running when InvokeCommand returns. The wait is at most 200 times 10
  // ms, about two seconds; without a log the text read below is empty and the test fails instead
  // of hanging.
  for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(log);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  // The script puts a bar after each argument, so one bar at the end proves that the path arrived
  // as a single argument.
  EXPECT_EQ(got, dir.File("a.jpg") + "|");
  // Owner-drawn items measure to the widest name.
  MeasureItemRecord mi;
  mi.itemId = 0x1000;
  sendToMenu.MeasureItem(&mi);
  EXPECT_EQ(mi.itemHeight, 20u);
  EXPECT_GE(mi.itemWidth, 100u);
}

TEST(QonNContextMenu, DeleteGoesToTheTrashWithTheFilesSideData) {
  if (!qon_test::HaveTool("trash-list")) QON_SKIP_WITHOUT_TOOL("trash-list", "trash-cli");
  qon_test::TempFolder home, dir;
  // The home trash lies below XDG_DATA_HOME, so this keeps the test out of the user's own trash.
  // The trash-list command further down is given the same folder.
  EnvScope data("XDG_DATA_HOME", home.Path());
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 9));
  // One file that will be deleted and one that stays both get a rotation, so the checks can tell
  // removing the right side data from removing all of it.
  ASSERT_EQ(QonNImageMgr::SetRotation(dir.File("a.jpg").c_str(), 90, nullptr), 1);
  ASSERT_EQ(QonNImageMgr::SetRotation(dir.File("c.jpg").c_str(), 180, nullptr), 1);
  {
    // The group is closed, and so finished with, before the delete has to change the same folder's
    // group data.
    QonNGroupData g;
    ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
    ASSERT_EQ(g.CreateGroup({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, -1), 0);
    ASSERT_EQ(g.Close(), 0);
  }
  plat_test::DialogScope scope;
  auto menu = CreateShellContextMenu({}, dir.Path(), {dir.File("a.jpg"), dir.File("b.jpg")});
  const int32_t del = menu->FindVerb("delete");
  ASSERT_GE(del, 0);
  // FindVerb gives a position but InvokeCommand takes a command number, so the position is
  // translated first.
  EXPECT_EQ(menu->InvokeCommand(uint32_t(menu->menu->GetMenuItemID(del)), {}), 1);
  EXPECT_FALSE(fs::exists(dir.File("a.jpg")));
  EXPECT_TRUE(fs::exists(dir.File("c.jpg")));
  const std::string listed = qon_test::RunRead("XDG_DATA_HOME=" + qon_test::Quote(home.Path()) + " trash-list");
  EXPECT_NE(listed.find(dir.File("a.jpg")), std::string::npos) << listed;
  EXPECT_NE(listed.find(dir.File("b.jpg")), std::string::npos) << listed;
  EXPECT_EQ(listed.find("c.jpg"), std::string::npos) << listed;
  // The image information and the group lost the deleted files only.
  EXPECT_EQ(LoadFileFromFolderImageInfo(dir.File("a.jpg").c_str(), nullptr), nullptr);
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("c.jpg").c_str(), nullptr), 180.0);
  QonNGroupData g;
  ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
  std::vector<std::string> members;
  g.GetGroupMembers(0, &members);
  // Four members less the two deleted leave two, still in their order, and the group itself
  // remains at index 0.
  EXPECT_EQ(members, (std::vector<std::string>{"c.jpg", "d.jpg"}));
}

TEST(QonNContextMenu, DeleteForGoodOnlyAfterOk) {
  qon_test::TempFolder home, dir;
  EnvScope data("XDG_DATA_HOME", home.Path());
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 3));
  plat_test::DialogScope scope;
  SetMessageBoxRequestHandler(&Scripted);
  g_asked = 0;
  g_answer = kAnswerCancel;
  EXPECT_FALSE(QonNDeleteFiles({}, {dir.File("a.jpg")}, true));
  EXPECT_EQ(g_asked, 1);
  // Cancel is the preset answer, so a request confirmed without a choice deletes nothing.
  EXPECT_EQ(g_default, kAnswerCancel);
  EXPECT_TRUE(fs::exists(dir.File("a.jpg")));
  g_answer = kAnswerOk;
  EXPECT_TRUE(QonNDeleteFiles({}, {dir.File("a.jpg")}, true));
  EXPECT_FALSE(fs::exists(dir.File("a.jpg")));
  // Deleted for good: nothing in the trash.
  EXPECT_FALSE(fs::exists(home.File("Trash/files/a.jpg")));
  // The handler is process-wide and would go on answering the message boxes of later tests. Only
  // EXPECT checks stand between setting and clearing it, so a failed one cannot skip this line.
  SetMessageBoxRequestHandler(nullptr);
}

// Lends its own store to the menu code. The destructor's body runs before the member is destroyed,
// so the menu code never keeps a pointer to a store that is gone.
struct RegistryScope {
  plat::RegistryStore store{""};
  RegistryScope() { QonNSetMenuRegistry(&store); }
  ~RegistryScope() { QonNSetMenuRegistry(nullptr); }
  void Set(const std::string& key, const std::string& name, const std::string& value) {
    store.SetValue(std::string("Classes\\") + key, name, value);
  }
};

// Lists the shown names, where Layout lists verbs. An item with a record gives the record's name,
// any other item its menu string.
std::vector<std::string> Texts(QonNMenu& m) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < m.menu->GetMenuItemCount(); ++i) {
    const uint32_t id = uint32_t(m.menu->GetMenuItemID(i));
    if (m.menu->GetMenuState(uint32_t(i), kMfByPosition) & kMfSeparator)
      out.push_back("-");
    else
      out.push_back(m.RecordOf(id) ? m.RecordOf(id)->name : m.menu->GetMenuString(uint32_t(i), kMfByPosition));
  }
  return out;
}

TEST(QonNNewObjectMenu, EntriesNamesAndFreeNames) {
  qon_test::TempFolder dir, templates;
  RegistryScope reg;
  // An entry is found in steps: the extension names a type, the type's key holds the display name,
  // and a ShellNew key says how the file is made. ".txt" leads to "txtfile" and from there to the
  // text shown in the menu.
  reg.Set(".txt", "", "txtfile");
  reg.Set("txtfile", "", "テキスト ドキュメント");
  reg.Set(".txt\\ShellNew", "NullFile", "");
  reg.Set(".md", "", "mdfile");
  reg.Set("mdfile", "", "メモ");
  // Here ShellNew stands below the type's name inside the extension's key, a second place that
  // must be searched besides the one directly below the extension.
  reg.Set(".md\\mdfile\\ShellNew", "FileName", "memo.md");
  reg.Set(".dat", "", "datfile");
  reg.Set("datfile", "", "(&Z)");
  reg.Set(".dat\\ShellNew", "Data", "abc");
  reg.Set(".sh", "", "shfile");
  reg.Set("shfile", "", "スクリプト");
  // A type whose ShellNew would run a command has a display name too, so only the command can be
  // the reason it is left out.
  reg.Set(".sh\\ShellNew", "Command", "touch %1");
  reg.Set(".bfc", "", "bfcfile");
  reg.Set("bfcfile", "", "ブリーフケース");
  reg.Set(".bfc\\ShellNew", "NullFile", "");
  reg.Set(".none", "", "nonefile");  // no display name
  reg.Set(".none\\ShellNew", "NullFile", "");
  EnvScope t("XDG_TEMPLATES_DIR", templates.Path());
  { std::ofstream(templates.File("memo.md")) << "# template\n"; }

  int32_t count = 0;
  auto menu = CreateNewObjectMenu(0x2000, &count, false, {});
  ASSERT_TRUE(menu);
  // The folder item, a separator, then the entries; never the command, the
  // briefcase or a type without a name.
  std::vector<std::string> texts = Texts(*menu);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "ﾌｫﾙﾀﾞ(&F)");
  EXPECT_EQ(texts[1], "-");
  // The entries are compared without regard to their order. The folder item and the separator stay
  // in front, and the size check above makes sure that the range starts inside the list.
  std::sort(texts.begin() + 2, texts.end());
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()),
            (std::vector<std::string>{"(&Z)", "テキスト ドキュメント", "メモ"}));
  // The count covers command numbers, not menu lines: the folder item and three entries make 4,
  // and the separator takes none.
  EXPECT_EQ(count, 4);
  // Looks an entry's number up by its text, so the test does not depend on the order in which the
  // types were found. An unknown text gives 0.
  auto commandOf = [&](const std::string& text) {
    for (int32_t i = 0; i < menu->menu->GetMenuItemCount(); ++i)
      if (menu->menu->GetMenuString(uint32_t(i), kMfByPosition) == text) return uint32_t(menu->menu->GetMenuItemID(i));
    return 0u;
  };
  EXPECT_EQ(menu->GetKeyOfCommand(commandOf("メモ")), ".md\\mdfile\\ShellNew");

  // New Folder beside "新しいﾌｫﾙﾀﾞ": " (2)", then " (3)".
  fs::create_directories(dir.File("新しいﾌｫﾙﾀﾞ"));
  std::string made;
  // The first number of the range is the folder item. The plain name is taken, so this call makes
  // " (2)", and the next finds that taken as well and makes " (3)".
  ASSERT_TRUE(menu->CreateNewObject(0x2000, dir.Path(), {}, &made));
  EXPECT_EQ(made, dir.File("新しいﾌｫﾙﾀﾞ (2)"));
  ASSERT_TRUE(menu->CreateNewObject(0x2000, dir.Path(), {}, &made));
  EXPECT_EQ(made, dir.File("新しいﾌｫﾙﾀﾞ (3)"));
  EXPECT_TRUE(fs::is_directory(made));
  // NullFile, FileName (the template's bytes), Data; a four-byte text stays.
  ASSERT_TRUE(menu->CreateNewObject(commandOf("テキスト ドキュメント"), dir.Path(), {}, &made));
  EXPECT_EQ(made, dir.File("新規テキスト ドキュメント.txt"));
  EXPECT_EQ(fs::file_size(made), 0u);
  ASSERT_TRUE(menu->CreateNewObject(commandOf("メモ"), dir.Path(), {}, &made));
  EXPECT_EQ(made, dir.File("新規メモ.md"));
  EXPECT_EQ(qon_test::RunRead("cat " + qon_test::Quote(made)), "# template");
  ASSERT_TRUE(menu->CreateNewObject(commandOf("(&Z)"), dir.Path(), {}, &made));
  EXPECT_EQ(made, dir.File("新規(&Z).dat"));
  EXPECT_EQ(qon_test::RunRead("cat " + qon_test::Quote(made)), "abc");
  // A second text file takes the next free name; nothing is replaced.
  ASSERT_TRUE(menu->CreateNewObject(commandOf("テキスト ドキュメント"), dir.Path(), {}, &made));
  // The number goes before the extension, so the file keeps its type.
  EXPECT_EQ(made, dir.File("新規テキスト ドキュメント (2).txt"));
  // A relative or missing folder makes nothing.
  EXPECT_FALSE(menu->CreateNewObject(0x2000, "", {}, &made));
  EXPECT_FALSE(menu->CreateNewObject(0x2000, "rel", {}, &made));
  // A folder-only menu: one number; the folder's own name with its mnemonic.
  reg.Set("Folder", "", "フォルダ");
  // With a name registered under "Folder" the item shows that name instead of the built-in one
  // seen above, and the mnemonic is added to it. No separator follows, as there are no entries.
  auto folderOnly = CreateNewObjectMenu(0x10, &count, true, {});
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Texts(*folderOnly), std::vector<std::string>{"フォルダ(&F)"});
}

TEST(QonNNewObjectMenu, ATemplateNamedOutsideItsFolderMakesNothing) {
  qon_test::TempFolder dir, templates;
  RegistryScope reg;
  reg.Set(".md", "", "mdfile");
  reg.Set("mdfile", "", "メモ");
  reg.Set(".md\\ShellNew", "FileName", "../secret.md");
  EnvScope t("XDG_TEMPLATES_DIR", templates.Path());
  { std::ofstream(dir.File("secret.md")) << "no"; }
  auto menu = CreateNewObjectMenu(0x2000, nullptr, false, {});
  std::string made;
  // The folder item has 0x2000, so the only entry has 0x2001. The name with ".." must be refused
  // before anything is created; not even an empty file may be left behind.
  EXPECT_FALSE(menu->CreateNewObject(0x2001, dir.Path(), {}, &made));
  EXPECT_FALSE(fs::exists(dir.File("新規メモ.md")));
}

TEST(QonNNewObjectMenu, DisabledItemsDrawEmbossed) {
  // The drawn outline of a folder, whatever icon theme this system has.
  qon_test::SystemIconsScope noTheme;
  plat_test::DialogScope scope;
  qon_test::ListParent window;
  ASSERT_TRUE(window.Create(0, "menu", kWsPopup | kWsVisible, Rect{0, 0, 140, 40}, {}));
  QonNMenu menu;
  auto record = std::make_unique<QonNShellMenuItem>();
  record->name = "ﾌｫﾙﾀﾞ";
  record->attributes = QonNShellMenuItem::kItemFolder;
  // The menu takes over the record here, so the local pointer must not be used afterwards.
  ASSERT_TRUE(menu.AppendOwnerDrawn(7, std::move(record), kMfGrayed));
  auto dc = window.GetDC();
  DrawItemRecord di;
  di.ctlType = kOdtMenu;
  di.itemId = 7;
  // The request only borrows the device context, which therefore has to stay alive until both
  // items are drawn.
  di.dc = dc.get();
  di.itemRect = Rect{0, 0, 140, 20};
  di.itemState = kOdsGrayed;
  menu.DrawItem(di);
  // The same item is drawn again in the lower half of the 40-pixel window, now selected and not
  // grayed, so one golden picture holds both looks.
  di.itemRect = Rect{0, 20, 140, 40};
  di.itemState = kOdsSelected;
  menu.DrawItem(di);
  window.ReleaseDC(std::move(dc));
  EXPECT_GOLDEN(*window.ClientBitmap(), "QonNNewObjectMenuItems");
}

}  // namespace
