// Tests of QonZPrefIO: reads and writes a preference file (see QonZPrefData
// for its form) on the content shared by every object of the process that
// opens the path.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZPrefIO.h"
#include "platform/File.h"
#include "QonBasicLibs/core/tests/TempFolder.h"

namespace {

// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller opens the path. Binary mode keeps every \r\n as given, and an
// existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Get {
  const char* section;
  const char* key;
  std::string want;  // "<missing>" when the item must be absent
};

}  // namespace

// Lookups use "<missing>" as the default, which tells an absent item from one that is present but
// empty: "k=" must give "", while the key "second" of a continued line must give "<missing>".
TEST(QonZPrefIO, ReadsQuotingEscapesAndContinuations) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // Some rows rest on fine differences. "[name] " ends in a blank, so it is no header and c=3
  // still lands in "pics", while "[]" does open a section with an empty name. In c:\dir\x the
  // pairs \d and \x are no known escapes, so their backslashes stay. Escapes are decoded in values
  // but not in keys, hence the lookup of a\tb with its backslash.
  struct Case {
    const char* name;
    std::string file;
    std::vector<Get> gets;
  } cases[] = {
      {"quoted words with blanks and a comment",
       "[s]\r\nname  =  \"  two words  \" ; note\r\n",
       {{"s", "name", "  two words  "}}},
      {"escapes", "[s]\na\\tb=x\nk=a\\tb\nq=\"say \\\"hi\\\"\"\nback=c:\\dir\\x\nbell=\\a\\b\\n\\r\\\\\n",
       {{"s", "k", "a\tb"}, {"s", "q", "say \"hi\""}, {"s", "back", "c:\\dir\\x"}, {"s", "bell", "\a\b\n\r\\"},
        {"s", "a\\tb", "x"}}},
      {"continuation", "[s]\nlong=first \\\n   second\nnext=2\n",
       {{"s", "long", "first second"}, {"s", "next", "2"}, {"s", "second", "<missing>"}}},
      {"continuation at the end of the buffer", "[s]\nk=a\\", {{"s", "k", "a\\"}}},
      {"quoted parts join", "[s]\nk=\"a\" \"b\"\nm=\"a\"b\n", {{"s", "k", "a b"}, {"s", "m", "a"}}},
      {"semicolon in quotes", "[s]\nk=\"a;b\";c\nu=x;y\n", {{"s", "k", "a;b"}, {"s", "u", "x"}}},
      {"headers fold and need the bracket last",
       "[Pics]\na=1\n[pics]\nb=2\n[name] \nc=3\n[]\nd=4\n",
       {{"pics", "a", "1"}, {"PICS", "b", "2"}, {"pics", "c", "3"}, {"", "d", "4"}}},
      {"lines outside sections and without a key", "x=1\n[s]\n=2\nnoequals\n;c=3\n  k =\t v \n",
       {{"s", "k", "v"}, {"s", "", "<missing>"}, {"s", "c", "<missing>"}}},
      {"control byte discards everything", "[s]\nk=1\x01\n", {{"s", "k", "<missing>"}}},
      {"utf-8 passes whole", "[写真]\n名前=\"日本語 ;\"\n", {{"写真", "名前", "日本語 ;"}}},
      {"keys compare ignoring case", "[s]\nIMG_1.JPG=a\n", {{"s", "img_1.jpg", "a"}}},
      {"empty value", "[s]\nk=\nm=  ;x\n", {{"s", "k", ""}, {"s", "m", ""}}},
  };
  // The same path is rewritten for every case. The object of the previous round is gone by then,
  // so the open reads the new bytes instead of joining content still shared for that path.
  for (const Case& c : cases) {
    std::string path = dir.File("p.txt");
    WriteFile(path, c.file);
    QonZPrefIO io(path.c_str(), QonZPrefIO::kReadOnly);
    for (const Get& g : c.gets)
      EXPECT_EQ(std::string(io.GetString(g.section, g.key, "<missing>").GetString()), g.want)
          << c.name << ": " << g.key;
  }
}

