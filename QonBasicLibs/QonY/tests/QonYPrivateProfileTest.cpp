// Tests of QonYPrivateProfile: reader of Windows-style initialisation files of
// sections and key=value lines, answering one value at a time as the system's
// profile reader does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYPrivateProfile.h"

namespace {

// Gives each test a temporary folder of its own with one ini file path in it, so no test sees a
// file or a cached text of another.
class PrivateProfile : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qon_profile_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/t.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& text) {
    // Binary mode writes the line ends exactly as given, so the tests decide between "\r\n" and
    // "\n".
    FILE* f = fopen(path_.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  std::string Get(const char* s, const char* k, uint32_t size = 64, const char* def = "") {
    // One byte more than the reader is told about. The mark in it must survive, which shows that
    // nothing was written past size.
    std::vector<char> buf(size + 1, '#');
    uint32_t n = QonYGetPrivateProfileString(s, k, def, buf.data(), size, path_.c_str());
    EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
    // With size 0 there is no room even for the terminator, so strlen must not run on the buffer.
    if (size == 0) return std::string();
    EXPECT_EQ(n, strlen(buf.data()));
    return std::string(buf.data(), n);
  }
  std::string dir_, path_;
};

// Blanks around names and values are dropped, but those inside a pair of quotes stay. A single
// quote mark without its partner is kept as text. "empty=" is a found key with an empty value,
// while "noequals" is no key at all and gives the default.
TEST_F(PrivateProfile, CaseTrimmingAndQuotes) {
  Write("; comment\r\n[Define]\r\n  Week_Type_000_000 =  Sun  \r\nQUOTED=\"  a b \"\r\nsingle='x'\r\n"
        "half=\"x\r\nempty=\r\nnoequals\r\n[ Other ]\r\nk=v\r\n[define]\r\nlate=no\r\n");
  struct Case {
    const char *section, *key, *want;
  } cases[] = {
      {"DEFINE", "WEEK_TYPE_000_000", "Sun"},
      {"define", "week_type_000_000", "Sun"},
      {"Define", "quoted", "  a b "},
      {"Define", "single", "x"},
      {"Define", "half", "\"x"},
      {"Define", "empty", ""},
      {"Define", "noequals", "dflt"},
      {"other", "K", "v"},
      {"Define", "late", "dflt"},  // only the first section of a name is read
      {"Missing", "k", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, 64, "dflt"), c.want) << c.section << "/" << c.key;
}

// The size includes the terminator: size 10 leaves 9 characters, "abcdefghi", and 11 is the first
// that holds all ten. The default text is cut in the same way.
TEST_F(PrivateProfile, CutToSizeLessOne) {
  Write("[s]\nk=abcdefghij\n");
  struct Case {
    uint32_t size;
    const char* want;
  } cases[] = {{0, ""}, {1, ""}, {2, "a"}, {10, "abcdefghi"}, {11, "abcdefghij"}, {64, "abcdefghij"}};
  for (const Case& c : cases) EXPECT_EQ(Get("s", "k", c.size), c.want) << c.size;
  EXPECT_EQ(Get("s", "missing", 4, "defaultlong"), "def");
  EXPECT_EQ(QonYGetPrivateProfileString("s", "k", path_.c_str(), 5), "abcd");
}

TEST_F(PrivateProfile, RewrittenFileIsReadAgain) {
  Write("[s]\nk=one\n");
  EXPECT_EQ(Get("s", "k"), "one");
  Write("[s]\nk=three\n");  // another size
  EXPECT_EQ(Get("s", "k"), "three");
  Write("[s]\nk=four!\n");  // same size: the modification time tells
  // The access time is left alone and the modification time is set to a fixed old value. Two quick
  // writes could otherwise carry the same time, and the change would go unnoticed.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
  utimensat(AT_FDCWD, path_.c_str(), times, 0);
  EXPECT_EQ(Get("s", "k"), "four!");
  std::filesystem::remove(path_);
  // A removed file must give the default, not the text that was read before.
  EXPECT_EQ(Get("s", "k"), "");
}

TEST_F(PrivateProfile, MissingFileAndNullArguments) {
  EXPECT_EQ(Get("s", "k", 8, "d"), "d");
  char buf[4] = "zz";
  // A null default counts as empty text, and the buffer is still terminated, which replaces the
  // "zz" in it.
  EXPECT_EQ(QonYGetPrivateProfileString("s", "k", nullptr, buf, 4, nullptr), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(QonYGetPrivateProfileString("s", "k", "d", nullptr, 4, path_.c_str()), 0u);
}

}  // namespace
