// Shell layer: item-list encoding, folder listings, links, special folders,
// the trash and the no-replace file operations.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/TempFolder.h"
#include "platform/tests/UserFolders.h"
#include "platform/FileOperations.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"
#include "platform/Trash.h"

namespace {

using qon_test::TempFolder;

// The temporary stream is closed at the end of the statement, so the text is in the file when
// Write returns. An existing file is overwritten.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
// A file that cannot be opened reads as an empty string, so a comparison with expected text also
// fails when the file is missing.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// lstat looks at the name itself, so a dangling link counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Sets an environment variable for one scope.
class EnvScope {
public:
  // Only the pointer to the name is kept, so the name must outlive the scope; the tests pass
  // literals. The old value is copied before setenv, which may invalidate what getenv returned.
  EnvScope(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // had_ tells a variable that was unset from one that was empty, so each goes back to its own
  // former state.
  ~EnvScope() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST(ShellItemList, PathRoundTripAndShape) {
  // The third case shows the clean-up: empty parts, "." and the trailing slash vanish, and ".."
  // takes away x, which leaves home, u and a.jpg. ".." at the root stays at the root, whose list
  // has no items.
  struct Case {
    const char* path;
    const char* back;
    int count;
  } cases[] = {
      {"/", "/", 0},
      {"/home/u/a.jpg", "/home/u/a.jpg", 3},
      {"//home/./u//x/../a.jpg/", "/home/u/a.jpg", 3},
      {"/..", "/", 0},
  };
  for (const Case& c : cases) {
    uint8_t* list = plat::ItemListFromPath(c.path);
    ASSERT_NE(list, nullptr) << c.path;
    std::string back;
    ASSERT_TRUE(plat::ItemListToPath(list, &back));
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(plat::ItemListCount(list), c.count);
    // The size reported for a list has to be exactly the one the check accepts, since bytes after
    // the terminator are refused.
    EXPECT_TRUE(plat::ItemListCheck(list, plat::ItemListSize(list))) << c.path;
    plat::ItemListFree(list);
  }
  EXPECT_EQ(plat::ItemListFromPath("relative/a"), nullptr);
  uint8_t* list = plat::ItemListFromPath("/ab/cde");
  // Each item is a two-byte length and the name, and a two-byte zero ends the list: 4 for "ab", 5
  // for "cde" and 2 for the end make 11. Without the last item 6 remain.
  EXPECT_EQ(plat::ItemListSize(list), 4u + 5u + 2u);
  EXPECT_EQ(plat::ItemListSizeWithoutLast(list), 4u + 2u);
  EXPECT_EQ(plat::ItemListLastName(list), "cde");
  plat::ItemListFree(list);
}

TEST(ShellItemList, CheckRefusesMalformedBytes) {
  // An item's length comes low byte first and counts its own two bytes, so 3 means a name of one
  // byte, 2 an empty name, and 1 is impossible. In "zero in name" the length 4 covers 'a' and a
  // zero byte, and the last two bytes are a proper terminator.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"root", {0, 0}, true},
      {"one item", {3, 0, 'a', 0, 0}, true},
      {"no terminator", {3, 0, 'a'}, false},
      {"truncated item", {9, 0, 'a', 0, 0}, false},
      {"empty name", {2, 0, 0, 0}, false},
      {"length one", {1, 0, 0, 0}, false},
      {"bytes after terminator", {0, 0, 0}, false},
      {"slash in name", {5, 0, 'a', '/', 'b', 0, 0}, false},
      {"dot dot", {4, 0, '.', '.', 0, 0}, false},
      {"zero in name", {4, 0, 'a', 0, 0, 0}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ItemListCheck(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
}

TEST(ShellFolder, ListsInNameOrderWithFiltersAndLinks) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  Write(t.File("b.jpg"), "b");
  Write(t.File("A.jpg"), "a");
  Write(t.File(".hidden"), "h");
  ::mkdir(t.File("sub").c_str(), 0700);
  // The link leads to the very folder being listed, so it would show up among the folders if the
  // listing followed it.
  ASSERT_EQ(::symlink(t.Path().c_str(), t.File("loop").c_str()), 0);

  plat::ShellFolder* desktop = plat::ShellFolder::Desktop();
  uint8_t* list = nullptr;
  ASSERT_TRUE(desktop->ParseDisplayName(t.Path().c_str(), &list));
  plat::ShellFolder* folder = nullptr;
  ASSERT_TRUE(desktop->BindToObject(list, &folder));
  // A link counts as a non-folder whatever it points at, and .hidden appears only when asked for.
  // b.jpg was written before A.jpg, so the expected order comes from the names and not from
  // creation.
  struct Case {
    uint32_t flags;
    std::vector<std::string> names;
  } cases[] = {
      {plat::kShellEnumNonFolders, {"A.jpg", "b.jpg", "loop"}},
      {plat::kShellEnumFolders, {"sub"}},
      {plat::kShellEnumFolders | plat::kShellEnumNonFolders | plat::kShellEnumHidden,
       {".hidden", "A.jpg", "b.jpg", "loop", "sub"}},
  };
  for (const Case& c : cases) {
    plat::ShellEnumIdList* e = nullptr;
    ASSERT_TRUE(folder->EnumObjects(c.flags, &e));
    std::vector<std::string> names;
    // Next hands out one item at a time, which the caller frees, and returns false at the end.
    for (uint8_t* item; e->Next(&item);) {
      names.push_back(plat::ItemListLastName(item));
      plat::ItemListFree(item);
    }
    e->Release();
    EXPECT_EQ(names, c.names) << c.flags;
  }
  uint8_t* loop = plat::ItemListFromPath(t.File("loop").c_str());
  uint32_t a = plat::ItemListAttributes(loop);
  EXPECT_TRUE(a & plat::kShellAttrLink);
  // The link's target is a folder, yet the attributes describe the link itself.
  EXPECT_FALSE(a & plat::kShellAttrFolder);
  uint32_t d = plat::ItemListAttributes(list);
  EXPECT_TRUE(d & plat::kShellAttrFolder);
  // "sub" is what makes this true; the link to a folder is not needed for it.
  EXPECT_TRUE(d & plat::kShellAttrHasSubFolder);
  EXPECT_EQ(plat::ItemListTypeName(loop), "Link");

  plat::ShellLink* link = plat::ShellLink::Create();
  plat::ShellObject* persist = nullptr;
  // The query yields a reference of its own, released after Load, while link stays in use until
  // its own Release.
  ASSERT_TRUE(link->QueryInterface(plat::kShellIidPersistFile, &persist));
  EXPECT_TRUE(static_cast<plat::ShellLink*>(persist)->Load(t.File("loop").c_str()));
  persist->Release();
  ASSERT_TRUE(link->Resolve(0));
  uint8_t* target = nullptr;
  ASSERT_TRUE(link->GetIdList(&target));
  // cmp starts at 1, so a comparison that never wrote its result would fail the check for 0.
  int cmp = 1;
  // The temporary folder's own path may run through links, so the expected target is built from
  // its resolved form.
  char* real = ::realpath(t.Path().c_str(), nullptr);
  uint8_t* realList = plat::ItemListFromPath(real);
  free(real);
  EXPECT_TRUE(desktop->CompareIds(target, realList, &cmp));
  EXPECT_EQ(cmp, 0);
  // Load refuses an ordinary file; it takes only links.
  EXPECT_FALSE(link->Load(t.File("b.jpg").c_str()));
  link->Release();
  for (uint8_t* p : {list, loop, target, realList}) plat::ItemListFree(p);
  folder->Release();
  uint8_t* missing = nullptr;
  EXPECT_FALSE(desktop->ParseDisplayName(t.File("none").c_str(), &missing));
  desktop->Release();
}

TEST(SpecialFolders, EnvironmentUserDirsAndDefaults) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  plat_test::UserFoldersScope user(t.Path());
  user.Set("XDG_CONFIG_HOME", t.File("cfg").c_str());
  // A relative value is ignored, so the data folder falls back to .local/share below the home
  // folder, as expected further down.
  user.Set("XDG_DATA_HOME", "relative/ignored");
  ::mkdir(t.File("cfg").c_str(), 0700);
  // The file names only the pictures folder, with $HOME to be replaced by the test's folder.
  // Documents is not in it and takes its default.
  Write(t.File("cfg/user-dirs.dirs"), "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(plat::SpecialFolderPath(plat::SpecialFolder::Pictures), t.File("Bilder"));
  EXPECT_EQ(plat::SpecialFolderPath(plat::SpecialFolder::Documents), t.File("Documents"));
  EXPECT_EQ(plat::SpecialFolderPath(plat::SpecialFolder::Data), t.File(".local/share"));
  EXPECT_EQ(plat::SpecialFolderPath(plat::SpecialFolder::Config), t.File("cfg"));
  // The trash follows the data folder, so it uses the same fallback.
  EXPECT_EQ(plat::SpecialFolderPath(plat::SpecialFolder::Trash), t.File(".local/share/Trash/files"));
}

TEST(Trash, TrashedFileHasValidInfoEntry) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  // This puts the home trash inside the test's folder, so the user's real trash is not touched.
  EnvScope data("XDG_DATA_HOME", t.File("data"));
  ::mkdir(t.File("data").c_str(), 0700);
  // The space and the percent sign both need escaping in the info file: they become %20 and %25.
  std::string victim = t.File("my photo%.jpg");
  // The second round trashes a new file of the same name while the first is still in the trash, so
  // it has to get the suffix ".2" and an info file to match.
  for (int round = 0; round < 2; ++round) {
    Write(victim, "pixels");
    std::string name;
    ASSERT_TRUE(plat::MoveToTrash(victim.c_str(), &name));
    EXPECT_EQ(name, round == 0 ? "my photo%.jpg" : "my photo%.jpg.2");
    EXPECT_FALSE(Exists(victim));
    std::string trash = t.File("data/Trash");
    EXPECT_EQ(Read(trash + "/files/" + name), "pixels");
    std::string info = Read(trash + "/info/" + name + ".trashinfo");
    std::istringstream lines(info);
    std::string l1, l2, l3;
    std::getline(lines, l1);
    std::getline(lines, l2);
    std::getline(lines, l3);
    EXPECT_EQ(l1, "[Trash Info]");
    EXPECT_EQ(l2, "Path=" + plat::TrashEscapePath(victim));
    EXPECT_NE(l2.find("my%20photo%25.jpg"), std::string::npos);
    // The sample date only supplies the length, 13 for the key and 19 for the time. This check
    // must stop the test on a mismatch, because the lines below index into l3: 17 is the dash
    // after the year and 23 the T before the hour.
    ASSERT_EQ(l3.size(), std::string("DeletionDate=2004-08-31T22:32:08").size());
    EXPECT_EQ(l3.compare(0, 13, "DeletionDate="), 0);
    EXPECT_EQ(l3[17], '-');
    EXPECT_EQ(l3[23], 'T');
  }
  EXPECT_FALSE(plat::MoveToTrash(t.File("missing").c_str()));
  EXPECT_FALSE(plat::MoveToTrash("relative"));
}

// The home trash is made below a data folder that does not exist yet, and
// a home trash that is a link to a folder of ours is used through the link;
// a link to someone else's folder or to a file is not.
TEST(Trash, MissingDataFolderAndLinkedTrash) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  {
    // None of new, .local and share exists yet. Each block of this test has its own EnvScope, so
    // the variable is restored before the next one sets it.
    EnvScope data("XDG_DATA_HOME", t.File("new/.local/share"));
    Write(t.File("a.jpg"), "a");
    std::string name;
    ASSERT_TRUE(plat::MoveToTrash(t.File("a.jpg").c_str(), &name));
    EXPECT_EQ(Read(t.File("new/.local/share/Trash/files/a.jpg")), "a");
    struct stat st;
    ASSERT_EQ(::stat(t.File("new/.local").c_str(), &st), 0);
    // The folders made on the way are open to the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    EnvScope data("XDG_DATA_HOME", t.File("linked"));
    ::mkdir(t.File("linked").c_str(), 0700);
    ::mkdir(t.File("elsewhere").c_str(), 0700);
    ASSERT_EQ(::symlink(t.File("elsewhere").c_str(), t.File("linked/Trash").c_str()), 0);
    Write(t.File("b.jpg"), "b");
    ASSERT_TRUE(plat::MoveToTrash(t.File("b.jpg").c_str()));
    // The file turns up in the link's target, which shows that the trash was reached through the
    // link.
    EXPECT_EQ(Read(t.File("elsewhere/files/b.jpg")), "b");
    EXPECT_TRUE(Exists(t.File("elsewhere/info/b.jpg.trashinfo")));
  }
  {
    // A trash link to a file: the home trash cannot be used, and the
    // mount's trash at "/" cannot be made, so the move fails and the file stays.
    EnvScope data("XDG_DATA_HOME", t.File("bad"));
    ::mkdir(t.File("bad").c_str(), 0700);
    Write(t.File("plain"), "x");
    ASSERT_EQ(::symlink(t.File("plain").c_str(), t.File("bad/Trash").c_str()), 0);
    Write(t.File("c.jpg"), "c");
    // A user who may write to "/", such as root, could get a trash made there and the move would
    // succeed, so the check is made only for others.
    if (::access("/", W_OK) != 0) {
      EXPECT_FALSE(plat::MoveToTrash(t.File("c.jpg").c_str()));
      EXPECT_EQ(Read(t.File("c.jpg")), "c");
    }
  }
}

// Returning false stops the operation. The hook is asked with a path, and the first one containing
// "two" ends the run.
bool CancelAtSecond(const char* path) { return std::string(path).find("two") == std::string::npos; }

TEST(FileOperations, NeverReplaceAndStayInside) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  ::mkdir(t.File("dst").c_str(), 0700);
  Write(t.File("one.jpg"), "new");
  Write(t.File("dst/one.jpg"), "old");
  // The last argument chooses between copying (true) and moving (false). This move meets a taken
  // name, and both files must keep their contents.
  EXPECT_EQ(plat::CopyOrMovePaths({t.File("one.jpg")}, t.File("dst"), false), plat::FileOpResult::Failed);
  EXPECT_EQ(Read(t.File("dst/one.jpg")), "old");
  EXPECT_EQ(Read(t.File("one.jpg")), "new");

