// The controller's small services: the key table built from the key
// assignment (keys outside the table skipped), the background grey through
// the monitor transform against transicc, the mark icons picked by name,
// the mark status of the selection, the current file's text, the list's
// scroll values and the accessors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/tests/RequiredTool.h"

namespace {


// An element that only carries a name.
class Named : public QonZBSBase {
public:
  explicit Named(const char* name) { SetName(name); }
};

class BrelmonteMainServices : public ::testing::Test {
protected:
  // gtest builds a new fixture object for each test, so the scope opens before the test body and
  // closes after it. Controllers declared inside a body are therefore destroyed while the scope is
  // still open.
  brelfake::Scope fakes;
};

}  // namespace

TEST_F(BrelmonteMainServices, KeyTableTakesTheHigherFunctionAndSkipsKeysOutsideTheTable) {
  BrelmonteMainHeadless m;
  QonGEnvironment settings;
  // Pairs (function, key): 3 and 7 both on key 5; 9 on 64 and on 65; 11 on -1
  // and on 0; 20 on 1000000.
  ASSERT_EQ(0, settings.KeyAssign.ReadText("7,5,3,5,9,64,9,65,11,-1,11,0,20,1000000"));
  // The table is built from the environment the controller holds, so the environment has to be
  // handed over before BuildKeyTable is called.
  m.SetEnvironment(settings);
  EXPECT_EQ(0, m.BuildKeyTable());
  struct Case {
    int32_t key;
    int32_t function;
  };
  // Key 5 gets 7 although the pair with 3 comes later in the text, so the larger function number
  // decides and not the order. Function 9 lands on key 64 and is dropped for 65, and 11 lands on
  // key 0 and is dropped for -1. Reading a key outside the table gives -1, the same value as a key
  // with no function.
  for (const Case& c : {Case{5, 7}, Case{64, 9}, Case{0, 11}, Case{1, -1}, Case{63, -1}, Case{65, -1}, Case{-1, -1}})
    EXPECT_EQ(c.function, m.GetKeyFunction(c.key)) << "key " << c.key;
  // Counts the whole table, so a stray write to a key that the cases above do not name is noticed
  // too. The three filled keys are 0, 5 and 64.
  int32_t filled = 0;
  for (int32_t k = 0; k < BrelmonteMain::kKeyCount; ++k) filled += m.GetKeyFunction(k) != -1;
  EXPECT_EQ(3, filled);

  // An empty assignment leaves the table as it was.
  m.SetEnvironment(QonGEnvironment());
  // Makes sure that the assignment really is empty. Otherwise the 7 still found on key 5 would not
  // show that an empty assignment is skipped.
  ASSERT_EQ(0, m.GetEnvironment().KeyAssign.GetPairCount());
  EXPECT_EQ(0, m.BuildKeyTable());
  EXPECT_EQ(7, m.GetKeyFunction(5));

  // The built-in assignment: each of its pairs lands unless a higher
  // function takes the same key.
  QonGEnvironment builtIn;
  builtIn.KeyAssign.AddBuiltInKeys();
  m.SetEnvironment(builtIn);
  EXPECT_EQ(0, m.BuildKeyTable());
  // The expected function is worked out from the built-in pairs themselves, so the check still
  // holds when pairs are added or moved. It does require each built-in key to lie inside the
  // table, because a key outside it would read as -1.
  for (const auto& p : QonGKeyAssign::kBuiltIn) {
    int32_t highest = -1;
    for (const auto& q : QonGKeyAssign::kBuiltIn)
      if (q.key == p.key && q.function > highest) highest = q.function;
    EXPECT_EQ(highest, m.GetKeyFunction(p.key)) << "key " << int32_t(p.key);
  }
}

