// The look-in box over a test home and mount table: the way from the
// desktop indented by depth, the current entry selected, up a level (and
// not past the top), only code 0 forwarded, and a choice in the list
// reaching the parent as code 0 only.
#include "browser/QonNFolderComboBox.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "browser/QonNShellNamespace.h"
#include "browser/tests/FileTreeTestScene.h"
#include "platform/ShellItemList.h"

namespace {

using namespace plat;
using plat_test::Pump;
namespace fs = std::filesystem;

// Runs the look-in box as the child of a recording parent window and compares the list with what
// the parent hears. ComboParent stores the path of a notice with code 0 and a data pointer, and
// "<code>" for any other notice, so a wrongly forwarded code stands out. ComboScene opens both
// windows over the test tree. Its show methods set a folder and then pump messages, so a test
// reads list and reports only after pending messages have run.
class ComboParent : public Window {
public:
  std::vector<std::string> reports;
  std::vector<uint32_t> commands;

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == QonNNotifyMessage()) {
      reports.push_back(w == 0 && l ? reinterpret_cast<const QonNMFolderUpdate*>(l)->path : "<code>");
      return 0;
    }
    if (m == kWmCommand) commands.push_back(HiWord(w));
    return Window::WindowProc(m, w, l);
  }
};

struct ComboScene {
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  ComboParent parent;
  QonNFolderComboBox combo;
  explicit ComboScene(bool shown = false) {
    combo.SetTreeSource(fixture.Source());
    EXPECT_TRUE(parent.Create(0, "look in", kWsPopup | (shown ? uint32_t(kWsVisible) : 0u), Rect{0, 0, 320, 240}, {}));
    EXPECT_TRUE(combo.Create(kWsChild | kWsVisible, Rect{10, 10, 300, 200}, parent.Handle(), 0x1234));
    Pump();
  }
  ~ComboScene() {
    // The child window goes first, while the parent and the fixture behind its tree still exist;
    // members are destroyed only after this body.
    combo.DestroyWindow();
    parent.DestroyWindow();
  }
  bool Show(const std::string& path) {
    uint8_t* list = plat::ItemListFromPath(path.c_str());
    const bool ok = combo.SetFolder(list, true);
    // The list stays the caller's: it is freed here whether SetFolder succeeded or not.
    plat::ItemListFree(list);
    Pump();
    return ok;
  }
  bool ShowDesktop() {
    uint8_t* list = MakeVirtualItemIDList(kQonNVirtualDesktop);
    const bool ok = combo.SetFolder(list, true);
    plat::ItemListFree(list);
    Pump();
    return ok;
  }
  std::vector<std::pair<std::string, int32_t>> Entries() {
    std::vector<std::pair<std::string, int32_t>> out;
    for (int32_t i = 0; i < combo.Count(); ++i) {
      // Zeroed for each entry, so an item that delivers no text reads as an empty name, not as the
      // previous one.
      char text[260] = {};
      ComboBoxExItem e;
      e.mask = kCbeifText | kCbeifIndent;
      e.item = i;
      e.text = text;
      e.textMax = sizeof text;
      combo.GetItem(&e);
      out.emplace_back(text, e.indent);
    }
    return out;
  }
  int32_t Selected() { return int32_t(combo.SendMessage(kCbGetCurSel, 0, 0)); }
};

using Entries = std::vector<std::pair<std::string, int32_t>>;

TEST(QonNFolderComboBox, TheWayFromTheDesktopStandsIndentedByDepthWithTheCurrentEntrySelected) {
  ComboScene s;
  ASSERT_TRUE(s.ShowDesktop());
  EXPECT_EQ(s.Entries(), (Entries{{"デスクトップ", 0}, {"コンピュータ", 2}, {"/", 3}, {"USBSTICK", 3}, {"data", 3},
                                  {"home", 2}, {"Alpha", 2}, {"beta", 2}}));
  EXPECT_EQ(s.Selected(), 0);

  ASSERT_TRUE(s.Show(s.fixture.data + "/a/b"));
  EXPECT_EQ(s.Entries(), (Entries{{"デスクトップ", 0}, {"コンピュータ", 2}, {"/", 3}, {"USBSTICK", 3}, {"data", 3},
                                  {"a", 4}, {"b", 5}, {"home", 2}, {"Alpha", 2}, {"beta", 2}}));
  // Counting from 0: desktop, computer, "/", USBSTICK, data, a, b, so "b" is entry 6.
  EXPECT_EQ(s.Selected(), 6);
  // The parent heard the folder once: a fill does not report it again.
  ASSERT_FALSE(s.parent.reports.empty());
  EXPECT_EQ(s.parent.reports.back(), s.fixture.data + "/a/b");
  // Counted by path, not by the number of reports, because showing the desktop first may have
  // added its own.
  EXPECT_EQ(std::count(s.parent.reports.begin(), s.parent.reports.end(), s.fixture.data + "/a/b"), 1);
}

TEST(QonNFolderComboBox, AFolderTheTreeCannotSelectFallsBackToTheTopAtEntryZero) {
  ComboScene s;
  // SetFolder answers true even here, so only the selection and the reported path reveal the
  // fallback.
  EXPECT_TRUE(s.Show(s.fixture.data + "/missing"));
  EXPECT_EQ(s.Selected(), 0);
  ASSERT_FALSE(s.parent.reports.empty());
  EXPECT_EQ(s.parent.reports.back(), s.fixture.desktop);
}

TEST(QonNFolderComboBox, UpGoesToTheParentAndAtTheTopKeepsTheList) {
  ComboScene s;
  ASSERT_TRUE(s.Show(s.fixture.data + "/a/b"));
  EXPECT_TRUE(s.combo.UpOneLevel());
  Pump();
  ASSERT_FALSE(s.parent.reports.empty());
  EXPECT_EQ(s.parent.reports.back(), s.fixture.data + "/a");
  EXPECT_EQ(s.Entries()[size_t(s.Selected())], (std::pair<std::string, int32_t>{"a", 4}));
  ASSERT_TRUE(s.ShowDesktop());
  const Entries before = s.Entries();
  // At the desktop Up must answer false and leave the entries untouched, hence the copy taken
  // before it.
  EXPECT_FALSE(s.combo.Up());
  EXPECT_EQ(s.Entries(), before);
  EXPECT_EQ(s.Selected(), 0);
}

TEST(QonNFolderComboBox, OnlyCodeZeroIsForwardedAndAChoiceReachesTheParentAsCodeZeroOnly) {
  ComboScene s;
  ASSERT_TRUE(s.ShowDesktop());
  const size_t reports = s.parent.reports.size();
  // Sent with no data pointer, so a forwarded code would add "<code>" to the reports and change
  // their number.
  for (uint32_t code : {7u, 18u, 19u, 26u, 38u, 62u}) s.combo.SendMessage(QonNNotifyMessage(), code, 0);
  EXPECT_EQ(s.parent.reports.size(), reports);
  // A choice by keyboard in the closed list: the next entry (the computer).
  plat::SetFocus(s.combo.Combo()->Handle());
  plat_test::Press(kVkDown);
  Pump();
  // Exactly one more than the earlier count; a code forwarded late, during this Pump, would show
  // up here too.
  ASSERT_EQ(s.parent.reports.size(), reports + 1);
  EXPECT_EQ(s.parent.reports.back(), "コンピュータ");
  // The parent stores the high word of each command, so a selection change passed on as a plain
  // command would be found here.
  EXPECT_EQ(std::count(s.parent.commands.begin(), s.parent.commands.end(), uint32_t(kCbnSelChange)), 0);
}

}  // namespace
