// Album handles: one writer at a time, comments and rotations, the section
// walk with its name filter, purging sections of files that are gone (letter
// case ignored), copying sections, the folder-path operations, a failed save
// that keeps its changes across handles, and the one-line comment form. The
// correction record: defaults, the round trip and the kept-when rules.
#include "browser/QonNAlbumAccess.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "browser/QonNAlbumData.h"
#include "browser/tests/SideFileTestTools.h"
#include "platform/tests/TempFolder.h"

namespace {

using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::WriteBytes;

// Checks album handles against the exact text of the "$album.qon" file in a temporary folder. A
// typical test writes that file, opens a handle, changes values between BeginWrite and EndWrite or
// Close, and reads the file back; the static functions take the folder path instead of a handle.
// The fixture bears the name of the class it tests, so its tests must write ::QonNAlbumAccess to
// reach the class. The correction record tests at the end use no fixture and get their folder and
// open handle from WritingHandle.
class QonNAlbumAccess : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
  std::string AlbumFile() const { return dir_.File("$album.qon"); }
  const char* Folder() const { return dir_.Path().c_str(); }

  TempFolder dir_;
};

TEST_F(QonNAlbumAccess, OneHandleWritesAtATime) {
  ::QonNAlbumAccess first, second;
  ASSERT_EQ(first.Open(Folder()), 0);
  // The trailing slash must not lead to a second album: the read through this handle further down
  // sees the first handle's value.
  ASSERT_EQ(second.Open((dir_.Path() + "/").c_str()), 0);
  // Opening a handle does not allow writing; without BeginWrite the set is refused with 3.
  EXPECT_EQ(first.SetInt("a.jpg", "DEGREE", 90), 3);
  ASSERT_EQ(first.BeginWrite(), 0);
  // A repeated BeginWrite on the writing handle succeeds and does not nest: the single EndWrite
  // below is enough to let the second handle write.
  EXPECT_EQ(first.BeginWrite(), 0);
  EXPECT_TRUE(first.IsWriteOpen());
  EXPECT_EQ(second.BeginWrite(), 3);
  EXPECT_EQ(second.SetInt("a.jpg", "DEGREE", 180), 3);
  EXPECT_EQ(first.SetInt("a.jpg", "DEGREE", 90), 0);
  EXPECT_EQ(second.GetInt("a.jpg", "DEGREE", 0), 90);  // the shared album
  EXPECT_EQ(first.EndWrite(), 0);
  EXPECT_EQ(second.BeginWrite(), 0);
  EXPECT_EQ(second.EndWrite(), 0);
  EXPECT_EQ(ReadFileText(AlbumFile()), "[a.jpg]\r\nDEGREE=90\r\n");

  // A handle on something that is not a folder has no album.
  WriteBytes(dir_.File("file"), "x");
  // A plain file, a missing path, "." and "" are all refused with 2. Such a handle stays usable
  // without harm: writing calls return 1, reads give the caller's default and the section count is
  // 0.
  for (const std::string& bad : {dir_.File("file"), dir_.File("missing"), std::string("."), std::string("")}) {
    ::QonNAlbumAccess h;
    EXPECT_EQ(h.Open(bad.c_str()), 2) << bad;
    EXPECT_EQ(h.BeginWrite(), 1);
    EXPECT_EQ(h.Flush(), 1);
    EXPECT_EQ(h.GetInt("a.jpg", "DEGREE", -5), -5);
    EXPECT_EQ(h.GetSectionCount(), 0);
  }
}

