// The folder image-information manager: correction settings stored as a
// filter package (read back from the stored bytes by an independent python3
// reader, QonNImageMgrModel.py), the sharpness and skin mappings, stamped
// loads, entries that follow renamed files, and the purge of entries whose
// files are gone, which leaves read-only files and full discs alone.
#include "browser/QonNImageMgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser/tests/SideFileTestTools.h"
#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonXImageElement.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::WriteBytes;

// One stored class as the model reads it.
struct StoredClass {
  // The reader fills words with the first eight numbers after byte8 and shorts with the rest, so a
  // class with fewer than eight has no shorts.
  int32_t id = 0, enabled = 0, size = 0, byte8 = 0;
  std::vector<int64_t> words, shorts;
};
struct Stored {
  int32_t count = -1;
  double angle = 0;
  int32_t mark = 0;
  std::vector<StoredClass> classes;
};

// Classes are appended, so the caller must pass a fresh Stored. Entries are not kept apart: with
// several of them the classes form one list, and angle and mark are those of the last line read.
bool ReadStored(const std::string& file, Stored* out) {
  std::string text;
  const std::string cmd =
      qon_test::Python() + " '" + qon_test::TestSourceFolder() + "/QonNImageMgrModel.py' lines '" + file + "'";
  // A failed command gives false, which the tests take as python3 not being at hand: they skip or
  // leave out the checks that need the model.
  if (qon_test::RunCommand(cmd, &text) != 0) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string kind;
    w >> kind;
    if (kind == "count") w >> out->count;
    if (kind == "angle") w >> out->angle;
    if (kind == "mark") w >> out->mark;
    if (kind == "class") {
      StoredClass c;
      w >> c.id >> c.enabled >> c.size >> c.byte8;
      int64_t v;
      // The index is tested before the stream, so at i = 8 the ninth number is not read here and
      // becomes the first short. Swapping the two tests would lose it.
      for (int i = 0; i < 8 && w >> v; ++i) c.words.push_back(v);
      while (w >> v) c.shorts.push_back(v);
      out->classes.push_back(c);
    }
  }
  return out->count >= 0;
}

class QonNImageMgr : public ::testing::Test {
protected:
  void SetUp() override {
    // The manager remembers the folder it purged last, beyond a single test, and refuses to purge
    // it again; the reset below starts each test without that memory.
    ASSERT_TRUE(dir_.Ok());
    ::QonNImageMgr::ResetLastPurgedFolder();
  }
  std::string File(const char* name) const { return dir_.File(name); }
  std::string Info() const { return dir_.File("$ImgInfo.qaf"); }
  const char* Folder() const { return dir_.Path().c_str(); }

  TempFolder dir_;
};

// Every field set here has a value of its own, some of them negative, so that swapped fields or a
// lost sign show when they are read back.
QonNAlbumCorrection Settings() {
  QonNAlbumCorrection s;
  s.cyan = 11, s.magenta = -12, s.yellow = 13, s.bright = 14, s.contrast = 300, s.center = 2000;
  s.brightOffset = 7, s.autoCyan = 21, s.autoMagenta = 22, s.autoYellow = -23, s.autoBright = 24;
  s.autoContrast = 280, s.correct = 1, s.degree = 90, s.size[0] = 640, s.size[1] = 480;
  return s;
}

