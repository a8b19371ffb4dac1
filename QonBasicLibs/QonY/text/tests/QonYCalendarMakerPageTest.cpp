// Tests of QonYCalendarMaker (page): the calendar page maker.
#include <gtest/gtest.h>

#include <cmath>

#include "QonBasicLibs/QonY/text/tests/CalendarDrawingTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_drawing_test;
using namespace calendar_maker_test;

namespace {

// A ColorRef holds red in its low byte, so 0x0000E0 is red 224 and 0x00C000 is green 192; SetUp
// gives no label either value, which lets a test tell picture pixels from text.
constexpr plat::ColorRef kPageInk = 0x0000E0, kDayInk = 0x00C000;  // red, green pictures
constexpr QonYCalendarColour kTitle = QonYMakeCalendarColour(0, 0, 250);

// Each test gets its own folder, picture files and maker; the schedule folder and the page layout
// count are shared by all makers, so they are put back between tests.
class QonYCalendarMakerPage : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    ::QonYSchedule::ResetFolderForTesting();
    WriteBytes(dir_.path + "/Schedule.ini", "[2000/ 4/ 5]\nHoliday=rest\nTitle=meeting\n");
    ::QonYSchedule s;
    // The first date set fixes the schedule folder, so this must come after the reset and after
    // Schedule.ini is written.
    ASSERT_TRUE(s.SetDate(2000, 1, 1, dir_.path.c_str()));
    page_ = dir_.path + "/page.emf", day_ = dir_.path + "/day.emf";
    plat::EnhMetafile* p = SquarePicture(kPageInk);
    plat::EnhMetafile* d = SquarePicture(kDayInk, 20);
    WriteMetafile(page_, p), WriteMetafile(day_, d);
    // The maker is given paths, not these handles, so they can go once the files are written.
    plat::DeleteEnhMetaFile(p), plat::DeleteEnhMetaFile(d);
    // Every label in a colour of its own that is not black.
    m_.SetWeekdayColour(QonYMakeCalendarColour(90, 90, 0)), m_.SetSaturdayColour(QonYMakeCalendarColour(0, 90, 90));
    m_.SetSundayColour(QonYMakeCalendarColour(200, 0, 0)), m_.SetHolidayColour(QonYMakeCalendarColour(200, 0, 200));
    m_.SetScheduleDayColour(QonYMakeCalendarColour(250, 120, 0)), m_.SetScheduleColour(QonYMakeCalendarColour(0, 60, 120));
    m_.SetTitleColour(kTitle);
  }
  void TearDown() override {
    ::QonYSchedule::ResetFolderForTesting();
    ::QonYCalendarMaker::SetPageLayoutCount(0);
  }
  // One pixel per page unit: the 500 x 500 page is played onto 501 x 501 pixels, so the tests can
  // use page coordinates as pixel positions.
  static Render Show(QonYCalendarMetafile mf) { return RenderMetafile(mf, 501, 501, plat::Rect{0, 0, 500, 500}); }
  // Kept out of SetUp because the tests that count line runs need a page without pictures.
  void WithPictures() {
    m_.SetPagePicturePath(page_.c_str());
    m_.SetDayPicturePath(day_.c_str());
  }

  TempDir dir_;
  std::string page_, day_;
  ::QonYCalendarMaker m_;
};

