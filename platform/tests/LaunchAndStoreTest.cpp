// Tests of MessageBox: message boxes go through one process-wide handler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/tests/TempFolder.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/RegistryStore.h"

namespace {

// Waits up to two seconds for a file to appear with content.
std::string WaitForFile(const std::string& path) {
  // Polls 200 times, 10 ms apart. An empty file counts as not there yet, because the script's
  // redirection creates the file before printf fills it. On timeout the answer is "", so the
  // caller's comparison fails instead of hanging.
  for (int i = 0; i < 200; ++i) {
    std::string s = qon_test::ReadFileText(path);
    if (!s.empty()) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// The script writes its argument count, a bar and its first argument, so "1|a b" means that "a b"
// came as one argument. The out path sits between single quotes and must not contain one itself.
void WriteScript(const std::string& path, const std::string& out) {
  std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << "'\n";
  chmod(path.c_str(), 0700);
}

// Sets a variable for the length of a block, or unsets it when value is null. The destructor puts
// back the earlier state, including "not set at all", which is why had_ is kept apart from an
// empty old_.
struct EnvScope {
  EnvScope(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // Copied before the change below, since setenv may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace

// The path reaches the opener as one argument, shell signs and all.
TEST(ProcessLaunch, OpenerGetsPathAsOneArgumentNeverThroughShell) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  // If a shell ever parsed this name, the semicolon would end the command and touch would create
  // "pwned". Only the string is passed on; no file of that name is made.
  const std::string tricky = t.File("log; touch '" + t.File("pwned") + "' $(id).txt");
  {
    WriteScript(t.File("xdg-open"), t.File("out1"));
    // PATH holds nothing but the temporary folder, so the script stands in for any installed
    // xdg-open.
    EnvScope path("PATH", t.Path().c_str());
    EnvScope visual("VISUAL", nullptr);
    ASSERT_TRUE(plat::OpenWithDesktop(tricky));
  }
  EXPECT_EQ(WaitForFile(t.File("out1")), "1|" + tricky);
  // Checked after the wait above, when the opener is known to have run; earlier, a missing file
  // would prove nothing.
  EXPECT_NE(access(t.File("pwned").c_str(), F_OK), 0);

  // Without the opener, $VISUAL names the program; without both, false.
  unlink(t.File("xdg-open").c_str());
  WriteScript(t.File("editor"), t.File("out2"));
  {
    EnvScope path("PATH", t.Path().c_str());
    EnvScope visual("VISUAL", t.File("editor").c_str());
    ASSERT_TRUE(plat::OpenWithDesktop(tricky));
  }
  EXPECT_EQ(WaitForFile(t.File("out2")), "1|" + tricky);
  EnvScope path("PATH", t.Path().c_str());
  EnvScope visual("VISUAL", nullptr);
  EXPECT_FALSE(plat::OpenWithDesktop(tricky));
  EXPECT_FALSE(plat::SpawnDetached({}));
}

// The prepared form: programs found in PATH beforehand, started by path;
// a failed execve is reported as a failure, not as a started program.
TEST(ProcessLaunch, PreparedArraysStartByPathAndReportFailedExec) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  WriteScript(t.File("viewer"), t.File("out"));
  // Written without execute permission, so FindProgram has to pass it over although the name
  // matches.
  std::ofstream(t.File("plain")) << "not a program\n";
  std::string found;
  {
    // The search has to get past a folder that does not exist and an empty entry before it reaches
    // the script.
    EnvScope path("PATH", (t.File("none") + "::" + t.Path()).c_str());
    found = plat::FindProgram("viewer");
    EXPECT_EQ(plat::FindProgram("plain"), "");
    EXPECT_EQ(plat::FindProgram("missing"), "");
  }
  EXPECT_EQ(found, t.File("viewer"));
  EXPECT_EQ(plat::FindProgram(t.File("viewer").c_str()), t.File("viewer"));
  EXPECT_EQ(plat::FindProgram(nullptr), "");

  std::string arg = "a b;$(c)";
  // The array points into found and arg, so both strings must outlive the call; the null ends the
  // list.
  char* argv[] = {found.data(), arg.data(), nullptr};
  EXPECT_TRUE(plat::SpawnPrepared(argv));
  EXPECT_EQ(WaitForFile(t.File("out")), "1|" + arg);
  char name[] = "viewer";
  char* bare[] = {name, nullptr};
  EXPECT_FALSE(plat::SpawnPrepared(bare));  // not a path: nothing is searched
  std::string broken = t.File("missing");
  char* gone[] = {broken.data(), nullptr};
  EXPECT_FALSE(plat::SpawnPrepared(gone));
}

TEST(MessageBox, RecordingHandlerKeepsLastMessages) {
  // The record is shared by the whole process, so messages left by earlier tests would shift the
  // counts and indexes below.
  plat::ClearRecordedMessages();
  EXPECT_EQ(plat::ShowMessageBox("first", "cap", plat::MessageIcon::Stop, plat::kAnswerNo), plat::kAnswerNo);
  EXPECT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), "first");
  EXPECT_EQ(plat::RecordedMessageIcon(0), plat::MessageIcon::Stop);
  // One message more than the record holds: "first" drops out and index 0 becomes "0", while the
  // count goes on rising to kRecordedMessages + 1.
  for (int i = 0; i < plat::kRecordedMessages; ++i)
    plat::ShowMessageBox(std::to_string(i).c_str(), nullptr, plat::MessageIcon::None);
  EXPECT_EQ(plat::RecordedMessageCount(), plat::kRecordedMessages + 1);
  EXPECT_STREQ(plat::RecordedMessage(0), "0");
  EXPECT_STREQ(plat::RecordedMessage(plat::kRecordedMessages), "");
  std::string longText(3000, 'x');
  plat::ShowMessageBox(longText.c_str(), nullptr, plat::MessageIcon::None);
  // The newest message is at the last index, cut to leave one byte for the terminator.
  EXPECT_EQ(std::strlen(plat::RecordedMessage(plat::kRecordedMessages - 1)), size_t(plat::kRecordedMessageBytes - 1));

  plat::SetMessageBoxHandler([](const char*, const char*, plat::MessageIcon, int32_t) { return int32_t(42); });
  EXPECT_EQ(plat::ShowMessageBox("x", nullptr, plat::MessageIcon::None), 42);
  plat::SetMessageBoxHandler(nullptr);
}

TEST(RegistryStore, RoundTripEscapesAndSkipsBadLines) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  plat::RegistryStore s(t.File("cfg/app/registry.txt"));
  EXPECT_TRUE(s.Load());  // missing file: empty store
  s.SetValue("Classes\\.JPG", "", "jpegfile");
  // The outer backslashes are not part of the key, which is read back without them. Tab, newline
  // and backslash have a meaning in the file format, so the value survives only if they are
  // escaped.
  s.SetValue("\\Classes\\jpegfile\\", "", "Picture\twith tab\\and\nline");
  s.SetValue("Classes\\jpegfile\\DefaultIcon", "", "x.png,3");
  ASSERT_TRUE(s.Save());

