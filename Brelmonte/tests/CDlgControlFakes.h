// The detailed develop dialog's test neighbours: the dialog over a parent
// window with the panel tests' recording controller, and helpers that act
// on its controls as a user would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgControl.h"
#include "Brelmonte/CDlgControlPages.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "platform/MessageBox.h"
#include "ui/TrackBar.h"

namespace dlgc_test {

using Dialog = brelwin::CDlgControl;
using panel_test::MakeValid;

inline bool Enabled(plat::Dialog& d, int32_t id) {
  plat::Window* w = d.Control(id);
  return w && w->IsWindowEnabled();
}
inline int32_t Checked(plat::Dialog& d, int32_t id) {
  plat::Window* w = d.Control(id);
  return w ? int32_t(w->SendMessage(plat::kBmGetCheck)) : -1;
}
inline plat::TrackBar* Track(plat::Dialog& d, int32_t id) { return dynamic_cast<plat::TrackBar*>(d.Control(id)); }
inline std::string TextOf(plat::Dialog& d, int32_t id) {
  plat::Window* w = d.Control(id);
  if (!w) return "";
  std::string t(size_t(w->SendMessage(plat::kWmGetTextLength)) + 1, '\0');
  const auto n = w->SendMessage(plat::kWmGetText, plat::WParam(t.size()), plat::LParam(t.data()));
  t.resize(size_t(n < 0 ? 0 : n));
  return t;
}
inline void SetTextOf(plat::Dialog& d, int32_t id, const std::string& text) {
  if (plat::Window* w = d.Control(id)) w->SendMessage(plat::kWmSetText, 0, plat::LParam(text.c_str()));
}
// A click on a control as the user gives it (an auto button checks itself).
inline void Click(plat::Dialog& d, int32_t id) {
  plat::Window* w = d.Control(id);
  ASSERT_NE(w, nullptr) << id;
  plat_test::ClickAt(*w, 3, 3);
}
inline void Scroll(plat::Dialog& d, int32_t id, uint32_t code, int32_t pos) {
  plat::Window* s = d.Control(id);
  if (auto* t = dynamic_cast<plat::TrackBar*>(s)) t->SetPos(pos);
  d.SendMessage(plat::kWmHScroll, plat::MakeWParam(uint16_t(code), uint16_t(int16_t(pos))), s->Handle().ToLParam());
}

// The dialog over a parent, created and shown, with a ready frame.
class DialogFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "main", 0, plat::Rect{0, 0, 420, 1000}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    panel_test::AddReadyFrame(controller);
    dlg = std::make_unique<Dialog>(&controller);
    ASSERT_TRUE(dlg->Create(parent.Handle()));
    dlg->ShowWindow(plat::kSwShow);
    const plat::Rect r = dlg->GetWindowRect();
    parent.SetWindowPos(plat::WindowHandle{}, 0, 0, r.Width(), r.Height(), plat::kSwpNoMove | plat::kSwpNoZOrder);
    plat_test::Pump();
    controller.messageBoxes.clear();
  }
  // The message boxes shown since the set-up (the controller double keeps them).
  std::vector<std::string> Messages() const { return controller.messageBoxes; }
  void TearDown() override {
    dlg.reset();
    parent.DestroyWindow();
  }
  void Show(const QonGDevelopParam& set) {
    QonGDevelopParam copy(set);
    dlg->SetDevelopParam(&copy);
    plat_test::Pump();
  }
  // The dialog's page button i (0..5) clicked, or the page's when a page is shown.
  void PageButton(int32_t i) {
    if (brelwin::CDlgControlPage* p = dlg->CurrentPage())
      Click(*p, brelwin::CDlgControlPage::kPageButtonIds[i]);
    else
      Click(*dlg, Dialog::kPageButtonIds[i]);
    plat_test::Pump();
  }

  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  panel_test::RecordingController controller;
  std::unique_ptr<Dialog> dlg;
};

}  // namespace dlgc_test
