// The rename dialogs run modally with input given step by step: the batch
// rename's option value, start number and order; the single rename's
// collision refusal; the base-name dialog's OK rule, Escape and narrowed
// column. Files are made in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/CDlgInputFileBase.h"
#include "Brelmonte/CDlgRename.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "ui/ControlMessages.h"
#include "ui/Header.h"
#include "ui/ListView.h"
#include "ui/tests/DialogTestUtil.h"

namespace fs = std::filesystem;

namespace rename_test {
namespace {

using BatchDlg = stepped_test::Stepped<::CDlgRename>;
using SingleDlg = stepped_test::Stepped<::CDlgRename1>;
using BaseDlg = stepped_test::Stepped<::CDlgInputFileBase>;

// Gives null when the id belongs to a control that is not a list. Column and the header click use
// the result at once, so pass the id of a list.
plat::ListView* ListOf(plat::Dialog& d, int32_t id) { return dynamic_cast<plat::ListView*>(d.Control(id)); }

// Keeps the row order, so a result can be compared with the sort order the dialog shows. In the
// rename lists column 0 holds the names before and column 1 the names after.
std::vector<std::string> Column(plat::Dialog& d, int32_t id, int32_t column) {
  std::vector<std::string> out;
  plat::ListView* list = ListOf(d, id);
  for (int32_t i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i, column));
  return out;
}

int32_t CurSel(plat::Dialog& d, int32_t id) { return int32_t(d.Control(id)->SendMessage(plat::kCbGetCurSel)); }

// Setting the selection by message does not tell the dialog about it, so the command that a user's
// pick would bring is sent by hand: id in the low word, notification in the high word, the combo's
// handle as the second parameter. Without it the dialog would not recompute names or options.
void Choose(plat::Dialog& d, int32_t id, int32_t index) {
  d.Control(id)->SendMessage(plat::kCbSetCurSel, plat::WParam(index));
  d.SendMessage(plat::kWmCommand, plat::MakeWParam(uint32_t(id), plat::kCbnSelChange),
                plat::LParam(d.Control(id)->Handle().value));
}

// Items of frames named in order (files made in dir).
struct Frames {
  // The items keep the order given, not a sorted one, so a test can pass mixed names and see the
  // dialog sort them. One byte of content is enough, because the tests look at names and not at
  // pictures.
  explicit Frames(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      const std::string p = dir.Path() + "/" + n;
      brelfiles::WriteText(p, "x");
      BrelmonteRenameItem item;
      item.path.SetPath(p.c_str());
      items.AddTail(item);
    }
  }
  // The files last as long as this object, and the dialogs get the address of the item list. A
  // test must therefore declare its Frames before the dialog, so that it outlives it.
  qon_test::TempFolder dir;
  BrelmonteRenameItemList items;
};

}  // namespace

// The fixture has the name of the dialog it tests, so inside this namespace the dialog itself has
// to be written with a leading "::".
class CDlgRename : public ::testing::Test {
protected:
  void SetUp() override {
    plat::ClearRecordedMessages();
    // The start number is global and an OK in the dialog changes it. Saving it here and putting it
    // back in TearDown keeps the tests independent of their order.
    savedStart = BrelmonteRenameStartNumber;
  }
  void TearDown() override { BrelmonteRenameStartNumber = savedStart; }
  plat_test::DialogScope scope;
  int32_t savedStart = 1;
};

