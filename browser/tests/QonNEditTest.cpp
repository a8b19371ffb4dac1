// The refusing edit by posted keys inside a dialog: refused characters
// typed, pasted or set never stay, Delete takes a whole character, the
// edit keys, and Enter and Escape that reach the hooks and no further.
#include "browser/QonNEdit.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/ClipboardText.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::PressWith;
using plat_test::Pump;
using plat_test::RecordingDialog;
using plat_test::Type;

// Both overrides only count, so anything the dialog does on a key is not this class's doing.
class HookedEdit : public QonNEdit {
public:
  int enter = 0, escape = 0;
  void OnEnterKey() override { ++enter; }
  void OnEscapeKey() override { ++escape; }
};

// Members are built in this order and destroyed in reverse, so the edit goes before the dialog
// that is its parent, and the scope outlives both.
struct FileNameEdit {
  DialogScope scope;
  RecordingDialog d;
  HookedEdit e;
  FileNameEdit() {
    DialogTemplate t = DialogTemplateBuilder("name", 160, 50, kWsPopup | kWsVisible)
                           .DefPushButton(kIdOk, "OK", 5, 30, 40, 14)
                           .Build();
    EXPECT_TRUE(d.CreateFromTemplate(t, {}));
    // The id 20 is what d.Codes(20) looks this edit's notices up by.
    EXPECT_TRUE(e.Create(0, "", kWsChild | kWsVisible | kWsTabStop | kEsAutoHScroll, Rect{5, 5, 200, 25}, d.Handle(), 20));
    e.SetRefusedChars(kQonNFileNameRefusedChars);
    SetFocus(e.Handle());
    Pump();
    // Creating and focusing the edit can already send notices, so the record is emptied before a
    // test starts.
    d.commands.clear();
  }
};

TEST(QonNEdit, RefusedCharactersAreCodePointsOfTheList) {
  QonNEdit e;
  EXPECT_TRUE(e.TextAccepted("a:b")) << "an empty list refuses nothing";
  e.SetRefusedChars(kQonNFileNameRefusedChars);
  ASSERT_EQ(e.RefusedChars().size(), 11u);
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"photo.jpg", true},  {"a\\b", false},    {"a/b", false},       {"a:b", false},  {"a,b", false},
      {"a;b", false},       {"a*b", false},     {"a?b", false},       {"a\"b", false}, {"a<b", false},
      {"a>b", false},       {"a|b", false},     {"写真_01-2.CR2", true}, {"ｶﾒﾗ", true},  {"😀 x", true},
      {"café", true},       {"：？", true},     {"", true},           {"a b", true},   {"\xE5\x86\x99:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(e.TextAccepted(c.text), c.accepted) << c.text;
  // A list of multibyte characters refuses those whole characters only.
  e.SetRefusedChars("写");
  EXPECT_FALSE(e.TextAccepted("写真"));
  EXPECT_TRUE(e.TextAccepted("与真"));
  // E5 86 is 写 (E5 86 99) cut short. It is accepted because it is not that character, though both
  // bytes occur in the list.
  EXPECT_TRUE(e.TextAccepted("\xE5\x86"));
}

TEST(QonNEdit, TypedColonIsSwallowedAndMultibyteCharactersPass) {
  FileNameEdit s;
  Type("a");
  // The count after a is the baseline: inserting the colon and then restoring the text could raise
  // it while the final text looked the same.
  const size_t codes = s.d.Codes(20).size();
  Type(":");
  EXPECT_EQ(s.d.Codes(20).size(), codes) << "swallowed as it was typed: the text never changed";
  Type("b");
  EXPECT_EQ(s.e.Text(), "ab");
  Type("写😀?|");
  EXPECT_EQ(s.e.Text(), "ab写😀");
  // Set some other way, a refused text is put back with its selection.
  s.e.SendMessage(kWmSetText, 0, LParam("x:y"));
  // The text x:y is turned down as a whole, not filtered to xy.
  EXPECT_EQ(s.e.Text(), "ab写😀");
}

TEST(QonNEdit, PasteOfARefusedClipboardTextChangesNothing) {
  FileNameEdit s;
  Type("ab");
  ASSERT_TRUE(SetClipboardText("x?y"));
  PressWith(kVkControl, 'V');
  // One refused character voids the whole paste; x and y are not inserted on their own.
  EXPECT_EQ(s.e.Text(), "ab");
  ASSERT_TRUE(SetClipboardText(""));
  PressWith(kVkControl, 'V');
  EXPECT_EQ(s.e.Text(), "ab");
  ASSERT_TRUE(SetClipboardText("写y"));
  PressWith(kVkControl, 'V');
  EXPECT_EQ(s.e.Text(), "ab写y");
}

TEST(QonNEdit, DeleteTakesTheWholeCharacterAndControlKeysEdit) {
  FileNameEdit s;
  Type("a写b");
  // The caret stands between a and 写 and stays there, so the second Delete takes b.
  s.e.SendMessage(kEmSetSel, 1, 1);
  Press(kVkDelete);
  EXPECT_EQ(s.e.Text(), "ab") << "the three bytes of 写 went together";
  Press(kVkDelete);
  EXPECT_EQ(s.e.Text(), "a");
  Press(kVkDelete);  // at the end: nothing
  EXPECT_EQ(s.e.Text(), "a");
  Type("bcd");
  PressWith(kVkControl, 'A');
  EXPECT_EQ(s.e.SelectionStart(), 0);
  EXPECT_EQ(s.e.SelectionEnd(), 4);
  PressWith(kVkControl, 'C');
  EXPECT_EQ(GetClipboardText().value_or(""), "abcd");
  PressWith(kVkControl, 'X');
  EXPECT_EQ(s.e.Text(), "");
  PressWith(kVkControl, 'V');
  EXPECT_EQ(s.e.Text(), "abcd");
  // The range 1 to 3 excludes its end: it covers bc of abcd and leaves ad.
  s.e.SendMessage(kEmSetSel, 1, 3);
  Press(kVkDelete);
  EXPECT_EQ(s.e.Text(), "ad") << "a selection is cleared whole";
}

TEST(QonNEdit, EnterAndEscapeReachTheHooksAndAreConsumed) {
  FileNameEdit s;
  // In a dialog Enter normally presses the default button and Escape cancels, so a key that got
  // past the edit would show under kIdOk or kIdCancel.
  Press(kVkReturn);
  Press(kVkEscape);
  EXPECT_EQ(s.e.enter, 1);
  EXPECT_EQ(s.e.escape, 1);
  EXPECT_TRUE(s.d.Codes(kIdOk).empty()) << "the dialog never pressed its default button";
  EXPECT_TRUE(s.d.Codes(kIdCancel).empty());
  EXPECT_TRUE(s.d.IsShown());
}

}  // namespace
