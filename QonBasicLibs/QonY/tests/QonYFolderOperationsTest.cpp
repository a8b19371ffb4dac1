// Folder walks, base-name groups, renames, moves and deletes over temporary
// trees.
#include "QonBasicLibs/QonY/QonYFolderOperations.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "platform/FileOperations.h"

namespace {

// The tests build small trees of files and links, run one folder operation, and compare the names
// found or left on disk with the expected ones. The fixture turns names relative to its temporary
// folder into path objects and strips that folder from results, so the tables can hold short
// names. Operations that refuse must leave the tree as it was, which is checked by listing it
// before and after. Settings that reach beyond the tree, such as the trash folder and the
// operation hook, are put back inside the test that changes them.
class Tree : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(t_.Ok());
    // Symbolic links in the temporary path are resolved first, so that results begin with base_
    // and cutting off its length gives the relative name. realpath allocates the text, hence the
    // free.
    char* real = realpath(t_.Path().c_str(), nullptr);
    base_ = real;
    free(real);
  }
  std::string P(const std::string& name) const { return base_ + "/" + name; }
  void Touch(const std::string& name, const std::string& text = "x") const { std::ofstream(P(name)) << text; }
  void Dir(const std::string& name) const { ASSERT_EQ(mkdir(P(name).c_str(), 0700), 0); }
  // lstat looks at the entry itself, so a link counts as existing even if its target is gone.
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(P(name).c_str(), &st) == 0;
  }
  QonYPathSpecDirA Folder(const std::string& name = "") const {
    QonYPathSpecDirA d;
    d.SetFolderText(name.empty() ? base_.c_str() : P(name).c_str());
    return d;
  }
  QonYPathSpecA Path(const std::string& name) const {
    QonYPathSpecA p;
    p.SetPath(P(name).c_str());
    return p;
  }
  // The list's paths relative to the tree.
  template <class L>
  std::vector<std::string> Names(L& list) const {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
      std::string full;
      if constexpr (std::is_same_v<L, QonYPathList>) full = list.GetValueAt(i)->GetFullPathText();
      else full = list.GetValueAt(i)->GetFolderText();
      // The extra one skips the slash after the base, so "/tmp/x/sub/d.CR2" with the base "/tmp/x"
      // becomes "sub/d.CR2".
      out.push_back(full.substr(base_.size() + 1));
    }
    return out;
  }
  std::vector<std::string> Listing(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(P(folder))) names.push_back(e.path().filename());
    // A directory iterator promises no order, so names are sorted by byte value: capitals come
    // before small letters, and "Trip_01.CR2" before "new.jpg". Folders are listed too.
    std::sort(names.begin(), names.end());
    return names;
  }

  qon_test::TempFolder t_;
  std::string base_;
};

using V = std::vector<std::string>;

TEST_F(Tree, CollectFilesByKindOrderDepthsAndLinkLoop) {
  Touch("A.CR2");
  Touch("b.crw");
  Touch("c.jpg");
  Dir("sub");
  Touch("sub/d.CR2");
  Dir("sub/deeper");
  Touch("sub/deeper/e.crw");
  // The link points back to the top of the tree. A walk of unlimited depth that followed it would
  // not end, or would list files twice.
  ASSERT_EQ(symlink(base_.c_str(), P("loop").c_str()), 0);
  // This link has a wanted extension but leads to a folder, so it may appear neither as a file nor
  // as a folder. The next one leads to a file and must be listed under its own name.
  ASSERT_EQ(symlink(P("sub").c_str(), P("sub/deeper/up.cr2").c_str()), 0);
  ASSERT_EQ(symlink(P("A.CR2").c_str(), P("linked.cr2").c_str()), 0);
  QonYPathSpecFileKind kinds[] = {QonYPathSpecFileKind(".cr2"), QonYPathSpecFileKind(".crw")};
  struct Case {
    int depth;
    V files;
    V folders;
  } cases[] = {
      {0, {"A.CR2", "b.crw", "linked.cr2"}, {}},
      {1, {"A.CR2", "b.crw", "linked.cr2", "sub/d.CR2"}, {"sub"}},
      {-1, {"A.CR2", "b.crw", "linked.cr2", "sub/d.CR2", "sub/deeper/e.crw"}, {"sub", "sub/deeper"}},
  };
  for (const Case& c : cases) {
    QonYPathList files;
    QonYFolderList folders;
    // Depth 0 stays in the start folder, 1 goes one level down and -1 has no limit. The lists are
    // compared unsorted, so the order counts as well: a folder's own files come before those of
    // its subfolders.
    EXPECT_EQ(CollectFilesByKind(files, Folder(), kinds, 2, c.depth, &folders), 0);
    EXPECT_EQ(Names(files), c.files) << c.depth;
    EXPECT_EQ(Names(folders), c.folders) << c.depth;
  }
  Dir("empty");
  QonYPathList files;
  // Status 1 means that the folder was read but nothing matched, and -1 that it could not be read.
  EXPECT_EQ(CollectFilesByKind(files, Folder("empty"), kinds, 2, -1), 1);
  EXPECT_EQ(CollectFilesByKind(files, Folder("missing"), kinds, 2, -1), -1);
  // A folder named by its item-ID list walks the same way.
  QonYPathSpecDirA byList;
  std::unique_ptr<QonYshShellItemIDList> list(QonYshShellItemIDList::CreateFromPath(P("sub").c_str(), nullptr));
  byList.SetItemIDList(list.get());
  EXPECT_EQ(CollectFilesByKind(files, byList, kinds, 2, 0), 0);
  EXPECT_EQ(Names(files), V{"sub/d.CR2"});
}