TEST_F(CDlgRename, TheFirstOptionValueOfARunShowsFiveDigitsAndNames) {
  Frames f({"b.jpg", "a.JPG", "c.jpg"});
  BrelmonteRenameStartNumber = 1;
  // 80: sort by date, extend, digit index 5 (shown as the last item).
  BatchDlg d(&f.items, ::CDlgRename::kDefaultOptions, QonZStringEx2("X_"));
  // The value -1 is neither a valid index nor one of the two order results, so a step that did not
  // run shows up as a failure.
  int32_t digits = -1, pattern = -1, order = -1;
  std::string digitText, sample;
  std::vector<std::string> after;
  // Whatever is checked later is copied into locals here, while the controls still exist. The step
  // has to close the dialog itself, otherwise the modal run would not end.
  d.steps = {[&](BatchDlg& s) {
    digits = CurSel(s, ::CDlgRename::kIdDigits);
    char buf[64] = {};
    // This message carries no buffer size, so the buffer must be large enough for the longest
    // item, including its closing zero.
    s.Control(::CDlgRename::kIdDigits)->SendMessage(plat::kCbGetLbText, plat::WParam(digits), plat::LParam(buf));
    digitText = buf;
    pattern = CurSel(s, ::CDlgRename::kIdPattern);
    sample = s.TextOf(::CDlgRename::kIdSample);
    after = Column(s, ::CDlgRename::kIdList, 1);
    order = s.Control(::CDlgRename::kIdOrderName)->SendMessage(plat::kBmGetCheck) == plat::kBstChecked ? 1 : 0;
    s.Click(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  // The options value 80 is 5 << 4, so the stored digit index is 5. The last item of the combo is
  // index 4, five digits, and that is what gets selected.
  EXPECT_EQ(digits, 4);
  EXPECT_EQ(digitText, "５桁");
  EXPECT_EQ(pattern, 0);
  EXPECT_EQ(sample, "IMG");
  EXPECT_EQ(order, 0);
  ASSERT_EQ(after.size(), 3u);
  for (const std::string& a : after) EXPECT_EQ(a.compare(0, 5, "X_IMG"), 0) << a;
  // The prefix "X_" and the sample "IMG" take 5 characters, so "X_IMG00001.JPG" leaves
  // "00001.JPG". The extension is taken from the row itself because the files are made moments
  // apart and the test does not depend on which one date order puts first.
  EXPECT_EQ(after[0].substr(5), "00001" + fs::path(after[0]).extension().string());
}

TEST_F(CDlgRename, StartNumbersAreCorrectedByTheDigitCount) {
  Frames f({"a.jpg", "b.jpg"});
  // 12 with one digit: the digit change recomputes names only; the next
  // rebuild (another pattern) starts again at 1.
  BatchDlg d(&f.items, 2u | (4u << 4), QonZStringEx2(""));
  std::string afterDigits, afterPattern, afterLeave;
  std::vector<std::string> names;
  d.steps = {[&](BatchDlg& s) {
               s.Control(::CDlgRename::kIdStart)->SetText("12");
               // Index 0 is one digit, which allows numbers up to 9. The 12 typed before is now
               // too large but stays in the edit until the next rebuild.
               Choose(s, ::CDlgRename::kIdDigits, 0);
               afterDigits = s.TextOf(::CDlgRename::kIdStart);
               Choose(s, ::CDlgRename::kIdPattern, 6);
               afterPattern = s.TextOf(::CDlgRename::kIdStart);
               names = Column(s, ::CDlgRename::kIdList, 1);
               // 100000 with five digits: clamped on leaving the edit.
               Choose(s, ::CDlgRename::kIdDigits, 4);
               // The edit must have the focus before it can lose it: the clamp happens on leaving,
               // so the text is set between two focus moves.
               s.GotoControl(s.Control(::CDlgRename::kIdStart)->Handle());
               s.Control(::CDlgRename::kIdStart)->SetText("100000");
               s.GotoControl(s.Control(::CDlgRename::kIdAreaA)->Handle());
             },
             [&](BatchDlg& s) {
               afterLeave = s.TextOf(::CDlgRename::kIdStart);
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(afterDigits, "12");
  EXPECT_EQ(afterPattern, "1");
  EXPECT_EQ(names, (std::vector<std::string>{"1.jpg", "2.jpg"}));
  // Two corrections differ here: a rebuild sends a number that is too large back to 1, while
  // leaving the edit cuts it to the largest number of the digit count, 100000 to 99999.
  EXPECT_EQ(afterLeave, "99999");
  EXPECT_EQ(BrelmonteRenameStartNumber, 99999);
  uint32_t options = 0;
  d.GetOptions(&options, nullptr);
  // Sort 2 sits in the low bits, digit index 4 from bit 4 and pattern 6 from bit 8: 2 + 64 + 1536
  // = 1602. The digit index is 4 again because the first step chose it last.
  EXPECT_EQ(options, 2u | (4u << 4) | (6u << 8));
}

TEST_F(CDlgRename, TheBeforeHeaderReversesTheOrderAndTheAfterHeaderDoesNothing) {
  Frames f({"b.jpg", "c.jpg", "a.jpg"});
  BatchDlg d(&f.items, 2u, QonZStringEx2(""));  // by file name
  std::vector<std::string> first, afterAfter, afterBefore;
  auto clickHeader = [&](BatchDlg& s, int32_t column) {
    plat::Header* h = ListOf(s, ::CDlgRename::kIdList)->GetHeaderCtrl();
    const plat::Rect r = h->ItemRect(column);
    // The clock moves on before each click, so that two header clicks in a row lie too far apart
    // to count as a double click.
    scope.layer.clock.Advance(1000);
    plat_test::ClickAt(*h, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // Each click ends its step and the list is read at the start of the next one, when the click has
  // been handled.
  d.steps = {[&](BatchDlg& s) {
               first = Column(s, ::CDlgRename::kIdList, 0);
               clickHeader(s, 1);
             },
             [&](BatchDlg& s) {
               afterAfter = Column(s, ::CDlgRename::kIdList, 0);
               clickHeader(s, 0);
             },
             [&](BatchDlg& s) {
               afterBefore = Column(s, ::CDlgRename::kIdList, 0);
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(first, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(afterAfter, first);
  EXPECT_EQ(afterBefore, (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
  uint32_t options = 0;
  d.GetOptions(&options, nullptr);
  // Bit 11 holds the reversed order, so the header click outlives the dialog in its options and
  // not just in the list.
  EXPECT_NE(options & (1u << 11), 0u);
}

class CDlgRename1 : public ::testing::Test {
protected:
  // The tests below count messages exactly, so those left by earlier tests have to go first.
  void SetUp() override { plat::ClearRecordedMessages(); }
  plat_test::DialogScope scope;
};

TEST_F(CDlgRename1, ANameDifferingOnlyInCaseIsRefusedAndTheDialogStaysOpen) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  brelfiles::WriteText(dir.Path() + "/IMG_1.jpg", "x");
  brelfiles::WriteText(dir.Path() + "/IMG_1.txt", "x");
  brelfiles::WriteText(dir.Path() + "/Other.TXT", "x");
  QonYPathSpecA path;
  path.SetPath((dir.Path() + "/IMG_1.jpg").c_str());
  struct Case {
    const char* name;
    int32_t code;
  };
  // Code 3 is a collision and 0 a free name. Only base names count, without case: "other" meets
  // Other.TXT although the extension differs from .jpg, and the file's own unchanged name "IMG_1"
  // is refused as well.
  for (const Case& c : {Case{"img_1", 3}, Case{"other", 3}, Case{"new", 0}, Case{"IMG_1", 3}})
    EXPECT_EQ(::CDlgRename1::FindFolderNameCollision(path, c.name), c.code) << c.name;
  SingleDlg d(50, 60);
  d.SetPath(path);
  std::string shown, typed;
  bool openAfterRefusal = false;
  d.steps = {[&](SingleDlg& s) {
               shown = s.TextOf(::CDlgRename1::kIdCurrent);
               typed = s.TextOf(::CDlgRename1::kIdName);
               s.Control(::CDlgRename1::kIdName)->SetText("img_1");
               plat_test::Press(plat::kVkReturn);  // Enter in the edit is OK
             },
             [&](SingleDlg& s) {
               openAfterRefusal = s.IsAlive();
               s.Control(::CDlgRename1::kIdName)->SetText("Shot");
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(shown, "IMG_1");
  EXPECT_EQ(typed, "IMG_1");
  EXPECT_TRUE(openAfterRefusal);
  // The one message comes from "img_1". The second OK with "Shot" adds none, since no file in the
  // folder has that base name.
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), ::CDlgRename1::kExistsText);
  EXPECT_EQ(d.GetName(), "Shot");
}

TEST_F(CDlgRename1, AnErrorLeavesTheNameEmptyAndEndsWithCancel) {
  QonYPathSpecA gone;
  gone.SetPath("/nonexistent/brelmonte-rename/IMG.jpg");
  ::CDlgRename1 d(0, 0);
  d.SetPath(gone);
  // Decide is called without showing the dialog. The folder does not exist, so the check itself
  // fails: the error text appears, the result is Cancel and the name stays empty.
  EXPECT_EQ(d.Decide("New"), plat::kIdCancel);
  EXPECT_EQ(d.GetName(), "");
  // An empty name gives 0 instead of a button id and brings no message, so the count below is
  // still 1 after both calls.
  EXPECT_EQ(d.Decide(""), 0);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), ::CDlgRename1::kErrorText);
}

class CDlgInputFileBase : public ::testing::Test {
protected:
  plat_test::DialogScope scope;
};

TEST_F(CDlgInputFileBase, OkNeedsANewUsableNameAndEscapeKeepsTheDialogOpen) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // Both files share the base "$t1" and differ in extension, so the one pattern path has to bring
  // two rows. The list shows them under the base given to the dialog, IMG0001, not under their
  // names on disk.
  for (const char* n : {"$t1.jpg", "$t1.TXT"}) brelfiles::WriteText(dir.Path() + "/" + n, "x");
  QonYPathSpecA pattern;
  pattern.SetPath((dir.Path() + "/$t1.jpg").c_str());
  BaseDlg d(pattern, "IMG0001", "IMG0001");
  struct Seen {
    std::string text;
    bool ok;
  };
  std::vector<Seen> seen;
  std::vector<std::string> before, after;
  bool openAfterEscape = false;
  std::string folder;
  // Typed as a user does: the whole text selected, then replaced.
  auto look = [&](BaseDlg& s, const char* text) {
    plat::Window* edit = s.Control(::CDlgInputFileBase::kIdNewBase);
    s.GotoControl(edit->Handle());
    // The range 0 to -1 selects the whole text, so typing replaces it. Typing an empty string
    // would leave the old text in place, which is why Backspace is pressed for that case.
    edit->SendMessage(plat::kEmSetSel, 0, -1);
    if (*text) plat_test::Type(text);
    else plat_test::Press(plat::kVkBack);
    seen.push_back({text, s.Control(plat::kIdOk)->IsWindowEnabled()});
  };
  d.steps = {[&](BaseDlg& s) {
               seen.push_back({"(initial)", s.Control(plat::kIdOk)->IsWindowEnabled()});
               // "img0001" differs from the old base in case alone and must not enable OK. "Shot"
               // comes last so that the columns read next show a usable name.
               for (const char* t : {"", "..", ".", "img0001", "Shot"}) look(s, t);
               before = Column(s, ::CDlgInputFileBase::kIdList, 0);
               after = Column(s, ::CDlgInputFileBase::kIdList, 1);
               folder = s.TextOf(::CDlgInputFileBase::kIdFolder);
               look(s, "..");
               s.GotoControl(s.Control(::CDlgInputFileBase::kIdNewBase)->Handle());
               plat_test::Press(plat::kVkReturn);  // OK disabled: nothing
               plat_test::Press(plat::kVkEscape);  // the edit keeps Escape
             },
             [&](BaseDlg& s) {
               openAfterEscape = s.IsAlive();
               s.Ok();  // refused: ".." never leaves
             },
             [&](BaseDlg& s) {
               look(s, "Shot");
               s.GotoControl(s.Control(::CDlgInputFileBase::kIdNewBase)->Handle());
               plat_test::Press(plat::kVkReturn);
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  // One initial state, five typed texts, then ".." and "Shot" again make eight entries, in the
  // order in which the steps record them.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"(initial)", false}, {"", false}, {"..", false}, {".", false}, {"img0001", false}, {"Shot", true}, {"..", false},
      {"Shot", true}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].text, expected[i].first);
    EXPECT_EQ(seen[i].ok, expected[i].second) << seen[i].text;
  }
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(d.GetNewBaseName(), "Shot");
  // The test does not depend on the order of the rows, so both columns are sorted. Capitals come
  // before small letters, which puts .TXT ahead of .jpg.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, (std::vector<std::string>{"IMG0001.TXT", "IMG0001.jpg"}));
  EXPECT_EQ(after, (std::vector<std::string>{"Shot.TXT", "Shot.jpg"}));
  EXPECT_EQ(folder, fs::path(dir.Path()).string());
}

TEST_F(CDlgInputFileBase, TheSecondColumnNarrowsWhenTheListScrolls) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    int32_t files;
    bool narrowed;
  };
  for (const Case& c : {Case{2, false}, Case{40, true}}) {
    const std::string folder = dir.Path() + "/" + std::to_string(c.files);
    fs::create_directories(folder);
    // The extensions e0, e1 and so on give as many files with the same base "set", so the number
    // of files is also the number of rows.
    for (int32_t i = 0; i < c.files; ++i) brelfiles::WriteText(folder + "/set.e" + std::to_string(i), "x");
    QonYPathSpecA pattern;
    pattern.SetPath((folder + "/set.e0").c_str());
    BaseDlg d(pattern, "set", "");
    int32_t width = 0, client = 0, rows = 0;
    d.steps = {[&](BaseDlg& s) {
      plat::ListView* list = ListOf(s, ::CDlgInputFileBase::kIdList);
      width = list->GetColumnWidth(1);
      client = list->GetClientRect().Width();
      rows = list->GetItemCount();
      s.Click(plat::kIdCancel);
    }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    EXPECT_EQ(rows, c.files);
    // The division drops the remainder, which then falls to the second column: a client width of
    // 301 gives 301 - 100 = 201. With 40 rows the width of a vertical scroll bar is taken off as
    // well.
    const int32_t full = client - client / 3;
    EXPECT_EQ(width, c.narrowed ? full - plat::GetSystemMetrics(plat::kSmCxVScroll) : full) << c.files;
  }
}

}  // namespace rename_test
