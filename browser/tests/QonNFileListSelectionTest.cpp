// What the file list does with the user's choices on the headless back end:
// selection reports that list one change each (Ctrl+A, SelectOnly, by paths
// and by name), the selected items' on-disk paths, a click on the comment
// cell, and the header clicks that sort (checked against ls -S).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "browser/QonNFileList3.h"
#include "browser/QonNGroupData.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileListWindowScene.h"
#include "ui/CommonControls.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
namespace fs = std::filesystem;

// Puts a live file list over a temporary folder and reads its state back as file names, so the
// tests can compare it with plain lists and sets. A test writes its files first, then builds the
// scene, acts on the list or its control, and pumps messages where a notice has to arrive. Row
// numbers change with sorting and rescans, so the helpers translate them to names on each call.
struct Scene : qon_test::FileListScene {
  explicit Scene(const std::string& folder) : FileListScene(folder, 900, 300) {}
  // The record is used without a null check, so i must be a row that exists now.
  std::string NameAt(int32_t i) { return fs::path(list.RecordAt(i)->ownPath).filename().string(); }
  // Rows are read from top to bottom into a vector, so a comparison checks the sort order as well
  // as the contents.
  std::vector<std::string> Order() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i) out.push_back(NameAt(i));
    return out;
  }
  // This asks the control for its present state, while Snapshot reads the copies kept from the
  // last selection report. The two can differ, since a snapshot leaves out items whose state did
  // not change.
  std::set<std::string> Selected() {
    std::set<std::string> out;
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      if (list.List().GetItemState(i, kLvisSelected)) out.insert(NameAt(i));
    return out;
  }
  // The names of the last snapshot's copies in one state.
  std::set<std::string> Snapshot(int32_t state) {
    std::set<std::string> out;
    const QonNMultiFile& s = list.SelectionSnapshot();
    // One snapshot can hold newly selected and newly deselected copies together, so each is
    // filtered by its state.
    for (int32_t i = 0; i < s.GetCount(); ++i)
      if (s.GetAt(i)->selectionState == state) out.insert(fs::path(s.GetAt(i)->path).filename().string());
    return out;
  }
};

// ASSERT_TRUE needs a void function and returns from this one alone: after a failed write the
// calling test carries on with the failure recorded. The sizes matter to the sorting tests;
// elsewhere one byte is enough.
void MakeFiles(const qon_test::TempFolder& dir, const std::vector<std::pair<std::string, size_t>>& files) {
  for (const auto& [name, size] : files) ASSERT_TRUE(qon_test::WriteBytes(dir.File(name), size));
}

TEST(QonNFileListSelection, CtrlAListsOnlyTheNewlySelectedItemsInOneNotice) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"a.jpg", 1}, {"b.jpg", 1}, {"c.jpg", 1}, {"d.jpg", 1}, {"e.jpg", 1}});
  Scene s(dir.Path());
  // With b and d selected beforehand, Ctrl+A has just a, c and e left to change.
  s.list.List().SetItemState(s.Item("b.jpg"), kLvisSelected, kLvisSelected);
  s.list.List().SetItemState(s.Item("d.jpg"), kLvisSelected, kLvisSelected);
  SetFocus(s.list.List().Handle());
  // Deliver the reports of the two selections above before the counter is read, or they would be
  // counted as Ctrl+A's.
  Pump();
  const int32_t before = s.parent.selections;
  for (auto [key, down] : {std::pair{int32_t(kVkControl), true}, {int32_t('A'), true},
                           {int32_t('A'), true},  // a repeat adds nothing
                           {int32_t('A'), false}, {int32_t(kVkControl), false}}) {
    // Each key is pumped before the next is injected, so the A arrives while Ctrl is held down.
    InjectKey(key, down);
    Pump();
  }
  // Three items change over five key events, yet the counter rises by one.
  EXPECT_EQ(s.parent.selections - before, 1);
  EXPECT_EQ(s.Snapshot(QonNMultiFileData::kSelected), (std::set<std::string>{"a.jpg", "c.jpg", "e.jpg"}));
  EXPECT_TRUE(s.Snapshot(QonNMultiFileData::kDeselected).empty());
  // The count covers the whole selection, 2 from before plus 3 new, and not just the copies
  // listed.
  EXPECT_EQ(s.list.SelectionSnapshot().selectedCount, 5);
}