TEST_F(QonNAlbumAccess, CommentsAndRotationsReadWithTheirDefaults) {
  WriteBytes(AlbumFile(), "[a.jpg]\r\nDEGREE= 270\r\n[b.jpg]\r\nCOMMENT=hello\\sworld\r\n");
  ::QonNAlbumAccess h;
  ASSERT_EQ(h.Open(Folder()), 0);
  std::string comment;
  h.GetComment("a.jpg", &comment);
  // A section without a COMMENT key reads as "$default", while a null name gives an empty text.
  EXPECT_EQ(comment, "$default");
  h.GetComment(nullptr, &comment);
  EXPECT_EQ(comment, "");
  h.GetComment("B.JPG", &comment);
  // The name matches in any letter case, and the text comes back as stored, with its \s still
  // escaped.
  EXPECT_EQ(comment, "hello\\sworld");
  // The blank after the equals sign in the file does not spoil the number.
  EXPECT_EQ(h.GetDegree("A.JPG"), 270);
  EXPECT_EQ(h.GetDegree(nullptr), 0);
  ASSERT_EQ(h.BeginWrite(), 0);
  // A rotation of 0 and a null comment remove their keys. Each was the only key of its section, so
  // both sections are gone from the file below. These setters return 1 for success, where SetInt
  // returns 0.
  EXPECT_EQ(h.SetDegree("a.jpg", 0), 1);
  EXPECT_EQ(h.SetComment("b.jpg", nullptr), 1);
  EXPECT_EQ(h.SetComment("c.jpg", "new"), 1);
  EXPECT_EQ(h.SetDegree(nullptr, 90), 0);
  // Close without EndWrite still saves what the open write changed.
  h.Close();
  EXPECT_EQ(ReadFileText(AlbumFile()), "[c.jpg]\r\nCOMMENT=new\r\n");
}

TEST_F(QonNAlbumAccess, TheWalkSkipsNamesThatAreNoFilesAndWritesAtItsEnd) {
  WriteBytes(AlbumFile(),
             "[a.jpg]\r\nK=1\r\n[.hidden]\r\nK=1\r\n[a*b]\r\nK=1\r\n[a?b]\r\nK=1\r\n[b.jpg]\r\nK=1\r\n");
  ::QonNAlbumAccess h;
  ASSERT_EQ(h.Open(Folder()), 0);
  ASSERT_TRUE(h.BeginSectionEnum(false));
  // One handle runs one walk at a time; a second start is refused until the first has ended.
  EXPECT_FALSE(h.BeginSectionEnum(false));
  std::string name, seen;
  while (h.NextSection(&name)) {
    seen += name + ";";
    // Setting a value on the section just returned needs no BeginWrite during the walk. Once
    // NextSection has returned false, the write is closed and the file holds the new keys.
    h.SetString(name.c_str(), "SEEN", "1");
  }
  // The walk goes from the last section to the first, and leaves out names that begin with a dot
  // or contain * or ?.
  EXPECT_EQ(seen, "b.jpg;a.jpg;");
  EXPECT_FALSE(h.IsWriteOpen());
  EXPECT_NE(ReadFileText(AlbumFile()).find("[b.jpg]\r\nK=1\r\nSEEN=1\r\n"), std::string::npos);
  // With true the name filter is off, so all five sections come, again last to first.
  ASSERT_TRUE(h.BeginSectionEnum(true));
  seen.clear();
  QonNAlbumCorrection record;
  while (h.NextSectionWithCorrection(&name, &record)) seen += name + ";";
  EXPECT_EQ(seen, "b.jpg;a?b;a*b;.hidden;a.jpg;");
}

TEST_F(QonNAlbumAccess, PurgingKeepsFilesSpeltInAnyCaseAndDropsTheRest) {
  WriteBytes(dir_.File("IMG_0001.JPG"), "x");
  WriteBytes(dir_.File("outside.jpg"), "x");
  std::filesystem::create_directory(dir_.File("photos"));
  const std::string photos = dir_.File("photos");
  WriteBytes(photos + "/IMG_0001.JPG", "x");
  WriteBytes(photos + "/$album.qon",
             "[IMG_0001.JPG]\r\nDEGREE=90\r\n[gone.jpg]\r\nDEGREE=90\r\n[.keep]\r\nK=1\r\n"
             "[sub/../../outside.jpg]\r\nK=1\r\n");
  // The two dropped sections are gone.jpg and the one whose path climbs out of the folder,
  // although outside.jpg exists there. The dot section stays without any file of that name.
  EXPECT_EQ(::QonNAlbumAccess::PurgeMissingSections(photos.c_str()), 2);
  // The kept section is written back in lower case, yet it still matches the upper-case file, so
  // the next purge finds nothing to remove.
  EXPECT_EQ(ReadFileText(photos + "/$album.qon"), "[img_0001.jpg]\r\nDEGREE=90\r\n[.keep]\r\nK=1\r\n");
  EXPECT_EQ(::QonNAlbumAccess::PurgeMissingSections(photos.c_str()), 0);
}

