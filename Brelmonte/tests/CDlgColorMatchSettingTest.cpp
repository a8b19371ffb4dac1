// The colour-matching settings dialog run modally, with the user's input
// given step by step inside its loop: accepted and refused weights, the
// radio groups, the caller's preset, and its picture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgColorMatchSetting.h"
#include "platform/MessageBox.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"

namespace cms_test {
namespace {

// Runs its steps on timers inside the modal loop, each after the input of
// the one before has been handled.
class SteppedSettings : public ::CDlgColorMatchSetting {
public:
  // Run in order, one per timer tick. When they run out with the dialog still open, it closes with
  // -2.
  std::vector<std::function<void(SteppedSettings&)>> steps;

  void Preset() {  // what the main dialog hands in
    m_method = 7;
    m_weights[0] = 0.5, m_weights[1] = 1.0, m_weights[2] = 1.0;
    m_matchAfterNonLinear = 0;
    m_targetSpace = 0;
  }
  std::string TextOf(int32_t id) const { return Control(id) ? Control(id)->Text() : ""; }
  // Keys go to the focused control, so the focus is moved first. The typed text takes the place of
  // the old one: "100" over "0.5" is read as 100.
  void Type(int32_t id, const char* text) {
    GotoControl(Control(id)->Handle());
    plat_test::Type(text);
  }
  // Sent rather than posted, so the dialog's checks have run by the time this returns.
  void Ok() { SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdOk, plat::kBnClicked), 0); }

protected:
  static constexpr uintptr_t kTimer = 0x5153;
  // The base class goes first, so the controls are filled before any step reads them. The first
  // step then waits for the modal loop to deliver the timer.
  bool OnInitDialog() override {
    const bool r = ::CDlgColorMatchSetting::OnInitDialog();
    SetTimer(kTimer, 0);
    return r;
  }
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmTimer && w == kTimer) {
      // A timer repeats until killed. Left running, it could fire again inside a step that pumps
      // messages.
      KillTimer(kTimer);
      if (next_ < steps.size()) {
        // The index moves on before the step runs, so no step can run twice.
        auto step = steps[next_++];
        step(*this);
        // A step may have closed the dialog, and a timer needs a living window.
        if (IsAlive()) SetTimer(kTimer, 0);
      } else {
        // Neither kIdOk nor kIdCancel, so a test that expects one of those fails instead of
        // hanging in the modal loop.
        EndDialog(-2);  // the steps never ended it
      }
      return 0;
    }
    return ::CDlgColorMatchSetting::WindowProc(m, w, l);
  }

private:
  size_t next_ = 0;
};

}  // namespace

// The fixture bears the dialog's own name inside this namespace, so the dialog itself has to be
// written with a leading ::.
class CDlgColorMatchSetting : public ::testing::Test {
protected:
  // The message record outlives a single test, and the counts below start from zero.
  void SetUp() override { plat::ClearRecordedMessages(); }
  plat_test::DialogScope scope;
};

TEST_F(CDlgColorMatchSetting, WeightsAtTheLimitPassAndBeyondAreRefusedWithTheFocusBack) {
  SteppedSettings d;
  d.Preset();
  int32_t refusedFocus = 0;
  std::string afterRefusal;
  d.steps = {
      [](SteppedSettings& s) {
        EXPECT_EQ(s.TextOf(1235), "0.5");
        s.Type(1235, "100");
        s.Type(1236, "100.5");
        s.Ok();
      },
      [&](SteppedSettings& s) {
        // Read one step later, once the refusal has been handled and the dialog is still open.
        refusedFocus = plat::GetDlgCtrlID(plat::GetFocus());
        afterRefusal = s.TextOf(1236);
        s.Type(1236, "50");
        s.Ok();
      },
  };
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), "0 から 100 までの数値を入力してください。");
  EXPECT_EQ(refusedFocus, 1236);
  EXPECT_EQ(afterRefusal, "100.5");
  // The limit itself passes: 100 is stored, while 100.5 was refused and 50 took its place.
  EXPECT_EQ(d.m_weights[0], 100.0);
  EXPECT_EQ(d.m_weights[1], 50.0);
  EXPECT_EQ(d.m_weights[2], 1.0);
}

