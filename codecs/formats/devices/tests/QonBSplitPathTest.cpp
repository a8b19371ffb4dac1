// Tests of QonBSplitPath: the split path of the general image layer.
#include "codecs/formats/devices/QonBSplitPath.h"

#include <gtest/gtest.h>

#include "codecs/formats/access/QonBDLLAccess.h"
#include "codecs/formats/devices/QonBTypedValue.h"

namespace {

// Checks the split path, the case-insensitive comparison, the typed value and the wildcard match,
// mainly through tables of inputs with their expected results. Splitting is tested from text to
// parts, then the opposite way by changing the name or extension and reading the rebuilt text. The
// typed value test is one sequence on a single object, so each step relies on what the earlier
// ones stored.
struct SplitCase {
  const char* text;
  const char* folder;
  const char* fileName;
  const char* baseName;
  const char* extension;
};

TEST(QonBSplitPath, SplitsIntoParts) {
  // Dots and colons in the folder must not affect the name: "/dir.v2/file" has no extension, as
  // only the text after the last separator is searched for a dot.
  const SplitCase cases[] = {
      {"/a/b/x.y.jpg", "/a/b/", "x.y.jpg", "x.y", "jpg"},
      {"x.y.jpg", "", "x.y.jpg", "x.y", "jpg"},
      {"/dir.v2/file", "/dir.v2/", "file", "file", ""},
      {"a/b/", "a/b/", "", "", ""},
      {"D:x.jpg", "", "D:x.jpg", "D:x", "jpg"},
      {"/p/D:/c:d.tif", "/p/D:/", "c:d.tif", "c:d", "tif"},
      {"a\\b\\c.png", "a\\b\\", "c.png", "c", "png"},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    QonBSplitPath p(c.text);
    EXPECT_STREQ(p.GetSplitPathText(), c.text);
    EXPECT_STREQ(p.GetSplitPathDrive(), "") << c.text;
    EXPECT_STREQ(p.GetSplitPathFolder(), c.folder) << c.text;
    EXPECT_STREQ(p.GetSplitPathFileName(), c.fileName) << c.text;
    EXPECT_STREQ(p.GetSplitPathBaseName(), c.baseName) << c.text;
    EXPECT_STREQ(p.GetSplitPathExtension(), c.extension) << c.text;
  }
}

TEST(QonBSplitPath, RebuildsFromNameAndExtension) {
  QonBSplitPath p("/a/b/x.jpg");
  // An empty extension still leaves the dot, so "x" becomes "x.".
  p.SetSplitPathExtension("");
  EXPECT_STREQ(p.GetSplitPathText(), "/a/b/x.");
  p.SetSplitPathFileName("*.*");
  EXPECT_STREQ(p.GetSplitPathText(), "/a/b/*.*");
  EXPECT_STREQ(p.GetSplitPathExtension(), "*");
  p.SetSplitPathFileName("noext");
  EXPECT_STREQ(p.GetSplitPathExtension(), "");
  QonBSplitPath empty;
  empty.SetSplitPathExtension("jpg");
  // Folder and base name are empty here, so only the dot and the extension remain.
  EXPECT_STREQ(empty.GetSplitPathText(), ".jpg");

  // Five bytes hold four characters and the terminating zero, which cuts "/a/b/noext" to "/a/b".
  char small[5];
  EXPECT_STREQ(p.GetSplitPathText(small, sizeof small), "/a/b");
}

TEST(QonBSplitPath, ComparesExtensionsWithoutCase) {
  EXPECT_EQ(QonBSplitPath("a.jpg").CompareSplitPathExtension(QonBSplitPath("b.JPG")), 0);
  EXPECT_NE(QonBSplitPath("a.jpg").CompareSplitPathExtension(QonBSplitPath("b.jpe")), 0);
  EXPECT_EQ(CompareTextNoCase("abc", "abd"), -1);
  // The first difference is 'D' against 'C' after upper-casing, hence 1.
  EXPECT_EQ(CompareTextNoCase("abd", "ABC"), 1);
  // Bytes of multibyte characters are not folded.
  EXPECT_NE(CompareTextNoCase("\xc3\xa9", "\xc3\x89"), 0);
  EXPECT_EQ(CompareTextNoCase("\xc3\xa9x", "\xc3\xa9X"), 0);
}

TEST(QonBTypedValue, StatusesOfEmptyAndMismatchedValues) {
  QonBTypedValue v;
  uint32_t l = 7;
  uint8_t b = 9;
  EXPECT_EQ(v.GetTypedValueLong(&l), -15000);
  EXPECT_EQ(v.SetTypedValue(1, -1, "x"), -15001);
  ASSERT_EQ(v.SetTypedValueByte(42, 0x73000009), 0);
  EXPECT_EQ(v.GetTypedValueLong(&l), -15001);
  // A size mismatch leaves the output untouched, so the 7 from above survives.
  EXPECT_EQ(l, 7u);
  EXPECT_EQ(v.GetTypedValueByte(&b), 0);
  EXPECT_EQ(b, 42);
  ASSERT_EQ(v.SetTypedValueText("jpg", 0x73000001), 0);
  // Three letters plus the terminating zero, which is why a capacity of 3 is refused below.
  EXPECT_EQ(v.GetSize(), 4);
  char text[4];
  EXPECT_EQ(v.CopyBufferTo(text, 3), -15001);
  EXPECT_EQ(v.CopyBufferTo(text, 4), 0);
  EXPECT_STREQ(text, "jpg");
  EXPECT_EQ(v.SetTypedValue(5, 0, nullptr), 0);
  EXPECT_EQ(v.CopyBufferTo(text, 4), -15000);
  // Clearing the data still stores the new tag, so an empty value can carry one.
  EXPECT_EQ(v.GetTag(), 5u);
}

TEST(QonBMatchFileName, WildcardsAsTheSystemSearch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},   {"*.*", ".", true},         {"*.so", "QonBRx.SO", true},
      {"QonBR*.so", "qonbrA.so", true}, {"QonBR*.so", "QonBWA.so", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},     {"*", "", true},            {"*.so", "x.so.1", false},
  };
  // "*.*" also has to match a name without a dot, and letter case is ignored: "*.so" accepts
  // "QonBRx.SO".
  for (const Case& c : cases) EXPECT_EQ(QonBMatchFileName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