TEST_F(QonNAlbumAccess, SectionsCopyIntoAnotherAlbumKeepingWhatItHeld) {
  const std::string other = dir_.File("other");
  std::filesystem::create_directory(other);
  WriteBytes(AlbumFile(), "[a.jpg]\r\nDEGREE=90\r\nCOMMENT=x\r\n");
  WriteBytes(other + "/$album.qon", "[a.jpg]\r\nDEGREE=180\r\n");
  ::QonNAlbumAccess h;
  ASSERT_EQ(h.Open(Folder()), 0);
  EXPECT_FALSE(h.CopySectionTo("missing.jpg", other.c_str()));
  EXPECT_TRUE(h.CopySectionTo("A.JPG", other.c_str()));
  // Copying adds keys and replaces none: the old DEGREE=180 stays and the copied 90 follows it.
  // The keys come out ordered by name, with COMMENT first although the source has DEGREE first.
  EXPECT_EQ(ReadFileText(other + "/$album.qon"), "[a.jpg]\r\nCOMMENT=x\r\nDEGREE=180\r\nDEGREE=90\r\n");
  // Into its own album (another handle): the keys occur twice.
  ::QonNAlbumAccess same;
  ASSERT_EQ(same.Open(Folder()), 0);
  EXPECT_TRUE(h.CopySectionTo("a.jpg", &same));
  EXPECT_EQ(ReadFileText(AlbumFile()), "[a.jpg]\r\nCOMMENT=x\r\nCOMMENT=x\r\nDEGREE=90\r\nDEGREE=90\r\n");
  // A target that cannot be saved: no success, and the old file whole.
  const std::string before = ReadFileText(other + "/$album.qon");
  // This switch is static and outlasts the test, so it must be turned off again. The check between
  // uses EXPECT, because a failing ASSERT would return before the reset.
  QonNAlbumData::InterruptWritesForTest(true);
  EXPECT_FALSE(h.CopySectionTo("a.jpg", other.c_str()));
  QonNAlbumData::InterruptWritesForTest(false);
  EXPECT_EQ(ReadFileText(other + "/$album.qon"), before);
}

