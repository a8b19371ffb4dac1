// Exif display texts of JPEG files tagged by exiftool: the code page 932
// words read back through iconv, the number formats and the fixed widths of
// the summary columns.
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Turns a getter's CP932 bytes into UTF-8 so that they compare with the literals of this source. A
// failure comes back as a text in angle brackets, which matches no expected word and so shows up
// in the message of the failed comparison.
std::string Utf8(const QonZStringEx2& s) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  // A CP932 character of one or two bytes takes at most three in UTF-8, so four times the input is
  // enough room. The extra 4 keeps the buffer from being empty when the input is.
  std::string in(s.GetString()), out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1)) return "<bad CP932>";
  // iconv lowers ol by the bytes it writes, so the difference is the length of the result; without
  // this cut the text would keep its zero padding and match nothing.
  out.resize(out.size() - ol);
  return out;
}

// Fixture that writes tags with exiftool and reads them back through QonZTiffExif. TagAll must run
// first: it rebuilds paths and exifs so that index i in both belongs to argument list i, and
// Numbers asks about the files of the latest TagAll call.
class QonZExifDisplayTexts : public TestTempFolder {
protected:
  // Small JPEGs, one per argument list ('|' between arguments), tagged by
  // one exiftool run; then each is read into exifs.
  bool TagAll(const std::vector<std::string>& lists) {
    // The picture is stripped so that the metadata of a test file come from its own argument list,
    // and it is made once because the copies differ in nothing but their tags.
    const std::string base = dir + "/base.jpg";
    if (std::system(("convert -size 16x16 xc:gray -strip '" + base + "' 2>/dev/null").c_str()) != 0) return false;
    const std::vector<uint8_t> plain = qon_test::ReadAll(base);
    std::ofstream args(dir + "/args");
    paths.clear();
    for (size_t i = 0; i < lists.size(); ++i) {
      paths.push_back(dir + "/t" + std::to_string(i) + ".jpg");
      qon_test::WriteAll(paths.back(), plain);
      // The argument file holds one argument per line, so values with blanks, such as
      // "-Model=NIKON D70", need no shell quoting. "-execute" closes the set for one picture,
      // which lets a single exiftool process tag them all.
      args << "-overwrite_original\n";
      size_t from = 0;
      for (size_t bar; (bar = lists[i].find('|', from)) != std::string::npos; from = bar + 1)
        args << lists[i].substr(from, bar - from) << "\n";
      args << lists[i].substr(from) << "\n" << paths.back() << "\n-execute\n";
    }
    // Closing flushes the stream; exiftool would otherwise find a list that is cut short or empty.
    args.close();
    if (std::system(("exiftool -q -q -@ '" + dir + "/args' >/dev/null 2>&1").c_str()) != 0) return false;
    exifs.clear();
    for (const std::string& path : paths) {
      exifs.emplace_back(std::make_unique<QonZTiffExif>());
      QonZStorageFile file(path.c_str());
      // A file that can't be opened or parsed ends the loop with exifs shorter than paths, so
      // tests must assert the result before they index exifs.
      if (file.Open(1) != 0 || exifs.back()->ReadFrom(&file) != 0) return false;
    }
    return true;
  }
  // exiftool's numeric value of the tag, one line per file in order.
  std::vector<std::string> Numbers(const std::string& tag) {
    // "-f" makes exiftool print a placeholder for a missing tag. Without it such a file would give
    // no line and the values after it would slip to the wrong index.
    std::string command = "exiftool -s3 -n -f -EXIF:" + tag;
    for (const std::string& path : paths) command += " '" + path + "'";
    std::vector<std::string> lines;
    std::string out = qon_test::Shell(command);
    // With several files exiftool adds a "========" heading per file and a closing count of files
    // read. Both are dropped: the heading by its first eight characters, the count because "files
    // read" is found before the line's end. Finding nothing gives npos, which is greater than nl,
    // so the line stays.
    for (size_t from = 0, nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
      if (out.compare(from, 8, "========") != 0 && out.find("files read", from) > nl)
        lines.push_back(out.substr(from, nl - from));
    return lines;
  }
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<QonZTiffExif>> exifs;
};

}  // namespace

