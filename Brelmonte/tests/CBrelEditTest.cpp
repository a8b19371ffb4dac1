// The numeric edit on the headless window layer: typed expressions,
// commits, cancels, the character filters, the wheel and the focus colours.
#include "Brelmonte/CBrelEdit.h"

#include <gtest/gtest.h>

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"
#ifndef QON_RESOURCES_DIR
// A fallback for builds that don't pass the directory in: it is reached from the golden images,
// three levels up. It stands ahead of the test headers so that they can see it.
#define QON_RESOURCES_DIR QON_GOLDEN_DIR "/../../../resources"
#endif
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/WindowTestUtil.h"

namespace {
constexpr uint32_t kNotify = plat::kWmUser + 300;

// The second child window exists to give the focus somewhere to go, which makes the edit commit by
// focus loss.
class CBrelEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{0, 0, 300, 100}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    ASSERT_TRUE(edit.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kWsBorder | plat::kEsAutoHScroll,
                            plat::Rect{10, 10, 110, 34}, parent.Handle(), 1004));
    edit.m_notifyMessage = kNotify;
    edit.SetValue(0.0);
    other.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{150, 10, 200, 30}, parent.Handle(), 7);
  }
  void TearDown() override {
    edit.DestroyWindow();
    parent.DestroyWindow();
  }
  // Codes the parent got, with the edit's window as the second parameter.
  std::vector<plat::WParam> Codes() {
    // Neither pumps nor empties the record, so the caller does both where it matters.
    std::vector<plat::WParam> out;
    for (const plat_test::Seen& s : parent.seen)
      if (s.message == kNotify) {
        EXPECT_EQ(s.l, edit.Handle().ToLParam());
        out.push_back(s.w);
      }
    return out;
  }
  // Clears the record after the focus has arrived, so messages from the change itself aren't
  // counted.
  void Focus() {
    plat::SetFocus(edit.Handle());
    plat_test::Pump();
    parent.seen.clear();
  }
  // Replaces the whole text as typed.
  void TypeOver(const char* text) {
    edit.SetSel(0, -1);
    plat_test::Type(text);
  }
  plat_test::LayerScope scope;
  plat_test::Probe parent;
  CBrelEdit edit;
  plat_test::Probe other;
};
}  // namespace

TEST_F(CBrelEditTest, FreshEditRangeAndRounding) {
  // Never created as a window: text, value and range work without one.
  CBrelEdit fresh;
  EXPECT_EQ(fresh.GetText(), "0.0");
  EXPECT_EQ(fresh.m_value, 0.0);
  fresh.SetRange(10, 20);
  EXPECT_EQ(fresh.GetValue(true), 0.0);  // not re-limited until the next set
  fresh.SetRange(0, 100);
  fresh.SetValue(1.26);
  EXPECT_EQ(fresh.GetText(), "1.3");
  EXPECT_EQ(fresh.m_value, 1.3);  // what the text reads as, not 1.26
  fresh.SetRange(20, 10);         // stored as given
  EXPECT_EQ(fresh.m_minValue, 20);
  EXPECT_EQ(fresh.m_maxValue, 10);
  // Limited, then shown; the window text follows.
  edit.SetRange(-5, 5);
  // The width of 2 pads a single digit, so 7.7 is limited to 5 and shown with a leading blank.
  edit.SetFormat("%2.0f");
  edit.SetValue(7.7);
  EXPECT_EQ(edit.Text(), " 5");
  EXPECT_EQ(edit.GetValue(false), 5.0);
}

TEST_F(CBrelEditTest, TypedTextOnFocusLossAndReturn) {
  // Each row types over a value of 4.0 and ends the entry by Return or by focus loss. A readable
  // text like 1+2 becomes the value 3, while the broken 1+ leaves 4.0 in place.
  struct Case {
    const char* typed;
    // Whether the edit keeps the text as typed (1+2 stays) or rewrites it as a formatted number
    // (3.0).
    bool keep;
    bool byReturn;
    double value;       // GetValue(true) afterwards
    const char* shown;  // the window text afterwards
    double stored;      // m_value afterwards
    plat::WParam code;
  } cases[] = {
      {"1+2", false, false, 3.0, "3.0", 3.0, 0},
      {"1+2", true, false, 3.0, "1+2", 3.0, 0},
      {"2*(3+1)", false, true, 8.0, "8.0", 8.0, 1},
      {"1+", false, true, 4.0, "4.0", 4.0, 1},      // invalid: the value stays, re-shown
      {"1+", true, true, 4.0, "ERROR", 4.0, 1},     // kept text: ERROR stays
      {"1+", false, false, 4.0, "4.0", 4.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.keep ? " kept" : "") + (c.byReturn ? " return" : " focus"));
    edit.m_keepTypedText = c.keep;
    // Gives the invalid rows a known value to fall back on.
    edit.SetValue(4.0);
    Focus();
    TypeOver(c.typed);
    EXPECT_EQ(edit.Text(), c.typed);
    if (c.byReturn) plat_test::Press(plat::kVkReturn);
    else {
      plat::SetFocus(other.Handle());
      plat_test::Pump();
    }
    EXPECT_EQ(edit.Text(), c.shown);
    EXPECT_EQ(edit.m_value, c.stored);
    // Where ERROR stays in the window the text isn't a number, so only the stored value is
    // checked.
    if (std::string(c.shown) != "ERROR") {
      EXPECT_EQ(edit.GetValue(true), c.value);
    }
    EXPECT_EQ(Codes(), std::vector<plat::WParam>{c.code});  // one Return, one commit
    // Holds for Return as well as for focus loss: the commit also ends the edit's focused state.
    EXPECT_FALSE(edit.m_hasFocus);
    // Puts the focus elsewhere after the Return rows too, so that Focus() is a real change in the
    // next round.
    plat::SetFocus(other.Handle());
    plat_test::Pump();
  }
}