TEST_F(BrelmonteMainServices, BackgroundIsMidGreyThroughTheMonitorTransformAsTransiccComputes) {
  {
    // Built before a monitor profile is set in this test. 128 in each channel then stays 128,
    // which is 0x80 three times.
    BrelmonteMainHeadless plain;
    EXPECT_EQ(0x808080u, plain.GetBackgroundColour());
  }
  const char* profile = "/usr/share/color/icc/LStar-RGB.icc";
  if (!std::filesystem::exists(profile)) GTEST_SKIP() << "no test monitor profile " << profile;
  // The reference value comes from a separate program: 128 grey goes from the built-in sRGB
  // profile to the monitor profile with intent 0. The single quotes keep the shell from expanding
  // the asterisk.
  FILE* p = popen((std::string("echo 128 128 128 | transicc -t0 -n -q -i'*sRGB' -o'") + profile + "' 2>/dev/null").c_str(),
                  "r");
  ASSERT_NE(nullptr, p);
  double r = -1, g = -1, b = -1;
  char line[256];
  bool got = false;
  // Lines that do not start with three numbers, such as banners or prompts, do not set the flag.
  // The last line with three numbers supplies the reference.
  while (fgets(line, sizeof line, p))
    if (sscanf(line, "%lf %lf %lf", &r, &g, &b) == 3) got = true;
  // The status of a pipeline is that of its last command, so a transicc that is not installed
  // shows up here as a non-zero status and the test is skipped, not failed.
  if (pclose(p) != 0 || !got) QON_SKIP_WITHOUT_TOOL("transicc", "liblcms2-utils");
  // The comparison below allows a difference of 1.0. If the profile left grey at about 128, a
  // controller that ignored the profile would pass as well, so a shift of more than 2 is demanded
  // first.
  ASSERT_GT(std::abs(r - 128.0), 2.0) << "the profile should move mid grey";

  QonYPathSpecA monitor;
  monitor.SetPath(profile);
  SetMonitorProfile(&monitor);  // 1 without an Adobe RGB profile; sRGB is built
  QonZObjRef srgb;
  GetDefaultICCFile(&srgb, 0);
  // The transform needs a source profile as well as the monitor's, so the test stops here if the
  // sRGB one could not be had.
  ASSERT_NE(nullptr, srgb.object);
  {
    BrelmonteMainHeadless m;  // the constructor takes the colour
    const uint32_t c = m.GetBackgroundColour();
    // Red sits in the lowest byte, green in the next and blue in the third. The tolerance of one
    // step allows for rounding, since the colour holds whole numbers and the reference may have
    // decimals.
    EXPECT_NEAR(r, double(c & 0xFF), 1.0);
    EXPECT_NEAR(g, double((c >> 8) & 0xFF), 1.0);
    EXPECT_NEAR(b, double((c >> 16) & 0xFF), 1.0);
    EXPECT_EQ(0u, c >> 24);
    // The profile removed: the next update is plain grey again.
    SetMonitorProfile(nullptr);
    m.UpdateBackgroundColour();
    EXPECT_EQ(0x808080u, m.GetBackgroundColour());
  }
}