TEST(QonZPrefIO, WritesBackWhatItReads) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("group.txt");
  // The input mixes forms that the save must normalise: blanks around "=", a trailing comment that
  // is not written back, and an escaped tab that is decoded on reading and encoded again on
  // writing.
  WriteFile(path, "[s]\r\nname  =  \"  two words  \" ; note\r\nk=a\\tb\r\n[t]\r\n*TIMESTAMP=1\r\n");
  {
    QonZPrefIO io(path.c_str(), QonZPrefIO::kReadWrite);
    ASSERT_EQ(io.Lock(), 0);
    EXPECT_EQ(io.SetString("s", "semi", "a;b"), 0);
    EXPECT_EQ(io.SetString("s", "lead", " x"), 0);
    EXPECT_EQ(io.SetString("u", "*TIMESTAMP", "5"), 0);
    EXPECT_EQ(io.SetString("u", "other", "ctl\x01" "z"), 0);
    EXPECT_EQ(io.SetInt("s", "n", -12), 0);
    EXPECT_EQ(io.Unlock(), 0);
  }
  // Sorted sections and keys; a lone timestamp is not written; values
  // quoted where needed; the uncarriable control byte left out.
  const std::string want =
      "[s]\r\nk=\"a\\tb\"\r\nlead=\" x\"\r\nn=-12\r\nname=\"  two words  \"\r\nsemi=\"a;b\"\r\n"
      "[u]\r\n*TIMESTAMP=5\r\nother=ctlz\r\n";
  EXPECT_EQ(qon_test::ReadFileText(path), want);
  QonZPrefIO again(path.c_str(), QonZPrefIO::kReadOnly);
  EXPECT_STREQ(again.GetString("s", "semi", nullptr).GetString(), "a;b");
  EXPECT_STREQ(again.GetString("s", "k", nullptr).GetString(), "a\tb");
  EXPECT_STREQ(again.GetString("s", "lead", nullptr).GetString(), " x");
  // Digits are taken as decimal first and as hexadecimal when a letter a to f needs it: "12" is
  // 12, not 18, while "1f" is 16 + 15 = 31 without any prefix.
  struct Num {
    const char* text;
    int32_t value;
  } nums[] = {{"12", 12}, {"1f", 31}, {"0x10", 16}, {"1z", 0}, {"-7", -7}, {"+3", 3}, {"", 0}, {"0x", 0}};
  for (const Num& n : nums) {
    int32_t v = 0;
    bool ok = QonZPrefIO::ParseInt(n.text, &v);
    // A refused text counts as 0 here, so the rows wanting 0 accept either a failure or a parsed
    // zero.
    EXPECT_EQ(ok ? v : 0, n.value) << n.text;
  }
  EXPECT_EQ(again.GetInt("s", "n", 99), -12);
  EXPECT_EQ(again.GetInt("s", "missing", 99), 99);
  // The default of 99 is for absent items. This one exists but holds words, so the result is 0.
  EXPECT_EQ(again.GetInt("s", "name", 99), 0);
}

// Result codes the test pins down: 1 when no file is open, 2 when opening fails, 3 when the lock
// is not held or is held elsewhere, 5 for a reload during someone's lock, 6 for writing through a
// read-only object.
TEST(QonZPrefIO, LockProtocolAndSharing) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("shared.txt");
  QonZPrefIO none;
  EXPECT_EQ(none.Lock(), 1);
  EXPECT_EQ(none.Unlock(), 1);
  EXPECT_EQ(none.Reload(), 1);
  EXPECT_EQ(none.Open(dir.File("no/such/dir/x").c_str(), 0), 2);
  EXPECT_EQ(none.Open(dir.File("missing.txt").c_str(), QonZPrefIO::kReadOnly), 2);

  // The read-only object comes last because a read-only open of a missing file gives 2, as just
  // checked, and nothing has written this path before "a" opens it.
  QonZPrefIO a(path.c_str(), 0), b(path.c_str(), 0), ro(path.c_str(), QonZPrefIO::kReadOnly);
  // Three objects are open on one path, yet the count is 1: it counts contents, not objects.
  EXPECT_EQ(QonZPrefData::OpenCount(), 1);
  EXPECT_EQ(a.SetString("s", "k", "v"), 3);  // not locked
  EXPECT_EQ(a.Unlock(), 3);
  // No lock is held here either, so getting 6 instead of 3 shows that the read-only check comes
  // before the lock check.
  EXPECT_EQ(ro.SetString("s", "k", "v"), 6);
  ASSERT_EQ(a.Lock(), 0);
  // Locking again through the holder succeeds and does not nest: the one Unlock below is enough
  // for "b" to get the lock afterwards.
  EXPECT_EQ(a.Lock(), 0);
  EXPECT_TRUE(a.IsLocked());
  EXPECT_EQ(b.Lock(), 3);  // held by a
  EXPECT_EQ(b.Reload(), 5);
  EXPECT_EQ(a.SetString("s", "k", "v"), 0);
  EXPECT_STREQ(b.GetString("s", "k", nullptr).GetString(), "v");  // one content
  EXPECT_EQ(a.Unlock(), 0);
  EXPECT_EQ(qon_test::ReadFileText(path), "[s]\r\nk=v\r\n");

  // An equal value changes nothing: the file is not rewritten.
  ASSERT_EQ(b.Lock(), 0);
  // A save puts a new file in place by renaming, which changes the inode number. An unchanged
  // inode therefore proves that no save took place, which comparing the text could not show.
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(b.SetString("s", "k", "v"), 0);
  EXPECT_EQ(b.Unlock(), 0);
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // An empty value deletes the item; the empty section is not written.
  ASSERT_EQ(b.Lock(), 0);
  EXPECT_EQ(b.SetString("s", "k", ""), 0);
  EXPECT_EQ(b.SetString("t", "x", "1"), 0);
  EXPECT_EQ(b.SetString("t", "y", "2"), 0);
  // A null value deletes just as an empty one does, so "y" alone remains in the section.
  EXPECT_EQ(b.SetString("t", "x", nullptr), 0);
  EXPECT_EQ(b.Unlock(), 0);
  EXPECT_EQ(qon_test::ReadFileText(path), "[t]\r\ny=2\r\n");

  // Another process's save (written here by hand) is seen on Lock and Reload.
  WriteFile(path, "[t]\r\ny=3\r\n[w]\r\nz=1\r\n");
  // Reloading through "ro" refreshes the content for "a" and "b" too.
  EXPECT_EQ(ro.Reload(), 0);
  EXPECT_EQ(ro.GetInt("t", "y", 0), 3);
  ASSERT_TRUE(a.BeginSectionList());
  EXPECT_FALSE(a.BeginSectionList());  // one listing at a time
  // Names arrive in the reverse of the file's order, "w" before "t". The null that ends the
  // listing is also the point after which the lock is gone, so a caller has to read up to it.
  EXPECT_STREQ(a.NextSectionName(), "w");
  EXPECT_STREQ(a.NextSectionName(), "t");
  EXPECT_EQ(a.NextSectionName(), nullptr);
  EXPECT_FALSE(a.IsLocked());  // the listing let go of the file
  EXPECT_EQ(a.Close(), 0);
  EXPECT_EQ(b.Close(), 0);
  EXPECT_EQ(ro.Close(), 0);
  EXPECT_EQ(QonZPrefData::OpenCount(), 0);
}

