// The tone-curve dialogs on the headless window layer with a recording
// panel: the user-tone set in and out, the readout, Delete, sizing with
// Shift, the saved place, the column's buttons and the close requests.
#include "Brelmonte/CDlgTone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"

namespace tonedialogs_test {
class Controller : public BrelmonteMainHeadless {
public:
  int16_t Function(int32_t id, int32_t, int32_t, int32_t) override {
    calls.push_back("Function " + std::to_string(id));
    return 0;
  }
  std::vector<std::string> calls;
};

// A panel that records the dialogs' requests.
class Panel : public CDlgControlProduct {
public:
  explicit Panel(BrelmonteMain* owner) : CDlgControlProduct(owner) {}
  void OnControlChanged() override { calls.push_back("changed"); }
  void ToggleToneCurve() override { calls.push_back("close"); }
  void ToggleToneCurveRGB() override { calls.push_back("close rgb"); }
  std::vector<std::string> calls;
};

// A user-tone set with both presets valid; the manual preset's curves bent
// and of type 0.
QonGDPSetUserTone BentSet() {
  QonGDPSetUserTone set;
  QonGDPUserTone item;
  item.ResetValues();
  item.valid = 1;
  set.SetAt(0, &item);
  QonZSplineCurve bent;
  const QonZVector2 pts[3] = {{0, 0}, {0.4, 0.6}, {1, 1}};
  bent.SetPoints(pts, 3, false);
  item.SetValue(20, &bent, 0, &bent, 0, &bent, 0, &bent, 0);
  item.valid = 1;
  set.SetAt(1, &item);
  return set;
}

bool Straight(const QonZSplineCurve& c) {
  return c.GetCount() == 2 && c.GetPoints()[0].x == 0 && c.GetPoints()[0].y == 0 && c.GetPoints()[1].x == 1 &&
         c.GetPoints()[1].y == 1;
}

std::string TempFolder() {
  const char* t = std::getenv("QON_TEST_TMP");
  return std::string(t ? t : "/tmp") + "/cdlgtone_" + std::to_string(getpid());
}

class ToneDialogs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { library = new breltest::LibraryStart(TempFolder(), 64, false); }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
    std::filesystem::remove_all(TempFolder());
  }
  void SetUp() override { ASSERT_TRUE(library->Ok()); }
  void SetSaved(bool rgb, const QonZRect& r) {
    QonGEnvironment copy;
    copy.Assign(GetQonGGlobal()->environment);
    (rgb ? copy.RectToneCurveRGBDialog : copy.RectToneCurveDialog) = r;
    SetGlobalEnvironment(copy);
  }
  static inline breltest::LibraryStart* library = nullptr;
  plat_test::DialogScope scope;
  Controller controller;
  Panel panel{&controller};
};
class CDlgTone : public ToneDialogs {};
class CDlgToneRGB : public ToneDialogs {};

TEST_F(CDlgTone, GetUserToneMakesTheChannelCurvesStraightAndReadoutAndDelete) {
  SetSaved(false, QonZRect(-1, -1, 0, 0));
  ::CDlgTone d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(161, nullptr));
  QonGDPSetUserTone set = BentSet();
  d.SetUserToneSet(&set);
  EXPECT_TRUE(d.IsUsable());
  EXPECT_EQ(d.m_toneWnd.GetPointCount(), 3);
  EXPECT_EQ(d.m_ctrl.GetCurveType(), 0);
  QonGDPSetUserTone* got = d.GetUserToneSet();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(int32_t(got->GetMethod()), 1);
  const QonGDPUserTone& m = *got->GetAt(1);
  EXPECT_EQ(m.curves[QonGDPUserTone::kRGB].GetCount(), 3);
  EXPECT_EQ(m.types[QonGDPUserTone::kRGB], 0);
  for (int32_t c : {QonGDPUserTone::kR, QonGDPUserTone::kG, QonGDPUserTone::kB}) {
    EXPECT_TRUE(Straight(m.curves[c])) << c;
    EXPECT_EQ(m.types[c], 1) << c;
  }
  EXPECT_EQ(m.BkLevel, 0);
  // The readout: the levels, or nothing for -1.
  d.SendMessage(CTLM_CURVENOTIFY, 1, plat::MakeLParam(100, 200));
  EXPECT_EQ(d.m_ctrl.GetReadout(), "入力:100 出力:200");
  d.SendMessage(CTLM_CURVENOTIFY, 1, plat::LParam(-1));
  EXPECT_EQ(d.m_ctrl.GetReadout(), "");
  // Delete without a selection removes nothing; with one, that point.
  panel.calls.clear();
  d.ShowWindow(plat::kSwShow);
  plat::SetFocus(d.m_toneWnd.Handle());
  plat_test::Pump();
  plat_test::Press(plat::kVkDelete);
  EXPECT_EQ(d.m_toneWnd.GetPointCount(), 3);
  EXPECT_TRUE(panel.calls.empty());
  d.m_toneWnd.DragPoint(1, nullptr);  // selects it (no button held)
  plat_test::Press(plat::kVkDelete);
  EXPECT_EQ(d.m_toneWnd.GetPointCount(), 2);
  EXPECT_EQ(panel.calls, std::vector<std::string>{"changed"});
  // A set without both presets makes the dialog unusable and is handed back.
  QonGDPSetUserTone half;
  d.SetUserToneSet(&half);
  EXPECT_FALSE(d.IsUsable());
  EXPECT_FALSE(d.m_toneWnd.IsWindowEnabled());
  EXPECT_FALSE(d.m_ctrl.IsWindowEnabled());
  EXPECT_EQ(int32_t(d.GetUserToneSet()->GetMethod()), int32_t(half.GetMethod()));
  // No set (no frame): the bent curve the last set showed goes.
  d.SetUserToneSet(&set);
  EXPECT_EQ(d.m_toneWnd.GetPointCount(), 3);
  d.SetUserToneSet(nullptr);
  EXPECT_EQ(d.GetUserToneSet(), nullptr);
  QonZSplineCurve shown;
  ASSERT_EQ(d.m_toneWnd.GetCurve(&shown), 0);
  EXPECT_TRUE(Straight(shown));
  d.DestroyWindow();
}