TEST_F(CDlgColorMatchSetting, TextsThatAreNoNumberAreRefused) {
  // No digits, nothing at all, a number too large for a double, and a comma that leaves text after
  // the 5.
  for (const char* text : {"abc", "", "1e400", "5,5"}) {
    plat::ClearRecordedMessages();
    SteppedSettings d;
    d.Preset();
    int32_t focus = 0;
    d.steps = {
        [&](SteppedSettings& s) {
          // Set directly, because typing an empty string would send no keys and leave the preset
          // there.
          s.Control(1237)->SetText(text);
          s.Ok();
        },
        [&](SteppedSettings& s) {
          focus = plat::GetDlgCtrlID(plat::GetFocus());
          // Had OK been accepted, DoModal would return kIdOk instead of this.
          s.EndDialog(plat::kIdCancel);
        },
    };
    EXPECT_EQ(d.DoModal(), plat::kIdCancel) << text;
    ASSERT_EQ(plat::RecordedMessageCount(), 1) << text;
    EXPECT_STREQ(plat::RecordedMessage(0), "数値を入力してください。") << text;
    EXPECT_EQ(focus, 1237) << text;
    EXPECT_EQ(d.m_weights[2], 1.0) << text;  // left as it was
  }
}

TEST_F(CDlgColorMatchSetting, NoMethodShowsNoRadioAndOkStoresTheOneChosen) {
  SteppedSettings d;
  d.Preset();
  d.m_method = -1;
  std::vector<int32_t> checks;
  d.steps = {
      [&](SteppedSettings& s) {
        for (int32_t id : ::CDlgColorMatchSetting::kMethodIds)
          checks.push_back(int32_t(s.Control(id)->SendMessage(plat::kBmGetCheck)));
        plat_test::ClickAt(*s.Control(1240), 3, 3);  // index 5: it lies between 1233 and 1234
        plat_test::ClickAt(*s.Control(1239), 3, 3);
        plat_test::ClickAt(*s.Control(1187), 3, 3);
      },
      [](SteppedSettings& s) { s.Ok(); },
  };
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(checks, std::vector<int32_t>(8, plat::kBstUnchecked));
  EXPECT_EQ(d.m_method, 5);
  EXPECT_EQ(d.m_targetSpace, 1);
  EXPECT_EQ(d.m_matchAfterNonLinear, 1);
}

TEST_F(CDlgColorMatchSetting, TheCallersPresetComesBackUnchangedAfterOk) {
  SteppedSettings d;
  d.Preset();
  std::vector<int32_t> checked;
  d.steps = {[&](SteppedSettings& s) {
    for (int32_t id : ::CDlgColorMatchSetting::kMethodIds)
      if (s.Control(id)->SendMessage(plat::kBmGetCheck) == plat::kBstChecked) checked.push_back(id);
    plat_test::Press(plat::kVkReturn);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  // Method 7 is the last of the eight indices. Collecting the ids also shows that no second button
  // is checked.
  EXPECT_EQ(checked, std::vector<int32_t>{1241});
  EXPECT_EQ(d.m_method, 7);
  EXPECT_EQ(d.m_weights[0], 0.5);
  EXPECT_EQ(d.m_weights[1], 1.0);
  EXPECT_EQ(d.m_weights[2], 1.0);
  EXPECT_EQ(d.m_matchAfterNonLinear, 0);
  EXPECT_EQ(d.m_targetSpace, 0);
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
}

TEST_F(CDlgColorMatchSetting, Picture) {
  SteppedSettings d;
  d.Preset();
  std::string result;
  d.steps = {[&](SteppedSettings& s) {
    result = plat_test::CompareWithGolden("CDlgColorMatchSetting_163", *plat_test::Picture(s));
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  // An empty result means a match, but it also starts empty: the kIdCancel above shows that the
  // comparison ran.
  EXPECT_EQ(result, "");
}

}  // namespace cms_test