TEST_F(Tree, BaseNameGroupsMatchWithLettersFolded) {
  for (const char* n : {"IMG_0001.CR2", "IMG_0001.JPG", "img_0001.thm", "IMG_0001.mvd", "IMG_0001.x.jpg",
                        "IMG_00011.jpg", "IMG_0001"})
    Touch(n);
  QonYPathList files;
  EXPECT_EQ(ListFilesWithBaseName(Path("IMG_0001.CR2"), files), 0);
  V names = Names(files);
  std::sort(names.begin(), names.end());
  // The base name ends at the last dot, so "IMG_0001.x.jpg" belongs to another group, as does the
  // longer "IMG_00011". The name without an extension is left out too.
  EXPECT_EQ(names, (V{"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.mvd", "img_0001.thm"}));
  QonYPathList none;
  EXPECT_EQ(ListFilesWithBaseName(Path("OTHER.CR2"), none), -1);

  // A companion that exists is returned in its spelling on disk, here in small letters. Where
  // there is none, the name is built from the picture's base name and ".THM".
  EXPECT_STREQ(MakeThumbnailCompanionPath(Path("IMG_0001.CR2")).GetFullPathText(), P("img_0001.thm").c_str());
  EXPECT_STREQ(MakeThumbnailCompanionPath(Path("X.CR2")).GetFullPathText(), P("X.THM").c_str());
}

// Inside a listing scope the groups are the same, from one listing of the
// folder that stays until the outermost scope ends.
TEST_F(Tree, ListingScopeAnswersFromOneListingOfTheFolder) {
  for (const char* n : {"IMG_0001.CR2", "IMG_0001.JPG", "img_0001.thm", "IMG_0001.x.jpg", "IMG_00011.jpg",
                        "IMG_0001", "IMG_0002.CR2"})
    Touch(n);
  struct Case {
    const char* path;
    int16_t status;
    V names;
  };
  const std::vector<Case> cases = {
      {"IMG_0001.CR2", 0, {"IMG_0001.CR2", "IMG_0001.JPG", "img_0001.thm"}},
      {"img_0002.jpg", 0, {"IMG_0002.CR2"}},
      {"IMG_0001.x.tif", 0, {"IMG_0001.x.jpg"}},
      {"OTHER.CR2", -1, {}},
  };
  // The same cases run without a scope and inside one, so a difference between the direct answer
  // and the kept listing fails here.
  auto run = [&](const Case& c) {
    QonYPathList files;
    EXPECT_EQ(ListFilesWithBaseName(Path(c.path), files), c.status) << c.path;
    V names = Names(files);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.path;
  };
  for (const Case& c : cases) run(c);
  {
    QonYFolderListingScope outer;
    for (const Case& c : cases) run(c);
    Touch("OTHER.jpg");  // not seen while the scope lives
    {
      QonYFolderListingScope inner;
      // An inner scope must share the outer listing. A fresh one would find the new OTHER.jpg and
      // give 0 in place of -1.
      run(cases.back());
    }
    // The end of the inner scope must not drop the listing while the outer one still lives.
    run(cases.back());
  }
  QonYPathList files;
  // With the outer scope gone the folder is read again and the new file is found.
  EXPECT_EQ(ListFilesWithBaseName(Path("OTHER.CR2"), files), 0);
  EXPECT_EQ(Names(files), V{"OTHER.jpg"});
  QonYFolderListingScope scope;
  QonYPathList missing;
  EXPECT_EQ(ListFilesWithBaseName(Path("nowhere/a.jpg"), missing), -1);
}