TEST_F(QonNAlbumAccess, TheFolderOperationsCreateFindTimeAndTrashTheAlbum) {
  const std::string photos = dir_.File("photos");
  std::filesystem::create_directory(photos);
  EXPECT_FALSE(::QonNAlbumAccess::AlbumFileExists("", false));
  EXPECT_FALSE(::QonNAlbumAccess::AlbumFileExists(photos.c_str(), false));
  EXPECT_FALSE(::QonNAlbumAccess::CreateAlbumFile(dir_.File("missing").c_str()));
  EXPECT_TRUE(::QonNAlbumAccess::CreateAlbumFile(photos.c_str()));
  EXPECT_TRUE(std::filesystem::exists(photos + "/$album.qon"));
  ASSERT_EQ(symlink(photos.c_str(), dir_.File("Photos.lnk").c_str()), 0);
  // The album is also found through a symbolic link to its folder.
  EXPECT_TRUE(::QonNAlbumAccess::AlbumFileExists(dir_.File("Photos.lnk").c_str(), true));
  int64_t birth = 0, write = 0;
  qon_test::SetModifiedSeconds(photos + "/$album.qon", 1500000000);
  ASSERT_TRUE(::QonNAlbumAccess::GetAlbumFileTimes(photos.c_str(), &birth, &write));
  // Times are whole seconds since 1970, the unit in which the file's time was set above. The
  // creation time cannot be chosen that way, so it is only checked to be positive.
  EXPECT_EQ(write, 1500000000);
  EXPECT_GT(birth, 0);
  // Each static call opens, acts and finishes by itself, so the value set here is there for the
  // next call without any handle.
  EXPECT_EQ(::QonNAlbumAccess::SetIntOf(photos.c_str(), "a.jpg", "DEGREE", 90), 0);
  EXPECT_EQ(::QonNAlbumAccess::GetIntOf(photos.c_str(), "a.jpg", "DEGREE", 0), 90);
  EXPECT_EQ(::QonNAlbumAccess::GetSectionCountOf(photos.c_str()), 1);
  std::string name;
  EXPECT_TRUE(::QonNAlbumAccess::GetSectionNameOf(photos.c_str(), 0, &name));
  EXPECT_EQ(name, "a.jpg");
  EXPECT_EQ(::QonNAlbumAccess::GetStringOf(photos.c_str(), "a.jpg", "COMMENT", "none"), "none");

  // The delete goes to a trash of this test's own.
  const char* saved = getenv("XDG_DATA_HOME");
  // Copied because the pointer from getenv may no longer be valid after setenv changes the
  // variable.
  std::string savedText = saved ? saved : "";
  setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
  std::filesystem::create_directory(dir_.File("data"));
  EXPECT_TRUE(::QonNAlbumAccess::DeleteAlbumFile({}, photos.c_str()));
  // The environment belongs to the whole process, so later tests would otherwise use this test's
  // folder. An unset variable is removed again, not set to an empty text.
  if (saved) {
    setenv("XDG_DATA_HOME", savedText.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_FALSE(std::filesystem::exists(photos + "/$album.qon"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("data/Trash/files/$album.qon")));
  // Deleting an album that is already gone counts as success.
  EXPECT_TRUE(::QonNAlbumAccess::DeleteAlbumFile({}, photos.c_str()));
}

TEST_F(QonNAlbumAccess, AFailedSaveKeepsItsChangesForTheNextHandle) {
  WriteBytes(AlbumFile(), "[a.jpg]\r\nDEGREE=90\r\n");
  const std::string old = ReadFileText(AlbumFile());
  {
    ::QonNAlbumAccess h;
    ASSERT_EQ(h.Open(Folder()), 0);
    ASSERT_EQ(h.BeginWrite(), 0);
    for (int i = 0; i < 100; ++i) h.SetString(("img_" + std::to_string(i) + ".jpg").c_str(), "COMMENT", "text");
    // The old file has 20 bytes, so the limit is 40, and even one added section of 27 bytes does
    // not fit. The limit is declared before keep and next and so still holds when they close;
    // their closing cannot save the changes either.
    qon_test::FileSizeLimit limit(old.size() + 20);
    EXPECT_EQ(h.EndWrite(), 4);
    EXPECT_EQ(ReadFileText(AlbumFile()), old);
    // A second handle keeps the album alive when the first closes.
    ::QonNAlbumAccess keep;
    // Must be opened before h closes: the unsaved changes live in the shared album, which lasts
    // only as long as some handle holds it.
    ASSERT_EQ(keep.Open(Folder()), 0);
    h.Close();
    EXPECT_EQ(ReadFileText(AlbumFile()), old);
    ::QonNAlbumAccess next;
    ASSERT_EQ(next.Open(Folder()), 0);
    EXPECT_EQ(next.GetString("img_99.jpg", "COMMENT", ""), "text");
  }
  // With every handle closed the album is read from disk again, and the failed changes are gone.
  EXPECT_EQ(::QonNAlbumAccess::GetStringOf(Folder(), "img_99.jpg", "COMMENT", ""), "");
  // Within one handle the next save writes them.
  ::QonNAlbumAccess h;
  ASSERT_EQ(h.Open(Folder()), 0);
  ASSERT_EQ(h.BeginWrite(), 0);
  h.SetString("b.jpg", "COMMENT", std::string(200, 'x').c_str());
  {
    qon_test::FileSizeLimit limit(old.size() + 20);
    // The failed Flush leaves the write open and the change in memory, so EndWrite can save it
    // once the limit has ended with this scope.
    EXPECT_EQ(h.Flush(), 4);
  }
  EXPECT_EQ(h.EndWrite(), 0);
  EXPECT_EQ(::QonNAlbumAccess::GetStringOf(Folder(), "b.jpg", "COMMENT", "").size(), 200u);
}

TEST_F(QonNAlbumAccess, CommentsGoToOneLineAndBack) {
  struct Case {
    const char* text;
    // A space followed by another space becomes \s and the last of a run stays, so three spaces
    // give \s\s and one space. CR LF becomes \n and a lone LF becomes \l; a tab, a lone CR and a
    // backslash stay as they are.
    const char* escaped;
  } cases[] = {{"a  b\r\nc", "a\\s b\\nc"}, {"x\ny", "x\\ly"}, {"   ", "\\s\\s "}, {"tab\tend\r", "tab\tend\r"},
               {"back\\slash", "back\\slash"}, {"", ""}};
  for (const Case& c : cases) {
    char out[64];
    EXPECT_TRUE(::QonNAlbumAccess::EscapeComment(c.text, out, sizeof out));
    EXPECT_STREQ(out, c.escaped) << c.text;
    char back[64];
    EXPECT_TRUE(::QonNAlbumAccess::UnescapeComment(out, back, sizeof back));
    // Backslashes are not escaped, so texts that hold one need not come back: "back\slash"
    // contains \s, which is read as a space.
    if (std::strstr(c.text, "\\") == nullptr) {
      EXPECT_STREQ(back, c.text);
    }
  }
  // "\" before anything else stays, and the next character counts anew.
  char out[64];
  ::QonNAlbumAccess::UnescapeComment("a\\x\\\\s", out, sizeof out);
  // \x is no known form and stays. Of the two backslashes after it, the first stays and the second
  // joins the s to make a space.
  EXPECT_STREQ(out, "a\\x\\ ");
}

TEST_F(QonNAlbumAccess, CommentFormsNeverPassTheirBuffer) {
  // Sizes below 1 write nothing; a form that does not fit whole ends the
  // text; at most size - 2 input characters are taken.
  struct Case {
    int32_t size;
    bool ok;
    const char* escaped;
  } cases[] = {{-1, false, nullptr}, {0, false, nullptr}, {1, true, ""},     {2, true, ""},
               {3, true, "a"},       {4, true, "a\\s"},   {5, true, "a\\s "}, {8, true, "a\\s b\\n"}};
  // Size 4 takes two input characters, "a" and a space; the space is followed by another, so "a\s"
  // and the end mark fill all four bytes. Size 8 takes six, up to the line feed, and gives seven
  // characters and the end mark.
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // The output starts four bytes into a buffer filled with #, so a write before it or past its
    // size changes a mark. The largest size, 8, still leaves four marks behind it.
    char* out = buf + 4;
    EXPECT_EQ(::QonNAlbumAccess::EscapeComment("a  b\r\nc", out, c.size), c.ok) << c.size;
    if (c.escaped) {
      EXPECT_STREQ(out, c.escaped) << c.size;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], '#') << c.size;
    for (int i = 4 + (c.size > 0 ? c.size : 0); i < 16; ++i) EXPECT_EQ(buf[i], '#') << c.size;
    std::memset(buf, '#', sizeof buf);
    ::QonNAlbumAccess::UnescapeComment("a\\s b\\nc", out, c.size);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], '#') << c.size;
    for (int i = 4 + (c.size > 0 ? c.size : 0); i < 16; ++i) EXPECT_EQ(buf[i], '#') << c.size;
  }
}

