// Tests of QonZStrSJIS: lead-byte aware text and path functions over 8-bit
// texts in the process's multibyte code page (UTF-8, or Shift-JIS when the
// process runs in code page 932).
#include "QonBasicLibs/core/QonZStrSJIS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodePageScope.h"
#include "QonBasicLibs/core/QonZTextEncode.h"

namespace {

// 0x95 0x5C is one Shift-JIS character whose trail byte is "\".
const char kSjisHyo[] = "\x95\x5C";

struct ScanCase {
  int codePage;
  std::string text;
  char findChar;
  int foundAt;
  std::vector<int> leads;   // indexes of lead bytes
  std::vector<int> trails;  // indexes of trail bytes
};

TEST(QonZStrSJIS, ScansNeverSplitACharacter) {
  const ScanCase cases[] = {
      {932, std::string(kSjisHyo) + "\\", '\\', 2, {0}, {1}},
      {932, "\x82\xA0", '\xA0', -1, {0}, {1}},
      {932, "a\x83\x61" "a", 'a', 0, {1}, {2}},
      {932, "\x83\x61" "a", 'a', 2, {0}, {1}},
      {932, "ab\x82", '\x82', 2, {}, {}},  // lone lead byte before the end
      {65001, "\xE6\x97\xA5\\", '\\', 3, {0}, {1, 2}},
      {65001, "\xC3\xA9/x", '/', 2, {0}, {1}},
      {65001, "\xF0\x9F\x98\x80" "a", 'a', 4, {0}, {1, 2, 3}},
      {65001, "\xE3\x81" "a", 'a', 2, {0}, {1}},  // cut sequence keeps the ASCII byte
      {65001, "", '\\', -1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " text " << testing::PrintToString(c.text));
    CodePageScope cp(c.codePage);
    // An exactly sized buffer: ASan reports a read past the zero byte.
    std::vector<char> buf(c.text.begin(), c.text.end());
    buf.push_back(0);
    EXPECT_EQ(QonZStrFindCharSJIS(buf.data(), c.findChar), c.foundAt);
    for (int i = 0; i <= static_cast<int>(c.text.size()); ++i) {
      bool lead = std::find(c.leads.begin(), c.leads.end(), i) != c.leads.end();
      bool trail = std::find(c.trails.begin(), c.trails.end(), i) != c.trails.end();
      EXPECT_EQ(QonZIsSJISLeadByteAt(buf.data(), i), lead ? 1 : 0) << "index " << i;
      EXPECT_EQ(QonZIsSJISTrailByte(buf.data(), i), trail ? 1 : 0) << "index " << i;
    }
  }
}

TEST(QonZStrSJIS, CaseChangesSkipMultibyteCharacters) {
  {
    CodePageScope cp(932);
    std::string s = "\x83\x61" "a\x83\x41" "B";
    EXPECT_EQ(std::string(QonZStrUpperSJIS(s.data())), "\x83\x61" "A\x83\x41" "B");
    EXPECT_EQ(std::string(QonZStrLowerSJIS(s.data())), "\x83\x61" "a\x83\x41" "b");
  }
  {
    CodePageScope cp(65001);
    std::string s = "\xC3\xA9z\xE3\x81" "q";
    EXPECT_EQ(std::string(QonZStrUpperSJIS(s.data())), "\xC3\xA9Z\xE3\x81Q");
  }
  EXPECT_EQ(QonZStrUpperSJIS(nullptr), nullptr);
}

TEST(QonZStrSJIS, FindStrTriesCharacterStartsOnly) {
  struct Case {
    int codePage;
    const char* text;
    const char* pattern;
    int expected;
  } cases[] = {
      {932, "\x95\x5Cx", "\\x", -1},  // 0x5C there is a trail byte
      {932, "\x95\x5C\\x", "\\x", 2},
      {932, "a\x95\x5C", kSjisHyo, 1},
      {932, "\x82\x95\x5C", kSjisHyo, 1},  // lead-byte patterns match at any byte
      {65001, "\xE6\x97\xA5\xE6\x9C\xAC.jpg", "\xE6\x9C\xAC", 3},
      {65001, "abc", "abcd", -1},
      {65001, "abc", "", -1},
      {65001, "abcabc", "ca", 2},
  };
  for (const auto& c : cases) {
    CodePageScope cp(c.codePage);
    EXPECT_EQ(QonZStrFindStrSJIS(c.text, c.pattern), c.expected) << c.pattern;
  }
}

TEST(QonZStrSJIS, PathFileNameSkipsTrailSeparators) {
  {
    CodePageScope cp(932);
    std::string path = std::string("dir\\") + kSjisHyo;
    EXPECT_EQ(QonZPathFindFileName(path.c_str()), path.c_str() + 4);
    EXPECT_EQ(QonZFindTrailingBackslashSJIS(path.c_str()), -1);
    EXPECT_EQ(QonZFindTrailingBackslashSJIS("a\\"), 1);
  }
  CodePageScope cp(65001);
  const char* p = "/photos/\xE5\x86\x99\xE7\x9C\x9F/img 1.jpg";
  EXPECT_STREQ(QonZPathFindFileName(p), "img 1.jpg");
  EXPECT_STREQ(QonZPathFindFileName("a\\b/c"), "c");
  EXPECT_STREQ(QonZPathFindFileName("/a/"), "");
  const char* none = "name";
  EXPECT_EQ(QonZPathFindFileName(none), none);
  EXPECT_EQ(QonZPathFindFileName(static_cast<const char*>(nullptr)), nullptr);
}

TEST(QonZStrSJIS, PrefixAndHexHelpers) {
  int len = 0;
  EXPECT_EQ(QonZStrStartsWithNoCase("#IfDef=NAME", "#ifdef=", &len), 0);
  EXPECT_EQ(len, 7);
  EXPECT_NE(QonZStrStartsWith("#IfDef=NAME", "#ifdef="), 0);
  EXPECT_EQ(QonZStrStartsWith("#ifdef=NAME", "#ifdef=", &len), 0);
  EXPECT_NE(QonZStrStartsWithNoCase("#if", "#ifdef="), 0);
  EXPECT_EQ(QonZStrNICmp("ABCx", "abcy", 3), 0);
  EXPECT_LT(QonZStrNICmp("abc", "abd", 3), 0);
  EXPECT_GT(QonZStrNICmp("b", "A", 1), 0);
  const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15},
                                         {'g', 255}, {'G', 255}, {' ', 255}};
  for (auto [ch, value] : digits) EXPECT_EQ(QonZHexDigitValue(&ch), value) << ch;
}