TEST_F(QonZExifDisplayTexts, WordsFollowTheTaggedValues) {
  if (!qon_test::HaveImageTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  // Both arrays are indexed by the stored program number. 0 and 9 lie outside the named programs
  // and share the word for unknown.
  const char* programs[] = {"不明", "マニュアル", "ノーマルプログラム", "絞り優先", "シャッター速度優先",
                            "被写界深度優先プログラム", "高速シャッター優先プログラム", "ポートレイトモード",
                            "風景写真モード", "不明"};
  const char* abbreviations[] = {"   ", "Manual    ", "P  ", "Av ", "Tv ", "Cre", "Act", "Por", "Lan", "   "};
  std::vector<std::string> lists;
  // The "#" after the tag name makes exiftool take the raw number instead of its printed name.
  for (int p = 0; p <= 9; ++p) lists.push_back("-EXIF:ExposureProgram#=" + std::to_string(p) + "|-ExposureCompensation=0");
  ASSERT_TRUE(TagAll(lists));
  std::vector<std::string> values = Numbers("ExposureProgram");
  ASSERT_EQ(values.size(), 10u);
  for (int p = 0; p <= 9; ++p) {
    QonZTiffExif* exif = exifs[p].get();
    // Checking the stored number first tells a tag that was written wrongly from a getter that
    // words it wrongly.
    EXPECT_EQ(values[p], std::to_string(p));
    EXPECT_EQ(Utf8(GetExposureProgramText(exif)), programs[p]) << p;
    const std::string summary = GetSummaryProgramBiasText(exif).GetString();
    // The column is ten bytes wide: three for the program and seven for the bias. A zero bias
    // leaves its seven blank, and "Manual" takes the whole column.
    EXPECT_EQ(summary, p == 1 ? std::string(abbreviations[p]) : std::string(abbreviations[p]) + "       ") << p;
  }

  struct {
    int value;
    const char* text;
  } meters[] = {{0, "不明"}, {1, "平均測光"}, {2, "中央重点平均測光"}, {3, "スポット測光"}, {4, "マルチスポット測光"},
                {5, "パターン測光"}, {6, "部分測光"}, {255, "特殊測光"}};
  lists.clear();
  for (const auto& m : meters) lists.push_back("-EXIF:MeteringMode#=" + std::to_string(m.value));
  ASSERT_TRUE(TagAll(lists));
  values = Numbers("MeteringMode");
  ASSERT_EQ(values.size(), lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(values[i], std::to_string(meters[i].value));
    EXPECT_EQ(Utf8(GetMeteringModeText(exifs[i].get())), meters[i].text) << meters[i].value;
  }

  // The wording follows the low three bits, fired and strobe return: 0x19 is binary 11001, whose
  // low bits are 001, so it reads like 1. The summary is six bytes wide; a kanji takes two in
  // CP932, so two kanji leave room for "NG", "OK" or two blanks.
  struct {
    int value;
    const char* text;
    const char* summary;
  } flashes[] = {{0, "非発光", "非発光"}, {1, "発光", "発光  "}, {5, "発光(リターンなし)", "発光NG"},
                 {7, "発光(リターンあり)", "発光OK"}, {3, "不明", "不明  "}, {0x19, "発光", "発光  "}};
  lists.clear();
  for (const auto& f : flashes) lists.push_back("-EXIF:Flash#=" + std::to_string(f.value));
  lists.push_back("-Make=X");  // nothing of the Exif IFD
  ASSERT_TRUE(TagAll(lists));
  values = Numbers("Flash");
  ASSERT_EQ(values.size(), lists.size());
  // The loop stops one short because the last file has no row in the table.
  for (size_t i = 0; i + 1 < lists.size(); ++i) {
    QonZTiffExif* exif = exifs[i].get();
    EXPECT_EQ(values[i], std::to_string(flashes[i].value));
    EXPECT_EQ(Utf8(GetFlashText(exif)), flashes[i].text) << flashes[i].value;
    EXPECT_EQ(Utf8(GetSummaryFlashText(exif)), flashes[i].summary) << flashes[i].value;
    EXPECT_EQ(GetSummaryFlashText(exif).GetLength(), 6) << flashes[i].value;
  }
  // With the tags missing, plain getters give an empty text while the summary getters keep their
  // column width in blanks, so that columns still line up.
  QonZTiffExif* none = exifs.back().get();
  EXPECT_STREQ(GetExposureProgramText(none).GetString(), "");
  EXPECT_STREQ(GetMeteringModeText(none).GetString(), "");
  EXPECT_STREQ(GetFlashText(none).GetString(), "");
  EXPECT_STREQ(GetSummaryFlashText(none).GetString(), "      ");
  EXPECT_STREQ(GetSummaryApertureShutterText(none).GetString(), "             ");
  EXPECT_STREQ(GetIsoSpeedRatingsText(none).GetString(), "");
  EXPECT_STREQ(GetSummaryProgramBiasText(none).GetString(), "          ");
  EXPECT_STREQ(GetShootingDateTimeText(none).GetString(), "");
}

// Distances and focal lengths keep three significant digits: 2.50, 12.3, 200. The camera summary
// leaves out the make when the model starts with it, in either case, and goes on: "Nikon" with
// "NIKON D1" gives "NIKON D1", but equal make and model are both shown.
TEST_F(QonZExifDisplayTexts, WorkedNumbersAndDates) {
  if (!qon_test::HaveImageTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  using Plain = QonZStringEx2 (*)(QonZTiffExif*);
  using Optioned = QonZStringEx2 (*)(QonZTiffExif*, int32_t);
  // exiftool converts APEX values: F5.657 is stored as Av 5/1, F8 as 6/1,
  // 1/128 s as Tv 7/1 and 2 s as -1/1.
  struct {
    std::string args;
    // A row sets one of the two function pointers and leaves the other null; the loop below calls
    // the one that is set.
    Plain text;
    Optioned optioned;
    // Literals with a full-width sign are split after the escape, since a hex escape takes in
    // every hex digit that follows and would swallow the "0" of "0.7EV".
    const char* expect;
  } cases[] = {
      {"-ISO=100", GetIsoSpeedRatingsText, nullptr, "ISO100 "},
      {"-SubjectDistance=2.5", GetSubjectDistanceText, nullptr, "2.50m"},
      {"-SubjectDistance=12.3", GetSubjectDistanceText, nullptr, "12.3m"},
      {"-SubjectDistance=0", GetSubjectDistanceText, nullptr, "0.00m"},
      {"-FocalLength=7.2", GetFocalLengthText, nullptr, "7.20mm"},
      {"-FocalLength=50", GetFocalLengthText, nullptr, "50.0mm"},
      {"-FocalLength=200", GetSummaryFocalLengthText, nullptr, "200 mm"},
      {"-DateTimeOriginal=2005:07:07 12:34:56|-SubSecTimeOriginal=25", GetShootingDateTimeText, nullptr,
       "2005/07/07 12:34:56.25"},
      {"-DateTimeOriginal=2005:07:07 12:34:56|-SubSecTimeOriginal=25", GetSummaryDateTimeText, nullptr,
       "2005/07/07 12:34:56.25"},
      {"-CreateDate=2006:01:02 03:04:05", GetDigitizedDateTimeText, nullptr, "2006/01/02 03:04:05"},
      {"-Make=NIKON|-Model=NIKON D70", GetSummaryCameraText, nullptr, "NIKON D70"},
      {"-Make=Canon|-Model=Canon EOS 20D", GetSummaryCameraText, nullptr, "Canon EOS 20D"},
      {"-Make=FUJIFILM|-Model=FinePix S2Pro", GetSummaryCameraText, nullptr, "FUJIFILM FinePix S2Pro"},
      {"-Make=OLYMPUS|-Model=OLYMPUS", GetSummaryCameraText, nullptr, "OLYMPUS OLYMPUS"},
      {"-Make=Nikon|-Model=NIKON D1", GetSummaryCameraText, nullptr, "NIKON D1"},
      {"-ExifVersion=0220", GetExifVersionText, nullptr, "0220"},
      {"-InteropIndex=R98", GetInteroperabilityIndexText, nullptr, "R98"},
      {"-ApertureValue=5.656854249", nullptr, GetApertureValueText, "F5.6 "},
      {"-ApertureValue=8", nullptr, GetApertureValueText, "F8.0 "},
      {"-ShutterSpeedValue=1/128", nullptr, GetShutterSpeedValueText, "1/128  "},
      {"-ShutterSpeedValue=2", nullptr, GetShutterSpeedValueText, "2.0 sec"},
      {"-ExposureProgram#=2|-ExposureCompensation=0.7", nullptr, GetSummaryProgramBiasText, "P  \x81\x7b" "0.7EV"},
      {"-ExposureProgram#=2|-ExposureCompensation=-1.3", nullptr, GetSummaryProgramBiasText, "P  \x81\x7c" "1.3EV"},
      {"-ExposureProgram#=1|-ExposureCompensation=0.7", nullptr, GetSummaryProgramBiasText, "Manual    "},
      {"-ExposureProgram#=3|-ExposureCompensation=12", nullptr, GetSummaryProgramBiasText, "Av        "},
      {"-FNumber=5.6|-ExposureTime=0.004", nullptr, GetSummaryApertureShutterText, "F5.6  1/250   "},
      {"-ExposureCompensation=0", nullptr, GetExposureBiasValueText, " 0.0EV"},
  };
  std::vector<std::string> lists;
  for (const auto& c : cases) lists.push_back(c.args);
  ASSERT_TRUE(TagAll(lists));
  for (size_t i = 0; i < lists.size(); ++i) {
    QonZTiffExif* exif = exifs[i].get();
    // Default arguments are not part of a function pointer's type, so the second argument has to
    // be passed here.
    const QonZStringEx2 got = cases[i].text ? cases[i].text(exif) : cases[i].optioned(exif, 0);
    EXPECT_STREQ(got.GetString(), cases[i].expect) << cases[i].args;
  }
  // 21 is the position of the program 2, bias +0.7 row in the table; a row added or removed above
  // it must move this index too.
  EXPECT_EQ(Utf8(GetSummaryProgramBiasText(exifs[21].get())), "P  ＋0.7EV");
}