// Answers with fixed values that differ per service, so the test can tell from the stored record
// which service filled which field. The image pointer and file path are ignored.
class FakeServices : public QonNCorrectionServices {
public:
  bool GetImageFileSize(const char*, int32_t* w, int32_t* h) override {
    *w = 640;
    *h = 480;
    return true;
  }
  bool MeasureAutoCorrection(const void*, QonNAlbumCorrection* r) override {
    r->autoValidParam = 1;
    r->autoCyan = 5;
    return true;
  }
  bool SetDefaultPgeValues(const void*, QonNAlbumCorrection* r) override {
    r->pgeValidParam = 1;
    r->pge[0] = 255;
    return measurePge;
  }
  bool measurePge = true;
};

TEST_F(QonNAlbumAccess, CompleteCorrectionFillsInWhatIsMissingAndWritesItBack) {
  FakeServices services;
  ::QonNAlbumAccess::SetCorrectionServices(&services);
  // Only the address is used, as an image pointer that is not null; the fakes never look at what
  // it points to.
  const int image = 0;
  QonNAlbumCorrection r;
  EXPECT_EQ(::QonNAlbumAccess::CompleteCorrection(Folder(), "a.jpg", &r, true, true, &image, true, nullptr), 1);
  ::QonNAlbumAccess::SetCorrectionServices(nullptr);
  // The service pointer is already back to null here, which has to happen before the local fakes
  // go out of scope.
  EXPECT_EQ(r.size[0], 640);
  // The fakes set neither correct nor pgeEnable.
  EXPECT_EQ(r.correct, 1);
  EXPECT_EQ(r.pgeEnable, 1);
  QonNAlbumCorrection back;
  ::QonNAlbumAccess h;
  // Reading through a new handle shows that the completed record reached the album and not just
  // the caller's copy.
  ASSERT_EQ(h.Open(Folder()), 0);
  h.ReadCorrection("a.jpg", &back);
  EXPECT_EQ(back.autoCyan, 5);
  EXPECT_EQ(back.size[1], 480);
  EXPECT_EQ(back.pge[0], 255);
  EXPECT_EQ(::QonNAlbumAccess::CompleteCorrection(dir_.File("missing").c_str(), "a.jpg", &r, true, true, &image,
                                                  true, nullptr),
            0);
}

