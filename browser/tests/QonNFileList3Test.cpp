// The file list over test folders on the headless back end: what a listing
// shows under each filter and hidden mode, the counts of code 4, cell texts
// asked for only when read and then kept, the rescans by the folder watch
// (removals, additions, only changed cells reset, suspension, a vanished
// folder, names that differ only in case), the view modes' column widths,
// the comment edit over its cell and a golden picture of the details view.
// Exif texts are checked against exiftool on files it tagged; dates against
// date(1).
#include "browser/QonNFileList3.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/QonNImageMgr.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/ScrambleTestFiles.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/DialogTestUtil.h"

#ifndef QON_GOLDEN_DIR
// The fallback is joined from string literals, so QON_BROWSER_SOURCE_DIR has to be a quoted
// literal from the build. It stands ahead of the two includes below so that the macro is already
// defined when they are read.
#define QON_GOLDEN_DIR QON_BROWSER_SOURCE_DIR "/tests/golden"
#endif
#include "platform/tests/RequiredTool.h"
#include "ui/tests/GoldenImage.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
using qon_test::ListParent;
using qon_test::MakeJpeg;
using qon_test::Quote;
using qon_test::RunRead;
using qon_test::SetTime;
using qon_test::Tag;
using qon_test::WriteBytes;

namespace fs = std::filesystem;

// Records every cell asked for, by on-disk name and kind.
class RecordingList : public QonNFileList3 {
public:
  // One entry per request, in order and with repeats kept, so its size counts requests. Tests
  // clear it after a first ReadAll, and what is in it afterwards was asked for again.
  std::vector<std::pair<std::string, int32_t>> asked;
  bool acceptOwnContainers = false;
  bool GetItemText(LvItem* item) override {
    // Noted before the base class answers, and under the file name on disk rather than the text
    // shown. A row without a record is left out of the log but still gets its text.
    if (QonNFileList3Item* r = RecordAt(item->item)) asked.emplace_back(fs::path(r->ownPath).filename().string(), item->subItem);
    return QonNFileList3::GetItemText(item);
  }
  bool IsImageFile(const std::string& path) override {
    // Lets a test have .qlf files counted as images; every other path keeps the base class's
    // verdict. Set acceptOwnContainers before Open, since the listing is made there.
    if (acceptOwnContainers && QonNExtensionOf(path) == "qlf") return true;
    return QonNFileList3::IsImageFile(path);
  }
};

// Members are destroyed in reverse order: the list goes before its parent window, and both go
// before the DialogScope. Keep this order when adding members.
struct Scene {
  DialogScope scope;
  ListParent parent;
  RecordingList list;
  explicit Scene(int32_t viewMode = 5, int32_t width = 900, int32_t height = 300) {
    // A path that does not exist keeps a test folder from being taken for the desktop. The desktop
    // test overwrites it before it calls Open.
    list.desktopFolder = "/nonexistent-desktop";
    list.SetViewMode(viewMode);
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor. A failed Create is therefore reported, but the constructor runs on.
    EXPECT_TRUE(parent.Create(0, "files", kWsPopup | kWsVisible, Rect{0, 0, width, height}, {}));
    EXPECT_TRUE(list.Create(Rect{0, 0, width, height}, parent.Handle()));
    list.WatchThread().SetQuietRoundMs(5);
    Pump();
  }
  void Open(const std::string& folder) {
    QonNMFolderUpdate d;
    // A fatal failure here leaves only Open. The calling test goes on with a list that has not
    // changed folder.
    ASSERT_TRUE(d.SetFromPath(folder));
    list.ChangeFolder(d);
    Pump();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i) out.push_back(list.List().GetItemText(i, 0));
    // Sorted by bytes, so the list's own order plays no part in the comparison. Expected names
    // need the same order: '.' before capitals, capitals before small letters, Japanese text last.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Looks a row up by its exact name on disk, case included, and gives -1 if there is none. An
  // index holds only until rows are added or removed, so tests look it up again after a rescan.
  int32_t Item(const std::string& name) {
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      if (QonNFileList3Item* r = list.RecordAt(i))
        if (fs::path(r->ownPath).filename() == name) return i;
    return -1;
  }
  std::string Cell(const std::string& name, int32_t kind) {
    const int32_t i = Item(name);
    // "<missing>" keeps an absent row apart from an existing row whose cell is empty. The read
    // goes through the list control, so it may trigger GetItemText and add to the log.
    return i < 0 ? "<missing>" : list.List().GetItemText(i, kind);
  }
  // Every cell of every row read, as a paint of all rows would.
  void ReadAll() {
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      for (const auto& c : list.Columns()) list.List().GetItemText(i, c.kind);
  }
  // Folds the log down to distinct names, which tells which rows were asked for but not how often.
  std::set<std::string> AskedNames() const {
    std::set<std::string> out;
    for (const auto& a : list.asked) out.insert(a.first);
    return out;
  }
};

bool Tools() { return qon_test::HaveTool("cjpeg"); }

// ---- listing -----------------------------------------------------------------

