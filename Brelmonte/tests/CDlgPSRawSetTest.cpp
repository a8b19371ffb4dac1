// The raw pixel-layout dialog run modally with input given step by step:
// the depth items and what a change of them sets, refused and accepted
// numbers.
#include <gtest/gtest.h>

#include <string>

#include "Brelmonte/CDlgPSRawSet.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "platform/MessageBox.h"
#include "ui/ControlMessages.h"
#include "ui/tests/DialogTestUtil.h"

namespace psraw_test {
namespace {
using Dlg = stepped_test::Stepped<::CDlgPSRawSet>;

// The combo answers -1 when nothing is selected, which gives an empty text. Any other index is
// checked against kDepthItems before it is used in the dialog's own table.
std::string SelectedText(Dlg& d) {
  plat::Window* c = d.Control(::CDlgPSRawSet::kIdDepth);
  const int32_t i = int32_t(c->SendMessage(plat::kCbGetCurSel));
  return i >= 0 && i < ::CDlgPSRawSet::kDepthItems ? ::CDlgPSRawSet::kDepthTexts[i] : "";
}
}  // namespace

class CDlgPSRawSet : public ::testing::Test {
protected:
  // Recorded message boxes outlive a dialog, so the counts would otherwise include those of
  // earlier tests.
  void SetUp() override { plat::ClearRecordedMessages(); }
  plat_test::DialogScope scope;
};

TEST_F(CDlgPSRawSet, TheProposedItemIsShownAndTheMembersWaitForAChange) {
  Dlg d;
  d.m_depthIndex = 5;
  d.m_bitsPerSample = 12;  // proposals the caller made elsewhere stay
  d.m_bigEndian = 1;
  std::string shown;
  int32_t count = 0;
  d.steps = {[&](Dlg& s) {
    shown = SelectedText(s);
    count = int32_t(s.Control(::CDlgPSRawSet::kIdDepth)->SendMessage(plat::kCbGetCount));
    s.Ok();
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(shown, "16bit(Little)");
  EXPECT_EQ(count, 6);
  // Item 5 reads 16bit(Little), yet 12 and big-endian survive OK: the members follow a change of
  // the combo, not the item it opened with.
  EXPECT_EQ(d.m_depthIndex, 5);
  EXPECT_EQ(d.m_bitsPerSample, 12);
  EXPECT_EQ(d.m_bigEndian, 1);
}

TEST_F(CDlgPSRawSet, AChosenItemSetsItsDepthAndEvenItemsAreBigEndian) {
  struct Case {
    int32_t start;
    int32_t chosen;
    int32_t bits;
    int32_t big;
  };
  // Up from the start item chooses the one before it.
  const Case cases[] = {{1, 0, 8, 1}, {2, 1, 8, 0}, {3, 2, 12, 1}, {4, 3, 12, 0}, {5, 4, 16, 1}};
  for (const Case& c : cases) {
    Dlg d;
    d.m_depthIndex = c.start;
    // No item yields -7, so a member that was not set cannot pass for a right one.
    d.m_bitsPerSample = -7;
    d.m_bigEndian = -7;
    d.steps = {[](Dlg& s) {
                 s.GotoControl(s.Control(::CDlgPSRawSet::kIdDepth)->Handle());
                 plat_test::Press(plat::kVkUp);
               },
               [](Dlg& s) { s.Ok(); }};
    // OK is sent in a step of its own, after the key has been handled.
    EXPECT_EQ(d.DoModal(), plat::kIdOk) << c.start;
    EXPECT_EQ(d.m_depthIndex, c.chosen) << c.start;
    EXPECT_EQ(d.m_bitsPerSample, c.bits) << c.start;
    EXPECT_EQ(d.m_bigEndian, c.big) << c.start;
  }
}

TEST_F(CDlgPSRawSet, ANonNumericFieldKeepsTheDialogOpenAndANegativeLineSizeIsAccepted) {
  // One whole-number field and one with decimals, so that both conversions meet a text they must
  // refuse.
  for (int32_t id : {int32_t(::CDlgPSRawSet::kIdWidth), int32_t(::CDlgPSRawSet::kIdSensorSize)}) {
    // Cleared for each field, so the message counted below belongs to this refusal.
    plat::ClearRecordedMessages();
    Dlg d;
    int32_t focus = 0;
    bool openAfterRefusal = false;
    d.steps = {
        [&](Dlg& s) {
          s.Control(id)->SetText("12a");
          s.Type(::CDlgPSRawSet::kIdLineSize, "-5");
          s.Ok();
        },
        [&](Dlg& s) {
          // The first OK was refused: the dialog is still there and the focus has moved to the
          // field at fault. With 40 in that field the second OK goes through, and the -5 typed
          // before the refusal is still taken.
          openAfterRefusal = s.IsAlive();
          focus = plat::GetDlgCtrlID(plat::GetFocus());
          s.Control(id)->SetText("40");
          s.Ok();
        },
    };
    EXPECT_EQ(d.DoModal(), plat::kIdOk) << id;
    EXPECT_TRUE(openAfterRefusal) << id;
    EXPECT_EQ(focus, id);
    EXPECT_GE(plat::RecordedMessageCount(), 1) << id;
    EXPECT_EQ(d.m_lineSize, -5) << id;
    if (id == ::CDlgPSRawSet::kIdWidth) EXPECT_EQ(d.m_width, 40);
    else EXPECT_EQ(d.m_sensorSize, 40.0);
  }
}

// Opening and confirming must not alter a member through its trip into text and back. The -1 of
// the depth index also shows that no item gets chosen by itself.
TEST_F(CDlgPSRawSet, DefaultsComeBackUnchangedAfterOk) {
  Dlg d;
  std::string white, sensor;
  d.steps = {[&](Dlg& s) {
    white = s.TextOf(::CDlgPSRawSet::kIdWhite);
    sensor = s.TextOf(::CDlgPSRawSet::kIdSensorSize);
    s.Ok();
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(white, "255");
  EXPECT_EQ(sensor, "21.6");
  EXPECT_EQ(d.m_depthIndex, -1);
  EXPECT_EQ(d.m_lineSize, -1);
  EXPECT_EQ(d.m_focal35, 35.0);
  EXPECT_EQ(d.m_lensFocal, 35.0);
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
}

}  // namespace psraw_test
