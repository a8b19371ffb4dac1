// The batch rename engine over real folders: names from the fields, the
// order and the number, sets moved whole through temporary names, suffixes
// on collisions, refusal of names that are no plain file names, and the
// user's own files left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteRename.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using brelfiles::MakeJpeg;
using brelfiles::Snapshot;
using brelfiles::WriteText;

// Packed options: sort key, collision mode, digits, field type.
uint32_t Options(int32_t sortKey, int32_t digits, int32_t field, bool descending = false, int32_t collision = 0) {
  // Sort key sits in bits 0-1, collision mode in 2-3, digits less one in 4-7, field in 8-10 and
  // the descending flag in bit 11. Options(3, 4, 6) gives 3 | 0x30 | 0x600 = 0x633, and collision
  // mode 1 adds 4, giving 0x637. Digits must be 1 to 16: a 0 would become -1 and set every bit
  // from 4 up. Nothing is masked, so a value too large spills into the next field.
  return uint32_t(sortKey) | uint32_t(collision) << 2 | uint32_t(digits - 1) << 4 | uint32_t(field) << 8 |
         (descending ? 1u << 11 : 0u);
}

// Stands in for the user: the answers are scripted before Execute and handed out in order, one for
// each question.
class Engine : public BrelmonteRenameBase {
public:
  using BrelmonteRenameBase::BrelmonteRenameBase;
  std::vector<std::string> answers;
  int32_t asked = 0;
  QonZStringEx2 AskNewBaseName(const QonYPathSpecA&, const QonZStringEx2&, const QonZStringEx2&,
                               uint8_t* aborted) override {
    // Running out of answers counts as the user cancelling, so an empty list aborts at the first
    // question. The aborted question is not added to asked.
    if (size_t(asked) >= answers.size()) {
      *aborted = 1;
      return QonZStringEx2();
    }
    return QonZStringEx2(answers[size_t(asked++)].c_str());
  }
};

// A folder of frames and the items of a run.
struct Frames {
  // The start number is shared by all engines, so each test sets it back to 1 here before it
  // builds one.
  Frames() {
    dir = t.File("d");
    fs::create_directory(dir);
    BrelmonteRenameStartNumber = 1;
  }
  // The index is taken before the item is appended, so it equals the item's position, counting
  // from 0. ASSERT_EQ needs a void function and leaves only Add, not the calling test.
  void Add(const std::string& name) {
    BrelmonteRenameItem item;
    item.fileIndex = items.GetCount();
    ASSERT_EQ(item.path.SetPath((dir + "/" + name).c_str()), 0);
    items.AddTail(item);
  }
  BrelmonteRenameItem* Item(int32_t i) { return items.GetValueAt(i); }

  qon_test::TempFolder t;
  std::string dir;
  BrelmonteRenameItemList items;
};

#define NEED_TOOLS()                                                                                        \
  if (!brelfiles::HaveTool("cjpeg") || !brelfiles::HaveTool("exiftool") || !brelfiles::HaveTool("python3")) \
  QON_SKIP_WITHOUT_TOOL("cjpeg, exiftool or python3", "libjpeg-turbo-progs libimage-exiftool-perl python3")

// Each target name is held by the other frame at the start, so renaming one after the other
// directly would hit an existing file. The swap works only if both sets leave their old names
// first.
TEST(BrelmonteRenameBase, TwoFramesExchangingNamesBothArrive) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  auto& items = f.items;
  auto Item = [&](int32_t i) { return f.Item(i); };
  auto Add = [&](const std::string& n) { f.Add(n); };
  ASSERT_TRUE(MakeJpeg(dir + "/A0002.jpg", 2));
  ASSERT_TRUE(MakeJpeg(dir + "/A0001.jpg", 1));
  WriteText(dir + "/A0002.txt", "note of two");
  const auto before = Snapshot(dir);
  // Sort key 3 keeps the order of adding, so A0002 gets number 1 and becomes A0001, while A0001
  // gets number 2 and becomes A0002.
  Add("A0002.jpg");
  Add("A0001.jpg");
  Engine e(&items, Options(3, 4, 6), "A");
  e.ApplyOptions();
  EXPECT_EQ(e.Execute(), 0);
  const auto after = Snapshot(dir);
  EXPECT_EQ(after.at("A0001.jpg"), before.at("A0002.jpg"));
  EXPECT_EQ(after.at("A0002.jpg"), before.at("A0001.jpg"));
  // The note shares its base name with the first frame and has to travel with it, although it was
  // never added as an item.
  EXPECT_EQ(after.at("A0001.txt"), before.at("A0002.txt"));
  // An equal count shows that no temporary name stayed behind and no file was lost.
  EXPECT_EQ(after.size(), before.size());
  // State 2 marks an item whose rename went through; the runs that fail in the later tests leave
  // it at 0.
  EXPECT_EQ(Item(0)->state, 2);
  EXPECT_STREQ(Item(0)->newName.GetString(), "A0001");
}