void MakeListingFolder(const std::string& d, bool sideFileIsFolder) {
  ASSERT_TRUE(MakeJpeg(d + "/a.jpg", 8, 8));
  ASSERT_TRUE(MakeJpeg(d + "/b.JPG", 8, 8));
  ASSERT_TRUE(MakeJpeg(d + "/.hidden.jpg", 8, 8));
  WriteBytes(d + "/notes.txt", 10);
  WriteBytes(d + "/X.DLL", 10);
  // These three and the .fld entry below must not show under any filter. Their spellings differ in
  // case, so a match that minded case would let one of them through.
  WriteBytes(d + "/$ImgInfo.lck", 1);
  WriteBytes(d + "/$ImgInfo.qaf", 1);
  WriteBytes(d + "/$IMGINFO.tmp", 1);
  fs::create_directory(d + "/sub");
  fs::create_directory(d + "/.Trash-1000");
  // The .fld entry comes as a folder in small letters or as a file in mixed case, so both kinds
  // and both spellings are covered.
  if (sideFileIsFolder)
    fs::create_directory(d + "/$qonfldr.fld");
  else
    WriteBytes(d + "/$QonFldr.fld", 1);
}

TEST(QonNFileList3, ListingFollowsTheFilterAndTheHiddenModeAndNeverShowsSideFiles) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  const uint32_t allFiles = 0xB0000002u;
  // The rows differ in few settings so that each effect can be read off. Low digit 3 leaves
  // notes.txt out and 2 lets it in; without bit 0x20000000 "sub" goes. Hidden mode 2 drops X.DLL
  // and the dot file, 1 brings back X.DLL, 0 brings back both. In the fifth row the six items are
  // 1 folder, 3 images and two other files.
  const struct {
    uint32_t filter;
    int32_t hidden;
    bool sideFolder;
    std::vector<std::string> names;
    int32_t folders, images;
  } cases[] = {
      {0xB0000003u, 2, true, {"a.jpg", "b.JPG", "sub"}, 1, 2},
      {0xB0000003u, 2, false, {"a.jpg", "b.JPG", "sub"}, 1, 2},
      {allFiles, 2, false, {"a.jpg", "b.JPG", "notes.txt", "sub"}, 1, 2},
      {allFiles, 1, true, {"X.DLL", "a.jpg", "b.JPG", "notes.txt", "sub"}, 1, 2},
      {allFiles, 0, false, {".hidden.jpg", "X.DLL", "a.jpg", "b.JPG", "notes.txt", "sub"}, 1, 3},
      {0xB0000003u, 0, true, {".hidden.jpg", "a.jpg", "b.JPG", "sub"}, 1, 3},
      {0x90000003u, 2, true, {"a.jpg", "b.JPG"}, 0, 2},
  };
  for (const auto& c : cases) {
    qon_test::TempFolder dir;
    MakeListingFolder(dir.Path(), c.sideFolder);
    Scene s;
    s.list.contentFilter = c.filter;
    s.list.hiddenMode = c.hidden;
    s.Open(dir.Path());
    std::vector<std::string> want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(s.Names(), want) << std::hex << c.filter << " hidden " << c.hidden;
    // Fatal because back() on an empty vector is undefined.
    ASSERT_FALSE(s.parent.counts.empty()) << "notification 4";
    const QonNFileListCounts& n = s.parent.counts.back();
    EXPECT_EQ(n.folder, dir.Path());
    EXPECT_EQ(n.items, int32_t(want.size()));
    EXPECT_EQ(n.folders, c.folders);
    EXPECT_EQ(n.images, c.images);
  }
}

TEST(QonNFileList3, AScrambledImageIsListedOnlyWhenItsHeaderReadsWithTheAccessText) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(MakeJpeg(dir.File("plain.jpg"), 16, 16));
  ASSERT_TRUE(qon_test::ScrambleFile(dir.File("plain.jpg"), dir.File("good.jpg.$qons1"), "access"));
  ASSERT_TRUE(qon_test::ScrambleFile(dir.File("plain.jpg"), dir.File("other.jpg.$qons1"), "another text"));
  // A file cut behind its header (the header still reads), and one cut
  // inside its header.
  {
    std::ifstream in(dir.File("good.jpg.$qons1"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The two output streams below are temporaries, closed at the end of their
    // statements, so the files are complete before any listing.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir.File("cut.jpg.$qons1"), std::ios::binary) << bytes.substr(0, 300);
    std::ofstream(dir.File("short.jpg.$qons1"), std::ios::binary) << bytes.substr(0, 40);
  }
  // With the source gone, just the four scrambled files are left, and the expected lists need no
  // entry for it.
  fs::remove(dir.File("plain.jpg"));
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"access", {"cut.jpg", "good.jpg"}},
      {"", {"cut.jpg", "good.jpg", "other.jpg", "short.jpg"}},  // without the text: by the extension
  };
  // With "access", other.jpg drops out because it was scrambled with another text, and short.jpg
  // because its 40 bytes end inside the header. The names shown lack the ".$qons1" ending. The
  // expected names are compared unsorted, so they must be written in byte order.
  for (const auto& c : cases) {
    Scene s;
    s.list.SetScrambleText(c.text);
    s.Open(dir.Path());
    EXPECT_EQ(s.Names(), c.names) << "access text \"" << c.text << "\"";
  }
}