TEST(QonNFileListSelection, SelectOnlyReportsWhatChangedInOneNotice) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"a.jpg", 1}, {"b.jpg", 1}, {"c.jpg", 1}, {"d.jpg", 1}});
  // Each case starts with a and b selected. Choosing b deselects a and leaves b out of both sets,
  // because its state stays the same; choosing d adds d and drops a and b; choosing none drops
  // both and leaves a count of 0.
  struct Case {
    std::string only;  // "" for none
    std::set<std::string> selected, deselected;
    int32_t count;
  } cases[] = {
      {"b.jpg", {}, {"a.jpg"}, 1},
      {"d.jpg", {"d.jpg"}, {"a.jpg", "b.jpg"}, 1},
      {"", {}, {"a.jpg", "b.jpg"}, 0},
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps the selection of the previous one from changing the expected
    // differences.
    Scene s(dir.Path());
    s.list.List().SetItemState(s.Item("a.jpg"), kLvisSelected, kLvisSelected);
    s.list.List().SetItemState(s.Item("b.jpg"), kLvisSelected, kLvisSelected);
    Pump();
    const int32_t before = s.parent.selections;
    // An index of -1 selects nothing and clears what was selected.
    s.list.SelectOnly(c.only.empty() ? -1 : s.Item(c.only));
    Pump();
    EXPECT_EQ(s.parent.selections - before, 1) << c.only;
    EXPECT_EQ(s.Snapshot(QonNMultiFileData::kSelected), c.selected) << c.only;
    EXPECT_EQ(s.Snapshot(QonNMultiFileData::kDeselected), c.deselected) << c.only;
    EXPECT_EQ(s.list.SelectionSnapshot().selectedCount, c.count) << c.only;
    EXPECT_EQ(s.Selected(), c.only.empty() ? std::set<std::string>{} : std::set<std::string>{c.only});
    // With nothing chosen there is no item whose focus could be compared.
    if (!c.only.empty()) {
      EXPECT_EQ(s.list.List().GetNextItem(-1, kLvniFocused), s.Item(c.only));
    }
  }
}

TEST(QonNFileListSelection, ByNamesEachPathMatchesOnceAndTheLastIsFocused) {
  qon_test::TempFolder dir;
  // a.jpg and A.jpg are two files, so this needs a file system that tells letter case apart.
  MakeFiles(dir, {{"a.jpg", 1}, {"A.jpg", 1}, {"b.jpg", 1}, {"c.jpg", 1}});
  Scene s(dir.Path());
  s.list.List().SetItemState(s.Item("b.jpg"), kLvisSelected, kLvisSelected);
  Pump();
  // Neither path has the spelling of a file on disk, so both must match without regard to case.
  // A.JPG could mean either namesake, C.jpg just c.jpg.
  s.list.SelectByNames({dir.File("A.JPG"), dir.File("C.jpg")});
  Pump();
  const std::set<std::string> selected = s.Selected();
  EXPECT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected.count("c.jpg"), 1u);
  // Whichever namesake is taken, the sum is 1; selecting both would give 2.
  EXPECT_EQ(selected.count("a.jpg") + selected.count("A.jpg"), 1u);  // one path, one item
  EXPECT_EQ(s.list.List().GetNextItem(-1, kLvniFocused), s.Item("c.jpg"));
  EXPECT_EQ(s.Snapshot(QonNMultiFileData::kDeselected), std::set<std::string>{"b.jpg"});
  // Both namesakes by two paths.
  s.list.SelectByNames({dir.File("a.jpg"), dir.File("A.jpg")});
  EXPECT_EQ(s.Selected(), (std::set<std::string>{"a.jpg", "A.jpg"}));
}

TEST(QonNFileListSelection, ByNameIgnoresLetterCaseAndClearsWhenNothingMatches) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"a.jpg", 1}, {"Photo.JPG", 1}});
  Scene s(dir.Path());
  // The cases share one scene and their order matters: "photo" comes after a match, so its empty
  // set shows that the old selection was cleared. It also shows that a name without its extension
  // does not match.
  struct Case {
    std::string name;
    bool found;
    std::set<std::string> selected;
  } cases[] = {{"photo.jpg", true, {"Photo.JPG"}}, {"PHOTO.JPG", true, {"Photo.JPG"}}, {"photo", false, {}},
               {"A.JPG", true, {"a.jpg"}}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.list.SelectByName(c.name), c.found) << c.name;
    EXPECT_EQ(s.Selected(), c.selected) << c.name;
  }
}