TEST(BrelmonteRenameBase, CollisionsTakeTheNextSuffixOrStopWithEveryItemBack) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  auto& items = f.items;
  auto Item = [&](int32_t i) { return f.Item(i); };
  auto Add = [&](const std::string& n) { f.Add(n); };
  ASSERT_TRUE(MakeJpeg(dir + "/X.jpg", 1));
  WriteText(dir + "/X.txt", "x");
  WriteText(dir + "/A0001.jpg", "other");
  // The capital extension is deliberate: _1 has to count as taken although A0001_1.jpg itself does
  // not exist, which makes _2 the first free suffix.
  WriteText(dir + "/A0001_1.JPG", "other 1");
  Add("X.jpg");
  {
    Engine e(&items, Options(3, 4, 6), "A");
    e.ApplyOptions();
    EXPECT_EQ(e.Execute(), 0);
    EXPECT_STREQ(Item(0)->newName.GetString(), "A0001_2");
    EXPECT_TRUE(fs::exists(dir + "/A0001_2.jpg"));
    EXPECT_TRUE(fs::exists(dir + "/A0001_2.txt"));
  }
  // _1 to _100 all taken: -2, the set back at its old name.
  fs::rename(dir + "/A0001_2.jpg", dir + "/X.jpg");
  // The same item is used again, so both files of the set must be back at the name it was added
  // under.
  fs::rename(dir + "/A0001_2.txt", dir + "/X.txt");
  // These are .txt files, so the suffix has to be refused for the whole set even where the .jpg
  // name would be free. Together with _1 from above, all hundred suffixes are now taken.
  for (int n = 2; n <= 100; ++n) WriteText(dir + "/A0001_" + std::to_string(n) + ".txt", "taken");
  const auto before = Snapshot(dir);
  Engine e(&items, Options(3, 4, 6), "A");
  e.ApplyOptions();
  EXPECT_EQ(e.Execute(), -2);
  EXPECT_EQ(Snapshot(dir), before);
  EXPECT_EQ(Item(0)->state, 0);
}

TEST(BrelmonteRenameBase, AskedNamesAbortAndNamesThatAreNotPlain) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  auto& items = f.items;
  auto Item = [&](int32_t i) { return f.Item(i); };
  auto Add = [&](const std::string& n) { f.Add(n); };
  ASSERT_TRUE(MakeJpeg(dir + "/X.jpg", 1));
  WriteText(dir + "/B0001.jpg", "taken");
  Add("X.jpg");
  const auto before = Snapshot(dir);
  {
    // Collision mode 1 asks for a new name instead of adding a suffix. B0001 is taken, so the
    // first question comes at once.
    Engine e(&items, Options(3, 4, 6, false, 1), "B");
    e.ApplyOptions();
    e.answers = {"B0001", "Mine"};  // collides again, then free
    EXPECT_EQ(e.Execute(), 0);
    EXPECT_EQ(e.asked, 2);
    EXPECT_TRUE(fs::exists(dir + "/Mine.jpg"));
    // Puts the folder back as it was when the snapshot was taken, since the cases below compare
    // against it.
    fs::rename(dir + "/Mine.jpg", dir + "/X.jpg");
  }
  // Statuses: 1 for an abort, -1 for a refused name. The last three rows have no answers, so a
  // question would end in 1; getting -1 shows that the built name was refused without asking. In
  // the last row 260 letters, four digits and .jpg make 268 characters.
  struct Case {
    std::string areaA;
    std::vector<std::string> answers;
    int16_t status;
  } cases[] = {
      {"B", {}, 1},                       // the user aborts
      {"B", {".."}, -1},                  // an answer that is no plain name
      {"B", {"a/b"}, -1},
      {"sub/", {}, -1},                   // area A with a folder separator
      {"..\x01", {}, -1},                 // a control character
      {std::string(260, 'n'), {}, -1},  // too long with its extension
  };
  for (const Case& c : cases) {
    Engine e(&items, Options(3, 4, 6, false, 1), c.areaA.c_str());
    e.ApplyOptions();
    e.answers = c.answers;
    EXPECT_EQ(e.Execute(), c.status) << c.areaA;
    EXPECT_EQ(Snapshot(dir), before) << c.areaA;
    EXPECT_EQ(Item(0)->state, 0);
  }
}

