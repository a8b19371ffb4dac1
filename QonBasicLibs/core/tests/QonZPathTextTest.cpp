// Tests of QonZPathText: stored and file-system forms of path texts.
#include "QonBasicLibs/core/QonZPathText.h"

#include <gtest/gtest.h>

#include "CodePageScope.h"
#include "QonBasicLibs/core/QonZStringUni16.h"

namespace {

// The stored form turns each "\" separator into "/". The native form keeps the separators but
// drops a final "/", except for the root. The folder form adds "/" unless the text already ends in
// a separator; the empty text and the single character "a" stay as they are.
TEST(QonZPathText, StoredAndNativeForms) {
  struct Case {
    int codePage;
    const char* text;
    const char* stored;
    const char* native;
    const char* folder;
  } cases[] = {
      {65001, "D:\\dir\\file.txt", "D:/dir/file.txt", "D:\\dir\\file.txt", "D:\\dir\\file.txt/"},
      {65001, "/home/u/\xE5\x86\x99\xE7\x9C\x9F/", "/home/u/\xE5\x86\x99\xE7\x9C\x9F/",
       "/home/u/\xE5\x86\x99\xE7\x9C\x9F", "/home/u/\xE5\x86\x99\xE7\x9C\x9F/"},
      {65001, "/my photos", "/my photos", "/my photos", "/my photos/"},
      {65001, "/", "/", "/", "/"},
      {65001, "a", "a", "a", "a"},
      {65001, "", "", "", ""},
      {65001, "/x\\", "/x/", "/x\\", "/x\\"},
      // A name that is no UTF-8 text keeps its bytes.
      {65001, "/bad\xFF", "/bad\xFF", "/bad\xFF", "/bad\xFF/"},
      {65001, "/a\xFF\\b\xC3", "/a\xFF/b\xC3", "/a\xFF\\b\xC3", "/a\xFF\\b\xC3/"},
      // A "\" that is the trail byte of 0x95 0x5C stays.
      {932, "D:\\\x95\x5C\\a", "D:/\x95\x5C/a", "D:\\\x95\x5C\\a", "D:\\\x95\x5C\\a/"},
      {932, "D:\\\x95\x5C", "D:/\x95\x5C", "D:\\\x95\x5C", "D:\\\x95\x5C/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The code page must be set before the calls, because it decides whether a byte 0x5C is a
    // separator or the second half of a character. Under 932 the text ending in 0x95 0x5C
    // therefore still gets a "/" in its folder form.
    CodePageScope cp(c.codePage);
    // Starts with old content so that the empty row proves the output is replaced and not left
    // alone.
    QonZStringEx2 out("old");
    EXPECT_EQ(NormalizePathText(out, c.text), 0);
    EXPECT_EQ(out, c.stored);
    EXPECT_EQ(ToNativePathText(out, c.text), 0);
    EXPECT_EQ(out, c.native);
    EXPECT_EQ(GetFolderTextWithSeparator(c.text), c.folder);
  }
}

TEST(QonZPathText, AbsolutePathsSurviveStoredAndNativeRoundTrip) {
  struct Case {
    int codePage;
    const char* path;
  } cases[] = {
      {65001, "/"},
      {65001, "/home/u/my photos/IMG 0001.CR2"},
      {65001, "/\xE5\x86\x99\xE7\x9C\x9F/\xE6\x97\xA5\xE6\x9C\xAC 2.jpg"},
      {65001, "/mnt/card/DCIM"},
      {932, "/\x8E\xCA\x90\x5E/\x95\x5C.jpg"},
      {932, "/\x83\x5C/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CodePageScope cp(c.codePage);
    QonZStringEx2 stored, native, again;
    NormalizePathText(stored, c.path);
    EXPECT_EQ(stored, c.path);
    ToNativePathText(native, stored.GetString());
    NormalizePathText(again, native.GetString());
    // The native form loses a final "/", so the texts may differ by that one character. Comparing
    // folder forms evens it out: "/\x83\x5C/" comes back without its "/" and gets it again here.
    EXPECT_EQ(GetFolderTextWithSeparator(again.GetString()), GetFolderTextWithSeparator(c.path));
    EXPECT_EQ(native.GetString()[0], '/');
  }
}

// The bool chooses between failing and substituting when a character has no form in the target
// code page: true returns an error, false writes "?". The code page -1 follows the one set by the
// scope, here 932.
TEST(QonZPathText, EscapeFormThroughStrings) {
  CodePageScope cp(932);
  QonZStringEx2 esc, back("keep");
  // U+00E9 has no CP932 form: only the escape form carries it.
  ASSERT_EQ(EncodeEscapeForm(esc, u"/caf\u00E9"), 0);
  EXPECT_EQ(esc, "/caf\x90\xA0\xEE\xB9");
  EXPECT_NE(DecodeEscapeFormToMultiByte(back, esc.GetString(), true, -1), 0);
  // A failed conversion must not touch its output, so callers can keep using the former text.
  EXPECT_EQ(back, "keep");
  ASSERT_EQ(DecodeEscapeFormToMultiByte(back, esc.GetString(), false, -1), 0);
  EXPECT_EQ(back, "/caf?");
  ASSERT_EQ(DecodeEscapeFormToMultiByte(back, esc.GetString(), true, plat::kCodePageUtf8), 0);
  EXPECT_EQ(back, "/caf\xC3\xA9");
  ASSERT_EQ(EncodeEscapeFormFromMultiByte(esc, "\x95\x5C", -1), 0);
  EXPECT_EQ(esc, "\x98\xA8\xE6\xB8");
  // A code page that is not known is reported as an error, and esc keeps the result of the call
  // before.
  EXPECT_NE(EncodeEscapeFormFromMultiByte(esc, "x", 4711), 0);
  EXPECT_EQ(esc, "\x98\xA8\xE6\xB8");
  ASSERT_EQ(QonZStringEx2AssignWide(back, u"", true, -1), 0);
  EXPECT_EQ(back.GetLength(), 0);
  // Three UTF-16 units grow to nine bytes, so an output sized by the number of units would cut the
  // text.
  ASSERT_EQ(QonZStringEx2AssignWide(back, u"\u3042\u3042\u3042", true, plat::kCodePageUtf8), 0);
  EXPECT_EQ(back, "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82");
}

}  // namespace