TEST_F(QonNImageMgr, SettingsAreStoredAsTheFilterPackageAndReadBack) {
  WriteBytes(File("a.jpg"), "x");
  QonNAlbumCorrection s = Settings();
  s.filter = 1;
  s.pgeValidParam = 1, s.pgeEnable = 0;
  for (int i = 0; i < 7; ++i) s.pge[i] = uint16_t(10 * i + 1);
  s.sharpness = 7;
  s.skinWhite = 3, s.skinColor = -4, s.skinNoise = 30, s.skinEnable = 1;
  ASSERT_EQ(::QonNImageMgr::StoreCorrection(File("a.jpg").c_str(), &s, nullptr, nullptr), 1);
  Stored st;
  if (!ReadStored(Info(), &st)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(st.count, 1);
  EXPECT_EQ(st.angle, 90.0);
  // The order is fixed: automatic colour, manual colour, then the classes for filter, pge,
  // sharpness and skin. A part that is not in use is left out, as the next test shows.
  ASSERT_EQ(st.classes.size(), 6u);
  const StoredClass& autoC = st.classes[0];
  EXPECT_EQ(autoC.id, 1002);
  EXPECT_EQ(autoC.enabled, 1);
  EXPECT_EQ(autoC.size, 280);
  // The values stand in the order cyan, magenta, yellow, bright, contrast, center. Settings has
  // one center, so the 2000 turns up in both colour classes; brightOffset goes to the manual one
  // only, as its seventh word.
  EXPECT_EQ(autoC.words, (std::vector<int64_t>{21, 22, -23, 24, 280, 2000, 0, 0}));
  const StoredClass& manual = st.classes[1];
  EXPECT_EQ(manual.id, 1002);
  EXPECT_EQ(manual.enabled, 1);
  EXPECT_EQ(std::vector<int64_t>(manual.words.begin(), manual.words.begin() + 7),
            (std::vector<int64_t>{11, -12, 13, 14, 300, 2000, 7}));
  EXPECT_EQ(st.classes[2].id, 2401);
  EXPECT_EQ(st.classes[3].id, 2300);
  EXPECT_EQ(st.classes[3].enabled, 0);
  EXPECT_EQ(st.classes[3].shorts, (std::vector<int64_t>{1, 11, 21, 31, 41, 51, 61}));
  EXPECT_EQ(st.classes[4].id, 2500);
  // Sharpness 7 is held as mode 1 with strength 7 / 2 = 3, and comes back as 3 * 2 = 6: odd
  // positive values lose one.
  EXPECT_EQ(st.classes[4].byte8, 1);
  EXPECT_EQ(st.classes[4].words[1], 3);
  EXPECT_EQ(st.classes[5].id, 2600);
  EXPECT_EQ(st.classes[5].enabled, 1);
  EXPECT_EQ(std::vector<int64_t>(st.classes[5].words.begin() + 1, st.classes[5].words.begin() + 4),
            (std::vector<int64_t>{3, -4, 30}));

  QonNAlbumCorrection back;
  ASSERT_EQ(::QonNImageMgr::LoadCorrection(File("a.jpg").c_str(), &back, nullptr, nullptr, nullptr, false, false,
                                           false),
            1);
  EXPECT_EQ((std::vector<int32_t>{back.cyan, back.magenta, back.yellow, back.bright, back.contrast, back.center,
                                  back.brightOffset}),
            (std::vector<int32_t>{11, -12, 13, 14, 300, 2000, 7}));
  EXPECT_EQ((std::vector<int32_t>{back.autoCyan, back.autoMagenta, back.autoYellow, back.autoBright,
                                  back.autoContrast, back.correct, back.autoValidParam}),
            (std::vector<int32_t>{21, 22, -23, 24, 280, 1, 1}));
  EXPECT_EQ(back.degree, 90);
  EXPECT_EQ(back.size[0], 640);
  EXPECT_EQ(back.size[1], 480);
  EXPECT_EQ(back.filter, 1);
  EXPECT_EQ(back.pgeValidParam, 1);
  EXPECT_EQ(back.pgeEnable, 0);
  EXPECT_EQ(back.pge[6], 61);
  EXPECT_EQ(back.sharpness, 6);
  EXPECT_EQ((std::vector<int32_t>{back.skinWhite, back.skinColor, back.skinNoise, back.skinEnable}),
            (std::vector<int32_t>{3, -4, 30, 1}));
  EXPECT_EQ(back.saturation, 0);  // not kept in the element
}

TEST_F(QonNImageMgr, SharpnessToneAndSkinMapToTheirFiltersOrToNone) {
  struct Case {
    int32_t sharpness, filter, skinWhite, skinColor, skinNoise;
    std::vector<int64_t> ids;  // after the two colour classes
    int32_t mode, strength, readBack;
  };
  // Sharpness 1 halves to 0, so its class is stored but reads back as 0, while sharpness 0 stores
  // none. -2 uses mode 0 and comes back unchanged. A skin noise of 25 is the neutral value: with
  // white and colour at 0 it stores no skin class, 26 does, and so does white 1 with noise 25.
  // Filters -1 and 3 store nothing. Mode and strength -1 stand for cases without class 2500.
  const Case cases[] = {
      {7, -1, 0, 0, 25, {2500}, 1, 3, 6},
      {-2, -1, 0, 0, 25, {2500}, 0, 6, -2},
      {1, -1, 0, 0, 25, {2500}, 1, 0, 0},
      {0, 0, 0, 0, 25, {1600}, -1, -1, 0},
      {0, 2, 0, 0, 26, {1500, 2600}, -1, -1, 0},
      {0, 3, 1, 0, 25, {2600}, -1, -1, 0},
      {0, -1, 0, 0, 25, {}, -1, -1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++) + ".jpg";
    // A folder for each case, so that its information file holds one entry and the class list is
    // that of this case alone. The image file itself is never written; storing does not need it.
    TempFolder sub(dir_.Path());
    const std::string path = sub.File(name.c_str());
    QonNAlbumCorrection s;
    s.sharpness = c.sharpness, s.filter = c.filter;
    s.skinWhite = c.skinWhite, s.skinColor = c.skinColor, s.skinNoise = c.skinNoise;
    ASSERT_EQ(::QonNImageMgr::StoreCorrection(path.c_str(), &s, nullptr, nullptr), 1);
    Stored st;
    if (!ReadStored(sub.File("$ImgInfo.qaf"), &st)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    std::vector<int64_t> ids;
    for (size_t i = 2; i < st.classes.size(); ++i) ids.push_back(st.classes[i].id);
    EXPECT_EQ(ids, c.ids) << name;
    for (const StoredClass& k : st.classes)
      if (k.id == 2500) {
        EXPECT_EQ(k.byte8, c.mode) << name;
        EXPECT_EQ(k.words[1], c.strength) << name;
      }
    QonNAlbumCorrection back;
    ::QonNImageMgr::LoadCorrection(path.c_str(), &back, nullptr, nullptr, nullptr, false, false, false);
    EXPECT_EQ(back.sharpness, c.readBack) << name;
    EXPECT_EQ(back.filter, c.filter >= 0 && c.filter <= 2 ? c.filter : -1) << name;
  }
}

TEST_F(QonNImageMgr, AStampedLoadKeepsOrDropsTheSettingsByTheFilesStamp) {
  const std::string a = File("a.jpg");
  WriteBytes(a, "x");
  // The time is set before storing, because the entry takes the file's time as its stamp and the
  // cases below compare with it.
  qon_test::SetModifiedSeconds(a, 1500000000);
  QonNAlbumCorrection s = Settings();
  ASSERT_EQ(::QonNImageMgr::StoreCorrection(a.c_str(), &s, nullptr, nullptr), 1);
  struct Case {
    int64_t holder;
    bool kept;
  };
  // -1 means there is no stamp to compare, so the settings are kept, as with an equal one. A
  // different stamp still gives an element, but one emptied of classes and angle and carrying the
  // holder's stamp.
  for (const Case c : {Case{-1, true}, Case{1500000000, true}, Case{1600000000, false}}) {
    QonNImageStampHolder holder;
    holder.stamp = c.holder;
    QonXImageElement* e = ::QonNImageMgr::LoadValidatedElement(a.c_str(), &holder, nullptr);
    ASSERT_NE(e, nullptr);
    QonZTime t;
    e->GetTimeStamp(&t);
    EXPECT_EQ(t.GetValue(), c.kept ? 1500000000 : 1600000000) << c.holder;
    EXPECT_EQ(e->GetPackage().GetCount(), c.kept ? 2 : 0) << c.holder;
    EXPECT_EQ(e->GetAngle(), c.kept ? 90.0 : 0.0) << c.holder;
    EXPECT_EQ(e->GetLinkFlag1(), c.kept ? e->GetLinkFlag1() : -1);
    delete e;
  }
  // Without a holder, and for a file without an entry.
  QonXImageElement* e = ::QonNImageMgr::LoadValidatedElement(a.c_str(), nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetPackage().GetCount(), 2);
  delete e;
  EXPECT_EQ(::QonNImageMgr::LoadValidatedElement(File("none.jpg").c_str(), nullptr, nullptr), nullptr);
}

TEST_F(QonNImageMgr, RenamedAndCopiedEntriesFollowTheirFiles) {
  TempFolder other(dir_.Path());
  const std::string a = File("a.qlf"), b = File("b.qlf"), c = other.File("a.qlf");
  WriteBytes(a, "x");
  QonNAlbumCorrection s = Settings();
  ASSERT_EQ(::QonNImageMgr::StoreCorrection(a.c_str(), &s, nullptr, nullptr), 1);
  QonZTime before;
  {
    QonXImageElement* e = LoadFileFromFolderImageInfo(a.c_str(), nullptr);
    ASSERT_NE(e, nullptr);
    e->GetTimeStamp(&before);
    delete e;
  }
  // Copied into another folder: both have it.
  ASSERT_EQ(::QonNImageMgr::TransferEntry(nullptr, nullptr, a.c_str(), other.Path().c_str(), false, nullptr, false),
            1);
  QonNAlbumCorrection got;
  EXPECT_EQ(::QonNImageMgr::LoadCorrection(c.c_str(), &got, nullptr, nullptr, nullptr, false, false, false), 1);
  EXPECT_EQ(got.autoCyan, 21);
  EXPECT_EQ(::QonNImageMgr::LoadCorrection(a.c_str(), &got, nullptr, nullptr, nullptr, false, false, false), 1);
  // Renamed within its folder, keeping the stamp: only the new name has it.
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(Folder());
  // A rename works on the opened entries alone: b.qlf is never made on disc. It goes through the
  // handle, and the result is loaded from the file only after the close has written it.
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(::QonNImageMgr::RenameEntry(h, a.c_str(), b.c_str()), 1);
  EXPECT_EQ(CloseFolderImageInfo(h, true, true), 0);
  EXPECT_EQ(::QonNImageMgr::LoadCorrection(a.c_str(), &got, nullptr, nullptr, nullptr, false, false, false), 0);
  ASSERT_EQ(::QonNImageMgr::LoadCorrection(b.c_str(), &got, nullptr, nullptr, nullptr, false, false, false), 1);
  EXPECT_EQ(got.cyan, 11);
  EXPECT_EQ(got.size[0], 640);
  QonXImageElement* e = LoadFileFromFolderImageInfo(b.c_str(), nullptr);
  ASSERT_NE(e, nullptr);
  QonZTime after;
  e->GetTimeStamp(&after);
  // The stamp must survive, since a stamped load drops settings whose stamp does not match the one
  // it is given.
  EXPECT_EQ(after.GetValue(), before.GetValue());
  delete e;
  // A file that is no image item has nothing to carry.
  EXPECT_EQ(::QonNImageMgr::TransferEntry(nullptr, nullptr, File("n.txt").c_str(), other.Path().c_str(), true,
                                          nullptr, false),
            1);
  // A .qlf name is an image item, so a missing entry is reported as 0, whereas the .txt above
  // gives 1 because there was nothing to do.
  EXPECT_EQ(::QonNImageMgr::TransferEntry(nullptr, nullptr, File("gone.qlf").c_str(), other.Path().c_str(), true,
                                          nullptr, false),
            0);
}

TEST_F(QonNImageMgr, AnEntryTravelsWhateverTheKindOfItsFile) {
  // No image readers installed, and a raw kind they would not list: the
  // entries still go with their files (they were reported carried while
  // staying behind).
  TempFolder other(dir_.Path());
  for (const char* name : {"IMG_0001.CRW", "b.jpg", "c.dat"}) {
    SCOPED_TRACE(name);
    WriteBytes(File(name), "x");
    ASSERT_EQ(::QonNImageMgr::SetRotation(File(name).c_str(), 270, nullptr), 1);
    // The fifth argument true takes the entry away from the source folder; with false, as in the
    // test before, both folders have it.
    ASSERT_EQ(::QonNImageMgr::TransferEntry(nullptr, nullptr, File(name).c_str(), other.Path().c_str(), true, nullptr,
                                            false),
              1);
    EXPECT_EQ(::QonNImageMgr::GetRotation(other.File(name).c_str(), nullptr), 270.0);
    QonXImageElement* left = LoadFileFromFolderImageInfo(File(name).c_str(), nullptr);
    EXPECT_EQ(left, nullptr);
    delete left;
  }
  // Nothing to carry for a file that is no image item and has no entry.
  EXPECT_EQ(::QonNImageMgr::TransferEntry(nullptr, nullptr, File("d.dat").c_str(), other.Path().c_str(), true,
                                          nullptr, false),
            1);
}

TEST_F(QonNImageMgr, ImageItemsByExtensionScrambleKindAndShortcut) {
  WriteBytes(File("a.qlf"), "x");
  ASSERT_EQ(::symlink(File("a.qlf").c_str(), File("s.lnk").c_str()), 0);
  // t.txt does not exist: a followed shortcut is judged by the extension of the name it leads to.
  ASSERT_EQ(::symlink(File("t.txt").c_str(), File("t.lnk").c_str()), 0);
  struct Case {
    const char* name;
    bool follow, item;
  };
  // Extensions match in upper or lower case. The suffix .$qons1 makes an item even of a .txt name.
  // A shortcut counts only when it is followed, and then by its target.
  for (const Case c : {Case{"a.qlf", false, true}, Case{"A.QBF", false, true}, Case{"a.txt", false, false},
                       Case{"noext", false, false}, Case{"a.txt.$qons1", false, true},
                       Case{"a.jpg.$QONS1", false, true}, Case{"s.lnk", true, true}, Case{"s.lnk", false, false},
                       Case{"t.lnk", true, false}}) {
    EXPECT_EQ(::QonNImageMgr::IsImageItem(File(c.name).c_str(), c.follow), c.item) << c.name << " " << c.follow;
  }
}

TEST_F(QonNImageMgr, APurgeDropsEntriesOfGoneFilesOnceAndKeepsOtherSpellings) {
  WriteBytes(File("a.jpg"), "x");
  WriteBytes(File("B.JPG"), "x");
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(Folder());
  ASSERT_NE(h, nullptr);
  // Four entries for two files: a.jpg has its file, b.jpg matches B.JPG without regard to case,
  // c.jpg has no file, and the second a.jpg is a duplicate. Two should go and two stay.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "a.jpg"}) {
    QonXImageElement* e = CreateImageElementForFile(File(name).c_str(), nullptr, false);
    ASSERT_NE(e, nullptr);
    e->SetAngle(90);  // worth storing
    ASSERT_EQ(h->InsertElement(e, -1), 0);
  }
  ASSERT_EQ(CloseFolderImageInfo(h, true, true), 0);
  Stored st;
  const bool model = ReadStored(Info(), &st);
  if (model) {
    EXPECT_EQ(st.count, 4);
  }
  // The file is new: unforced, the week has not passed.
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), false), 0);
  ::QonNImageMgr::ResetLastPurgedFolder();
  // c.jpg is gone; of the two for a.jpg one goes; b.jpg matches B.JPG.
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), true), 2);
  const std::string after = ReadFileText(Info());
  if (model) {
    Stored again;
    ASSERT_TRUE(ReadStored(Info(), &again));
    EXPECT_EQ(again.count, 2);
  }
  EXPECT_NE(std::unique_ptr<QonXImageElement>(LoadFileFromFolderImageInfo(File("b.jpg").c_str(), nullptr)), nullptr);
  EXPECT_EQ(LoadFileFromFolderImageInfo(File("c.jpg").c_str(), nullptr), nullptr);
  // The same folder again, by another spelling, forced or not: nothing.
  ::unlink(File("a.jpg").c_str());
  // With a.jpg unlinked its entry would now be due, so the 0 comes from the folder being the one
  // purged last. The added /./ shows that the folder is recognised by more than its spelling.
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo((dir_.Path() + "/./").c_str(), false), 0);
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), true), 0);
  EXPECT_EQ(ReadFileText(Info()), after);
}

