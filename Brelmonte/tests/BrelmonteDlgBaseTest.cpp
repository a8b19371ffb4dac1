// The tool-dialog base on the headless window layer: the sizing
// corrections, assigned keys forwarded to the controller (the arrow, Insert
// and Delete keys reserved for the controls), repeated keys, and the
// settings slot.
#include "Brelmonte/BrelmonteDlgBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "ui/DialogTemplate.h"

namespace {
class KeyController : public BrelmonteMainHeadless {
public:
  int32_t ExecuteKeyFunction(int32_t key) override {
    keys.push_back(key);
    return 0;
  }
  std::vector<int32_t> keys;
};

struct Link : BrelmonteControl {
  explicit Link(BrelmonteMain* owner) : BrelmonteControl(owner) {}
};

constexpr int32_t kEditId = 1000, kButtonId = 1001;

class ToolDialog : public BrelmonteDlgBase {
public:
  ToolDialog() : BrelmonteDlgBase(164, nullptr) {}
  bool Make() {
    plat::DialogTemplateBuilder b("", 120, 60, plat::kWsPopup | plat::kWsVisible | plat::kWsThickFrame);
    b.Font("ＭＳ Ｐゴシック", 9);
    b.Edit(kEditId, 4, 4, 80, 14);
    b.PushButton(kButtonId, "Go", 4, 24, 40, 14, plat::kWsTabStop);
    return CreateFromTemplate(b.Build(), plat::WindowHandle{});
  }
  plat::LResult Send(uint32_t m, plat::WParam w, plat::LParam l) { return WindowProc(m, w, l); }
};
}  // namespace

TEST(BrelmonteDlgBase, SizingCorrectionsByEdge) {
  const plat::Rect now{100, 100, 300, 250};
  struct Case {
    int32_t edge;
    plat::Rect proposed, want;
  } cases[] = {
      // Wide and high enough: unchanged.
      {BrelmonteDlgBase::kEdgeLeft, {50, 100, 300, 250}, {50, 100, 300, 250}},
      // The left edge dragged until the width is the minimum: it stays.
      {BrelmonteDlgBase::kEdgeLeft, {200, 100, 300, 250}, {100, 100, 300, 250}},
      {BrelmonteDlgBase::kEdgeLeft, {260, 100, 300, 250}, {100, 100, 300, 250}},
      {BrelmonteDlgBase::kEdgeTop, {100, 180, 300, 250}, {100, 100, 300, 250}},
      {BrelmonteDlgBase::kEdgeTopLeft, {230, 190, 300, 250}, {100, 100, 300, 250}},
      {BrelmonteDlgBase::kEdgeRight, {100, 100, 150, 250}, {100, 100, 200, 250}},
      {BrelmonteDlgBase::kEdgeBottom, {100, 100, 300, 160}, {100, 100, 300, 200}},
      {BrelmonteDlgBase::kEdgeBottomRight, {100, 100, 199, 199}, {100, 100, 200, 200}},
      {BrelmonteDlgBase::kEdgeTopRight, {100, 200, 150, 250}, {100, 100, 200, 250}},
      {BrelmonteDlgBase::kEdgeBottomLeft, {240, 100, 300, 130}, {100, 100, 300, 200}},
      // One above the minimum passes.
      {BrelmonteDlgBase::kEdgeRight, {100, 100, 201, 250}, {100, 100, 201, 250}},
  };
  for (const Case& c : cases) {
    plat::Rect p = c.proposed;
    BrelmonteDlgBase::CorrectSizing(c.edge, now, 100, 100, &p);
    EXPECT_EQ(p, c.want) << "edge " << c.edge << " " << c.proposed.left << "," << c.proposed.top << ","
                         << c.proposed.right << "," << c.proposed.bottom;
  }
}

TEST(BrelmonteDlgBase, KeysReachTheControllerUnlessReservedOrRepeated) {
  plat_test::DialogScope scope;
  KeyController controller;
  Link link(&controller);
  ToolDialog d;
  d.m_control = &link;
  d.m_reserveArrows = 1;
  ASSERT_TRUE(d.Make());
  plat::Window* edit = plat::Window::FromHandle(d.GetDlgItem(kEditId));
  ASSERT_NE(edit, nullptr);
  plat::SetFocus(edit->Handle());
  plat_test::Pump();
  // Delete stays with the edit in pre-translation.
  plat_test::Press(plat::kVkDelete);
  EXPECT_TRUE(controller.keys.empty());
  // An assigned key that is not reserved goes to the controller.
  plat_test::Press(plat::kVkF1 + 4);
  EXPECT_EQ(controller.keys, std::vector<int32_t>{4});
  // Held: the repeat is not forwarded.
  plat::InjectKey(plat::kVkF1 + 2, true);
  plat_test::Pump();
  plat::InjectKey(plat::kVkF1 + 2, true);
  plat_test::Pump();
  plat::InjectKey(plat::kVkF1 + 2, false);
  plat_test::Pump();
  EXPECT_EQ(controller.keys, (std::vector<int32_t>{4, 2}));
  // A Delete key-down reaching the dialog's window procedure is forwarded.
  controller.keys.clear();
  EXPECT_EQ(d.Send(plat::kWmKeyDown, plat::kVkDelete, 1), 0);
  EXPECT_EQ(controller.keys, std::vector<int32_t>{63});
  // Without the reserve, Delete goes to the controller in pre-translation,
  // but not from a field that has the focus: there it edits the text.
  controller.keys.clear();
  d.m_reserveArrows = 0;
  plat_test::Press(plat::kVkDelete);
  EXPECT_TRUE(controller.keys.empty());
  plat::SetFocus(d.GetDlgItem(kButtonId));
  plat_test::Pump();
  plat_test::Press(plat::kVkDelete);
  EXPECT_EQ(controller.keys, std::vector<int32_t>{63});
  plat::SetFocus(edit->Handle());
  plat_test::Pump();
  // Without a link nothing is forwarded.
  d.m_control = nullptr;
  controller.keys.clear();
  plat_test::Press(plat::kVkF1 + 4);
  EXPECT_TRUE(controller.keys.empty());
  d.DestroyWindow();
}

TEST(BrelmonteDlgBase, SavedRectangleAndSlotMinusOneTouchesNoSettings) {
  plat_test::DialogScope scope;
  ToolDialog d;
  ASSERT_TRUE(d.Make());
  d.MoveWindow(40, 50, 210, 120, false);
  QonZRect r;
  d.GetSavedRect(&r, false);
  EXPECT_EQ(r, QonZRect());  // nothing stored yet
  d.GetSavedRect(&r, true);
  EXPECT_EQ(r, QonZRect(40, 50, 250, 170));
  // Slot -1: the rectangle is kept by the dialog only; no settings are
  // needed or written (there are none in this test).
  d.MoveWindow(60, 70, 210, 120, false);
  d.SaveRect();
  d.GetSavedRect(&r, false);
  EXPECT_EQ(r, QonZRect(60, 70, 270, 190));
  // The sizing message corrects the proposed rectangle in place.
  plat::Rect proposed{60, 70, 100, 190};
  d.Send(BrelmonteDlgBase::kWmSizing, BrelmonteDlgBase::kEdgeRight, reinterpret_cast<plat::LParam>(&proposed));
  EXPECT_EQ(proposed, (plat::Rect{60, 70, 160, 190}));
  d.DestroyWindow();
}
