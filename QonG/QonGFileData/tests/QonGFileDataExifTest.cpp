// Exif of a record's main file: the orientation written in place into JPEG
// and TIFF files (checked with exiftool and cmp), refused while a reader
// has the file open, turned in the parameters of a raw frame with its
// trimming, and the colour space of the main file.
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "platform/File.h"

namespace {

// Each test prepares its files in the fixture's folder with external tools or raw bytes, opens
// them in a record and lets the record act on them. The result is then checked from outside:
// exiftool reads the tag back, cmp lists the changed bytes, or the whole file is compared with a
// copy read earlier. JPEG and TIFF files take a new orientation in place, whereas a raw frame
// keeps its bytes and carries the turn in its parameters. The remaining tests cover the turning of
// rectangles, the colour space with its embedded profile, and the values returned for a missing
// file.
class QonGFileDataExif : public qontest::FileDataTest {
protected:
  // A small image tagged by exiftool with the arguments.
  void MakeTagged(const std::string& name, const std::vector<std::string>& tags) {
    // A failed ASSERT here leaves only this helper, so the calling test still goes on to its next
    // line.
    ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x16", "xc:red", Path(name)}));
    // With -n, exiftool takes tag values as plain numbers, and -overwrite_original stops it
    // leaving a backup copy beside the image.
    std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original", "-n"};
    args.insert(args.end(), tags.begin(), tags.end());
    args.push_back(Path(name));
    ASSERT_TRUE(qontest::RunTool(args));
  }
  std::string Orientation(const std::string& name) {
    // -s3 prints the bare value without the tag name; the line end is stripped below so that tests
    // can compare with "6".
    std::string s = Tool({"exiftool", "-n", "-s3", "-Orientation", Path(name)});
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  // The offsets "cmp -l" reports for the bytes that differ (it exits with
  // 1 when there are any).
  std::vector<long> Differences(const std::string& a, const std::string& b) {
    qontest::RunTool({"cmp", "-l", Path(a), Path(b)}, Path("cmp.txt"));
    const std::vector<uint8_t> text = qontest::ReadAll(Path("cmp.txt"));
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<long> at;
    // cmp prints the two byte values in octal. Reading them as decimal does no harm, because only
    // the offset is kept.
    long offset = 0, x = 0, y = 0;
    while (in >> offset >> x >> y) at.push_back(offset);
    return at;
  }
};

TEST_F(QonGFileDataExif, OrientationIsWrittenIntoTheFileItself) {
  // One JPEG and one TIFF, tagged 6 by one exiftool run.
  ASSERT_TRUE(qontest::RunTool(
      {"convert", "-size", "24x16", "xc:red", "-write", Path("before.jpg"), Path("before.tif")}));
  ASSERT_TRUE(qontest::RunTool(
      {"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", Path("before.jpg"), Path("before.tif")}));
  const char* const exts[] = {".jpg", ".tif"};
  for (const char* ext : exts) {
    SCOPED_TRACE(ext);
    const std::string before = std::string("before") + ext, name = std::string("a") + ext;
    // The tagged file stays untouched as the reference for cmp; only the copy is opened and
    // written.
    std::filesystem::copy_file(Path(before), Path(name));
    QonGFileData record;
    Open(record, {name});
    EXPECT_EQ(record.DirectWriteOrientationMain(1), 0);  // nothing to do
    EXPECT_TRUE(Differences(before, name).empty());
    // The step is combined with the stored value instead of replacing it: a quarter turn (6) on
    // top of a quarter turn (6) is a half turn, stored as 3.
    ASSERT_EQ(record.DirectWriteOrientationMain(6), 0);
    const std::vector<long> changed = Differences(before, name);
    ASSERT_FALSE(changed.empty());
    // A SHORT has two bytes, so a larger count would mean that something besides the orientation
    // was rewritten.
    EXPECT_LE(changed.size(), 2u);
    EXPECT_LE(changed.back() - changed.front(), 1);  // within the one SHORT value
    int64_t t = 0;
    // After the write, the record must report the time and size the file now has on disk, not
    // those from when it was opened.
    EXPECT_EQ(record.GetMainFileTime(t, false), GetFileModifiedTime(Spec(name)));
    EXPECT_EQ(record.GetMainFileSize(false), int64_t(std::filesystem::file_size(Path(name))));
    EXPECT_EQ(record.GetMainTiffExif(false, true)->GetOrientation(0), 3);
  }
  // 6 followed by 6, as exiftool reads the two files.
  EXPECT_EQ(Tool({"exiftool", "-q", "-n", "-s3", "-Orientation", "-T", Path("a.jpg"), Path("a.tif")}), "3\n3\n");
}

TEST_F(QonGFileDataExif, ReaderOfTheFileMakesTheWriteFail) {
  MakeTagged("a.jpg", {"-Orientation=6"});
  const std::vector<uint8_t> bytes = qontest::ReadAll(Path("a.jpg"));
  QonGFileData record;
  Open(record, {"a.jpg"});
  plat::File reader;
  // DenyWrite lets others read but not open the file for writing, so the reader has to stay open
  // across both attempts below.
  ASSERT_TRUE(reader.Open(Path("a.jpg").c_str(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                          plat::FileShare::DenyWrite));
  EXPECT_EQ(record.DirectWriteOrientationMain(6), QON_FD_ERR_ORIENTATION_WRITE);
  EXPECT_EQ(record.SetUserOrientation(8, true), QON_FD_ERR_ORIENTATION_WRITE);
  reader.Close();
  // A refused write must leave no partial change: the file equals the bytes read before the
  // attempts.
  EXPECT_EQ(qontest::ReadAll(Path("a.jpg")), bytes);
  EXPECT_EQ(Orientation("a.jpg"), "6");
}

TEST_F(QonGFileDataExif, RawFrameTurnsInItsParameters) {
  MakeNef("n.nef", 1000, 800);
  const std::vector<uint8_t> bytes = qontest::ReadAll(Path("n.nef"));
  struct Case {
    int32_t step;
    QonZRect trim;
  };
  // Step 6 takes a point (x, y) of the 1000 x 800 image to (800 - y, x). The trim (100, 50, 400,
  // 250) so gets left 800 - 250 = 550, top 100, right 800 - 50 = 750 and bottom 400.
  const Case cases[] = {
      {6, QonZRect(550, 100, 750, 400)},
      {2, QonZRect(600, 50, 900, 250)},  // mirrored about the image rectangle
      {5, QonZRect(50, 100, 250, 400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Parameters saved by the previous case would add their turn and trim to this one, and the
    // Exists check below would pass without a new save.
    std::filesystem::remove(Path("n.mvd"));
    QonGFileData record;
    Open(record, {"n.nef"});
    ASSERT_EQ(record.ResetOutputRect(QonZRect(100, 50, 400, 250)), 0);
    ASSERT_EQ(record.AddUserOrientation(c.step, true, true), 0);  // kind 212: parameters only
    EXPECT_EQ(record.GetUserOrientation(), c.step);
    QonZRect trim;
    record.GetOutputRect(&trim);
    EXPECT_EQ(trim, c.trim);
    EXPECT_TRUE(Exists("n.mvd"));
  }
  EXPECT_EQ(qontest::ReadAll(Path("n.nef")), bytes);
}

TEST_F(QonGFileDataExif, RotateRectMapsEveryStep) {
  const QonZRect image(0, 0, 1000, 800), r(100, 50, 400, 250);
  // Entry k belongs to step k + 1. Steps 5 to 8 exchange the axes, so the 300 x 200 rectangle
  // becomes 200 x 300. Step 9 is outside 1 to 8 and gives a default rectangle.
  const QonZRect expected[9] = {
      QonZRect(100, 50, 400, 250),  QonZRect(600, 50, 900, 250),  QonZRect(600, 550, 900, 750),
      QonZRect(100, 550, 400, 750), QonZRect(50, 100, 250, 400),  QonZRect(550, 100, 750, 400),
      QonZRect(550, 600, 750, 900), QonZRect(50, 600, 250, 900),  QonZRect(),
  };
  for (int32_t step = 1; step <= 9; ++step) EXPECT_EQ(QonGFileData::RotateRect(r, image, step), expected[step - 1]) << step;
  EXPECT_EQ(QonGFileData::RotateRect(QonZRect(), image, 6), QonZRect());
}

TEST_F(QonGFileDataExif, ColourSpaceOfTheMainFile) {
  struct Case {
    std::vector<std::string> tags;
    int32_t space;
  };
  // Exif uses 65535 for uncalibrated and 1 for sRGB. An uncalibrated file gives 1 when the maker
  // is Nikon, in capitals or not, and -1 for the other maker; the sRGB tag gives 0 even with the
  // Nikon maker.
  const Case cases[] = {
      {{"-Make=NIKON CORPORATION", "-ColorSpace=65535"}, 1},
      {{"-Make=nikon", "-ColorSpace=65535"}, 1},
      {{"-Make=Acme Optical", "-ColorSpace=65535"}, -1},
      {{"-Make=NIKON CORPORATION", "-ColorSpace=1"}, 0},
  };
  // An embedded profile: its bytes, and the space stays unknown.
  std::vector<uint8_t> profile(132, 0);
  const uint8_t head[] = {0, 0, 0, 132, 'n', 'o', 'n', 'e', 2, 0x10, 0, 0, 'm', 'n', 't', 'r',
                          'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '};
  std::copy(std::begin(head), std::end(head), profile.begin());
  std::copy_n("acsp", 4, profile.begin() + 36);
  // The temporary stream closes at the end of this statement, so the profile is complete on disk
  // before exiftool reads it.
  std::ofstream(Path("p.icc"), std::ios::binary).write(reinterpret_cast<const char*>(profile.data()), 132);
  // One image, tagged into one copy per case by a single exiftool run.
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x16", "xc:red", Path("base.jpg")}));
  std::vector<std::string> args = {"exiftool"};
  auto add = [&](const std::string& name, const std::vector<std::string>& tags) {
    std::filesystem::copy_file(Path("base.jpg"), Path(name));
    // -execute separates the commands of one exiftool run; args holds just the program name before
    // the first, which needs no separator.
    if (args.size() > 1) args.push_back("-execute");
    args.insert(args.end(), tags.begin(), tags.end());
    args.push_back(Path(name));
  };
  for (size_t k = 0; k < std::size(cases); ++k) add("c" + std::to_string(k) + ".jpg", cases[k].tags);
  add("i.jpg", {"-ICC_Profile<=" + Path("p.icc"), "-Make=NIKON CORPORATION", "-ColorSpace=65535"});
  // Options after -common_args apply to every command of the run, so they have to come last.
  for (const char* a : {"-common_args", "-q", "-overwrite_original", "-n"}) args.push_back(a);
  ASSERT_TRUE(qontest::RunTool(args));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].tags[0]);
    QonGFileData record;
    Open(record, {"c" + std::to_string(k) + ".jpg"});
    QonZBuffer<uint8_t> icc;
    EXPECT_EQ(record.GetColorSpace(nullptr, &icc), cases[k].space);
    EXPECT_EQ(icc.GetCount(), 0);
  }
  QonGFileData record;
  Open(record, {"i.jpg"});
  QonZBuffer<uint8_t> icc;
  // Maker and tag are those of the first case, which gave 1; the embedded profile alone turns the
  // answer into -1.
  EXPECT_EQ(record.GetColorSpace(nullptr, &icc), -1);
  // The comparison below reads 132 bytes from the buffer, so a wrong count has to end the test
  // here.
  ASSERT_EQ(icc.GetCount(), 132);
  EXPECT_TRUE(std::equal(profile.begin(), profile.end(), icc.GetData()));
  EXPECT_EQ(record.GetRawAppendix(false), nullptr);  // not a raw file
}

TEST_F(QonGFileDataExif, FileTimeAndSizeOfAMissingFile) {
  QonGFileData record;
  Open(record, {"gone.jpg"});
  int64_t t = 0;
  EXPECT_EQ(record.GetMainFileTime(t, false), -1);
  // The time argument is overwritten with -1 on failure, not left at its earlier 0.
  EXPECT_EQ(t, -1);
  EXPECT_EQ(record.GetMainFileSize(false), -1);
  EXPECT_EQ(record.GetMainTiffExif(false, false), nullptr);
}

}  // namespace