TEST(QonNFileList3, TheDesktopAddsTheComputerOnlyWhenItemsOutsideTheFileSystemAreListed) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  MakeListingFolder(dir.Path(), true);
  // The two filters differ in bit 0x80000000 alone, so the extra row can be put down to that bit.
  for (uint32_t filter : {0xB0000003u, 0x30000003u}) {
    Scene s;
    s.list.desktopFolder = dir.Path();
    s.list.contentFilter = filter;
    s.Open(dir.Path());
    EXPECT_TRUE(s.list.ShowsDesktop());
    std::vector<std::string> want = {"a.jpg", "b.JPG", "sub"};
    if (filter & 0x80000000u) want.push_back("コンピュータ");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(s.Names(), want);
    if (filter & 0x80000000u) {
      // Opening it asks the owner for the virtual folder by name (code 11).
      for (int32_t i = 0; i < s.list.List().GetItemCount(); ++i)
        if (s.list.List().GetItemText(i, 0) == "コンピュータ") {
          EXPECT_EQ(s.list.List().GetItemText(i, 3), "ｼｽﾃﾑﾌｫﾙﾀﾞ");
          s.list.OnDoubleClick(i);
        }
      // Exactly one text shows two things at once: one row carried this name, and one double click
      // sent one request. It is fatal because texts[0] is read next.
      ASSERT_EQ(s.parent.texts.size(), 1u);
      EXPECT_EQ(s.parent.texts[0], "コンピュータ");
    }
  }
}

TEST(QonNFileList3, OpeningTheSameFolderAgainChangesNothingAndCode26ListsAgain) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  MakeListingFolder(dir.Path(), true);
  Scene s;
  s.Open(dir.Path());
  s.ReadAll();
  // The parent stores one set of counts per notification 4, so the length of this vector tells
  // whether a listing took place.
  const size_t listings = s.parent.counts.size();
  s.list.asked.clear();
  s.Open(dir.Path());
  EXPECT_EQ(s.parent.counts.size(), listings);
  s.ReadAll();
  EXPECT_TRUE(s.list.asked.empty()) << "kept texts";
  // Code 26 drops the kept texts along with the rows: the ReadAll after it asks for all three rows
  // again, where the one after reopening the folder asked for none.
  s.list.SendMessage(QonNNotifyMessage(), 26, 0);
  EXPECT_EQ(s.parent.counts.size(), listings + 1);
  s.ReadAll();
  EXPECT_EQ(s.AskedNames(), (std::set<std::string>{"a.jpg", "b.JPG", "sub"})) << "listed anew";
}

TEST(QonNFileList3, ColumnWidthsSurviveIconViewsAndTheCommentColumnCanBeLeftOut) {
  qon_test::TempFolder dir;
  for (bool comment : {true, false}) {
    Scene s(5);
    s.list.commentColumn = comment;
    // The table is built at creation: make a second list for the switch.
    RecordingList other;
    other.commentColumn = comment;
    other.SetViewMode(5);
    ASSERT_TRUE(other.Create(Rect{0, 0, 600, 200}, s.parent.Handle()));
    // The kinds run from 0 to 12, which makes 13 columns. The comment is kind 6, and without it
    // twelve remain and its index is -1.
    EXPECT_EQ(other.List().ColumnCount(), comment ? 13 : 12);
    EXPECT_EQ(other.CommentColumnIndex(), comment ? 6 : -1);
    // Widths are set in mode 5, then the view passes through modes 2 and 4. They have to be stored
    // on leaving the columns and put back on return, or 77 and 143 would be lost.
    other.List().SetColumnWidth(2, 77);
    other.List().SetColumnWidth(0, 143);
    other.SetViewMode(2);
    EXPECT_EQ(other.CommentColumnIndex(), -1);
    other.SetViewMode(4);
    other.SetViewMode(5);
    EXPECT_EQ(other.List().GetColumnWidth(2), 77);
    EXPECT_EQ(other.List().GetColumnWidth(0), 143);
    EXPECT_EQ(other.CommentColumnIndex(), comment ? 6 : -1);
    // Without the comment column no column may have kind 6. With it the comparison is against -1,
    // a value no column should carry.
    for (const auto& c : other.Columns()) EXPECT_NE(c.kind, comment ? -1 : 6);
  }
}