TEST_F(QonYCalendarMakerPage, OneMetafileHoldsEverything) {
  WithPictures();
  // A null page rectangle means (0, 0, 500, 500), and a null layer argument leaves that layer's
  // content in the main metafile.
  QonYCalendarMetafile mf = m_.MakePage(2000, 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(Bounds(mf), (plat::Rect{0, 0, 500, 500}));
  const Render r = Show(mf);
  EXPECT_TRUE(r.Has(kPageInk));
  EXPECT_TRUE(r.Has(kDayInk));
  EXPECT_TRUE(r.Has(QonYCalendarColourRef(kTitle)));
  // The title lies in its area mapped into (5, 5, 495, 495): rows 5 to 34.
  int32_t lowest = -1;
  for (int32_t y = 0; y < 501; ++y)
    for (int32_t x = 0; x < 501; ++x)
      if (r.At(x, y) == QonYCalendarColourRef(kTitle)) lowest = std::max(lowest, y);
  // The lowest row stays -1 when no title pixel is found, so this check also fails for a missing
  // title.
  EXPECT_GE(lowest, 5);
  EXPECT_LE(lowest, 34);
  QonYCalendarDeleteMetafile(mf);
  int32_t y = 0, mo = 0;
  m_.GetYearMonth(&y, &mo);
  EXPECT_EQ(y * 100 + mo, 200004);
}

// With the three layers asked for, the main page holds no picture and no
// title; handles the layer arguments held are deleted first (ASan leaks).
TEST_F(QonYCalendarMakerPage, LayersTakeThePicturesAndTheTitle) {
  WithPictures();
  // MakePage deletes whatever these handles hold and stores new ones, so they must be live
  // metafiles or null on entry.
  QonYCalendarMetafile day = SquarePicture(1), title = SquarePicture(2), page = SquarePicture(3);
  QonYCalendarMetafile mf = m_.MakePage(2000, 4, nullptr, &day, &title, &page);
  ASSERT_NE(mf, nullptr);
  ASSERT_NE(day, nullptr);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(page, nullptr);
  const Render main = Show(mf);
  EXPECT_FALSE(main.Has(kPageInk));
  EXPECT_FALSE(main.Has(kDayInk));
  EXPECT_FALSE(main.Has(QonYCalendarColourRef(kTitle)));
  // Guards the three checks above, which an empty page would pass as well.
  EXPECT_FALSE(main.Inks().empty());
  // The whole ink set is compared, so a layer that also held a label or another layer's content
  // would fail.
  EXPECT_EQ(Show(day).Inks(), std::set<plat::ColorRef>{kDayInk});
  EXPECT_EQ(Show(title).Inks(), std::set<plat::ColorRef>{QonYCalendarColourRef(kTitle)});
  EXPECT_EQ(Show(page).Inks(), std::set<plat::ColorRef>{kPageInk});
  // All four metafiles belong to the caller, and all share the page's bounds, so they line up when
  // played over each other.
  for (QonYCalendarMetafile h : {mf, day, title, page}) {
    EXPECT_EQ(Bounds(h), (plat::Rect{0, 0, 500, 500}));
    QonYCalendarDeleteMetafile(h);
  }
}

// Frame and grid: 8 vertical and rows + 1 horizontal lines inside the day
// area (5, 103, 495, 495), the frame on the page itself; an empty title
// area makes no title.
TEST_F(QonYCalendarMakerPage, FrameGridAndEmptyTitle) {
  m_.SetDrawFrame(1), m_.SetDrawGrid(1);
  std::vector<uint8_t> block = Layout(m_);
  std::fill(block.begin(), block.begin() + 16, 0);  // title area (0, 0, 0, 0)
  ASSERT_TRUE(m_.SetLayoutData(block.data(), block.size()));
  struct Case {
    // April 2000 starts on a Saturday: 6 empty cells + 30 days = 36, which needs 6 rows. February
    // 2009 starts on a Sunday and its 28 days fill exactly 4.
    int32_t year, month, rows;
  } cases[] = {{2000, 4, 6}, {2009, 2, 4}};
  for (const Case& c : cases) {
    QonYCalendarMetafile title = nullptr;
    QonYCalendarMetafile mf = m_.MakePage(c.year, c.month, nullptr, nullptr, &title, nullptr);
    const Render r = Show(mf);
    // Both scans run through the middle of the first row and first column, so they cross grid
    // lines instead of following one. For 6 rows the middle is 103 + 65 / 2 = 135.
    const int32_t rowMiddle = 103 + 392 / c.rows / 2, columnMiddle = 5 + 35;
    const auto vertical = r.Runs(0, true, 5, 496, rowMiddle);
    const auto horizontal = r.Runs(0, false, 103, 496, columnMiddle);
    ASSERT_EQ(vertical.size(), 8u) << c.month;
    ASSERT_EQ(horizontal.size(), size_t(c.rows + 1)) << c.month;
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(vertical[size_t(i)].first, 5 + 490 * i / 7);
    for (int j = 0; j <= c.rows; ++j) EXPECT_EQ(horizontal[size_t(j)].first, 103 + 392 * j / c.rows);
    EXPECT_EQ(r.At(0, 250), 0u);    // frame, left edge of the page
    EXPECT_EQ(r.At(250, 499), 0u);  // bottom edge
    EXPECT_TRUE(Show(title).Inks().empty());
    EXPECT_FALSE(r.Has(QonYCalendarColourRef(kTitle)));
    QonYCalendarDeleteMetafile(mf);
    QonYCalendarDeleteMetafile(title);
  }
}

// The list page: two columns of 15 rows for April 2000 in the union of the
// week and day areas (5, 68, 495, 495), a line under each day.
TEST_F(QonYCalendarMakerPage, ListPageSteps) {
  ::QonYCalendarMaker::SetPageLayoutCount(1);
  // The mode can be set only while the page layout count is above 0, hence the call before it;
  // without list mode the numbers below would measure the wrong page.
  ASSERT_EQ(m_.SetLayoutMode(1), 1);
  m_.SetDrawGrid(1);
  QonYCalendarMetafile mf = m_.MakePage(2000, 4, nullptr, nullptr, nullptr, nullptr);
  const Render r = Show(mf);
  // The columns meet at 5 + 245 = 250, so x = 100 samples the left one and x = 400 the right one.
  for (int32_t x : {100, 400}) {
    const auto lines = r.Runs(0, false, 68, 496, x);
    ASSERT_EQ(lines.size(), 15u) << x;
    // Row top and row height are rounded down separately: the first line is at 68 + 0 + 28 = 96,
    // the last at 68 + 398 + 28 = 494.
    for (int32_t k = 0; k < 15; ++k) EXPECT_EQ(lines[size_t(k)].first, 68 + 427 * k / 15 + 427 / 15) << k;
  }
  // Lines run from the row's left (+2) to its right (W / 2 - 5 wide).
  const auto left = r.Runs(0, true, 0, 501, 68 + 427 / 15);
  ASSERT_EQ(left.size(), 2u);
  // The left row starts at 5, giving 5 + 2 = 7, and the right one at 250, giving 252. A run's
  // second value is its last pixel, so a width of 240 ends at 246.
  EXPECT_EQ(left[0].first, 7);
  EXPECT_EQ(left[0].second, 7 + 240 - 1);
  EXPECT_EQ(left[1].first, 252);
  QonYCalendarDeleteMetafile(mf);
}

// The April 2000 page with holidays, a schedule text and a day picture,
// rendered by our player and by emf2svg-conv and rsvg-convert.
TEST_F(QonYCalendarMakerPage, RenderMatchesAnOutsideRenderer) {
  if (system("command -v emf2svg-conv >/dev/null && command -v rsvg-convert >/dev/null && command -v convert >/dev/null") != 0 ||
      NumpyPython().empty())
    QON_SKIP_WITHOUT_TOOL("emf2svg-conv, rsvg-convert, convert or python3 with numpy",
                          "emf2svg librsvg2-bin imagemagick python3-numpy");
  m_.SetDayPicturePath(day_.c_str());
  QonYCalendarMetafile mf = m_.MakePage(2000, 4, nullptr, nullptr, nullptr, nullptr);
  WriteMetafile(dir_.path + "/april.emf", mf);
  const Render ours = Show(mf);
  std::string rgb;
  // Three bytes per pixel in the order red, green, blue, the same raw layout that convert writes
  // below; the script's reshape needs exactly 501 * 501 * 3 bytes.
  for (plat::ColorRef c : ours.pixels) rgb += char(c & 0xFF), rgb += char(c >> 8 & 0xFF), rgb += char(c >> 16 & 0xFF);
  WriteBytes(dir_.path + "/ours.rgb", rgb);
  const std::string d = dir_.path;
  ASSERT_EQ(system(("emf2svg-conv -i '" + d + "/april.emf' -o '" + d + "/april.svg' >/dev/null 2>&1").c_str()), 0);
  // Size and white background match those of our own rendering, so equal offsets in the two files
  // mean the same pixel.
  ASSERT_EQ(system(("rsvg-convert -w 501 -h 501 -b white -f png -o '" + d + "/april.png' '" + d + "/april.svg'").c_str()), 0);
  ASSERT_EQ(system(("convert '" + d + "/april.png' -alpha off -depth 8 'rgb:" + d + "/theirs.rgb'").c_str()), 0);
  // A pixel is dark when its smallest channel is below 128, so strongly coloured text and pictures
  // count too. The mask grows by the four direct neighbours, not the diagonal ones, and misses are
  // counted in both directions.
  WriteBytes(d + "/cmp.py", R"PY(
import sys
import numpy as np
theirs = np.frombuffer(open(sys.argv[1], 'rb').read(), np.uint8).reshape(501, 501, 3).astype(np.int32)
ours = np.frombuffer(open(sys.argv[2], 'rb').read(), np.uint8).reshape(501, 501, 3).astype(np.int32)
dark_t = theirs.min(axis=2) < 128
dark_o = ours.min(axis=2) < 128
# Pixels dark in one and not within one pixel of dark in the other.
def grow(m):
    g = m.copy()
    g[1:, :] |= m[:-1, :]; g[:-1, :] |= m[1:, :]; g[:, 1:] |= m[:, :-1]; g[:, :-1] |= m[:, 1:]
    return g
miss = (dark_t & ~grow(dark_o)).sum() + (dark_o & ~grow(dark_t)).sum()
print(int(dark_o.sum()), int(dark_t.sum()), int(miss))
)PY");
  std::string out;
  {
    FILE* p = popen((NumpyPython() + " -I '" + d + "/cmp.py' '" + d + "/theirs.rgb' '" + d + "/ours.rgb'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    pclose(p);
  }
  long ink = 0, theirs = 0, miss = -1;
  ASSERT_EQ(sscanf(out.c_str(), "%ld %ld %ld", &ink, &theirs, &miss), 3) << out;
  // A nearly blank page would make the comparison below meaningless. With 5000 dark pixels, fewer
  // than 100 may miss.
  EXPECT_GT(ink, 3000);
  EXPECT_LT(double(miss), 0.02 * double(ink)) << out;
  QonYCalendarDeleteMetafile(mf);
}

}  // namespace

namespace {

// A month before 1900 has no weekdays: its page draws no day cells (the
// header and title still show).
TEST_F(QonYCalendarMakerPage, MonthsBefore1900DrawNoDayCells) {
  // The green picture would show in any cell that was drawn, which makes a wrongly drawn cell easy
  // to detect.
  m_.SetDayPicturePath(day_.c_str());
  m_.SetDrawGrid(1);
  QonYCalendarMetafile mf = m_.MakePage(1899, 5, nullptr, nullptr, nullptr, nullptr);
  const Render r = Show(mf);
  bool ink = false;
  // Scans just inside the day area (5, 103, 495, 495). Black is let through because grid lines may
  // be there, while labels and the picture are never black.
  for (int32_t y = 104; y < 495; ++y)
    for (int32_t x = 6; x < 495; ++x)
      if (r.At(x, y) != 0xFFFFFF && r.At(x, y) != 0) ink = true;
  EXPECT_FALSE(ink);
  EXPECT_TRUE(r.Has(QonYCalendarColourRef(kTitle)));
  QonYCalendarDeleteMetafile(mf);
}

}  // namespace
