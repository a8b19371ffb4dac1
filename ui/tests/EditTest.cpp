// The single-line edit: whole code points typed and removed, selection by
// keys, mouse and messages, the limit (also for pasted text), styles,
// clipboard and undo, notifications and the caret.
#include "ui/Edit.h"

#include <gtest/gtest.h>

#include "ui/ClipboardText.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Item;
using plat_test::Press;
using plat_test::PressWith;
using plat_test::Pump;
using plat_test::RecordingDialog;
using plat_test::Type;

// Puts a single edit, id 10, into a dialog that records its notifications, then drives it with
// injected keys and clicks or with messages and reads back text, selection, caret and codes. Input
// is queued, so a test has to pump before it looks at the result of raw injected events. Positions
// are counted in code points, while Text() is UTF-8. The golden test at the end builds its own
// dialog with seven edits instead.
struct OneEdit {
  DialogScope scope;
  RecordingDialog d;
  Edit* e = nullptr;
  explicit OneEdit(uint32_t style = kEsAutoHScroll, int32_t width = 80) {
    DialogTemplate t = DialogTemplateBuilder("edit", 120, 40, kWsPopup | kWsVisible).Edit(10, 5, 5, width, 12, style).Build();
    EXPECT_TRUE(d.CreateFromTemplate(t, {}));
    e = dynamic_cast<Edit*>(Item(d, 10));
    // Creation and the first focus send notifications too; they are pumped and cleared here so
    // that Codes() starts with what the test itself causes.
    Pump();
    d.commands.clear();
  }
  std::vector<uint32_t> Codes() const { return d.Codes(10); }
};

TEST(Edit, TypedJapaneseAndBackspaceWorkOnWholeCodePoints) {
  OneEdit s;
  EXPECT_EQ(GetFocus(), s.e->Handle());
  Type("日本語");
  EXPECT_EQ(s.e->Text(), "日本語");
  // The text is nine bytes of UTF-8 but three code points, and the caret index counts the latter.
  EXPECT_EQ(s.e->CodePoints().size(), 3u);
  EXPECT_EQ(s.e->CaretIndex(), 3);
  Press(kVkBack);
  EXPECT_EQ(s.e->Text(), "日本");
  // A character outside the BMP arrives as two WM_CHAR units and goes as one.
  Type("😀");
  EXPECT_EQ(s.e->Text(), "日本😀");
  EXPECT_EQ(s.e->CodePoints().size(), 3u);
  // Two steps left from index 3 pass the emoji and 本 and stop at index 1. Delete then takes 本
  // after the caret, and Backspace takes 日 before it.
  Press(kVkLeft);
  Press(kVkLeft);
  Press(kVkDelete);
  EXPECT_EQ(s.e->Text(), "日😀");
  Press(kVkBack);
  EXPECT_EQ(s.e->Text(), "😀");
  Press(kVkDelete);
  EXPECT_EQ(s.e->Text(), "");
  // Each change was EN_UPDATE then EN_CHANGE.
  std::vector<uint32_t> codes = s.Codes();
  // Without this check an edit that sent nothing would pass, because the loop below would not run.
  ASSERT_FALSE(codes.empty());
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    EXPECT_EQ(codes[i], kEnUpdate);
    EXPECT_EQ(codes[i + 1], kEnChange);
  }
}

TEST(Edit, SelectionByShiftKeysMessagesAndMouse) {
  OneEdit s;
  Type("one two three");
  PressWith(kVkShift, kVkHome);
  EXPECT_EQ(s.e->SelectionStart(), 0);
  EXPECT_EQ(s.e->SelectionEnd(), 13);
  Press(kVkRight);  // collapses to the end
  EXPECT_EQ(s.e->SelectionStart(), 13);
  // Both modifiers must be down while Left is pressed, so they are injected by hand and pumped
  // before the press. The caret moves a word back from 13 to 8, the start of "three", and Shift
  // keeps 13 as the other end.
  InjectKey(kVkShift, true);
  InjectKey(kVkControl, true);
  Pump();
  Press(kVkLeft);
  InjectKey(kVkControl, false);
  InjectKey(kVkShift, false);
  Pump();
  EXPECT_EQ(s.e->SelectionStart(), 8);
  EXPECT_EQ(s.e->SelectionEnd(), 13);
  uint32_t a = 0, b = 0;
  s.e->SendMessage(kEmSetSel, 4, 7);
  // The range comes back twice: through the two pointers, and packed into the result with the
  // start in the low word and the end in the high word.
  LResult r = s.e->SendMessage(kEmGetSel, WParam(&a), LParam(&b));
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(b, 7u);
  EXPECT_EQ(r, LResult(MakeLParam(4, 7)));
  // An end of -1 stands for the end of the text, here 13.
  s.e->SendMessage(kEmSetSel, 0, -1);
  EXPECT_EQ(s.e->SelectionEnd(), 13);
  s.e->SendMessage(kEmReplaceSel, 1, LParam("x"));
  EXPECT_EQ(s.e->Text(), "x");
  // Mouse: a press places the caret, a double click selects the word.
  s.e->SendMessage(kWmSetText, 0, LParam("alpha beta"));
  // Index 7 is inside "beta", which covers 6 to 10, so a placed caret and a selected word give
  // different numbers.
  int32_t xBeta = s.e->XFromPosition(7);
  plat_test::ClickAt(*s.e, xBeta, 5);
  EXPECT_EQ(s.e->CaretIndex(), 7);
  // The click above counts as the first of the double click. The clock moves by only 100 ms, so
  // the next press at the same point still falls within the double-click time.
  s.scope.layer.clock.Advance(100);
  Point p = s.e->ClientToScreen({xBeta, 5});
  InjectMouseButton(p, kVkLButton, true);
  InjectMouseButton(p, kVkLButton, false);
  Pump();
  EXPECT_EQ(s.e->SelectionStart(), 6);
  EXPECT_EQ(s.e->SelectionEnd(), 10);
}