TEST(QonZPrefIO, InterruptedSaveKeepsTheOldFileAndTheChanges) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("keep.txt");
  WriteFile(path, "[s]\r\nk=old\r\n");
  // A mode set explicitly lets the last check tell carried-over permissions from those a newly
  // created file would get.
  chmod(path.c_str(), 0640);
  QonZPrefIO io(path.c_str(), 0);
  ASSERT_EQ(io.Lock(), 0);
  EXPECT_EQ(io.SetString("s", "k", "new"), 0);
  // The switch is static and affects every later save in the process, so it must be turned off
  // again before the Unlock that is expected to succeed.
  QonZPrefData::InterruptSavesForTest(true);
  EXPECT_EQ(io.Unlock(), QON_FILE_ERR_RENAME);
  QonZPrefData::InterruptSavesForTest(false);
  EXPECT_EQ(qon_test::ReadFileText(path), "[s]\r\nk=old\r\n");
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // The change is still pending: the next lock keeps it and saves it.
  ASSERT_EQ(io.Lock(), 0);
  EXPECT_STREQ(io.GetString("s", "k", nullptr).GetString(), "new");
  EXPECT_EQ(io.Unlock(), 0);
  EXPECT_EQ(qon_test::ReadFileText(path), "[s]\r\nk=new\r\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions carried over
}

// Cutting the text at every byte, from 0 up to the full size, leaves open quotes, half escapes,
// dangling continuations and split UTF-8 characters.
TEST(QonZPrefIO, TruncatedAndCorruptContentNeverCrashes) {
  const std::string base = "[s]\r\nk=\"a\\tb;c\" ; x\r\nlong=1 \\\r\n  2 \\\r\n\"q\\\r\n[写真]\r\n名=値\r\n";
  for (size_t n = 0; n <= base.size(); ++n) {
    QonZPrefData d("unused");
    // The result is ignored because a cut text may be refused. What BuildText then produces must
    // always load, and must build to the same bytes again.
    d.LoadBytes(base.data(), static_cast<int64_t>(n));
    std::string text = d.BuildText();
    QonZPrefData again("unused");
    EXPECT_TRUE(again.LoadBytes(text.data(), static_cast<int64_t>(text.size()))) << n;
    EXPECT_EQ(again.BuildText(), text) << n;  // what is written reads back the same
  }
}