TEST(QonNFileList3, CommentEditOverItsCellStoresTheTextWithinTwentyCharacters) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(MakeJpeg(dir.File("shot.jpg"), 8, 8));
  {
  // The block ends the first list's life before the file is read, so the checks below cannot be
  // answered from its memory.
  Scene s;
  s.Open(dir.Path());
  EXPECT_EQ(s.list.CommentEdit().Limit(), uint32_t(QonNFileList3::kCommentLimit));
  EXPECT_EQ(s.list.CommentEdit().GetMode(), QonNEditWnd::kCommentMode);
  const int32_t item = s.Item("shot.jpg");
  EXPECT_EQ(s.Cell("shot.jpg", 6), "");
  ASSERT_TRUE(s.list.BeginCommentEdit(item));
  // Longer than the limit on purpose: "sunset over the bay," is exactly 20 characters, spaces and
  // comma included, so the cut falls right after the comma.
  plat_test::Type("sunset over the bay, day two");
  plat_test::Press(kVkReturn);
  EXPECT_FALSE(s.list.CommentEdit().IsEditing());
  EXPECT_EQ(s.Cell("shot.jpg", 6), "sunset over the bay,") << "twenty characters";
  EXPECT_EQ(GetFocus(), s.list.List().Handle()) << "code 56 gives the list the focus";
  // Escape keeps the old comment.
  ASSERT_TRUE(s.list.BeginCommentEdit(item));
  plat_test::Type("x");
  plat_test::Press(kVkEscape);
  EXPECT_EQ(s.Cell("shot.jpg", 6), "sunset over the bay,");
  }
  // The comment lives in the folder's image information, not in the list: the
  // file holds it, and a new list of the folder shows it.
  std::ifstream in(dir.File("$ImgInfo.qaf"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The folder began with shot.jpg alone, so this file came into being while the list was open.
  // The search works on raw bytes and relies on the comment being stored as plain, unbroken text.
  EXPECT_NE(bytes.find("sunset over the bay,"), std::string::npos);
  Scene again;
  again.Open(dir.Path());
  EXPECT_EQ(again.Cell("shot.jpg", 6), "sunset over the bay,");
}

TEST(QonNFileList3, CtrlASelectsAllOncePerPressWithOneSelectionNotice) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(MakeJpeg(dir.File("p" + std::to_string(i) + ".jpg"), 8, 8));
  Scene s;
  s.Open(dir.Path());
  // Injected keys go to the window with the focus, so the list control needs it before Ctrl is
  // pressed.
  SetFocus(s.list.List().Handle());
  Pump();
  // Notices sent while the folder was opened are not to count, so the check below uses the
  // difference.
  const int32_t before = s.parent.selections;
  plat::InjectKey(kVkControl, true);
  Pump();
  // Three key-downs with no key-up between them act as one held key. Selecting five rows three
  // times over could send many notices; the test allows one.
  for (int i = 0; i < 3; ++i) {
    plat::InjectKey('A', true);  // held: the key repeats
    Pump();
  }
  plat::InjectKey('A', false);
  Pump();
  plat::InjectKey(kVkControl, false);
  Pump();
  EXPECT_EQ(s.list.List().GetSelectedCount(), 5);
  EXPECT_EQ(s.parent.selections - before, 1);
  ASSERT_GE(s.list.SelectionSnapshot().GetCount(), 5);
}

// ---- rescans -----------------------------------------------------------------

void MakeRescanFolder(const qon_test::TempFolder& dir) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) ASSERT_TRUE(MakeJpeg(dir.File(n), 16, 12));
  // A fixed time on every file makes later changes exact: a test can move the time alone, or
  // change the size and put the time back.
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) SetTime(dir.File(n), "2020-01-02 03:04:05");
}

TEST(QonNFileListRescan, OutsideCreateDeleteAndRenameLeaveTheOtherRowsAndTheirTextsAlone) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  MakeRescanFolder(dir);
  Scene s;
  s.Open(dir.Path());
  s.ReadAll();
  s.list.List().SetItemState(s.Item("b.jpg"), kLvisSelected, kLvisSelected);
  // Cleared after all cells were read once, so each later entry stands for a cell whose kept text
  // was lost.
  s.list.asked.clear();
  const int64_t statusBefore = s.list.StatusReads(), enumerationsBefore = s.list.Enumerations();
  ASSERT_TRUE(MakeJpeg(dir.File("new.jpg"), 16, 12));
  fs::remove(dir.File("c.jpg"));
  fs::rename(dir.File("d.jpg"), dir.File("e.jpg"));
  s.list.SendMessage(QonNNotifyMessage(), 7, 0);
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"a.jpg", "b.jpg", "e.jpg", "new.jpg"}));
  // Six reads: a, b, c and d as listed before, of which c and d turn out to be gone, then e.jpg
  // and new.jpg as additions.
  EXPECT_EQ(s.list.StatusReads() - statusBefore, 4 + 2) << "one status read per listed item and per added one";
  EXPECT_EQ(s.list.Enumerations() - enumerationsBefore, 1) << "one enumeration";
  EXPECT_EQ(s.list.List().GetItemState(s.Item("b.jpg"), kLvisSelected), kLvisSelected);
  s.ReadAll();
  // A rename is seen as one row removed and another added, so e.jpg is asked for anew although its
  // content is the same as d.jpg's.
  EXPECT_EQ(s.AskedNames(), (std::set<std::string>{"e.jpg", "new.jpg"})) << "only the added rows are asked for";
  EXPECT_EQ(s.parent.counts.back().items, 4);
}