TEST(Edit, LimitHoldsForTypedAndPastedText) {
  OneEdit s;
  s.e->SendMessage(kEmLimitText, 5);
  Type("abcdefg");
  EXPECT_EQ(s.e->Text(), "abcde");
  size_t maxes = 0;
  for (uint32_t c : s.Codes()) maxes += c == kEnMaxText;
  EXPECT_EQ(maxes, 2u);  // f and g
  // Selecting "bc" leaves three characters that stay, so a limit of five has room for two of the
  // pasted ones. The limit counts code points: the result is nine bytes long.
  s.e->SendMessage(kEmSetSel, 1, 3);
  ASSERT_TRUE(SetClipboardText("ｱｲｳｴｵ\r\nsecond line"));
  s.d.commands.clear();
  PressWith(kVkControl, 'V');
  EXPECT_EQ(s.e->Text(), "aｱｲde");  // two selected replaced by what fits
  EXPECT_EQ(s.e->CodePoints().size(), 5u);
  // The paste changes the text before it reports the limit, and sends one kEnMaxText for all that
  // was cut off, unlike typing, which sends one for each refused character.
  EXPECT_EQ(s.Codes(), (std::vector<uint32_t>{kEnUpdate, kEnChange, kEnMaxText}));
  // Undo brings the text before the paste back.
  PressWith(kVkControl, 'Z');
  EXPECT_EQ(s.e->Text(), "abcde");
  EXPECT_EQ(s.e->SendMessage(kEmGetLimitText), 5);
  // Zero does not forbid text; it sets the largest limit the edit supports.
  s.e->SendMessage(kEmLimitText, 0);
  EXPECT_EQ(s.e->SendMessage(kEmGetLimitText), LResult(Edit::kMaxLimit));
}