  plat::RegistryStore r(s.Path());
  ASSERT_TRUE(r.Load());
  std::string v;
  EXPECT_TRUE(r.GetValue("classes\\.jpg", "", &v));  // keys ignore case
  EXPECT_EQ(v, "jpegfile");
  EXPECT_TRUE(r.GetValue("Classes\\jpegfile", "", &v));
  EXPECT_EQ(v, "Picture\twith tab\\and\nline");
  EXPECT_FALSE(r.GetValue("Classes\\jpegfile", "other", &v));
  // Direct children only, in the spelling they were stored with; jpegfile appears once although
  // its DefaultIcon subkey also lies under it.
  EXPECT_EQ(r.SubKeyNames("Classes"), (std::vector<std::string>{".JPG", "jpegfile"}));
  EXPECT_EQ(r.SubKeyNames("classes\\JPEGFILE"), (std::vector<std::string>{"DefaultIcon"}));
  // Classes has no value of its own and exists through its subkeys.
  EXPECT_TRUE(r.KeyExists("Classes"));
  EXPECT_TRUE(r.DeleteKey("Classes\\jpegfile"));
  EXPECT_FALSE(r.KeyExists("Classes\\jpegfile\\DefaultIcon"));
  EXPECT_TRUE(r.KeyExists("Classes\\.jpg"));

  // Truncated and malformed lines are skipped, the rest is kept.
  const char* bad[] = {"only one field", "a\tb", "a\tb\tc\td", "k\tn\tv\\", "k\tn\tv\\q", "\t\tv"};
  std::string text = "good\tname\tvalue\n";
  for (const char* b : bad) text += std::string(b) + "\n";
  text += std::string("zero\0byte\tn\tv", 13);
  EXPECT_EQ(r.LoadText(text), 6);
  // Value names ignore case too, not just keys.
  EXPECT_TRUE(r.GetValue("good", "NAME", &v));
  EXPECT_EQ(v, "value");
}

TEST(RegistryStore, SavesKeepOtherWritersValuesAndLinesNotUnderstood) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  std::string path = t.File("registry.txt");
  {
    std::ofstream(path, std::ios::binary) << "Old\tkeep\t1\nOld\tgone\t2\nfrom a newer version\n";
  }
  plat::RegistryStore a(path), b(path);
  ASSERT_TRUE(a.Load());
  // Both stores load before either saves, so b knows nothing of a's values and its save must merge
  // with the file instead of overwriting it.
  ASSERT_TRUE(b.Load());
  a.SetValue("Shared", "fromA", "a");
  a.SetValue("Shared", "both", "a");
  ASSERT_TRUE(a.Save());
  b.SetValue("Shared", "fromB", "b");
  b.SetValue("Shared", "both", "b");
  // The order matters: the deletion drops both values of Old, then setting "keep" brings that one
  // back as 3 while "gone" stays absent.
  EXPECT_TRUE(b.DeleteKey("Old"));
  b.SetValue("Old", "keep", "3");
  ASSERT_TRUE(b.Save());

  // A fresh store shows what reached the file, not what a or b holds in memory.
  plat::RegistryStore r(path);
  ASSERT_TRUE(r.Load());
  std::string v;
  struct Want {
    const char* key;
    const char* name;
    const char* value;  // null: absent
  } wants[] = {{"Shared", "fromA", "a"}, {"Shared", "fromB", "b"}, {"Shared", "both", "b"},
               {"Old", "keep", "3"}, {"Old", "gone", nullptr}};
  for (const Want& w : wants) {
    bool found = r.GetValue(w.key, w.name, &v);
    EXPECT_EQ(found, w.value != nullptr) << w.name;
    if (found && w.value) {
      EXPECT_EQ(v, w.value) << w.name;
    }
  }
  // The line it could not read is still in the file.
  EXPECT_NE(qon_test::ReadFileText(path).find("from a newer version\n"), std::string::npos);
}
