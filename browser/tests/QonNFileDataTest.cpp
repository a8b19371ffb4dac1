// The browser's file record: clearing and copying (the thumbnail as a
// copy-on-write clone), its time, its Exif with the ".THM" companion, the
// rotation from the orientation, and the lookup key beside the on-disk
// name.
#include "browser/QonNFileData.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "browser/QonNFileProbe.h"
#include "browser/tests/FileProbeTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Exiftool;
using qon_test::Sh;

// The fixture shares its name with the record under test, and inside this namespace the plain name
// means the fixture. The record must therefore be written ::QonNFileData.
class QonNFileData : public TccbTest {
protected:
  void SetUp() override {
    if (!qon_test::HaveProbeTools())
      QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg, tiffinfo or identify",
                            "libimage-exiftool-perl libjpeg-turbo-progs libtiff-tools imagemagick");
    TccbTest::SetUp();
    Start(4096);
  }
  // These paths go unquoted into shell commands below, so names with spaces or shell characters
  // would break them.
  std::string File(const std::string& name) const { return dir + "/" + name; }
};

// Serves both a new record and a cleared one, so Clear must bring back the constructed state.
// Unset is -1 for the index, the time and the flags, but 0 for the size.
void ExpectCleared(const ::QonNFileData& r) {
  EXPECT_EQ(r.listIndex, -1);
  EXPECT_TRUE(r.name.empty() && r.path.empty() && r.sourcePath.empty() && r.kindText.empty());
  EXPECT_EQ(r.fileTime, -1);
  EXPECT_EQ(r.imageRect, QonZRect(0, 0, -1, -1));
  EXPECT_EQ(r.isImage, -1);
  EXPECT_EQ(r.hasThumbnail, -1);
  EXPECT_EQ(r.hasExif, -1);
  EXPECT_EQ(r.listValue3, -1);
  EXPECT_EQ(r.fileSize, 0u);
  EXPECT_EQ(r.thumbnail, nullptr);
  EXPECT_EQ(r.exif, nullptr);
  EXPECT_EQ(r.groupInfo, nullptr);
}

TEST_F(QonNFileData, ClearAndCopyFrom) {
  ::QonNFileData fresh;
  ExpectCleared(fresh);

  const std::string path = File("IMG_0002.JPG");
  ASSERT_TRUE(qon_test::MakeJpeg(path, 64, 48, "-sample 2x2", true));
  ::QonNFileData a;
  a.path = path;
  a.sourcePath = ::QonNFileData::LookupKey(path);
  a.name = "IMG_0002.JPG";
  // This value and the time below both have low 32 bits of zero, so a copy through a 32-bit field
  // would arrive as 0 and fail the checks.
  a.fileSize = uint64_t{5} << 32;  // past 4 GiB
  a.fileTime = int64_t{1} << 33;
  a.listData[5] = 7;
  a.state = kQonNStateRunning;
  ASSERT_EQ(a.ReadExif(nullptr, 0), 1);
  a.SetGroupInfo(new QonNFileGroupInfo{"g", 3, 1}, true);
  QonZTccb* image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(image, nullptr);
  const uint32_t pixel = 0x11223344;
  for (int32_t x = 0; x < 200; x += 20) ASSERT_EQ(image->SetPixel(x, x / 2, &pixel), 0);
  a.SetThumbnail(image);
  // Counted after the thumbnail is set and just before the copy, so an equal count afterwards
  // means the clone took no new handle.
  const int32_t handles = sec->GetVirtualMemory()->GetUsedHandles();

  ::QonNFileData b(a);
  EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), handles) << "the copy shares every block";
  EXPECT_EQ(b.path, path) << "the on-disk name, capitals kept";
  EXPECT_EQ(b.sourcePath, ::QonNFileData::LookupKey(path));
  EXPECT_NE(b.sourcePath, b.path);
  EXPECT_EQ(b.fileSize, uint64_t{5} << 32);
  EXPECT_EQ(b.fileTime, int64_t{1} << 33);
  EXPECT_EQ(b.listData[5], 7);
  EXPECT_EQ(b.state, kQonNStateNone) << "the request state stays behind";
  ASSERT_NE(b.thumbnail, nullptr);
  EXPECT_NE(b.thumbnail, a.thumbnail);
  EXPECT_EQ(b.thumbnail->GetSection(), sec);
  ASSERT_NE(b.exif, nullptr);
  // The Exif and group objects are duplicated, not shared, so clearing one record leaves the
  // other's alone; the tag count and group number show that the contents came along.
  EXPECT_NE(b.exif, a.exif);
  EXPECT_TRUE(b.ownsExif);
  EXPECT_EQ(b.exif->GetIfdTagCount(0), a.exif->GetIfdTagCount(0));
  ASSERT_NE(b.groupInfo, nullptr);
  EXPECT_NE(b.groupInfo, a.groupInfo);
  EXPECT_EQ(b.groupInfo->group, 3);

  ::QonNFileData c;
  c.CopyFrom(a, false);
  EXPECT_EQ(c.thumbnail, nullptr);
  c.Clear();
  ExpectCleared(c);
  b.Clear();
  ExpectCleared(b);
  EXPECT_NE(a.thumbnail, nullptr) << "the original keeps its own";
}