TEST_F(BrelmonteMainServices, MarkImagesArePickedByExactNameAndMissingOnesAreNull) {
  BrelmonteMainHeadless m;
  m.SetMarkImages(nullptr);
  EXPECT_EQ(0, m.GetMarkImageCount());
  // Nine named bitmaps in a shuffled order, with near-misses and a
  // duplicate; "MARK_G" is absent.
  auto* set = new QonZLayer("marks");
  // Keeps the elements in the order of the names below, so that the expected results can be given
  // as positions in this list. The pointers are only borrowed, and they stay usable as long as the
  // set lives.
  std::vector<Named*> made;
  for (const char* n : {"mark_copy", "MARK_TRIMING", "MARK_R", "MARK_DEVELOP", "MARK_B ", "ERROR_IMAGE", "MARK_COPY",
                        "MARK_DELETE", "MARK_B", "STATUS_DEVELOPING", "MARK_DEVELOP", "MARK_GREEN"}) {
    made.push_back(new Named(n));
    ASSERT_EQ(0, set->InsertElement(made.back(), -2, nullptr, nullptr, false, 0));
  }
  // Holds the set until the controller has taken it. After the release further down, the elements
  // checked through the list live on by the controller's reference alone.
  QonZObjRef holder(set);
  m.SetMarkImages(set);
  holder.SetLocked(nullptr);  // the controller keeps its own reference
  ASSERT_EQ(BrelmonteMain::kMarkImageCount, m.GetMarkImageCount());
  // MARK_DEVELOP stands at positions 3 and 10, and the earlier one is taken. The near-misses are
  // position 0 in lower case, position 4 with a trailing blank and position 11, which only begins
  // with MARK_G. None of them is picked, so the fifth slot stays null.
  const QonZBSBase* expected[] = {made[3], made[6], made[7], made[8], nullptr, made[2], made[9], made[5], made[1]};
  for (int32_t i = 0; i < BrelmonteMain::kMarkImageCount; ++i)
    EXPECT_EQ(expected[i], m.GetMarkImage(i)) << BrelmonteMain::kMarkImageNames[i];
  // The valid indexes are 0 to 8. One past the end and a negative index both give null, the same
  // as a slot whose name was not found.
  EXPECT_EQ(nullptr, m.GetMarkImage(9));
  EXPECT_EQ(nullptr, m.GetMarkImage(-1));
  EXPECT_STREQ("MARK_DEVELOP", m.GetMarkImage(0)->GetName());
}

TEST_F(BrelmonteMainServices, MarkBitsMapToTheirIndexesAndOtherValuesToMinusOne) {
  struct Case {
    int32_t bit;
    int32_t index;
  };
  // Only a value with exactly one of the lowest six bits set has an index: 8 is bit 3 and gives 3.
  // The values 3 and 6 have two bits set, 64 is a single bit but lies beyond the six, and the last
  // case is a single bit that makes the number negative.
  for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{4, 2}, Case{8, 3}, Case{16, 4}, Case{32, 5}, Case{3, -1},
                        Case{64, -1}, Case{0, -1}, Case{-1, -1}, Case{6, -1}, Case{int32_t(0x80000000u), -1}})
    EXPECT_EQ(c.index, BrelmonteMain::MarkBitToIndex(c.bit)) << c.bit;
}

