// Dialogs: the dialog keys (Tab, arrows in groups, Enter, Escape,
// mnemonics, WM_GETDLGCODE), the default button, focus cues and the modal
// run.
#include "ui/Dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/ModalLoop.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Item;
using plat_test::Press;
using plat_test::PressWith;
using plat_test::RecordingDialog;

// Edit 101, check 102 (disabled), edit 103 (hidden), radios 110-112 in
// one group, check 120 (a new group), label "&Name" and edit 130, push
// "&Apply" 140, OK, Cancel.
DialogTemplate KeysTemplate() {
  return DialogTemplateBuilder("keys", 200, 160)
      .Edit(101, 5, 5, 80, 12)
      .CheckBox(102, "disabled", 5, 20, 80, 10, kWsDisabled)
      .Control("EDIT", 103, "", 5, 35, 80, 12, kWsTabStop | kWsBorder)  // not visible
      .RadioButton(110, "one", 100, 5, 60, 10, kWsGroup | kWsTabStop)
      .RadioButton(111, "two", 100, 17, 60, 10)
      .RadioButton(112, "three", 100, 29, 60, 10)
      .CheckBox(120, "&Check", 100, 45, 60, 10, kWsGroup)
      .Label(kNoControlId, "&Name", 5, 60, 40, 10, kSsLeft | kWsGroup)
      .Edit(130, 50, 60, 80, 12)
      .PushButton(140, "&Apply", 5, 80, 50, 14)
      .DefPushButton(kIdOk, "OK", 60, 140, 50, 14)
      .PushButton(kIdCancel, "Cancel", 120, 140, 50, 14)
      .Build();
}

struct KeysDialog {
  DialogScope scope;
  RecordingDialog d;
  KeysDialog() {
    DialogTemplate t = KeysTemplate();
    t.style |= kWsVisible;
    EXPECT_TRUE(d.CreateFromTemplate(t, {}));
    plat_test::Pump();
  }
  int32_t FocusId() const { return GetDlgCtrlID(GetFocus()); }
};

TEST(Dialog, TabSkipsDisabledAndHiddenControlsAndWraps) {
  KeysDialog k;
  EXPECT_EQ(k.FocusId(), 101);  // WM_INITDIALOG's answer: the first tab stop
  std::vector<int32_t> forward;
  for (int i = 0; i < 7; ++i) {
    Press(kVkTab);
    forward.push_back(k.FocusId());
  }
  // 102 is disabled, 103 hidden; the radio group is entered at its checked
  // button (none yet: the first).
  EXPECT_EQ(forward, (std::vector<int32_t>{110, 120, 130, 140, kIdOk, kIdCancel, 101}));
  std::vector<int32_t> back;
  for (int i = 0; i < 3; ++i) {
    PressWith(kVkShift, kVkTab);
    back.push_back(k.FocusId());
  }
  EXPECT_EQ(back, (std::vector<int32_t>{kIdCancel, kIdOk, 140}));
  // Enabled and shown again, they take their turn.
  EnableWindow(k.d.GetDlgItem(102), true);
  Item(k.d, 103)->ShowWindow(kSwShow);
  SetFocus(k.d.GetDlgItem(101));
  Press(kVkTab);
  EXPECT_EQ(k.FocusId(), 102);
  Press(kVkTab);
  EXPECT_EQ(k.FocusId(), 103);
  // No character reached the edits from the Tab presses.
  EXPECT_EQ(Item(k.d, 101)->Text(), "");
}

TEST(Dialog, ArrowsMoveInsideARadioGroupAndNotOutOfIt) {
  KeysDialog k;
  SetFocus(k.d.GetDlgItem(110));
  auto checked = [&] {
    std::vector<int32_t> on;
    for (int32_t id : {110, 111, 112})
      if (Item(k.d, id)->SendMessage(kBmGetCheck) == kBstChecked) on.push_back(id);
    return on;
  };
  struct Step {
    int32_t vk;
    int32_t focus;
  };
  const Step steps[] = {{kVkDown, 111}, {kVkDown, 112}, {kVkDown, 110}, {kVkUp, 112}, {kVkRight, 110}, {kVkLeft, 112}};
  for (const Step& st : steps) {
    Press(st.vk);
    EXPECT_EQ(k.FocusId(), st.focus);
    EXPECT_EQ(checked(), std::vector<int32_t>{st.focus});  // the check follows
  }
  EXPECT_EQ(Item(k.d, 120)->SendMessage(kBmGetCheck), kBstUnchecked);
  // Tab out and back in lands on the checked button.
  Press(kVkTab);
  EXPECT_EQ(k.FocusId(), 120);
  PressWith(kVkShift, kVkTab);
  EXPECT_EQ(k.FocusId(), 112);
}