TEST(QonNFileListRescan, ASizeChangeWithoutATimeChangeResetsOnlyTheSizeCell) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  MakeRescanFolder(dir);
  Scene s;
  s.Open(dir.Path());
  s.ReadAll();
  s.list.asked.clear();
  {
    // The inner block closes the stream before the time is set back. Closing writes out buffered
    // bytes, which would otherwise move the file time again afterwards.
    std::ofstream f(dir.File("b.jpg"), std::ios::app | std::ios::binary);
    f << std::string(5000, '\0');
  }
  SetTime(dir.File("b.jpg"), "2020-01-02 03:04:05");
  EXPECT_TRUE(s.list.Rescan(false));
  s.ReadAll();
  // One entry in the whole log means that neither the other files nor the other cells of b.jpg
  // lost their texts.
  ASSERT_EQ(s.list.asked.size(), 1u);
  EXPECT_EQ(s.list.asked[0], (std::pair<std::string, int32_t>{"b.jpg", 2}));
  const uintmax_t size = fs::file_size(dir.File("b.jpg"));
  EXPECT_EQ(s.Cell("b.jpg", 2), QonNFileList3::SizeText(size, false));
  // A time change alone resets the date and pixel cells and is no change.
  SetTime(dir.File("c.jpg"), "2021-06-07 08:09:10");
  s.list.asked.clear();
  // False although cells were reset: the return value speaks of rows and sizes, not of times. A
  // caller cannot conclude from false that every kept text is still in place.
  EXPECT_FALSE(s.list.Rescan(false));
  s.ReadAll();
  std::set<int32_t> kinds;
  for (const auto& a : s.list.asked) {
    EXPECT_EQ(a.first, "c.jpg");
    kinds.insert(a.second);
  }
  // Of c.jpg the date (4) and pixel count (1) are asked for again, while name (0), size (2) and
  // type (3) stay. The remaining kinds are left open here.
  EXPECT_TRUE(kinds.count(4) && kinds.count(1));
  EXPECT_FALSE(kinds.count(2) || kinds.count(0) || kinds.count(3));
}

TEST(QonNFileListRescan, AChangeDuringASuspensionIsAppliedOnceAtResume) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  MakeRescanFolder(dir);
  Scene s;
  s.Open(dir.Path());
  s.list.SuspendWatch();
  ASSERT_TRUE(MakeJpeg(dir.File("late.jpg"), 8, 8));
  // Taken after the new file is made, so that only the three messages and the resume can add to
  // it.
  const int64_t e0 = s.list.Enumerations();
  for (int i = 0; i < 3; ++i) s.list.SendMessage(QonNNotifyMessage(), 7, 0);
  EXPECT_EQ(s.list.Enumerations(), e0) << "nothing while suspended";
  EXPECT_EQ(s.Item("late.jpg"), -1);
  // Three messages leave one pending rescan. ResumeWatch runs it itself and returns true, and a
  // second call finds nothing to do and returns false.
  EXPECT_TRUE(s.list.ResumeWatch());
  EXPECT_EQ(s.list.Enumerations(), e0 + 1) << "applied once";
  EXPECT_GE(s.Item("late.jpg"), 0);
  EXPECT_FALSE(s.list.ResumeWatch()) << "nothing pending any more";
}

TEST(QonNFileListRescan, AVanishedFolderKeepsItsItems) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  // The listed folder is a child of the temporary one, so the test can delete it while the
  // TempFolder object keeps its own directory.
  const std::string folder = dir.File("shots");
  fs::create_directory(folder);
  for (const char* n : {"a.jpg", "b.jpg"}) ASSERT_TRUE(MakeJpeg(folder + "/" + n, 8, 8));
  Scene s;
  s.Open(folder);
  fs::remove_all(folder);
  // With the folder gone, every file in it is gone too. The rescan must not take that for
  // deletions one by one, which would empty the list; it reports no change.
  EXPECT_FALSE(s.list.Rescan(false));
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(QonNFileListRescan, NamesThatDifferOnlyInCaseStayOneToOne) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(MakeJpeg(dir.File("IMG.jpg"), 8, 8));
  ASSERT_TRUE(MakeJpeg(dir.File("img.jpg"), 8, 8));
  Scene s;
  s.Open(dir.Path());
  ASSERT_EQ(s.list.List().GetItemCount(), 2);
  ASSERT_TRUE(MakeJpeg(dir.File("Img.JPG"), 8, 8));
  EXPECT_TRUE(s.list.Rescan(false));
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"IMG.jpg", "Img.JPG", "img.jpg"}));
  // One name goes and another that differs only in case comes between two rescans, so the row
  // count stays at three. Matching without regard to case would take iMG.jpg for the old img.jpg
  // and keep a row for a file that no longer exists.
  fs::remove(dir.File("img.jpg"));
  ASSERT_TRUE(MakeJpeg(dir.File("iMG.jpg"), 8, 8));
  EXPECT_TRUE(s.list.Rescan(false));
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"IMG.jpg", "Img.JPG", "iMG.jpg"}));
  // Each item's status is read by its own name: the one deleted goes, its
  // namesakes in other cases stay.
  fs::remove(dir.File("IMG.jpg"));
  EXPECT_TRUE(s.list.Rescan(false));
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"Img.JPG", "iMG.jpg"}));
}