// Names differing only in case stay two files with two on-disk names.
TEST_F(QonNFileData, NamesDifferingInCaseStayApart) {
  // This needs a case-sensitive file system: otherwise the second write would replace the first
  // and both probes would report a width of 40.
  const std::string upper = File("Photo.JPG"), lower = File("photo.jpg");
  ASSERT_TRUE(qon_test::MakeJpeg(upper, 30, 20, "", false));
  ASSERT_TRUE(qon_test::MakeJpeg(lower, 40, 10, "", false));
  ::QonNFileData a, b;
  a.path = upper;
  b.path = lower;
  EXPECT_EQ(ProbeImageFile(a.path, nullptr, nullptr, nullptr).x, 30);
  EXPECT_EQ(ProbeImageFile(b.path, nullptr, nullptr, nullptr).x, 40);
  // LookupKey folds case, so the key cannot tell these two files apart; only path can.
  EXPECT_EQ(::QonNFileData::LookupKey(a.path), ::QonNFileData::LookupKey(b.path));
}

TEST_F(QonNFileData, RotationFromTheOrientationUnlessMirrored) {
  struct Case {
    int orientation, angle;
  };
  // Values 3, 6 and 8 are pure turns. 2, 5 and 7 are mirrored and give 0, even 5 and 7, which also
  // include a quarter turn.
  const Case cases[] = {{1, 0}, {3, 180}, {6, 90}, {8, 270}, {2, 0}, {5, 0}, {7, 0}};
  // One exiftool run tags every copy (an -execute per file), one reads them.
  const std::string base = File("base.jpg"), args = File("args.txt");
  ASSERT_TRUE(qon_test::MakeJpeg(base, 16, 16, "", true));
  std::string argText, list;
  for (const Case& c : cases) {
    const std::string path = File("o" + std::to_string(c.orientation) + ".jpg");
    ASSERT_TRUE(Sh("cp " + base + " " + path));
    // An exiftool argument file holds one argument per line, and the # makes it take the raw
    // number instead of a description such as "Rotate 90 CW".
    argText += "-q\n-overwrite_original\n-Orientation#=" + std::to_string(c.orientation) + "\n" + path + "\n-execute\n";
    list += " " + path;
  }
  ASSERT_TRUE(qon_test::WriteFile(args, argText));
  ASSERT_TRUE(Sh("exiftool -@ " + args));
  // Reads the tags back before the record does, so a tagging failure is not mistaken for a wrong
  // angle. The output follows the order of cases.
  ASSERT_EQ(qon_test::Trimmed(qon_test::OutputAnyStatus("exiftool -T -Orientation#" + list + " | tr '\\n' ' '")),
            "1 3 6 8 2 5 7");
  for (const Case& c : cases) {
    ::QonNFileData r;
    r.path = File("o" + std::to_string(c.orientation) + ".jpg");
    ASSERT_EQ(r.ReadExif(nullptr, 0), 1);
    EXPECT_EQ(r.angle, c.angle) << c.orientation;
  }
}

// IMG_0001.CRW beside IMG_0001.THM takes its Exif from the ".THM".
TEST_F(QonNFileData, CompanionThmGivesTheExif) {
  const std::string raw = File("IMG_0001.CRW"), thm = File("IMG_0001.THM");
  // Plain text holds no Exif, so the model can come only from the companion.
  ASSERT_TRUE(qon_test::WriteFile(raw, "not a raw file at all"));
  ASSERT_TRUE(qon_test::MakeJpeg(thm, 16, 12, "", true));
  ASSERT_TRUE(Sh("exiftool -q -overwrite_original -Model=FromThm " + thm));
  ::QonNFileData r;
  r.path = raw;
  ASSERT_EQ(r.ReadExif(nullptr, -1), 1);
  QonZStringEx2 model;
  ASSERT_EQ(r.exif->GetModelText(&model, 0), 0);
  EXPECT_STREQ(model.GetString(), "FromThm");
  // Without the companion the raw file alone has none.
  ASSERT_TRUE(Sh("rm " + thm));
  ::QonNFileData alone;
  alone.path = raw;
  EXPECT_EQ(alone.ReadExif(nullptr, 0), 0);
  EXPECT_EQ(alone.exif, nullptr);
  EXPECT_EQ(alone.GetExifDateText(), "");
}

TEST_F(QonNFileData, TimesOfFilesAndFolders) {
  // A folder whose creation lies after its last change takes the change.
  const std::string folder = File("old");
  // The touch command sets the modification time but not the creation time, so the folder was
  // created now yet last changed in 2001.
  ASSERT_TRUE(Sh("mkdir " + folder + " && touch -d '2001-02-03 04:05:06 UTC' " + folder));
  ::QonNFileData f;
  f.path = folder;
  ASSERT_TRUE(f.ReadFileTime());
  EXPECT_EQ(f.fileTime, 981173106);
  EXPECT_NE(f.flags & kQonNFileFolder, 0u);

  const std::string plain = File("p.jpg"), dated = File("d.jpg");
  ASSERT_TRUE(qon_test::MakeJpeg(plain, 8, 8, "", false));
  // With no zone given, touch takes local time, and the expected text is local too, so the result
  // does not depend on the machine's zone.
  ASSERT_TRUE(Sh("touch -d '2010-06-07 08:09:10' " + plain));
  ::QonNFileData p;
  p.path = plain;
  // ReadFileTime was not called first: GetTimeText fetches what it needs from path alone.
  EXPECT_EQ(p.GetTimeText(), "2010/06/07 08:09:10");
  ASSERT_TRUE(qon_test::MakeJpeg(dated, 8, 8, "", true));
  ::QonNFileData d;
  d.path = dated;
  // The file was written just now, so the 2021 date can come only from its Exif. Only the first 19
  // characters, down to the second, are compared.
  EXPECT_EQ(d.GetTimeText().substr(0, 19), "2021/03/04 05:06:07") << "the Exif date wins";

  ::QonNFileData missing;
  missing.path = File("none");
  EXPECT_FALSE(missing.ReadFileTime());
  EXPECT_EQ(missing.GetTimeText(), "");
}

}  // namespace