TEST_F(CBrelEditTest, EscapeRestoresAndDoubleClickResets) {
  edit.SetValue(2.5);
  Focus();
  TypeOver("9");
  plat_test::Press(plat::kVkEscape);
  EXPECT_EQ(edit.Text(), "2.5");
  EXPECT_EQ(edit.m_value, 2.5);
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{2});

  edit.m_keepTypedText = true;
  // With kept text, Escape brings back the text itself: 1/2 returns as written and not as 0.5.
  edit.SetText("1/2");
  TypeOver("77");
  parent.seen.clear();
  plat_test::Press(plat::kVkEscape);
  EXPECT_EQ(edit.Text(), "1/2");
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{2});

  edit.m_keepTypedText = false;
  // The double click is expected to give this value, not the last one, and to report code 1 as
  // Return does.
  edit.m_defaultValue = 12.0;
  parent.seen.clear();
  const plat::Point p = edit.ClientToScreen({5, 5});
  // Two presses at the same point in quick succession make up the double click.
  for (int i = 0; i < 2; ++i) {
    plat::InjectMouseButton(p, plat::kVkLButton, true);
    plat::InjectMouseButton(p, plat::kVkLButton, false);
  }
  plat_test::Pump();
  EXPECT_EQ(edit.Text(), "12.0");
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{1});
}

TEST_F(CBrelEditTest, CharacterFilters) {
  struct Case {
    // Mode 1 refuses a minus sign and letters but takes .5. Mode 2 takes -5, mode 3 takes signs
    // and brackets, and mode 0 lets even a letter through.
    int32_t mode;
    const char* before;
    int32_t caret;
    const char* typed;
    const char* after;
    int32_t caretAfter;
  } cases[] = {
      {1, "12", 1, "-", "12", 1},   {1, "12", 1, "x", "12", 1}, {1, "12", 2, ".5", "12.5", 4},
      {2, "", 0, "-5", "-5", 2},    {2, "5", 0, "a", "5", 0},   {3, "1", 1, "+2*(3)", "1+2*(3)", 7},
      {3, "1", 1, "a", "1", 1},     {0, "1", 1, "a", "1a", 2},
  };
  edit.SetRange(-1000, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed);
    edit.m_inputMode = c.mode;
    edit.SetText(c.before);
    Focus();
    // Set after Focus(), so that gaining the focus can't disturb the caret. A refused character
    // must leave it where it is placed here.
    edit.SetSel(c.caret, c.caret);
    plat_test::Type(c.typed);
    EXPECT_EQ(edit.Text(), c.after);
    EXPECT_EQ(edit.CaretIndex(), c.caretAfter);
    // The selection starts at the caret, so no characters before it are left selected.
    EXPECT_EQ(edit.SelectionStart(), c.caretAfter);
  }
  // A kept text whose integer reading is in the range tells the parent.
  edit.m_inputMode = 1;
  edit.SetRange(0, 50);
  edit.SetText("");
  Focus();
  plat_test::Type("4");
  plat_test::Type("9");
  plat_test::Type("9");  // 499 is out of range
  // 4 and 49 lie within 0 to 50 and report once each; the third key makes 499 and stays silent.
  EXPECT_EQ(Codes(), (std::vector<plat::WParam>{0, 0}));
}

TEST_F(CBrelEditTest, FocusedEditSwallowsTheWheelAndColoursItself) {
  // The wheel distance is signed but travels in an unsigned high word, hence the cast through 16
  // bits.
  const plat::WParam wheel = plat::MakeWParam(0, uint16_t(int16_t(-120)));
  parent.seen.clear();
  edit.SendMessage(plat::kWmMouseWheel, wheel, 0);
  EXPECT_NE(parent.Last(plat::kWmMouseWheel), nullptr);  // unfocused: goes up to the parent
  Focus();
  EXPECT_TRUE(edit.m_hasFocus);
  // A result of 1 marks the message as handled, and the parent's record confirms that nothing was
  // passed on.
  EXPECT_EQ(edit.SendMessage(plat::kWmMouseWheel, wheel, 0), 1);
  EXPECT_EQ(parent.Last(plat::kWmMouseWheel), nullptr);

  // The focus colours reach the painted edit; without the focus the defaults.
  edit.SetValue(8.0);
  plat_test::Pump();
  auto bitmap = edit.ClientBitmap();
  EXPECT_EQ(bitmap->GetPixel(2, 2), plat::Rgb(208, 160, 160));
  plat::SetFocus(other.Handle());
  plat_test::Pump();
  EXPECT_EQ(edit.ClientBitmap()->GetPixel(2, 2), plat::GetSysColor(plat::kColorWindow));

  // Ctrl+A selects everything.
  edit.SetText("123.5");
  Focus();
  edit.SetSel(1, 1);
  plat_test::PressWith(plat::kVkControl, 'A');
  EXPECT_EQ(edit.SelectionStart(), 0);
  // All five characters of 123.5 are selected, and the text is unchanged, so the A was taken as a
  // command and not typed.
  EXPECT_EQ(edit.SelectionEnd(), 5);
  EXPECT_EQ(edit.Text(), "123.5");
}