TEST_F(Tree, RenameGroupNeverReplaces) {
  // Each file holds its own name as text, so after a rename the contents tell which file it was.
  for (const char* n : {"IMG_0001.CR2", "IMG_0001.JPG", "img_0001.thm", "new.jpg"}) Touch(n, n);
  V before = Listing("");
  struct Case {
    const char* newBase;
    int16_t status;
  } refused[] = {{"NEW", 3}, {"img_0001", 3}, {"../escape", -1}, {"a/b", -1}, {"", -1}, {"..", -1}};
  for (const Case& c : refused) {
    // Status 3 means that a target name is taken: "NEW" would give NEW.JPG, which meets new.jpg
    // once case is folded. Status -1 refuses a base that is empty, is ".." or contains a slash, so
    // a rename cannot leave the folder.
    EXPECT_EQ(RenameFilesWithBaseName(Path("IMG_0001.CR2"), c.newBase), c.status) << c.newBase;
    EXPECT_EQ(Listing(""), before) << c.newBase;
  }
  EXPECT_EQ(RenameFilesWithBaseName(Path("IMG_0001.CR2"), "Trip_01"), 0);
  EXPECT_EQ(Listing(""), (V{"Trip_01.CR2", "Trip_01.JPG", "Trip_01.thm", "new.jpg"}));
  std::ifstream in(P("Trip_01.thm"));
  std::string text;
  in >> text;
  // The small-letter extension was kept, and the contents prove that the thumbnail file itself was
  // moved to the new name.
  EXPECT_EQ(text, "img_0001.thm");
  EXPECT_EQ(RenameFilesWithBaseName(Path("gone.CR2"), "x"), -1);

  // Two members that differ only in case want one new name: the second
  // rename fails and the first is undone.
  Touch("DSC_1.JPG", "a");
  Touch("dsc_1.JPG", "b");
  before = Listing("");
  // Both files would become Trip_02.JPG. The status is left open, as the unchanged listing is what
  // counts: no file is lost and none stays half renamed.
  EXPECT_NE(RenameFilesWithBaseName(Path("DSC_1.JPG"), "Trip_02"), 0);
  EXPECT_EQ(Listing(""), before);
}

TEST_F(Tree, MoveFrameWithSideFilesAndUndoableDelete) {
  for (const char* n : {"IMG_0002.CR2", "IMG_0002.thm", "IMG_0002.THM", "img_0002.mvd", "IMG_0003.CR2"}) Touch(n);
  Dir("dst");
  QonYPathList group;
  ASSERT_EQ(ListFilesWithBaseName(Path("IMG_0002.CR2"), group), 0);
  // The group holds IMG_0002.thm and IMG_0002.THM, which are two files on a case-sensitive disk.
  // Both must arrive, so targets are not to be treated as equal by folded case here.
  EXPECT_EQ(CopyOrMoveFiles(group, Folder("dst"), nullptr, "Move", false), 0);
  EXPECT_EQ(Listing("dst"), (V{"IMG_0002.CR2", "IMG_0002.THM", "IMG_0002.thm", "img_0002.mvd"}));
  EXPECT_EQ(Listing(""), (V{"IMG_0003.CR2", "dst"}));
  // Moving again: every target exists, nothing happens.
  Touch("IMG_0002.CR2", "second");
  QonYPathList again;
  again.AddTail(Path("IMG_0002.CR2"));
  EXPECT_EQ(CopyOrMoveFiles(again, Folder("dst"), nullptr, "Move", false), -1);
  EXPECT_TRUE(Exists("IMG_0002.CR2"));
  EXPECT_EQ(CopyOrMoveFiles(again, Folder("dst"), nullptr, "Copy", true), -1);
  QonYPathList empty;
  EXPECT_EQ(CopyOrMoveFiles(empty, Folder("dst"), nullptr, "Move", false), -1);

  const char* old = getenv("XDG_DATA_HOME");
  // The value is copied at once, since setenv may invalidate the pointer from getenv. Later the
  // pointer serves only as a flag for whether the variable was set at all.
  std::string saved = old ? old : "";
  Dir("data");
  // Points the desktop trash into the tree, so the undoable delete can be inspected and the user's
  // own trash stays untouched.
  setenv("XDG_DATA_HOME", P("data").c_str(), 1);
  QonYPathList doomed;
  doomed.AddTail(Path("IMG_0003.CR2"));
  int16_t st = DeleteFiles(doomed, nullptr, "Delete", kQonYDeleteAllowUndo | kQonYDeleteNoErrorUi);
  old ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(Exists("IMG_0003.CR2"));
  // An undoable delete moves the file under Trash/files and writes a record of the same name under
  // Trash/info, whose Path line tells where to restore it.
  EXPECT_TRUE(Exists("data/Trash/files/IMG_0003.CR2"));
  std::ifstream info(P("data/Trash/info/IMG_0003.CR2.trashinfo"));
  std::string l1, l2;
  std::getline(info, l1);
  std::getline(info, l2);
  EXPECT_EQ(l1, "[Trash Info]");
  EXPECT_EQ(l2, "Path=" + P("IMG_0003.CR2"));

  QonYPathList plain;
  plain.AddTail(Path("dst/IMG_0002.CR2"));
  EXPECT_EQ(DeleteFiles(plain, nullptr, "Delete", kQonYDeleteNoErrorUi), 0);
  EXPECT_FALSE(Exists("dst/IMG_0002.CR2"));
  EXPECT_FALSE(Exists("data/Trash/files/IMG_0002.CR2"));
}