// ---- The correction record ----

// A writing handle on an album of its own.
struct WritingHandle {
  // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
  // constructor.
  WritingHandle() {
    EXPECT_EQ(handle.Open(dir.Path().c_str()), 0);
    EXPECT_EQ(handle.BeginWrite(), 0);
  }
  // Declared before the handle so that the handle is destroyed first, while its folder object
  // still exists.
  TempFolder dir;
  ::QonNAlbumAccess handle;
};

TEST(QonNAlbumCorrection, AMissingSectionReadsTheDefaults) {
  WritingHandle w;
  ::QonNAlbumAccess& handle_ = w.handle;
  QonNAlbumCorrection r, defaults;
  // Stale values are put in first, to show that the read resets fields for which the album has no
  // key.
  r.cyan = 9;
  r.pge[3] = 9;
  // A missing section still counts as a successful read; only a null name or record gives 0.
  EXPECT_EQ(handle_.ReadCorrection("none.jpg", &r), 1);
  // Compares the records byte by byte, so padding between fields would count as well.
  EXPECT_EQ(std::memcmp(&r, &defaults, sizeof r), 0);
  EXPECT_EQ(handle_.ReadCorrection(nullptr, &r), 0);
  EXPECT_EQ(handle_.WriteCorrection("x.jpg", nullptr), 0);
}

TEST(QonNAlbumCorrection, EveryStoredFieldComesBack) {
  WritingHandle w;
  ::QonNAlbumAccess& handle_ = w.handle;
  QonNAlbumCorrection r;
  int32_t v = 1;
  // Gives the 24 fields the values -1 to -24, all different, so two swapped keys would show.
  // autoValidParam becomes -15; any value but 0 here lets the auto fields be stored.
  for (int32_t QonNAlbumCorrection::*f :
       {&QonNAlbumCorrection::cyan, &QonNAlbumCorrection::magenta, &QonNAlbumCorrection::yellow,
        &QonNAlbumCorrection::bright, &QonNAlbumCorrection::contrast, &QonNAlbumCorrection::center,
        &QonNAlbumCorrection::saturation, &QonNAlbumCorrection::brightOffset, &QonNAlbumCorrection::autoCyan,
        &QonNAlbumCorrection::autoMagenta, &QonNAlbumCorrection::autoYellow, &QonNAlbumCorrection::autoContrast,
        &QonNAlbumCorrection::autoBright, &QonNAlbumCorrection::correct, &QonNAlbumCorrection::autoValidParam,
        &QonNAlbumCorrection::degree, &QonNAlbumCorrection::filter, &QonNAlbumCorrection::sharpness,
        &QonNAlbumCorrection::skinWhite, &QonNAlbumCorrection::skinColor, &QonNAlbumCorrection::skinNoise,
        &QonNAlbumCorrection::skinEnable, &QonNAlbumCorrection::pgeEnable, &QonNAlbumCorrection::pgeValidParam})
    r.*f = -(v++);
  r.size[0] = 3000;
  r.size[1] = 2000;
  // Only the second half is set; the pair shares one key, which is kept as "0,7" although the
  // first half is 0.
  r.skinSize[1] = 7;
  // Runs from 65535 down to 65529, so a value read or written as a signed 16-bit number would not
  // come back.
  for (int i = 0; i < 7; ++i) r.pge[i] = static_cast<uint16_t>(65535 - i);
  ASSERT_EQ(handle_.WriteCorrection("IMG.JPG", &r), 1);
  QonNAlbumCorrection back;
  handle_.ReadCorrection("img.jpg", &back);
  EXPECT_EQ(std::memcmp(&r, &back, sizeof r), 0);
  EXPECT_EQ(handle_.GetString("img.jpg", "SIZE", ""), "3000,2000");
  EXPECT_EQ(handle_.GetString("img.jpg", "SKIN_SIZE", ""), "0,7");
  EXPECT_EQ(handle_.GetString("img.jpg", "PGE0", ""), "65535");
}