TEST_F(BrelmonteMainServices, MarkStatusOfTheSelectionPerBit) {
  struct Case {
    const char* name;
    std::vector<int32_t> marks;     // user marks of the frames
    std::vector<int32_t> selected;  // list indexes selected
    // One value for each of the six mark bits, lowest bit first: -1 when nothing is selected, 0
    // when no selected frame has the bit, 1 when all of them have it and 2 when only some do.
    std::vector<int32_t> status;
  };
  // In the second case frames 0 and 1 carry 0 and 8, so slot 3 is mixed and reads 2. The third
  // frame has bit 1 but is not selected, so slot 0 stays 0. With a single frame the value 2 cannot
  // occur.
  const std::vector<Case> cases = {
      {"none selected", {63, 0, 8}, {}, {-1, -1, -1, -1, -1, -1}},
      {"one of two has bit 8", {0, 8, 1}, {0, 1}, {0, 0, 0, 2, 0, 0}},
      {"one frame", {1 | 4 | 32}, {0}, {1, 0, 1, 0, 0, 1}},
      {"all share bit 2, mixed 1", {2 | 1, 2, 2 | 16}, {0, 1, 2}, {2, 1, 0, 0, 2, 0}},
      {"unselected frames do not count", {63, 0, 63}, {1}, {0, 0, 0, 0, 0, 0}},
      {"all mixed", {63, 0, 63, 0}, {0, 1, 2, 3}, {2, 2, 2, 2, 2, 2}},
      {"high bits ignored", {64 | 128}, {0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrelmonteMainHeadless m;
    AddFrames(m, int32_t(c.marks.size()), c.marks);
    m.SetDisplayType(25, true, false);
    for (int32_t i : c.selected) SetItemSelected(m.GetListData(i, 25), true);
    // Starts with one odd element, so the result matches only if the call replaces the content
    // with six values and does not append to it.
    std::vector<int32_t> status = {7};
    m.GetSelectedMarkStatus(&status);
    EXPECT_EQ(c.status, status);
    // The count of selected frames is global and not held by the controller. The frames are
    // unselected before this controller goes, so that the next case starts with none.
    for (int32_t i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);
  }
}

TEST_F(BrelmonteMainServices, ListScrollValuesPerLayoutAndANarrowThumbnailAreaHasNoBar) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t frames;
    int32_t width, height;
    int32_t start;  // asked first list index (-1: none set)
    // Asks for the bar even when all rows fit on one page.
    bool force;
    bool bar;
    // All three are counted in rows, not in frames: the rows of the whole list, the first visible
    // row and the rows that fit on a page.
    int32_t total, first, page;
  };
  // Both thumbnail widths give 6 columns, so 60 frames make 10 rows and start index 18 is row 3.
  // 40 frames make 7 rows, which just fit the page of 7. In the 25 grid, 31 frames in 5 columns
  // need 7 rows, the last one partly filled. The band is a single line that moves by one frame, so
  // its values are plain frame numbers.
  const std::vector<Case> cases = {
      // 1000: 1200 wide: cells 200 x 245, 1000 / 245 = 4 rows a page.
      {"thumbs 1200", 1000, 60, 1200, 1000, 12, false, true, 10, 2, 4},
      // 600 wide: cells 100 x 130, 1000 / 130 = 7 rows a page.
      {"thumbs 600", 1000, 60, 600, 1000, 18, false, true, 10, 3, 7},
      {"thumbs fit", 1000, 40, 600, 1000, 0, false, false, 0, 0, 0},
      {"thumbs fit forced", 1000, 40, 600, 1000, 0, true, true, 7, 0, 7},
      {"grid 25", 25, 31, 800, 600, 10, false, true, 7, 2, 5},
      {"grid 25 fits", 25, 25, 800, 600, 0, false, false, 0, 0, 0},
      {"grid 100", 100, 250, 800, 600, 100, false, true, 25, 10, 10},
      {"band 5", 5, 12, 800, 600, 3, false, true, 12, 3, 5},
      // Narrower than six pixels: no cell height, no bar even when forced.
      {"thumbs 5 wide", 1000, 60, 5, 1000, -1, false, false, 0, 0, 0},
      {"thumbs 5 wide forced", 1000, 60, 5, 1000, -1, true, false, 0, 0, 0},
      {"no layout", -1, 10, 800, 600, -1, true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrelmonteMainHeadless m;
    AddFrames(m, c.frames);
    m.SetPreviewRect(0, 0, c.width, c.height, 0);
    m.SetDisplayType(c.type, true, false);
    if (c.start >= 0) m.SetStartListIndex(c.start, c.type, false);
    // The odd start values show that the zeros expected without a bar are really written and not
    // just left over.
    int32_t total = -5, first = -5, page = -5;
    EXPECT_EQ(c.bar, m.GetListScrollInfo(&total, &first, &page, c.force));
    EXPECT_EQ(c.total, total);
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.page, page);
    // The page is optional.
    EXPECT_EQ(c.bar, m.GetListScrollInfo(&total, &first, nullptr, c.force));
  }
}