TEST(Dialog, EnterPressesTheDefaultButtonAndEscapeCancels) {
  struct Case {
    const char* what;
    int32_t focus;
    int32_t vk;
    int32_t defId;  // -1: leave as created
    int32_t command;
  };
  const Case cases[] = {
      {"Enter in an edit presses the default OK", 101, kVkReturn, -1, kIdOk},
      {"Enter on a push button presses it", 140, kVkReturn, -1, 140},
      {"DM_SETDEFID moves the default", 101, kVkReturn, 140, 140},
      {"no default: IDOK", 101, kVkReturn, 0, kIdOk},
      {"Escape gives IDCANCEL", 130, kVkEscape, -1, kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeysDialog k;
    if (c.defId >= 0) k.d.SendMessage(kDmSetDefId, WParam(c.defId));
    SetFocus(k.d.GetDlgItem(c.focus));
    k.d.commands.clear();
    Press(c.vk);
    EXPECT_EQ(k.d.Clicks(), std::vector<int32_t>{c.command});
  }
  // The modeless dialog's OK and Cancel end it: hidden, result kept.
  KeysDialog k;
  Press(kVkReturn);
  EXPECT_FALSE(k.d.IsShown());
  EXPECT_EQ(k.d.Result(), kIdOk);
}

TEST(Dialog, DefaultFrameFollowsTheFocusedPushButton) {
  KeysDialog k;
  auto* ok = dynamic_cast<Button*>(Item(k.d, kIdOk));
  auto* apply = dynamic_cast<Button*>(Item(k.d, 140));
  ASSERT_TRUE(ok && apply);
  EXPECT_TRUE(ok->ShowsDefaultFrame());
  EXPECT_FALSE(apply->ShowsDefaultFrame());
  SetFocus(apply->Handle());
  EXPECT_FALSE(ok->ShowsDefaultFrame());
  EXPECT_TRUE(apply->ShowsDefaultFrame());
  SetFocus(k.d.GetDlgItem(101));
  EXPECT_TRUE(ok->ShowsDefaultFrame());
  k.d.SendMessage(kDmSetDefId, 140);
  EXPECT_EQ(k.d.SendMessage(kDmGetDefId), LResult(MakeLParam(140, kDcHasDefId)));
  EXPECT_FALSE(ok->ShowsDefaultFrame());
  EXPECT_TRUE(apply->ShowsDefaultFrame());
  EXPECT_EQ(apply->Kind(), kBsDefPushButton);
  EXPECT_EQ(ok->Kind(), kBsPushButton);
}

TEST(Dialog, AltMnemonicReachesTheControl) {
  KeysDialog k;
  // A label hands it on to the next control.
  PressWith(kVkMenu, 'N');
  EXPECT_EQ(k.FocusId(), 130);
  // A check box gets the focus and is clicked.
  PressWith(kVkMenu, 'C');
  EXPECT_EQ(k.FocusId(), 120);
  EXPECT_EQ(Item(k.d, 120)->SendMessage(kBmGetCheck), kBstChecked);
  // A push button is clicked; without Alt too while a button has the focus.
  k.d.commands.clear();
  PressWith(kVkMenu, 'A');
  Press('A');
  EXPECT_EQ(k.d.Codes(140), (std::vector<uint32_t>{kBnClicked, kBnClicked}));
  // In an edit the plain letter is typed, not taken as a mnemonic.
  SetFocus(k.d.GetDlgItem(101));
  k.d.commands.clear();
  Press('A');
  EXPECT_EQ(Item(k.d, 101)->Text(), "a");
  EXPECT_TRUE(k.d.Codes(140).empty());
}

// A control that wants every key keeps Enter, Escape and Tab.
class GreedyEdit : public Edit {
protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmGetDlgCode) return kDlgcWantAllKeys | kDlgcWantChars;
    if (m == kWmKeyDown) keys.push_back(int32_t(w));
    return Edit::WindowProc(m, w, l);
  }

public:
  std::vector<int32_t> keys;
};