TEST(QonNFileListSelection, SelectedPathsNameTheFilesOnDisk) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"IMG_0001.JPG.$qons1", 40}, {"plain.jpg", 1}});
  // SelectAll takes this folder too, which is what makes the two counts below differ.
  fs::create_directory(dir.File("sub"));
  Scene s(dir.Path());
  s.list.SelectAll();
  std::vector<std::string> paths;
  // With true the folder is left out, giving 2 files; with false it is counted as well, giving 3.
  EXPECT_EQ(s.list.CollectSelectedPaths(&paths, true), 2);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{dir.File("IMG_0001.JPG.$qons1"), dir.File("plain.jpg")}));
  for (const std::string& p : paths) EXPECT_TRUE(fs::is_regular_file(p)) << p;
  paths.clear();
  EXPECT_EQ(s.list.CollectSelectedPaths(&paths, false), 3);
}

TEST(QonNFileListSelection, AClickOnTheSelectedItemsCommentCellOpensTheEditor) {
  if (!qon_test::HaveTool("cjpeg")) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(qon_test::MakeJpeg(dir.File("a.jpg"), 8, 8));
  ASSERT_TRUE(qon_test::MakeJpeg(dir.File("b.jpg"), 8, 8));
  Scene s(dir.Path());
  const int32_t a = s.Item("a.jpg"), b = s.Item("b.jpg");
  s.list.SelectOnly(a);
  Pump();
  Rect cell;
  // A point outside the comment cells gives -1, and the rectangle may be null when it is not
  // wanted.
  ASSERT_EQ(s.list.HitTestCommentCell({0, 0}, nullptr), -1);
  Rect row;
  s.list.List().GetItemRect(b, &row, kLvirBounds);
  // The comment cell of b, found by the hit test from its row.
  int32_t left = row.left;
  const int32_t column = s.list.CommentColumnIndex();
  ASSERT_GE(column, 0);
  // The cell begins where the columns before it end, so their widths are added to the row's left
  // edge.
  for (int32_t c = 0; c < column; ++c) left += s.list.List().GetColumnWidth(c);
  const Point inB{left + 5, row.top + 3};
  EXPECT_EQ(s.list.HitTestCommentCell(inB, &cell), b);
  // The reported cell starts 2 pixels inside the column, so the test point at 5 lies 3 pixels
  // within it.
  EXPECT_EQ(cell.left, left + 2);
  // Another item's comment cell selects it alone; the selected one's opens
  // the edit.
  EXPECT_TRUE(s.list.OnClick(inB));
  EXPECT_EQ(s.Selected(), std::set<std::string>{"b.jpg"});
  EXPECT_FALSE(s.list.CommentEdit().IsEditing());
  EXPECT_TRUE(s.list.OnClick(inB));
  EXPECT_TRUE(s.list.CommentEdit().IsEditing());
  // Close the editor so that the last click is judged without an edit in progress.
  s.list.CommentEdit().CancelIfEditing();
  // Outside the comment column the click is the control's.
  EXPECT_FALSE(s.list.OnClick({row.left + 5, row.top + 3}));
}

// ---- sorting ---------------------------------------------------------------

void ClickHeader(Scene& s, int32_t subItem) {
  // The notice is built by hand as the list control would send it for a header click, so no mouse
  // position is needed. SendMessage returns after it is handled, and callers can read the new
  // order at once.
  ListViewNotify n;
  n.header.from = s.list.List().Handle();
  n.header.idFrom = QonNFileList3::kListId;
  n.header.code = kLvnColumnClick;
  n.subItem = subItem;
  s.list.SendMessage(kWmNotify, QonNFileList3::kListId, LParam(&n));
}

TEST(QonNFileListCommands, TheSizeColumnClickedTwiceSortsBothWaysAndAttributesDoNothing) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"m.jpg", 3000}, {"a.jpg", 1000}, {"z.jpg", 2000}, {"k.jpg", 5000}, {"b.jpg", 4000}});
  fs::create_directory(dir.File("sub"));
  Scene s(dir.Path());
  // ls -S: largest first (files only).
  std::istringstream ls(qon_test::RunRead("ls -S " + qon_test::Quote(dir.Path()) + " | grep -v '^sub$'"));
  std::vector<std::string> largestFirst;
  for (std::string n; std::getline(ls, n);) largestFirst.push_back(n);
  // Stops the test if ls listed anything besides the five files, since both expected orders are
  // built from its output.
  ASSERT_EQ(largestFirst.size(), 5u);
  std::vector<std::string> smallestFirst(largestFirst.rbegin(), largestFirst.rend());

  // The first click on a new column sorts ascending with the folder in front: sub, a 1000, z 2000,
  // m 3000, b 4000, k 5000.
  ClickHeader(s, 2);
  std::vector<std::string> up = {"sub"};
  up.insert(up.end(), smallestFirst.begin(), smallestFirst.end());
  EXPECT_EQ(s.Order(), up);
  EXPECT_EQ(s.list.SortColumn(), 2);
  ClickHeader(s, 2);
  std::vector<std::string> down = largestFirst;
  // Descending reverses the folder's place too, so sub goes from first to last.
  down.push_back("sub");
  EXPECT_EQ(s.Order(), down);
  EXPECT_FALSE(s.list.SortAscending(2));
  ClickHeader(s, 5);  // attributes
  EXPECT_EQ(s.Order(), down);
  EXPECT_EQ(s.list.SortColumn(), 2);
  // Back to names: ascending as it was left.
  ClickHeader(s, 0);
  // Each column keeps its own direction: size was left descending, but names come back ascending.
  EXPECT_EQ(s.Order(), (std::vector<std::string>{"sub", "a.jpg", "b.jpg", "k.jpg", "m.jpg", "z.jpg"}));
}