TEST_F(BrelmonteMainServices, FileTextIsTheNameAloneWithoutExifAndAddsTheShotDataWithIt) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  const std::string plain = dir + "/plain.jpg";
  const std::string shot = dir + "/shot.jpg";
  // Stripping removes the metadata from both pictures, and exiftool then adds three tags to the
  // second one only. Any difference between the two texts therefore comes from those tags.
  if (!qontest::RunTool({"convert", "-size", "24x16", "xc:red", "-strip", plain}) ||
      !qontest::RunTool({"convert", "-size", "24x16", "xc:blue", "-strip", shot}) ||
      !qontest::RunTool({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2024:05:06 07:08:09",
                         "-FNumber=5.6", "-ExposureTime=0.008", shot})) {
    std::filesystem::remove_all(dir);
    QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  }
  BrelmonteMainHeadless m;
  // The text is filled beforehand to show that it is emptied when there is no current record, not
  // left as it was.
  QonZStringEx2 text("left over");
  m.GetCurrentFileInfoText(&text);
  EXPECT_STREQ("", text.GetString());  // no current record

  for (const std::string& f : {plain, shot}) {
    QonYPathSpecA p;
    p.SetPath(f.c_str());
    ASSERT_NE(nullptr, m.AddRecord(&p, 1));
  }
  // Records are numbered in the order they were added, so 0 is the picture without shot data and 1
  // the one with it.
  m.SetCurrentIndex(0);
  m.GetCurrentFileInfoText(&text);
  EXPECT_STREQ("plain.jpg", text.GetString());

  m.SetCurrentIndex(1);
  m.GetCurrentFileInfoText(&text);
  const std::string s = text.GetString();
  // Name, date line, then "F-number, exposure time".
  const size_t a = s.find("\r\n");
  ASSERT_NE(std::string::npos, a) << s;
  const size_t b = s.find("\r\n", a + 2);
  ASSERT_NE(std::string::npos, b) << s;
  EXPECT_EQ("shot.jpg", s.substr(0, a));
  // The tag separates the parts of the date with colons, while the text shows slashes there and
  // keeps the colons in the time.
  const std::string date = s.substr(a + 2, b - a - 2);
  EXPECT_EQ("2024/05/06 07:08:09", date);
  const std::string last = s.substr(b + 2);
  // The short texts keep their column padding.
  const size_t comma = last.find(", ");
  ASSERT_NE(std::string::npos, comma) << last;
  EXPECT_EQ("F5.6", last.substr(0, 4)) << last;
  // The first character after "F5.6" that is not a blank must be the comma, so nothing but padding
  // may stand between them.
  EXPECT_EQ(comma, last.find_first_not_of(" ", 4)) << last;
  // The exposure time of 0.008 seconds is shown as a fraction, since 1 / 0.008 = 125.
  EXPECT_NE(std::string::npos, last.find("1/125", comma)) << last;
  std::filesystem::remove_all(dir);
}

TEST_F(BrelmonteMainServices, SingleSelectionAccessorsAndTheAreaDrawGuard) {
  BrelmonteMainHeadless m;
  AddFrames(m, 3);
  m.SetDisplayType(25, true, false);
  double red = 0, blue = 0;
  const double uv[2] = {0.2, 0.46};
  EXPECT_EQ(nullptr, m.GetSingleSelectedFileData());
  // White balance is worked out for one selected frame. With none selected here, and with two
  // further down, the call gives -1.
  EXPECT_EQ(-1, m.CalcTargetWB(&red, &blue, uv, uv, nullptr));
  m.SetCurrentIndex(1);
  SetItemSelected(m.GetFileData(1), true);
  EXPECT_EQ(m.GetFileData(1), m.GetSingleSelectedFileData());
  SetItemSelected(m.GetFileData(2), true);  // two selected
  EXPECT_EQ(nullptr, m.GetSingleSelectedFileData());
  EXPECT_EQ(-1, m.CalcTargetWB(&red, &blue, uv, uv, nullptr));
  for (int32_t i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);

  EXPECT_TRUE(m.BeginAreaDraw());
  // The guard does not nest: a second begin is refused until the first has been ended, and each
  // successful begin needs its own end.
  EXPECT_FALSE(m.BeginAreaDraw());
  m.EndAreaDraw();
  EXPECT_TRUE(m.BeginAreaDraw());
  m.EndAreaDraw();
  EXPECT_EQ(0, m.Printout(5));
}