class GreedyDialog : public RecordingDialog {
protected:
  std::unique_ptr<Window> CreateControl(const DialogControlTemplate& c) override {
    if (c.id == 101) return std::make_unique<GreedyEdit>();
    return RecordingDialog::CreateControl(c);
  }
};

TEST(Dialog, GetDlgCodeAnswersAreHonoured) {
  DialogScope s;
  GreedyDialog d;
  DialogTemplate t = KeysTemplate();
  t.style |= kWsVisible;
  ASSERT_TRUE(d.CreateFromTemplate(t, {}));
  auto* g = dynamic_cast<GreedyEdit*>(d.Control(101));
  ASSERT_TRUE(g);
  EXPECT_EQ(GetFocus(), g->Handle());
  for (int32_t vk : {kVkReturn, kVkEscape, kVkTab, kVkDown}) Press(vk);
  EXPECT_EQ(GetFocus(), g->Handle());
  EXPECT_TRUE(d.Clicks().empty());
  EXPECT_EQ(g->keys, (std::vector<int32_t>{kVkReturn, kVkEscape, kVkTab, kVkDown}));
}

TEST(Dialog, FocusCuesShowOnlyAfterKeyboardUse) {
  KeysDialog k;
  EXPECT_FALSE(k.d.KeyboardCues());
  EXPECT_EQ(k.d.SendMessage(kWmQueryUiState) & kUisfHideFocus, kUisfHideFocus);
  plat_test::ClickAt(*Item(k.d, 140), 3, 3);
  EXPECT_FALSE(k.d.KeyboardCues());
  Press(kVkTab);
  EXPECT_TRUE(k.d.KeyboardCues());
  EXPECT_EQ(k.d.SendMessage(kWmQueryUiState) & kUisfHideFocus, 0);
}

// The first tab stop replaced during the initialisation (a member control
// made in its place with its id, as subclassing dialogs do) takes the
// focus with its text selected; removed, the next tab stop takes it.
TEST(Dialog, TheFirstTabStopReplacedOrRemovedInItsInitialisationHandsTheFocusOn) {
  struct Replacing : RecordingDialog {
    bool replace = true;
    std::unique_ptr<Edit> member;
    bool OnInitDialog() override {
      const bool r = RecordingDialog::OnInitDialog();
      Window* old = Item(*this, 101);
      const Rect at = old->GetWindowRect();
      old->DestroyWindow();
      if (replace) {
        member = std::make_unique<Edit>();
        const Point o = ScreenToClient({at.left, at.top});
        member->Create(0, "abc", kWsChild | kWsVisible | kWsTabStop | kWsBorder,
                       Rect{o.x, o.y, o.x + at.Width(), o.y + at.Height()}, Handle(), 101);
        member->SetWindowPos(kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
      }
      return r;
    }
  };
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    DialogScope scope;
    Replacing d;
    d.replace = replace;
    DialogTemplate t = KeysTemplate();
    t.style |= kWsVisible;
    ASSERT_TRUE(d.CreateFromTemplate(t, {}));
    plat_test::Pump();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), replace ? 101 : 110);
    if (replace) {
      EXPECT_EQ(GetFocus(), d.member->Handle());
      EXPECT_EQ(d.member->SendMessage(kEmGetSel), MakeLParam(0, 3));
    }
  }
}

TEST(Dialog, ModalDialogReturnsItsResultWithTheOwnerDisabledMeanwhile) {
  DialogScope s;
  plat_test::Probe owner;
  ASSERT_TRUE(owner.Create(0, "owner", kWsVisible | kWsCaption, Rect{0, 0, 600, 400}, {}));
  RecordingDialog d;
  std::string typed;
  bool ownerEnabled = true;
  d.exchange = [&](DataExchange& dx) { dx.Text(130, typed); };
  d.steps = {
      [&] { ownerEnabled = owner.IsWindowEnabled(); },
      [&] { PressWith(kVkMenu, 'N'); },
      [&] { plat::InjectText("名前"); },
      [&] { plat::InjectKey(kVkReturn, true); },
      [&] { plat::InjectKey(kVkReturn, false); },
  };
  EXPECT_EQ(d.DoModal(KeysTemplate(), owner.Handle()), kIdOk);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_FALSE(d.IsAlive());
  EXPECT_EQ(typed, "名前");
  EXPECT_EQ(ModalLoopDepth(), 0);
  // The close box cancels.
  RecordingDialog c;
  c.steps = {[&] { c.PostMessage(kWmClose); }};
  EXPECT_EQ(c.DoModal(KeysTemplate(), owner.Handle()), kIdCancel);
}