TEST(BrelmonteRenameBase, TemporaryNamesNeverTakeOrDeleteTheUsersFiles) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  auto& items = f.items;
  auto Add = [&](const std::string& n) { f.Add(n); };
  ASSERT_TRUE(MakeJpeg(dir + "/a.jpg", 1));
  ASSERT_TRUE(MakeJpeg(dir + "/b.jpg", 2));
  // These occupy the temporary names the run would reach for first, in three variants: the exact
  // name, another letter case with another extension, and no extension at all.
  WriteText(dir + "/$QONtmp00000.jpg", "mine");
  WriteText(dir + "/$qontmp00001.txt", "mine too");
  WriteText(dir + "/$QONtmp00003", "and this");
  Add("a.jpg");
  Add("b.jpg");
  const auto before = Snapshot(dir);
  // Without area A and with field 0 the names start with IMG, followed here by two digits.
  Engine e(&items, Options(3, 2, 0), "");
  e.ApplyOptions();
  EXPECT_EQ(e.Execute(), 0);
  const auto after = Snapshot(dir);
  EXPECT_EQ(after.at("$QONtmp00000.jpg"), before.at("$QONtmp00000.jpg"));
  EXPECT_EQ(after.at("$qontmp00001.txt"), before.at("$qontmp00001.txt"));
  EXPECT_EQ(after.at("$QONtmp00003"), before.at("$QONtmp00003"));
  EXPECT_EQ(after.at("IMG01.jpg"), before.at("a.jpg"));
  EXPECT_EQ(after.at("IMG02.jpg"), before.at("b.jpg"));
  EXPECT_EQ(after.size(), before.size());
}

TEST(BrelmonteRenameBase, NumbersDatesAndTheFileTime) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  auto& items = f.items;
  auto Item = [&](int32_t i) { return f.Item(i); };
  auto Add = [&](const std::string& n) { f.Add(n); };
  ASSERT_TRUE(MakeJpeg(dir + "/p.jpg", 1, "-DateTimeOriginal='2004:12:24 17:15:59'"));
  // The # makes exiftool write the value raw, without its date conversion, so malformed dates can
  // be stored. Zeros, blanks and dots in place of digits must each count as no date.
  ASSERT_TRUE(MakeJpeg(dir + "/q.jpg", 2, "'-DateTimeOriginal#=0000:00:00 00:00:00'"));
  ASSERT_TRUE(MakeJpeg(dir + "/r.jpg", 3, "'-DateTimeOriginal#=    :  :     :  :  '"));
  ASSERT_TRUE(MakeJpeg(dir + "/s.jpg", 4, "'-DateTimeOriginal#=2004/../.. 12:00:00'"));
  ASSERT_TRUE(MakeJpeg(dir + "/u.jpg", 5, "'-DateTimeOriginal#=20../../.. 12:00:00'"));
  // The frames without a usable date take the earlier of the file's birth and write
  // times. Each write time is set well before the birth, so the write time is the
  // one taken (a birth and a write in different seconds made the oracle flaky).
  for (const char* n : {"q.jpg", "r.jpg", "s.jpg", "u.jpg"}) {
    // The echo runs only if python3 succeeded, so a failed utime shows up as missing output.
    ASSERT_EQ(brelfiles::Run(QON_TEST_PYTHON
                             " -c 'import os,sys; os.utime(sys.argv[1], (1262347199, 1262347199))' " +
                             brelfiles::Quote(dir + "/" + n) + " && echo ok"),
              "ok\n");
  }
  for (const char* n : {"p.jpg", "q.jpg", "r.jpg", "s.jpg", "u.jpg"}) Add(n);
  Engine e(&items, Options(3, 6, 3), "");
  e.ApplyOptions();
  // Field 3 writes the date as two digits each for year, month, day, hour, minute and second:
  // 2004:12:24 17:15:59 becomes 041224171559, then a dash and the six-digit number.
  EXPECT_STREQ(e.BuildName(0, false, false).GetString(), "041224171559-000001.jpg");
  // The others take the file's time, formatted by python3.
  for (int32_t i = 1; i < 5; ++i) {
    const std::string path = dir + "/" + Item(i)->GetFileName().GetString();
    const std::string expected =
        brelfiles::Run(QON_TEST_PYTHON
                       " -c 'import os,sys,time; s=os.stat(sys.argv[1]); "
                       "print(time.strftime(\"%Y/%m/%d %H:%M:%S\", time.localtime(int(s.st_mtime))), end=\"\")' " +
                       brelfiles::Quote(path));
    // Both sides are local time; a text in UTC would differ wherever the zone is not UTC.
    EXPECT_EQ(std::string(Item(i)->GetShootingDateText().GetString()), expected) << i;
  }
  // The second argument asks for the temporary name, which counts from 0: position 1 gives 00001,
  // while its final number is 000002.
  EXPECT_STREQ(e.BuildName(1, true, false).GetString(), "$QONtmp00001.jpg");
  EXPECT_EQ(e.Execute(), 0);
  for (int32_t i = 0; i < 5; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", i + 1);
    // Four of the frames carry the same file time, so only the number keeps their names apart. It
    // must follow the order of adding, and the earlier BuildName calls must not have used any
    // numbers up.
    EXPECT_NE(std::string(Item(i)->newName.GetString()).find(number), std::string::npos);
    EXPECT_TRUE(BrelmonteRenameBase::IsPlainBaseName(Item(i)->newName, ".jpg"));
  }
}

