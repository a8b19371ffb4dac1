// The Exif information window's table: row lists per mode with empty items
// hidden, replacement rows, columns and cell texts, over files made by
// ImageMagick and tagged by exiftool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGLibrarySwitches.h"
#include "QonG/QonGTiffExifData.h"

namespace exiftab {

using Custom = QonGTiffExifData::QonGTiffExifDataCustomData;

class QonGTiffExifData : public qontest::FileDataTest {
protected:
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    language_ = GetLanguage();
    SetLanguage(1);
  }
  void TearDown() override {
    SetLanguage(language_);
    qontest::FileDataTest::TearDown();
  }
  // A small image tagged by exiftool with the arguments (values as numbers).
  void MakeTagged(const std::string& name, const std::vector<std::string>& tags) {
    ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x16", "xc:red", Path(name)}));
    if (tags.empty()) return;
    std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original", "-n"};
    args.insert(args.end(), tags.begin(), tags.end());
    args.push_back(Path(name));
    ASSERT_TRUE(qontest::RunTool(args));
  }
  static std::vector<int32_t> Rows(::QonGTiffExifData& data) {
    std::vector<int32_t> rows;
    const QonZBuffer<uint8_t>* list = data.GetRowList();
    for (int32_t i = 0; list && i < list->GetCount(); ++i) rows.push_back(*list->At(i));
    return rows;
  }
  static bool Has(const std::vector<int32_t>& rows, int32_t r) {
    for (int32_t x : rows)
      if (x == r) return true;
    return false;
  }
  static Custom Make(int32_t id, const char* first, const char* second) {
    Custom c;
    c.Set(id, first, second);
    return c;
  }
  // The window's two replacement rows.
  static void InstallWindowRows(::QonGTiffExifData& data) {
    QonZBuffer<Custom> rows(2, true);
    *rows.At(0) = Make(5, "ShutterSpeedValue", "ExposureTime");
    *rows.At(1) = Make(5, "ApertureValue", "FNumber");
    ASSERT_EQ(data.SetReplacementRows(&rows), 0);
  }
  std::string Cell(::QonGTiffExifData& data, int32_t column, int32_t row, int32_t* kind = nullptr) {
    QonZStringEx2 s;
    EXPECT_EQ(data.GetCellText(column, row, &s, kind), 0) << column << "," << row;
    return s.GetString();
  }
  // The position of table row r in the current list; -1 when not listed.
  static int32_t PositionOf(::QonGTiffExifData& data, int32_t r) {
    const std::vector<int32_t> rows = Rows(data);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == r) return int32_t(i);
    return -1;
  }
  int32_t language_ = 0;
};


TEST_F(QonGTiffExifData, AFreshObjectListsTheConfiguredRows) {
  ::QonGTiffExifData data;
  EXPECT_EQ(data.GetRowCount(), 23);
  EXPECT_EQ(data.GetColumnCount(), 2);
  EXPECT_FALSE(data.HasFileData());
  for (int32_t mode : {1, 2}) {
    EXPECT_EQ(data.SetMode(mode), mode);
    EXPECT_EQ(data.GetRowCount(), 105);
  }
  QonZStringEx2 s("kept");
  EXPECT_EQ(data.GetColumnTitle(0, &s), 0);
  EXPECT_STREQ(s.GetString(), "Tag Name");
  EXPECT_EQ(data.GetColumnTitle(1, &s), 0);
  EXPECT_STREQ(s.GetString(), "Information");
  EXPECT_EQ(data.GetColumnTitle(2, &s), -1);
  EXPECT_STREQ(s.GetString(), "Information");
  // Only three row lists exist: another mode lists nothing.
  data.SetMode(5);
  EXPECT_EQ(data.GetRowList(), nullptr);
  EXPECT_EQ(data.GetRowCount(), 0);
  EXPECT_EQ(data.GetCellText(0, 0, &s, nullptr), -1);
  // Without a record every text answers -1.
  EXPECT_EQ(data.GetInformationText("FileName", &s), -1);
}