TEST(QonNFileListRescan, TheFolderWatchReportsAnOutsideChange) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  MakeRescanFolder(dir);
  Scene s;
  s.Open(dir.Path());
  const size_t notices = s.parent.counts.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the watch thread waits
  ASSERT_TRUE(qon_test::Run("cp " + Quote(dir.File("a.jpg")) + " " + Quote(dir.File("copy.jpg"))));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The notice arrives through this thread's message queue, so the loop has to pump while it
  // waits. It ends as soon as the row appears, and after five seconds at the latest, so a dead
  // watch fails the test instead of hanging it.
  while (s.Item("copy.jpg") < 0 && std::chrono::steady_clock::now() < end) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(s.Item("copy.jpg"), 0) << "code 7 from the watch thread, then the rescan";
  EXPECT_GT(s.parent.counts.size(), notices);
}

// ---- texts -----------------------------------------------------------------

TEST(QonNFileListTexts, SizesAttributesAndFNumbers) {
  // Sizes are rounded up to whole KB: 1025 bytes give 2KB, 1 byte gives 1KB, 0 stays 0KB. Only one
  // comma is set, before the last three digits, so 5368709120 / 1024 = 5242880 reads "5242,880KB".
  // A shortcut's size stands in parentheses.
  const struct {
    uint64_t bytes;
    bool shortcut;
    const char* text;
  } sizes[] = {
      {1536000, false, "1,500KB"}, {1, false, "1KB"},   {0, false, "0KB"},        {1024, false, "1KB"},
      {1025, false, "2KB"},        {2048, true, "(2KB)"}, {1023999, false, "1,000KB"}, {5368709120ull, false, "5242,880KB"},
  };
  for (const auto& c : sizes) EXPECT_EQ(QonNFileList3::SizeText(c.bytes, c.shortcut), c.text) << c.bytes;
  // Bits 1, 2, 4 and 0x20 give R, H, S and A in that order: 0x21 = 0x20 + 1 is "RA", and 0x27 has
  // all four. The folder bit 0x10 has no letter.
  EXPECT_EQ(QonNFileList3::AttributeText(0x21), "RA");
  EXPECT_EQ(QonNFileList3::AttributeText(0x27), "RHSA");
  EXPECT_EQ(QonNFileList3::AttributeText(0x10), "");
  // The text has a comma as decimal sign, at most one decimal, none for a whole number, and a
  // closing space that separates it from the exposure time in the cell. A large negative value
  // gives an empty text.
  EXPECT_EQ(QonNFileList3::FNumberText(4.5), "F4,5 ");
  EXPECT_EQ(QonNFileList3::FNumberText(11), "F11 ");
  EXPECT_EQ(QonNFileList3::FNumberText(5.57 + 0.05), "F5,6 ");
  EXPECT_EQ(QonNFileList3::FNumberText(-1e10), "");
}