TEST_F(BrelmonteMainServices, ListScrollBarMovesTheWindowByRows) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t frames;
    int32_t width;
    int32_t pos;         // asked row
    int32_t start;       // first visible index after
    // The first three values stay 0 for a vertical bar. The other three are the total rows, the
    // first visible row and the rows on a page.
    int16_t info[6];     // scroll values after
  };
  // 100 frames in 5 columns make 20 rows with 5 on a page, so the last possible first row is 15.
  // Asking for row 40 stops there, at index 15 * 5 = 75. In the thumbnail case row 3 of 6 columns
  // starts at index 18.
  const std::vector<Case> cases = {
      {"grid 25 row 4", 25, 100, 800, 4, 20, {0, 0, 0, 20, 4, 5}},
      {"grid 25 past the end", 25, 100, 800, 40, 75, {0, 0, 0, 20, 15, 5}},
      {"grid 100 row 3", 100, 250, 800, 3, 30, {0, 0, 0, 25, 3, 10}},
      {"thumbs 600 row 3", 1000, 60, 600, 3, 18, {0, 0, 0, 10, 3, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrelmonteMainHeadless m;
    AddFrames(m, c.frames);
    m.SetPreviewRect(0, 0, c.width, 1000, 0);
    m.SetDisplayType(c.type, true, false);
    m.SetStartListIndex(0, c.type, false);
    EXPECT_EQ(0, m.SetScrollPosY(c.pos));
    EXPECT_EQ(c.start, m.GetStartListIndex(c.type));
    int16_t info[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(0, m.GetScrollInfo(info, 0));
    EXPECT_EQ(std::vector<int16_t>(c.info, c.info + 6), std::vector<int16_t>(info, info + 6));
  }
  // One line up from row 4 of the 25 grid is row 3.
  BrelmonteMainHeadless m;
  AddFrames(m, 100);
  m.SetPreviewRect(0, 0, 800, 1000, 0);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  ASSERT_EQ(0, m.SetScrollPosY(4));
  // The second argument true means upwards. The window moves back by one row of five frames, from
  // index 20 to 15.
  EXPECT_TRUE(m.ScrollByLines(1, true));
  EXPECT_EQ(15, m.GetStartListIndex(25));
  // A list that fits has no bar: the values are zeros and the status -1,
  // unless the argument forces the bar.
  BrelmonteMainHeadless small;
  AddFrames(small, 20);
  small.SetPreviewRect(0, 0, 800, 1000, 0);
  small.SetDisplayType(25, true, false);
  small.SetStartListIndex(0, 25, false);
  int16_t info[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(-1, small.GetScrollInfo(info, 0));
  EXPECT_EQ(std::vector<int16_t>(6, 0), std::vector<int16_t>(info, info + 6));
  // Without a bar the move is refused with -1 and the window stays at the start.
  EXPECT_EQ(-1, small.SetScrollPosY(1));
  EXPECT_EQ(0, small.GetStartListIndex(25));
  // A non-zero second argument forces the bar. 20 frames make 4 rows on a page of 5, so here the
  // page is larger than the total.
  ASSERT_EQ(0, small.GetScrollInfo(info, 1));
  EXPECT_EQ((std::vector<int16_t>{0, 0, 0, 4, 0, 5}), std::vector<int16_t>(info, info + 6));
}

TEST_F(BrelmonteMainServices, LayerDisplayThreadFollowsTheActiveSwitch) {
  BrelmonteMainHeadless m;
  EXPECT_FALSE(m.GetLayerDisp().IsActive());
  // The second round shows that the thread can be started again after it has been stopped.
  for (int32_t round = 0; round < 2; ++round) {
    m.SetLayerDispActive(true);
    EXPECT_TRUE(m.GetLayerDisp().IsActive());
    m.SetLayerDispActive(true);  // a second start changes nothing
    EXPECT_TRUE(m.GetLayerDisp().IsActive());
    m.SetLayerDispActive(false);
    EXPECT_FALSE(m.GetLayerDisp().IsActive());
    EXPECT_EQ(0, m.GetLayerDisp().GetQueuedCount()) << "pending work dropped";
  }
}
