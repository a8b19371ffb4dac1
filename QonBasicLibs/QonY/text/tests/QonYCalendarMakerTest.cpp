// Tests of QonYCalendarMaker: the calendar page maker.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "QonBasicLibs/QonY/text/tests/QonYCalendarMakerTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_maker_test;
using DM = QonYCalendarMakerDataManager;

namespace {

// The fixture has the same name as the class under test, so inside these tests the plain name
// means the fixture. Makers are therefore written ::QonYCalendarMaker, and dropping the leading
// colons would create a test object instead.
class QonYCalendarMaker : public ::testing::Test {
protected:
  void SetUp() override {
    // DecodeLayout and WriteEmfFixture both run python3 scripts. The check sits in SetUp, so it
    // applies to every test of the fixture, including those that compare getters alone.
    if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  }
};

// Gives the four numbers separated by single spaces, the same form in which the python model
// prints a rectangle, so expected and decoded values compare as plain strings.
std::string Rect(int l, int t, int r, int b) { return std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " + std::to_string(b); }

// A fresh maker decoded by the python model: April 2000 on (0, 0, 500, 500),
// the built-in presets 0 (page) and 2 (day cell), the five colours and the
// definition file's default face.
TEST_F(QonYCalendarMaker, FreshLayoutDecodedByTheModel) {
  ::QonYCalendarMaker m;
  // Both start at 0, which is neither expected value, so the checks below also show that the
  // getter wrote them.
  int32_t y = 0, mo = 0;
  m.GetYearMonth(&y, &mo);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(mo, 4);
  EXPECT_EQ(m.PageRect(), QonZRect(0, 0, 500, 500));
  // The model prints its fields after all its size assertions have passed. A block of the wrong
  // size therefore gives no field lines, and the check for an empty map stops the test before
  // dozens of misleading mismatches.
  auto f = DecodeLayout(Layout(m));
  ASSERT_FALSE(f.empty());
  // The model prints face names and paths as hex of their bytes up to the first zero, so the
  // expected face has to be put in the same form.
  const std::string face = Hex(DM::GetDefaultFont());
  const std::map<std::string, std::string> want = {
      {"m_title.colour", "127 127 127 255"},   {"m_title.nAlign", "2"},
      {"m_title.nLabelType", "0"},             {"m_title.rcArea", Rect(0, 0, 100, 6)},
      {"m_title.font.height", "320"},          {"m_title.font.width", "0"},
      {"m_title.font.weight", "400"},          {"m_title.font.charSet", "1"},
      {"m_title.font.faceName", face},         {"m_title.rcInner", Rect(0, 0, 100, 100)},
      {"m_title.bOpacity", "255"},             {"m_title.dAngle", "0.0"},
      {"m_title.picture1.nAlign", "-1"},       {"m_title.picture2.rcArea", Rect(0, 0, 100, 100)},
      {"m_week.colour", "0 0 0 255"},          {"m_week.nAlign", "2"},
      {"m_week.nLabelType", "0"},              {"m_week.rcArea", Rect(0, 13, 100, 20)},
      {"m_week.font.faceName", face},          {"m_defaultDay.rcArea", Rect(0, 20, 100, 100)},
      {"m_defaultDay.nDayAreaType", "2"},      {"m_defaultDay.nYear", "-1"},
      {"m_defaultDay.nMonth", "-1"},           {"m_defaultDay.nReserved", "-1"},
      {"m_defaultDay.nDay", "-1"},             {"m_defaultDay.number.rcArea", Rect(0, 25, 100, 75)},
      {"m_defaultDay.holiday.rcArea", Rect(0, 0, 100, 25)},
      {"m_defaultDay.schedule.rcArea", Rect(0, 75, 100, 100)},
      {"m_defaultDay.number.dAngle", "0.0"},   {"m_defaultDay.number.nAlign", "2"},
      {"m_defaultDay.holiday.nAlign", "2"},    {"m_defaultDay.schedule.nAlign", "2"},
      {"m_defaultDay.number.nLabelType", "-1"}, {"m_defaultDay.schedule.colour", "0 0 0 255"},
      {"m_defaultDay.holiday.font.faceName", face},
      {"m_defaultDay.number.picture2.szPath", ""}, {"m_defaultDay.number.picture2.nFileSize", "0"},
      {"m_crWeekday", "0 0 0 255"},            {"m_crSaturday", "255 0 0 255"},
      {"m_crSunday", "0 0 255 255"},           {"m_crHoliday", "0 0 255 255"},
      {"m_crSchedule", "0 0 255 255"},         {"m_wAllAreaType", "0"},
      {"m_wLayoutMode", "0"},                  {"m_bFrame", "0"},
      {"m_bGrid", "0"},                        {"m_pagePicture.szPath", ""},
      {"m_pagePicture.bOpacity", "255"},       {"m_pagePicture.dAngle", "0.0"},
  };
  // Indexing the map gives an empty string for a name the model did not print, so a misspelt field
  // shows up as a mismatch wherever the wanted value is not empty.
  for (const auto& [k, v] : want) EXPECT_EQ(f[k], v) << k;
}

// The "_DEF" presets of the definition file are read by every Reset; a
// value outside 0..count-1, negative ones included, keeps the built-in
// type.
TEST_F(QonYCalendarMaker, DefinitionFileDefaultTypes) {
  // The values are kept as text because they are pasted into the definition file and compared with
  // formatted results. The last two rows lie just outside the ranges 0..3 and 0..5, on either
  // side, and so expect the built-in types 0 and 2.
  struct Case {
    const char* all;
    const char* day;
    const char* wantAll;
    const char* wantTitle;
    const char* wantDays;
    const char* wantType;
    const char* wantNumber;
    const char* wantAngle;
  } cases[] = {
      {"2", "4", "2", "0 37 100 62", "0 5 100 100", "4", "0 0 100 50", "-45.0"},
      {"3", "5", "3", "0 0 100 100", "0 5 100 100", "5", "0 0 100 50", "45.0"},
      {"-1", "-1", "0", "0 0 100 6", "0 20 100 100", "2", "0 25 100 75", "0.0"},
      {"4", "6", "0", "0 0 100 6", "0 20 100 100", "2", "0 25 100 75", "0.0"},
  };
  for (const Case& c : cases) {
    // The file must be in place before the maker is constructed, since construction reads the
    // "_DEF" keys. It is not loaded, so the tables stay as they are. Being declared first, it
    // outlives the maker, and its destructor restores the defaults before the next case.
    DefinitionFile file(std::string("[AREA_ALL_AREA_TYPE]\nAREA_ALL_AREA_TYPE_DEF=") + c.all +
                        "\n[AREA_DAY_AREA_TYPE]\nAREA_DAY_AREA_TYPE_DEF=" + c.day + "\n");
    ::QonYCalendarMaker m;
    // Each rectangle becomes text before the next getter is handed the same r.
    auto rect = [](const QonZRect& r) { return Rect(r.left, r.top, r.right, r.bottom); };
    QonZRect r;
    EXPECT_EQ(rect(*m.GetTitleRect(&r)), c.wantTitle) << c.all;
    EXPECT_EQ(rect(*m.GetDayAreaRect(&r)), c.wantDays) << c.all;
    EXPECT_EQ(std::to_string(m.GetAllAreaType()), c.wantAll) << c.all;
    EXPECT_EQ(std::to_string(m.GetDayAreaType()), c.wantType) << c.day;
    EXPECT_EQ(rect(*m.GetNumberRect(&r)), c.wantNumber) << c.day;
    // The wanted angle is written as the model would print it, so its last two characters are
    // dropped to match the whole number: "-45.0" becomes "-45" and "0.0" becomes "0".
    EXPECT_EQ(std::to_string(int(m.GetNumberAngle())), std::string(c.wantAngle, strlen(c.wantAngle) - 2)) << c.day;
  }
}

// Tables and face from a loaded definition file.
TEST_F(QonYCalendarMaker, LoadedTablesAndFace) {
  // The true argument makes the helper call Load at once; setting the path alone would leave the
  // tables unchanged. The file gives one type with a title rectangle and no week keys, which is
  // why the week rectangle is expected to be all zeros.
  DefinitionFile file(
      "[AREA_ALL_AREA_TYPE]\nAREA_ALL_AREA_TYPE_NUM=1\nAREA_ALL_AREA_TYPE_000_YEAR_LEFT=1\n"
      "AREA_ALL_AREA_TYPE_000_YEAR_TOP=2\nAREA_ALL_AREA_TYPE_000_YEAR_RIGHT=3\nAREA_ALL_AREA_TYPE_000_YEAR_BOTTOM=4\n"
      "[DEFINE]\nDEFAULT_FONT=Noto Sans CJK JP Regular with a long name\n",
      true);
  ::QonYCalendarMaker m;
  auto f = DecodeLayout(Layout(m));
  EXPECT_EQ(f["m_title.rcArea"], "1 2 3 4");
  EXPECT_EQ(f["m_week.rcArea"], "0 0 0 0");
  // The face is cut to 31 bytes and its zero.
  EXPECT_EQ(f["m_week.font.faceName"], Hex(std::string("Noto Sans CJK JP Regular with a long name").substr(0, 31)));
}

// The definition file's tables are read by the first construction in the
// process only; later makers take the tables as they are (the "_DEF" keys
// are read by every Reset).
TEST_F(QonYCalendarMaker, TablesAreReadOnce) {
  { ::QonYCalendarMaker first; }
  // The maker above has already used up the one table read, even when this test runs alone. The
  // file is set without loading it, so its counts of 1 and 2 must have no effect.
  DefinitionFile file(
      "[AREA_ALL_AREA_TYPE]\nAREA_ALL_AREA_TYPE_NUM=1\nAREA_ALL_AREA_TYPE_DEF=2\n"
      "[AREA_DAY_AREA_TYPE]\nAREA_DAY_AREA_TYPE_NUM=2\n");
  ::QonYCalendarMaker later;
  EXPECT_EQ(DM::GetAllAreaTypeCount(), 4);
  EXPECT_EQ(DM::GetDayAreaTypeCount(), 6);
  // Type 2 is accepted because the count is still 4. Had the file's count of 1 been taken, 2 would
  // be out of range and the built-in type 0 would remain.
  EXPECT_EQ(later.GetAllAreaType(), 2);
}

// Each setter changes only its own field, at the offsets of the stored
// tables (title part at 0, week part at 728, default day at 1456 with its
// number part at 1472, holiday 2200, schedule 2928; colours at 3680).
TEST_F(QonYCalendarMaker, SettersChangeOnlyTheirField) {
  // The bytes from offset up to, but not including, offset + size are the ones the setter may
  // change; the name identifies the case in failure messages.
  struct Case {
    const char* name;
    size_t offset, size;
    std::function<void(::QonYCalendarMaker&)> set;
  };
  // Offsets add a field's place within its part to the start of the part: the number part's
  // alignment is at 1472 + 96 = 1568. Paths get 264 bytes, the 260 of the text and the 4 of the
  // file size after it. Each value must differ from the fresh one, or the case fails as unchanged.
  const Case cases[] = {
      {"SetDrawFrame", 3704, 1, [](auto& m) { m.SetDrawFrame(1); }},
      {"SetDrawGrid", 3705, 1, [](auto& m) { m.SetDrawGrid(1); }},
      {"SetPagePictureOpacity", 4008, 1, [](auto& m) { m.SetPagePictureOpacity(7); }},
      {"SetPagePicturePath", 3712, 264, [](auto& m) { m.SetPagePicturePath("/nonexistent/p.emf"); }},
      {"SetYearType", 100, 4, [](auto& m) { m.SetYearType(3); }},
      {"SetTitleFontFace", 20 + 28, 32, [](auto& m) { m.SetTitleFontFace("Face"); }},
      {"SetTitleAlign", 96, 4, [](auto& m) { m.SetTitleAlign(1); }},
      {"SetTitleColour", 16, 4, [](auto& m) { m.SetTitleColour(0x11223344); }},
      {"SetTitleOpacity", 112, 1, [](auto& m) { m.SetTitleOpacity(9); }},
      {"SetWeekType", 728 + 100, 4, [](auto& m) { m.SetWeekType(1); }},
      {"SetWeekFontFace", 728 + 48, 32, [](auto& m) { m.SetWeekFontFace("Face"); }},
      {"SetWeekAlign", 728 + 96, 4, [](auto& m) { m.SetWeekAlign(3); }},
      {"SetNumberAlign", 1472 + 96, 4, [](auto& m) { m.SetNumberAlign(0); }},
      {"SetHolidayAlign", 2200 + 96, 4, [](auto& m) { m.SetHolidayAlign(1); }},
      {"SetScheduleAlign", 2928 + 96, 4, [](auto& m) { m.SetScheduleAlign(3); }},
      {"SetNumberFontFace", 1472 + 48, 32, [](auto& m) { m.SetNumberFontFace("Face"); }},
      {"SetHolidayFontFace", 2200 + 48, 32, [](auto& m) { m.SetHolidayFontFace("Face"); }},
      {"SetScheduleFontFace", 2928 + 48, 32, [](auto& m) { m.SetScheduleFontFace("Face"); }},
      {"SetScheduleColour", 2928 + 16, 4, [](auto& m) { m.SetScheduleColour(0x01020304); }},
      {"SetNumberAngle", 1472 + 104, 8, [](auto& m) { m.SetNumberAngle(12.5); }},
      {"SetNumberOpacity", 1584, 1, [](auto& m) { m.SetNumberOpacity(3); }},
      {"SetDayPicturePath", 1472 + 424, 264, [](auto& m) { m.SetDayPicturePath("/nonexistent/d.emf"); }},
      {"SetDayPictureOpacity", 2192, 1, [](auto& m) { m.SetDayPictureOpacity(4); }},
      {"SetWeekdayColour", 3680, 4, [](auto& m) { m.SetWeekdayColour(0x0A0B0C0D); }},
      {"SetSaturdayColour", 3684, 4, [](auto& m) { m.SetSaturdayColour(0x0A0B0C0D); }},
      {"SetSundayColour", 3688, 4, [](auto& m) { m.SetSundayColour(0x0A0B0C0D); }},
      {"SetHolidayColour", 3692, 4, [](auto& m) { m.SetHolidayColour(0x0A0B0C0D); }},
      {"SetScheduleDayColour", 3696, 4, [](auto& m) { m.SetScheduleDayColour(0x0A0B0C0D); }},
  };
  // Each case gets a fresh maker, so a change made by one setter cannot hide or cause a difference
  // in the next.
  for (const Case& c : cases) {
    ::QonYCalendarMaker m;
    const std::vector<uint8_t> before = Layout(m);
    c.set(m);
    const std::vector<uint8_t> after = Layout(m);
    bool changed = false;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      changed = true;
      EXPECT_TRUE(i >= c.offset && i < c.offset + c.size) << c.name << " changed byte " << i;
    }
    // Without this check a setter that does nothing would pass, since the loop above complains
    // only about bytes outside the range.
    EXPECT_TRUE(changed) << c.name;
  }
  // The opacities the layer building reads lie on the model's bOpacity fields.
  ::QonYCalendarMaker m;
  // Four different values, so that two opacities stored in each other's place would be noticed.
  m.SetTitleOpacity(11), m.SetNumberOpacity(12), m.SetDayPictureOpacity(13), m.SetPagePictureOpacity(14);
  auto f = DecodeLayout(Layout(m));
  EXPECT_EQ(f["m_title.bOpacity"], "11");
  EXPECT_EQ(f["m_defaultDay.number.bOpacity"], "12");
  EXPECT_EQ(f["m_defaultDay.number.picture2.bOpacity"], "13");
  EXPECT_EQ(f["m_pagePicture.bOpacity"], "14");
  // This setter is kept out of the table above because it changes several fields at once: the type
  // itself and the title, week and day area rectangles that follow from it.
  m.SetAllAreaType(1);
  f = DecodeLayout(Layout(m));
  EXPECT_EQ(f["m_wAllAreaType"], "1");
  EXPECT_EQ(f["m_title.rcArea"], "0 0 100 5");
  EXPECT_EQ(f["m_week.rcArea"], "0 10 100 15");
  EXPECT_EQ(f["m_defaultDay.rcArea"], "0 15 100 100");
}

// The block goes back in byte for byte; a short or missing block changes
// nothing; text fields without their zero byte are cut.
TEST_F(QonYCalendarMaker, LayoutBlockRoundTripAndShortBlocks) {
  ::QonYCalendarMaker a;
  // The three setters touch different kinds of field: a colour with four different bytes, a double
  // and a single byte. The angle -30.25 is exact in binary.
  a.SetTitleColour(0x80402010);
  a.SetNumberAngle(-30.25);
  a.SetDrawGrid(1);
  std::vector<uint8_t> block = Layout(a);
  ::QonYCalendarMaker b;
  // Kept so that the two refused calls can be shown to have left the whole block untouched, not
  // just some fields.
  const std::vector<uint8_t> fresh = Layout(b);
  EXPECT_FALSE(b.SetLayoutData(block.data(), block.size() - 1));
  EXPECT_FALSE(b.SetLayoutData(nullptr, 4016));
  EXPECT_EQ(Layout(b), fresh);
  ASSERT_TRUE(b.SetLayoutData(block.data(), block.size()));
  EXPECT_EQ(Layout(b), block);
  // The face starts at 20 + 28 = 48 in the title part, and 32 bytes fill it to the end. The last
  // byte must give way to the zero, leaving 31 characters.
  std::memset(block.data() + 48, 'F', 32);     // title face without a zero
  // The path fills 3712 to 3971 and stops short of the file size field that follows, leaving 259
  // characters after the cut.
  std::memset(block.data() + 3712, 'p', 260);  // page path without a zero
  ASSERT_TRUE(b.SetLayoutData(block.data(), block.size()));
  EXPECT_EQ(b.GetTitleFontFace(), std::string(31, 'F'));
  EXPECT_EQ(b.GetPagePicturePath(), std::string(259, 'p'));
}

// Face names and paths longer than their fields are cut at a code page 932
// character boundary and keep their zero byte.
TEST_F(QonYCalendarMaker, LongTextsCutAtCharacterBoundaries) {
  // The expected lengths below count on this character taking two bytes, so that is checked first.
  const std::vector<std::string> cp = Cp932({"あ"});
  ASSERT_EQ(cp[0].size(), 2u);
  // A 32-byte field has room for 31 bytes of text. One letter and 15 two-byte characters fill it
  // exactly, but without the letter 15 characters take 30 bytes and the last place stays unused,
  // as half a character must not be kept. In the 260-byte path, 1 + 129 * 2 = 259 fits exactly.
  struct Case {
    std::string in;
    size_t field;
    std::string want;
  } cases[] = {
      {"a" + [&] { std::string s; for (int i = 0; i < 20; ++i) s += cp[0]; return s; }(), 32,
       "a" + [&] { std::string s; for (int i = 0; i < 15; ++i) s += cp[0]; return s; }()},
      {[&] { std::string s; for (int i = 0; i < 20; ++i) s += cp[0]; return s; }(), 32,
       [&] { std::string s; for (int i = 0; i < 15; ++i) s += cp[0]; return s; }()},
      {std::string(40, 'x'), 32, std::string(31, 'x')},
      {"/" + std::string(300, 'q'), 260, "/" + std::string(258, 'q')},
      {"/" + [&] { std::string s; for (int i = 0; i < 140; ++i) s += cp[0]; return s; }(), 260,
       "/" + [&] { std::string s; for (int i = 0; i < 129; ++i) s += cp[0]; return s; }()},
  };
  for (const Case& c : cases) {
    ::QonYCalendarMaker m;
    // The field size also selects which setter and getter are tried: 32 for the title face,
    // otherwise the page path.
    if (c.field == 32) {
      m.SetTitleFontFace(c.in.c_str());
      EXPECT_EQ(m.GetTitleFontFace(), c.want);
    } else {
      m.SetPagePicturePath(c.in.c_str());
      EXPECT_EQ(m.GetPagePicturePath(), c.want);
    }
  }
}

// A copy owns its own inside pictures: it draws the same page picture after
// the source is gone, and assignment replaces, never merges.
TEST_F(QonYCalendarMaker, CopiesOwnTheirInsidePictures) {
  TempDir dir;
  const std::string emf = dir.path + "/p.emf";
  WriteEmfFixture(emf, 0, 0, 99, 49);
  const std::string bytes = FileBytes(emf);
  // Held by pointer so that the source can be destroyed in mid-test while its copies live on.
  auto source = std::make_unique<::QonYCalendarMaker>();
  // The picture is stored under the same path that the page picture is given next. No such file is
  // expected on disk, so the picture drawn later has to come from the stored one.
  source->AppendInsidePicture("/missing/page.emf", uint32_t(bytes.size()), QonYCalendarOpenMetafile(emf.c_str(), 1 << 20));
  source->SetPagePicturePath("/missing/page.emf");
  ::QonYCalendarMaker copy(*source);
  ::QonYCalendarMaker assigned;
  // Gives the target a picture of its own before the assignment. Merging would leave two pictures
  // and a size of 1 for "other", where the checks below want one picture and 0.
  assigned.AppendInsidePicture("other", 1, QonYCalendarOpenMetafile(emf.c_str(), 1 << 20));
  assigned = *source;
  // From here on, a copy that merely shared the source's metafile handle would be left with a
  // deleted one.
  source.reset();
  for (::QonYCalendarMaker* m : {&copy, &assigned}) {
    EXPECT_EQ(m->InsidePictureCount(), 1u);
    QonYCalendarMetafile p = m->GetPagePicture();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bits(p), bytes);
    // The handle from GetPagePicture is the caller's to delete, so it is released after its bits
    // are read. The maker's stored picture is still there for the size query that follows.
    QonYCalendarDeleteMetafile(p);
    EXPECT_EQ(m->GetInsidePictureSize("/missing/page.emf"), bytes.size());
    EXPECT_EQ(m->GetInsidePictureSize("other"), 0u);
  }
}

}  // namespace