TEST_F(QonGTiffExifData, CustomListsAreCopiedInAndOut) {
  ::QonGTiffExifData data;
  QonZBuffer<Custom> out(3, true);
  *out.At(0) = Make(1, "a", "b");
  EXPECT_EQ(data.GetSubstituteKeys(&out), 0);
  EXPECT_EQ(out.GetCount(), 0);  // the object has none
  EXPECT_EQ(data.SetReplacementRows(nullptr), -1);
  EXPECT_EQ(data.GetReplacementRows(&out), 0);
  EXPECT_EQ(out.GetCount(), 0);
  QonZBuffer<Custom> none;
  EXPECT_EQ(data.SetReplacementRows(&none), 0);
  QonZBuffer<Custom> keys(2, true);
  *keys.At(0) = Make(-1, "ShutterSpeedValue", "ExposureTime");
  *keys.At(1) = Make(-1, "ApertureValue", "FNumber");
  EXPECT_EQ(data.SetSubstituteKeys(&keys), 0);
  keys.At(0)->Set(7, "changed", "after");
  ASSERT_EQ(data.GetSubstituteKeys(&out), 0);
  ASSERT_EQ(out.GetCount(), 2);
  EXPECT_STREQ(out.At(0)->GetFirstText().GetString(), "ShutterSpeedValue");
  EXPECT_STREQ(out.At(1)->GetSecondText().GetString(), "FNumber");
  EXPECT_EQ(data.GetTextReplacements(nullptr), -1);
}

// Mode 0 of a JPEG with an exposure time but no shutter-speed value: the
// window's replacement rows put the ExposureTime row in its place; without
// them the row is hidden. Substitute keys show the substitute's value.
TEST_F(QonGTiffExifData, ReplacementRowsStandInForMissingItems) {
  MakeTagged("a.jpg", {"-ExposureTime=0.004", "-FNumber=5.6", "-Make=Maker", "-Model=Camera One", "-ISO=200",
                       "-DateTimeOriginal=2024:05:06 07:08:09"});
  QonGFileData record;
  Open(record, {"a.jpg"});
  ::QonGTiffExifData data;
  ASSERT_EQ(data.SetShowAllRows(0), 0);
  ASSERT_EQ(data.SetShowGroupHeadings(0), 0);
  ASSERT_EQ(data.SetFileData(&record), 0);
  EXPECT_TRUE(data.HasFileData());
  std::vector<int32_t> rows = Rows(data);
  EXPECT_FALSE(Has(rows, 69));
  EXPECT_FALSE(Has(rows, 63));
  EXPECT_TRUE(Has(rows, 35) && Has(rows, 36) && Has(rows, 57) && Has(rows, 67));

  InstallWindowRows(data);
  ASSERT_EQ(data.SetFileData(&record), 0);  // the next rebuild uses them
  rows = Rows(data);
  EXPECT_FALSE(Has(rows, 69));
  EXPECT_TRUE(Has(rows, 63));
  EXPECT_TRUE(Has(rows, 64));  // FNumber for ApertureValue
  const int32_t at = PositionOf(data, 63);
  EXPECT_EQ(Cell(data, 1, at), "1/250");
  EXPECT_EQ(Cell(data, 0, at), "    ExposureTime");
  // No group headings, and the sections kept have items.
  for (int32_t r : rows) EXPECT_NE(::QonGTiffExifData::GetRowDefinition(r)->RowKind, ::QonGTiffExifData::kRowGroup);

  // A substitute key gives the ShutterSpeedValue row the exposure time's text
  // in mode 0, where the ExposureTime row is not configured.
  QonZBuffer<Custom> keys(1, true);
  *keys.At(0) = Make(-1, "ShutterSpeedValue", "ExposureTime");
  ASSERT_EQ(data.SetSubstituteKeys(&keys), 0);
  ASSERT_EQ(data.SetShowAllRows(1), 0);
  const int32_t shutter = PositionOf(data, 69);
  ASSERT_GE(shutter, 0);
  EXPECT_EQ(Cell(data, 1, shutter), "1/250");
  // In mode 1 the ExposureTime row is listed on its own: no substitute.
  data.SetMode(1);
  EXPECT_EQ(Cell(data, 1, PositionOf(data, 69)), ::QonGTiffExifData::kNoValueText);
  EXPECT_EQ(Cell(data, 1, PositionOf(data, 63)), "1/250");
}