TEST(QonZPrefIO, LockedIncrementsFromManyProcessesAreNeverLost) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("count.txt");
  WriteFile(path, "[c]\r\nn=0\r\n");
  // The expected total is 12 * 200 = 2400; an increment based on a stale read would make it
  // smaller.
  constexpr int kProcesses = 12, kIncrements = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Opened after the fork, so every child has its own file and content and the processes meet
      // only through the file. Children leave by _exit, which skips the exit handlers and output
      // buffers inherited from the parent; codes 4, 3 and 2 mean failed open, timeout and failed
      // save.
      QonZPrefIO io;
      if (io.Open(path.c_str(), QonZPrefIO::kReadWrite) != 0) _exit(4);
      time_t giveUp = time(nullptr) + 120;
      for (int i = 0; i < kIncrements; ++i) {
        // Lock does not wait but returns nonzero while another process holds the file, hence the
        // retry. The deadline turns a lock that is never released into exit code 3 instead of a
        // hanging test.
        while (io.Lock() != 0) {
          if (time(nullptr) > giveUp) _exit(3);
          sched_yield();
        }
        // The read has to follow Lock, which brings in the other processes' saves. If the item
        // were ever lost, the huge negative default would spoil the total visibly.
        io.SetInt("c", "n", io.GetInt("c", "n", -1000000) + 1);
        if (io.Unlock() != 0) _exit(2);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  QonZPrefIO io(path.c_str(), QonZPrefIO::kReadOnly);
  EXPECT_EQ(io.GetInt("c", "n", -1), kProcesses * kIncrements);
}

TEST(QonZPrefIO, SavesNeverDropWhatTheFileHeld) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // In the second row, key "[k" and value "v]" would give the line [k=v], which has the shape of a
  // section header, so the save must write it in a form that reads back as an item.
  struct Case {
    const char* name;
    std::string file;
    const char* key;    // set in section "s" before the save
    const char* value;
    std::vector<Get> after;
  } cases[] = {
      {"a stray control byte keeps the other lines", "[s]\r\na=1\r\nb=x\x01y\r\n[t]\r\nc=3\r\n", "new", "n",
       {{"s", "a", "1"}, {"t", "c", "3"}, {"s", "new", "n"}}},
      {"a key opening with a bracket stays a key", "[s]\r\nz=9\r\n", "[k", "v]",
       {{"s", "[k", "v]"}, {"s", "z", "9"}}},
  };
  for (const Case& c : cases) {
    std::string path = dir.File("p.txt");
    WriteFile(path, c.file);
    {
      // This object must be gone before the next open; otherwise "again" would see the shared
      // content in memory and not what reached the file.
      QonZPrefIO io(path.c_str(), QonZPrefIO::kReadWrite);
      ASSERT_EQ(io.Lock(), 0) << c.name;
      EXPECT_EQ(io.SetString("s", c.key, c.value), 0) << c.name;
      EXPECT_EQ(io.Unlock(), 0) << c.name;
    }
    QonZPrefIO again(path.c_str(), QonZPrefIO::kReadOnly);
    for (const Get& g : c.after)
      EXPECT_EQ(std::string(again.GetString(g.section, g.key, "<missing>").GetString()), g.want)
          << c.name << ": " << g.key << "\n" << qon_test::ReadFileText(path);
  }
}

TEST(QonZPrefIO, SavingThroughALinkUpdatesItsTarget) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::filesystem::create_directory(dir.File("real"));
  std::string target = dir.File("real/prefs.txt"), link = dir.File("prefs.txt");
  WriteFile(target, "[s]\r\nk=old\r\n");
  // The link's text is relative, so it resolves against the folder that holds the link.
  ASSERT_EQ(symlink("real/prefs.txt", link.c_str()), 0);
  {
    QonZPrefIO io(link.c_str(), QonZPrefIO::kReadWrite);
    ASSERT_EQ(io.Lock(), 0);
    EXPECT_EQ(io.SetString("s", "k", "new"), 0);
    EXPECT_EQ(io.Unlock(), 0);
  }
  // Renaming a new file onto the link's own path would replace the link with a regular file and
  // leave the target old.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(qon_test::ReadFileText(target), "[s]\r\nk=new\r\n");
}

TEST(QonZPrefIO, ReadingWorksWhileAnotherProcessHoldsTheFile) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = dir.File("held.txt");
  WriteFile(path, "[s]\r\nk=v\r\n");
  // A separate open file description conflicts like another process's.
  plat::File holder;
  ASSERT_TRUE(holder.Open(path.c_str(), plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting,
                          plat::FileShare::DenyReadWrite));
  QonZPrefIO ro;
  EXPECT_EQ(ro.Open(path.c_str(), QonZPrefIO::kReadOnly), 0);
  EXPECT_STREQ(ro.GetString("s", "k", nullptr).GetString(), "v");
  // The code is 3 and not 6: a read-only object may ask for the lock and is refused here because
  // of the holder.
  EXPECT_EQ(ro.Lock(), 3);  // the lock itself stays exclusive
}