TEST(QonNFileListTexts, CellsOfTaggedFilesAgreeWithExiftool) {
  if (!Tools() || !qon_test::HaveTool("exiftool"))
    QON_SKIP_WITHOUT_TOOL("exiftool or cjpeg", "libimage-exiftool-perl libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  const std::string tagged = dir.File("tagged.jpg"), av = dir.File("av.jpg"), plain = dir.File("plain.jpg"),
                    zero = dir.File("zero.jpg");
  for (const std::string& p : {tagged, av, plain, zero}) ASSERT_TRUE(MakeJpeg(p, 64, 48));
  // The arguments pass through a shell, hence the inner quotes. With exiftool, '#' after a tag
  // name writes the raw number instead of looking up its description.
  ASSERT_TRUE(Tag(tagged, "-Model='QonTest Camera' -FNumber=4.5 -ExposureTime=1/250 -ISO=200 -FocalLength=35 "
                          "-ExposureProgram#=3 -EXIF:Flash#=1 -DateTimeOriginal='2024:05:06 07:08:09'"));
  ASSERT_TRUE(Tag(av, "-ApertureValue=5.57 -ExposureTime=1/60"));
  ASSERT_TRUE(Tag(zero, "-DateTimeOriginal='0000:00:00 00:00:00' -FNumber=11"));
  // Set after tagging, because exiftool rewrites the file and that would give it a new time. The
  // year 2019 also differs from the 2024 in the tag, so the date cell shows which source it used.
  for (const std::string& p : {tagged, av, plain, zero}) SetTime(p, "2019-03-04 05:06:07");
  WriteBytes(dir.File("big.jpg"), 1536000);
  WriteBytes(dir.File("tiny.jpg"), 1);
  WriteBytes(dir.File("target.bin"), 2048);
  ASSERT_EQ(symlink(dir.File("target.bin").c_str(), dir.File("link.jpg").c_str()), 0);
  WriteBytes(dir.File("ro.jpg"), 10);
  chmod(dir.File("ro.jpg").c_str(), 0444);
  WriteBytes(dir.File("notes.txt"), 10);
  WriteBytes(dir.File("box.qlf"), 100);
  fs::create_directory(dir.File("sub"));

  Scene s;
  s.list.contentFilter = 0xF0000002u;  // all files, folders, links
  s.list.acceptOwnContainers = true;
  s.Open(dir.Path());
  auto ex = [](const std::string& args, const std::string& file) {
    return RunRead("exiftool -s3 " + args + " " + Quote(file));
  };
  const std::string fnumber = ex("-FNumber", tagged);
  // Checks the test's own input first: if exiftool did not store the value, the comparisons below
  // would say nothing about the list.
  ASSERT_EQ(fnumber, "4.5");
  const std::string exposure = s.Cell("tagged.jpg", 7);
  // rfind with position 0 tries only the start of the text, so this tests for a prefix.
  EXPECT_EQ(exposure.rfind("F4,5 ", 0), 0u) << exposure;
  EXPECT_NE(exposure.find(ex("-ExposureTime", tagged)), std::string::npos) << exposure;  // 1/250
  EXPECT_EQ(s.Cell("tagged.jpg", 11), ex("-Model", tagged));
  EXPECT_EQ(s.Cell("tagged.jpg", 12), ex("-ISO -n", tagged));
  EXPECT_EQ(s.Cell("tagged.jpg", 4), ex("-DateTimeOriginal -d '%Y/%m/%d %H:%M:%S'", tagged));
  EXPECT_NE(s.Cell("tagged.jpg", 10).find(std::to_string(int(std::lround(std::stod(ex("-FocalLength -n", tagged)))))),
            std::string::npos)
      << s.Cell("tagged.jpg", 10);
  // Program 3 and flash 1, as the window layer draws them (UTF-8).
  EXPECT_EQ(ex("-ExposureProgram -n", tagged), "3");
  EXPECT_EQ(s.Cell("tagged.jpg", 8), "絞り優先");
  EXPECT_EQ(ex("-EXIF:Flash -n", tagged), "1");
  EXPECT_EQ(s.Cell("tagged.jpg", 9), "発光");
  EXPECT_EQ(s.Cell("tagged.jpg", 1), ex("-ImageWidth", tagged) + "x" + ex("-ImageHeight", tagged));
  // ApertureValue only: 5.57 shows F5,6.
  ASSERT_NEAR(std::stod(ex("-ApertureValue -n", av)), 5.57, 0.01);
  EXPECT_EQ(s.Cell("av.jpg", 7).rfind("F5,6 ", 0), 0u) << s.Cell("av.jpg", 7);
  EXPECT_EQ(s.Cell("zero.jpg", 7).rfind("F11 ", 0), 0u) << s.Cell("zero.jpg", 7);
  // A zero date gives the file time, as date(1) writes it.
  const std::string fileTime = RunRead("date -r " + Quote(zero) + " '+%Y/%m/%d %H:%M:%S'");
  EXPECT_EQ(s.Cell("zero.jpg", 4), fileTime);
  EXPECT_EQ(s.Cell("plain.jpg", 12), "") << "no ISO";
  EXPECT_EQ(s.Cell("plain.jpg", 7), "");
  EXPECT_EQ(s.Cell("big.jpg", 2), "1,500KB");
  EXPECT_EQ(s.Cell("tiny.jpg", 2), "1KB");
  // The size is that of the target, 2048 bytes, not of the link itself; the parentheses and the
  // type text mark the shortcut.
  EXPECT_EQ(s.Cell("link.jpg", 2), "(2KB)");
  EXPECT_EQ(s.Cell("link.jpg", 3), "ｼｮｰﾄｶｯﾄ");
  EXPECT_EQ(s.Cell("ro.jpg", 5), "RA");
  EXPECT_EQ(s.Cell("plain.jpg", 5), "A");
  // A folder, a text file and a .qlf file that IsImageFile accepts here all leave the pixel cell
  // empty, so being accepted as an image is not enough to get a pixel count.
  for (const char* empty : {"sub", "notes.txt", "box.qlf"}) EXPECT_EQ(s.Cell(empty, 1), "") << empty;
  EXPECT_EQ(s.Cell("sub", 2), "") << "a folder shows no size";
}

TEST(QonNFileListTexts, TheFirstScreenReadsExifOnlyForTheRowsShownAndEachCellOnce) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(MakeJpeg(dir.File("seed.jpg"), 16, 16));
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "img%03d.jpg", i);
    fs::copy_file(dir.File("seed.jpg"), dir.File(name));
  }
  // Removed so that the folder holds exactly the 200 numbered copies.
  fs::remove(dir.File("seed.jpg"));
  Scene s(5, 900, 300);
  s.Open(dir.Path());
  plat_test::Picture(s.parent);
  // The rows that meet the control's client area, partly shown ones too.
  int32_t visible = 0;
  const Rect client = s.list.List().GetClientRect();
  for (int32_t i = 0; i < s.list.List().GetItemCount(); ++i) {
    Rect r;
    // A row counts if any part of it lies below the top 20 pixels of the client area and above its
    // bottom edge.
    if (s.list.List().GetItemRect(i, &r, kLvirBounds) && r.bottom > client.top + 20 && r.top < client.bottom) ++visible;
  }
  // These bounds give the next check its meaning: with no rows, or nearly all 200, equal numbers
  // would not show that reading is limited to the visible ones.
  ASSERT_GT(visible, 3);
  ASSERT_LT(visible, 100);
  EXPECT_EQ(s.list.ExifReads(), visible) << "Exif only for the visible rows, once each";
  EXPECT_EQ(int32_t(s.AskedNames().size()), visible);
  const size_t asked = s.list.asked.size();
  // Parent and list are both marked for a full repaint, so the second picture really draws the
  // rows again, and from kept texts.
  s.parent.InvalidateRect(nullptr, true);
  s.list.List().InvalidateRect(nullptr, true);
  plat_test::Picture(s.parent);
  EXPECT_EQ(s.list.asked.size(), asked) << "a repaint asks for nothing";
}