TEST_F(QonGTiffExifData, EmptySectionsAndGroupsAreDropped) {
  MakeTagged("plain.jpg", {});
  MakeTagged("tagged.jpg", {"-Make=Maker", "-ExposureTime=0.5"});
  struct Case {
    const char* file;
    uint8_t all, groups;
  };
  for (const Case& c : {Case{"plain.jpg", 0, 0}, Case{"plain.jpg", 0, 1}, Case{"tagged.jpg", 0, 1},
                        Case{"tagged.jpg", 1, 0}, Case{"tagged.jpg", 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.file << " all " << int(c.all) << " groups " << int(c.groups));
    QonGFileData record;
    Open(record, {c.file});
    ::QonGTiffExifData data;
    data.SetMode(1);
    data.SetShowAllRows(c.all);
    data.SetShowGroupHeadings(c.groups);
    data.SetFileData(&record);
    const std::vector<int32_t> rows = Rows(data);
    int32_t groups = 0, sections = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const int32_t kind = ::QonGTiffExifData::GetRowDefinition(rows[i])->RowKind;
      groups += kind == ::QonGTiffExifData::kRowGroup;
      sections += kind == ::QonGTiffExifData::kRowSection;
      if (!c.all && kind != ::QonGTiffExifData::kRowItem) {
        // Every heading shown has an item before the next heading of its
        // level or above.
        ASSERT_LT(i + 1, rows.size());
        const int32_t next = ::QonGTiffExifData::GetRowDefinition(rows[i + 1])->RowKind;
        EXPECT_TRUE(next == ::QonGTiffExifData::kRowItem || next < kind) << rows[i];
      }
    }
    if (c.all) {
      EXPECT_EQ(int32_t(rows.size()), c.groups ? 105 : 93);
      EXPECT_EQ(groups, c.groups ? 12 : 0);
      EXPECT_EQ(sections, 3);
      // Both flags set: the configured list itself.
      EXPECT_EQ(data.GetRowCount(), int32_t(rows.size()));
    } else {
      // A file without Exif data loses the whole Exif section.
      EXPECT_EQ(Has(rows, 40), std::string(c.file) == "tagged.jpg");
      if (std::string(c.file) == "tagged.jpg") {
        EXPECT_EQ(groups > 0, c.groups != 0);
      }
      EXPECT_TRUE(Has(rows, 1) && Has(rows, 2));
    }
  }
}

