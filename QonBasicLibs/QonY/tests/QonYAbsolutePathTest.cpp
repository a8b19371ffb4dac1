// Absolute folders and paths: texts, stored records, lists, renames and
// storages.
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "QonBasicLibs/core/tests/TempFolder.h"

namespace {

// The tests feed texts or item-ID lists into path and folder objects and compare the parts,
// display texts and stored records that come out. A folder's stored record carries a kind digit
// and a length, and reading it back must give the same folder. An object built from an item-ID
// list keeps that list until a join or a new file name turns it into plain text. The last test
// works on real files in a temporary folder, and its steps build on the files left by earlier
// ones.
std::string S(const QonZStringEx2& s) { return s.GetString(); }

// Gives the tagged record of a folder, such as "0009D:/Photo/", and not the plain text that the
// base class method of the same name gives.
std::string Stored(const QonYPathSpecDirA& d) {
  QonZStringEx2 out;
  d.GetStoredText(out);
  return S(out);
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QonYPathSpecA, SetPathSplitsFullPath) {
  struct Case {
    const char* in;
    const char* folder;
    const char* folderText;
    const char* base;
    const char* ext;
    const char* full;
    bool valid;
  } cases[] = {
      {"/Photo/IMG_0001.CR2", "/Photo/", "/Photo", "IMG_0001", ".CR2", "/Photo/IMG_0001.CR2", true},
      {"\\Photo\\sub\\..\\IMG.JPG", "/Photo/", "/Photo", "IMG", ".JPG", "/Photo/IMG.JPG", true},
      {"/IMG.JPG", "/", "/", "IMG", ".JPG", "/IMG.JPG", true},
      {"/Photo/", "/Photo/", "/Photo", "", "", "/Photo", false},
  };
  for (const Case& c : cases) {
    QonYPathSpecA p;
    ASSERT_EQ(p.SetPath(c.in), 0) << c.in;
    QonYPathSpecDirA folder;
    p.GetFolder(folder);
    QonZStringEx2 stored;
    // The qualified call bypasses the folder class's own GetStoredText, so the plain text with its
    // closing slash is compared here, without a record prefix.
    folder.QonYPathSpecString::GetStoredText(stored);
    EXPECT_EQ(S(stored), c.folder) << c.in;
    EXPECT_STREQ(folder.GetFolderText(), c.folderText) << c.in;
    EXPECT_EQ(S(p.GetFile().GetBaseName()), c.base) << c.in;
    EXPECT_EQ(S(p.GetFileKind().GetExtension()), c.ext) << c.in;
    EXPECT_STREQ(p.GetFullPathText(), c.full) << c.in;
    EXPECT_EQ(p.IsValid(), c.valid) << c.in;
  }
  QonYPathSpecA p;
  // A slash and 600 letters make 601 characters, too long for a path, so the call must report -1
  // as it does for empty text.
  EXPECT_EQ(p.SetPath(("/" + std::string(600, 'a')).c_str()), -1);
  EXPECT_EQ(p.SetPath(""), -1);
  // With a null buffer getcwd allocates the result, so the test frees it below. A relative name is
  // joined to this folder, and the root case is handled apart so that no double slash is expected.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(p.SetPath("rel.jpg"), 0);
  EXPECT_EQ(std::string(p.GetFullPathText()), std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "rel.jpg");
  free(cwd);
}

TEST(QonYPathSpecA, CompareTextsAndCopies) {
  QonYPathSpecA a, b;
  a.SetPath("/a/IMG_1.JPG");
  b.SetPath("/a/IMG_1.CR2");
  // Compare leaves the extension out, so a JPG and a CR2 of one base name are equal to it, while
  // IsEqual tells them apart. The next pair shows that IsEqual folds letter case in folder, name
  // and extension.
  EXPECT_EQ(a.Compare(b), 0);
  EXPECT_FALSE(a.IsEqual(b));
  b.SetPath("/A/img_1.jpg");
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_TRUE(QonYPathSpecA().IsEqual(QonYPathSpecA()));

  QonYPathSpecA c;
  c.SetPath("/Pictures/2005/IMG_0001.JPG");
  QonZStringEx2 out;
  // The limit counts the dots: three of them plus the last 17 characters, "2005/IMG_0001.JPG",
  // make exactly 20.
  c.GetPathText(out, 20);
  EXPECT_EQ(S(out), "...2005/IMG_0001.JPG");
  c.GetPathText(out);
  EXPECT_EQ(S(out), "/Pictures/2005/IMG_0001.JPG");
  c.GetStoredText(out);
  EXPECT_EQ(S(out), "/Pictures/2005/IMG_0001.JPG");
  QonYPathSpecA copy(c);
  EXPECT_TRUE(copy.IsEqual(c));
  EXPECT_EQ(copy.Count(), 0);
}

TEST(QonYPathSpecDirA, DisplayLimitsAndStoredRecords) {
  QonYPathSpecDirA d;
  d.SetFolderText("/Pictures/2005");
  QonZStringEx2 out;
  d.GetText(out, 7);
  EXPECT_EQ(S(out), "...2005");
  // A limit of 2 has no room even for the three dots, so the result is empty rather than cut dots.
  d.GetText(out, 2);
  EXPECT_EQ(S(out), "");
  d.GetText(out, 100);
  EXPECT_EQ(S(out), "/Pictures/2005");

  d.SetFolderText("D:/Photo/");
  // The record is a kind digit, three hex digits of length and the data: 0, then 009 for the nine
  // characters of "D:/Photo/". Kind 1 holds an item-ID list as hex digits, so "10040000" has
  // length 004 and the data "0000".
  EXPECT_EQ(Stored(d), "0009D:/Photo/");
  QonYPathSpecDirA back;
  EXPECT_EQ(back.SetText("0009D:/Photo/"), 0);
  EXPECT_TRUE(back.IsSameFolder(d));
  EXPECT_EQ(Stored(QonYPathSpecDirA()), "");
  struct Case {
    std::string text;
    int16_t status;
    bool valid;
  } cases[] = {
      {"0FFFD:/", 0, false},
      {"00G9D:/Photo/", 0, false},
      {"2003abc", -1, false},
      {"", -1, false},
      {"0", 0, false},
      {"00", 0, false},
      {"1004" "0000", 0, true},
      {"100A" "0500746D70", -1, false},  // list without terminator
      {"0003abc1004" "0000", 0, true},   // only the first record is read
  };
  for (const Case& c : cases) {
    QonYPathSpecDirA r;
    // The object starts with a usable folder, so IsValid being false afterwards shows that a bad
    // record also discards the old value, even where the status is 0.
    r.SetFolderText("/old/");
    EXPECT_EQ(r.SetText(c.text.c_str()), c.status) << c.text;
    EXPECT_EQ(r.IsValid(), c.valid) << c.text;
  }
  QonYPathSpecDirA rootList;
  rootList.SetText("10040000");
  EXPECT_EQ(Stored(rootList), "10040000");
  EXPECT_STREQ(rootList.GetFolderText(), "/");
  rootList.Clear();
  EXPECT_STREQ(rootList.GetFolderText(), "");

  QonYPathSpecDirA big;
  // The text has 4096 characters, hex 1000, while three length digits end at FFF, which is 4095.
  // No record can hold it, and the stored text is empty.
  big.SetFolderText(("/" + std::string(4095, 'x')).c_str());
  EXPECT_EQ(Stored(big), "");
}

TEST(QonYPathSpecDirA, ListFoldersAndJoins) {
  std::unique_ptr<QonYshShellItemIDList> tmp(QonYshShellItemIDList::CreateFromPath("/tmp", nullptr));
  ASSERT_TRUE(tmp);
  QonYPathSpecDirA d;
  d.SetItemIDList(tmp.get());
  QonZStringEx2 out;
  d.GetText(out);
  // A folder set from a list has no display text of its own, yet it is valid, and GetFolderText
  // still resolves the list to a path.
  EXPECT_EQ(S(out), "");
  EXPECT_TRUE(d.IsValid());
  EXPECT_STREQ(d.GetFolderText(), "/tmp");
  QonYPathSpecDirA e(d);
  EXPECT_TRUE(e.IsSameFolder(d));
  QonYPathSpecDirR sub;
  sub.SetFolderText("a/b");
  QonYPathSpecDirA joined = d.AppendFolder(sub);
  EXPECT_STREQ(joined.GetFolderText(), "/tmp/a/b");
  // Appending a folder gives a text-based result, because the list of "/tmp" would not describe
  // "/tmp/a/b".
  EXPECT_EQ(joined.GetItemIDList(), nullptr);
  QonYPathSpecR rel;
  rel.SetPathText("c/x.jpg");
  QonYPathSpecA path = joined.AppendRelativePath(rel);
  EXPECT_STREQ(path.GetFullPathText(), "/tmp/a/b/c/x.jpg");
  QonYPathSpecA file = d.AppendFile(QonYPathSpecFile("y.tif"));
  EXPECT_STREQ(file.GetFullPathText(), "/tmp/y.tif");
}

TEST(QonYPathSpecA, ItemListsRenameAndStorage) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  std::ofstream(t.File("a.jpg")) << "A";
  std::ofstream(t.File("b.jpg")) << "B";
  QonYPathSpecA a, b, c;
  a.SetPath(t.File("a.jpg").c_str());
  b.SetPath(t.File("b.jpg").c_str());
  c.SetPath(t.File("c.jpg").c_str());
  // The target exists, so the rename must refuse. Both contents are read back to prove that
  // neither file was replaced.
  EXPECT_EQ(a.RenameTo(b), -1);
  EXPECT_EQ(Read(t.File("a.jpg")), "A");
  EXPECT_EQ(Read(t.File("b.jpg")), "B");
  EXPECT_EQ(a.RenameTo(c), 0);
  EXPECT_EQ(Read(t.File("c.jpg")), "A");
  EXPECT_EQ(a.RenameTo(c), -1);  // the source is gone

  std::unique_ptr<QonYshShellItemIDList> list(QonYshShellItemIDList::CreateFromPath(t.File("b.jpg").c_str(), nullptr));
  QonYPathSpecA fromList;
  ASSERT_EQ(fromList.SetItemIDList(list.get()), 0);
  EXPECT_TRUE(fromList.IsFromItemIDList());
  EXPECT_STREQ(fromList.GetFullPathText(), b.GetFullPathText());
  QonYPathSpecDirA folder;
  fromList.GetFolder(folder);
  ASSERT_NE(folder.GetItemIDList(), nullptr);
  // The folder text has no closing slash, so it equals the file's path cut to the length of the
  // temporary folder's path.
  EXPECT_EQ(std::string(folder.GetFolderText()), std::string(b.GetFullPathText()).substr(0, t.Path().size()));
  // A new name makes the old list wrong for this path, so the object must stop reporting that it
  // came from one.
  fromList.SetFileName("other.jpg");
  EXPECT_FALSE(fromList.IsFromItemIDList());

  QonZObjRef holder;
  ASSERT_EQ(b.OpenStorage(holder), 0);
  auto* storage = dynamic_cast<QonZStorageFile*>(holder.object);
  ASSERT_NE(storage, nullptr);
}

}  // namespace