TEST(QonZTextEncode, ByteClassTables) {
  const uint8_t* sjis = QonZTextEncode_SJIS::Instance().GetTable();
  const uint8_t* single = QonZTextEncode::Instance().GetTable();
  const std::pair<int, int> expected[] = {{0x00, 0}, {0x3F, 0}, {0x40, 2}, {0x5C, 2}, {0x7E, 2},
                                          {0x7F, 0}, {0x80, 2}, {0x81, 3}, {0x9F, 3}, {0xA0, 2},
                                          {0xDF, 2}, {0xE0, 3}, {0xFC, 3}, {0xFD, 0}, {0xFF, 0}};
  for (auto [b, flags] : expected) {
    EXPECT_EQ(sjis[b], flags) << b;
    EXPECT_EQ(single[b], 0) << b;
  }
  EXPECT_EQ(QonZTextEncode_SJIS::Instance().MaxBytesPerChar(), 2);
  EXPECT_EQ(QonZTextEncode::Instance().MaxBytesPerChar(), 1);
}

}  // namespace

namespace {

TEST(QonZStrSJIS, PathNamePartsTable) {
  struct Case {
    int codePage;
    const char* path;
    const char* stripped;
    const char* name;
    const char* nameNoExt;
    const char* ext;
    const char* extWithDot;
  } cases[] = {
      {65001, "/photos/img.0001.jpg", "/photos/img.0001.jpg", "img.0001.jpg", "img.0001", "jpg", ".jpg"},
      {65001, "/photos/README", "/photos/README", "README", "README", "", ""},
      {65001, "/photos/name.", "/photos/name.", "name.", "name.", "", ""},
      {65001, "/photos/", "/photos", "photos", "photos", "", ""},
      {65001, "/a.b/IMG", "/a.b/IMG", "IMG", "IMG", "", ""},
      {65001, "/\xE5\x86\x99 1/\xE7\x9C\x9F.Cr2", "/\xE5\x86\x99 1/\xE7\x9C\x9F.Cr2", "\xE7\x9C\x9F.Cr2",
       "\xE7\x9C\x9F", "Cr2", ".Cr2"},
      {65001, "D:\\a\\", "D:\\a", "a", "a", "", ""},
      {65001, "/", "/", "", "", "", ""},
      {65001, "", "", "", "", "", ""},
      // The trail byte 0x5C of 0x95 0x5C is no separator.
      {932, "D:\\\x95\x5C", "D:\\\x95\x5C", "\x95\x5C", "\x95\x5C", "", ""},
      {932, "D:\\\x95\x5C\\", "D:\\\x95\x5C", "\x95\x5C", "\x95\x5C", "", ""},
      {932, "D:\\\x95\x5C.txt", "D:\\\x95\x5C.txt", "\x95\x5C.txt", "\x95\x5C", "txt", ".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CodePageScope cp(c.codePage);
    EXPECT_EQ(QonZPathStripTrailingSeparator(c.path), c.stripped);
    EXPECT_EQ(QonZPathGetFileName(c.path, false), c.name);
    EXPECT_EQ(QonZPathGetFileName(c.path, true), c.nameNoExt);
    EXPECT_EQ(QonZPathGetFileExtension(c.path, false), c.ext);
    EXPECT_EQ(QonZPathGetFileExtension(c.path, true), c.extWithDot);
  }
  EXPECT_EQ(QonZHexDigitString(10), "A");
  EXPECT_EQ(QonZHexDigitString(0), "0");
  EXPECT_EQ(QonZHexDigitString(16), "");
}

}  // namespace