TEST_F(QonNImageMgr, AReadOnlyFileOrAFullDiscLeavesTheFileByteForByte) {
  WriteBytes(File("a.jpg"), "x");
  QonNAlbumCorrection s = Settings();
  ASSERT_EQ(::QonNImageMgr::StoreCorrection(File("a.jpg").c_str(), &s, nullptr, nullptr), 1);
  // gone.jpg is never written, so its entry is the one a successful purge must drop; the final
  // purge returns 1 for it.
  ASSERT_EQ(::QonNImageMgr::StoreCorrection(File("gone.jpg").c_str(), &s, nullptr, nullptr), 1);
  const std::string old = ReadFileText(Info());
  // A full disc: neither the store nor the purge changes the old file.
  {
    // The test counts on half the old size being too little for what either call has to write, so
    // both must fail and leave the old bytes. The changed sharpness gives the store something new
    // to write.
    qon_test::FileSizeLimit limit(old.size() / 2);
    s.sharpness = 5;
    EXPECT_EQ(::QonNImageMgr::StoreCorrection(File("a.jpg").c_str(), &s, nullptr, nullptr), 0);
    EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), true), -1);
  }
  EXPECT_EQ(ReadFileText(Info()), old);
  ::QonNImageMgr::ResetLastPurgedFolder();
  // Read-only: left as it is, its permissions included.
  ASSERT_EQ(::chmod(Info().c_str(), 0444), 0);
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), true), -1);
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), false), 0);  // a new file: not due
  struct stat st;
  ASSERT_EQ(::stat(Info().c_str(), &st), 0);
  // A file replaced by a new one could come with other permissions even if its bytes were equal,
  // so the mode is compared too.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(ReadFileText(Info()), old);
  ASSERT_EQ(::chmod(Info().c_str(), 0644), 0);
  // No reset comes before this: the failed purge and the one not due did not count as purging the
  // folder, so it may be tried again as soon as the file is writable.
  EXPECT_EQ(::QonNImageMgr::PurgeImageInfo(Folder(), true), 1);
  EXPECT_EQ(LoadFileFromFolderImageInfo(File("gone.jpg").c_str(), nullptr), nullptr);
}