  Write(t.File("two.jpg"), "2");
  ::mkdir(t.File("tree").c_str(), 0700);
  Write(t.File("tree/in.txt"), "in");
  // The link points at the folder that tree is copied into below. A copy that followed it would
  // walk into its own output; instead the link is copied as a link.
  ASSERT_EQ(::symlink(t.File("dst").c_str(), t.File("tree/out").c_str()), 0);
  // Copying a folder into itself is refused, since the copy would keep finding its own result.
  EXPECT_EQ(plat::CopyOrMovePaths({t.File("tree")}, t.File("tree"), true), plat::FileOpResult::Failed);
  EXPECT_EQ(plat::CopyOrMovePaths({t.File("two.jpg"), t.File("tree")}, t.File("dst"), true),
            plat::FileOpResult::Ok);
  EXPECT_EQ(Read(t.File("dst/tree/in.txt")), "in");
  // readlink writes no terminating zero, so the buffer starts zeroed and one byte is held back.
  char target[256] = {};
  EXPECT_GT(::readlink(t.File("dst/tree/out").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), t.File("dst"));

  // Deleting a tree removes the link, not what it points at.
  EXPECT_EQ(plat::DeletePaths({t.File("tree")}, false), plat::FileOpResult::Ok);
  EXPECT_FALSE(Exists(t.File("tree")));
  // dst was reachable through the deleted tree's link, and its file must still be there.
  EXPECT_EQ(Read(t.File("dst/one.jpg")), "old");

