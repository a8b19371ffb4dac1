// The in-place edit by posted input over a recording owner: the extension
// question and a scripted No, the hidden ".lnk", Escape's codes, the click
// outside that commits and reaches the owner at the same screen point, Delete
// of a whole UTF-8 character, the Ctrl keys that stay in the edit, the fixed
// height, and the comment mode that asks nothing.
#include "browser/QonNEditWnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/QonNBrowserDefs.h"
#include "platform/MessageBox.h"
#include "ui/ClipboardText.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::PressWith;
using plat_test::Pump;
using plat_test::Type;

struct Notice {
  int32_t code;
  bool hasText;
  std::string text;
  bool ownerFocused;
};

// The owner: records the browser's notices (with the text of code 9 read
// during the call, as the edit promises), button presses and every key
// that reaches it before or after translation.
class Owner : public Window {
public:
  std::vector<Notice> notices;
  std::vector<Point> presses;  // client points of WM_LBUTTONDOWN
  std::vector<WParam> keys;    // key-downs seen
  bool PreTranslateMessage(Message& m) override {
    if (m.message == kWmKeyDown) keys.push_back(m.wParam);
    return false;
  }

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == QonNNotifyMessage()) {
      Notice n{int32_t(w), l != 0, l ? reinterpret_cast<const char*>(l) : "", GetFocus() == Handle()};
      notices.push_back(n);
      return 0;
    }
    if (m == kWmLButtonDown) presses.push_back(Point{int16_t(LoWord(uintptr_t(l))), int16_t(HiWord(uintptr_t(l)))});
    if (m == kWmKeyDown) keys.push_back(w);
    return Window::WindowProc(m, w, l);
  }
};

int gAsked = 0;
int32_t gAnswer = kAnswerYes;
std::string gCaption;
int32_t Scripted(const MessageBoxRequest& r) {
  ++gAsked;
  gCaption = r.caption;
  return gAnswer;
}

struct EditScene {
  DialogScope scope;
  Owner owner;
  QonNEditWnd edit;
  EditScene() {
    gAsked = 0;
    gAnswer = kAnswerYes;
    SetMessageBoxRequestHandler(&Scripted);
    EXPECT_TRUE(owner.Create(0, "owner", kWsPopup | kWsVisible, Rect{20, 20, 420, 220}, {}));
    EXPECT_TRUE(edit.Create(Rect{0, 0, 100, 100}, "", &owner, 4667));
    Pump();
  }
  ~EditScene() { SetMessageBoxRequestHandler(nullptr); }
  void Begin(const std::string& text, Rect r = Rect{50, 40, 250, 80}) {
    edit.BeginEdit(r, text);
    Pump();
    owner.notices.clear();
    owner.keys.clear();
  }
  // Replaces the whole text as the user would: select all, type.
  void Retype(const char* text) {
    PressWith(kVkControl, 'A');
    Type(text);
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> out;
    for (const Notice& n : owner.notices) out.push_back(n.code);
    return out;
  }
};

TEST(QonNEditWnd, ChangedExtensionAsksAndNoKeepsTheEditOpen) {
  const struct {
    const char* before;
    const char* typed;
    bool asks;
  } cases[] = {
      {"photo.jpg", "holiday.jpg", false}, {"photo.jpg", "photo.tif", true}, {"readme", "notes", false},
      {"readme", "readme.txt", true},      {"IMG_1.JPG", "IMG_2.jpg", false}, {"a.b.c", "a.x.c", false},
  };
  for (const auto& c : cases) {
    EditScene s;
    gAnswer = kAnswerNo;
    s.Begin(c.before);
    s.Retype(c.typed);
    Press(kVkReturn);
    EXPECT_EQ(gAsked, c.asks ? 1 : 0) << c.before << " -> " << c.typed;
    if (c.asks) {
      EXPECT_EQ(gCaption, "名前の変更");
      EXPECT_TRUE(s.edit.IsEditing()) << "No keeps the edit open";
      EXPECT_TRUE(s.edit.IsShown());
      EXPECT_EQ(s.edit.Text(), c.typed) << "the typed text stays";
      EXPECT_TRUE(s.owner.notices.empty()) << "nothing sent after No";
      EXPECT_EQ(GetCapture(), s.edit.Handle()) << "the capture taken again";
      // Yes then commits the same text.
      gAnswer = kAnswerYes;
      Press(kVkReturn);
    }
    ASSERT_EQ(s.Codes(), (std::vector<int32_t>{9, 56})) << c.typed;
    EXPECT_EQ(s.owner.notices[0].text, c.typed);
    EXPECT_TRUE(s.owner.notices[1].ownerFocused);
    EXPECT_FALSE(s.edit.IsShown());
    EXPECT_FALSE(s.edit.IsEditing());
  }
}

TEST(QonNEditWnd, LinkExtensionIsHiddenAndPutBackWithoutAQuestion) {
  for (const char* name : {"Camera.lnk", "Camera.LNK", "x.Lnk"}) {
    EditScene s;
    s.Begin(name);
    const std::string shown = std::string(name).substr(0, std::string(name).size() - 4);
    EXPECT_EQ(s.edit.Text(), shown) << name;
    EXPECT_TRUE(s.edit.IsShortcut());
    s.Retype("Card.jpg");
    Press(kVkReturn);
    EXPECT_EQ(gAsked, 0) << "a shortcut's name is never asked about";
    ASSERT_EQ(s.Codes(), (std::vector<int32_t>{9, 56}));
    EXPECT_EQ(s.owner.notices[0].text, "Card.jpg.lnk");
  }
}