// A pixel count measured for its cell goes into the image information of a
// folder that has one (read back by an independent reader), so the next
// listing measures nothing; a folder without one gets none by being shown.
TEST(QonNFileListTexts, MeasuredPixelCountsGoIntoTheFoldersImageInformation) {
  if (!Tools() || !qon_test::HaveTool("python3"))
    QON_SKIP_WITHOUT_TOOL("cjpeg or python3", "libjpeg-turbo-progs python3");
  for (const bool hasInfo : {false, true}) {
    qon_test::TempFolder dir;
    ASSERT_TRUE(MakeJpeg(dir.File("wide.jpg"), 24, 8));
    ASSERT_TRUE(MakeJpeg(dir.File("tall.jpg"), 6, 10));
    if (hasInfo) {
      // The new image information holds no sizes yet, which is why both rounds below measure two
      // pictures.
      ASSERT_TRUE(QonNImageMgr::CreateImageInfo(dir.Path().c_str()));
    }
    auto entries = [&] {
      std::set<std::string> out;
      for (const auto& e : fs::directory_iterator(dir.Path())) out.insert(e.path().filename().string());
      return out;
    };
    const std::set<std::string> before = entries();
    {
      // The list is gone before the folder is examined, so the reader sees the file as it was left
      // at the end.
      Scene s;
      s.list.imageInfoEnabled = true;
      s.Open(dir.Path());
      EXPECT_EQ(s.Cell("wide.jpg", 1), "24x8") << hasInfo;
      EXPECT_EQ(s.Cell("tall.jpg", 1), "6x10") << hasInfo;
      EXPECT_EQ(s.list.SizeProbes(), 2) << hasInfo;
    }
    EXPECT_EQ(entries(), before) << "showing the folder makes no file";
    if (!hasInfo) continue;
    const std::string reader = QON_BROWSER_SOURCE_DIR "/../imaging/elements/tests";
    // The script takes the reader's folder and the file as arguments and prints whether the walk
    // succeeded, then name=rectangle for each picture, sorted. A rectangle is 0,0,width,height, so
    // the 6 by 10 picture reads "tall.jpg=0,0,6,10".
    const std::string script =
        "import sys; sys.path.insert(0, sys.argv[1]); import imginfo_model as m; o = m.read(sys.argv[2]); "
        "print(o['walk_ok'], ' '.join(sorted('%s=%s' % (b['path'].split('/')[-1], ','.join(map(str, b['rect']))) "
        "for e in o['elements'] for b in e['bodies'] if b.get('path'))))";
    EXPECT_EQ(
        RunRead(QON_TEST_PYTHON " -c " + Quote(script) + " " + Quote(reader) + " " + Quote(dir.File("$ImgInfo.qaf"))),
        "True tall.jpg=0,0,6,10 wide.jpg=0,0,24,8");
    Scene again;
    again.list.imageInfoEnabled = true;
    again.Open(dir.Path());
    EXPECT_EQ(again.Cell("wide.jpg", 1), "24x8");
    EXPECT_EQ(again.Cell("tall.jpg", 1), "6x10");
    EXPECT_EQ(again.list.SizeProbes(), 0) << "the sizes come from the image information";
  }
}

TEST(QonNFileListTexts, GoldenPictureOfTheDetailsView) {
  if (!Tools()) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  // The date cells show local time, so the zone is fixed to keep the picture the same on every
  // machine. tzset makes the C library take over the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  qon_test::TempFolder dir;
  for (int i = 0; i < 4; ++i) {
    const std::string p = dir.File("photo" + std::to_string(i) + ".jpg");
    // Each picture differs in size, from 40x30 up to 64x48, so a cell drawn in the wrong row would
    // change the golden picture.
    ASSERT_TRUE(MakeJpeg(p, 40 + 8 * i, 30 + 6 * i, 60 * i));
    SetTime(p, "2022-02-0" + std::to_string(i + 1) + " 10:20:30 UTC");
  }
  fs::create_directory(dir.File("raw"));
  // Set after the folder is made and with nothing written into it later, since a new entry would
  // move its time.
  SetTime(dir.File("raw"), "2022-01-01 00:00:00 UTC");
  Scene s(5, 760, 160);
  s.Open(dir.Path());
  auto picture = plat_test::Picture(s.parent);
  ASSERT_TRUE(picture);
  EXPECT_GOLDEN(*picture, "QonNFileList3Details");
}

}  // namespace
