// Tests of QonYFile: the system's file class and its static path functions.
#include "QonBasicLibs/QonY/QonYFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QonBasicLibs/core/tests/CodePageScope.h"
#include "platform/FileSystem.h"

namespace {

// Path functions are checked as pure text work first, row by row from tables, and then the
// functions that touch the disk run in a temporary folder made afresh for each test. Paths may use
// either slash, and results that pass through folder or full-path resolution come back with
// forward slashes and with dot parts resolved. Results go into a buffer of fixed size, so length
// limits are tested at the exact edge. The open test runs its steps on one file, and later steps
// rely on the bytes that earlier ones left.
TEST(QonYFile, PathPartsTable) {
  struct Case {
    int codePage;
    const char* path;
    const char* noTrailing;
    const char* name;
    const char* nameNoExt;
    const char* extWithDot;
    const char* folder;  // with separator
  } cases[] = {
      {65001, "/a/IMG.CR2", "/a/IMG.CR2", "IMG.CR2", "IMG", ".CR2", "/a/"},
      {65001, "/a/photos/", "/a/photos", "photos", "photos", "", "/a/photos/"},
      {65001, "/a.b/IMG", "/a.b/IMG", "IMG", "IMG", "", "/a.b/"},
      {65001, "IMG.Cr2", "IMG.Cr2", "IMG.Cr2", "IMG", ".Cr2", ""},
      {65001, "name.", "name.", "name.", "name.", "", ""},
      {65001, "/", "/", "", "", "", "/"},
      {65001, "\\", "\\", "", "", "", "/"},
      {65001, "a\\b\\", "a\\b", "b", "b", "", "a/b/"},
      {65001, "/x/../y/./my file.jpg", "/x/../y/./my file.jpg", "my file.jpg", "my file", ".jpg", "/y/"},
      {65001, "/\xE5\x86\x99\xE7\x9C\x9F/\xE6\x97\xA5.jpg/", "/\xE5\x86\x99\xE7\x9C\x9F/\xE6\x97\xA5.jpg",
       "\xE6\x97\xA5.jpg", "\xE6\x97\xA5", ".jpg", "/\xE5\x86\x99\xE7\x9C\x9F/\xE6\x97\xA5.jpg/"},
      {932, "/d/\x95\x5C", "/d/\x95\x5C", "\x95\x5C", "\x95\x5C", "", "/d/"},
      {932, "/d/\x95\x5C\\", "/d/\x95\x5C", "\x95\x5C", "\x95\x5C", "", "/d/\x95\x5C/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each row runs under its own code page, put back when the scope ends. In 932 the character
    // \x95\x5C has the backslash code as its second byte, so a bytewise search for separators
    // would cut the name in half.
    CodePageScope cp(c.codePage);
    EXPECT_EQ(QonYFile::RemoveTrailingSeparator(c.path), c.noTrailing);
    EXPECT_EQ(QonYFile::GetFileName(c.path, false), c.name);
    EXPECT_EQ(QonYFile::GetFileName(c.path, true), c.nameNoExt);
    EXPECT_EQ(QonYFile::GetExtension(c.path, true), c.extWithDot);
    // Without the dot ".CR2" becomes "CR2". The test for an empty text comes first because
    // stepping one further there would pass its end.
    EXPECT_EQ(QonYFile::GetExtension(c.path, false), c.extWithDot[0] ? c.extWithDot + 1 : "");
    EXPECT_EQ(QonYFile::GetFolderPath(c.path, true), c.folder);
    QonZStringEx2 out;
    QonYFile::GetFolderPath(QonZStringEx2(c.path), out, false);
    // Leaving the separator out must equal stripping it afterwards: "/a/" gives "/a", while the
    // root "/" stays as it is.
    EXPECT_EQ(out, QonYFile::RemoveTrailingSeparator(c.folder));
  }
  EXPECT_EQ(QonYFile::GetRootPath("/x", false), "");
  EXPECT_EQ(QonYFile::GetRootPath("/x", true), "/");
  EXPECT_EQ(QonYFile::GetRootPath("/", true), "");
}

TEST(QonYFile, FullPathsRootedAtSlash) {
  char out[kQonYMaxPath];
  struct Case {
    const char* path;
    const char* full;
  } cases[] = {
      {"/a/b/../c.jpg", "/a/c.jpg"}, {"/a/./b/", "/a/b/"}, {"/../x", "/x"},
      {"/a/b/..", "/a"},            {"/", "/"},           {"/my photos/\xE5\x86\x99.jpg", "/my photos/\xE5\x86\x99.jpg"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(QonYFile::ResolveFullPath(out, c.path)) << c.path;
    EXPECT_STREQ(out, c.full);
  }
  std::string cwd = plat::CurrentFolder();
  ASSERT_TRUE(QonYFile::ResolveFullPath(out, "rel/x.txt"));
  // In the root folder the current path already is a slash, so it is replaced by nothing, as
  // "//rel/x.txt" would be expected otherwise.
  EXPECT_EQ(std::string(out), (cwd == "/" ? "" : cwd) + "/rel/x.txt");
  EXPECT_FALSE(QonYFile::ResolveFullPath(out, ""));
  // The buffer still held the previous result, so this shows that a refused empty path clears it.
  EXPECT_STREQ(out, "");

  // A full path that needs more than the 260-byte buffer fails and leaves a
  // terminated, cut copy of the path.
  std::string fits = "/" + std::string(258, 'a');
  ASSERT_TRUE(QonYFile::ResolveFullPath(out, fits.c_str()));
  // A slash and 258 letters are 259 bytes, which with the terminator fill the 260-byte buffer
  // exactly. One more letter needs 261 and must fail below, leaving the first 259 bytes.
  EXPECT_EQ(out, fits);
  std::string tooLong = fits + "b";
  EXPECT_FALSE(QonYFile::ResolveFullPath(out, tooLong.c_str()));
  EXPECT_EQ(std::string(out), tooLong.substr(0, kQonYMaxPath - 1));
}

// Gives every disk test a folder of its own and removes it with its contents afterwards, so that
// files left by one test cannot change the result of another.
class QonYFileDisk : public testing::Test {
protected:
  void SetUp() override {
    const char* base = getenv("QON_TEST_TMP");
    // An unset and an empty variable both fall back to "/tmp"; an empty root would otherwise put
    // the folder directly under "/".
    std::string root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string tmpl = root + "/qonyfile-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and the name may be stored in dir_ only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(QonYFileDisk, StatusOfFilesAndFolders) {
  std::string file = dir_ + "/\xE5\x86\x99 1.jpg";
  std::ofstream(file) << "12345";
  QonYFileStatus st;
  ASSERT_TRUE(QonYFile::GetStatus(file.c_str(), &st));
  EXPECT_EQ(st.size, 5u);
  EXPECT_EQ(st.attribute & 0x10, 0);
  EXPECT_EQ(std::string(st.fullName), file);
  EXPECT_GT(st.writeTime, 0);
  EXPECT_GT(st.creationTime, 0);
  EXPECT_FALSE(IsDirectoryPath(file.c_str()));
  EXPECT_TRUE(IsDirectoryPath(dir_.c_str()));
  // A closing slash must not hide the folder.
  EXPECT_TRUE(IsDirectoryPath((dir_ + "/").c_str()));
  EXPECT_FALSE(QonYFile::GetStatus((dir_ + "/missing").c_str(), &st));
  EXPECT_FALSE(IsDirectoryPath((dir_ + "/missing").c_str()));
}

TEST_F(QonYFileDisk, MakeFolderCreatesParents) {
  std::string c = dir_ + "/a/b/c";
  EXPECT_TRUE(QonYFile::MakeFolder(c.c_str()));
  EXPECT_TRUE(IsDirectoryPath((dir_ + "/a/b").c_str()));
  EXPECT_TRUE(IsDirectoryPath(c.c_str()));
  EXPECT_TRUE(QonYFile::MakeFolder((c + "/").c_str()));  // exists already
  std::ofstream(dir_ + "/file") << "x";
  // Existing is success for a folder but not for a file of that name, and a file in the middle of
  // the path also stops the creation.
  EXPECT_FALSE(QonYFile::MakeFolder((dir_ + "/file").c_str()));
  EXPECT_FALSE(QonYFile::MakeFolder((dir_ + "/file/sub").c_str()));
  EXPECT_FALSE(QonYFile::MakeFolder(""));
  EXPECT_TRUE(QonYFile::MakeFolder("/"));
  // Too long for the full-path buffer: nothing is created.
  std::string deep = dir_ + "/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  EXPECT_FALSE(QonYFile::MakeFolder(deep.c_str()));
  // Each name alone is short, but the two with their slashes pass 260 bytes. A first folder left
  // on disk would show that parents were made before the whole length was checked.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + std::string(150, 'd')));
}

TEST_F(QonYFileDisk, OpenSharingAndCreation) {
  std::string path = dir_ + "/f.bin";
  std::ofstream(path) << "old contents";
  struct Case {
    uint32_t first, second;
    bool secondOpens;
  } cases[] = {
      {QonYFile::modeRead | QonYFile::shareDenyWrite, QonYFile::modeRead | QonYFile::shareDenyWrite, true},
      {QonYFile::modeRead | QonYFile::shareDenyWrite, QonYFile::modeReadWrite | QonYFile::shareDenyWrite, false},
      {QonYFile::modeRead | QonYFile::shareExclusive, QonYFile::modeRead | QonYFile::shareDenyNone, false},
      {QonYFile::modeRead | QonYFile::shareDenyNone, QonYFile::modeRead | QonYFile::shareExclusive, false},
      {QonYFile::modeWrite | QonYFile::shareDenyWrite, QonYFile::modeRead | QonYFile::shareDenyWrite, false},
      {QonYFile::modeReadWrite | QonYFile::shareDenyNone, QonYFile::modeRead | QonYFile::shareDenyNone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    QonYFile a, b;
    // The first object stays open while the second tries, and both close at the end of the row.
    // The check works in both directions: an exclusive opener is refused while a reader that
    // denies nothing is open, just as that reader is refused after an exclusive one.
    ASSERT_TRUE(a.Open(path.c_str(), c.first));
    QonYFileException err;
    EXPECT_EQ(b.Open(path.c_str(), c.second, &err), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(err.cause, QonYFileException::kSharingViolation);
      EXPECT_EQ(err.fileName, path.c_str());
    }
  }

  {
    QonYFile f;  // create + keep: contents stay
    ASSERT_TRUE(f.Open(path.c_str(), QonYFile::modeReadWrite | QonYFile::modeCreate | QonYFile::modeNoTruncate));
    // "old contents" has 12 bytes. The writing modes in the table above had no modeCreate, so the
    // text must have survived them too.
    EXPECT_EQ(f.GetLength(), 12);
    EXPECT_EQ(f.GetFilePath(), path.c_str());
    char buf[4] = {};
    EXPECT_EQ(f.Seek(4, QonYFile::begin), 4);
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "con");
    // Two before the end of 12 is 10, and writing three bytes from there replaces the last two and
    // adds one, which makes the length 13.
    EXPECT_EQ(f.Seek(-2, QonYFile::end), 10);
    EXPECT_EQ(f.Write("XY!", 3), 3);
    EXPECT_EQ(f.GetLength(), 13);
    // 13 - 20 lies before the start of the file, so the seek fails and must leave the position
    // where it was.
    EXPECT_EQ(f.Seek(-20, QonYFile::current), -1);
    EXPECT_EQ(f.GetPosition(), 13);
  }
  {
    QonYFile f;  // create alone: emptied
    // The block above has ended and closed its file; an open handle there could refuse this one by
    // the sharing rules.
    ASSERT_TRUE(f.Open(path.c_str(), QonYFile::modeWrite | QonYFile::modeCreate));
    EXPECT_EQ(f.GetLength(), 0);
  }
  QonYFile missing;
  QonYFileException err;
  EXPECT_FALSE(missing.Open((dir_ + "/none").c_str(), QonYFile::modeRead, &err));
  EXPECT_EQ(err.cause, QonYFileException::kFileNotFound);
  EXPECT_FALSE(missing.IsOpen());
}

}  // namespace