// The pixel-count order measures the images whether their column is shown
// (details) or not (large icons); the areas come from ImageMagick's
// identify, a file that is no image counts 0.
TEST(QonNFileListCommands, PixelCountOrderMeasuresTheImagesWithOrWithoutTheirColumn) {
  if (!qon_test::HaveTool("cjpeg") || !qon_test::HaveTool("identify"))
    QON_SKIP_WITHOUT_TOOL("cjpeg or identify", "libjpeg-turbo-progs imagemagick");
  qon_test::TempFolder dir;
  // The areas are 900, 100, 200 and 144, all different, so the order e, b, d, c, a has no ties. It
  // matches neither the name order nor the order by width.
  const struct {
    const char* name;
    int w, h;
  } images[] = {{"a.jpg", 30, 30}, {"b.jpg", 10, 10}, {"c.jpg", 40, 5}, {"d.jpg", 12, 12}};
  for (const auto& i : images) ASSERT_TRUE(qon_test::MakeJpeg(dir.File(i.name), i.w, i.h));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("e.jpg"), 40));  // no image
  // The file that is no image is entered by hand with area 0, as identify has no size to give for
  // it.
  std::vector<std::pair<long, std::string>> areas = {{0, "e.jpg"}};
  for (const auto& i : images) {
    std::istringstream size(qon_test::RunRead("identify -format '%w %h' " + qon_test::Quote(dir.File(i.name))));
    long w = 0, h = 0;
    size >> w >> h;
    // The area comes first in the pair, so the plain sort below orders by area.
    areas.emplace_back(w * h, i.name);
  }
  std::sort(areas.begin(), areas.end());
  std::vector<std::string> expected;
  for (const auto& a : areas) expected.push_back(a.second);
  for (const int32_t mode : {5, 2}) {
    // A new scene for each mode makes the first menu call start the pixel order afresh, hence
    // ascending.
    Scene s(dir.Path());
    s.list.SetViewMode(mode);
    Pump();
    s.list.ExecuteViewMenuItem(2);  // by pixel count
    EXPECT_EQ(s.Order(), expected) << "view mode " << mode;
    s.list.ExecuteViewMenuItem(2);  // again: the other way
    EXPECT_EQ(s.Order(), std::vector<std::string>(expected.rbegin(), expected.rend())) << "view mode " << mode;
  }
}

TEST(QonNFileListCommands, TimeOrderFollowsTheFileTimesWithNamesBreakingTies) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"x.jpg", 1}, {"y.jpg", 1}, {"w.jpg", 1}, {"v.jpg", 1}});
  // x and v share one time, and x was written first, so v coming before x can be put down to the
  // name.
  qon_test::SetTime(dir.File("x.jpg"), "2021-01-01 00:00:00");
  qon_test::SetTime(dir.File("y.jpg"), "2020-01-01 00:00:00");
  qon_test::SetTime(dir.File("w.jpg"), "2022-01-01 00:00:00");
  qon_test::SetTime(dir.File("v.jpg"), "2021-01-01 00:00:00");
  Scene s(dir.Path());
  s.list.SortBy(4, false);
  EXPECT_EQ(s.Order(), (std::vector<std::string>{"y.jpg", "v.jpg", "x.jpg", "w.jpg"}));
  // A second header click on a column would turn the order round; this call on the same column
  // must not.
  s.list.SortBy(4, true);  // forced: the direction stays
  EXPECT_EQ(s.Order(), (std::vector<std::string>{"y.jpg", "v.jpg", "x.jpg", "w.jpg"}));
}

}  // namespace