  ::mkdir(t.File("dst2").c_str(), 0700);
  plat::SetFileOperationHook(CancelAtSecond);
  EXPECT_EQ(plat::CopyOrMovePaths({t.File("one.jpg"), t.File("two.jpg")}, t.File("dst2"), false),
            plat::FileOpResult::Aborted);
  // The hook stays set until it is cleared, so leaving it would affect later operations in this
  // process.
  plat::SetFileOperationHook(nullptr);
  // What was moved before the stop stays moved: one.jpg is at its new place and two.jpg has not
  // left its old one.
  EXPECT_TRUE(Exists(t.File("dst2/one.jpg")));
  EXPECT_TRUE(Exists(t.File("two.jpg")));
  // An empty list is a failure and not a success with nothing to do.
  EXPECT_EQ(plat::DeletePaths({}, false), plat::FileOpResult::Failed);
}

TEST(FileOperations, FailedMovesLeaveSourcesWholeAndNoPartialCopies) {
  TempFolder t;
  ASSERT_TRUE(t.Ok());
  ::mkdir(t.File("a").c_str(), 0700);
  ::mkdir(t.File("b").c_str(), 0700);
  ::mkdir(t.File("dst").c_str(), 0700);
  Write(t.File("a/x.jpg"), "first");
  Write(t.File("b/x.jpg"), "second");
  // Two sources of one name: refused before either is moved.
  EXPECT_EQ(plat::CopyOrMovePaths({t.File("a/x.jpg"), t.File("b/x.jpg")}, t.File("dst"), false),
            plat::FileOpResult::Failed);
  // The first source would have fitted by itself, so finding it unmoved shows that the names were
  // compared before any work began.
  EXPECT_EQ(Read(t.File("a/x.jpg")), "first");
  EXPECT_FALSE(Exists(t.File("dst/x.jpg")));

  // A folder move to another file system that fails part-way (a full
  // disk, by the file size limit) keeps the source and leaves no copy.
  TempFolder other("/dev/shm");
  struct stat here, there;
  // Equal device numbers mean a single file system, where a move can be a plain rename that writes
  // no file data, and the size limit would have no effect.
  if (!other.Ok() || ::stat(t.Path().c_str(), &here) != 0 || ::stat(other.Path().c_str(), &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system";
  ::mkdir(t.File("tree").c_str(), 0700);
  Write(t.File("tree/small.txt"), "s");
  // This file is 65536 bytes against the limit of 8192 set below, while small.txt fits. The copy
  // can therefore fail with part of the tree already written.
  Write(t.File("tree/zbig.bin"), std::string(64 * 1024, 'z'));
  {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the move has to handle.
    sighandler_t old = signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without privileges.
    r.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &r);
    EXPECT_EQ(plat::CopyOrMovePaths({t.File("tree")}, other.Path(), false), plat::FileOpResult::Failed);
    // The limit holds for the whole process, so it is lifted before anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
  }
  EXPECT_FALSE(Exists(other.File("tree")));
  EXPECT_EQ(Read(t.File("tree/zbig.bin")).size(), 64u * 1024u);
  // The same move without the limit succeeds, so the failure above came from the limit and left
  // nothing behind that blocks a second try.
  EXPECT_EQ(plat::CopyOrMovePaths({t.File("tree")}, other.Path(), false), plat::FileOpResult::Ok);
  EXPECT_EQ(Read(other.File("tree/small.txt")), "s");
  EXPECT_FALSE(Exists(t.File("tree")));
}

}  // namespace