// As a hook that says no to every file, it stands for an operation that is stopped halfway.
bool Refuse(const char*) { return false; }

TEST_F(Tree, OperationListQueriesAndAbort) {
  QonYPathList list;
  QonZBuffer<uint8_t> buffer;
  EXPECT_EQ(BuildFileOperationList(list, buffer), -1);
  list.AddTail(QonYPathSpecA());
  // A list whose one entry is an empty path has nothing to write and fails like an empty list.
  // That entry stays in the list below, where it must be skipped and not end the text early.
  EXPECT_EQ(BuildFileOperationList(list, buffer), -1);
  QonYPathSpecA a, b;
  a.SetPath("/d/a.jpg");
  b.SetPath("/d/b.jpg");
  list.AddTail(a);
  list.AddTail(b);
  ASSERT_EQ(BuildFileOperationList(list, buffer), 0);
  std::string bytes(reinterpret_cast<char*>(buffer.GetData()), buffer.GetCount());
  // Each path ends with a zero byte and a further one closes the list: 8 + 1 + 8 + 1 + 1 = 19. The
  // length is given because the string would otherwise stop at the first zero.
  EXPECT_EQ(bytes, std::string("/d/a.jpg\0/d/b.jpg\0\0", 19));

  Touch("f.jpg", "12345");
  EXPECT_EQ(GetPathFileSize(Path("f.jpg")), 5);
  EXPECT_GT(GetFileModifiedTime(Path("f.jpg")), 0);
  EXPECT_EQ(GetPathFileSize(Path("none.jpg")), -1);
  EXPECT_EQ(GetFileModifiedTime(Path("none.jpg")), -1);
  EXPECT_TRUE(PathSpecFileExists(Path("f.jpg")));
  EXPECT_FALSE(PathSpecFileFound(Path("none.jpg")));

  Dir("dst");
  QonYPathList one;
  one.AddTail(Path("f.jpg"));
  plat::SetFileOperationHook(Refuse);
  // A refusal by the hook gives 2, apart from the -1 of a failure. The hook is shared by the
  // process, so it is cleared before the same copy is tried again.
  EXPECT_EQ(CopyOrMoveFiles(one, Folder("dst"), nullptr, "Copy", true), 2);
  plat::SetFileOperationHook(nullptr);
  EXPECT_EQ(CopyOrMoveFiles(one, Folder("dst"), nullptr, "Copy", true), 0);
  EXPECT_TRUE(Exists("f.jpg"));
  EXPECT_TRUE(Exists("dst/f.jpg"));
  EXPECT_EQ(DeletePathSpecFile(Path("f.jpg")), 0);
  // The first call has removed the file, so deleting it again must report failure and not pass in
  // silence.
  EXPECT_EQ(DeletePathSpecFile(Path("f.jpg")), -1);

  QonYPathSpecDirA cwd;
  ASSERT_EQ(SetToCurrentFolder(cwd), 0);
  EXPECT_TRUE(cwd.IsValid());
  QonYPathSpecDirA root;
  ASSERT_EQ(SetToSpecialFolder(kQonYFolderDesktop, root), 0);
  EXPECT_STREQ(root.GetFolderText(), "/");
  // An unknown folder number is refused, whereas the desktop number above resolves to the root of
  // the file system.
  EXPECT_EQ(SetToSpecialFolder(0x7777, root), -1);
  EXPECT_EQ(ComparePathStrings("/A/b", "/a/B"), 0);
}

}  // namespace