TEST_F(CDlgTone, ApplyAndDiscardCloseAndKeepTheEditsTypeAndReset) {
  SetSaved(false, QonZRect(-1, -1, 0, 0));
  ::CDlgTone d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(161, nullptr));
  QonGDPSetUserTone set = BentSet();
  d.SetUserToneSet(&set);
  panel.calls.clear();
  // The type radio: straight.
  plat::Window* straight = plat::Window::FromHandle(d.m_ctrl.GetDlgItem(tone_dlg::kIdStraight));
  ASSERT_NE(straight, nullptr);
  straight->SendMessage(plat::kBmClick);
  plat_test::Pump();
  EXPECT_EQ(d.m_toneWnd.GetSmooth(), 0);
  for (int32_t id : {1, 2}) {
    plat::Window* b = plat::Window::FromHandle(d.m_ctrl.GetDlgItem(id));
    ASSERT_NE(b, nullptr);
    b->SendMessage(plat::kBmClick);
    plat_test::Pump();
  }
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"changed", "close", "close"}));
  EXPECT_TRUE(d.IsAlive());
  EXPECT_EQ(d.GetUserToneSet()->GetAt(1)->curves[0].GetCount(), 3);  // the edits stay
  EXPECT_EQ(d.GetUserToneSet()->GetAt(1)->types[0], 0);
  plat::Window* reset = plat::Window::FromHandle(d.m_ctrl.GetDlgItem(tone_dlg::kIdReset));
  reset->SendMessage(plat::kBmClick);
  plat_test::Pump();
  EXPECT_EQ(d.m_toneWnd.GetPointCount(), 2);
  d.DestroyWindow();
}

TEST_F(CDlgTone, SavedPlaceOnlyWithLeftAndTopAboveZeroAndShiftKeepsTheAspect) {
  struct Case {
    QonZRect saved;
    bool moved, sized;
  } cases[] = {{QonZRect(30, 40, 430, 340), true, true},
               {QonZRect(0, 40, 400, 340), false, false},
               {QonZRect(30, 0, 430, 300), false, false},
               {QonZRect(-5, -5, 300, 300), false, false},
               {QonZRect(30, 40, 30, 40), true, false}};  // no size: the template's
  for (const Case& c : cases) {
    SetSaved(false, c.saved);
    ::CDlgTone d(&panel);
    ASSERT_TRUE(d.CreateFromTemplateId(161, nullptr));
    const plat::Rect r = d.GetWindowRect();
    EXPECT_EQ(r.left == c.saved.left && r.top == c.saved.top, c.moved) << c.saved.left << "," << c.saved.top;
    EXPECT_EQ(r.Width() == c.saved.Width() && r.Height() == c.saved.Height(), c.sized) << c.saved.left;
    EXPECT_GT(r.Width(), 100);
    d.DestroyWindow();
    // The place is written back at destruction.
    EXPECT_EQ(GetQonGGlobal()->environment.RectToneCurveDialog, QonZRect(r.left, r.top, r.right, r.bottom));
  }
  SetSaved(false, QonZRect(-1, -1, 0, 0));
  ::CDlgTone d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(161, nullptr));
  const plat::Rect t0 = d.ToneRect0(), d0 = d.DialogRect0();
  // Dragging the bottom-right corner with Shift: the tone window keeps its
  // first aspect.
  plat::Rect p{d0.left, d0.top, d0.right + 150, d0.bottom + 40};
  plat::InjectKey(plat::kVkShift, true);
  d.SendMessage(BrelmonteDlgBase::kWmSizing, BrelmonteDlgBase::kEdgeBottomRight, reinterpret_cast<plat::LParam>(&p));
  plat::InjectKey(plat::kVkShift, false);
  const int32_t tw = p.Width() - (d0.Width() - t0.Width()), th = p.Height() - (d0.Height() - t0.Height());
  EXPECT_NEAR(double(tw) / th, double(t0.Width()) / t0.Height(), 0.02);
  // Smaller than at the start is corrected on the edge dragged.
  plat::Rect small{d0.left + 50, d0.top, d0.right, d0.bottom};
  d.SendMessage(BrelmonteDlgBase::kWmSizing, BrelmonteDlgBase::kEdgeLeft, reinterpret_cast<plat::LParam>(&small));
  EXPECT_EQ(small.left, d.GetWindowRect().left);
  // Growing the dialog grows the tone window by as much and keeps the
  // column at the right edge.
  d.SetWindowPos(plat::WindowHandle{}, 0, 0, d0.Width() + 60, d0.Height() + 30,
                 plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  const plat::Rect t1 = cbrel::RectInParent(d.m_toneWnd);
  EXPECT_EQ(t1.Width(), t0.Width() + 60);
  EXPECT_EQ(t1.Height(), t0.Height() + 30);
  EXPECT_EQ(cbrel::RectInParent(d.m_ctrl).right, d.GetClientRect().right);
  d.DestroyWindow();
}

