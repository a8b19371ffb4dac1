// Tests of QonYPathComponents: a path text split into its root, its folder
// components and its file name, with "." and ".." steps removed on request,
// and joined again.
#include "QonBasicLibs/QonY/QonYPathComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/CodePageScope.h"

namespace {

struct SplitCase {
  const char* path;
  bool normalize;
  std::vector<std::string> components;
  const char* fileName;  // nullptr: none
};

// Component texts keep their trailing slash, and a leading "/" counts as component 0. With
// normalize set, "/../../a/./b/../c" loses both parent steps at the root, then the "." step, then
// "b/" to the last "..", leaving "/" and "a/" with file name "c". A ".." with no named folder
// before it stays, as in "../../a/../b".
TEST(QonYPathComponents, SplitsAndNormalizesTable) {
  const SplitCase cases[] = {
      {"/photos/a/b.jpg", false, {"/", "photos/", "a/"}, "b.jpg"},
      {"/photos/a/", false, {"/", "photos/", "a/"}, nullptr},
      {"photos/b.jpg", false, {"photos/"}, "b.jpg"},
      {"b.jpg", false, {}, "b.jpg"},
      {"", false, {}, nullptr},
      {"/", false, {"/"}, nullptr},
      {"/my photos/day 1/IMG 0001.CR2", false, {"/", "my photos/", "day 1/"}, "IMG 0001.CR2"},
      {"/\xE5\x86\x99\xE7\x9C\x9F/\xE6\x97\xA5\xE6\x9C\xAC.jpg", false,
       {"/", "\xE5\x86\x99\xE7\x9C\x9F/"}, "\xE6\x97\xA5\xE6\x9C\xAC.jpg"},
      {"a//b", false, {"a/"}, "b"},
      {"a\\b\\c", false, {"a/", "b/"}, "c"},
      {"/x/12:30.jpg", false, {"/", "x/"}, "12:30.jpg"},  // ":" is no drive mark
      {"a/..", false, {"a/", "../"}, nullptr},
      {"a/.", false, {"a/", "./"}, nullptr},
      {"a/../b/", true, {"b/"}, nullptr},
      {"/../x", true, {"/"}, "x"},
      {"/../../a/./b/../c", true, {"/", "a/"}, "c"},
      {"./a/./b", true, {"./", "a/"}, "b"},
      {"../../a/../b", true, {"../", "../"}, "b"},
      {"./../a", true, {"./", "../"}, "a"},  // the parent step survives
      {"/a/b/c/../../d/", true, {"/", "a/", "d/"}, nullptr},
      {"/a/b/c/../../d/", false, {"/", "a/", "b/", "c/", "../", "../", "d/"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    QonYPathComponents pc(c.path, c.normalize);
    std::vector<std::string> got;
    std::string joined;
    for (int i = 0; i < pc.GetComponentCount(); ++i) {
      got.push_back(pc.GetComponent(i).GetString());
      joined += got.back();
    }
    EXPECT_EQ(got, c.components);
    if (c.fileName)
      EXPECT_STREQ(pc.GetFileName(), c.fileName);
    else
      EXPECT_EQ(pc.GetFileName(), nullptr);
    // GetRoot stays empty even for paths that start with "/", because that slash is reported as a
    // component.
    EXPECT_EQ(pc.GetRoot(), "");
    EXPECT_EQ(pc.Join(), joined.c_str());
    // A negative count joins all components, like the default. The file name is not part of the
    // result.
    EXPECT_EQ(pc.Join(-5), joined.c_str());
    // Rows such as "" and "b.jpg" have no component, so got[0] would be out of range.
    if (!got.empty()) {
      EXPECT_EQ(pc.Join(1), got[0].c_str());
    }
    EXPECT_EQ(pc.Join(0), "");
  }
  QonYPathComponents none;
  EXPECT_EQ(none.GetComponentCount(), 0);
  EXPECT_EQ(none.GetFileName(), nullptr);
}

// In code page 932 the byte 0x5C, a backslash in ASCII, can be the second byte of a character. A
// bytewise search for separators would cut the folder and the file name in two and give more than
// two components.
TEST(QonYPathComponents, TrailByteIsNoSeparator) {
  CodePageScope cp(932);
  QonYPathComponents pc("/\x95\x5C/\x83\x5C.jpg");
  ASSERT_EQ(pc.GetComponentCount(), 2);
  EXPECT_EQ(pc.GetComponent(1), "\x95\x5C/");
  EXPECT_STREQ(pc.GetFileName(), "\x83\x5C.jpg");
}

}  // namespace