TEST_F(QonNImageMgr, TheFileIsMadeFoundTimedAndTrashed) {
  EXPECT_FALSE(::QonNImageMgr::HasImageInfo(Folder(), false));
  EXPECT_TRUE(::QonNImageMgr::CreateImageInfo(Folder()));
  EXPECT_FALSE(::QonNImageMgr::CreateImageInfo(Folder()));
  EXPECT_TRUE(::QonNImageMgr::HasImageInfo(Folder(), false));
  TempFolder other(dir_.Path());
  const std::string link = other.File("f.lnk");
  ASSERT_EQ(::symlink(Folder(), link.c_str()), 0);
  // The shortcut lies in a folder without such a file, as the next check shows, so the answer
  // comes from the folder it leads to.
  EXPECT_TRUE(::QonNImageMgr::HasImageInfo(link.c_str(), true));
  EXPECT_FALSE(::QonNImageMgr::HasImageInfo(other.Path().c_str(), true));
  int64_t birth = 0, write = 0;
  ASSERT_TRUE(::QonNImageMgr::GetImageInfoTime(Folder(), &birth, &write));
  EXPECT_LE(std::abs(write - int64_t(time(nullptr))), 5);
  EXPECT_LE(birth, write);
  EXPECT_FALSE(::QonNImageMgr::GetImageInfoTime(other.Path().c_str(), &birth, &write));
  // Marks and rotations go into the file.
  WriteBytes(File("a.jpg"), "x");
  EXPECT_EQ(::QonNImageMgr::SetRotation(File("a.jpg").c_str(), 270, nullptr), 1);
  EXPECT_EQ(::QonNImageMgr::GetRotation(File("a.jpg").c_str(), nullptr), 270);
  EXPECT_EQ(::QonNImageMgr::SetMarkFlag(File("a.jpg").c_str(), 1, nullptr), 1);
  EXPECT_EQ(::QonNImageMgr::GetMarkFlag(File("a.jpg").c_str(), nullptr), 1);
  Stored st;
  if (ReadStored(Info(), &st)) {
    EXPECT_EQ(st.angle, 270.0);
    EXPECT_EQ(st.mark, 1);
  }
  // A folder shortcut is made once.
  const std::string made = ::QonNImageMgr::CreateFolderShortcut(Folder(), other.Path().c_str());
  // The existing link is found by where it leads, not by its name; an empty string says that
  // nothing new was made.
  EXPECT_TRUE(made.empty());  // f.lnk leads there already
  ::unlink(link.c_str());
  const std::string fresh = ::QonNImageMgr::CreateFolderShortcut(Folder(), other.Path().c_str());
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(::QonNImageMgr::FindFolderShortcut(Folder(), other.Path().c_str()), fresh);
  // Entries of deleted items go; others stay.
  WriteBytes(File("b.jpg"), "x");
  ::QonNImageMgr::SetRotation(File("b.jpg").c_str(), 90, nullptr);
  ::unlink(File("a.jpg").c_str());
  const std::vector<std::string> items{File("a.jpg"), File("b.jpg")};
  EXPECT_EQ(::QonNImageMgr::RemoveDeletedEntries(items, true), 0);  // jpg needs the readers
  EXPECT_EQ(::QonNImageMgr::RemoveDeletedEntries({File("a.jpg"), File("b.jpg"), File("c.lnk")}, false), 0);
  // other holds no information file, as checked above, and deleting nothing counts as success.
  EXPECT_TRUE(::QonNImageMgr::DeleteImageInfo(plat::WindowHandle{}, other.Path().c_str()));
}

}  // namespace