namespace {

// The folder's group file made by the group data itself: group 0 of the
// given names, the first its representative.
void MakeGroup(const qon_test::TempFolder& dir, const std::vector<std::string>& names) {
  // Call this before the scene is built, so the group is on disk when the folder is first listed.
  // Commit must come before Close, and each step returns 0 on success.
  QonNGroupData g;
  ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
  ASSERT_EQ(g.CreateGroup(names, -1), 0);
  ASSERT_EQ(g.Commit(true), 0);
  g.Close();
}

}  // namespace

TEST(QonNFileListCommands, AnOwnerDrawnListPutsGroupMembersBehindTheirRepresentative) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"a.jpg", 50}, {"b.jpg", 10}, {"c.jpg", 30}, {"d.jpg", 20}, {"e.jpg", 40}});
  fs::create_directory(dir.File("sub"));
  MakeGroup(dir, {"a.jpg", "c.jpg", "e.jpg"});
  struct Case {
    bool ownerDrawn;
    bool ascending;
    std::vector<std::string> order;
  };
  // By size: b 10, d 20, c 30, e 40, a 50. The members c and e take the
  // place of their representative a, behind it, by size among themselves;
  // descending turns everything round, the group rules too.
  const Case cases[] = {
      {false, true, {"sub", "b.jpg", "d.jpg", "c.jpg", "e.jpg", "a.jpg"}},
      {true, true, {"sub", "b.jpg", "d.jpg", "a.jpg", "c.jpg", "e.jpg"}},
      {true, false, {"e.jpg", "c.jpg", "a.jpg", "d.jpg", "b.jpg", "sub"}},
  };
  for (const Case& c : cases) {
    Scene s(dir.Path());
    // The scene has already listed the folder when these settings are made, so the order is not
    // checked until the message below lists it again.
    s.list.ownerDrawn = c.ownerDrawn;
    s.list.SetSortOrder(2, c.ascending);
    s.list.SendMessage(QonNNotifyMessage(), 26, 0);  // listed again with the settings
    EXPECT_EQ(s.Order(), c.order) << "owner-drawn " << c.ownerDrawn << ", ascending " << c.ascending;
    // The group's records, and each member's group from the file.
    ASSERT_EQ(s.list.GroupRecords().size(), 3u);
    const QonNFileList3Item* a = s.list.RecordAt(s.Item("a.jpg"));
    const QonNFileList3Item* e = s.list.RecordAt(s.Item("e.jpg"));
    ASSERT_TRUE(a && a->groupInfo && e && e->groupInfo);
    EXPECT_EQ(a->groupInfo->group, 0);
    // The lowest flag bit marks the representative: set for a, clear for the member e.
    EXPECT_EQ(a->groupInfo->flags & 1u, 1u);
    EXPECT_EQ(e->groupInfo->flags & 1u, 0u);
    // A file outside any group has no group info, so the pointer must be tested before use.
    EXPECT_EQ(s.list.RecordAt(s.Item("b.jpg"))->groupInfo, nullptr);
    EXPECT_EQ(s.list.FindGroupRepresentative(0), a);
  }
}

TEST(QonNFileListRescan, ItemsAddedByARescanAreSortedIn) {
  qon_test::TempFolder dir;
  MakeFiles(dir, {{"a.jpg", 10}, {"c.jpg", 30}, {"e.jpg", 50}});
  Scene s(dir.Path());
  s.list.List().SetItemState(s.Item("c.jpg"), kLvisSelected, kLvisSelected);
  // These files appear after the scene has listed the folder, so only the rescan can bring them
  // in.
  MakeFiles(dir, {{"b.jpg", 20}, {"d.jpg", 40}});
  fs::create_directory(dir.File("z-folder"));
  ASSERT_TRUE(s.list.Rescan(false));
  EXPECT_EQ(s.Order(), (std::vector<std::string>{"z-folder", "a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
  // The selection follows the file and not the row: c moves from row 1 to row 3 as z-folder and b
  // come in above it.
  EXPECT_EQ(s.Selected(), std::set<std::string>{"c.jpg"});
  // By size descending, a new file among them takes its place too.
  ClickHeader(s, 2);
  // The first click sorts by size ascending, this one turns it to descending.
  ClickHeader(s, 2);
  MakeFiles(dir, {{"f.jpg", 25}});
  ASSERT_TRUE(s.list.Rescan(false));
  // At 25 bytes f belongs between c with 30 and b with 20.
  EXPECT_EQ(s.Order(), (std::vector<std::string>{"e.jpg", "d.jpg", "c.jpg", "f.jpg", "b.jpg", "a.jpg", "z-folder"}));
  EXPECT_EQ(s.Selected(), std::set<std::string>{"c.jpg"});
}