TEST(QonNAlbumCorrection, ADefaultRecordDeletesTheKeysButAutoKeysWithoutValidParam) {
  WritingHandle w;
  ::QonNAlbumAccess& handle_ = w.handle;
  const char* keys[] = {"CYAN", "MAGENTA", "YELLOW", "BRIGHT", "CONTRAST", "CENTER", "SATURATION", "BRIGHT_OFFSET",
                        "CORRECT", "AUTO_VALIDPARAM", "DEGREE", "FILTER", "SHARPNESS", "SIZE", "SKIN_WHITE",
                        "SKIN_COLOR", "SKIN_NOISE", "SKIN_SIZE", "SKIN_ENABLE", "PGE0", "PGE6", "PGE_ENABLE",
                        "PGE_VALIDPARAM"};
  const char* autoKeys[] = {"AUTO_CYAN", "AUTO_MAGENTA", "AUTO_YELLOW", "AUTO_CONTRAST", "AUTO_BRIGHT"};
  // Every key gets a value first, so "absent" below can only mean that the write deleted it.
  for (const char* k : keys) handle_.SetString("a.jpg", k, "3");
  for (const char* k : autoKeys) handle_.SetString("a.jpg", k, "3");
  handle_.SetString("a.jpg", "COMMENT", "kept");
  QonNAlbumCorrection defaults;
  ASSERT_EQ(handle_.WriteCorrection("a.jpg", &defaults), 1);
  for (const char* k : keys) EXPECT_EQ(handle_.GetString("a.jpg", k, "absent"), "absent") << k;
  // The default record has no autoValidParam, and then a write leaves the auto keys as they were
  // instead of deleting them.
  for (const char* k : autoKeys) EXPECT_EQ(handle_.GetString("a.jpg", k, "absent"), "3") << k;
  // COMMENT is not part of the correction record, so the write must not touch it.
  EXPECT_EQ(handle_.GetString("a.jpg", "COMMENT", ""), "kept");
  // With auto valid param the auto keys follow the record, and a CENTER
  // other than 2043 is kept.
  QonNAlbumCorrection valid;
  valid.autoValidParam = 1;
  valid.center = 2000;
  ASSERT_EQ(handle_.WriteCorrection("a.jpg", &valid), 1);
  // The record's auto values are still the defaults, so now that they count, their old keys are
  // deleted.
  for (const char* k : autoKeys) EXPECT_EQ(handle_.GetString("a.jpg", k, "absent"), "absent") << k;
  EXPECT_EQ(handle_.GetInt("a.jpg", "CENTER", 0), 2000);
  // The center is still 2000, but without autoValidParam its key is deleted. That differs from the
  // auto keys, which such a write leaves alone.
  valid.autoValidParam = 0;
  ASSERT_EQ(handle_.WriteCorrection("a.jpg", &valid), 1);
  EXPECT_EQ(handle_.GetString("a.jpg", "CENTER", "absent"), "absent");
}

}  // namespace