TEST(BrelmonteRenameBase, ShootingSettingsTexts) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  // An exposure of 0.25 or 0.008 is written as its reciprocal, 4 or 125, while 0.5 and 30 are
  // written in seconds with an s, and 61 stands without one. Field 4 uses a decimal comma, field 5
  // a point in the focal length, with 50.9 cut to 50. The closing dash belongs to the text, so a
  // frame without settings gives an empty string and no stray dash.
  struct Row {
    const char* exif;
    int32_t field;
    const char* text;
  } rows[] = {
      {"-ISO=100 -FNumber=11 -ExposureTime=0.25", 4, "100F11Tv4-"},
      {"-FNumber=4.0 -ExposureTime=0.5", 4, "F4,0Tv0,5s-"},
      {"-FNumber=2.8 -ExposureTime=30", 4, "F2,8Tv30s-"},
      {"-ExposureTime=61", 4, "Tv61-"},
      {"-ISO=200 -FocalLength=7.5", 5, "200_7.5mm-"},
      {"-FocalLength=50.9 -ExposureTime=0.008", 5, "50mmTv125-"},
      {"-Make=none", 4, ""},
  };
  int seed = 0;
  for (const Row& r : rows) {
    // The name is built before the seed goes up, so s0.jpg is made with seed 1.
    const std::string name = "s" + std::to_string(seed) + ".jpg";
    ASSERT_TRUE(MakeJpeg(dir + "/" + name, ++seed, r.exif));
    BrelmonteRenameItemList one;
    BrelmonteRenameItem item;
    item.path.SetPath((dir + "/" + name).c_str());
    one.AddTail(item);
    Engine e(&one, Options(3, 1, r.field), "");
    e.ApplyOptions();
    EXPECT_EQ(std::string(e.GetFieldText(one.GetValueAt(0), r.field).GetString()), r.text) << r.exif;
  }
}

TEST(BrelmonteRenameBase, OrderAndExtensionCase) {
  NEED_TOOLS();
  Frames f;
  auto& dir = f.dir;
  auto& items = f.items;
  auto Add = [&](const std::string& n) { f.Add(n); };
  // The first letter's character code serves as the seed, so the three pictures get different
  // ones.
  for (const char* n : {"c.JPG", "a.jpg", "b.jpg"}) ASSERT_TRUE(MakeJpeg(dir + "/" + n, n[0]));
  for (const char* n : {"c.JPG", "a.jpg", "b.jpg"}) Add(n);
  auto names = [&](uint32_t options) {
    Engine e(&items, options, "");
    e.ApplyOptions();
    std::string s;
    for (BrelmonteRenameItem* i : e.GetOrder()) s += i->GetFileName().GetString()[0];
    return s;
  };
  EXPECT_EQ(names(Options(3, 1, 6)), "cab");
  // Descending has no effect on the order of adding; it reverses only a real sort, as with key 1
  // below.
  EXPECT_EQ(names(Options(3, 1, 6, true)), "cab");
  EXPECT_EQ(names(Options(1, 1, 6)), "abc");
  EXPECT_EQ(names(Options(1, 1, 6, true)), "cba");
  // Bits 12 and 13 hold the extension case, which Options does not cover: 2 gives lower case, 1
  // upper case. Position 0 is c.JPG, so its built name shows the change to .jpg.
  Engine lower(&items, Options(3, 1, 6) | 2u << 12, "N");
  lower.ApplyOptions();
  EXPECT_STREQ(lower.BuildName(0, false, false).GetString(), "N1.jpg");
  Engine upper(&items, Options(3, 1, 6) | 1u << 12, "N");
  upper.ApplyOptions();
  EXPECT_STREQ(upper.BuildName(1, false, false).GetString(), "N2.JPG");
  EXPECT_EQ(upper.Execute(), 0);
  EXPECT_TRUE(fs::exists(dir + "/N1.JPG"));  // files keep their own extensions
  EXPECT_TRUE(fs::exists(dir + "/N2.jpg"));
}

}  // namespace