TEST(Edit, StylesShapeWhatTypingDoes) {
  // A null text means that the exact result depends on the font's widths, so the case is checked
  // by its bounds instead.
  struct Case {
    const char* what;
    uint32_t style;
    const char* typed;
    const char* text;
  };
  const Case cases[] = {
      {"digits only", kEsAutoHScroll | kEsNumber, "1a2-3", "123"},
      {"read-only", kEsAutoHScroll | kEsReadOnly, "abc", ""},
      {"upper case", kEsAutoHScroll | kEsUpperCase, "abC", "ABC"},
      {"password keeps the text", kEsAutoHScroll | kEsPassword, "pw", "pw"},
      {"no scrolling: only what fits", 0, "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneEdit s(c.style);
    Type(c.typed);
    if (c.text) {
      EXPECT_EQ(s.e->Text(), c.text);
    } else {
      EXPECT_LT(s.e->Text().size(), std::string(c.typed).size());
      // The position after the last code point is the right end of the text, which must not pass
      // the client area when the edit cannot scroll.
      EXPECT_LE(s.e->XFromPosition(int32_t(s.e->CodePoints().size())), s.e->GetClientRect().right);
      // Guards the back() below, which needs at least one code.
      EXPECT_FALSE(s.Codes().empty());
      EXPECT_EQ(s.Codes().back(), kEnMaxText);
    }
  }
  // A password is not copied out.
  OneEdit s(kEsAutoHScroll | kEsPassword);
  Type("secret");
  // A known text goes in first, so that finding it unchanged shows the copy did nothing, even with
  // the whole password selected.
  SetClipboardText("before");
  s.e->SendMessage(kEmSetSel, 0, -1);
  s.e->SendMessage(kWmCopy);
  EXPECT_EQ(GetClipboardText().value_or(""), "before");
  EXPECT_EQ(s.e->SendMessage(kEmGetPasswordChar), LResult('*'));
}

TEST(Edit, CutCopyPasteClearAndGetLine) {
  OneEdit s;
  Type("hello world");
  s.e->SendMessage(kEmSetSel, 0, 5);
  PressWith(kVkControl, 'C');
  EXPECT_EQ(GetClipboardText().value_or(""), "hello");
  PressWith(kVkControl, 'X');
  EXPECT_EQ(s.e->Text(), " world");
  // The cut left the caret at 0; End moves it behind " world", so the paste appends.
  Press(kVkEnd);
  PressWith(kVkShift, kVkInsert);
  EXPECT_EQ(s.e->Text(), " worldhello");
  s.e->SendMessage(kEmSetSel, 0, 1);
  s.e->SendMessage(kWmClear);
  EXPECT_EQ(s.e->Text(), "worldhello");
  // The first two bytes of the buffer tell the edit its size, read as a little-endian 16-bit
  // number: 8.
  char buf[8] = {8, 0};
  EXPECT_EQ(s.e->SendMessage(kEmGetLine, 0, LParam(buf)), 8);
  // All eight bytes are text, with no terminating zero, so the length has to be given.
  EXPECT_EQ(std::string(buf, 8), "worldhel");
  s.e->SendMessage(kEmSetMargins, kEcLeftMargin | kEcRightMargin, MakeLParam(6, 9));
  EXPECT_EQ(s.e->SendMessage(kEmGetMargins), LResult(MakeLParam(6, 9)));
  // The text begins at the left margin, moved left by however far the edit has scrolled.
  EXPECT_EQ(s.e->XFromPosition(0), 6 - s.e->ScrollOffset());
}

TEST(Edit, TheCaretBlinksOnTheLayersTimersWhileFocused) {
  OneEdit s;
  WindowHandle owner;
  Rect where;
  ASSERT_TRUE(GetCaretRect(&owner, &where));
  EXPECT_EQ(owner, s.e->Handle());
  EXPECT_TRUE(s.e->CaretShown());
  // The caret is toggled by a timer, so moving the clock is not enough: the timer message has to
  // be pumped as well.
  s.scope.layer.clock.Advance(Edit::kBlinkMs);
  Pump();
  EXPECT_FALSE(s.e->CaretShown());
  s.scope.layer.clock.Advance(Edit::kBlinkMs);
  Pump();
  EXPECT_TRUE(s.e->CaretShown());
  Type("ab");
  ASSERT_TRUE(GetCaretRect(&owner, &where));
  EXPECT_EQ(where.left, s.e->XFromPosition(2));
  // Without a focus window the caret is gone altogether, not just in the hidden half of its blink.
  SetFocus({});
  EXPECT_FALSE(GetCaretRect(&owner, &where));
  EXPECT_EQ(s.Codes().back(), kEnKillFocus);
}

}  // namespace

#include "ui/tests/GoldenImage.h"

namespace {

TEST(Edit, EachStyleAndStateMatchesItsGolden) {
  DialogScope s;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("edits", 200, 80, kWsPopup | kWsVisible)
                                       .Edit(11, 5, 5, 90, 12)
                                       .Edit(12, 100, 5, 90, 12, kEsAutoHScroll | kEsReadOnly)
                                       .Edit(13, 5, 22, 90, 12, kEsAutoHScroll | kWsDisabled)
                                       .Edit(14, 100, 22, 90, 12, kEsAutoHScroll | kEsPassword)
                                       .Edit(15, 5, 39, 90, 12, kEsAutoHScroll | kEsRight)
                                       .Edit(16, 100, 39, 90, 12, kEsAutoHScroll | kEsCenter)
                                       .Edit(17, 5, 56, 185, 12, kEsAutoHScroll)
                                       .Build(),
                                   {}));
  const char* texts[] = {"選択された文字", "読み取り専用", "無効", "secret", "右", "中央",
                         "とても長い文字列がはみ出すとき、キャレットが見えるように横に送られます"};
  // The ids 11 to 17 run in step with the texts, so a new edit needs its text at the same place in
  // the array.
  for (int32_t id = 11; id <= 17; ++id) Item(d, id)->SendMessage(kWmSetText, 0, LParam(texts[id - 11]));
  // The focus edit: a selection with the caret at its end; the long one
  // scrolled to its end.
  SetFocus(d.GetDlgItem(17));
  // The index 1000 lies far beyond the text, so the caret ends up behind the last character.
  Item(d, 17)->SendMessage(kEmSetSel, 1000, 1000);
  // This has to follow the work on 17: a single window holds the focus, and the picture shows 11
  // with it.
  SetFocus(d.GetDlgItem(11));
  Item(d, 11)->SendMessage(kEmSetSel, 2, 5);
  auto img = plat_test::Picture(d);
  ASSERT_TRUE(img);
  EXPECT_EQ(plat_test::CompareWithGolden("Edit", *img), "");
}

}  // namespace