TEST_F(CDlgToneRGB, ChannelsMapToTheItemsCurvesAndTheColumnDrivesTheSurface) {
  SetSaved(true, QonZRect(-1, -1, 0, 0));
  ::CDlgToneRGB d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(438, nullptr));
  QonGDPSetUserTone set = BentSet();
  QonGDPUserTone m = *set.GetAt(1);
  QonZSplineCurve red;
  const QonZVector2 pts[4] = {{0, 0}, {0.2, 0.1}, {0.7, 0.9}, {1, 1}};
  red.SetPoints(pts, 4, false);
  m.curves[QonGDPUserTone::kR] = red;
  set.SetAt(1, &m);
  d.SetUserToneSet(&set);
  QonZSplineCurve c;
  d.m_toneWnd.GetCurve(&c, TccbToneCurveRGB::kRed);
  EXPECT_EQ(c.GetCount(), 4);
  // The channel combo.
  panel.calls.clear();
  plat::Window* combo = plat::Window::FromHandle(d.m_ctrl.GetDlgItem(tone_dlg::kIdChannel));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->SendMessage(plat::kCbGetCurSel), 0);
  combo->SendMessage(plat::kCbSetCurSel, 1);
  d.m_ctrl.SendMessage(plat::kWmCommand, plat::MakeWParam(tone_dlg::kIdChannel, plat::kCbnSelChange),
                       plat::LParam(uintptr_t(combo->Handle().value)));
  EXPECT_EQ(d.m_toneWnd.GetChannel(), TccbToneCurveRGB::kRed);
  EXPECT_EQ(d.m_toneWnd.GetPointCount(), 4);
  // Back out: all four curves, one type, black level 0.
  QonGDPSetUserTone* got = d.GetUserToneSet();
  EXPECT_EQ(got->GetAt(1)->curves[QonGDPUserTone::kR].GetCount(), 4);
  EXPECT_EQ(got->GetAt(1)->curves[QonGDPUserTone::kB].GetCount(), 3);
  for (int32_t t : got->GetAt(1)->types) EXPECT_EQ(t, 0);
  // Reset all, then the point tool button asks for function 83.
  plat::Window::FromHandle(d.m_ctrl.GetDlgItem(tone_dlg::kIdResetAll))->SendMessage(plat::kBmClick);
  plat_test::Pump();
  d.m_toneWnd.GetCurve(&c, TccbToneCurveRGB::kRed);
  EXPECT_TRUE(Straight(c));
  // No set (no frame): no channel keeps a frame's curve.
  d.SetUserToneSet(&set);
  d.SetUserToneSet(nullptr);
  for (int32_t ch :
       {TccbToneCurveRGB::kMaster, TccbToneCurveRGB::kRed, TccbToneCurveRGB::kGreen, TccbToneCurveRGB::kBlue}) {
    d.m_toneWnd.GetCurve(&c, ch);
    EXPECT_TRUE(Straight(c)) << ch;
  }
  d.SetUserToneSet(&set);
  controller.calls.clear();
  d.OnPointTool();
  EXPECT_EQ(controller.calls, std::vector<std::string>{"Function 83"});
  // Discard closes the RGB dialog.
  panel.calls.clear();
  plat::Window::FromHandle(d.m_ctrl.GetDlgItem(2))->SendMessage(plat::kBmClick);
  plat_test::Pump();
  EXPECT_EQ(panel.calls, std::vector<std::string>{"close rgb"});
  d.DestroyWindow();
}

}  // namespace tonedialogs_test