TEST(QonNEditWnd, EscapeSendsNineWithNothingThenFiftySix) {
  EditScene s;
  s.Begin("photo.jpg");
  Type("zzz");
  Press(kVkEscape);
  ASSERT_EQ(s.Codes(), (std::vector<int32_t>{9, 56}));
  EXPECT_FALSE(s.owner.notices[0].hasText) << "a cancel carries 0";
  EXPECT_TRUE(s.owner.notices[1].ownerFocused);
  EXPECT_EQ(GetFocus(), s.owner.Handle());
  EXPECT_FALSE(s.edit.IsShown());
  EXPECT_NE(GetCapture(), s.edit.Handle());
  EXPECT_EQ(gAsked, 0);
}

TEST(QonNEditWnd, ClickOutsideCommitsAndReachesTheOwnerAtTheSameScreenPointButNotAfterNo) {
  for (bool refuse : {false, true}) {
    EditScene s;
    s.Begin("photo.jpg");
    s.Retype(refuse ? "photo.png" : "beach.jpg");
    gAnswer = refuse ? kAnswerNo : kAnswerYes;
    s.owner.presses.clear();
    // The edit holds the capture: a click on the owner goes to the edit.
    ClickAt(s.owner, 300, 150);
    if (refuse) {
      EXPECT_EQ(gAsked, 1);
      EXPECT_TRUE(s.edit.IsEditing());
      EXPECT_TRUE(s.owner.presses.empty()) << "the click does not arrive after No";
      EXPECT_TRUE(s.owner.notices.empty());
    } else {
      ASSERT_EQ(s.Codes(), (std::vector<int32_t>{9, 56}));
      EXPECT_EQ(s.owner.notices[0].text, "beach.jpg");
      ASSERT_EQ(s.owner.presses.size(), 1u) << "the same click acts on the owner";
      EXPECT_EQ(s.owner.ClientToScreen(s.owner.presses[0]), s.owner.ClientToScreen({300, 150}));
    }
  }
  // A click inside the edit only moves the caret.
  EditScene s;
  s.Begin("photo.jpg");
  ClickAt(s.edit, 3, 5);
  EXPECT_TRUE(s.edit.IsEditing());
  EXPECT_TRUE(s.owner.notices.empty());
  EXPECT_EQ(s.edit.SelectionStart(), s.edit.SelectionEnd());
}

TEST(QonNEditWnd, DeleteRemovesAWholeCharacterOrTheSelection) {
  EditScene s;
  s.Begin("写真a😀b");
  // Caret before "写" (three bytes), then before "😀" (four bytes).
  s.edit.SendMessage(kEmSetSel, 0, 0);
  Press(kVkDelete);
  EXPECT_EQ(s.edit.Text(), "真a😀b");
  s.edit.SendMessage(kEmSetSel, 2, 2);
  Press(kVkDelete);
  EXPECT_EQ(s.edit.Text(), "真ab");
  s.edit.SendMessage(kEmSetSel, 0, 2);
  Press(kVkDelete);
  EXPECT_EQ(s.edit.Text(), "b") << "a selection goes alone";
  EXPECT_TRUE(s.owner.keys.empty());
}

TEST(QonNEditWnd, CtrlKeysActOnTheEditAndNeverReachTheOwner) {
  EditScene s;
  s.Begin("IMG_0001.jpg");
  SetClipboardText("old");
  s.edit.SendMessage(kEmSetSel, 0, 3);
  PressWith(kVkControl, 'C');
  EXPECT_EQ(GetClipboardText().value_or(""), "IMG");
  PressWith(kVkControl, 'X');
  EXPECT_EQ(s.edit.Text(), "_0001.jpg");
  s.edit.SendMessage(kEmSetSel, 0, 0);
  PressWith(kVkControl, 'V');
  PressWith(kVkControl, 'V');
  EXPECT_EQ(s.edit.Text(), "IMGIMG_0001.jpg");
  PressWith(kVkControl, 'A');
  EXPECT_EQ(s.edit.SelectionStart(), 0);
  EXPECT_EQ(s.edit.SelectionEnd(), 15);
  for (WParam k : s.owner.keys) EXPECT_TRUE(k == kVkControl) << "key " << k << " reached the owner";
  // The same letters without Ctrl are typed.
  Type("acvx");
  EXPECT_EQ(s.edit.Text(), "acvx");
}

TEST(QonNEditWnd, IsFourteenPixelsHighWhateverTheRectangle) {
  for (Rect r : {Rect{10, 10, 110, 60}, Rect{0, 30, 300, 32}, Rect{5, 5, 80, 205}}) {
    EditScene s;
    s.Begin("a.jpg", r);
    const Rect w = s.edit.GetWindowRect();
    const Point at = s.owner.ScreenToClient({w.left, w.top});
    EXPECT_EQ(w.Height(), QonNEditWnd::kEditHeight);
    EXPECT_EQ(w.Width(), r.right - r.left);
    EXPECT_EQ(at, (Point{r.left, r.top}));
  }
}

TEST(QonNEditWnd, CommentModeAsksNothingAndHidesNothing) {
  EditScene s;
  s.edit.SetMode(QonNEditWnd::kCommentMode);
  s.Begin("see shot.lnk");
  EXPECT_EQ(s.edit.Text(), "see shot.lnk");
  s.Retype("sunset.tif");
  Press(kVkReturn);
  EXPECT_EQ(gAsked, 0);
  ASSERT_EQ(s.Codes(), (std::vector<int32_t>{9, 56}));
  EXPECT_EQ(s.owner.notices[0].text, "sunset.tif");
}

}  // namespace