// The type column reads the stored type of ImageWidth (tiffdump names it),
// headings show their label at position 0, row 54 shows its ID, and text
// replacements change only the cells of their column.
TEST_F(QonGTiffExifData, ColumnsAndReplacements) {
  MakeTagged("a.tif", {"-Make=Maker Co"});
  const std::string dump = Tool({"tiffdump", Path("a.tif")});
  const size_t at = dump.find("ImageWidth (256) ");
  ASSERT_NE(at, std::string::npos) << dump;
  const std::string stored = dump.substr(at + 17, dump.find(' ', at + 17) - at - 17);  // "SHORT" or "LONG"
  QonGFileData record;
  Open(record, {"a.tif"});
  ::QonGTiffExifData data;
  data.SetMode(1);
  QonZBuffer<int32_t> columns(4, true);
  const int32_t ids[4] = {0, 2, 3, 5};
  for (int32_t i = 0; i < 4; ++i) *columns.At(i) = ids[i];
  ASSERT_EQ(data.SetColumns(&columns), 0);
  data.SetFileData(&record);
  EXPECT_EQ(Cell(data, 2, 7), stored);
  EXPECT_EQ(Cell(data, 2, 9), "SHORT");            // BitsPerSample: fixed text
  EXPECT_EQ(Cell(data, 2, 49), "SHORT or LONG");   // no PixelXDimension in a plain TIFF
  EXPECT_EQ(Cell(data, 1, 54), "40964");
  EXPECT_EQ(Cell(data, 3, 54), "");
  EXPECT_EQ(Cell(data, 3, 7), "24");
  int32_t kind = -1;
  EXPECT_EQ(Cell(data, 0, 5, &kind), "Tag information");
  EXPECT_EQ(kind, ::QonGTiffExifData::kRowSection);

  QonZBuffer<int32_t> keyInfo(2, true);
  *keyInfo.At(0) = 1;
  *keyInfo.At(1) = 5;
  ASSERT_EQ(data.SetColumns(&keyInfo), 0);
  EXPECT_EQ(Cell(data, 0, 5), "Tag information");  // a heading at position 0
  EXPECT_EQ(Cell(data, 0, 35), "Make");
  EXPECT_EQ(Cell(data, 1, 35), "Maker Co");

  QonZBuffer<Custom> replace(1, true);
  *replace.At(0) = Make(0, "    Make", "    Maker");
  ASSERT_EQ(data.SetTextReplacements(&replace), 0);
  EXPECT_EQ(Cell(data, 0, 35), "Make");  // column id 1: untouched
  ASSERT_EQ(data.SetColumns(&columns), 0);
  EXPECT_EQ(Cell(data, 0, 35), "    Maker");
  EXPECT_EQ(Cell(data, 3, 35), "Maker Co");
  EXPECT_EQ(data.GetCellText(4, 0, nullptr, nullptr), -1);
  EXPECT_EQ(data.GetCellText(0, 105, nullptr, nullptr), -1);
}

// A private copy is shown without images and never writes; an outside
// record takes precedence and is left alone when the object goes.
TEST_F(QonGTiffExifData, PrivateCopyAndOutsideRecord) {
  MakeTagged("a.jpg", {"-Make=First"});
  MakeTagged("b.jpg", {"-Make=Second"});
  QonGFileData a, b;
  Open(a, {"a.jpg"});
  Open(b, {"b.jpg"});
  {
    ::QonGTiffExifData data;
    ASSERT_EQ(data.SetFileDataCopy(&a), 0);
    ASSERT_NE(data.GetFileData(), nullptr);
    EXPECT_NE(data.GetFileData(), &a);
    EXPECT_EQ(data.GetFileData()->NoWrite, 1);
    QonZStringEx2 s;
    ASSERT_EQ(data.GetInformationText("Make", &s), 0);
    EXPECT_STREQ(s.GetString(), "First");
    ASSERT_EQ(data.SetFileData(&b), 0);
    ASSERT_EQ(data.SetFileDataCopy(&a), 0);
    EXPECT_EQ(data.GetFileData(), &b);
    ASSERT_EQ(data.GetInformationText("Make", &s), 0);
    EXPECT_STREQ(s.GetString(), "Second");
    EXPECT_EQ(data.SetFileDataCopy(nullptr), 0);
    EXPECT_EQ(data.SetFileData(nullptr), 0);
    EXPECT_FALSE(data.HasFileData());
  }
  QonZStringEx2 make;
  ASSERT_NE(b.GetMainTiffExif(false, false), nullptr);
  EXPECT_EQ(b.GetMainTiffExif(false, false)->GetMakeText(&make, 0), 0);
  EXPECT_STREQ(make.GetString(), "Second");
}

}  // namespace exiftab
