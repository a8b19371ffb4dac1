// Verbs on the file list's selection on the headless back end: cut marks
// that go when another program takes the clipboard, copy and paste into
// another folder (a name taken there gives a " (n)" copy), a cut pasted
// moves, and delete into a private trash read
// back with trash-list.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileListWindowScene.h"
#include "ui/Clipboard.h"
#include "ui/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
namespace fs = std::filesystem;

struct ListWindow : qon_test::FileListWindow {
  explicit ListWindow(const std::string& folder) : FileListWindow(folder, 600, 200) {}
  void Select(const std::set<std::string>& names) {
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      list.List().SetItemState(i, names.count(fs::path(list.RecordAt(i)->ownPath).filename()) ? kLvisSelected : 0,
                               kLvisSelected);
  }
  std::set<std::string> Names() {
    std::set<std::string> out;
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      out.insert(fs::path(list.RecordAt(i)->ownPath).filename().string());
    return out;
  }
};

std::string Sha(const std::string& path) {
  return qon_test::RunRead("sha256sum " + qon_test::Quote(path) + " | cut -d' ' -f1");
}

TEST(QonNFileListCommands, CutMarksGoWhenAnotherProgramTakesTheClipboard) {
  qon_test::TempFolder dir;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 10));
  DialogScope scope;
  ListWindow w(dir.Path());
  w.Select({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_TRUE(w.list.InvokeVerb("cut"));
  Pump();
  EXPECT_EQ(w.list.CutCount(), 3);
  // Our own clipboard change keeps them.
  w.list.OnClipboardChange();
  EXPECT_EQ(w.list.CutCount(), 3);
  ClipboardTakenByOtherProgram();
  Pump();
  EXPECT_EQ(w.list.CutCount(), 0);
  // A copy clears the marks of an earlier cut too.
  ASSERT_TRUE(w.list.InvokeVerb("cut"));
  EXPECT_EQ(w.list.CutCount(), 3);
  ASSERT_TRUE(w.list.InvokeVerb("copy"));
  EXPECT_EQ(w.list.CutCount(), 0);
}

TEST(QonNFileListCommands, CopyPastesCopiesAndCutPastesMoves) {
  qon_test::TempFolder from, to;
  ASSERT_TRUE(qon_test::WriteBytes(from.File("a.jpg"), 1000, 'a'));
  ASSERT_TRUE(qon_test::WriteBytes(from.File("b.jpg"), 2000, 'b'));
  const std::string shaA = Sha(from.File("a.jpg"));
  DialogScope scope;
  ListWindow source(from.Path()), target(to.Path());
  source.Select({"a.jpg"});
  ASSERT_TRUE(source.list.InvokeVerb("copy"));
  ASSERT_TRUE(target.list.InvokeVerb("paste"));
  Pump();
  EXPECT_EQ(Sha(to.File("a.jpg")), shaA);
  EXPECT_TRUE(fs::exists(from.File("a.jpg")));
  EXPECT_EQ(target.Names(), std::set<std::string>{"a.jpg"});
  // A second paste never replaces: the copy takes the first free " (n)"
  // name, as a copy onto the files' own folder does.
  ASSERT_TRUE(qon_test::WriteBytes(to.File("a (2).jpg"), 5, 'z'));
  const std::string shaTaken = Sha(to.File("a (2).jpg"));
  ASSERT_TRUE(target.list.InvokeVerb("paste"));
  Pump();
  EXPECT_EQ(Sha(to.File("a.jpg")), shaA);
  EXPECT_EQ(Sha(to.File("a (2).jpg")), shaTaken);
  EXPECT_EQ(Sha(to.File("a (3).jpg")), shaA);
  EXPECT_EQ(target.Names(), (std::set<std::string>{"a.jpg", "a (2).jpg", "a (3).jpg"}));
  fs::remove(to.File("a (2).jpg"));
  fs::remove(to.File("a (3).jpg"));
  target.list.Rescan(false);
  source.Select({"b.jpg"});
  ASSERT_TRUE(source.list.InvokeVerb("cut"));
  ASSERT_TRUE(target.list.InvokeVerb("paste"));
  Pump();
  EXPECT_TRUE(fs::exists(to.File("b.jpg")));
  EXPECT_FALSE(fs::exists(from.File("b.jpg")));
  EXPECT_EQ(target.Names(), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

TEST(QonNFileListCommands, DeleteMovesTheSelectionToTheTrash) {
  if (!qon_test::HaveTool("trash-list")) QON_SKIP_WITHOUT_TOOL("trash-list", "trash-cli");
  qon_test::TempFolder home, dir;
  const char* oldData = getenv("XDG_DATA_HOME");
  const std::string saved = oldData ? oldData : "";
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("gone.jpg"), 10));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("kept.jpg"), 10));
  {
    DialogScope scope;
    ListWindow w(dir.Path());
    w.Select({"gone.jpg"});
    EXPECT_TRUE(w.list.InvokeVerb("delete"));
    Pump();
    EXPECT_EQ(w.Names(), std::set<std::string>{"kept.jpg"});
  }
  const std::string listed =
      qon_test::RunRead("XDG_DATA_HOME=" + qon_test::Quote(home.Path()) + " trash-list 2>/dev/null");
  EXPECT_NE(listed.find(dir.File("gone.jpg")), std::string::npos) << listed;
  EXPECT_EQ(listed.find("kept.jpg"), std::string::npos) << listed;
  if (oldData)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