// A modal dialog opens centred over its owner unless it placed itself while
// it was initialised; without a shown owner, centred in the work area.
TEST(Dialog, AModalDialogOpensCentredOverItsOwnerUnlessItPlacedItself) {
  DialogScope s;
  plat_test::Probe owner;
  ASSERT_TRUE(owner.Create(0, "owner", kWsVisible | kWsCaption, Rect{100, 50, 700, 450}, {}));
  plat_test::Probe hidden;
  ASSERT_TRUE(hidden.Create(0, "hidden", kWsCaption, Rect{0, 0, 200, 100}, {}));
  const Rect area = GetWorkArea();
  const struct Case {
    const char* name;
    const Window* owner;
    bool placesItself;
    Point centre;  // expected, unless it placed itself
  } cases[] = {
      {"over its owner", &owner, false, Point{400, 250}},
      {"placed by itself", &owner, true, Point{}},
      {"with a hidden owner", &hidden, false, Point{(area.left + area.right) / 2, (area.top + area.bottom) / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialog d;
    Rect shown;
    d.handler = [&](uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m == kWmInitDialog && c.placesItself) d.SetWindowPos({}, 30, 40, 0, 0, kSwpNoSize | kSwpNoZOrder);
      return std::nullopt;
    };
    d.steps = {[&] {
      shown = d.GetWindowRect();
      d.EndDialog(kIdCancel);
    }};
    EXPECT_EQ(d.DoModal(KeysTemplate(), c.owner->Handle()), kIdCancel);
    if (c.placesItself) {
      EXPECT_EQ(shown.left, 30);
      EXPECT_EQ(shown.top, 40);
    } else {
      EXPECT_LE(std::abs((shown.left + shown.right) / 2 - c.centre.x), 1) << shown.left << "-" << shown.right;
      EXPECT_LE(std::abs((shown.top + shown.bottom) / 2 - c.centre.y), 1) << shown.top << "-" << shown.bottom;
    }
  }
}

}  // namespace

namespace {

// A top-level window that takes every key its children do not, as a
// program's frame does with its key table.
struct GreedyFrame : Window {
  int32_t keys = 0;
  bool PreTranslateMessage(Message& m) override {
    if (m.message != kWmKeyDown) return false;
    ++keys;
    return true;
  }
};

}  // namespace

TEST(Dialog, TabMovesThroughAChildDialogAndTheDialogsItHoldsInsideAFrame) {
  DialogScope scope;
  GreedyFrame frame;
  ASSERT_TRUE(frame.Create(0, "frame", kWsVisible, Rect{0, 0, 400, 300}, {}));
  // The panel: edit 101, a held child dialog with edit 201, edit 102.
  DialogTemplate outer = DialogTemplateBuilder("", 180, 120)
                             .Edit(101, 5, 5, 60, 12)
                             .Edit(102, 5, 80, 60, 12)
                             .Build();
  outer.style = kWsChild | kWsVisible;
  RecordingDialog panel;
  ASSERT_TRUE(panel.CreateFromTemplate(outer, frame.Handle()));
  DialogTemplate inner = DialogTemplateBuilder("", 80, 30).Edit(201, 2, 2, 60, 12).Build();
  inner.style = kWsChild | kWsVisible;
  RecordingDialog held;
  ASSERT_TRUE(held.CreateFromTemplate(inner, panel.Handle()));
  plat_test::Pump();
  SetFocus(panel.GetDlgItem(101));
  std::vector<int32_t> forward, backward;
  for (int i = 0; i < 3; ++i) {
    Press(kVkTab);
    forward.push_back(GetDlgCtrlID(GetFocus()));
  }
  for (int i = 0; i < 3; ++i) {
    PressWith(kVkShift, kVkTab);
    backward.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(forward, (std::vector<int32_t>{102, 201, 101}));
  EXPECT_EQ(backward, (std::vector<int32_t>{201, 102, 101}));
  // No Tab reached the frame or, as a character, an edit.
  EXPECT_EQ(frame.keys, 3);  // the Shift presses alone
  EXPECT_EQ(Item(panel, 101)->Text(), "");
  EXPECT_EQ(Item(held, 201)->Text(), "");
}
